// zorare make and extract: every catalogue variant passed through and back
// byte for byte with its tags; pages in other layouts passed through or
// recompressed and still pixel-identical in pdfimages -png; pages PDF cannot
// hold refused with a clear message (every one of them) and no output file.

#include <gtest/gtest.h>

#include "cli_helpers.h"

namespace {

// The TIFF files carry 7 for JPEG, whereas the driver reports 6 for such a page; the tables below
// keep the two numbers in separate columns.
constexpr int TiffJpeg = COMPRESSION_JPEG; // 7
// Negative, so it cannot clash with a TIFF compression, which is an unsigned 16-bit tag.
constexpr int JpegFile = -1;               // a .jpg input rather than a TIFF

// Structured content: edges, runs and gradients, different per channel.
uint32_t Pattern(int32_t x, int32_t y, int32_t c) {
    // Blocks of 7 by 5 pixels step by 37, and the product term adds curved detail inside them. For
    // x = 70, y = 10, c = 1: (10 + 2 + 3) * 37 = 555, xor 700 >> 6 = 10, gives 545.
    return uint32_t((x / 7 + y / 5 + c * 3) * 37) ^ uint32_t((x * y) >> 6);
}
// Blocks of 9 by 13 pixels, one in three set, with scattered dots over them: x = 9, y = 0 is
// clear, since 81 % 97 = 81, but x = 10 is set, since 100 % 97 = 3.
uint32_t Bilevel(int32_t x, int32_t y, int32_t) { return ((x / 9 + y / 13) % 3 == 0) || (x * x + y * y) % 97 < 9; }
// A slow ramp, one level per 3 columns or 4 rows, used for 8-bit colour: x = 30, y = 40, c = 1
// gives 10 + 10 + 40 = 60.
uint32_t Smooth(int32_t x, int32_t y, int32_t c) { return uint32_t(x / 3 + y / 4 + c * 40); }

Raster MakeImage(int32_t width, int32_t height, int32_t samples, int32_t bits) {
    // One bit takes Bilevel, 8-bit images of several channels take Smooth, and the rest take
    // Pattern, 8-bit grey and palette indices included.
    Raster r = MakeRaster(width, height, samples, bits, bits == 1 ? Bilevel : bits == 8 && samples > 1 ? Smooth : Pattern);
    // The map is added whatever the image is for, because the photometric is not known here; the
    // checks read it only for palette pages. It is planar, so 4 bits give 16 entries for each of
    // three colours, 48 in all, and entry 1 of green is (53 + 91) * 257.
    if (bits <= 8) {
        size_t entries = size_t(1) << bits;
        for (size_t c = 0; c < 3; ++c)
            for (size_t i = 0; i < entries; ++i) r.colorMap.push_back(uint16_t(((i * 53 + c * 91) % 256) * 257));
    }
    return r;
}

// One input form with what must come out of the PDF. The two pairs of numbers differ for JPEG:
// compression 7 or JpegFile goes in and 6 comes out, and a colour JPEG file listed as RGB comes
// out as 120.
struct Variant {
    const char *name;
    int bits, samples, photometric, compression; // compression: TIFF's, or JpegFile
    int pdfCompression, pdfPhotometric;          // what the driver reports
};

// The eleven catalogue variants (8-bit palette JPEG has no TIFF form: JPEG
// cannot hold palette indices), with grey and colour JPEG files besides.
const Variant Variants[] = {
    {"G4 bilevel", 1, 1, 0, COMPRESSION_CCITTFAX4, 4, 0},
    {"1-D G3 bilevel", 1, 1, 0, COMPRESSION_CCITTFAX3, 3, 0},
    {"LZW bilevel", 1, 1, 1, COMPRESSION_LZW, 5, 1},
    {"LZW 4-bit grey", 4, 1, 1, COMPRESSION_LZW, 5, 1},
    {"LZW 8-bit grey", 8, 1, 1, COMPRESSION_LZW, 5, 1},
    {"LZW 4-bit palette", 4, 1, 3, COMPRESSION_LZW, 5, 3},
    {"LZW 8-bit palette", 8, 1, 3, COMPRESSION_LZW, 5, 3},
    {"LZW RGB", 8, 3, 2, COMPRESSION_LZW, 5, 2},
    {"JPEG-in-TIFF grey", 8, 1, 1, TiffJpeg, 6, 1},
    {"JPEG-in-TIFF colour (YCbCr)", 8, 3, PHOTOMETRIC_YCBCR, TiffJpeg, 6, 120},
    {"JPEG file grey", 8, 1, 1, JpegFile, 6, 1},
    {"JPEG file colour", 8, 3, 2, JpegFile, 6, 120},
};

// Sizes whose resolution survives the page size: 600 pixels at 300, 200
// and 150 per inch are 144, 216 and 288 points wide.
const int Resolutions[] = {300, 200, 150};

TEST(CliMake, EveryVariantRoundTripsBytesAndTags) {
    for (const char *tool : {"qpdf", "pdfimages", "djpeg"})
        if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    TempDir dir;
    std::string inputs;
    // Filled before make runs and in the order of Variants, so that stored[i], rasters[i] and page
    // i + 1 belong together.
    std::vector<std::vector<uint8_t>> stored; // what each input stores
    std::vector<Raster> rasters;
    for (size_t i = 0; i < std::size(Variants); ++i) {
        const Variant &v = Variants[i];
        Raster r = MakeImage(600, 450, v.samples, v.bits);
        std::string path = dir / ("in-" + std::to_string(i) + (v.compression == JpegFile ? ".jpg" : ".tif"));
        if (v.compression == JpegFile) {
            stored.push_back(WriteJpeg(path, r, Resolutions[i % 3]));
        } else {
            TiffFixture f{r, v.photometric, v.compression};
            // The resolutions rotate with the index, so neighbouring pages differ and a value
            // taken from the wrong page would be noticed.
            f.dpi = float(Resolutions[i % 3]);
            ASSERT_TRUE(WriteTiff(path, {f})) << v.name;
            // Reads back what libtiff really wrote. These coded bytes, not the pixels, are what
            // the round trip must return.
            StoredPage s = ReadStored(path);
            ASSERT_TRUE(s.ok) << v.name;
            stored.push_back(s.bytes);
        }
        rasters.push_back(r);
        inputs += " " + Q(path);
    }
    std::string pdf = dir / "out.pdf";
    CommandResult made = Zorare("make " + Q(pdf) + inputs);
    ASSERT_EQ(made.status, 0) << made.output;
    // The 12 is the length of Variants written out, so a new row there needs this text changed as
    // well.
    EXPECT_NE(made.output.find("12 pages (12 passed through, 0 recompressed)"), std::string::npos) << made.output;
    EXPECT_EQ(::Run("qpdf --check " + Q(pdf)).status, 0);

    CommandResult extracted = Zorare("extract " + Q(pdf) + " " + Q(dir / "pages"));
    ASSERT_EQ(extracted.status, 0) << extracted.output;
    std::vector<Image> shown = PdfImagesPng(pdf, dir / "png");
    // One picture per page is needed before the loop below may index shown by variant.
    ASSERT_EQ(shown.size(), std::size(Variants));
    for (size_t i = 0; i < std::size(Variants); ++i) {
        const Variant &v = Variants[i];
        SCOPED_TRACE(v.name);
        char name[32];
        // Pages are numbered from 1 with four digits, so variant 0 is page-0001.tif. JPEG pages
        // come out as plain .jpg files, whichever way they went in.
        std::snprintf(name, sizeof name, "page-%04zu.%s", i + 1, v.pdfCompression == 6 ? "jpg" : "tif");
        std::string page = dir / ("pages/" + std::string(name));
        if (v.pdfCompression == 6) {
            EXPECT_EQ(ReadBytes(page), stored[i]); // the JPEG file, or the TIFF's joined stream
            // JPEG is lossy, so the raster is no measure here. The picture is compared with
            // djpeg's decoding of the same stored bytes, and the tag checks below are skipped, as
            // the page is no TIFF.
            EXPECT_EQ(ImageDifference(AsRgb(DjpegDecode(stored[i], dir.path())), shown[i]), "");
            continue;
        }
        StoredPage back = ReadStored(page);
        ASSERT_TRUE(back.ok);
        EXPECT_EQ(back.bytes, stored[i]);
        EXPECT_EQ(back.width, 600u);
        EXPECT_EQ(back.height, 450u);
        EXPECT_EQ(back.bits, v.bits);
        EXPECT_EQ(back.samples, v.samples);
        EXPECT_EQ(back.compression, v.pdfCompression);
        EXPECT_EQ(back.photometric, v.pdfPhotometric);
        EXPECT_EQ(back.orientation, 1);
        // An exact float comparison works because the page width is a whole number of points: at
        // 200 per inch, 600 pixels are 216 points, and 600 * 72 / 216 gives 200 again.
        EXPECT_EQ(back.xResolution, float(Resolutions[i % 3]));
        if (v.compression == COMPRESSION_CCITTFAX3) {
            EXPECT_TRUE(back.hasT4Options);
            // Zero means one-dimensional coding without fill bits, the only G3 form passed
            // through; the Layouts table has the two others.
            EXPECT_EQ(back.t4Options, 0u);
        }
        if (v.photometric == 3) {
            // The 16-bit map can come back unchanged although a PDF palette holds bytes, because
            // every entry is a byte times 257: 37008 becomes 144, and 144 * 257 is 37008.
            EXPECT_EQ(back.colorMap, rasters[i].colorMap);
        }
        // The PDF shows what the TIFF shows.
        EXPECT_EQ(ImageDifference(AsRgb(Appearance(rasters[i], v.photometric)), shown[i]), "");
    }
}

// The stored form of an upright image with a TIFF orientation: row 0 and
// column 0 of what is stored lie where the orientation says.
Raster StoredFor(const Raster &upright, int orientation) {
    // Orientations 5 to 8 exchange rows and columns, so an upright 300 by 200 image is stored 200
    // wide and 300 high.
    bool swap = orientation >= 5;
    int32_t w = swap ? upright.height : upright.width, h = swap ? upright.width : upright.height;
    // Called for each stored column c and row r, and looks up the upright pixel that belongs
    // there. For 300 by 200, the stored pixel 0, 0 comes from 299, 199 with orientation 3, from
    // 299, 0 with 6 and from 0, 199 with 8.
    return MakeRaster(w, h, upright.samples, upright.bits, [&](int32_t c, int32_t r, int32_t s) -> uint32_t {
        int32_t W = upright.width, H = upright.height, x = 0, y = 0;
        switch (orientation) {
        case 3: x = W - 1 - c, y = H - 1 - r; break; // row 0 at the bottom, column 0 on the right
        case 6: x = W - 1 - r, y = c; break;         // row 0 on the right, column 0 at the top
        case 8: x = r, y = H - 1 - c; break;         // row 0 on the left, column 0 at the bottom
        // Taken for orientation 1. The mirrored orientations 2, 4, 5 and 7 have no case of their
        // own, so a table row using one needs its mapping added here first.
        default: x = c, y = r;
        }
        return upright.At(x, y, s);
    });
}

struct Layout {
    const char *name;
    int bits, samples, photometric, compression;
    int rowsPerStrip, tile, predictor, planar, orientation;
    uint32_t t4Options;
    const char *reason;          // why make recompresses the page; nullptr: it passes through
    int pdfCompression, pdfBits; // what the driver then reports
    int lzwCompression;          // what it reports of the page recompressed with --lzw
};

// Pages that pass through keep their orientation (the driver turns them)
// and their decode (MinIsWhite, MinIsBlack CCITT, palettes of any depth);
// the others are recompressed, upright: Flate with PNG's predictors, which
// the driver delivers decoded (compression 1), or with --lzw as before.
const Layout Layouts[] = {
    {"multi-strip G4", 1, 1, 0, COMPRESSION_CCITTFAX4, 16, 0, 1, 1, 1, 0, "strips", 4, 1, 4},
    {"multi-strip LZW RGB with a predictor", 8, 3, 2, COMPRESSION_LZW, 32, 0, 2, 1, 1, 0, "strips", 1, 8, 5},
    {"LZW grey with a predictor", 8, 1, 1, COMPRESSION_LZW, 0, 0, 2, 1, 1, 0, nullptr, 5, 8, 5},
    {"PackBits grey", 8, 1, 1, COMPRESSION_PACKBITS, 0, 0, 1, 1, 1, 0, "PackBits", 1, 8, 5},
    {"uncompressed 4-bit palette", 4, 1, 3, COMPRESSION_NONE, 0, 0, 1, 1, 1, 0, "no compression", 1, 4, 5},
    {"tiled LZW RGB", 8, 3, 2, COMPRESSION_LZW, 0, 64, 1, 1, 1, 0, "tiles", 1, 8, 5},
    {"Deflate 8-bit palette", 8, 1, 3, COMPRESSION_ADOBE_DEFLATE, 0, 0, 1, 1, 1, 0, nullptr, 8, 8, 8},
    {"separate RGB planes", 8, 3, 2, COMPRESSION_LZW, 0, 0, 1, 2, 1, 0, "planes", 1, 8, 5},
    {"MinIsWhite 8-bit grey LZW", 8, 1, 0, COMPRESSION_LZW, 0, 0, 1, 1, 1, 0, nullptr, 5, 8, 5},
    {"MinIsBlack G4", 1, 1, 1, COMPRESSION_CCITTFAX4, 0, 0, 1, 1, 1, 0, nullptr, 4, 1, 4},
    {"bilevel LZW MinIsWhite", 1, 1, 0, COMPRESSION_LZW, 0, 0, 1, 1, 1, 0, nullptr, 5, 1, 5},
    {"2-D G3", 1, 1, 0, COMPRESSION_CCITTFAX3, 0, 0, 1, 1, 1, GROUP3OPT_2DENCODING, "2-D", 4, 1, 4},
    {"G3 with fill bits", 1, 1, 0, COMPRESSION_CCITTFAX3, 0, 0, 1, 1, 1, GROUP3OPT_FILLBITS, "fill bits", 4, 1, 4},
    {"1-bit palette", 1, 1, 3, COMPRESSION_LZW, 0, 0, 1, 1, 1, 0, "1-bit palette", 1, 4, 5},
    {"RGB upside down", 8, 3, 2, COMPRESSION_LZW, 0, 0, 1, 1, 3, 0, nullptr, 5, 8, 5},
    {"grey turned right", 8, 1, 1, COMPRESSION_LZW, 0, 0, 1, 1, 6, 0, nullptr, 5, 8, 5},
    {"bilevel turned left", 1, 1, 0, COMPRESSION_CCITTFAX4, 0, 0, 1, 1, 8, 0, nullptr, 4, 1, 4},
    {"grey turned right, in strips", 8, 1, 1, COMPRESSION_LZW, 16, 0, 1, 1, 6, 0, "strips", 1, 8, 5},
};

TEST(CliMake, OtherLayoutsAreRecompressedAndStayPixelIdentical) {
    TempDir dir;
    std::string inputs;
    std::vector<Raster> upright, stored;
    size_t passing = 0;
    for (size_t i = 0; i < std::size(Layouts); ++i) {
        const Layout &l = Layouts[i];
        Raster r = MakeImage(300, 200, l.samples, l.bits);
        upright.push_back(r);
        TiffFixture f{StoredFor(r, l.orientation), l.photometric, l.compression, l.rowsPerStrip, l.tile,
                      l.predictor, l.planar, l.orientation, l.t4Options};
        f.raster.colorMap = r.colorMap;
        stored.push_back(f.raster);
        std::string path = dir / ("in-" + std::to_string(i) + ".tif");
        ASSERT_TRUE(WriteTiff(path, {f})) << l.name;
        inputs += " " + Q(path);
        passing += l.reason ? 0 : 1;
    }
    for (bool lzw : {false, true}) {
        SCOPED_TRACE(lzw ? "--lzw" : "Flate");
        std::string pdf = dir / (lzw ? "lzw.pdf" : "out.pdf");
        CommandResult made = Zorare(std::string("make ") + (lzw ? "--lzw " : "") + Q(pdf) + inputs);
        ASSERT_EQ(made.status, 0) << made.output;
        EXPECT_NE(made.output.find("(" + std::to_string(passing) + " passed through, " +
                                   std::to_string(std::size(Layouts) - passing) + " recompressed)"),
                  std::string::npos)
            << made.output;
        EXPECT_NE(::Run("qpdf --check " + Q(pdf)).output.find("No syntax or stream encoding errors"), std::string::npos);
        std::vector<Image> shown = PdfImagesPng(pdf, dir / (lzw ? "lzw-png" : "png"));
        ASSERT_EQ(shown.size(), std::size(Layouts));
        CommandResult info = Zorare("info --json " + Q(pdf) +
                                    " | python3 -c 'import json,sys; [print(p[\"compression\"], p[\"bits_per_sample\"]) "
                                    "for p in json.load(sys.stdin)[\"pages\"]]'");
        ASSERT_EQ(info.status, 0) << info.output;
        std::string expected;
        for (size_t i = 0; i < std::size(Layouts); ++i) {
            const Layout &l = Layouts[i];
            SCOPED_TRACE(l.name);
            // One note per recompressed page, saying what was done and why.
            std::string note = "in-" + std::to_string(i) + ".tif page 1: recompressed to ";
            size_t at = made.output.find(note);
            if (!l.reason) {
                EXPECT_EQ(at, std::string::npos) << made.output;
                // pdfimages shows the stored image; the page's /Rotate turns it.
                EXPECT_EQ(ImageDifference(AsRgb(Appearance(stored[i], l.photometric)), shown[i]), "");
                expected += std::to_string(l.pdfCompression) + " " + std::to_string(l.pdfBits) + "\n";
                continue;
            }
            ASSERT_NE(at, std::string::npos) << made.output;
            std::string line = made.output.substr(at, made.output.find('\n', at) - at);
            const char *how = l.pdfCompression == 4 ? "CCITT G4" : lzw ? "LZW" : "Flate";
            EXPECT_NE(line.find(how), std::string::npos) << line;
            EXPECT_NE(line.find(l.reason), std::string::npos) << line;
            EXPECT_EQ(ImageDifference(AsRgb(Appearance(upright[i], l.photometric)), shown[i]), "");
            expected += std::to_string(lzw ? l.lzwCompression : l.pdfCompression) + " " + std::to_string(l.pdfBits) + "\n";
        }
        EXPECT_EQ(info.output, expected);
    }
}

// A TIFF of raw samples written line by line, with an extra sample of the
// kind given (none: -1): for what Raster (8 bits at most) and the fixtures
// above cannot hold.
bool WriteRawTiff(const std::string &path, int32_t width, int32_t height, int bits, int samples, int photometric,
                  int extra = -1) {
    TIFF *tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(photometric));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_LZW));
    if (extra >= 0) { // one extra sample of this kind
        uint16_t kind = uint16_t(extra);
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), &kind);
    }
    std::vector<uint8_t> row(size_t(TIFFScanlineSize(tif)), 0x5A);
    bool ok = true;
    for (int32_t y = 0; y < height && ok; ++y) ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) == 1;
    TIFFClose(tif);
    return ok;
}

