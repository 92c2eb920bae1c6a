// Opening documents: the open modes, the refusals, the page tree of the
// driver's own documents (also of 5,000 pages) and of other producers', and
// appending pages to an existing document, checked with the tools.

#include <gtest/gtest.h>

#include <functional>

#include "docs.h"
#include "images.h"
#include "layout.h"
#include "memio.h"
#include "support.h"
#include "testhost.h"

namespace {

// The data need not be a real image, since the tests that use it read only the structure around
// it. One repeated byte also cannot contain a keyword, so searches and edits on the document's
// text hit the structure alone.
PageToWrite SmallPage(size_t bytes = 16) {
    PageToWrite page;
    page.width = 300;
    page.height = 200;
    page.data.assign(bytes, 0x5A);
    return page;
}

// Changes the first match only and returns the text as it was when there is none. The text is
// taken by value, so the source document stays whole for the next case.
std::string Replaced(std::string text, const std::string &from, const std::string &to) {
    size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, or the loop would find it for ever.
std::string ReplacedAll(std::string text, const std::string &from, const std::string &to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TEST(DocumentOpening, OwnDocumentOpensWithItsPages) {
    ASSERT_EQ(WriteDocument("own.pdf", {SmallPage(), SmallPage(), SmallPage()}, true), 0);
    Doc doc;
    doc.UseMemory();
    MemResetLog();
    ASSERT_EQ(doc.Open("own.pdf", MODE_READ_WRITE), 0);
    EXPECT_EQ(doc.PageCount(), 3);
    EXPECT_EQ(doc.Error(), 0);
    EXPECT_EQ(MemCount(MemCall::Create), 0);
    EXPECT_EQ(doc.Close(), 0);
}

struct ModeCase {
    const char *what;
    bool exists;
    int32_t mode;
    int32_t format;
    int32_t status;
    int32_t pages; // after a successful open; -1: not checked
    bool created;  // the create entry was called
};

// Bit 0x10000 allows a create and bit 0x20000 forbids the open, so 0x30002 replaces what is there,
// while 0x20002 can do neither and ends in ERR_OPEN. With 0x10002 the open is tried first and the
// create follows only if it fails.
TEST(DocumentOpening, AccessModeDecidesBetweenOpenAndCreate) {
    const ModeCase cases[] = {
        {"0x10002 opens an existing document", true, 0x10002, FORMAT_PDF, 0, 2, false},
        {"0x10002 creates a missing one", false, 0x10002, FORMAT_PDF, 0, 0, true},
        {"0x30002 always creates", true, 0x30002, FORMAT_PDF, 0, 0, true},
        {"0x20002 never opens", true, 0x20002, FORMAT_PDF, ERR_OPEN, -1, false},
        {"0x20002 never creates", false, 0x20002, FORMAT_PDF, ERR_OPEN, -1, false},
        {"without MODE_CREATE the open's status", false, 0x2, FORMAT_PDF, ERR_OPEN, -1, false},
        {"creating needs FORMAT_PDF", false, 0x10002, 0x200000, ERR_BAD_FORMAT, -1, false},
        {"opening does not look at the format", true, 0x10002, 0x200000, 0, 2, false},
    };
    for (const ModeCase &c : cases) {
        SCOPED_TRACE(c.what);
        MemRemoveAll();
        ASSERT_EQ(WriteDocument("modes.pdf", {SmallPage(), SmallPage()}, true), 0);
        if (!c.exists) MemRemoveAll();
        Doc doc;
        doc.UseMemory();
        doc.SetLong(TAG_FORMAT, c.format);
        MemResetLog();
        EXPECT_EQ(doc.Open("modes.pdf", c.mode), c.status);
        EXPECT_EQ(MemCount(MemCall::Create), c.created ? 1 : 0);
        EXPECT_EQ(MemCount(MemCall::Open), (c.mode & MODE_NO_OPEN) ? 0 : 1);
        // When a create takes over from a failed open, the status is 0 and the stored error must
        // be 0 too: the failed try leaves no trace.
        EXPECT_EQ(doc.Error(), c.status);
        if (c.pages >= 0) {
            EXPECT_EQ(doc.PageCount(), c.pages);
        }
        EXPECT_EQ(doc.Close(), 0);
        EXPECT_EQ(MemOpenStreams(), 0);
        if (c.created) {
            EXPECT_EQ(MemGetText("modes.pdf").size(), 375u) << "a new, empty document";
        }
    }
}

TEST(DocumentOpening, VetoRefusesBeforeAnything) {
    ASSERT_EQ(WriteDocument("veto.pdf", {SmallPage()}, true), 0);
    Doc doc;
    doc.UseMemory();
    doc.SetLong(TAG_VETO, 1);
    MemResetLog();
    // The veto is looked at before the I/O table is used, which is why the log stays empty, and
    // unlike the refusals above it returns its error without storing it. The same handle opens the
    // document once the tag is back at 0.
    EXPECT_EQ(doc.Open("veto.pdf", ModeOpenOrCreate), ERR_BAD_FORMAT);
    EXPECT_EQ(doc.Error(), 0) << "the refusal is not recorded";
    EXPECT_EQ(MemLog().size(), 0u);
    doc.SetLong(TAG_VETO, 0);
    EXPECT_EQ(doc.Open("veto.pdf", ModeOpenOrCreate), 0);
    EXPECT_EQ(doc.PageCount(), 1);
}

// What is done to a driver-written document of two pages, and what opening gives.
struct Mutilation {
    const char *what;
    std::function<std::string(const std::string &)> change;
    int32_t status;
    int32_t pages; // for a document that opens
};

TEST(DocumentOpening, TrailerTableAndPageTreeAreChecked) {
    // Replaces the last match, since the startxref and the table that count stand at the end.
    // Without a match the document comes back unchanged.
    auto tail = [](const std::string &doc, const std::string &from, const std::string &to) {
        size_t at = doc.rfind(from);
        return at == std::string::npos ? doc : doc.substr(0, at) + to + doc.substr(at + from.size());
    };
    // A document opens without a usable table as long as its objects can be found by scanning, but
    // damage to the page tree is refused or leaves the first page alone. The cases that damage the
    // tree keep the text's length, so the table's offsets still hold and the tree alone is at
    // fault. Those that give a new startxref number put it and %%EOF before the old number, which
    // stays behind a #.
    const Mutilation cases[] = {
        {"as written", [](const std::string &d) { return d; }, 0, 2},
        {"startxref then CR LF", [&](const std::string &d) { return tail(d, "startxref\n", "startxref\r\n"); }, 0, 2},
        // Cross-reference data lost or wrong: the object map is rebuilt by
        // scanning the document for its objects, and both pages read.
        {"no startxref", [&](const std::string &d) { return tail(d, "startxref", "startxreg"); }, 0, 2},
        {"startxref further than 100 bytes from the end",
         [](const std::string &d) { return d + std::string(120, ' '); }, 0, 2},
        {"no trailer at all", [](const std::string &d) { return d.substr(0, d.rfind("trailer")); }, 0, 2},
        {"shorter than 100 bytes", [](const std::string &) { return std::string("%PDF-1.1\nxref\n0 1\nstartxref\n9\n%%EOF\n"); },
         ERR_BAD_FORMAT, 0},
        {"startxref 0", [&](const std::string &d) { return tail(d, "startxref\n", "startxref\n0\n%%EOF\n#"); },
         0, 2},
        {"startxref past the end", [&](const std::string &d) { return tail(d, "startxref\n", "startxref\n999999\n%%EOF\n#"); },
         0, 2},
        {"startxref at no table", [&](const std::string &d) { return tail(d, "startxref\n", "startxref\n9\n%%EOF\n#"); },
         0, 2},
        {"an empty table", [&](const std::string &d) { return tail(d, "xref\n0 14\n", "xref\n0 0\n"); }, 0,
         2},
        {"more entries than the document holds",
         [&](const std::string &d) { return tail(d, "xref\n0 14\n", "xref\n0 99999\n"); }, 0, 2},
        {"a first object number far beyond the document",
         [&](const std::string &d) { return tail(d, "xref\n0 14\n", "xref\n8000000 14\n"); }, 0, 2},
        {"kids without their ]", [](const std::string &d) { return Replaced(d, "9 0 R\n]\n", "9 0 R\n \n"); },
         ERR_BAD_FORMAT, 0},
        {"a kid numbered 0", [](const std::string &d) { return Replaced(d, "[ 4 0 R\n", "[ 0 0 R\n"); },
         ERR_BAD_FORMAT, 0},
        {"a kid the table does not hold", [](const std::string &d) { return Replaced(d, "[ 4 0 R\n", "[ 99 0 R"); },
         ERR_BAD_FORMAT, 0},
        {"no /Kids", [](const std::string &d) { return Replaced(d, "/Kids", "/Kidz"); }, ERR_BAD_FORMAT, 0},
        {"no page tree node: the first page alone",
         [](const std::string &d) { return ReplacedAll(d, "/Type /Pages", "/Type /Nodes"); }, 0, 1},
        {"neither node nor page",
         [](const std::string &d) { return ReplacedAll(ReplacedAll(d, "/Type /Pages", "/Type /Nodes"), "/Type /Page\n", "/Type /Leaf\n"); },
         ERR_BAD_FORMAT, 0},
    };
    // Enough data that a table window at the wrong place finds no "xref".
    ASSERT_EQ(WriteDocument("mutilated-source.pdf", {SmallPage(1500), SmallPage(1500)}, true), 0);
    const std::string original = MemGetText("mutilated-source.pdf");
    // Two pages make 2 times 5 plus 4, so 14 entries. If the table were headed otherwise, the
    // cases that edit this line would change nothing and test nothing.
    ASSERT_NE(original.find("xref\n0 14\n"), std::string::npos);
    for (const Mutilation &c : cases) {
        SCOPED_TRACE(c.what);
        MemPut("mutilated.pdf", c.change(original));
        Doc doc;
        doc.UseMemory();
        EXPECT_EQ(doc.Open("mutilated.pdf", MODE_READ_WRITE), c.status);
        EXPECT_EQ(doc.Error(), c.status);
        EXPECT_EQ(doc.PageCount(), c.pages);
        if (c.status != 0) {
            EXPECT_EQ(MemOpenStreams(), 0) << "a refused document is closed again";
        }
        EXPECT_EQ(doc.Close(), 0);
    }
}

// Kids lists longer than one window are read whole, and still need their "]".
TEST(DocumentOpening, LongKidsListsAreReadWholeAndNeedTheirEnd) {
    // References of 6 to 9 bytes for 300 pages, from 4 to 1499, make a list of nearly 2,500 bytes,
    // well over one window.
    ASSERT_EQ(WriteDocument("long-kids.pdf", std::vector<PageToWrite>(300, SmallPage(2)), true), 0);
    std::string text = MemGetText("long-kids.pdf");
    size_t end = text.rfind("]\n>>\nendobj\nxref");
    ASSERT_NE(end, std::string::npos);
    ASSERT_GT(end - text.rfind("/Kids ["), 1023u);
    struct Case {
        const char *what;
        std::string document;
        int32_t status, pages;
    };
    // The loop below starts at the last /Kids, so only the references in the list get a CR for
    // their line feed. One byte is swapped for one byte, so the table's offsets stay right. A
    // search without a result gives the largest size_t, which also ends the loop.
    std::string spaced = text;
    // Spaces, CR and LF between the references, the same length in all.
    for (size_t at = spaced.find(" 0 R\n", spaced.rfind("/Kids [")); at < spaced.rfind("]\n>>");
         at = spaced.find(" 0 R\n", at + 5))
        spaced[at + 4] = '\r';
    // The missing bracket is replaced by a space, again to keep the offsets. The reader must then
    // refuse the document instead of reading past endobj for some later bracket.
    const Case cases[] = {
        {"as written", text, 0, 300},
        {"CR between references", spaced, 0, 300},
        {"no ] before endobj", text.substr(0, end) + " " + text.substr(end + 1), ERR_BAD_FORMAT, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MemPut("kids.pdf", c.document);
        Doc doc;
        doc.UseMemory();
        EXPECT_EQ(doc.Open("kids.pdf", MODE_READ), c.status);
        EXPECT_EQ(doc.PageCount(), c.pages);
    }
}

// A handle that held a larger document reports the pages of the one it holds.
TEST(DocumentOpening, ReusedHandleCountsOnlyItsDocumentsPages) {
    ASSERT_EQ(WriteDocument("five.pdf", std::vector<PageToWrite>(5, SmallPage()), true), 0);
    ASSERT_EQ(WriteDocument("two.pdf", std::vector<PageToWrite>(2, SmallPage()), true), 0);
    // One handle goes through all the opens below, first from larger to smaller documents, so page
    // entries left from an earlier one would show in the count.
    Doc doc;
    doc.UseMemory();
    ASSERT_EQ(doc.Open("five.pdf", ModeOpenOrCreate), 0);
    EXPECT_EQ(doc.PageCount(), 5);
    ASSERT_EQ(doc.Close(), 0);
    ASSERT_EQ(doc.Open("two.pdf", ModeOpenOrCreate), 0);
    EXPECT_EQ(doc.PageCount(), 2);
    ASSERT_EQ(doc.Close(), 0);
    ASSERT_EQ(doc.Open("new.pdf", ModeNew), 0);
    EXPECT_EQ(doc.PageCount(), 0);
    ASSERT_EQ(doc.AddPage(SmallPage()), 0);
    EXPECT_EQ(doc.PageCount(), 1);
    ASSERT_EQ(doc.Close(), 0);
    // The first page's object 4 follows the 9 bytes of the header directly. A write position or
    // object number kept from the document before would change these 13 characters.
    EXPECT_EQ(MaskTime(MemGetText("new.pdf")).substr(0, 13), "%PDF-1.1\n4 0 ") << "starts at position 0";
    // Loads five pages again, so that the failed open below has old pages that it must clear.
    ASSERT_EQ(doc.Open("five.pdf", ModeOpenOrCreate), 0);
    ASSERT_EQ(doc.Close(), 0);
    // Long enough not to fail for its size alone, but with no object that a scan could find.
    MemPut("broken.pdf", std::string(500, ' '));
    EXPECT_EQ(doc.Open("broken.pdf", ModeOpenOrCreate), ERR_BAD_FORMAT);
    EXPECT_EQ(doc.PageCount(), 0) << "a failed open leaves no pages";
}

TEST(DocumentOpening, NamesAreTakenWholeOrRefused) {
    Doc doc;
    doc.UseMemory();
    const std::string name(300, 'n'); // more than the 127 characters of old
    ASSERT_EQ(doc.Open(name, ModeNew), 0);
    ASSERT_EQ(doc.Close(), 0);
    EXPECT_TRUE(MemExists(name));
    // 4095 characters is the longest name taken; 4096 is refused. The refusal comes before an
    // entry is called, because a shortened name could open or create a different document.
    const std::string longest(4095, 'm');
    ASSERT_EQ(doc.Open(longest, ModeNew), 0);
    ASSERT_EQ(doc.Close(), 0);
    EXPECT_TRUE(MemExists(longest));
    for (size_t length : {4096u, 10000u}) {
        SCOPED_TRACE(length);
        MemResetLog();
        EXPECT_EQ(doc.Open(std::string(length, 'l'), ModeOpenOrCreate), ERR_OPEN);
        EXPECT_EQ(doc.Error(), ERR_OPEN);
        EXPECT_EQ(MemCount(MemCall::Open) + MemCount(MemCall::Create), 0) << "nothing opened under a cut name";
    }
}

// What the open and create entries were given, before the in-memory table
// does the work.
struct EntryCall {
    std::string name;
    int32_t format = 0, fileCode = 0, mode = 0;
    // Kept apart from the text, because a missing base name and an empty one would both end up as
    // an empty string.
    bool baseName = false;
    std::string base;
};
// The table holds plain functions, which cannot carry state of their own, so they leave what they
// saw here for the test. Each variable holds the latest call only.
EntryCall lastOpen, lastCreate;

EntryCall Record(const char *name, int32_t format, int32_t fileCode, const char *baseName, int32_t mode) {
    return EntryCall{name ? name : "", format, fileCode, mode, baseName != nullptr, baseName ? baseName : ""};
}

// Records first and then passes the same arguments on, so the document is really opened in memory
// and the test sees the driver's normal course.
int32_t RecordingOpen(const char *name, int32_t format, int32_t fileCode, const char *baseName, int32_t mode) {
    lastOpen = Record(name, format, fileCode, baseName, mode);
    return MemIOFns().open(name, format, fileCode, baseName, mode);
}

int32_t RecordingCreate(const char *name, int32_t format, int32_t fileCode, const char *baseName, int32_t mode) {
    lastCreate = Record(name, format, fileCode, baseName, mode);
    return MemIOFns().create(name, format, fileCode, baseName, mode);
}

TEST(DocumentOpening, EntriesGetTheDocumentTags) {
    Doc doc;
    // A copy of the in-memory table with two entries exchanged; reading, writing and the rest
    // still go to memory.
    IOFns io = MemIOFns();
    io.open = RecordingOpen;
    io.create = RecordingCreate;
    Driver().ZorAreSetIOFns(doc.handle(), &io);
    doc.SetLong(TAG_FILE_CODE, 0x41424344);
    // Without a base name the entries get none.
    ASSERT_EQ(doc.Open("entries.pdf", 0x10000 | 0x20000 | 0x1234), 0);
    EXPECT_EQ(lastCreate.name, "entries.pdf");
    EXPECT_EQ(lastCreate.format, FORMAT_PDF);
    EXPECT_EQ(lastCreate.fileCode, 0x41424344);
    EXPECT_EQ(lastCreate.mode, 0) << "create is always asked with mode 0";
    EXPECT_FALSE(lastCreate.baseName);
    ASSERT_EQ(doc.Close(), 0);
    doc.SetText(TAG_BASE_NAME, "http://example.invalid/base/");
    ASSERT_EQ(doc.Open("entries.pdf", 0x10000 | 0x1234), 0);
    EXPECT_EQ(lastOpen.name, "entries.pdf");
    // 0x11234 loses bit 0x10000 on the way to the entry and arrives as 0x1234. The document exists
    // by now, so it is the open entry that is called.
    EXPECT_EQ(lastOpen.mode, 0x1234) << "open gets the mode without the driver's own bits";
    EXPECT_TRUE(lastOpen.baseName);
    EXPECT_EQ(lastOpen.base, "http://example.invalid/base/");
    ASSERT_EQ(doc.Close(), 0);
    doc.SetText(TAG_BASE_NAME, "");
    ASSERT_EQ(doc.Open("entries.pdf", 0x1234), 0);
    EXPECT_FALSE(lastOpen.baseName) << "an empty base name is none";
}

// With five objects a page the last one is number 25003, so the table and the page list are far
// longer than in the other tests. The pages hold 4 bytes that need not decode as an image, which
// is enough for counting them.
TEST(DocumentOpening, FiveThousandPagesOpenAgain) {
    TempDir dir;
    std::string pdf = dir / "5000.pdf";
    PageToWrite page = SmallPage(4);
    ASSERT_EQ(WriteDocument(pdf, std::vector<PageToWrite>(5000, page)), 0);
    Doc doc;
    ASSERT_EQ(doc.Open(pdf, ModeOpenOrCreate), 0);
    EXPECT_EQ(doc.PageCount(), 5000);
    ASSERT_EQ(doc.Close(), 0);
    if (HaveTool("pdfinfo")) {
        // The leading :: is needed because GoogleTest's Test class has a Run of its own, which
        // would be found first inside a test.
        EXPECT_NE(::Run("pdfinfo " + ShellQuote(pdf)).output.find("Pages:           5000\n"), std::string::npos);
    }
}

TEST(DocumentOpening, ThreePagesAndOneAppendedMakeFourForTheTools) {
    if (!HaveTool("qpdf") || !HaveTool("pdfinfo")) GTEST_SKIP() << "qpdf and pdfinfo are needed";
    TempDir dir;
    std::string pdf = dir / "appended.pdf";
    // A real CCITT image on every page, so that the pages render.
    Raster raster = MakeRaster(120, 80, 1, 1, [](int x, int y, int) { return (x + y) % 7 == 0; });
    PageToWrite page;
    page.width = raster.width;
    page.height = raster.height;
    page.data = TiffStrip(raster, TiffG4, 0, dir / "page.tif");
    ASSERT_FALSE(page.data.empty());
    ASSERT_EQ(WriteDocument(pdf, {page, page, page}), 0);
    {
        Doc doc;
        ASSERT_EQ(doc.Open(pdf, ModeOpenOrCreate), 0);
        ASSERT_EQ(doc.PageCount(), 3);
        ASSERT_EQ(doc.AddPage(page), 0);
        ASSERT_EQ(doc.Close(), 0);
    }
    // The tools read the document independently of the driver, so they check that the appended
    // table and page tree form one valid document with the old part.
    CommandResult check = ::Run("qpdf --check " + ShellQuote(pdf));
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
    EXPECT_NE(::Run("pdfinfo " + ShellQuote(pdf)).output.find("Pages:           4\n"), std::string::npos);
    Doc again;
    ASSERT_EQ(again.Open(pdf, ModeOpenOrCreate), 0);
    EXPECT_EQ(again.PageCount(), 4);
}

// Documents of other producers, made at test time.
TEST(DocumentOpening, OtherProducersDocumentsOpenWithTheirPages) {
    if (!HaveTool("tiff2pdf") || !HaveTool("tiffcp") || !HaveTool("img2pdf") || !HaveTool("cjpeg"))
        GTEST_SKIP() << "tiff2pdf, tiffcp, img2pdf and cjpeg are needed";
    TempDir dir;
    std::vector<std::string> tiffs;
    for (int i = 0; i < 3; ++i) {
        Raster raster = MakeRaster(64 + i, 40, 1, 1, [i](int x, int y, int) { return (x * (i + 1) + y) % 5 == 0; });
        tiffs.push_back(dir / ("page" + std::to_string(i) + ".tif"));
        ASSERT_FALSE(TiffStrip(raster, TiffG4, 0, tiffs.back()).empty());
    }
    std::string multi = dir / "multi.tif";
    // Joins the three files into one TIFF with three images, from which tiff2pdf makes a page
    // each.
    ASSERT_EQ(::Run("tiffcp " + ShellQuote(tiffs[0]) + " " + ShellQuote(tiffs[1]) + " " + ShellQuote(tiffs[2]) + " " +
                  ShellQuote(multi))
                  .status,
              0);
    std::string fromTiff = dir / "tiff2pdf.pdf";
    ASSERT_EQ(::Run("tiff2pdf -o " + ShellQuote(fromTiff) + " " + ShellQuote(multi)).status, 0);

    // The largest value is 29 times 8 plus 19, or 251, so every sample fits in 8 bits.
    Raster grey = MakeRaster(30, 20, 1, 8, [](int x, int y, int) { return uint32_t(x * 8 + y); });
    std::vector<uint8_t> jpeg = CjpegFile(grey, dir.path(), "-grayscale");
    ASSERT_FALSE(jpeg.empty());
    WriteBytes(dir / "a.jpg", jpeg);
    WriteBytes(dir / "b.jpg", jpeg);
    // The internal engine writes one plain cross-reference table; the pikepdf
    // engine linearizes, and the last table then lists the first page only.
    std::string fromJpeg = dir / "img2pdf.pdf";
    ASSERT_EQ(::Run("img2pdf --engine internal -o " + ShellQuote(fromJpeg) + " " + ShellQuote(dir / "a.jpg") + " " +
                  ShellQuote(dir / "b.jpg"))
                  .status,
              0);

    struct Foreign {
        std::string path;
        int32_t pages;
    };
    for (const Foreign &f : {Foreign{fromTiff, 3}, Foreign{fromJpeg, 2}}) {
        SCOPED_TRACE(f.path);
        // The whole file is kept for comparison, because an open for reading and writing that adds
        // no page must not rewrite it.
        std::string before = ReadText(f.path);
        Doc doc;
        ASSERT_EQ(doc.Open(f.path, MODE_READ_WRITE), 0);
        EXPECT_EQ(doc.PageCount(), f.pages);
        EXPECT_EQ(doc.Close(), 0);
        EXPECT_EQ(ReadText(f.path), before) << "reading leaves the document as it was";
    }
}

} // namespace
