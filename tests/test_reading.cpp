// Reading back the driver's own documents through the test host: every
// variant the writer produces gives the tags it was written with and exactly
// the bytes written, read whole or in pieces, and again after a reset.

#include <gtest/gtest.h>

#include <random>

#include "docs.h"
#include "memio.h"
#include "pagereader.h"
#include "testhost.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Variant {
    const char *name;
    int32_t compression, samples, bits, photometric;
    // What reading gives back where the writer changes the description.
    int32_t readSamples, readPhotometric;
    bool palette;
};

// The catalogue's variants with the tags its fill routine gives them. The
// palette JPEG is written with the colour JPEG dictionary and so reads back
// as three samples.
const Variant Variants[] = {
    {"binary G4", 4, 1, 1, 0, 1, 0, false},
    {"binary G3", 3, 1, 1, 0, 1, 0, false},
    {"binary LZW", 5, 1, 1, 1, 1, 1, false},
    {"4-bit grey LZW", 5, 1, 4, 1, 1, 1, false},
    {"8-bit grey JPEG", 6, 1, 8, 1, 1, 1, false},
    {"8-bit grey LZW", 5, 1, 8, 1, 1, 1, false},
    {"4-bit palette LZW", 5, 1, 4, 3, 1, 3, true},
    {"8-bit palette JPEG", 6, 1, 8, 3, 3, 120, false},
    {"8-bit palette LZW", 5, 1, 8, 3, 1, 3, true},
    {"24-bit colour JPEG", 6, 3, 8, 120, 3, 120, false},
    {"24-bit colour LZW", 5, 3, 8, 2, 3, 2, false},
};

// A ColorMap of 2^bits entries (TIFF order: reds, greens, blues), each
// value a byte times 257 as the palette stores it.
std::vector<uint16_t> Palette(int32_t bits) {
    std::mt19937 random{uint32_t(bits)};
    std::vector<uint16_t> map(3 * (size_t(1) << bits));
    for (uint16_t &value : map) value = uint16_t((random() & 255) * 257);
    return map;
}

// Data the driver stores unchanged. They begin with bytes that look like the
// line end after "stream", which must stay data.
Bytes Data(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes data{'\r', '\n', ' ', '\n'};
    while (data.size() < size) data.push_back(uint8_t(random()));
    return data;
}

PageToWrite PageOfVariant(const Variant &v, int index) {
    PageToWrite desc;
    desc.width = 600 + index;
    desc.height = 450;
    desc.samples = v.samples;
    desc.bits = v.bits;
    desc.compression = v.compression;
    desc.photometric = v.photometric;
    desc.xResolution[0] = 150;
    if (v.photometric == 3) desc.colorMap = Palette(v.bits);
    desc.data = Data(3000 + size_t(index) * 517, uint32_t(index + 1));
    desc.piece = 1000;
    return desc;
}

// One document with a page of each variant, written through the test host.
std::string WrittenDocument(std::vector<PageToWrite> &pagesToWrite) {
    for (size_t i = 0; i < std::size(Variants); ++i) pagesToWrite.push_back(PageOfVariant(Variants[i], int(i)));
    std::string name = "own-variants.pdf";
    EXPECT_EQ(WriteDocument(name, pagesToWrite, true), 0);
    return MemGetText(name);
}

class OwnDocument : public ::testing::Test {
protected:
    static void SetUpTestSuite() { bytes_ = new std::string(WrittenDocument(*(pagesToWrite_ = new std::vector<PageToWrite>))); }
    static void TearDownTestSuite() {
        delete bytes_;
        delete pagesToWrite_;
    }
    static std::string *bytes_;
    static std::vector<PageToWrite> *pagesToWrite_;
};
std::string *OwnDocument::bytes_ = nullptr;
std::vector<PageToWrite> *OwnDocument::pagesToWrite_ = nullptr;

TEST_F(OwnDocument, EveryVariantReadsBackWithItsTags) {
    MemoryDoc doc(*bytes_);
    ASSERT_EQ(doc.Open(), 0);
    ASSERT_EQ(doc.doc().PageCount(), int32_t(std::size(Variants)));
    for (size_t i = 0; i < std::size(Variants); ++i) {
        const Variant &v = Variants[i];
        const PageToWrite &desc = (*pagesToWrite_)[i];
        SCOPED_TRACE(v.name);
        PdfPage *page = doc.Page(int32_t(i + 1));
        ASSERT_NE(page, nullptr) << "status " << doc.doc().Error();
        PageTagValues tags = ReadPageTags(page);
        EXPECT_EQ(tags.width, desc.width);
        EXPECT_EQ(tags.length, desc.height);
        EXPECT_EQ(tags.bits, desc.bits);
        EXPECT_EQ(tags.samples, v.readSamples);
        EXPECT_EQ(tags.compression, v.compression);
        EXPECT_EQ(tags.photometric, v.readPhotometric);
        EXPECT_EQ(tags.xResolution, (std::vector<int64_t>{150, 1}));
        EXPECT_EQ(tags.yResolution, (std::vector<int64_t>{150, 1}));
        EXPECT_EQ(tags.orientation, 1);
        EXPECT_EQ(tags.planar, 1);
        if (v.palette) {
            EXPECT_EQ(tags.colorMap, std::vector<int64_t>(desc.colorMap.begin(), desc.colorMap.end()));
            EXPECT_EQ(tags.fillOrder, 1);
        } else {
            EXPECT_TRUE(tags.colorMap.empty());
            EXPECT_EQ(tags.fillOrder, -1);
        }
        EXPECT_EQ(Driver().ZorArePageClose(page), 0);
    }
}

