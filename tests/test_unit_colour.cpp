// Colour expansion over rows, on small tables: palette indices of 1 to 8
// bits through /Decode to CMYK, grey and ink entries; Lab samples of 4, 8
// and 16 bits in TIFF's CIELab encoding from the space's /Range or the
// image's /Decode; 16-bit byte order; and how 1-bit images show under their
// palette, /Decode and the codec's polarity (the [white black] palette that
// came out as a negative).

#include <gtest/gtest.h>

#include "driver/page/colourexpand.h"

namespace {

using namespace zorare;

using Bytes = std::vector<uint8_t>;

TEST(ColourExpand, IndicesThroughDecodeAreKeptWithinThePalette) {
    struct Case {
        const char *what;
        int32_t bits, highest;
        std::vector<double> decode;
        std::vector<uint8_t> map; // the first 2^bits entries
    } cases[] = {
        {"1 bit", 1, 1, {}, {0, 1}},
        {"1 bit turned over", 1, 1, {1, 0}, {1, 0}},
        {"2 bits, an index past the palette clamped", 2, 2, {}, {0, 1, 2, 2}},
        {"2 bits turned over", 2, 3, {3, 0}, {3, 2, 1, 0}},
        {"4 bits onto half the range", 4, 15, {0, 7}, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7}},
        {"a negative decode kept at 0", 1, 1, {-3, 1}, {0, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        IndexMap map = IndexMapOf(c.bits, c.highest, c.decode);
        EXPECT_EQ(Bytes(map.begin(), map.begin() + (1 << c.bits)), c.map);
    }
    IndexMap eight = IndexMapOf(8, 255, {});
    for (int v = 0; v < 256; ++v) ASSERT_EQ(eight[size_t(v)], v);
}

TEST(ColourExpand, PaletteRowsExpandToTheirEntries) {
    // Four CMYK entries, the fourth missing from a short palette.
    const Bytes cmyk = {0, 0, 0, 0, 255, 0, 0, 0, 10, 20, 30, 40};
    const Bytes inks = {0, 255, 128}; // one ink: none, full, half
    struct Case {
        const char *what;
        Bytes row;
        int32_t width, bits, highest, components;
        Bytes palette;
        Bytes out;
    } cases[] = {
        {"1-bit indices over CMYK, 5 pixels", {0b10110000}, 5, 1, 1, 4, cmyk,
         {255, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0}},
        {"2-bit indices, one past the short palette", {0b00011011}, 4, 2, 3, 4, cmyk,
         {0, 0, 0, 0, 255, 0, 0, 0, 10, 20, 30, 40, 0, 0, 0, 0}},
        {"4-bit indices over one ink, an odd width", {0x12, 0x00}, 3, 4, 2, 1, inks, {255, 128, 0}},
        {"8-bit indices over one ink, clamped to the highest", {2, 0, 7}, 3, 8, 2, 1, inks, {128, 0, 128}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out(c.out.size(), 0xEE);
        ExpandIndexedRow(c.row, c.width, c.bits, IndexMapOf(c.bits, c.highest, {}), c.palette, c.components, out);
        EXPECT_EQ(out, c.out);
    }

    // A whole image: rows padded to bytes, rows the data lack stay 0.
    std::string data = {char(0b10000000), char(0b01000000)}; // 2 rows of 3 pixels, 1 bit
    std::string out;
    std::string palette(reinterpret_cast<const char *>(cmyk.data()), 8);
    EXPECT_EQ(ExpandIndexed(data, 3, 3, 1, IndexMapOf(1, 1, {}), palette, 4, out), 2);
    Bytes expected = {255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, //
                      0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, //
                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Bytes(out.begin(), out.end()), expected);
    EXPECT_EQ(PackedRowBytes(3, 1, 1), 1u);
    EXPECT_EQ(PackedRowBytes(5, 3, 4), 8u);
    EXPECT_EQ(PackedRowBytes(7, 1, 16), 14u);
}

TEST(ColourExpand, LabSamplesTakeTiffsCieLabEncoding) {
    const LabRange standard{}, signedBytes{-128, 127, -128, 127};
    struct Case {
        const char *what;
        Bytes row;
        int32_t width, bits;
        LabRange range;
        std::vector<double> decode;
        Bytes out;
    } cases[] = {
        {"8 bits, the default range", {0, 0, 255, 255, 255, 0, 128, 128, 128}, 3, 8, standard, {},
         // L 0 -> 0, a -100, b 100; L 100 -> 255, a 100, b -100; L 50.2 -> 128, a 0.39 and b 0.39 -> 0
         {0, 0x9C, 100, 255, 100, 0x9C, 128, 0, 0}},
        {"8 bits, a range of signed bytes: a* and b* as stored less 128", {200, 0, 255, 10, 128, 129}, 2, 8, signedBytes,
         {}, {200, 0x80, 0x7F, 10, 0, 1}},
        {"8 bits through /Decode", {255, 0, 255}, 1, 8, standard, {0, 50, -20, 20, -40, -30}, {128, 0xEC, 0xE2}},
        {"4 bits", {0xF0, 0xF0}, 1, 4, signedBytes, {}, {255, 0x80, 0x7F}},
        {"16 bits, big-endian in, little-endian out", {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF}, 1, 16, standard, {},
         // L 65535; a -100 * 256 = -25600 = 0x9C00; b 25600 = 0x6400
         {0xFF, 0xFF, 0x00, 0x9C, 0x00, 0x64}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out(c.out.size(), 0xEE);
        LabRowToTiff(c.row, c.width, c.bits, c.range, c.decode, out);
        EXPECT_EQ(out, c.out);
    }
    Bytes palette = {255, 128, 128, 0, 0, 255};
    LabPaletteToTiff(palette, signedBytes);
    EXPECT_EQ(palette, (Bytes{255, 0, 0, 0, 0x80, 0x7F}));
}

TEST(ColourExpand, SixteenBitSamplesTakeThePlatformsByteOrder) {
    Bytes samples = {0x12, 0x34, 0xAB, 0xCD, 0x77};
    SwapSamples16(samples);
    EXPECT_EQ(samples, (Bytes{0x34, 0x12, 0xCD, 0xAB, 0x77})); // an odd last byte stays
}

const ColourFamily &Family(std::string_view name) { return *FindColourFamily(name, false); }

TEST(ColourExpand, OneBitImagesShowAsTheirPaletteAndDecodeSay) {
    const ColourFamily &gray = Family("DeviceGray"), &rgb = Family("DeviceRGB"), &cmyk = Family("DeviceCMYK"),
                       &indexed = Family("Indexed"), &separation = Family("Separation");
    const int32_t white = PhotometricMinIsWhite, black = PhotometricMinIsBlack;
    struct Case {
        const char *what;
        const ColourFamily *family;
        std::vector<double> decode;
        const ColourFamily *base;
        Bytes palette;
        int32_t samples; // photometric of the samples as they are
        int32_t turned;  // of the codec's bits (CCITT with /BlackIs1 false, JBIG2)
    } cases[] = {
        {"DeviceGray", &gray, {}, nullptr, {}, black, white},
        {"DeviceGray, /Decode [1 0]", &gray, {1, 0}, nullptr, {}, white, black},
        {"Indexed grey [white black]", &indexed, {}, &gray, {0xFF, 0x00}, white, black},
        {"Indexed grey [black white]", &indexed, {}, &gray, {0x00, 0xFF}, black, white},
        {"Indexed RGB [white black]", &indexed, {}, &rgb, {255, 255, 255, 0, 0, 0}, white, black},
        {"Indexed RGB [white black], /Decode [1 0]", &indexed, {1, 0}, &rgb, {255, 255, 255, 0, 0, 0}, black, white},
        {"Indexed CMYK [no ink, black ink]", &indexed, {}, &cmyk, {0, 0, 0, 0, 0, 0, 0, 255}, white, black},
        {"Indexed CMYK [rich black, no ink]", &indexed, {}, &cmyk, {200, 200, 200, 255, 0, 0, 0, 0}, black, white},
        {"Indexed RGB [white red]: colours", &indexed, {}, &rgb, {255, 255, 255, 255, 0, 0}, -1, -1},
        {"Indexed grey [white grey]: colours", &indexed, {}, &gray, {0xFF, 0x80}, -1, -1},
        {"Indexed grey, a palette of one entry", &indexed, {}, &gray, {0xFF}, -1, -1},
        {"a spot ink", &separation, {}, nullptr, {}, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BilevelLook look = BilevelLookOf(*c.family, c.decode, c.base, c.palette, 1);
        EXPECT_EQ(BilevelPhotometric(look, false), c.samples);
        EXPECT_EQ(BilevelPhotometric(look, true), c.turned);
    }
}

} // namespace
