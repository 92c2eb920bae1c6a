// Malformed documents: each gives the host a clear status (a negative ERR_
// value) at the open, at the page open or at a read, and nothing crashes,
// hangs or delivers bytes that are not the page's. Documents truncated at
// every 64th byte either fail or read back whole.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "bigdocs.h"
#include "memio.h"
#include "pagereader.h"
#include "pdftext.h"
#include "testhost.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Where the host meets the refusal.
enum class Stage { Open, PageOpen, Read };

// How far one document got. A failed read leaves the bytes delivered before it as the last entry
// of pages, so pages may be compared as a whole only when status is 0.
struct Outcome {
    Stage stage = Stage::Read;
    int32_t status = 0; // the first failing status; 0 when everything read to its end
    std::vector<Bytes> pages;
};

// Opens the document, every page, and reads each in pieces of 13 bytes.
Outcome Try(const std::string &bytes) {
    Outcome o;
    {
        // The document lives in a block of its own, so that it is destroyed before the open
        // streams are counted below.
        MemoryDoc doc(bytes);
        int32_t status = doc.Open();
        if (status != 0) {
            o.stage = Stage::Open;
            o.status = status;
            // The status returned by the open and the one the handle keeps must agree.
            EXPECT_EQ(doc.doc().Error(), status);
        }
        // A failed open leaves status nonzero, so the loop does not start and PageCount is not
        // asked.
        for (int32_t n = 1; status == 0 && n <= doc.doc().PageCount(); ++n) {
            PdfPage *page = doc.Page(n, &status);
            if (!page) {
                o.stage = Stage::PageOpen;
                o.status = status;
                break;
            }
            int32_t end = 0;
            // The 12 bytes of Data fit in one piece of 13, while longer pages are put together
            // from several reads. The bytes are kept before the end status is looked at.
            o.pages.push_back(ReadPageData(doc.handle(), page, 13, &end));
            Driver().ZorArePageClose(page);
            // ReadPageData reports 1 when it gave up on reads that succeed without bringing bytes,
            // which would hang a host that loops until an error.
            EXPECT_NE(end, 1) << "page " << n << " goes on delivering nothing";
            // Running out of data is how a good page ends, so this status is not recorded and
            // o.status stays 0.
            if (end != ERR_END_OF_DATA) {
                o.stage = Stage::Read;
                o.status = end;
                break;
            }
        }
    }
    // This runs on each path, so a refused document must release its streams as well.
    EXPECT_EQ(MemOpenStreams(), 0) << "no stream stays open";
    return o;
}

// 4 x 3 pixels of 8 bits need 12 bytes, the length of Data. The text ends in a space so that more
// keys can follow directly.
const std::string Grey8 = "/Width 4 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceGray ";
const std::string Data = "abcdefghijkl";

// One page whose image XObject (object 5) has these keys and data.
std::string ImageDocument(const std::string &keys, const std::string &data = Data, std::vector<PdfObject> more = {},
                          ImagePage page = {}) {
    // Putting the image first makes it object 5, the number /Im1 refers to, and moves the objects
    // in more to 6 and up. Keys without /Length get the true one from OnePageDocument.
    more.insert(more.begin(), PdfObject{"/Type /XObject /Subtype /Image " + keys, data});
    return OnePageDocument(page, more);
}

const std::string Tree = "<</Type /Pages /Kids [3 0 R] /Count 1>>";
// Refers to the fixed numbers that TreeDocument uses: parent 2, contents 4 and image 5.
const std::string PageDict = "<</Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources <</XObject <</Im1 5 0 R>>>> "
                             "/Contents 4 0 R>>";

// Catalog 1, page tree 2, page 3, content stream 4, image 5: the tree's and
// the page's dictionaries as given.
std::string TreeDocument(const std::string &tree, const std::string &page = PageDict) {
    // Built object by object rather than with OnePageDocument, which writes the tree and page
    // dictionaries itself.
    PdfText doc;
    doc.Object(1, "<</Type /Catalog /Pages 2 0 R>>");
    doc.Object(2, tree);
    doc.Object(3, page);
    // Stream writes the dictionary as given, so the lengths are counted by hand: this content is
    // 30 bytes and Data is 12.
    doc.Stream(4, "/Length 30", "q 612 0 0 792 0 0 cm /Im1 Do Q");
    doc.Stream(5, "/Type /XObject /Subtype /Image " + Grey8 + "/Length 12", Data);
    return doc.Finish(1);
}

