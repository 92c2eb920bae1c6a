// JPEG-in-TIFF in several strips or tiles, as tiffcp -c jpeg writes it: make
// joins it into one JPEG stream without decoding, the PDF holds that stream
// as extract gives it back, strips keep their coded bytes, and the page
// shows the pixels of its stored blocks.

#include <gtest/gtest.h>

#include "cli_helpers.h"

namespace {

uint32_t Photo(int32_t x, int32_t y, int32_t c) { return uint32_t(x * 2 + y * 3 + c * 60 + (x * y) % 17); }

// The JPEG stream of every strip or tile, the JPEGTables joined to it, and
// where each lies on the page.
struct Block {
    std::vector<uint8_t> jpeg;
    uint32_t x = 0, y = 0;
};

std::vector<Block> StoredBlocks(const std::string &path) {
    std::vector<Block> blocks;
    TIFF *tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return blocks;
    uint32_t width = 0, tw = 0, th = 0, rows = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    const bool tiled = TIFFIsTiled(tif);
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
    TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rows);
    uint8_t *tables = nullptr;
    uint32_t tableBytes = 0;
    TIFFGetField(tif, TIFFTAG_JPEGTABLES, &tableBytes, &tables);
    uint64_t *counts = nullptr;
    TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts);
    const uint32_t n = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    const uint32_t across = tiled ? (width + tw - 1) / tw : 1;
    for (uint32_t i = 0; i < n; ++i) {
        std::vector<uint8_t> raw(size_t(counts[i]));
        tmsize_t got = tiled ? TIFFReadRawTile(tif, i, raw.data(), tmsize_t(raw.size()))
                             : TIFFReadRawStrip(tif, i, raw.data(), tmsize_t(raw.size()));
        EXPECT_EQ(got, tmsize_t(raw.size()));
        Block b;
        b.jpeg.assign(tables, tables + tableBytes - 2);
        b.jpeg.insert(b.jpeg.end(), raw.begin() + 2, raw.end());
        b.x = tiled ? i % across * tw : 0;
        b.y = tiled ? i / across * th : i * rows;
        blocks.push_back(std::move(b));
    }
    TIFFClose(tif);
    return blocks;
}

// The entropy-coded data of a one-scan stream: after the SOS segment, up to
// the EOI.
std::vector<uint8_t> ScanData(const std::vector<uint8_t> &jpeg) {
    for (size_t at = 2; at + 4 < jpeg.size();) {
        size_t length = size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        if (jpeg[at + 1] == 0xDA)
            return std::vector<uint8_t>(jpeg.begin() + std::ptrdiff_t(at + 2 + length), jpeg.end() - 2);
        at += 2 + length;
    }
    return {};
}

// Decoded by djpeg without fancy upsampling, which would blend chroma across
// block edges: every pixel then follows from its own block's coefficients.
Image Decode(const std::vector<uint8_t> &jpeg, const std::string &folder) {
    WriteBytes(folder + "/in.jpg", jpeg);
    if (Run("djpeg -nosmooth -pnm -outfile " + Q(folder + "/out.pnm") + " " + Q(folder + "/in.jpg")).status != 0)
        return {};
    return ReadPnm(folder + "/out.pnm");
}

// The page as its blocks show it, each decoded on its own and placed.
Image Assemble(const std::vector<Block> &blocks, int32_t width, int32_t height, const std::string &folder) {
    Image page{width, height, 0, {}};
    for (const Block &b : blocks) {
        Image part = Decode(b.jpeg, folder);
        if (part.channels == 0) return {};
        page.channels = part.channels;
        page.pixels.resize(size_t(width) * size_t(height) * size_t(part.channels));
        for (int32_t y = 0; y < part.height && int32_t(b.y) + y < height; ++y)
            for (int32_t x = 0; x < part.width && int32_t(b.x) + x < width; ++x)
                for (int32_t c = 0; c < part.channels; ++c)
                    page.pixels[(size_t(b.y + uint32_t(y)) * size_t(width) + b.x + uint32_t(x)) * size_t(part.channels) +
                                size_t(c)] = part.pixels[(size_t(y) * size_t(part.width) + size_t(x)) *
                                                             size_t(part.channels) + size_t(c)];
    }
    return page;
}

