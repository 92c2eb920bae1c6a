// The eleven image variants of the catalogue, written from real compressed
// data (libtiff strips, cjpeg files) into one multi-page document, checked
// with qpdf and pdfimages: structure, image description and pixels.

#include <gtest/gtest.h>

#include <sstream>

#include "docs.h"
#include "images.h"
#include "support.h"
#include "testhost.h"

namespace {

// Builds a page for each row of the table below from a synthetic raster compressed by libtiff or
// cjpeg, and keeps beside it the image that a reader of the document should show. Both tests start
// with WriteVariants, which writes the whole table as one document in table order, so index i
// means the same variant in the table, the fixtures, the pdfimages rows and the extracted images,
// and its page is i + 1. The first test judges the document with outside tools; the second reads
// it back through the driver and compares tags and bytes.
enum class Source { Tiff, Jpeg };
enum class Pattern { Binary, Grey4, Grey8, Palette4, Palette8, Rgb };

// The numeric tags are what the page is written with, the last four fields what pdfimages must say
// of it, and the two need not agree: the palette JPEG goes in with 1 sample and photometric 3 but
// is listed as rgb with 3 components.
struct Variant {
    const char *name;
    Pattern pattern;
    Source source;
    int32_t compression; // TIFF Compression of the page (and of the strip for TIFF sources)
    int32_t samples;
    int32_t bits;
    int32_t photometric;
    // What pdfimages -list reports.
    const char *color;
    int components;
    int listBits;
    const char *encoding;
};

// The catalogue's variants with the tags its fill routine gives them.
const Variant Catalogue[] = {
    {"binary G4", Pattern::Binary, Source::Tiff, 4, 1, 1, 0, "gray", 1, 1, "ccitt"},
    {"binary G3", Pattern::Binary, Source::Tiff, 3, 1, 1, 0, "gray", 1, 1, "ccitt"},
    {"binary LZW", Pattern::Binary, Source::Tiff, 5, 1, 1, 1, "gray", 1, 1, "image"},
    {"4-bit grey LZW", Pattern::Grey4, Source::Tiff, 5, 1, 4, 1, "gray", 1, 4, "image"},
    {"8-bit grey JPEG", Pattern::Grey8, Source::Jpeg, 6, 1, 8, 1, "gray", 1, 8, "jpeg"},
    {"8-bit grey LZW", Pattern::Grey8, Source::Tiff, 5, 1, 8, 1, "gray", 1, 8, "image"},
    {"4-bit palette LZW", Pattern::Palette4, Source::Tiff, 5, 1, 4, 3, "index", 1, 4, "image"},
    {"8-bit palette JPEG", Pattern::Palette8, Source::Jpeg, 6, 1, 8, 3, "rgb", 3, 8, "jpeg"},
    {"8-bit palette LZW", Pattern::Palette8, Source::Tiff, 5, 1, 8, 3, "index", 1, 8, "image"},
    {"24-bit colour JPEG", Pattern::Rgb, Source::Jpeg, 6, 3, 8, 120, "rgb", 3, 8, "jpeg"},
    {"24-bit colour LZW", Pattern::Rgb, Source::Tiff, 5, 3, 8, 2, "rgb", 3, 8, "image"},
};

// A palette of 2^bits colours, no two alike; entry 0 starts with a line feed
// byte, which must survive as a colour.
std::vector<uint16_t> Palette(int32_t bits) {
    // Laid out as a TIFF ColorMap: all reds, then all greens, then all blues. With 4 bits there
    // are 16 entries and 48 values, and colour 1 sits at indexes 1, 17 and 33.
    size_t entries = size_t(1) << bits;
    std::vector<uint16_t> map(3 * entries);
    for (size_t i = 0; i < entries; ++i) {
        // Multiplying by 257 puts the byte in both halves of the 16-bit value (10 becomes 0x0A0A),
        // so its high byte gives the 8-bit colour back exactly. As 37 is odd, i * 37 repeats no
        // value modulo 256, which keeps all 256 reds apart.
        map[i] = uint16_t(((i * 37 + 10) & 255) * 257);
        // The subtraction wraps below zero from i = 24 on, which is harmless for an unsigned type:
        // 255 - 264 masked with 255 gives 247.
        map[entries + i] = uint16_t(((255 - i * 11) & 255) * 257);
        map[2 * entries + i] = uint16_t(((i * 101 + 3) & 255) * 257);
    }
    return map;
}

// Sizes differ per pattern so that no row length is a multiple of 8 pixels.
Raster MakePattern(Pattern pattern) {
    // The formulas can run past the depth's largest value: 4-bit grey reaches 16 + 13 = 29 in the
    // last corner, so what is stored there depends on how MakeRaster fits values to the depth.
    switch (pattern) {
    case Pattern::Binary:
        return MakeRaster(173, 61, 1, 1, [](int x, int y, int) { return ((x / 5 + y / 3) % 3 == 0) || x == y; });
    case Pattern::Grey4:
        return MakeRaster(99, 40, 1, 4, [](int x, int y, int) { return uint32_t(x / 6 + y / 3); });
    case Pattern::Grey8:
        return MakeRaster(90, 67, 1, 8, [](int x, int y, int) { return uint32_t(x * 2 + y * 3); });
    case Pattern::Palette4: {
        Raster r = MakeRaster(77, 45, 1, 4, [](int x, int y, int) { return uint32_t(x / 5 + y / 4); });
        r.colorMap = Palette(4);
        return r;
    }
    case Pattern::Palette8: {
        Raster r = MakeRaster(81, 70, 1, 8, [](int x, int y, int) { return uint32_t(x * 3 + y * 7); });
        r.colorMap = Palette(8);
        return r;
    }
    case Pattern::Rgb:
        return MakeRaster(75, 64, 3, 8, [](int x, int y, int c) {
            return c == 0 ? uint32_t(x * 3) : c == 1 ? uint32_t(y * 4) : uint32_t((x + y) * 2);
        });
    }
    // Reached only with a value that is none of the enumerators, as each of those returns above.
    return {};
}

// An 8-bit RGB raster of a palette image, for a JPEG made from it.
Raster PaletteApplied(const Raster &raster) {
    // Asks for the appearance under photometric 3, so the raster's colorMap must be filled. The
    // result carries no map of its own and passes for ordinary RGB.
    Image image = Appearance(raster, 3);
    Raster rgb;
    rgb.width = raster.width;
    rgb.height = raster.height;
    rgb.samples = 3;
    rgb.bits = 8;
    rgb.values = image.pixels;
    return rgb;
}

// What the driver is given, and the pixels expected back. The expectation is made without the
// driver, so an error in the driver cannot hide in both.
struct Fixture {
    PageToWrite page;
    Image expected;
};

// The page gets the variant's tags and the raster's palette even where the data are a
// three-component JPEG. The index keeps the strip files of different variants apart in the shared
// directory.
Fixture MakeFixture(const Variant &v, const TempDir &dir, int index) {
    Fixture f;
    Raster raster = MakePattern(v.pattern);
    f.page.width = raster.width;
    f.page.height = raster.height;
    f.page.samples = v.samples;
    f.page.bits = v.bits;
    f.page.compression = v.compression;
    f.page.photometric = v.photometric;
    f.page.xResolution[0] = 150;
    f.page.colorMap = raster.colorMap;
    f.page.piece = 100; // the host's pieces
    if (v.source == Source::Tiff) {
        f.page.data = TiffStrip(raster, v.compression, v.photometric, dir / ("strip" + std::to_string(index) + ".tif"));
        f.expected = Appearance(raster, v.photometric);
    } else {
        // JPEG has no palette, so the colours are looked up first. The source then has 3 samples
        // and takes the colour options below, although v.samples is 1.
        Raster source = v.photometric == 3 ? PaletteApplied(raster) : raster;
        // Sampling 1x1 keeps the chroma at full size, so decoders have no upsampling to do in
        // which their pixels could differ.
        f.page.data = CjpegFile(source, dir.path(), source.samples == 1 ? "-grayscale -quality 90" : "-quality 90 -sample 1x1");
        // JPEG is lossy, so the pixels to expect are those djpeg gets from this very stream, not
        // the raster it was made from.
        f.expected = DjpegDecode(f.page.data, dir.path());
    }
    return f;
}

// One row of pdfimages -list.
struct ListedImage {
    int page = 0, width = 0, height = 0, components = 0, bits = 0;
    std::string type, color, encoding;
};

std::vector<ListedImage> PdfImagesList(const std::string &pdf) {
    std::vector<ListedImage> rows;
    // The exit status is not looked at here: a run that lists nothing gives an empty vector, which
    // the caller's count check reports.
    CommandResult result = Run("pdfimages -list " + ShellQuote(pdf));
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        ListedImage row;
        int number = 0;
        // Reads the columns in the order pdfimages prints them; the image number is read only to
        // step over it, and columns after the encoding are ignored. A heading line fails at once,
        // since its first word is no integer.
        if (!(fields >> row.page >> number >> row.type >> row.width >> row.height >> row.color >> row.components >>
              row.bits >> row.encoding))
            continue; // the heading lines
        rows.push_back(row);
    }
    return rows;
}