// The document with the offset of object n in its cross-reference table replaced.
std::string WithOffset(std::string doc, int n, const std::string &tenDigits) {
    // The search runs from the end and includes the "0 " of the subsection line, so it finds the
    // table and not the "xref" inside "startxref".
    size_t table = doc.rfind("xref\n0 ");
    size_t entries = doc.find('\n', table + 5) + 1;
    // Entries are 20 bytes, so object 3 starts 60 bytes after the first one. Ten digits replace
    // ten, which leaves the other offsets and startxref true.
    doc.replace(entries + size_t(n) * 20, 10, tenDigits);
    return doc;
}

std::string TenDigits(int32_t n) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%010d", n);
    return digits;
}

// The document with the number after "startxref" replaced.
std::string WithStartxref(std::string doc, const std::string &number) {
    // The 10 is the length of "startxref" and its line feed, so at points to the first digit.
    size_t at = doc.rfind("startxref\n") + 10;
    // The number may grow or shrink: just the end marker follows it, and no offset points there.
    doc.replace(at, doc.find('\n', at) - at, number);
    return doc;
}

// The document with its cross-reference table's first subsection line replaced.
std::string WithSubsection(std::string doc, const std::string &line) {
    // The 5 skips "xref" and its line feed. A longer or shorter line moves only what follows it;
    // the objects and the start of the table stay where the offsets say.
    size_t at = doc.rfind("xref\n0 ") + 5;
    doc.replace(at, doc.find('\n', at) - at, line);
    return doc;
}

std::string Replace(std::string doc, const std::string &from, const std::string &to) {
    // Replaces the first occurrence. A text that is not found fails the test, since the case would
    // otherwise run on an unchanged document and prove nothing.
    size_t at = doc.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) doc.replace(at, from.size(), to);
    return doc;
}

// A page tree whose kids are these.
std::string KidsDocument(const std::string &kids) { return TreeDocument("<</Type /Pages /Kids [" + kids + "] /Count 1>>"); }

