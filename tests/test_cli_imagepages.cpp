// PNG and PNM pages in make: a PNG's image data passed through as Flate,
// PNM recompressed without loss (bilevel as CCITT G4, the rest Flate, or LZW
// with --lzw), with the resolution of a PNG's pHYs chunk; damaged files
// refused with the reason.

#include <gtest/gtest.h>

#include "cli_helpers.h"

namespace {

// For x = 10, y = 20, c = 1 this is 70 + 60 + 80 = 210, xor 4 = 214. The factor 80 keeps the
// channels of the RGB raster apart, so swapped channels would show.
uint32_t Pattern(int32_t x, int32_t y, int32_t c) { return uint32_t(x * 7 + y * 3 + c * 80) ^ uint32_t(y / 5); }

// A PNG written with libpng: the raster's samples at its bit depth (palette
// images with its colour map, its first entries colours of it when above
// 0), a pHYs chunk of ppm pixels per metre when above 0, a tRNS chunk when
// asked.
bool WritePng(const std::string &path, const Raster &r, int colourType, int ppm = 0, bool trns = false,
              int entries = 0) {
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(r.width), png_uint_32(r.height), r.bits, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        const size_t n = size_t(1) << r.bits, used = entries > 0 ? size_t(entries) : n;
        for (size_t i = 0; i < used; ++i)
            palette.push_back({png_byte(r.colorMap[i] >> 8), png_byte(r.colorMap[n + i] >> 8),
                               png_byte(r.colorMap[2 * n + i] >> 8)});
        png_set_PLTE(png, info, palette.data(), int(used));
        // libpng itself checks no index against the palette when it writes.
        if (used < n) png_set_check_for_invalid_index(png, 0);
    }
    if (ppm > 0) png_set_pHYs(png, info, png_uint_32(ppm), png_uint_32(ppm), PNG_RESOLUTION_METER);
    png_byte alpha[1] = {0};
    png_color_16 grey{};
    if (trns) png_set_tRNS(png, info, alpha, 1, &grey);
    png_write_info(png, info);
    std::vector<uint8_t> rows = r.bits == 16 ? std::vector<uint8_t>() : PackRows(r);
    if (r.bits == 16) // two bytes, most significant first, of each 8-bit value doubled
        for (uint8_t v : r.values) rows.insert(rows.end(), {v, v});
    const size_t rowBytes = rows.size() / size_t(r.height);
    for (int32_t y = 0; y < r.height; ++y) png_write_row(png, rows.data() + size_t(y) * rowBytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

// Takes the raster by value, so the caller's copy keeps its map. The map must be empty on entry,
// since WritePng reads it from index 0. Colour 1 gets 37, 127 and 217, each times 257.
Raster WithPalette(Raster r) {
    const size_t n = size_t(1) << r.bits;
    for (int c = 0; c < 3; ++c)
        for (size_t i = 0; i < n; ++i) r.colorMap.push_back(uint16_t(((i * 37 + size_t(c) * 90) % 256) * 257));
    return r;
}

// A PBM (P4) file: 1 is black.
void WritePbm(const std::string &path, const Raster &r) {
    // The comment line in the header makes the reader skip it before it finds the width and
    // height.
    std::string bytes = "P4\n# scanned\n" + std::to_string(r.width) + " " + std::to_string(r.height) + "\n";
    Raster black = r;
    for (uint8_t &v : black.values) v = uint8_t(1 - v); // the raster is MinIsBlack
    for (uint8_t b : PackRows(black)) bytes += char(b);
    WriteText(path, bytes);
}

TEST(CliImagePages, PngAndPnmPagesAreStoredWithoutLoss) {
    TempDir dir;
    const Raster bilevel = MakeRaster(700, 450, 1, 1, Pattern);
    const Raster grey4 = MakeRaster(700, 450, 1, 4, Pattern);
    const Raster grey8 = MakeRaster(700, 450, 1, 8, Pattern);
    const Raster rgb = MakeRaster(700, 450, 3, 8, Pattern);
    const Raster palette4 = WithPalette(MakeRaster(700, 450, 1, 4, Pattern));
    const Raster palette8 = WithPalette(MakeRaster(700, 450, 1, 8, Pattern));
    const struct {
        const char *file;
        Raster raster;
        int photometric;    // how the raster looks (Appearance)
        int compression;    // in the PDF
        int dpi;            // in the PDF
        std::function<bool(const std::string &)> write;
    } cases[] = {
        // PNG's predictors are undone as the driver delivers the data (compression 1).
        {"bilevel.png", bilevel, 1, 1, 300, [&](auto &p) { return WritePng(p, bilevel, PNG_COLOR_TYPE_GRAY, 11811); }},
        {"grey4.png", grey4, 1, 1, 200, [&](auto &p) { return WritePng(p, grey4, PNG_COLOR_TYPE_GRAY, 7874); }},
        {"grey8.png", grey8, 1, 1, 300, [&](auto &p) { return WritePng(p, grey8, PNG_COLOR_TYPE_GRAY); }},
        {"rgb.png", rgb, 2, 1, 150, [&](auto &p) { return WritePng(p, rgb, PNG_COLOR_TYPE_RGB, 5906); }},
        {"palette4.png", palette4, 3, 1, 300, [&](auto &p) { return WritePng(p, palette4, PNG_COLOR_TYPE_PALETTE); }},
        {"palette8.png", palette8, 3, 1, 300, [&](auto &p) { return WritePng(p, palette8, PNG_COLOR_TYPE_PALETTE); }},
        {"scan.pbm", bilevel, 1, 4, 300, [&](auto &p) { WritePbm(p, bilevel); return true; }},
        {"scan.pgm", grey8, 1, 1, 300, [&](auto &p) { WritePnm(p, grey8); return true; }},
        {"scan.ppm", rgb, 2, 1, 300, [&](auto &p) { WritePnm(p, rgb); return true; }},
    };
    std::string inputs;
    for (const auto &c : cases) {
        ASSERT_TRUE(c.write(dir / c.file)) << c.file;
        inputs += " " + Q(dir / c.file);
    }
    const std::string pdf = dir / "out.pdf";
    CommandResult made = Zorare("make " + Q(pdf) + inputs);
    ASSERT_EQ(made.status, 0) << made.output;
    EXPECT_NE(made.output.find("scan.pgm page 1: PNM, recompressed to Flate"), std::string::npos) << made.output;
    EXPECT_NE(made.output.find("scan.pbm page 1: PNM, recompressed to CCITT G4"), std::string::npos) << made.output;
    EXPECT_NE(made.output.find("9 pages (6 passed through, 3 recompressed)"), std::string::npos) << made.output;
    EXPECT_NE(made.output.find("grey8.png page 1: no resolution given: 300 dpi assumed"), std::string::npos);
    // Each PNG's image data lie in the document as they are.
    const std::string document = ReadText(pdf);
    for (const auto &c : cases) {
        if (!std::string(c.file).ends_with(".png")) continue;
        EXPECT_NE(document.find(PngImageData(dir / c.file)), std::string::npos) << c.file;
    }
    EXPECT_NE(::Run("qpdf --check " + Q(pdf)).output.find("No syntax or stream encoding errors"), std::string::npos);
    std::vector<Image> shown = PdfImagesPng(pdf, dir / "png");
    ASSERT_EQ(shown.size(), std::size(cases));
    CommandResult info = Zorare("info --json " + Q(pdf) +
                                " | python3 -c 'import json,sys; [print(p[\"compression\"], p[\"resolution\"]) "
                                "for p in json.load(sys.stdin)[\"pages\"]]'");
    std::string expected;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].file);
        EXPECT_EQ(ImageDifference(AsRgb(Appearance(cases[i].raster, cases[i].photometric)), shown[i]), "");
        expected += std::to_string(cases[i].compression) + " " + std::to_string(cases[i].dpi) + "\n";
    }
    EXPECT_EQ(info.output, expected);

    // With --lzw the recompressed grey and colour pages are LZW, as they were.
    made = Zorare("make --lzw " + Q(pdf) + inputs);
    ASSERT_EQ(made.status, 0) << made.output;
    EXPECT_NE(made.output.find("scan.pgm page 1: PNM, recompressed to LZW"), std::string::npos) << made.output;
    EXPECT_NE(made.output.find("scan.ppm page 1: PNM, recompressed to LZW"), std::string::npos) << made.output;
    shown = PdfImagesPng(pdf, dir / "lzw");
    ASSERT_EQ(shown.size(), std::size(cases));
    for (size_t i = 6; i < std::size(cases); ++i)
        EXPECT_EQ(ImageDifference(AsRgb(Appearance(cases[i].raster, cases[i].photometric)), shown[i]), "")
            << cases[i].file;
}

