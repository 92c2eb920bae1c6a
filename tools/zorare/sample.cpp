// Sample pages: drawing, writing TIFF files, and the sample command.

#include "sample.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "commands.h"
#include "jpegin.h"
#include "memtiff.h"
#include "report.h"

namespace {

// A xorshift generator: the same seed gives the same numbers, so a sample page comes out alike on
// each run. A state of zero would stay zero for good; the constant added in the constructor keeps
// seed 0 from starting there.
struct Random {
    uint32_t state;
    explicit Random(uint32_t seed) : state(seed * 2654435761u + 0x9E3779B9u) {}
    uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // n must not be 0, as it divides. The result is 0 to n - 1.
    uint32_t Below(uint32_t n) { return Next() % n; }
};

Raster Blank(int32_t width, int32_t height, int32_t bits, int32_t samples, int32_t photometric) {
    Raster r;
    r.width = width;
    r.height = height;
    r.bits = bits;
    r.samples = samples;
    r.photometric = photometric;
    r.pixels.assign(r.RowBytes() * size_t(height), 0);
    return r;
}

// Points outside the raster are ignored, so callers need not clip. Bits are only ever set, which
// relies on Blank's zeros. The leftmost pixel is the highest bit: x = 10 is byte 1, mask 0x20.
void SetBit(Raster &r, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= r.width || y >= r.height) return;
    r.pixels[size_t(y) * r.RowBytes() + size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));
}

// Unlike SetBit this checks no bounds: x and y must lie inside the raster. A depth other than 8 is
// packed as 4 bits, the even x in the high half of the byte and the other half kept: x = 5 is the
// low half of byte 2.
void SetIndex(Raster &r, int32_t x, int32_t y, uint8_t v) {
    uint8_t *row = r.pixels.data() + size_t(y) * r.RowBytes();
    if (r.bits == 8)
        row[x] = v;
    else
        row[x >> 1] = uint8_t((x & 1) ? (row[x >> 1] & 0xF0) | (v & 15) : (row[x >> 1] & 0x0F) | (v << 4));
}

// A 5 × 7 cell glyph as 35 bits, with a stem or a bar on most cells' rows so
// that shapes read as letters rather than noise.
uint64_t Glyph(Random &random) {
    uint64_t bits = 0;
    uint32_t stems = random.Next();
    for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 5; ++col) {
            // The low five bits of stems choose columns. The outer columns need only their own
            // bit, the inner three also bit 8, so inner strokes are rarer.
            bool stem = (stems >> col) & 1 && (col == 0 || col == 4 || (stems >> 8) & 1);
            // Bars lie only on the top, middle and bottom rows, chosen by bits 12, 15 and 18.
            bool bar = (row == 0 || row == 3 || row == 6) && ((stems >> (12 + row)) & 1);
            if (stem || bar) bits |= uint64_t(1) << (row * 5 + col);
        }
    // A glyph with neither stem nor bar would leave a hole in a word; it becomes 0x1F, a bar
    // across the top row.
    return bits ? bits : 0x1F;
}

} // namespace

// The glyphs come from a fixed seed of their own, so every text page has the same 64 shapes; the
// caller's seed decides only the line lengths, word lengths and the choice of glyphs.
Raster DrawTextPage(int32_t width, int32_t height, uint32_t seed) {
    Raster r = Blank(width, height, 1, 1, PHOTOMETRIC_MINISWHITE);
    Random glyphRandom(7);
    uint64_t glyphs[64];
    for (uint64_t &g : glyphs) g = Glyph(glyphRandom);
    Random random(seed);
    // A glyph cell is 5 wide in an advance of 6, which leaves a blank column between letters. At
    // width 2550 the scale is 4, the advance 24, the line height 48 and the margin 150.
    const int32_t scale = std::max(1, width / 600), advance = 6 * scale, lineHeight = 12 * scale;
    const int32_t margin = width / 17, right = width - margin, bottom = height - margin;
    for (int32_t top = margin; top + 7 * scale < bottom; top += lineHeight) {
        int32_t x = margin;
        // About one line in nine ends early at a random point, as the last line of a paragraph
        // does.
        int32_t end = random.Below(9) == 0 ? margin + int32_t(random.Below(uint32_t(right - margin))) : right;
        while (x < end) {
            int32_t letters = 2 + int32_t(random.Below(8));
            // Words are not split: the first that does not fit before end closes the line.
            if (x + letters * advance > end) break;
            for (int32_t k = 0; k < letters; ++k, x += advance) {
                uint64_t g = glyphs[random.Below(64)];
                for (int row = 0; row < 7; ++row)
                    for (int col = 0; col < 5; ++col)
                        if ((g >> (row * 5 + col)) & 1)
                            for (int32_t dy = 0; dy < scale; ++dy)
                                for (int32_t dx = 0; dx < scale; ++dx)
                                    SetBit(r, x + col * scale + dx, top + row * scale + dy);
            }
            x += advance;
        }
    }
    return r;
}

