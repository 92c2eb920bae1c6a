// zorare info and extract on other producers' pages of the kinds the driver
// now reads: JPEG 2000 pages written as .jp2 with the stored bytes, Deflate
// and predicted pages as TIFF files libtiff decodes to poppler's pixels, and
// a page that holds more than its main image named in info and extract.

#include <gtest/gtest.h>

#include "cli_helpers.h"

namespace {

const std::string Corpus = std::string(ZORARE_SOURCE_DIR) + "/tests/data/producers/pdf/";

std::vector<uint32_t> Rgba(const std::string &path) {
    TIFFSetWarningHandler(nullptr);
    TIFF *tif = TIFFOpen(path.c_str(), "r");
    std::vector<uint32_t> pixels;
    if (!tif) return pixels;
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    pixels.resize(size_t(w) * h);
    if (!TIFFReadRGBAImageOriented(tif, w, h, pixels.data(), ORIENTATION_TOPLEFT, 0)) pixels.clear();
    TIFFClose(tif);
    return pixels;
}

TEST(CliPageKinds, ExtractWritesWhatPopplerReads) {
    if (!HaveTool("pdfimages")) GTEST_SKIP() << "needs pdfimages";
    TempDir dir;
    // JPEG 2000: the stored bytes, as .jp2.
    ASSERT_EQ(Zorare("extract " + Q(Corpus + "i2p_jpx_rgb.pdf") + " " + Q(dir / "jpx")).status, 0);
    ASSERT_EQ(::Run("pdfimages -jp2 " + Q(Corpus + "i2p_jpx_rgb.pdf") + " " + Q(dir / "p")).status, 0);
    EXPECT_EQ(ReadBytes(dir / "jpx/page-0001.jp2"), ReadBytes(dir / "p-000.jp2"));
    // Deflate, LZW with a predictor, PNG predictors undone: pixels as poppler's.
    for (const char *doc : {"im_zip_rgb", "x_lzw_predictor2", "i2p_png_rgb"}) {
        SCOPED_TRACE(doc);
        std::string out = dir / doc;
        CommandResult r = Zorare("extract " + Q(Corpus + doc + ".pdf") + " " + Q(out));
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_EQ(::Run("pdfimages -tiff " + Q(Corpus + doc + ".pdf") + " " + Q(out + "/poppler")).status, 0);
        std::vector<uint32_t> mine = Rgba(out + "/page-0001.tif");
        EXPECT_FALSE(mine.empty());
        EXPECT_EQ(mine, Rgba(out + "/poppler-000.tif"));
    }
}

TEST(CliPageKinds, APageWithMoreThanItsImageIsNamed) {
    TempDir dir;
    std::string doc = Corpus + "x_two_images_logo_first.pdf";
    CommandResult info = Zorare("info " + Q(doc));
    EXPECT_EQ(info.status, 0);
    EXPECT_NE(info.output.find("page 1: 2 images, the largest delivered"), std::string::npos) << info.output;
    CommandResult json = Zorare("info --json " + Q(doc));
    EXPECT_NE(json.output.find("\"description\""), std::string::npos) << json.output;
    CommandResult extract = Zorare("extract " + Q(doc) + " " + Q(dir / "out"));
    EXPECT_EQ(extract.status, 0);
    EXPECT_NE(extract.output.find("page 1: 2 images, the largest delivered"), std::string::npos) << extract.output;
}

} // namespace
