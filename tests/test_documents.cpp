// Documents as written: the empty document, the closing objects after pages
// and after pages appended to an existing document, and what closing does
// with pages the host left open. Byte-exact through the in-memory I/O table.

#include <gtest/gtest.h>

#include "docs.h"
#include "layout.h"
#include "memio.h"
#include "support.h"
#include "testhost.h"

namespace {

// The document a create and close without pages gives.
const std::string EmptyDocument =
    std::string("%PDF-1.1\n"
                "1 0 obj\n<<\n/CreationDate (") + TimeMask + ")\n/Producer (Corvandi (ZORARE Ver.1.34))\n/Creator ()\n>>\nendobj\n"
    "2 0 obj\n<</Type /Catalog\n/Pages 3 0 R>>\nendobj\n"
    "3 0 obj\n<</Type /Pages\n/Count 0\n/Kids []\n>>\nendobj\n"
    "xref\n0 4\n"
    "0000000000 65535 f \n"
    "0000000009 00000 n \n"
    "0000000123 00000 n \n"
    "0000000170 00000 n \n"
    "trailer\n<<\n/Size 4\n/Root 2 0 R\n/Info 1 0 R>>\nstartxref\n221\n"
    "%%EOF\n";

// A small page with data that is recognisable in the document.
PageToWrite SmallPage(int32_t bytes, uint8_t fill) {
    // The fill byte tells one page's data from another's, and the fields not set here keep the
    // defaults of PageToWrite. A run of one repeated letter cannot contain a keyword such as
    // endobj, so text searches meet only the document's own structure.
    PageToWrite page;
    page.width = 300;
    page.height = 200;
    page.data.assign(size_t(bytes), fill);
    return page;
}

std::string MemDocument(const std::string &name) { return MemGetText(name); }

TEST(DocumentWriting, EmptyDocumentIsThe375ByteLayout) {
    Doc doc;
    doc.UseMemory();
    ASSERT_EQ(doc.Open("empty.pdf", ModeNew), 0);
    EXPECT_EQ(doc.PageCount(), 0);
    ASSERT_EQ(doc.Close(), 0);
    std::vector<std::string> times;
    std::string bytes = MemDocument("empty.pdf");
    EXPECT_EQ(bytes.size(), 375u);
    EXPECT_EQ(MaskTime(bytes, &times), EmptyDocument);
    ASSERT_EQ(times.size(), 1u);
    EXPECT_TRUE(IsTimeText(times[0])) << times[0];
}

TEST(DocumentWriting, WorkedExamplePageByteForByte) {
    // Letter size in CCITT Group 4 at 300/1, the data in three writes.
    PageToWrite page;
    for (int i = 0; i < 1000; ++i) page.data.push_back(uint8_t('a' + i % 26));
    page.piece = 400;
    ASSERT_EQ(WriteDocument("worked.pdf", {page}, true), 0);
    std::string data(page.data.begin(), page.data.end());
    // Objects 1 to 3 do not appear here because they belong to the closing objects; the page
    // starts at object 4 and takes five numbers. Object 6 gives 26 for the content: 18 characters
    // and a line feed, then the 7 of /Im1 Do, while the line feed before endstream is not counted.
    const std::string body =
        "%PDF-1.1\n"
        "4 0 obj\n<</Type /Page\n/Parent 3 0 R\n/Resources<</XObject<</Im1 7 0 R>>\n/ProcSet [ /PDF /ImageB ]>>\n"
        "/MediaBox [ 0 0 612 792 ]\n/Contents 5 0 R\n>>\nendobj\n"
        "5 0 obj\n<</Length 6 0 R>>\nstream\n612 0 0 792 0 0 cm\n/Im1 Do\nendstream\nendobj\n"
        "6 0 obj\n26\nendobj\n"
        "7 0 obj\n<</Type /XObject\n/Subtype /Image\n/Name /Im1\n/Filter /CCITTFaxDecode\n/Width 2550\n"
        "/Height 3300\n/BitsPerComponent 1\n/ColorSpace /DeviceGray\n/DecodeParms <</K -1 /Columns 2550 >>\n"
        "/Length 8 0 R>>\nstream\n" +
        data + "\nendstream\nendobj\n" + "8 0 obj\n1000\nendobj\n";
    // The body's size is the position at which the closing objects start. The list names the page
    // objects for the tree, 9 is the first number not in use after objects 0 to 8, and the offsets
    // for the table are read from the expected body itself, so no position has to be worked out by
    // hand.
    std::string expected = body + ClosingTail(int32_t(body.size()), {4}, 9, ObjectLines(body));
    EXPECT_EQ(MaskTime(MemDocument("worked.pdf")), expected);
}

// One row of the scale rule: the image's pixels, its XResolution as a fraction, and the page size
// in points that must result. A side is pixels times 72 divided by the resolution used, with the
// fraction cut off: 1728 at 204 gives 609.88 and so 609, and 1100 gives 388.
struct ScaleCase {
    int32_t width, height;
    uint32_t numerator, denominator;
    int32_t pageWidth, pageHeight; // the MediaBox
};

TEST(DocumentWriting, ScaleRuleGivesThePageSize) {
    // The notes give the resolution the page size comes from. Where a side would be under an inch,
    // a lower one is used: 100 pixels at 300 fall short, at 72 they give 100 points. 10 pixels are
    // still short of an inch at 72, 36 and 18, but not at 9, which makes 10 times 72 / 9 = 80.
    const ScaleCase cases[] = {
        {2550, 3300, 300, 1, 612, 792},      // letter at 300
        {2550, 3300, 0, 1, 612, 792},        // no resolution: 300
        {2550, 3300, 50, 1, 612, 792},       // below 72: 300
        {2550, 3300, 600, 1, 306, 396},      // 600
        {2550, 3300, 600, 2, 612, 792},      // a rational: 300
        {2550, 3300, 100000, 1, 2550, 3300}, // under an inch: 72
        {100, 100, 300, 1, 100, 100},        // small: 72
        {50, 3300, 300, 1, 100, 6600},       // 50 pixels wide: 36
        {10, 10, 300, 1, 80, 80},            // 9
        {1, 1, 300, 1, 72, 72},              // 1
        {1728, 1100, 204, 1, 609, 388},      // fax: only XResolution counts
    };
    for (const ScaleCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(c.numerator) +
                     "/" + std::to_string(c.denominator));
        PageToWrite page;
        page.width = c.width;
        page.height = c.height;
        page.xResolution[0] = c.numerator;
        page.xResolution[1] = c.denominator;
        page.data = {1, 2, 3};
        ASSERT_EQ(WriteDocument("scale.pdf", {page}, true), 0);
        std::string text = MemDocument("scale.pdf");
        std::string w = std::to_string(c.pageWidth), h = std::to_string(c.pageHeight);
        EXPECT_NE(text.find("/MediaBox [ 0 0 " + w + " " + h + " ]\n"), std::string::npos);
        std::string content = w + " 0 0 " + h + " 0 0 cm\n/Im1 Do\n";
        EXPECT_NE(text.find("stream\n" + content + "endstream"), std::string::npos);
        // The length object counts the content without its last line feed, which belongs to the
        // endstream line: 27 characters for 612 by 792 give 26.
        EXPECT_NE(text.find("6 0 obj\n" + std::to_string(content.size() - 1) + "\nendobj\n"), std::string::npos);
        EXPECT_NE(text.find("/Width " + std::to_string(c.width) + "\n/Height " + std::to_string(c.height) + "\n"),
                  std::string::npos);
    }
}

