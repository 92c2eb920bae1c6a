// Inner parts of the document and page layers: the Creator text and its
// command-line source, the state an open leaves, the page tag list built from
// a page record, and palette loading from lookup streams.

#include <gtest/gtest.h>

#include "docs.h"
#include "driver/base/stream.h"
#include "driver/doc/docinfo.h"
#include "driver/doc/docwrite.h"
#include "driver/page/pagelife.h"
#include "driver/page/pagetags.h"
#include "layout.h"
#include "memio.h"
#include "pdftext.h"
#include "support.h"

// The driver's inner parts, linked in directly.
using namespace zorare;

namespace {

struct CreatorCase {
    const char *commandLine;
    const char *creator;
};

TEST(CreatorText, KeptOnlyWhenTheFirst255CharactersEndInExe) {
    // 251 letters and the four characters of .EXE make 255, the longest line that is still seen
    // whole.
    const std::string exactly255 = std::string(251, 'a') + ".EXE";
    const std::string longer = exactly255 + " --more";
    const CreatorCase cases[] = {
        {"C:\\TOOLS\\SCAN.EXE", "C:\\TOOLS\\SCAN.EXE"},
        {"c:\\tools\\scan.exe", "c:\\tools\\scan.exe"}, // any case
        {"Scan.ExE", "Scan.ExE"},
        {".EXE", ".EXE"},
        {"\"C:\\Program Files\\scan.exe\"", ""}, // a quoted program path
        {"scan.exe /batch", ""},                 // arguments
        {"EXE", ""},
        {"", ""},
        {"/usr/bin/scan", ""},
        {exactly255.c_str(), exactly255.c_str()},
        {longer.c_str(), exactly255.c_str()}, // cut at 255, which end in .EXE
    };
    for (const CreatorCase &c : cases) {
        SCOPED_TRACE(c.commandLine);
        EXPECT_EQ(CreatorText(c.commandLine), c.creator);
    }
    // The line has 304 characters and the first 255 are all b, so the .EXE at its end falls past
    // the cut and does not count.
    EXPECT_EQ(CreatorText(std::string(300, 'b') + ".EXE"), "") << "the end of a longer line is not seen";
}

// In a PDF literal string a bare parenthesis opens or closes a nested pair and a backslash starts
// an escape, so LiteralText puts a backslash before each of them. The C++ literals double every
// backslash again: the four before My stand for two in the result.
TEST(CreatorText, LiteralStringsEscapeParenthesesAndBackslashes) {
    EXPECT_EQ(LiteralText("plain"), "plain");
    EXPECT_EQ(LiteralText("C:\\My (Old) Tools\\X.EXE"), "C:\\\\My \\(Old\\) Tools\\\\X.EXE");
    EXPECT_EQ(LiteralText(")("), "\\)\\(");
}

TEST(CreatorText, ProcessCommandLineJoinsTheArguments) {
    std::string line = ProcessCommandLine();
    EXPECT_LE(line.size(), 255u);
    EXPECT_EQ(line.find('\0'), std::string::npos);
    // This ties the test to the name of its own executable, so renaming the test program needs a
    // change here too.
    EXPECT_NE(line.find("test_unit_documents"), std::string::npos) << line;
    EXPECT_TRUE(IsTimeText(CreationTimeText())) << CreationTimeText();
}

// Takes the place of ProcessCommandLine through CommandLineSource, so its signature has to match.
// The text ends in .EXE, which CreatorText needs to keep it.
std::string HostCommandLine() { return "C:\\Scan (v2)\\Host\\SCAN.EXE"; }

// A command line holding parentheses and backslashes keeps the Info
// dictionary intact: qpdf reads the document and pdfinfo the Creator.
TEST(CreatorText, CreatorWithParenthesesGivesAValidDocument) {
    TempDir dir;
    std::string pdf = dir / "creator.pdf";
    // CommandLineSource is shared by the whole process: it is set before the document is written
    // and put back once the handle is freed, so that later tests see the real command line.
    CommandLineSource = HostCommandLine;
    PdfHandle *handle = nullptr;
    ASSERT_EQ(ZorAreNew(&handle), 0);
    // The count is one more than the size because the values of an ASCII tag include the closing
    // NUL, which c_str() supplies.
    TagSetValues(TagListFind(ZorAreDocTags(handle), TAG_FILE_NAME), 0, TAGTYPE_ASCII, int32_t(pdf.size() + 1),
                 pdf.c_str());
    TagSetValue(TagListFind(ZorAreDocTags(handle), TAG_ACCESS_MODE), ModeNew);
    ASSERT_EQ(ZorAreDocOpen(handle), 0);
    PdfPage *page = nullptr; // pdfinfo wants a page
    ASSERT_EQ(ZorArePageOpen(handle, &page, 0, PAGE_CREATE), 0);
    EXPECT_EQ(ZorArePageWrite(page, "data", 4), 4);
    EXPECT_EQ(ZorArePageClose(page), 0);
    EXPECT_EQ(ZorAreDocClose(handle), 0);
    ZorAreFree(handle);
    CommandLineSource = ProcessCommandLine;
    std::string text = ReadText(pdf);
    // This check of the raw bytes needs no outside program; the tools below are used only when
    // both are installed.
    EXPECT_NE(text.find("/Creator (C:\\\\Scan \\(v2\\)\\\\Host\\\\SCAN.EXE)\n"), std::string::npos);
    if (HaveTool("qpdf") && HaveTool("pdfinfo")) {
        // The leading :: is needed, since inside a TEST body the plain name Run finds the member
        // function of testing::Test first.
        CommandResult check = ::Run("qpdf --check " + ShellQuote(pdf));
        EXPECT_EQ(check.status, 0) << check.output;
        // pdfinfo prints the string with its escapes undone, so the expected text is the command
        // line itself.
        EXPECT_NE(::Run("pdfinfo " + ShellQuote(pdf)).output.find("Creator:         C:\\Scan (v2)\\Host\\SCAN.EXE\n"),
                  std::string::npos);
    }
}

// tm_year counts from 1900 and so holds 127; tm_mon stays 0 from the empty braces, which is
// January. tm_wday counts from Sunday as 0, so 5 is Friday; it is set by hand because nothing here
// works it out from the date.
std::tm NewYear() {
    std::tm t{};
    t.tm_year = 2027 - 1900;
    t.tm_mday = 1;
    t.tm_wday = 5;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 7;
    return t;
}

// Writes a one-page document through the in-memory table; its bytes.
std::string WriteSmallDocument(const std::string &name) {
    PdfHandle *handle = nullptr;
    // The checks in this function are EXPECT because the ASSERT macros return without a value,
    // which does not compile in a function that returns a string.
    EXPECT_EQ(ZorAreNew(&handle), 0);
    IOFns io = MemIOFns();
    // The table has to be in place before the open, so that the document goes to memory, where
    // MemGetText finds it by name after the handle is freed.
    ZorAreSetIOFns(handle, &io);
    TagSetValues(TagListFind(ZorAreDocTags(handle), TAG_FILE_NAME), 0, TAGTYPE_ASCII, int32_t(name.size() + 1),
                 name.c_str());
    TagSetValue(TagListFind(ZorAreDocTags(handle), TAG_ACCESS_MODE), ModeNew);
    EXPECT_EQ(ZorAreDocOpen(handle), 0);
    PdfPage *page = nullptr;
    EXPECT_EQ(ZorArePageOpen(handle, &page, 0, PAGE_CREATE), 0);
    EXPECT_EQ(ZorArePageWrite(page, "data", 4), 4);
    EXPECT_EQ(ZorArePageClose(page), 0);
    EXPECT_EQ(ZorAreDocClose(handle), 0);
    ZorAreFree(handle);
    return MemGetText(name);
}

// With the time from a source of its own (as the fuzz targets fix it), a
// document is the same every time it is written, its CreationDate that time.
TEST(CreationTime, ComesFromItsSource) {
    LocalTimeSource = NewYear;
    // The two documents differ in their file names, so equal bytes also show that the name does
    // not get into the document.
    std::string first = WriteSmallDocument("time-1.pdf");
    std::string second = WriteSmallDocument("time-2.pdf");
    LocalTimeSource = LocalTimeNow;
    // The text has the shape of C's asctime, its closing line break kept inside the parentheses,
    // but the day is padded with a zero where asctime puts a space.
    EXPECT_NE(first.find("/CreationDate (Fri Jan 01 09:05:07 2027\n)"), std::string::npos) << first;
    EXPECT_EQ(first, second);
    EXPECT_TRUE(IsTimeText(CreationTimeText())) << "the local time again";
}

// A handle made by ZorAreNew over the in-memory table, for the inner routines.
struct MemDoc {
    // Owned by this object: the constructor makes it and the destructor frees it, so a MemDoc must
    // not be copied, or one handle would be freed twice.
    PdfHandle *handle = nullptr;
    MemDoc() {
        ZorAreNew(&handle);
        IOFns io = MemIOFns();
        ZorAreSetIOFns(handle, &io);
    }
    ~MemDoc() { ZorAreFree(handle); }
    int32_t Open(const std::string &name) {
        // One MemDoc may open several documents in turn. Emptying the tag first keeps the end of a
        // longer name from trailing a shorter one: larger.pdf takes 11 values with its NUL,
        // seven.pdf only 10.
        TagSetCount(TagListFind(ZorAreDocTags(handle), TAG_FILE_NAME), 0);
        TagSetValues(TagListFind(ZorAreDocTags(handle), TAG_FILE_NAME), 0, TAGTYPE_ASCII, int32_t(name.size() + 1),
                     name.c_str());
        TagSetValue(TagListFind(ZorAreDocTags(handle), TAG_ACCESS_MODE), MODE_READ_WRITE);
        return ZorAreDocOpen(handle);
    }
    int32_t Offset(int32_t n) const {
        // If ObjectOffset sets nothing the caller sees -1, which equals no real offset, so the
        // comparison fails.
        int32_t value = -1;
        ObjectOffset(handle, n, &value);
        return value;
    }
    int32_t OffsetCount() const {
        int32_t count = 0;
        TagGetCount(handle->objectOffsets, &count);
        return count;
    }
};

TEST(DocumentState, OwnDocumentsOpenAsOwnWithEveryOffset) {
    ASSERT_EQ(WriteDocument("state.pdf", {PageToWrite{}, PageToWrite{}}, true), 0);
    std::string text = MemGetText("state.pdf");
    std::map<int32_t, int32_t> lines = ObjectLines(text);
    MemDoc doc;
    ASSERT_EQ(doc.Open("state.pdf"), 0);
    PdfHandle *h = doc.handle;
    EXPECT_EQ(h->foreign, 0);
    EXPECT_EQ(h->writing, 0);
    // The count includes entry 0 of the cross-reference table, which belongs to no object: the
    // objects are 1 to 13, and 14 is the next number to give out.
    EXPECT_EQ(h->objectCount, 14);
    EXPECT_EQ(h->nextObject, 14);
    EXPECT_EQ(doc.OffsetCount(), 14);
    EXPECT_EQ(h->pageCount, 2);
    EXPECT_EQ(h->xrefOffset, int32_t(text.rfind("xref\n0 14\n")));
    EXPECT_EQ(h->position, h->xrefOffset) << "the stream waits at the table";
    EXPECT_EQ(h->documentLength, int32_t(text.size()));
    for (int32_t n = 1; n < 14; ++n) EXPECT_EQ(doc.Offset(n), lines.at(n)) << n;

    // Another producer's name in the Info dictionary: foreign.
    size_t producer = text.find("Corvandi (ZORARE");
    // Both names are 16 characters long, so the exchange moves nothing and the offsets in the
    // table stay true.
    MemPut("other.pdf", text.substr(0, producer) + "Corvandi (ZOREAR" + text.substr(producer + 16));
    ASSERT_EQ(doc.Open("other.pdf"), 0);
    EXPECT_EQ(doc.handle->foreign, 1);
}

// The entries of the first subsection only, however many the table has.
TEST(DocumentState, OffsetTableHoldsTheFirstSubsection) {
    PdfText pdf;
    pdf.Object(1, "<</Producer (x)>>");
    pdf.Object(2, "<</Type /Catalog /Pages 3 0 R>>");
    pdf.Object(3, "<</Type /Pages /Kids [4 0 R 5 0 R] /Count 2>>");
    pdf.Object(4, "<</Type /Page /Parent 3 0 R>>");
    pdf.Object(5, "<</Type /Page /Parent 3 0 R>>");
    pdf.Object(6, "<</Filler true>>");
    // The argument matches the number of the catalog object, 2 here and 1 in the documents further
    // down.
    MemPut("seven.pdf", pdf.Finish(2));
    MemDoc doc;
    // An earlier, larger document leaves nothing behind.
    ASSERT_EQ(WriteDocument("larger.pdf", std::vector<PageToWrite>(4), true), 0);
    ASSERT_EQ(doc.Open("larger.pdf"), 0);
    ASSERT_EQ(doc.Open("seven.pdf"), 0);
    EXPECT_EQ(doc.handle->objectCount, 7);
    EXPECT_EQ(doc.handle->nextObject, 7);
    EXPECT_EQ(doc.OffsetCount(), 7);
    EXPECT_EQ(doc.Offset(6), pdf.OffsetOf(6));
    EXPECT_EQ(ZorAreDocPageCount(doc.handle), 2);
    EXPECT_EQ(doc.handle->foreign, 1);
}

TEST(DocumentState, PageTreeMediaBoxGivesTheDefaultWidth) {
    struct Case {
        const char *mediaBox;
        int32_t width;
    };
    for (Case c : {Case{"/MediaBox [0 0 612 792]", 612}, Case{"/MediaBox [ 0 0 595.5 842 ]", 595},
                   Case{"", 0}}) {
        SCOPED_TRACE(c.mediaBox);
        PdfText pdf;
        pdf.Object(1, "<</Type /Catalog /Pages 2 0 R>>");
        pdf.Object(2, std::string("<</Type /Pages ") + c.mediaBox + " /Kids [3 0 R] /Count 1>>");
        pdf.Object(3, "<</Type /Page /Parent 2 0 R>>");
        MemPut("mediabox.pdf", pdf.Finish(1));
        MemDoc doc;
        // 77 is none of the expected widths, so an open that left the field alone would fail. The
        // width is a whole number, cut and not rounded: 595.5 gives 595.
        doc.handle->defaultMediaWidth = 77;
        ASSERT_EQ(doc.Open("mediabox.pdf"), 0);
        EXPECT_EQ(doc.handle->defaultMediaWidth, c.width);
    }
}

// A page record as the parser leaves it, with the tags built from it.
struct BuiltPage {
    PdfHandle *handle = nullptr;
    PdfPage page{};
    explicit BuiltPage(PdfHandle *h) : handle(h) {
        // Links that point to the page itself form a ring of one, so the page is in no list. They
        // would point to the wrong place after a copy, so a BuiltPage is used where it was made.
        page.link.next = page.link.prev = &page.link;
        page.handle = h;
        TagListCreate(&page.tags);
        page.orientation = 1;
        page.resolution = 200;
        page.width = 40;
        page.height = 30;
        page.bitsPerSample = 8;
        page.samplesPerPixel = 1;
    }
    ~BuiltPage() { TagListDestroy(page.tags); }
    std::vector<int32_t> Numbers() const {
        std::vector<int32_t> numbers;
        int32_t count = 0;
        TagListCount(page.tags, &count);
        for (int32_t i = 0; i < count; ++i) {
            int32_t id = 0;
            TagGetId(TagListGet(page.tags, i), &id);
            numbers.push_back(id);
        }
        return numbers;
    }
    int32_t Value(int32_t number) const {
        int32_t value = -1;
        TagGetValue(TagListFind(page.tags, number), &value);
        return value;
    }
};

struct DescribeCase {
    const char *what;
    PageFilter filter;
    int32_t samples, bits, paletteEntries, foreign;
    int32_t compression, photometric;
};

TEST(PageTags, CompressionAndPhotometricFollowTheFilter) {
    // Run-length pages get compression 1, as uncompressed ones do. Their two rows differ only in
    // foreign, which alone turns the photometric value from 0 to 1. The two LZW rows with one
    // sample differ only in paletteEntries: 256 gives 3 and 0 gives 1.
    const DescribeCase cases[] = {
        {"uncompressed RGB", FilterNone, 3, 8, 0, 0, 1, 2},
        {"uncompressed grey", FilterNone, 1, 8, 0, 0, 1, 1},
        {"uncompressed bilevel", FilterNone, 1, 1, 0, 0, 1, 0},
        {"G3", FilterG3, 1, 1, 0, 0, 3, 0},
        {"G4", FilterG4, 1, 1, 0, 0, 4, 0},
        {"colour JPEG", FilterDCT, 3, 8, 0, 0, 6, 120},
        {"grey JPEG", FilterDCT, 1, 8, 0, 0, 6, 1},
        {"LZW RGB", FilterLZW, 3, 8, 0, 0, 5, 2},
        {"LZW palette", FilterLZW, 1, 8, 256, 0, 5, 3},
        {"LZW grey", FilterLZW, 1, 8, 0, 0, 5, 1},
        {"run-length, own document", FilterRunLength, 1, 1, 0, 0, 1, 0},
        {"run-length, other producer", FilterRunLength, 1, 1, 0, 1, 1, 1},
    };
    MemDoc doc;
    for (const DescribeCase &c : cases) {
        SCOPED_TRACE(c.what);
        // This is a property of the document, so it is set on the handle, which the page reaches
        // through page.handle. It has to be set before PageBuildTags runs.
        doc.handle->foreign = c.foreign;
        BuiltPage built(doc.handle);
        built.page.filter = c.filter;
        built.page.samplesPerPixel = c.samples;
        built.page.bitsPerSample = c.bits;
        built.page.paletteEntries = c.paletteEntries;
        ASSERT_EQ(PageBuildTags(&built.page), 0);
        EXPECT_EQ(built.Value(TiffCompression), c.compression);
        EXPECT_EQ(built.Value(TiffPhotometric), c.photometric);
        EXPECT_EQ(built.page.photometric, c.photometric);
        // A TIFF resolution is a fraction, read back here as numerator and denominator: 200 over
        // 1.
        EXPECT_EQ(TagNumbers(built.page.xResolutionTag), (std::vector<int64_t>{200, 1}));
        EXPECT_EQ(TagNumbers(built.page.yResolutionTag), (std::vector<int64_t>{200, 1}));
    }
}

TEST(PageTags, ColorMapHoldsThePaletteChannelByChannel) {
    MemDoc doc;
    // An entry is three neighbouring bytes: entry 100 is 100, 155, 50. The three ramps differ so
    // that exchanged channels would show.
    for (int i = 0; i < 256; ++i) {
        doc.handle->palette[3 * i] = uint8_t(i);
        doc.handle->palette[3 * i + 1] = uint8_t(255 - i);
        doc.handle->palette[3 * i + 2] = uint8_t(i / 2);
    }
    struct Case {
        int32_t bits, entries, count;
    };
    // The count follows the bits and not the entries: 3 * 256 = 768 even for 100 entries, and 3 *
    // 16 = 48 for four bits.
    for (Case c : {Case{8, 100, 768}, Case{8, 256, 768}, Case{4, 16, 48}}) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.entries) + " entries");
        BuiltPage built(doc.handle);
        built.page.filter = FilterLZW;
        built.page.bitsPerSample = c.bits;
        built.page.paletteEntries = c.entries;
        ASSERT_EQ(PageBuildTags(&built.page), 0);
        std::vector<int64_t> map = TagNumbers(built.page.colorMapTag);
        ASSERT_EQ(map.size(), size_t(c.count));
        int32_t third = c.count / 3;
        for (int32_t i = 0; i < third; ++i) {
            bool stored = i < c.entries;
            // Times 257 spreads an 8-bit value over 16 bits, 255 becoming 65535. With 100 entries,
            // entry 99 gives 99 * 257 = 25443 at index 99, 156 * 257 = 40092 at 355 and 49 * 257 =
            // 12593 at 611, while indexes 100 to 255 hold 0.
            EXPECT_EQ(map[size_t(i)], stored ? i * 257 : 0) << i;
            EXPECT_EQ(map[size_t(third + i)], stored ? (255 - i) * 257 : 0) << i;
            EXPECT_EQ(map[size_t(2 * third + i)], stored ? (i / 2) * 257 : 0) << i;
        }
        // A palette page has FillOrder 1 between its ColorMap and PlanarConfiguration.
        EXPECT_EQ(built.Numbers(), (std::vector<int32_t>{274, 258, 277, 256, 257, 259, 282, 283, 262, 320, 266, 284}));
        EXPECT_EQ(built.Value(TiffFillOrder), 1);
    }
}