// bits should be 4 or 8, the two packings that SetIndex writes. Each block of the page gets one
// random palette entry, except in the rows of blocks that hold a ramp.
Raster DrawPalettePage(int32_t width, int32_t height, int32_t bits, uint32_t seed) {
    Raster r = Blank(width, height, bits, 1, PHOTOMETRIC_PALETTE);
    const size_t entries = size_t(1) << bits;
    r.colorMap.assign(3 * entries, 0);
    for (size_t i = 0; i < entries; ++i) {
        // Colours around a hue circle, kept as 8-bit values times 257.
        double h = double(i) / double(entries) * 6.0;
        // h runs from 0 to just under 6: its whole part picks the sector, its fraction the blend.
        // Of 256 entries, entry 64 has h = 1.5, so sector 1 with up and down both 127, which gives
        // 127, 255, 0.
        int sector = int(h);
        double f = h - sector;
        uint8_t up = uint8_t(255 * f), down = uint8_t(255 * (1 - f));
        uint8_t rgb[6][3] = {{255, up, 0}, {down, 255, 0}, {0, 255, up}, {0, down, 255}, {up, 0, 255}, {255, 0, down}};
        // TIFF's colour map holds all reds, then all greens, then all blues, in 16 bits. Times 257
        // repeats the byte in both halves, so that 255 becomes 65535.
        for (size_t c = 0; c < 3; ++c) r.colorMap[c * entries + i] = uint16_t(rgb[sector % 6][c] * 257);
    }
    Random random(seed);
    const int32_t block = std::max(8, width / 24);
    // One more column and row than whole blocks, for the part blocks at the right and bottom
    // edges. A 1200 × 900 page has blocks of 50 and a table of 25 × 19.
    std::vector<uint8_t> colours(size_t((width / block + 1) * (height / block + 1)));
    for (uint8_t &c : colours) c = uint8_t(random.Below(uint32_t(entries)));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // Every fourth row of blocks is a ramp through the whole palette from left to right:
            // with 256 entries at width 1200, x = 1199 gives index 255.
            uint8_t v = (y / block) % 4 == 3 ? uint8_t(x * int32_t(entries) / width)
                                             : colours[size_t((y / block) * (width / block + 1) + x / block)];
            SetIndex(r, x, y, v);
        }
    return r;
}

Raster DrawGreyPage(int32_t width, int32_t height) {
    Raster r = Blank(width, height, 8, 1, PHOTOMETRIC_MINISBLACK);
    const int32_t cx = width / 2, cy = height / 2;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // The square of the distance from the centre, in 64 bits because squares of large
            // coordinates overflow 32.
            int64_t d2 = int64_t(x - cx) * (x - cx) + int64_t(y - cy) * (y - cy);
            // Steps of equal size in the squared distance make rings that grow thinner outwards.
            // At width 1200 a step is 4801, so the first edge is about 69 pixels from the centre
            // and the second about 98.
            uint8_t ring = (d2 / (width * 4 + 1)) % 2 ? 40 : 0;
            // The ramp reaches at most 214 and a ring adds 40, so the sum of 254 still fits the
            // byte.
            r.pixels[size_t(y) * r.RowBytes() + size_t(x)] = uint8_t(x * 215 / width + ring);
        }
    return r;
}