// Three pages take objects 4 to 8, 9 to 13 and 14 to 18, hence the page list 4, 9, 14 and 19 as
// the next free number. The date is masked before positions are taken; it stands in the closing
// objects, behind every offset read from the body.
TEST(DocumentWriting, PagesFollowEachOtherInFivesAndTheTreeListsThem) {
    ASSERT_EQ(WriteDocument("three.pdf", {SmallPage(10, 'x'), SmallPage(20, 'y'), SmallPage(30, 'z')}, true), 0);
    std::string text = MaskTime(MemDocument("three.pdf"));
    size_t tail = ClosingStart(text);
    ASSERT_NE(tail, std::string::npos);
    std::string body = text.substr(0, tail);
    EXPECT_EQ(text.substr(tail), ClosingTail(int32_t(tail), {4, 9, 14}, 19, ObjectLines(body)));
    EXPECT_NE(body.find("/Name /Im2\n"), std::string::npos);
    EXPECT_NE(body.find("18 0 obj\n30\nendobj\n"), std::string::npos);
}

TEST(DocumentWriting, AppendedPagesFollowTheOldEndAndTheTableKeepsOldOffsets) {
    ASSERT_EQ(WriteDocument("append.pdf", {SmallPage(10, 'x'), SmallPage(20, 'y'), SmallPage(30, 'z')}, true), 0);
    std::string before = MemDocument("append.pdf");
    std::map<int32_t, int32_t> old = ObjectLines(before);
    {
        Doc doc;
        doc.UseMemory();
        ASSERT_EQ(doc.Open("append.pdf", ModeOpenOrCreate), 0);
        EXPECT_EQ(doc.PageCount(), 3);
        ASSERT_EQ(doc.AddPage(SmallPage(40, 'w')), 0);
        EXPECT_EQ(doc.PageCount(), 4);
        ASSERT_EQ(doc.Close(), 0);
    }
    std::string after = MemDocument("append.pdf");
    ASSERT_GT(after.size(), before.size());
    EXPECT_EQ(after.substr(0, before.size()), before) << "the old document stays as it was";

    // The new page's objects 19 to 23, then the closing objects; the table
    // keeps the offsets of objects 4 to 18 and entry 0 as read.
    std::string added = MaskTime(after.substr(before.size()));
    // From here positions count from the start of the added part, so the size of the old document
    // is added wherever an offset in the whole document is needed.
    size_t tail = ClosingStart(added);
    ASSERT_NE(tail, std::string::npos);
    std::map<int32_t, int32_t> offsets;
    // Fifteen offsets come from the old document and five from the new page, which makes the 20
    // checked below. Objects 1 to 3 are left out since the closing objects, written anew, replace
    // them.
    for (int32_t n = 4; n <= 18; ++n) offsets[n] = old.at(n);
    for (auto [n, at] : ObjectLines(added.substr(0, tail))) offsets[n] = int32_t(before.size()) + at;
    EXPECT_EQ(offsets.size(), 20u);
    EXPECT_EQ(added.substr(0, 9), "19 0 obj\n");
    EXPECT_EQ(added.substr(tail), ClosingTail(int32_t(before.size() + tail), {4, 9, 14, 19}, 24, offsets));
}