TEST(CliJpegJoin, StripsAndTilesBecomeOneStreamWithoutDecoding) {
    if (!HaveTool("tiffcp") || !HaveTool("djpeg")) GTEST_SKIP() << "needs tiffcp and djpeg";
    TempDir dir;
    const struct {
        const char *name;
        int32_t samples;
        const char *layout; // tiffcp's options
    } cases[] = {
        {"grey in strips of 16 rows", 1, "-r 16"},
        {"colour in strips of 32 rows", 3, "-r 32"},
        {"grey in tiles of 32", 1, "-t -w 32 -l 32"},
        {"colour in tiles of 48 by 32", 3, "-t -w 48 -l 32"},
    };
    const int32_t width = 150, height = 100; // no whole number of MCUs, strips or tiles
    std::string inputs;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string plain = dir / ("plain-" + std::to_string(i) + ".tif");
        const std::string path = dir / ("in-" + std::to_string(i) + ".tif");
        ASSERT_TRUE(WriteTiff(plain, {TiffFixture{MakeRaster(width, height, cases[i].samples, 8, Photo),
                                                  cases[i].samples == 3 ? 2 : 1, COMPRESSION_NONE}}));
        ASSERT_EQ(::Run("tiffcp -c jpeg " + std::string(cases[i].layout) + " " + Q(plain) + " " + Q(path)).status, 0);
        inputs += " " + Q(path);
    }
    const std::string pdf = dir / "out.pdf";
    CommandResult made = Zorare("make " + Q(pdf) + inputs);
    ASSERT_EQ(made.status, 0) << made.output;
    EXPECT_NE(made.output.find("4 pages (4 passed through, 0 recompressed)"), std::string::npos) << made.output;
    EXPECT_NE(::Run("qpdf --check " + Q(pdf)).output.find("No syntax or stream encoding errors"), std::string::npos);
    ASSERT_EQ(Zorare("extract -q " + Q(pdf) + " " + Q(dir / "pages")).status, 0);
    ASSERT_EQ(::Run("pdfimages -all " + Q(pdf) + " " + Q(dir / "all")).status, 0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string number = std::to_string(i + 1);
        const std::vector<uint8_t> joined = ReadBytes(dir / ("pages/page-000" + number + ".jpg"));
        // The PDF holds the very stream that extract gives back.
        EXPECT_EQ(ReadBytes(dir / ("all-00" + std::to_string(i) + ".jpg")), joined);
        const std::vector<Block> blocks = StoredBlocks(dir / ("in-" + std::to_string(i) + ".tif"));
        ASSERT_GT(blocks.size(), 1u);
        if (std::string(cases[i].layout).find("-t") == std::string::npos) {
            // Strips: their coded bytes, in order, between restart markers.
            std::vector<uint8_t> data;
            for (size_t k = 0; k < blocks.size(); ++k) {
                if (k > 0) data.insert(data.end(), {0xFF, uint8_t(0xD0 + (k - 1) % 8)});
                const std::vector<uint8_t> scan = ScanData(blocks[k].jpeg);
                data.insert(data.end(), scan.begin(), scan.end());
            }
            EXPECT_EQ(ScanData(joined), data);
        }
        const Image shown = Decode(joined, dir.path());
        ASSERT_EQ(shown.width, width);
        ASSERT_EQ(shown.height, height);
        EXPECT_EQ(ImageDifference(Assemble(blocks, width, height, dir.path()), shown), "");
        // Grey has no chroma to upsample: the page is what libtiff decodes.
        if (cases[i].samples == 1) {
            CommandResult same = Zorare("compare " + Q(dir / ("in-" + std::to_string(i) + ".tif")) + " " +
                                        Q(dir / ("pages/page-000" + number + ".jpg")));
            EXPECT_EQ(same.status, 0) << same.output;
        }
    }
}

} // namespace