TEST(CliMake, PagesNoVariantHoldsAreRefusedAndNothingIsWritten) {
    const struct {
        const char *name;
        const char *file;
        const char *reason;
    } cases[] = {
        {"12-bit grey", "grey12.tif", "12-bit samples"},
        {"an extra sample that is no alpha", "rgbx.tif", "an extra sample that is not alpha"},
        {"a truncated JPEG", "cut.jpg", "its data are damaged: Premature end of JPEG file"},
        {"not an image", "notes.txt", "not a TIFF, JPEG, PNG or PNM file"},
    };
    TempDir dir;
    ASSERT_TRUE(WriteRawTiff(dir / "grey12.tif", 40, 30, 12, 1, PHOTOMETRIC_MINISBLACK));
    ASSERT_TRUE(WriteRawTiff(dir / "rgbx.tif", 40, 30, 8, 4, PHOTOMETRIC_RGB, EXTRASAMPLE_UNSPECIFIED));
    std::vector<uint8_t> jpeg = WriteJpeg(dir / "cut.jpg", MakeRaster(40, 30, 3, 8, Pattern));
    jpeg.resize(jpeg.size() * 2 / 3);
    WriteBytes(dir / "cut.jpg", jpeg);
    WriteText(dir / "notes.txt", "not a picture\n");
    ASSERT_TRUE(WriteTiff(dir / "good.tif", {TiffFixture{MakeImage(64, 64, 1, 1), 0, COMPRESSION_CCITTFAX4}}));
    std::string all;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        all += " " + Q(dir / c.file);
        CommandResult r = Zorare("make " + Q(dir / "out.pdf") + " " + Q(dir / "good.tif") + " " + Q(dir / c.file));
        EXPECT_EQ(r.status, 1);
        std::string where = dir / c.file;
        if (std::string(c.file) != "notes.txt") where += " page 1";
        EXPECT_NE(r.output.find(where), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.reason), std::string::npos) << r.output;
    }
    // Every input that cannot be stored is named, each once, in one run.
    CommandResult r = Zorare("make " + Q(dir / "out.pdf") + all + " " + Q(dir / "good.tif"));
    EXPECT_EQ(r.status, 1);
    for (const auto &c : cases) {
        size_t at = r.output.find(c.reason);
        EXPECT_NE(at, std::string::npos) << c.name << "\n" << r.output;
        EXPECT_EQ(r.output.find(c.reason, at + 1), std::string::npos) << c.name << " said twice\n" << r.output;
    }
    // No output and no temporary file left behind.
    EXPECT_EQ(FolderFiles(dir.path()),
              (std::vector<std::string>{"cut.jpg", "good.tif", "grey12.tif", "notes.txt", "rgbx.tif"}));
    // --skip-bad stores the rest, with a warning for each page left out.
    r = Zorare("make --skip-bad " + Q(dir / "out.pdf") + all + " " + Q(dir / "good.tif"));
    EXPECT_EQ(r.status, 0) << r.output;
    for (const auto &c : cases)
        EXPECT_NE(r.output.find(std::string("warning: ") + dir / c.file), std::string::npos) << c.name << "\n" << r.output;
    EXPECT_NE(r.output.find("1 page (1 passed through, 0 recompressed, 4 skipped)"), std::string::npos) << r.output;
    EXPECT_EQ(::Run("qpdf --show-npages " + Q(dir / "out.pdf")).output, "1\n");
}