TEST(DocumentWriting, ReadingAndClosingTwiceWriteNothing) {
    ASSERT_EQ(WriteDocument("readonly.pdf", {SmallPage(10, 'x')}, true), 0);
    std::string before = MemDocument("readonly.pdf");
    Doc doc;
    doc.UseMemory();
    MemResetLog();
    ASSERT_EQ(doc.Open("readonly.pdf", ModeOpenOrCreate), 0);
    EXPECT_EQ(doc.Close(), 0);
    EXPECT_EQ(MemCount(MemCall::Write), 0) << "a document only read is not written to";
    EXPECT_EQ(MemCount(MemCall::Close), 1);
    EXPECT_EQ(doc.Close(), 0);
    EXPECT_EQ(MemCount(MemCall::Close), 1) << "the second close has nothing to close";
    EXPECT_EQ(MemDocument("readonly.pdf"), before);

    // A created document closed twice is finished once.
    ASSERT_EQ(doc.Open("twice.pdf", ModeNew), 0);
    EXPECT_EQ(doc.Close(), 0);
    MemResetLog();
    EXPECT_EQ(doc.Close(), 0);
    // A handle with no document must not touch the I/O table at all; a second set of closing
    // objects would also change the text compared next.
    EXPECT_EQ(MemLog().size(), 0u);
    EXPECT_EQ(MaskTime(MemDocument("twice.pdf")), EmptyDocument);
}

