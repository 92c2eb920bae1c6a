// What reading costs, counted through the test host's I/O log: documents of
// the shapes that once cost time quadratic in their size (a flat page tree
// whose every page looked at its parent's whole /Kids again, objects whose
// text never closes read to the end for each reference, every "trailer"
// word of a repair read with a long window) or were refused for their
// length (more than a thousand incremental updates) are read with the bytes
// they hold, about once; the pages read as poppler reads them.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <sstream>

#include "bigdocs.h"
#include "memio.h"
#include "pagereader.h"
#include "pdftext.h"
#include "support.h"
#include "testhost.h"

namespace {

struct Cost {
    int32_t open = 0;
    int32_t pages = 0;
    int32_t opened = 0;
    int32_t flags = 0;
    std::string firstRefusal; // the reason of the first page that did not open
    int64_t bytesAsked = 0;   // bytes the reads asked the I/O entries for
    int64_t reads = 0;
};

std::string Reason(PdfHandle *handle) {
    auto get = reinterpret_cast<decltype(&ZorAreGetReason)>(dlsym(Host().module, "ZorAreGetReason"));
    char text[512] = {};
    if (get) get(handle, text, int32_t(sizeof text));
    return text;
}

int32_t Flags(PdfHandle *handle) {
    auto flags = reinterpret_cast<decltype(&ZorAreDocFlags)>(dlsym(Host().module, "ZorAreDocFlags"));
    return flags ? flags(handle) : -1;
}

// Opens the document and every page, reads each page's tags and data.
Cost ReadEveryPage(const std::string &bytes) {
    Cost c;
    MemoryDoc doc(bytes);
    MemResetLog();
    c.open = doc.Open();
    if (c.open == 0) {
        c.flags = Flags(doc.handle());
        c.pages = doc.doc().PageCount();
        for (int32_t n = 1; n <= c.pages; ++n) {
            int32_t status = 0;
            PdfPage *page = doc.Page(n, &status);
            if (!page) {
                if (c.firstRefusal.empty()) c.firstRefusal = Reason(doc.handle());
                continue;
            }
            ++c.opened;
            PageTagValues tags = ReadPageTags(page);
            EXPECT_EQ(tags.width, 16);
            int32_t end = 0;
            ReadPageData(doc.handle(), page, 4096, &end);
            EXPECT_EQ(end, ERR_END_OF_DATA);
            Driver().ZorArePageClose(page);
        }
    } else {
        c.firstRefusal = Reason(doc.handle());
    }
    for (const MemCallRecord &r : MemLog()) {
        if (r.call != MemCall::Read) continue;
        ++c.reads;
        c.bytesAsked += r.a;
    }
    return c;
}

// About once: twice the document and a few blocks of the read cache.
int64_t AboutOnce(const std::string &doc) { return 2 * int64_t(doc.size()) + 256 * 1024; }

// poppler's page count.
int PopplerPages(const std::string &bytes) {
    TempDir dir;
    WriteText(dir / "doc.pdf", bytes);
    std::istringstream lines(Run("pdfinfo " + ShellQuote(dir / "doc.pdf") + " 2>/dev/null").output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Pages:", 0) == 0) return std::atoi(line.c_str() + 6);
    return -1;
}

TEST(ReadingCosts, PageTreesOfThousandsOfPagesAreReadAboutOnce) {
    struct Case {
        bool nested, objectStreams;
        const char *what;
    } cases[] = {
        {false, false, "one /Pages node for every page (as qpdf writes), a classic table"},
        {true, false, "ten kids a node, a classic table"},
        {false, true, "one node, the objects in object streams"},
        {true, true, "ten kids a node, the objects in object streams"},
    };
    for (const Case &c : cases) {
        for (int pages : {500, 4000}) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(pages) + " pages");
            std::string doc = PagesDocument(pages, c.nested, c.objectStreams);
            Cost cost = ReadEveryPage(doc);
            ASSERT_EQ(cost.open, 0) << cost.firstRefusal;
            EXPECT_EQ(cost.flags, 0);
            EXPECT_EQ(cost.pages, pages);
            EXPECT_EQ(cost.opened, pages) << cost.firstRefusal;
            // Each page's open reads its own objects (here shared, and
            // cached) and its data, never its ancestors' /Kids again.
            EXPECT_LE(cost.bytesAsked, AboutOnce(doc) + 6 * pages);
        }
    }
}

