// The driver's own documents are read by a fast path (its pages' objects
// matched against the writer's exact formats); every other page by the
// general parser. For every kind of page the writer makes, both paths must
// give the same tags and the same bytes: the document is read as written,
// and again with its producer renamed (same length, same offsets), which
// sends it through the general path. A page whose objects differ from the
// writer's in any way leaves the fast path and still reads.

#include <gtest/gtest.h>

#include "images.h"
#include "memio.h"
#include "pagereader.h"
#include "popplerjudge.h"
#include "testhost.h"

namespace {

std::vector<uint8_t> Bytes(size_t n, int seed) {
    std::vector<uint8_t> data(n);
    for (size_t i = 0; i < n; ++i) data[i] = uint8_t(i * 7 + seed);
    return data;
}

// The writer's kinds: compression, bits, samples, photometric, palette.
std::vector<PageToWrite> WriterKinds() {
    std::vector<PageToWrite> pages;
    auto page = [&](int32_t compression, int32_t bits, int32_t samples, int32_t photometric, bool palette, int seed) {
        PageToWrite p;
        p.width = 1700;
        p.height = 2200;
        p.xResolution[0] = 200;
        p.compression = compression;
        p.bits = bits;
        p.samples = samples;
        p.photometric = photometric;
        if (palette)
            for (int c = 0; c < 3; ++c)
                for (int i = 0; i < (1 << bits); ++i) p.colorMap.push_back(uint16_t((i * 37 + c * 80) % 256 * 257));
        p.data = Bytes(3000 + size_t(seed) * 17, seed);
        // Group 3 data as TIFF holds them begin with an end-of-line code.
        if (compression == 3) p.data[0] = 0, p.data[1] = 1;
        pages.push_back(p);
    };
    page(4, 1, 1, 0, false, 1);   // CCITT Group 4
    page(3, 1, 1, 0, false, 2);   // CCITT Group 3
    page(5, 1, 1, 1, false, 3);   // LZW bilevel
    page(5, 4, 1, 1, false, 4);   // LZW 4-bit grey
    page(5, 8, 1, 1, false, 5);   // LZW 8-bit grey
    page(5, 4, 1, 3, true, 6);    // LZW 4-bit palette
    page(5, 8, 1, 3, true, 7);    // LZW 8-bit palette
    page(5, 8, 3, 2, false, 8);   // LZW RGB
    page(6, 8, 1, 1, false, 9);   // JPEG grey
    page(6, 8, 3, 120, false, 10); // JPEG colour
    return pages;
}

struct PageRead {
    PageTagValues tags;
    std::vector<uint8_t> bytes;
    std::string refusal;
};

std::vector<PageRead> ReadAll(const std::string &document) {
    std::vector<PageRead> pages;
    MemoryDoc doc(document);
    EXPECT_EQ(doc.Open(), 0);
    for (int32_t n = 1; n <= doc.doc().PageCount(); ++n) {
        PageRead read;
        PdfPage *page = doc.Page(n);
        if (!page) {
            read.refusal = DriverReason(doc.handle());
        } else {
            read.tags = ReadPageTags(page);
            read.bytes = ReadPageData(doc.handle(), page, 1000);
            Driver().ZorArePageClose(page);
        }
        pages.push_back(std::move(read));
    }
    return pages;
}

void ExpectSame(const PageRead &fast, const PageRead &general) {
    EXPECT_EQ(fast.refusal, "");
    EXPECT_EQ(general.refusal, "");
    const PageTagValues &a = fast.tags, &b = general.tags;
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.length, b.length);
    EXPECT_EQ(a.bits, b.bits);
    EXPECT_EQ(a.samples, b.samples);
    EXPECT_EQ(a.compression, b.compression);
    EXPECT_EQ(a.photometric, b.photometric);
    EXPECT_EQ(a.orientation, b.orientation);
    EXPECT_EQ(a.planar, b.planar);
    EXPECT_EQ(a.fillOrder, b.fillOrder);
    EXPECT_EQ(a.xResolution, b.xResolution);
    EXPECT_EQ(a.yResolution, b.yResolution);
    EXPECT_EQ(a.colorMap, b.colorMap);
    EXPECT_EQ(a.predictor, b.predictor);
    EXPECT_EQ(a.t4Options, b.t4Options);
    EXPECT_EQ(a.description, b.description);
    EXPECT_EQ(fast.bytes, general.bytes);
}

std::string Written(const std::vector<PageToWrite> &pages) {
    EXPECT_EQ(WriteDocument("paths.pdf", pages, true), 0);
    return MemGetText("paths.pdf");
}

TEST(ReadingPaths, FastAndGeneralPathsAgreeOnEveryKindTheWriterMakes) {
    std::vector<PageToWrite> kinds = WriterKinds();
    std::string own = Written(kinds);
    std::string other = own;
    size_t producer = other.find("Corvandi (ZORARE");
    ASSERT_NE(producer, std::string::npos);
    other.replace(producer, 16, "Somebody (OTHER)");
    std::vector<PageRead> fast = ReadAll(own), general = ReadAll(other);
    ASSERT_EQ(fast.size(), kinds.size());
    ASSERT_EQ(general.size(), kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1) + ", compression " + std::to_string(kinds[i].compression));
        ExpectSame(fast[i], general[i]);
        EXPECT_EQ(fast[i].bytes, kinds[i].data);
        EXPECT_EQ(fast[i].tags.description, "");
    }
}

// An own document whose page objects differ from the writer's (the
// MediaBox spaced otherwise, same length, same offsets) leaves the fast path
// and reads the same through the general parser.
TEST(ReadingPaths, AnOwnPageThatDiffersFromTheWriterLeavesTheFastPath) {
    std::vector<PageToWrite> kinds = WriterKinds();
    kinds.resize(2);
    std::string own = Written(kinds);
    std::string changed = own;
    for (size_t at = 0; (at = changed.find("/MediaBox [ 0 0 ", at)) != std::string::npos; ++at)
        changed.replace(at, 16, "/MediaBox  [0 0 ");
    ASSERT_NE(changed, own);
    std::vector<PageRead> fast = ReadAll(own), general = ReadAll(changed);
    ASSERT_EQ(general.size(), kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i) ExpectSame(fast[i], general[i]);
}

} // namespace

namespace {

// The fast path's cost: one seek and one short read per object it looks at
// (the page, its content stream, its image, their length objects, a
// palette's lookup stream), no more than the driver's reader has always made.
TEST(ReadingPaths, AnOwnPageOpensWithOneReadPerObject) {
    struct Case {
        size_t kind; // index into WriterKinds
        int reads, seeks;
        const char *why;
    } cases[] = {
        {0, 7, 8, "CCITT Group 4"},
        {7, 7, 8, "LZW RGB"},
        {6, 9, 12, "LZW palette: and its lookup stream"},
    };
    std::vector<PageToWrite> kinds = WriterKinds();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_EQ(WriteDocument("cost.pdf", {kinds[c.kind]}, true), 0);
        Doc doc;
        doc.UseMemory();
        ASSERT_EQ(doc.Open("cost.pdf", MODE_READ), 0);
        MemResetLog();
        PdfPage *page = nullptr;
        ASSERT_EQ(Driver().ZorArePageOpen(doc.handle(), &page, 1, 0), 0);
        EXPECT_EQ(MemCount(MemCall::Read), c.reads);
        EXPECT_EQ(MemCount(MemCall::Seek), c.seeks);
        Driver().ZorArePageClose(page);
    }
}

} // namespace