TEST_F(OwnDocument, DataReadWholeAndInPieces) {
    MemoryDoc doc(*bytes_);
    ASSERT_EQ(doc.Open(), 0);
    for (size_t i = 0; i < std::size(Variants); ++i) {
        SCOPED_TRACE(Variants[i].name);
        const Bytes &expected = (*pagesToWrite_)[i].data;
        for (int32_t piece : {int32_t(expected.size() + 10), 1, 7, 4096}) {
            PdfPage *page = doc.Page(int32_t(i + 1));
            ASSERT_NE(page, nullptr);
            int32_t end = 0;
            EXPECT_EQ(ReadPageData(doc.handle(), page, piece, &end), expected) << "pieces of " << piece;
            EXPECT_EQ(end, ERR_END_OF_DATA);
            Driver().ZorArePageClose(page);
        }
    }
}

TEST_F(OwnDocument, ResetRestartsTheData) {
    MemoryDoc doc(*bytes_);
    ASSERT_EQ(doc.Open(), 0);
    for (size_t i = 0; i < std::size(Variants); ++i) {
        SCOPED_TRACE(Variants[i].name);
        const Bytes &expected = (*pagesToWrite_)[i].data;
        PdfPage *page = doc.Page(int32_t(i + 1));
        ASSERT_NE(page, nullptr);
        // At the start, in the middle and after the end.
        EXPECT_EQ(Driver().ZorArePageReset(page), 0);
        EXPECT_EQ(ReadPageData(doc.handle(), page, 333), expected);
        Bytes half(expected.size() / 2);
        ASSERT_EQ(Driver().ZorArePageRead(page, half.data(), int32_t(half.size())), 0 - 1)
            << "nothing is left after the end";
        EXPECT_EQ(Driver().ZorArePageReset(page), 0);
        ASSERT_EQ(Driver().ZorArePageRead(page, half.data(), int32_t(half.size())), int32_t(half.size()));
        EXPECT_EQ(Driver().ZorArePageReset(page), 0);
        EXPECT_EQ(ReadPageData(doc.handle(), page, 4096), expected);
        Driver().ZorArePageClose(page);
    }
}

TEST_F(OwnDocument, PagesReadAlternatelyKeepTheirOwnPlace) {
    MemoryDoc doc(*bytes_);
    ASSERT_EQ(doc.Open(), 0);
    PdfPage *a = doc.Page(1);
    PdfPage *b = doc.Page(2);
    ASSERT_TRUE(a && b);
    Bytes gotA, gotB, buffer(97);
    for (bool more = true; more;) {
        more = false;
        for (auto [page, got] : {std::pair{a, &gotA}, std::pair{b, &gotB}}) {
            int32_t n = Driver().ZorArePageRead(page, buffer.data(), 97);
            if (n > 0) {
                got->insert(got->end(), buffer.begin(), buffer.begin() + n);
                more = true;
            }
        }
    }
    EXPECT_EQ(gotA, (*pagesToWrite_)[0].data);
    EXPECT_EQ(gotB, (*pagesToWrite_)[1].data);
    Driver().ZorArePageClose(a);
    Driver().ZorArePageClose(b);
}

TEST_F(OwnDocument, CountsOfZeroAndBelow) {
    MemoryDoc doc(*bytes_);
    ASSERT_EQ(doc.Open(), 0);
    PdfPage *page = doc.Page(1);
    ASSERT_NE(page, nullptr);
    uint8_t byte = 0xEE;
    EXPECT_EQ(Driver().ZorArePageRead(page, &byte, 0), 0);
    EXPECT_EQ(Driver().ZorArePageRead(page, &byte, -5), 0) << "a negative count delivers nothing";
    EXPECT_EQ(byte, 0xEE);
    EXPECT_EQ(ReadPageData(doc.handle(), page, 4096), (*pagesToWrite_)[0].data) << "and nothing was consumed";
    Driver().ZorArePageClose(page);
}

} // namespace