TEST(CliMake, RefusedLaterPageLeavesAnExistingOutputAsItWas) {
    TempDir dir;
    TiffFixture good{MakeImage(64, 64, 1, 1), 0, COMPRESSION_CCITTFAX4};
    TiffFixture extra{MakeImage(64, 64, 2, 8), 1, COMPRESSION_LZW};
    extra.extraSamples = 1;
    extra.extraKind = EXTRASAMPLE_UNSPECIFIED;
    ASSERT_TRUE(WriteTiff(dir / "three.tif", {good, good, extra}));
    WriteText(dir / "out.pdf", "%PDF-1.1 the user's earlier document");
    CommandResult r = Zorare("make " + Q(dir / "out.pdf") + " " + Q(dir / "three.tif"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find(dir / "three.tif page 3: cannot be stored: an extra sample that is not alpha"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(ReadText(dir / "out.pdf"), "%PDF-1.1 the user's earlier document");
    EXPECT_EQ(FolderFiles(dir.path()), (std::vector<std::string>{"out.pdf", "three.tif"}));
}

TEST(CliMake, ThumbnailsAreSkippedAndMissingResolutionsDefaulted) {
    TempDir dir;
    TiffFixture page{MakeImage(600, 450, 1, 1), 0, COMPRESSION_CCITTFAX4};
    page.resolutionUnit = 0;
    TiffFixture thumbnail{MakeImage(60, 45, 1, 8), 1, COMPRESSION_LZW};
    thumbnail.subfileType = FILETYPE_REDUCEDIMAGE;
    ASSERT_TRUE(WriteTiff(dir / "scan.tif", {page, thumbnail}));
    std::string pdf = dir / "out.pdf";
    CommandResult made = Zorare("make " + Q(pdf) + " " + Q(dir / "scan.tif"));
    ASSERT_EQ(made.status, 0) << made.output;
    EXPECT_NE(made.output.find("scan.tif page 1: no resolution given: 300 dpi assumed"), std::string::npos)
        << made.output;
    EXPECT_NE(made.output.find("scan.tif page 2: skipped, a reduced-resolution copy"), std::string::npos) << made.output;
    EXPECT_NE(made.output.find("wrote " + pdf + ": 1 page"), std::string::npos) << made.output;
    CommandResult info = Zorare("info " + Q(pdf));
    EXPECT_NE(info.output.find("CCITT G4     MinIsWhite      300"), std::string::npos) << info.output;

    made = Zorare("make --default-dpi 200 " + Q(pdf) + " " + Q(dir / "scan.tif"));
    ASSERT_EQ(made.status, 0) << made.output;
    EXPECT_NE(made.output.find("no resolution given: 200 dpi assumed"), std::string::npos) << made.output;
    info = Zorare("info " + Q(pdf));
    EXPECT_NE(info.output.find("CCITT G4     MinIsWhite      200"), std::string::npos) << info.output;

    // --dpi holds for pages that give a resolution too, and says nothing.
    page.resolutionUnit = RESUNIT_INCH;
    ASSERT_TRUE(WriteTiff(dir / "scan.tif", {page}));
    made = Zorare("make --dpi 150 " + Q(pdf) + " " + Q(dir / "scan.tif"));
    ASSERT_EQ(made.status, 0) << made.output;
    EXPECT_EQ(made.output.find("warning"), std::string::npos) << made.output;
    info = Zorare("info " + Q(pdf));
    EXPECT_NE(info.output.find("CCITT G4     MinIsWhite      150"), std::string::npos) << info.output;
}

} // namespace