TEST(BadDocuments, EachGivesAClearStatus) {
    // Most of the cases are this document with one thing broken, so it has to read before their
    // results mean something.
    const std::string good = ImageDocument(Grey8);
    ASSERT_EQ(Try(good).status, 0) << "the base document reads";
    const int32_t size = int32_t(good.size());
    // A position 1000 bytes behind the end, used both as an offset and as a /Length.
    const std::string past = std::to_string(size + 1000);
    const std::string nuls(300, '\0');
    std::string repeatedFilters;
    for (int i = 0; i < 60; ++i) repeatedFilters += " /ASCIIHexDecode";
    std::string nested;
    for (int i = 0; i < 3000; ++i) nested += "<<";

    // Stage and status are what Try should report. ERR_END_OF_DATA stands for a document whose
    // pages read to their end, for which Try itself gives 0.
    struct Case {
        std::string document;
        Stage stage;
        int32_t status;
        const char *why;
    } cases[] = {
        // Offsets. A startxref, table or offset that leads nowhere: the object
        // map is rebuilt by scanning for "n g obj" (as qpdf and poppler do),
        // and the page reads.
        {WithStartxref(good, past), Stage::Read, ERR_END_OF_DATA, "startxref past the end: repaired"},
        {WithStartxref(good, "0"), Stage::Read, ERR_END_OF_DATA, "startxref 0: repaired"},
        {WithStartxref(good, std::to_string(good.rfind("startxref"))), Stage::Read, ERR_END_OF_DATA,
         "startxref pointing at itself: repaired"},
        {WithStartxref(good, "4294967295"), Stage::Read, ERR_END_OF_DATA, "startxref beyond 32 bits: repaired"},
        {WithOffset(good, 3, "0000099999"), Stage::Read, ERR_END_OF_DATA, "page object past the end: repaired"},
        {WithOffset(good, 3, TenDigits(int32_t(good.find(Data)))), Stage::Read, ERR_END_OF_DATA,
         "page object offset at image data: repaired"},
        {WithOffset(good, 5, "4294967295"), Stage::Read, ERR_END_OF_DATA, "image offset wrapping to -1: repaired"},
        {WithOffset(good, 3, "0000000000"), Stage::Read, ERR_END_OF_DATA, "page object at offset 0: repaired"},
        {WithOffset(good, 5, TenDigits(size)), Stage::Read, ERR_END_OF_DATA, "image object at the end: repaired"},
        {WithOffset(WithOffset(good, 2, "0000099999"), 3, "0000099999"), Stage::Read, ERR_END_OF_DATA,
         "page tree and page past the end: repaired"},
        // Lengths: a wrong /Length is mended from "endstream", as poppler and qpdf do
        {ImageDocument(Grey8 + "/Length " + past, Data), Stage::Read, ERR_END_OF_DATA, "length past the end: mended from endstream"},
        {ImageDocument(Grey8 + "/Length 2147483647", Data), Stage::Read, ERR_END_OF_DATA, "length of 2^31 - 1: mended"},
        {ImageDocument(Grey8 + "/Length -12", Data), Stage::Read, ERR_END_OF_DATA, "negative length: mended"},
        {ImageDocument(Grey8 + "/Length 9999999999", Data), Stage::Read, ERR_END_OF_DATA, "length beyond 32 bits: mended"},
        {ImageDocument(Grey8 + "/Length 99 0 R", Data), Stage::Read, ERR_END_OF_DATA, "length object outside the table: mended"},
        {ImageDocument(Grey8 + "/Length 6 0 R", Data, {PlainObject("-12")}), Stage::Read, ERR_END_OF_DATA,
         "negative indirect length: mended"},
        {ImageDocument(Grey8 + "/Filter /ASCII85Decode /Length 3", "~>\n"), Stage::Read, ERR_END_OF_DATA,
         "ASCII85 data of nothing"},
        {ImageDocument(Grey8 + "/Length /Twelve", Data), Stage::Read, ERR_END_OF_DATA, "a length that is a name: mended"},
        {ImageDocument(Grey8 + "/Length>>", Data), Stage::PageOpen, ERR_BAD_FORMAT, "a length without a value"},
        {ImageDocument(Grey8 + "/Length 6 0 R", Data, {PlainObject("/Twelve")}), Stage::Read, ERR_END_OF_DATA,
         "an indirect length that is a name: mended"},
        {WithOffset(ImageDocument(Grey8 + "/Length 6 0 R", Data, {PlainObject("12")}), 6, "0000000000"),
         Stage::Read, ERR_END_OF_DATA, "an indirect length whose object is at offset 0: mended"},
        // Page trees
        {KidsDocument("0 0 R"), Stage::Open, ERR_BAD_FORMAT, "a kid numbered 0"},
        {KidsDocument("99 0 R"), Stage::Open, ERR_BAD_FORMAT, "a kid outside the table"},
        // Kids that name no object are passed over, as qpdf and poppler do: one page.
        {KidsDocument("3 0 R 2147483647 0 R"), Stage::Read, ERR_END_OF_DATA, "a kid far outside the table"},
        {KidsDocument("3 0 R 4"), Stage::Read, ERR_END_OF_DATA, "a bare number among the kids"},
        {KidsDocument("2147483648 0 R 3 0 R"), Stage::Read, ERR_END_OF_DATA,
         "a kid whose number no object can have: passed over, not the array"},
        {KidsDocument("3 0 R 4 65536 R"), Stage::Read, ERR_END_OF_DATA, "a kid whose generation no object can have"},
        {TreeDocument("<</Type /Pages /Kids [3 0 R /Count 1>>"), Stage::Open, ERR_BAD_FORMAT,
         "a kids list without its end"},
        {TreeDocument("<</Type /Pages /Count 1>>"), Stage::Open, ERR_BAD_FORMAT, "no kids"},
        // Cross-reference tables
        {WithSubsection(good, "0 2000000000"), Stage::Read, ERR_END_OF_DATA, "an entry count of 2,000,000,000: repaired"},
        {WithSubsection(good, "2000000000 6"), Stage::Read, ERR_END_OF_DATA, "a first object of 2,000,000,000: repaired"},
        {WithSubsection(good, "2147483647 1"), Stage::Read, ERR_END_OF_DATA, "a first object of 2^31 - 1: repaired"},
        {WithSubsection(good, "0 0"), Stage::Read, ERR_END_OF_DATA, "an empty table: repaired"},
        {Replace(good, "xref\n0 ", "xrfe\n0 "), Stage::Read, ERR_END_OF_DATA, "no xref keyword: repaired"},
        {WithStartxref(good, std::to_string(good.rfind("xref\n0 ") - 30)), Stage::Read, ERR_END_OF_DATA,
         "startxref two lines before the table: repaired"},
        {WithStartxref(good, std::to_string(good.rfind("xref\n0 ") - 1)), Stage::Read, ERR_END_OF_DATA,
         "startxref at the line end before the table"},
        {WithStartxref(good, std::to_string(good.rfind("xref\n0 ") - 3)), Stage::Read, ERR_END_OF_DATA,
         "startxref in the line before the table, as tiff2pdf writes for JPEG pages"},
        {WithStartxref(good, std::to_string(good.find(Data))) + std::string(80, ' '), Stage::Read, ERR_END_OF_DATA,
         "startxref at image data that hold a table further on: repaired"},
        // Palettes
        {ImageDocument("/Width 4 /Height 3 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 300 6 0 R]", Data,
                       {PdfObject{"", std::string(903, 'p')}}),
         Stage::PageOpen, ERR_BAD_FORMAT, "a palette of 301 entries"},
        {ImageDocument("/Width 4 /Height 3 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 65535 6 0 R]", Data,
                       {PdfObject{"", std::string(900, 'p')}}),
         Stage::PageOpen, ERR_BAD_FORMAT, "a palette of 65536 entries"},
        {ImageDocument("/Width 4 /Height 3 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 255 6 0 R]", Data,
                       {PdfObject{"", std::string(700, 'p')}}),
         Stage::PageOpen, ERR_BAD_FORMAT, "a palette shorter than its entries"},
        {ImageDocument("/Width 4 /Height 3 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 255 6 0 R]", Data,
                       {PdfObject{"/Length 99999", std::string(768, 'p')}}),
         Stage::Read, ERR_END_OF_DATA, "a palette whose length runs past the end: mended"},
        // Repeated keys
        {ImageDocument(Grey8 + "/Filter [" + repeatedFilters + "]", Data), Stage::PageOpen, ERR_BAD_FORMAT,
         "a transport filter sixty times"},
        {TreeDocument("<</Type /Type /Type /Type /Type /Type /Pages /Kids [3 0 R]>>",
                      "<</Type /Type /Type /Page /Contents 4 0 R>>"),
         Stage::Open, ERR_BAD_FORMAT, "/Type repeated before /Pages and /Page"},
        {TreeDocument(Tree, Replace(PageDict, "/Contents 4 0 R", "/Contents /Contents /Contents /Contents 4 0 R")),
         Stage::PageOpen, ERR_BAD_FORMAT, "/Contents repeated"},
        {TreeDocument(Tree, nested + PageDict), Stage::PageOpen, ERR_BAD_FORMAT, "a page nested 3000 dictionaries deep"},
        {TreeDocument(nested + Tree), Stage::Read, ERR_END_OF_DATA,
         "a page tree nested 3000 dictionaries deep: its one page is found alone"},
        // Windows full of NULs
        {Replace(good, "startxref", nuls + "startxref"), Stage::Read, ERR_END_OF_DATA, "NULs before startxref: found byte by byte"},
        {good + nuls, Stage::Read, ERR_END_OF_DATA, "NULs after the end marker: startxref found byte by byte"},
        {TreeDocument(Tree, nuls), Stage::PageOpen, ERR_BAD_FORMAT, "a page object of NULs"},
        {ImageDocument(Grey8, nuls), Stage::Read, ERR_END_OF_DATA, "image data of NULs read as they are"},
        {std::string(4096, '\0'), Stage::Open, ERR_BAD_FORMAT, "a document of NULs"},
        {"", Stage::Open, ERR_BAD_FORMAT, "an empty document"},
    };
    for (const Case &c : cases) {
        // The trace adds the case's description to a failure, as the cases share the same checks.
        SCOPED_TRACE(c.why);
        Outcome o = Try(c.document);
        // The stages are compared as integers so that a failure prints their values.
        EXPECT_EQ(int(o.stage), int(c.stage));
        if (c.status == ERR_END_OF_DATA) {
            // The page's bytes are not compared here: the case asks whether the document can be
            // read, not what it holds.
            EXPECT_EQ(o.status, 0) << "read to its end";
        } else {
            EXPECT_EQ(o.status, c.status);
        }
    }
}