TEST(ReadingCosts, ChainsOfMoreThanAThousandUpdatesAreFollowedInTheirOrder) {
    for (bool streams : {false, true}) {
        SCOPED_TRACE(streams ? "cross-reference streams" : "classic tables");
        std::string doc = UpdatedDocument(1100, streams);
        Cost cost = ReadEveryPage(doc);
        ASSERT_EQ(cost.open, 0) << cost.firstRefusal;
        EXPECT_EQ(cost.flags, 0) << "no repair: every section is read";
        EXPECT_EQ(cost.pages, 2) << "the newest definition by the order of the updates";
        EXPECT_EQ(cost.opened, 2);
        EXPECT_LE(cost.bytesAsked, AboutOnce(doc));
        EXPECT_EQ(PopplerPages(doc), 2);
    }
}

// A lost startxref, and after the document's trailer a stream of 20,000
// "trailer" words: the repair reads each within the bytes before the next.
TEST(ReadingCosts, TheRepairReadsEachTrailerOnce) {
    std::string words;
    for (int i = 0; i < 20000; ++i) words += "trailer\n";
    PdfText text;
    text.Object(1, "<</Type/Catalog/Pages 2 0 R>>");
    text.Object(2, "<</Type/Pages/Count 1/Kids[3 0 R]>>");
    text.Object(3, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Resources<</XObject<</Im1 5 0 R>>>>/Contents 4 0 R>>");
    text.Stream(4, "/Length 30", "q 612 0 0 792 0 0 cm /Im1 Do Q");
    text.Stream(5, std::string(BigDocImageDict) + "/Length 6", BigDocImageData);
    std::string doc = text.Finish(1);
    doc.replace(doc.rfind("startxref"), 9, "startxrex");
    doc += "6 0 obj\n<</Length " + std::to_string(words.size()) + ">>\nstream\n" + words + "\nendstream\nendobj\n";
    Cost cost = ReadEveryPage(doc);
    ASSERT_EQ(cost.open, 0) << cost.firstRefusal;
    EXPECT_EQ(cost.flags, ZORARE_DOC_REPAIRED);
    EXPECT_EQ(cost.opened, 1);
    EXPECT_LE(cost.bytesAsked, AboutOnce(doc));
}

// Kids whose objects never close (a string that runs on to the end): each
// costs the bytes up to the next object, and its page is refused with the
// reason; the other pages read.
TEST(ReadingCosts, ObjectsThatNeverCloseCostTheirOwnBytes) {
    DocWriter w;
    const int kids = 2000;
    std::string list;
    for (int k = 0; k < kids; ++k) list += std::to_string(10 + k) + " 0 R ";
    w.Object(1, "<</Type/Catalog/Pages 2 0 R>>");
    w.Object(2, "<</Type/Pages/Count " + std::to_string(kids + 1) + "/Kids[3 0 R " + list + "]>>");
    w.Object(3, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Resources<</XObject<</Im1 5 0 R>>>>/Contents 4 0 R>>");
    w.Stream(4, "", "q 612 0 0 792 0 0 cm /Im1 Do Q");
    w.Stream(5, BigDocImageDict, BigDocImageData);
    for (int k = 0; k < kids; ++k) w.Raw(10 + k, std::to_string(10 + k) + " 0 obj\n(");
    w.Table(10 + kids, "/Root 1 0 R");
    const std::string &full = w.Bytes();
    Cost cost = ReadEveryPage(full);
    ASSERT_EQ(cost.open, 0) << cost.firstRefusal;
    EXPECT_EQ(cost.pages, kids + 1);
    EXPECT_EQ(cost.opened, 1);
    EXPECT_NE(cost.firstRefusal.find("object 10: its text runs on into the object at offset"), std::string::npos)
        << cost.firstRefusal;
    EXPECT_LE(cost.bytesAsked, AboutOnce(full));
}

} // namespace