Raster DrawColourPage(int32_t width, int32_t height, int32_t noise, uint32_t seed) {
    Raster r = Blank(width, height, 8, 3, PHOTOMETRIC_RGB);
    Random random(seed);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t *row = r.pixels.data() + size_t(y) * r.RowBytes();
        for (int32_t x = 0; x < width; ++x) {
            // One value for all three samples, so the grain changes brightness rather than hue. A
            // noise of 24 gives -12 to 11; with 0 nothing is drawn from random and the seed has no
            // effect.
            int32_t grain = noise ? int32_t(random.Below(uint32_t(noise))) - noise / 2 : 0;
            // Red rises to the right, green downwards, and blue in diagonal bands that start again
            // from 0 where x + y reaches 1792.
            int32_t v[3] = {x * 255 / width, y * 255 / height, ((x + y) / 7) % 256};
            // Clamped, because grain at the dark or bright end would otherwise wrap round to the
            // opposite one.
            for (int c = 0; c < 3; ++c) row[3 * x + c] = uint8_t(std::clamp(v[c] + grain, 0, 255));
        }
    }
    return r;
}

namespace {

// Opens path for writing and calls page(tif, i) for each of count
// directories, each then written; false with error set.
template <typename F> bool WriteDirectories(const std::string &path, size_t count, F page, std::string &error) {
    TiffClearError();
    TIFF *tif = TIFFOpen(path.c_str(), "w");
    if (!tif) {
        error = "cannot create " + path + ": " + TiffLastError();
        return false;
    }
    bool ok = true;
    // page sets the fields and writes the strips of the current directory; TIFFWriteDirectory then
    // ends it and begins an empty one. The first failure stops the loop.
    for (size_t i = 0; ok && i < count; ++i) ok = page(tif, i) && TIFFWriteDirectory(tif);
    if (!ok) error = "cannot write " + path + ": " + TiffLastError();
    TIFFClose(tif);
    return ok;
}

} // namespace

// The rasters are only pointed to by the descriptions and must stay alive until this returns.
bool WriteTiffFile(const std::string &path, const std::vector<TiffPageToWrite> &pages, std::string &error) {
    return WriteDirectories(path, pages.size(), [&](TIFF *tif, size_t i) {
        const TiffPageToWrite &desc = pages[i];
        const Raster &r = *desc.raster;
        const bool ycbcr = desc.compression == COMPRESSION_JPEG && r.samples == 3;
        // No rowsPerStrip means the whole page in one strip.
        const uint32_t rows = desc.rowsPerStrip > 0 ? uint32_t(desc.rowsPerStrip) : uint32_t(r.height);
        bool ok = SetImageFields(tif, {.width = uint32_t(r.width),
                                       .height = uint32_t(r.height),
                                       .bits = uint16_t(r.bits),
                                       .samples = uint16_t(r.samples),
                                       .compression = uint16_t(desc.compression),
                                       .photometric = uint16_t(ycbcr ? PHOTOMETRIC_YCBCR : r.photometric),
                                       .rowsPerStrip = rows,
                                       .dpi = float(desc.dpi)});
        // The predictor tag belongs to the codec, so libtiff accepts it only once the compression
        // is set. With a compression other than LZW, desc.predictor is ignored here.
        if (ok && desc.compression == COMPRESSION_LZW && desc.predictor > 1)
            ok = TIFFSetField(tif, TIFFTAG_PREDICTOR, uint16_t(desc.predictor));
        if (ok && desc.compression == COMPRESSION_CCITTFAX3)
            ok = TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, desc.t4Options);
        if (ok && desc.compression == COMPRESSION_JPEG) {
            ok = TIFFSetField(tif, TIFFTAG_JPEGQUALITY, desc.jpegQuality);
            // Lets libtiff take RGB rows and convert them itself; without it the raster's bytes
            // would be taken for YCbCr already.
            if (ok && ycbcr) ok = TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        }
        if (ok && r.photometric == PHOTOMETRIC_PALETTE) ok = SetColorMap(tif, r.colorMap, r.bits);
        const size_t rowBytes = r.RowBytes();
        for (uint32_t y = 0, strip = 0; ok && y < uint32_t(r.height); y += rows, ++strip) {
            // The last strip may be shorter: 900 rows in strips of 64 make 15 strips, the last of
            // 4 rows.
            uint32_t n = std::min(rows, uint32_t(r.height) - y);
            ok = TIFFWriteEncodedStrip(tif, strip, const_cast<uint8_t *>(r.pixels.data() + y * rowBytes),
                                       tmsize_t(n * rowBytes)) >= 0;
        }
        return ok;
    }, error);
}