// Every 64th-byte prefix of a document: refused with a negative status, or
// read back with every page whole (only a cut inside the end marker keeps
// the trailer).
void ExpectPrefixesFailOrReadWhole(const std::string &document) {
    // The uncut document sets the expected pages, and it must read without a failure and have at
    // least one.
    Outcome whole = Try(document);
    ASSERT_EQ(whole.status, 0);
    ASSERT_FALSE(whole.pages.empty());
    // The first cut leaves an empty document. The full length is not among the cuts, since the
    // loop ends before it.
    for (size_t cut = 0; cut < document.size(); cut += 64) {
        SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(document.size()));
        Outcome o = Try(document.substr(0, cut));
        // A refusal may come at the open, at a page or at a read; it just has to be negative.
        if (o.status != 0) {
            EXPECT_LT(o.status, 0);
            continue;
        }
        // A status of 0 claims success, so page count and bytes must both match; a page lost
        // without an error fails here.
        EXPECT_EQ(o.pages, whole.pages);
    }
}

// Cuts a document of three pages written by the driver itself, so that its own layout is tested
// and not just the hand-made one.
TEST(BadDocuments, TruncatedDocumentsOfTheDriver) {
    std::vector<PageToWrite> pages(3);
    for (size_t i = 0; i < pages.size(); ++i) {
        pages[i].width = 64;
        pages[i].height = 64;
        // The factor differs by page (3, 4 and 5), so a page delivered in place of another is
        // noticed.
        for (int b = 0; b < 200; ++b) pages[i].data.push_back(uint8_t(b * (i + 3)));
    }
    // The middle page gets a palette, so cuts also fall around a colour map: 3 * 256 = 768 values
    // for 8 bits.
    pages[1].compression = 5;
    pages[1].bits = 8;
    pages[1].photometric = 3;
    pages[1].colorMap.assign(768, 0x4000);
    ASSERT_EQ(WriteDocument("truncated.pdf", pages, true), 0);
    ExpectPrefixesFailOrReadWhole(MemGetText("truncated.pdf"));
}