// A document holding lookup tables as objects 5 on; object 4 holds a length.
struct PaletteDoc {
    // A test adds its lookup streams here first, then calls Finish, which adds objects 1 to 4 and
    // opens the document; Load works only after that.
    PdfText pdf;
    MemDoc doc;
    PdfPage page{};
    void Finish() {
        pdf.Object(1, "<</Type /Catalog /Pages 2 0 R>>");
        pdf.Object(2, "<</Type /Pages /Kids [3 0 R] /Count 1>>");
        pdf.Object(3, "<</Type /Page /Parent 2 0 R>>");
        pdf.Object(4, "48");
        MemPut("palette.pdf", pdf.Finish(1));
        ASSERT_EQ(doc.Open("palette.pdf"), 0);
        page.handle = doc.handle;
    }
    int32_t Load(int32_t object, int32_t entries) {
        page.paletteObject = object;
        page.paletteEntries = entries;
        // The fill shows which bytes a load wrote, and removes what the case before left in the
        // palette.
        std::fill(std::begin(doc.handle->palette), std::end(doc.handle->palette), 0xEE);
        return PaletteLoad(&page);
    }
};

// Sixteen entries whose first bytes look like white space: 0A 20 0D, then 3i, 3i+1, 3i+2.
std::string SixteenEntries() {
    // A loader that skipped white space after the stream keyword would lose these three bytes and
    // shift the others. The loop adds 45 more, with values 3 to 47, which makes 48.
    std::string table = "\x0A\x20\x0D";
    for (int i = 1; i < 16; ++i)
        for (int c = 0; c < 3; ++c) table += char(3 * i + c);
    return table;
}

