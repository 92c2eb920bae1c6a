// The pure rules behind reading other producers' pages: placement matrix and
// /Rotate to TIFF Orientation, resolution from the placed size, colour space
// families, decode arrays, and JPEG 2000 headers (opj_compress output).

#include <gtest/gtest.h>

#include "../driver/page/colorspace.h"
#include "../driver/page/jpxheader.h"
#include "../driver/page/pageformat.h"
#include "../driver/page/pagegeometry.h"
#include "images.h"
#include "support.h"

using namespace zorare;

// The placement rule of the public header, which the writer and hosts share.
TEST(PageGeometry, PlacementRule) {
    struct Case {
        int64_t width, height, resolution;
        ZorArePlacement placed;
    } cases[] = {
        {2550, 3300, 300, {300, 612, 792}}, // a letter page at its resolution
        {2550, 3300, 0, {300, 612, 792}},   // none given: 300
        {2550, 3300, 71, {300, 612, 792}},  // below 72: 300
        {1700, 2200, 200, {200, 612, 792}},
        {200, 3300, 300, {72, 200, 3300}},  // less than an inch wide: 72
        {40, 30, 200, {18, 160, 120}},      // fewer than 72 pixels: halved until it fits
        {1, 1, 300, {1, 72, 72}},
    };
    for (const Case &c : cases) {
        ZorArePlacement p = ZorArePlace(c.width, c.height, c.resolution);
        EXPECT_EQ(p.resolution, c.placed.resolution) << c.width << " x " << c.height << " at " << c.resolution;
        EXPECT_EQ(p.width, c.placed.width);
        EXPECT_EQ(p.height, c.placed.height);
    }
    static_assert(ZorArePlace(2550, 3300, 300).width == 612, "the rule is a constant expression in C++");
}

TEST(PageGeometry, OrientationFromMatrixAndRotate) {
    struct Case {
        Matrix m;
        int32_t rotate, orientation;
    } cases[] = {
        {{48, 0, 0, 72, 0, 0}, 0, 1},     // upright, the usual placement
        {{48, 0, 0, -72, 0, 72}, 0, 4},   // flipped top to bottom: row 0 shown at the bottom
        {{-48, 0, 0, 72, 48, 0}, 0, 2},   // mirrored left to right
        {{-48, 0, 0, -72, 48, 72}, 0, 3}, // turned half round
        {{0, -72, 48, 0, 0, 72}, 0, 6},   // turned a quarter clockwise by the matrix
        {{0, 72, -48, 0, 48, 0}, 0, 8},   // a quarter counter-clockwise
        {{48, 0, 0, 72, 0, 0}, 90, 6},    // /Rotate 90: shown turned clockwise
        {{48, 0, 0, 72, 0, 0}, 180, 3},
        {{48, 0, 0, 72, 0, 0}, 270, 8},
        {{48, 0, 0, 72, 0, 0}, -90, 8},   // the same as 270
        {{48, 0, 0, 72, 0, 0}, 450, 6},   // the same as 90
        {{0, -72, 48, 0, 0, 72}, 270, 1}, // matrix and /Rotate undo each other
        {{48, 0, 0, -72, 0, 72}, 90, 5},  // flipped, then turned: transposed
        {{0, 0, 0, 0, 0, 0}, 0, 1},       // degenerate
    };
    for (const Case &c : cases)
        EXPECT_EQ(PlacedOrientation(c.m, c.rotate), c.orientation)
            << c.m.a << " " << c.m.b << " " << c.m.c << " " << c.m.d << " rotate " << c.rotate;
}

TEST(PageGeometry, ResolutionFollowsThePlacedSize) {
    struct Case {
        Matrix m;
        int32_t width, height, x, y;
    } cases[] = {
        {{612, 0, 0, 792, 0, 0}, 2550, 3300, 300, 300}, // a letter page filled
        {{48, 0, 0, 72, 100, 100}, 200, 300, 300, 300}, // moved: translation plays no part
        {{0, -72, 48, 0, 0, 72}, 200, 300, 200, 450},   // turned: rows run along the 72-point side
        {{122.88, 0, 0, 122.88, 0, 0}, 1728, 1728, 1013, 1013},
        {{239.999, 0, 0, 300, 0, 0}, 1000, 1250, 300, 300}, // rounded, not truncated
        {{0, 0, 0, 0, 0, 0}, 10, 10, 0, 0},
    };
    for (const Case &c : cases) {
        PlacedResolution r = ResolutionOfPlacement(c.m, c.width, c.height);
        EXPECT_EQ(r.x, c.x) << c.m.a;
        EXPECT_EQ(r.y, c.y) << c.m.a;
    }
    // A Form XObject's matrix applies before the page's.
    Matrix inner{1, 0, 0, 1, 0, 0}, form{48, 0, 0, 72, 0, 0}, page{2, 0, 0, 2, 10, 10};
    Matrix all = Concat(Concat(inner, form), page);
    EXPECT_EQ(all.a, 96);
    EXPECT_EQ(all.d, 144);
    EXPECT_EQ(all.e, 10);
}