TEST(BadDocuments, TruncatedHandMadeDocuments) {
    // Here the image data goes through a filter, so a cut can end inside encoded text.
    ExpectPrefixesFailOrReadWhole(ImageDocument(Grey8 + "/Filter /ASCII85Decode", "87cURD]j7BEbo80~>"));
    ImagePage page;
    // The image is inline in the content stream, so the page needs no resources and no object 5.
    page.resources = "";
    // 64 pixels of 1 bit are 8 bytes a row, and 10 rows make the 80 bytes after ID. The percent
    // signs are a comment in content syntax; they lengthen the stream behind the image. Since the
    // whole content is LZW data, a cut can fall in the middle of the codes.
    page.content = {"/Filter /LZWDecode", LzwCompress("q 64 0 0 10 0 0 cm BI /W 64 /H 10 /BPC 1 /CS /G ID " +
                                                      std::string(80, 'x') + "\nEI Q\n" + std::string(200, '%'))};
    ExpectPrefixesFailOrReadWhole(OnePageDocument(page, {}));
}

// Refusals name the value read or the cause found, not a consequence.
TEST(BadDocuments, ReasonsNameTheValueOrTheCause) {
    // The width is 2^40, whose low 32 bits are zero: cut to 32 bits it would be reported as 0 and
    // not as the number in the document.
    const std::string wide = "/Width 1099511627776 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceGray ";
    ImagePage two;
    two.resources = "/XObject <</Im1 5 0 R /Im2 6 0 R>>";
    // Both images are drawn, so the driver has to choose between them by size.
    two.content.data = "q 612 0 0 792 0 0 cm /Im1 Do Q q 1 0 0 1 0 0 cm /Im2 Do Q";
    ImagePage inlineIcc;
    // Without an image object the profile is object 5. The inline image reaches it by the name C,
    // which the page's resources define.
    inlineIcc.resources = "/ColorSpace <</C [/ICCBased 5 0 R]>>";
    inlineIcc.content.data = "q 4 0 0 3 0 0 cm BI /W 4 /H 3 /BPC 8 /CS /C ID " + Data + " EI Q";
    // An image XObject with no /Length and no "endstream" anywhere after it.
    DocWriter unended;
    unended.Object(1, "<</Type /Catalog /Pages 2 0 R>>");
    unended.Object(2, Tree);
    unended.Object(3, PageDict);
    unended.Stream(4, "", "q 612 0 0 792 0 0 cm /Im1 Do Q");
    // The object is written by hand and breaks off after the data, so neither "endstream" nor
    // "endobj" follows.
    unended.Raw(5, "5 0 obj\n<</Type /XObject /Subtype /Image " + Grey8 + ">>\nstream\n" + Data + "\n");
    unended.Table(6, "/Root 1 0 R");
    // The large numbers show up narrowing: 4294967297 is 2^32 + 1 and would read as 1 component in
    // 32 bits, and 4611686018427387904 is 2^62 and would read as 0.
    struct Case {
        std::string document;
        const char *reason;
    } cases[] = {
        {ImageDocument(wide), "page 1: the image's width 1099511627776 is over the limit of 2147483647"},
        {ImageDocument("/Width 4 /Height -3 /BitsPerComponent 8 /ColorSpace /DeviceGray "),
         "page 1: the image's height -3 is no size"},
        {ImageDocument("/Width 4 /Height 3 /BitsPerComponent 8 /ColorSpace [/ICCBased 6 0 R] ", Data,
                       {PdfObject{"/N 4294967297", "profile"}}),
         "page 1: its ICC profile has 4294967297 components"},
        // Areas compare without overflow: the larger image is the one refused.
        {ImageDocument(Grey8, Data, {PdfObject{"/Type /XObject /Subtype /Image " + wide, Data}}, two),
         "page 1: the image's width 1099511627776 is over the limit of 2147483647"},
        {OnePageDocument(inlineIcc, {PdfObject{"/N 4611686018427387904", "profile"}}),
         "page 1: its ICC profile has 4611686018427387904 components"},
        // The XObject that could not be read was the image: its cause is told.
        {unended.Bytes(), "page 1: the page holds no image (object 5: the stream's /Length does not fit the "
                          "document and no \"endstream\" follows)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        MemoryDoc doc(c.document);
        // The document itself must open, so that the refusal and its reason belong to the page.
        ASSERT_EQ(doc.Open(), 0);
        int32_t status = 0;
        EXPECT_EQ(doc.Page(1, &status), nullptr);
        EXPECT_EQ(status, ERR_BAD_FORMAT);
        // The pointer takes its type from the declaration in the header, so a changed signature
        // does not go unnoticed in this call.
        auto get = reinterpret_cast<decltype(&ZorAreGetReason)>(dlsym(Host().module, "ZorAreGetReason"));
        char text[512] = {};
        get(doc.handle(), text, int32_t(sizeof text));
        // The whole text is compared, including the page number and the value as the document
        // wrote it.
        EXPECT_STREQ(text, c.reason);
    }
}

} // namespace

