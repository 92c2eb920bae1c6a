// zorare make reads the directories of plain TIFF files itself and hands
// the rest to libtiff; extract writes its TIFF files itself. Both must give
// what libtiff gives: the same documents and messages from either reader,
// for little-endian, big-endian and BigTIFF inputs, and extracted files that
// libtiff's own tools read as the pages that went in.

#include <gtest/gtest.h>

#include "cli_helpers.h"
#include "layout.h"

namespace {

uint32_t Pattern(int32_t x, int32_t y, int32_t c) {
    return uint32_t((x / 5 + y / 3 + c * 7) * 29) ^ uint32_t(int64_t(x) * y >> 5);
}
uint32_t Bilevel(int32_t x, int32_t y, int32_t) {
    return (x / 7 + y / 11) % 3 == 0 || (int64_t(x) * x + int64_t(y) * y) % 89 < 7;
}

Raster Image(int32_t width, int32_t height, int32_t samples, int32_t bits) {
    Raster r = MakeRaster(width, height, samples, bits, bits == 1 ? Bilevel : Pattern);
    if (bits <= 8)
        for (size_t c = 0; c < 3; ++c)
            for (size_t i = 0; i < (size_t(1) << bits); ++i) r.colorMap.push_back(uint16_t(((i * 41 + c * 67) % 256) * 257));
    return r;
}

// Pages that are passed through, with the resolutions that give warnings or none.
std::vector<TiffFixture> Pages() {
    std::vector<TiffFixture> pages;
    auto add = [&](Raster r, int photometric, int compression, float dpi, int unit) {
        TiffFixture f{r, photometric, compression};
        f.dpi = dpi;
        f.resolutionUnit = unit;
        f.plainG3 = compression == COMPRESSION_CCITTFAX3;
        pages.push_back(f);
    };
    add(Image(610, 790, 1, 1), 0, COMPRESSION_CCITTFAX4, 300, RESUNIT_INCH);       // G4
    add(Image(430, 300, 1, 1), 0, COMPRESSION_CCITTFAX3, 200, RESUNIT_INCH);       // 1-D G3
    add(Image(300, 200, 1, 8), 1, COMPRESSION_LZW, 118, RESUNIT_CENTIMETER);       // grey, per centimetre
    add(Image(320, 240, 1, 4), 3, COMPRESSION_LZW, 150, RESUNIT_INCH);             // 4-bit palette
    add(Image(330, 250, 1, 8), 3, COMPRESSION_LZW, 50, RESUNIT_INCH);              // 8-bit palette, below 72
    add(Image(340, 260, 3, 8), 2, COMPRESSION_LZW, 0, 0);                          // RGB without a resolution
    add(Image(70000, 2, 1, 1), 0, COMPRESSION_CCITTFAX4, 300, RESUNIT_INCH);      // wider than a SHORT
    return pages;
}

const char *const Modes[] = {"w", "wb", "w8", "w8b"}; // little- and big-endian, classic and BigTIFF

// Runs make in its own folder on in.tif there, so that the messages name the same files.
CommandResult MakeIn(const std::string &folder) {
    return Run("cd " + Q(folder) + " && " + Q(ZORARE_TOOL) + " make out.pdf in.tif");
}

TEST(CliTiffPaths, PlainAndLibtiffReadersGiveTheSameDocument) {
    for (const char *mode : Modes) {
        SCOPED_TRACE(mode);
        // The Copyright tag is one that the plain reader leaves to libtiff:
        // on every page, then from the third page on.
        std::vector<TiffFixture> plain = Pages(), tagged = Pages(), mixed = Pages();
        for (TiffFixture &f : tagged) f.copyright = "(c) nobody";
        mixed[2].copyright = "(c) nobody";
        TempDir a, b, c;
        ASSERT_TRUE(WriteTiff(a / "in.tif", plain, mode));
        ASSERT_TRUE(WriteTiff(b / "in.tif", tagged, mode));
        ASSERT_TRUE(WriteTiff(c / "in.tif", mixed, mode));
        CommandResult fromPlain = MakeIn(a.path()), fromLibtiff = MakeIn(b.path()), fromBoth = MakeIn(c.path());
        ASSERT_EQ(fromPlain.status, 0) << fromPlain.output;
        EXPECT_NE(fromPlain.output.find("7 pages (7 passed through, 0 recompressed)"), std::string::npos)
            << fromPlain.output;
        EXPECT_EQ(fromLibtiff.status, 0);
        EXPECT_EQ(fromBoth.status, 0);
        EXPECT_EQ(fromLibtiff.output, fromPlain.output);
        EXPECT_EQ(fromBoth.output, fromPlain.output);
        const std::string document = MaskTime(ReadText(a / "out.pdf"));
        EXPECT_EQ(MaskTime(ReadText(b / "out.pdf")), document);
        EXPECT_EQ(MaskTime(ReadText(c / "out.pdf")), document);
    }
}

TEST(CliTiffPaths, PagesThePlainReaderPassesOnAreReadByLibtiff) {
    // Layouts the plain reader does not pass through, between pages it does:
    // each must come out as libtiff's path makes it, and the pages after it too.
    struct Case {
        const char *name;
        int rowsPerStrip, orientation, subfileType, predictor;
    };
    const Case cases[] = {
        {"several strips", 16, 1, 0, 1},
        {"orientation 3", 0, 3, 0, 1},
        {"a reduced-resolution copy", 0, 1, FILETYPE_REDUCEDIMAGE, 1},
        {"an LZW predictor", 0, 1, 0, 2},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<TiffFixture> pages = Pages(), tagged = Pages();
        for (TiffFixture &f : tagged) f.copyright = "(c) nobody";
        for (std::vector<TiffFixture> *list : {&pages, &tagged}) {
            TiffFixture &odd = (*list)[2]; // 8-bit grey LZW
            odd.rowsPerStrip = k.rowsPerStrip;
            odd.orientation = k.orientation;
            odd.subfileType = k.subfileType;
            odd.predictor = k.predictor;
        }
        TempDir a, b;
        ASSERT_TRUE(WriteTiff(a / "in.tif", pages));
        ASSERT_TRUE(WriteTiff(b / "in.tif", tagged));
        CommandResult first = MakeIn(a.path()), second = MakeIn(b.path());
        ASSERT_EQ(first.status, 0) << first.output;
        EXPECT_EQ(second.output, first.output);
        EXPECT_EQ(MaskTime(ReadText(b / "out.pdf")), MaskTime(ReadText(a / "out.pdf")));
    }
}

TEST(CliTiffPaths, ExtractedTiffsReadInLibtiffAsThePagesThatWentIn) {
    if (!HaveTool("tiffinfo") || !HaveTool("tiffcmp")) GTEST_SKIP() << "libtiff-tools missing";
    TempDir dir;
    std::vector<TiffFixture> pages = Pages();
    for (TiffFixture &f : pages)
        if (f.resolutionUnit != RESUNIT_INCH || f.dpi < 72) f.dpi = 300, f.resolutionUnit = RESUNIT_INCH; // as extract writes it
    std::string inputs;
    for (size_t i = 0; i < pages.size(); ++i) {
        std::string one = dir / ("in-" + std::to_string(i + 1) + ".tif");
        ASSERT_TRUE(WriteTiff(one, {pages[i]}));
        inputs += " " + Q(one);
    }
    ASSERT_EQ(Zorare("make " + Q(dir / "out.pdf") + inputs).status, 0);
    CommandResult extracted = Zorare("extract " + Q(dir / "out.pdf") + " " + Q(dir / "pages"));
    ASSERT_EQ(extracted.status, 0) << extracted.output;
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i + 1);
        char name[48];
        std::snprintf(name, sizeof name, "pages/page-%04zu.tif", i + 1);
        const std::string page = dir / name, input = dir / ("in-" + std::to_string(i + 1) + ".tif");
        // tiffinfo decodes the strip; it says nothing on standard error for a sound file.
        CommandResult info = ::Run("tiffinfo -D " + Q(page) + " 2>&1 >/dev/null");
        EXPECT_EQ(info.status, 0);
        EXPECT_EQ(info.output, "");
        StoredPage in = ReadStored(input), out = ReadStored(page);
        ASSERT_TRUE(out.ok);
        EXPECT_EQ(out.bytes, in.bytes);
        EXPECT_EQ(out.width, in.width);
        EXPECT_EQ(out.height, in.height);
        EXPECT_EQ(out.bits, in.bits);
        EXPECT_EQ(out.samples, in.samples);
        EXPECT_EQ(out.compression, in.compression);
        EXPECT_EQ(out.photometric, in.photometric);
        EXPECT_EQ(out.colorMap, in.colorMap);
        // Tags and decoded rows alike; the plain 1-D G3 input has no EOL
        // codes, which libtiff's decoder needs to be told of.
        if (pages[i].compression != COMPRESSION_CCITTFAX3) {
            CommandResult same = ::Run("tiffcmp " + Q(input) + " " + Q(page));
            EXPECT_EQ(same.status, 0) << same.output;
        }
    }
}

} // namespace