TEST(ColourSpaces, FamiliesAndDecodeArrays) {
    struct Family {
        const char *name;
        bool inlineImage;
        int32_t samples, photometric;
        ColourKind kind;
    } families[] = {
        {"DeviceGray", false, 1, PhotometricMinIsBlack, ColourKind::Device},
        {"G", true, 1, PhotometricMinIsBlack, ColourKind::Device},
        {"CalRGB", false, 3, PhotometricRgb, ColourKind::Device},
        {"DeviceCMYK", false, 4, PhotometricSeparated, ColourKind::Device},
        {"CMYK", true, 4, PhotometricSeparated, ColourKind::Device},
        {"ICCBased", false, 0, 0, ColourKind::Iccbased},
        {"I", true, 1, PhotometricPalette, ColourKind::Indexed},
        {"Separation", false, 1, PhotometricSeparated, ColourKind::Separation},
        {"Lab", false, 3, PhotometricCieLab, ColourKind::Lab},
        {"Pattern", false, 0, 0, ColourKind::Refused},
    };
    for (const Family &f : families) {
        const ColourFamily *found = FindColourFamily(f.name, f.inlineImage);
        ASSERT_NE(found, nullptr) << f.name;
        EXPECT_EQ(found->samples, f.samples) << f.name;
        EXPECT_EQ(found->photometric, f.photometric) << f.name;
        EXPECT_EQ(found->kind, f.kind) << f.name;
    }
    EXPECT_EQ(FindColourFamily("RGB", false), nullptr) << "abbreviations are for inline images";
    EXPECT_EQ(FindColourFamily("DeviceRGBX", false), nullptr);
    EXPECT_EQ(IccFamily(4)->photometric, PhotometricSeparated);
    EXPECT_EQ(IccFamily(2), nullptr);

    struct Decode {
        std::vector<double> array;
        int32_t samples, bits;
        bool indexed, inverted, refused;
    } decodes[] = {
        {{}, 1, 1, false, false, false},
        {{0, 1}, 1, 8, false, false, false},                  // the default, said aloud
        {{1, 0}, 1, 1, false, true, false},                   // bilevel turned over
        {{1, 0}, 1, 8, false, true, false},                   // grey turned over
        {{0, 255}, 1, 8, true, false, false},                 // an index's default
        {{255, 0}, 1, 8, true, false, true},                  // indices reversed: no TIFF tag says it
        {{1, 0, 1, 0, 1, 0}, 3, 8, false, false, true},       // RGB inverted
        {{0, 0.5}, 1, 8, false, false, true},                 // a scaled range
        {{1, 0, 1}, 1, 8, false, false, true},                // the wrong length
    };
    for (const Decode &d : decodes) {
        DecodeEffect effect = DecodeArrayEffect(d.array, d.samples, d.bits, d.indexed);
        EXPECT_EQ(effect.inverted, d.inverted) << d.array.size() << " values, bits " << d.bits;
        EXPECT_EQ(effect.refusal != nullptr, d.refused) << d.array.size() << " values, bits " << d.bits;
    }
    EXPECT_TRUE(DecodeArrayEffect(std::vector<double>{1, 0, 1, 0, 1, 0, 1, 0}, 4, 8, false).everySampleTurned);
    EXPECT_EQ(TurnPhotometric(PhotometricMinIsWhite), PhotometricMinIsBlack);
    EXPECT_EQ(TurnPhotometric(PhotometricRgb), PhotometricRgb);
}