namespace {

// The length of a palette is checked against the document as it stands: a
// page written in this session, and not yet in the length found at the
// open, reads back with its palette.
TEST(BadDocuments, PaletteLengthsAreCheckedAgainstTheDocumentAsItStands) {
    // Writes a page and reads its tags through the same handle, with no closing and opening in
    // between.
    Doc doc;
    // Memory is chosen before the open, which creates the document.
    doc.UseMemory();
    ASSERT_EQ(doc.Open("palette-now.pdf", ModeNew), 0);
    PageToWrite desc;
    desc.width = 16;
    desc.height = 16;
    desc.compression = 5;
    desc.bits = 8;
    desc.photometric = 3;
    // Three ramps of 256 values, one for each colour. The factor 257 stretches 0 to 255 over 16
    // bits: 255 * 257 = 65535.
    for (int i = 0; i < 768; ++i) desc.colorMap.push_back(uint16_t((i % 256) * 257));
    // Filler bytes: the test reads the tags and not the data, so they need not decode.
    desc.data.assign(40, 0x11);
    ASSERT_EQ(doc.AddPage(desc), 0);
    PdfPage *page = nullptr;
    ASSERT_EQ(Driver().ZorArePageOpen(doc.handle(), &page, 1, 0), 0) << doc.Error();
    PageTagValues tags = ReadPageTags(page);
    ASSERT_EQ(tags.colorMap.size(), 768u);
    // Entry 255 is the last red, 65535, and shows that the 16-bit range comes back whole.
    EXPECT_EQ(tags.colorMap[255], 255 * 257);
    // The page is closed while the document that it was opened from still exists.
    Driver().ZorArePageClose(page);
}

} // namespace