// The tools are checked before each test: GoogleTest does not skip the tests
// of a suite whose SetUpTestSuite skips.
class Variants : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char *tool : {"qpdf", "pdfimages", "cjpeg", "djpeg", "pdfinfo"})
            if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    }
};

// The fixtures of all variants, one page each, written as one document.
void WriteVariants(const TempDir &dir, std::vector<Fixture> &fixtures, const std::string &pdf) {
    // An ASSERT here leaves only this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well. Otherwise they would go on with too few fixtures or
    // no document.
    std::vector<PageToWrite> pages;
    for (size_t i = 0; i < std::size(Catalogue); ++i) {
        fixtures.push_back(MakeFixture(Catalogue[i], dir, int(i)));
        ASSERT_FALSE(fixtures.back().page.data.empty()) << Catalogue[i].name << ": no fixture";
        ASSERT_FALSE(fixtures.back().expected.pixels.empty()) << Catalogue[i].name << ": no decoded source";
        pages.push_back(fixtures.back().page);
    }
    ASSERT_EQ(WriteDocument(pdf, pages), 0);
}

TEST_F(Variants, ElevenVariantsMakeADocumentTheToolsReadPixelForPixel) {
    TempDir dir;
    std::vector<Fixture> fixtures;
    std::string pdf = dir / "variants.pdf";
    ASSERT_NO_FATAL_FAILURE(WriteVariants(dir, fixtures, pdf));

    // The :: is needed: inside a test body the plain name finds the Run member of testing::Test
    // first.
    CommandResult check = ::Run("qpdf --check " + ShellQuote(pdf));
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
    // The string holds pdfinfo's padding and a literal 11, so a row added to the table means
    // changing it too, unlike the checks on std::size.
    EXPECT_NE(::Run("pdfinfo " + ShellQuote(pdf)).output.find("Pages:           11"), std::string::npos);

    std::vector<ListedImage> listed = PdfImagesList(pdf);
    // Fatal, as is the check on images below, because the loop indexes both vectors by table row.
    ASSERT_EQ(listed.size(), std::size(Catalogue));
    TempDir extracted;
    std::vector<Image> images = PdfImages(pdf, extracted.path());
    ASSERT_EQ(images.size(), std::size(Catalogue));
    for (size_t i = 0; i < std::size(Catalogue); ++i) {
        const Variant &v = Catalogue[i];
        SCOPED_TRACE(v.name);
        EXPECT_EQ(listed[i].page, int(i) + 1);
        // pdfimages lists stencils and soft masks under other types, so this also requires the
        // binary pages to be stored as plain images.
        EXPECT_EQ(listed[i].type, "image");
        EXPECT_EQ(listed[i].width, fixtures[i].page.width);
        EXPECT_EQ(listed[i].height, fixtures[i].page.height);
        EXPECT_EQ(listed[i].color, v.color);
        EXPECT_EQ(listed[i].components, v.components);
        EXPECT_EQ(listed[i].bits, v.listBits);
        EXPECT_EQ(listed[i].encoding, v.encoding);
        // Brought to one channel when the expected image has one, so that a mere difference in
        // channel count is not taken for one in pixels.
        Image decoded = fixtures[i].expected.channels == 1 ? AsGrey(images[i]) : images[i];
        EXPECT_EQ(ImageDifference(fixtures[i].expected, decoded), "");
    }
}