TEST(JpxHeaders, FilesAndCodestreamsFromOpenJpeg) {
    if (!HaveTool("opj_compress")) GTEST_SKIP() << "needs opj_compress";
    TempDir dir;
    struct Case {
        int32_t samples;
        const char *ext;
        // A jp2 wraps the codestream in boxes and a j2k is the bare codestream. The reader must
        // find the same sizes in both and say which it met.
        bool isFile;
    } cases[] = {{3, "jp2", true}, {1, "jp2", true}, {3, "j2k", false}};
    for (const Case &c : cases) {
        // Width and height differ, so swapping them would fail the checks.
        Raster raster = MakeRaster(37, 21, c.samples, 8, [](int x, int y, int s) { return uint32_t(x * 7 + y + s); });
        std::string in = dir / (c.samples == 3 ? "in.ppm" : "in.pgm");
        std::string out = dir / (std::string("out.") + c.ext);
        WritePnm(in, raster);
        // Two resolution levels are few enough for a picture only 21 rows high.
        ASSERT_EQ(::Run("opj_compress -i " + ShellQuote(in) + " -n 2 -o " + ShellQuote(out)).status, 0);
        std::vector<uint8_t> bytes = ReadBytes(out);
        // The reader gets only the leading window, so the header has to be found inside it. The
        // min keeps resize from padding a shorter file with zeros.
        bytes.resize(std::min(bytes.size(), JpxHeaderBytes));
        JpxHeader header;
        ASSERT_TRUE(ReadJpxHeader(bytes, header)) << c.ext;
        EXPECT_EQ(header.width, 37);
        EXPECT_EQ(header.height, 21);
        EXPECT_EQ(header.components, c.samples);
        EXPECT_EQ(header.bits, 8);
        EXPECT_EQ(header.isFile, c.isFile);
    }
    // Truncated and foreign data are not headers.
    JpxHeader header;
    const uint8_t png[] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    EXPECT_FALSE(ReadJpxHeader(png, header));
    // Six bytes in all: the array ends before any width or height can be read.
    const uint8_t shortSiz[] = {0xFF, 0x4F, 0xFF, 0x51, 0, 41};
    EXPECT_FALSE(ReadJpxHeader(shortSiz, header));
}

// A format describes the text almost to the byte, so one more space, one added key or a minus sign
// is enough to fail. ImageObjectFormat still allows choices: it matches with or without
// /DecodeParms, and with the colour space as a name or as an array.
TEST(PageFormats, WhatTheWriterMakesAndNothingElse) {
    struct Case {
        const char *format;
        const char *text;
        bool matches;
    } cases[] = {
        {PageObjectFormat,
         "4 0 obj\n<</Type /Page\n/Parent 3 0 R\n/Resources<</XObject<</Im1 7 0 R>>\n/ProcSet [ /PDF /ImageB ]>>\n"
         "/MediaBox [ 0 0 612 792 ]\n/Contents 5 0 R\n>>\nendobj\n", true},
        {PageObjectFormat, // another producer's spacing
         "4 0 obj\n<< /Type /Page\n/Parent 3 0 R\n/Resources<</XObject<</Im1 7 0 R>>\n/ProcSet [ /PDF /ImageB ]>>\n"
         "/MediaBox [ 0 0 612 792 ]\n/Contents 5 0 R\n>>\nendobj\n", false},
        {PageObjectFormat, // a key added (a rotation)
         "4 0 obj\n<</Type /Page\n/Parent 3 0 R\n/Resources<</XObject<</Im1 7 0 R>>\n/ProcSet [ /PDF /ImageB ]>>\n"
         "/MediaBox [ 0 0 612 792 ]\n/Rotate 90\n/Contents 5 0 R\n>>\nendobj\n", false},
        {ContentObjectFormat, "5 0 obj\n<</Length 6 0 R>>\nstream\n612 0 0 792 0 0 cm\n", true},
        {ContentTextFormat, "612 0 0 792 0 0 cm\n/Im1 Do\n", true},
        {ContentTextFormat, "612 0 0 -792 0 792 cm\n/Im1 Do\n", false},
        {ImageObjectFormat,
         "7 0 obj\n<</Type /XObject\n/Subtype /Image\n/Name /Im1\n/Filter /CCITTFaxDecode\n/Width 2550\n/Height 3300\n"
         "/BitsPerComponent 1\n/ColorSpace /DeviceGray\n/DecodeParms <</K -1 /Columns 2550 >>\n/Length 8 0 R>>\nstream\n",
         true},
        {ImageObjectFormat,
         "7 0 obj\n<</Type /XObject\n/Subtype /Image\n/Name /Im1\n/Filter /LZWDecode\n/Width 64\n/Height 40\n"
         "/BitsPerComponent 8\n/ColorSpace [/Indexed /DeviceRGB 255 12 0 R]\n/Length 8 0 R>>\nstream\n",
         true},
        {ImageObjectFormat, // cut short: the window ends inside the dictionary
         "7 0 obj\n<</Type /XObject\n/Subtype /Image\n/Name /Im1\n/Filter /LZWDecode\n/Width 64\n", false},
    };
    // A window that ends early is a mismatch and not a partial match, so the text passed in has to
    // reach the end of the format.
    for (const Case &c : cases) EXPECT_EQ(MatchesFormat(c.text, c.format), c.matches) << c.text;
}