// The strip's bytes go into the file as they are, with no encoder run, so each page is a single
// strip and its fields must describe how those bytes were compressed.
bool WriteRawTiffFile(const std::string &path, const std::vector<TiffRawPage> &pages, std::string &error) {
    return WriteDirectories(path, pages.size(), [&](TIFF *tif, size_t i) {
        const TiffRawPage &p = pages[i];
        bool ok = SetImageFields(tif, {.width = uint32_t(p.width),
                                       .height = uint32_t(p.height),
                                       .bits = uint16_t(p.bits),
                                       .samples = uint16_t(p.samples),
                                       .compression = uint16_t(p.compression),
                                       .photometric = uint16_t(p.photometric),
                                       .dpi = float(p.dpi)});
        if (ok && p.colorMap && !p.colorMap->empty()) ok = SetColorMap(tif, *p.colorMap, p.bits);
        return ok && TIFFWriteRawStrip(tif, 0, const_cast<uint8_t *>(p.strip->data()), tmsize_t(p.strip->size())) >= 0;
    }, error);
}

int RunSample(const std::string &outputDir) {
    std::error_code ec;
    std::filesystem::create_directories(outputDir, ec);
    // create_directories returns false for a folder that already exists, so its result is not
    // used; the error code and a look at the path decide instead.
    if (ec || !std::filesystem::is_directory(outputDir)) {
        Error(outputDir + ": cannot create the folder");
        return 1;
    }
    const std::string dir = outputDir + "/";
    std::string error;
    Raster text = DrawTextPage(2550, 3300, 1);
    Raster fax = DrawTextPage(1728, 2200, 2);
    Raster palette = DrawPalettePage(1200, 900, 8, 3);
    Raster grey = DrawGreyPage(1200, 900);
    Raster colour = DrawColourPage(1200, 900, 24, 4);
    // Each desc points to one of the rasters above, which live to the end of the function. The
    // colour raster serves two files, the JPEG and the strips.
    struct File {
        const char *name;
        TiffPageToWrite desc; // desc.compression JPEG (7) with jpeg set: a JPEG file instead
        bool jpeg;
        const char *what;
    } files[] = {
        {"01-text-g4.tif", {&text, COMPRESSION_CCITTFAX4, 0, 1, 300}, false, "a text page, CCITT G4 (passed through)"},
        {"02-fax-g3.tif", {&fax, COMPRESSION_CCITTFAX3, 0, 1, 200}, false, "a fax page, 1-D CCITT G3 (passed through)"},
        {"03-chart-palette-lzw.tif", {&palette, COMPRESSION_LZW, 0, 1, 150}, false,
         "an 8-bit palette chart, LZW (passed through)"},
        {"04-grey-lzw.tif", {&grey, COMPRESSION_LZW, 0, 1, 150}, false, "an 8-bit grey page, LZW (passed through)"},
        {"05-photo.jpg", {&colour, COMPRESSION_JPEG, 0, 1, 150}, true, "a colour photo, JPEG file (passed through)"},
        {"06-colour-strips.tif", {&colour, COMPRESSION_LZW, 64, PREDICTOR_HORIZONTAL, 150}, false,
         "a colour page in 64-row strips, LZW with a predictor (recompressed)"},
    };
    for (const File &f : files) {
        bool ok = true;
        if (f.jpeg) {
            std::vector<uint8_t> jpeg;
            const Raster &r = *f.desc.raster;
            ok = JpegEncode(r.pixels.data(), r.width, r.height, r.samples, 85, f.desc.dpi, jpeg, error);
            // Opened only after the encoding succeeded, so a failed encoding creates no file and
            // keeps its own error text.
            FILE *out = ok ? std::fopen((dir + f.name).c_str(), "wb") : nullptr;
            if (ok && !(out && std::fwrite(jpeg.data(), 1, jpeg.size(), out) == jpeg.size())) {
                ok = false;
                error = dir + f.name + ": cannot write it";
            }
            // fclose writes out what is still buffered, so a full disk may show only here. The
            // file is closed after a short write too, and the test of ok then keeps the first
            // error.
            if (out && std::fclose(out) != 0 && ok) {
                ok = false;
                error = dir + f.name + ": cannot write it";
            }
        } else {
            ok = WriteTiffFile(dir + f.name, {f.desc}, error);
        }
        if (!ok) {
            Error(error);
            return 1;
        }
        // The list of files goes to standard output, apart from the messages on standard error,
        // and each name is printed only once its file is complete.
        if (!Quiet()) std::printf("%s%s: %s\n", dir.c_str(), f.name, f.what);
    }
    return 0;
}