// Closing the document (or freeing the handle) with a page whose data is
// still being written finishes the page first: the same document as when
// the host closes the page itself.
TEST(DocumentWriting, PageLeftOpenIsFinishedBeforeTheClosingObjects) {
    PageToWrite page = SmallPage(50, 'q');
    ASSERT_EQ(WriteDocument("closed.pdf", {SmallPage(10, 'x'), page}, true), 0);
    std::string expected = MaskTime(MemDocument("closed.pdf"));
    // Both ways out share one expectation. Without Close the handle is freed as doc goes out of
    // scope at the end of the block, so the document can be compared only after that block.
    for (bool viaFree : {false, true}) {
        SCOPED_TRACE(viaFree ? "ZorAreFree" : "ZorAreDocClose");
        {
            Doc doc;
            doc.UseMemory();
            ASSERT_EQ(doc.Open("left-open.pdf", ModeNew), 0);
            ASSERT_EQ(doc.AddPage(SmallPage(10, 'x')), 0);
            PdfPage *open = doc.NewPage(&page);
            ASSERT_NE(open, nullptr);
            // Writes the data but leaves the page open, so its stream end and length object are
            // still missing when the document is closed or freed.
            ASSERT_EQ(WritePageData(open, page), 0);
            if (!viaFree) {
                EXPECT_EQ(doc.Close(), 0);
            }
        }
        EXPECT_EQ(MaskTime(MemDocument("left-open.pdf")), expected);
        EXPECT_EQ(MemOpenStreams(), 0);
    }
}

// A page the host opened but never wrote to is not in the document.
TEST(DocumentWriting, NewPagesWithoutDataLeaveNoTrace) {
    ASSERT_EQ(WriteDocument("one.pdf", {SmallPage(10, 'x')}, true), 0);
    std::string expected = MaskTime(MemDocument("one.pdf"));
    Doc doc;
    doc.UseMemory();
    ASSERT_EQ(doc.Open("unwritten.pdf", ModeNew), 0);
    PdfPage *empty = doc.NewPage();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(doc.PageCount(), 1) << "an open new page counts";
    // Closing a page that was never written drops it: the count falls back to 0, and the next page
    // still takes the first page's object numbers, as the comparison with one.pdf shows.
    EXPECT_EQ(Driver().ZorArePageClose(empty), 0);
    EXPECT_EQ(doc.PageCount(), 0);
    ASSERT_EQ(doc.AddPage(SmallPage(10, 'x')), 0);
    // Three more left open at the close: each goes again, the last first.
    for (int i = 0; i < 3; ++i) {
        PdfPage *page = doc.NewPage();
        ASSERT_NE(page, nullptr);
    }
    EXPECT_EQ(doc.PageCount(), 4);
    ASSERT_EQ(doc.Close(), 0);
    EXPECT_EQ(doc.PageCount(), 1);
    EXPECT_EQ(MaskTime(MemDocument("unwritten.pdf")), expected);
}

TEST(DocumentWriting, FirstWriteOfNoBytesBeginsThePageOnce) {
    PageToWrite page = SmallPage(100, 'k');
    ASSERT_EQ(WriteDocument("once.pdf", {page}, true), 0);
    Doc doc;
    doc.UseMemory();
    ASSERT_EQ(doc.Open("zero-first.pdf", ModeNew), 0);
    PdfPage *p = doc.NewPage(&page);
    ASSERT_NE(p, nullptr);
    // A count of 0 is valid with or without a buffer and returns 0 bytes, not a failure. The
    // page's objects may be written only once over the three calls, or the result would differ
    // from once.pdf.
    EXPECT_EQ(Driver().ZorArePageWrite(p, nullptr, 0), 0);
    EXPECT_EQ(Driver().ZorArePageWrite(p, page.data.data(), 0), 0);
    EXPECT_EQ(Driver().ZorArePageWrite(p, page.data.data(), 100), 100);
    EXPECT_EQ(Driver().ZorArePageClose(p), 0);
    ASSERT_EQ(doc.Close(), 0);
    EXPECT_EQ(MaskTime(MemDocument("zero-first.pdf")), MaskTime(MemDocument("once.pdf")));
}