TEST(PaletteLoading, LookupStreamsPlainIndirectAndEncoded) {
    const std::string table = SixteenEntries();
    std::string hex;
    for (unsigned char b : table) {
        // Room for two digits, a space and the NUL. The 48 bytes become 144 characters, and the
        // closing > makes 145.
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02X ", b);
        hex += pair;
    }
    hex += ">";
    PaletteDoc p;
    p.pdf.Stream(5, "/Length 48", table);
    p.pdf.Stream(6, "/Length 4 0 R", table);
    p.pdf.Stream(7, "/Length " + std::to_string(hex.size()) + " /Filter /ASCIIHexDecode", hex);
    p.pdf.Stream(8, "/Length " + std::to_string(hex.size()) + " /Filter /AHx", hex);
    p.pdf.Object(9, "<</Length 48>>\r\nstream\r\n" + table + "\r\nendstream");
    p.pdf.Stream(10, "/Length 47", table.substr(0, 47));
    p.pdf.Stream(11, "/Length 48 /Filter /FlateDecode", table);
    p.pdf.Object(12, "<</Length 48>>");
    p.pdf.Stream(13, "/Length 4", table); // too short by its length
    // Ten bytes come out of these data, where sixteen entries need 48.
    p.pdf.Stream(14, "/Length 30 /Filter /ASCIIHexDecode", "00 11 22 33 44 55 66 77 88 99>");
    p.Finish();
    struct Case {
        const char *what;
        int32_t object, entries, status;
    };
    const Case cases[] = {
        {"plain", 5, 16, 0},
        {"indirect length", 6, 16, 0},
        {"ASCIIHex", 7, 16, 0},
        {"ASCIIHex abbreviated", 8, 16, 0},
        {"CR LF after stream", 9, 16, 0},
        {"plain, one byte short", 10, 16, ERR_BAD_FORMAT},
        {"a filter other than the two encodings", 11, 16, ERR_BAD_FORMAT},
        {"no stream", 12, 16, ERR_BAD_FORMAT},
        {"a length below the entries", 13, 16, ERR_BAD_FORMAT},
        {"encoded, too few bytes", 14, 16, ERR_BAD_FORMAT},
        {"more entries than a palette holds", 5, 257, ERR_BAD_FORMAT},
        {"an object the table does not hold", 99, 16, ERR_BAD_FORMAT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the same place, which a refused load has to restore just as a good
        // one does.
        StreamSeek(p.doc.handle, 17, 0);
        EXPECT_EQ(p.Load(c.object, c.entries), c.status);
        EXPECT_EQ(p.doc.handle->position, 17) << "the stream is back where it was";
        if (c.status == 0) {
            EXPECT_EQ(std::string(reinterpret_cast<char *>(p.doc.handle->palette), 48), table);
            EXPECT_EQ(p.doc.handle->palette[48], 0xEE) << "no more than the entries";
        }
    }
}

TEST(PaletteLoading, Ascii85LookupStream) {
    // "9jqo^BlbD-BleB1DJ+*+F(f,q" is ASCII85 for "Man is distinguished".
    PaletteDoc p;
    p.pdf.Stream(5, "/Length 27 /Filter /ASCII85Decode", "9jqo^BlbD-BleB1DJ+*+F(f,q~>");
    p.pdf.Stream(6, "/Length 27 /Filter /A85", "9jqo^BlbD-BleB1DJ+*+F(f,q~>");
    p.Finish();
    for (int32_t object : {5, 6}) {
        EXPECT_EQ(p.Load(object, 6), 0);
        // The 25 characters before ~> decode to 20 bytes, of which six entries take 18. The last
        // two are left over, and data longer than the entries need are accepted.
        EXPECT_EQ(std::string(reinterpret_cast<char *>(p.doc.handle->palette), 18), "Man is distinguish");
    }
}

// Pages read from a document take no data, and their reset goes back to their data.
TEST(PageRecord, ReadPagesRefuseDataAndResetToTheirStart) {
    ASSERT_EQ(WriteDocument("record.pdf", {PageToWrite{}}, true), 0);
    MemDoc doc;
    ASSERT_EQ(doc.Open("record.pdf"), 0);
    PdfPage page{};
    page.link.next = page.link.prev = &page.link;
    page.handle = doc.handle;
    page.dataStart = 100;
    // Writing record.pdf above went through the same log, so it is emptied here to count only what
    // the refused call does.
    MemResetLog();
    EXPECT_EQ(ZorArePageWrite(&page, "abc", 3), -1);
    EXPECT_EQ(doc.handle->lastError, ERR_ACCESS);
    EXPECT_EQ(MemCount(MemCall::Write), 0);
    // Going to the end first means the reset has to move the stream to reach dataStart.
    StreamSeek(doc.handle, 0, 2);
    EXPECT_EQ(PageReset(&page), 0);
    EXPECT_EQ(doc.handle->position, 100);
    EXPECT_EQ(StreamSeek(doc.handle, 0, 1), 100) << "the stream itself moved";
}

} // namespace