int32_t TagValue(PdfPage *page, int32_t number) {
    // Stays -1 when TagGetValue writes nothing, a value that no tag in the table has, so a missing
    // tag fails the comparison.
    int32_t value = -1;
    TagGetValue(TagListFind(Driver().ZorArePageTags(page), number), &value);
    return value;
}

// The driver reads its own document back: every page describes its image as
// it was written (a palette JPEG as the colour JPEG it is) and delivers the
// data unchanged.
TEST_F(Variants, EveryVariantReadsBackWithItsTagsAndData) {
    TempDir dir;
    std::vector<Fixture> fixtures;
    std::string pdf = dir / "variants.pdf";
    ASSERT_NO_FATAL_FAILURE(WriteVariants(dir, fixtures, pdf));
    Doc doc;
    ASSERT_EQ(doc.Open(pdf, MODE_READ), 0);
    ASSERT_EQ(doc.PageCount(), int32_t(std::size(Catalogue)));
    for (size_t i = 0; i < std::size(Catalogue); ++i) {
        const Variant &v = Catalogue[i];
        const PageToWrite &written = fixtures[i].page;
        SCOPED_TRACE(v.name);
        PdfPage *page = nullptr;
        ASSERT_EQ(Driver().ZorArePageOpen(doc.handle(), &page, int32_t(i) + 1, 0), 0);
        // True for the 8-bit palette JPEG alone: written with 1 sample and photometric 3, it must
        // read back with 3 samples and photometric 120.
        bool jpegColour = v.compression == 6 && v.photometric == 3;
        EXPECT_EQ(TagValue(page, TiffImageWidth), written.width);
        EXPECT_EQ(TagValue(page, TiffImageLength), written.height);
        EXPECT_EQ(TagValue(page, TiffCompression), v.compression);
        EXPECT_EQ(TagValue(page, TiffBitsPerSample), v.bits);
        EXPECT_EQ(TagValue(page, TiffSamplesPerPixel), jpegColour ? 3 : v.samples);
        EXPECT_EQ(TagValue(page, TiffPhotometric), jpegColour ? 120 : v.photometric);
        std::vector<int64_t> map = TagNumbers(TagListFind(Driver().ZorArePageTags(page), TiffColorMap));
        // Only the LZW palette pages keep a map. The palette JPEG was handed one when written but
        // must come back without it.
        if (v.compression == 5 && v.photometric == 3) {
            EXPECT_EQ(map, std::vector<int64_t>(written.colorMap.begin(), written.colorMap.end()));
        } else {
            EXPECT_TRUE(map.empty());
        }
        std::vector<uint8_t> data;
        // Small on purpose of the loop: data longer than 333 bytes arrive in several reads, and
        // only the n bytes each one delivered are appended.
        std::vector<uint8_t> buffer(333);
        for (int32_t n; (n = Driver().ZorArePageRead(page, buffer.data(), int32_t(buffer.size()))) > 0;)
            data.insert(data.end(), buffer.begin(), buffer.begin() + n);
        // The loop ends on zero and on negative results alike; the error code tells the end of the
        // data from a failed read.
        EXPECT_EQ(doc.Error(), ERR_END_OF_DATA);
        EXPECT_EQ(data, written.data);
        EXPECT_EQ(Driver().ZorArePageClose(page), 0);
    }
}

} // namespace