TEST(CliImagePages, EveryImageOfAPnmFileIsAPage) {
    TempDir dir;
    // Different sizes, so that swapped pages, or a second image read with the first one's header,
    // cannot pass.
    const Raster first = MakeRaster(60, 40, 1, 8, Pattern), second = MakeRaster(50, 70, 1, 8, Pattern);
    WritePnm(dir / "a.pgm", first);
    WritePnm(dir / "b.pgm", second);
    // Raw PNM images may simply follow one another in a file, each with its own header.
    WriteText(dir / "batch.pgm", ReadText(dir / "a.pgm") + ReadText(dir / "b.pgm"));
    CommandResult made = Zorare("make -q " + Q(dir / "out.pdf") + " " + Q(dir / "batch.pgm"));
    ASSERT_EQ(made.status, 0) << made.output;
    std::vector<Image> shown = PdfImagesPng(dir / "out.pdf", dir / "png");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(ImageDifference(AsRgb(Appearance(first, 1)), shown[0]), "");
    EXPECT_EQ(ImageDifference(AsRgb(Appearance(second, 1)), shown[1]), "");
}

TEST(CliImagePages, DamagedFilesAreRefusedAndTheirNeighboursNamedToo) {
    TempDir dir;
    const Raster grey = MakeRaster(40, 30, 1, 8, Pattern);
    ASSERT_TRUE(WritePng(dir / "whole.png", grey, PNG_COLOR_TYPE_GRAY));
    std::vector<uint8_t> cut = ReadBytes(dir / "whole.png");
    cut.resize(cut.size() - 30); // into its image data
    WriteBytes(dir / "cut.png", cut);
    // The last image data chunk's CRC (before the 12 bytes of IEND) changed.
    std::vector<uint8_t> crc = ReadBytes(dir / "whole.png");
    crc[crc.size() - 13] ^= 0x55;
    WriteBytes(dir / "crc.png", crc);
    // A byte of the image data changed, as its CRC: libpng finds the rows damaged.
    std::vector<uint8_t> rows = ReadBytes(dir / "whole.png");
    rows[rows.size() - 40] ^= 0x55;
    WriteBytes(dir / "rows.png", rows);
    // Palette indices beyond a palette of 4 colours, in an 8-bit image.
    Raster indices = MakeRaster(40, 30, 1, 8, [](int32_t x, int32_t, int32_t) { return uint32_t(x % 6); });
    Raster four = indices;
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) four.colorMap.push_back(uint16_t(i < 4 ? (i * 60 + c * 20) * 257 : 0));
    ASSERT_TRUE(WritePng(dir / "beyond.png", four, PNG_COLOR_TYPE_PALETTE, 0, false, 4));
    WriteText(dir / "short.pgm", "P5\n40 30\n255\n" + std::string(100, '\x30'));
    const struct {
        const char *file;
        const char *reason;
    } cases[] = {
        {"cut.png", "a PNG that libpng cannot read whole: "},
        {"crc.png", "a PNG that libpng cannot read whole: IDAT: CRC error"},
        {"rows.png", "a PNG that libpng cannot read whole: "},
        {"beyond.png", "palette index 4 at (4, 0) lies beyond its 4 colours"},
        {"short.pgm", "a PNM image that cannot be read whole: "},
    };
    std::string all;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        all += " " + Q(dir / c.file);
        CommandResult r = Zorare("make " + Q(dir / "out.pdf") + " " + Q(dir / c.file));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.output.find(dir / c.file + " page 1: cannot be stored: " + c.reason), std::string::npos)
            << r.output;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.pdf"));
    }
    // Together with a good file: every bad one named, nothing written.
    CommandResult r = Zorare("make " + Q(dir / "out.pdf") + " " + Q(dir / "whole.png") + all);
    EXPECT_EQ(r.status, 1);
    for (const auto &c : cases) EXPECT_NE(r.output.find(dir / c.file + " page 1: "), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.pdf"));
    // --force stores the palette indices as they are, with a warning.
    r = Zorare("make --force " + Q(dir / "out.pdf") + " " + Q(dir / "beyond.png"));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("warning: " + dir / "beyond.png" + " page 1: palette index 4"), std::string::npos)
        << r.output;
}

} // namespace
