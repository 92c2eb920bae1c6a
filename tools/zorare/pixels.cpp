// Raster operations and recompression into one strip.

#include "pixels.h"

#include <tiffio.h>

#include <utility>

#include "memtiff.h"

namespace {

// Reads and writes packed pixels one at a time, and builds on that to turn an image or widen its
// palette before EncodeStrip compresses it through an in-memory TIFF. OrientRaster and
// WidenPalette fill a second raster and move it over the first at the end, because their loops
// still read the old pixels. This limit, 4 GiB, is the most pixel data RasterBytes accepts.
constexpr size_t MaxRasterBytes = size_t(1) << 32;

uint32_t GetPixel(const Raster &r, const uint8_t *row, int32_t x) {
    switch (r.bits) {
    case 1:
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
        return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
    default: {
        // The first sample ends up highest: 0x10, 0x20, 0x30 become 0x102030. SetPixel takes the
        // value apart from the last sample back.
        const uint8_t *p = row + size_t(x) * size_t(r.samples);
        uint32_t v = 0;
        for (int32_t s = 0; s < r.samples; ++s) v = (v << 8) | p[s];
        return v;
    }
    }
}

void SetPixel(const Raster &r, uint8_t *row, int32_t x, uint32_t v) {
    switch (r.bits) {
    case 1:
        // Bits are only added, here and for 4 bits, so the row must start out zero; both callers
        // clear the new pixels first.
        if (v) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
        break;
    case 4:
        row[x >> 1] |= uint8_t((x & 1) ? v : v << 4);
        break;
    default: {
        uint8_t *p = row + size_t(x) * size_t(r.samples);
        for (int32_t s = r.samples - 1; s >= 0; --s, v >>= 8) p[s] = uint8_t(v);
    }
    }
}

} // namespace

size_t RasterBytes(int32_t width, int32_t height, int32_t bits, int32_t samples) {
    if (width <= 0 || height <= 0) return 0;
    size_t row = (size_t(width) * size_t(bits) * size_t(samples) + 7) / 8;
    // Dividing the limit avoids an overflow in the product. At height 65536 a row may have up to
    // 65536 bytes, which makes exactly 2^32.
    if (row > MaxRasterBytes / size_t(height)) return 0;
    return row * size_t(height);
}

void InvertRaster(Raster &raster) {
    for (uint8_t &b : raster.pixels) b ^= 0xFF;
}

void OrientRaster(Raster &raster, int32_t orientation) {
    if (orientation < 2 || orientation > 8) return;
    const int32_t w = raster.width, h = raster.height;
    const bool swap = orientation >= 5;
    Raster out = raster;
    out.width = swap ? h : w;
    out.height = swap ? w : h;
    out.pixels.assign(out.RowBytes() * size_t(out.height), 0);
    const size_t inRow = raster.RowBytes(), outRow = out.RowBytes();
    for (int32_t y = 0; y < out.height; ++y) {
        uint8_t *dst = out.pixels.data() + size_t(y) * outRow;
        for (int32_t x = 0; x < out.width; ++x) {
            // The mapping runs from output to input, so each output pixel is set once. With
            // orientation 6, a 3 by 2 image becomes 2 by 3, and its (0, 0) comes from stored (0,
            // 1), the bottom-left: a clockwise quarter turn.
            int32_t sx = x, sy = y; // where the visual pixel (x, y) is stored
            switch (orientation) {
            case 2: sx = w - 1 - x; break;
            case 3: sx = w - 1 - x, sy = h - 1 - y; break;
            case 4: sy = h - 1 - y; break;
            case 5: sx = y, sy = x; break;
            case 6: sx = y, sy = h - 1 - x; break;
            case 7: sx = w - 1 - y, sy = h - 1 - x; break;
            case 8: sx = w - 1 - y, sy = x; break;
            }
            SetPixel(out, dst, x, GetPixel(raster, raster.pixels.data() + size_t(sy) * inRow, sx));
        }
    }
    raster = std::move(out);
}

void WidenPalette(Raster &raster) {
    Raster out = raster;
    out.bits = 4;
    out.pixels.assign(out.RowBytes() * size_t(out.height), 0);
    const size_t inRow = raster.RowBytes(), outRow = out.RowBytes();
    for (int32_t y = 0; y < raster.height; ++y)
        for (int32_t x = 0; x < raster.width; ++x)
            SetPixel(out, out.pixels.data() + size_t(y) * outRow, x,
                     GetPixel(raster, raster.pixels.data() + size_t(y) * inRow, x));
    // Pixel values 0 and 1 stay the same, but the channels now start 16 entries apart; in a map of
    // 2 colours the second green moves from index 3 to 17.
    const size_t oldEntries = raster.colorMap.size() / 3;
    out.colorMap.assign(3 * 16, 0);
    for (size_t c = 0; c < 3; ++c)
        for (size_t i = 0; i < oldEntries && i < 16; ++i) out.colorMap[c * 16 + i] = raster.colorMap[c * oldEntries + i];
    raster = std::move(out);
}

bool EncodeStrip(const Raster &raster, int32_t compression, std::vector<uint8_t> &strip, std::string &error) {
    MemTiff file;
    TiffClearError();
    TIFF *tif = MemTiffOpenWrite(file);
    if (!tif) {
        error = "cannot start the recompression: " + TiffLastError();
        return false;
    }
    bool ok = SetImageFields(tif, {.width = uint32_t(raster.width),
                                   .height = uint32_t(raster.height),
                                   .bits = uint16_t(raster.bits),
                                   .samples = uint16_t(raster.samples),
                                   .compression = uint16_t(compression),
                                   .photometric = uint16_t(raster.photometric)});
    if (ok && raster.photometric == PHOTOMETRIC_PALETTE) ok = SetColorMap(tif, raster.colorMap, raster.bits);
    ok = ok && TIFFWriteEncodedStrip(tif, 0, const_cast<uint8_t *>(raster.pixels.data()),
                                     tmsize_t(raster.pixels.size())) >= 0;
    uint64_t *offsets = nullptr, *counts = nullptr;
    ok = ok && TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets) && TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts);
    // The buffer can be larger than what was written, so the strip is checked against size, not
    // bytes.size(). Both arrays belong to tif, so the copy must come before TIFFClose.
    if (ok && offsets && counts && offsets[0] + counts[0] <= file.size && counts[0] > 0) {
        strip.assign(file.bytes.begin() + ptrdiff_t(offsets[0]), file.bytes.begin() + ptrdiff_t(offsets[0] + counts[0]));
    } else {
        ok = false;
    }
    // The message is taken before TIFFClose, which may report more and replace it.
    if (!ok) error = "recompression failed: " + TiffLastError();
    TIFFClose(tif);
    return ok;
}