// Each row changes one value of a page that could be written, so a refusal can be traced to that
// value alone.
struct RefusedPage {
    const char *why;
    int32_t compression, width, height;
    uint32_t denominator;
};

TEST(DocumentWriting, PagesThatCannotBeWrittenAreRefusedAtTheFirstWrite) {
    const RefusedPage cases[] = {
        {"no compression", 1, 300, 200, 1},   {"Compression 2", 2, 300, 200, 1},
        {"Compression 7", 7, 300, 200, 1},    {"PackBits", 32773, 300, 200, 1},
        {"width 0", 4, 0, 200, 1},            {"negative width", 4, -5, 200, 1},
        {"height 0", 4, 300, 0, 1},           {"negative height", 4, 300, -1, 1},
        {"resolution 300/0", 4, 300, 200, 0},
    };
    for (const RefusedPage &c : cases) {
        SCOPED_TRACE(c.why);
        Doc doc;
        doc.UseMemory();
        ASSERT_EQ(doc.Open("refused.pdf", ModeNew), 0);
        PageToWrite desc = SmallPage(10, 'r');
        desc.compression = c.compression;
        desc.width = c.width;
        desc.height = c.height;
        desc.xResolution[1] = c.denominator;
        PdfPage *page = doc.NewPage(&desc);
        ASSERT_NE(page, nullptr);
        MemResetLog();
        EXPECT_EQ(Driver().ZorArePageWrite(page, desc.data.data(), 10), -1);
        EXPECT_EQ(doc.Error(), ERR_BAD_FORMAT);
        EXPECT_EQ(Driver().ZorArePageWrite(page, desc.data.data(), 10), -1) << "still refused";
        // Closing a refused page succeeds, and the page leaves nothing behind: the document ends
        // as the empty one.
        EXPECT_EQ(Driver().ZorArePageClose(page), 0);
        EXPECT_EQ(MemCount(MemCall::Write), 0) << "nothing is written for the page";
        ASSERT_EQ(doc.Close(), 0);
        EXPECT_EQ(MaskTime(MemDocument("refused.pdf")), EmptyDocument);
    }
}

TEST(DocumentWriting, FailingWritesAreReported) {
    Doc doc;
    doc.UseMemory();
    ASSERT_EQ(doc.Open("failing.pdf", ModeNew), 0);
    PageToWrite desc = SmallPage(10, 'f');
    PdfPage *page = doc.NewPage(&desc);
    ASSERT_NE(page, nullptr);
    // Lets one write through and fails the next, so the page's first object is already out when
    // the disk-full error comes.
    MemFailAt(MemCall::Write, 2, ERR_DISK_FULL);
    EXPECT_EQ(Driver().ZorArePageWrite(page, desc.data.data(), 10), -1);
    EXPECT_EQ(doc.Error(), ERR_DISK_FULL);
    Driver().ZorArePageClose(page);
    doc.Close();
    EXPECT_EQ(MemOpenStreams(), 0) << "the stream is closed all the same";

    // A failing write in the closing sequence is its result.
    ASSERT_EQ(doc.Open("failing-close.pdf", ModeNew), 0);
    MemFailAt(MemCall::Write, 3, ERR_DISK_FULL);
    EXPECT_EQ(doc.Close(), ERR_DISK_FULL);
    EXPECT_EQ(MemOpenStreams(), 0);
}

// A new in-memory document with one small page opened for writing.
struct OnePageDoc {
    Doc doc;
    PageToWrite desc = SmallPage(10, 'p');
    PdfPage *page = nullptr;

    explicit OnePageDoc(const char *name) {
        doc.UseMemory();
        if (doc.Open(name, ModeNew) == 0) page = doc.NewPage(&desc);
    }
};

// The closes return their failures without storing them for ZorAreError:
// what an earlier failure stored stays.
TEST(DocumentWriting, ClosesDoNotRecordTheirFailures) {
    struct Case {
        bool pageClose; // the failing write is the page's stream end, else the closing objects'
        int32_t earlier; // what ZorAreError holds before the close
        const char *what;
    };
    const Case cases[] = {
        {true, 0, "page close, nothing recorded before"},
        {false, 0, "document close, nothing recorded before"},
        {false, ERR_NO_PAGE, "document close after a refused page"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        OnePageDoc d("closes.pdf");
        ASSERT_NE(d.page, nullptr);
        ASSERT_EQ(Driver().ZorArePageWrite(d.page, d.desc.data.data(), 10), 10);
        if (c.earlier != 0) {
            // Asking for page 5 of a document with one page fails and stores ERR_NO_PAGE. This
            // gives the close an older error that it must not overwrite.
            PdfPage *none = nullptr;
            EXPECT_EQ(Driver().ZorArePageOpen(d.doc.handle(), &none, 5, 0), c.earlier);
        }
        if (c.pageClose) {
            // Counting starts when the failure is set up, so 1 means the next write: here the end
            // of the page's stream, in the other branch the first of the closing objects.
            MemFailAt(MemCall::Write, 1, ERR_DISK_FULL);
            EXPECT_EQ(Driver().ZorArePageClose(d.page), ERR_DISK_FULL);
        } else {
            EXPECT_EQ(Driver().ZorArePageClose(d.page), 0);
            MemFailAt(MemCall::Write, 1, ERR_DISK_FULL);
        }
        // In the page case the write failed earlier, and the document close reports it again; in
        // the others the close meets the failure itself. Either way the stored error stays what it
        // was.
        EXPECT_EQ(d.doc.Close(), ERR_DISK_FULL);
        EXPECT_EQ(d.doc.Error(), c.earlier);
    }
}

// A failed write ends the run of objects it belongs to: nothing after it in
// that run is written. A host that carries on has its further data written,
// its page ended, and the failure reported again when it closes the document,
// which is then not finished.
TEST(DocumentWriting, AFailedWriteEndsItsRunAndTheHostMayCarryOn) {
    struct Case {
        int failingWrite; // of the first ZorArePageWrite: the page object is 1, the data 7
        const char *what;
    };
    const Case cases[] = {
        {1, "page object"},    {2, "content header"},   {3, "content text"}, {4, "content end"},
        {5, "content length"}, {6, "image dictionary"}, {7, "image data"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        OnePageDoc d("carry-on.pdf");
        ASSERT_NE(d.page, nullptr);
        // From here the write count and the failing number run together, so the count after the
        // failure equals the number of the failed write.
        MemResetLog();
        MemFailAt(MemCall::Write, c.failingWrite, ERR_DISK_FULL);
        EXPECT_EQ(Driver().ZorArePageWrite(d.page, d.desc.data.data(), 10), -1);
        EXPECT_EQ(d.doc.Error(), ERR_DISK_FULL);
        EXPECT_EQ(MemCount(MemCall::Write), c.failingWrite) << "nothing written after the failure";
        // The failure is used up after one write, so this call goes through. The page counts as
        // begun even if its first object failed, so nothing is sent but the 10 data bytes.
        EXPECT_EQ(Driver().ZorArePageWrite(d.page, d.desc.data.data(), 10), 10) << "only the data";
        EXPECT_EQ(MemCount(MemCall::Write), c.failingWrite + 1);
        EXPECT_EQ(Driver().ZorArePageClose(d.page), 0);
        // With the third write failing, the counts are 3 after the first call, 4 after the second
        // and 6 after the page close, and the document close adds none.
        EXPECT_EQ(MemCount(MemCall::Write), c.failingWrite + 3) << "the stream end and the length object";
        EXPECT_EQ(d.doc.Close(), ERR_DISK_FULL);
        EXPECT_EQ(MemCount(MemCall::Write), c.failingWrite + 3) << "no closing objects";
        EXPECT_EQ(MemOpenStreams(), 0);
    }
}

} // namespace
