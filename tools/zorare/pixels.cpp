// Raster operations and recompression into one strip.

#include "pixels.h"

#include <tiffio.h>

#include <cstring>
#include <utility>

#include "memtiff.h"

namespace {

// Unpacks and rearranges decoded images, then hands them to libtiff for packing as one strip.
// RasterSample and SetRasterSample hide the packing of the samples, so splitting, turning and
// widening mostly work pixel by pixel at any depth. Those three build a second raster and move it
// over the caller's at the end, because they still read the old pixels while writing. EncodeStrip
// leaves its raster alone and returns bare strip bytes without the TIFF around them.
constexpr size_t MaxRasterBytes = size_t(1) << 32;

} // namespace

uint32_t RasterSample(const Raster &r, const uint8_t *row, int32_t x, int32_t s) {
    size_t i = size_t(x) * size_t(r.samples) + size_t(s);
    switch (r.bits) {
    case 16: return uint32_t(row[2 * i]) << 8 | row[2 * i + 1];
    case 8: return row[i];
    default: {
        // Example: with 2 bits, sample 5 starts at bit 10, so it lies in byte 1 and is shifted
        // down by 8 - 2 - 2 = 4, then masked with 3.
        size_t bit = i * size_t(r.bits);
        return (row[bit >> 3] >> (8 - r.bits - (bit & 7))) & ((1u << r.bits) - 1);
    }
    }
}

void SetRasterSample(const Raster &r, uint8_t *row, int32_t x, int32_t s, uint32_t v) {
    size_t i = size_t(x) * size_t(r.samples) + size_t(s);
    switch (r.bits) {
    case 16:
        row[2 * i] = uint8_t(v >> 8);
        row[2 * i + 1] = uint8_t(v);
        break;
    case 8: row[i] = uint8_t(v); break;
    default: {
        size_t bit = i * size_t(r.bits);
        // Only ORs bits in: a sample already set keeps its old 1s, and a value of 2^bits or more
        // would spill into its neighbours in the byte.
        row[bit >> 3] |= uint8_t(v << (8 - r.bits - (bit & 7)));
    }
    }
}

bool SplitAlpha(Raster &r, Raster &alpha) {
    // Copying first carries over size, depth, photometric and colour map; only the sample count
    // and the pixels are then replaced.
    Raster colour = r;
    colour.samples = r.samples - 1;
    colour.pixels.assign(colour.RowBytes() * size_t(r.height), 0);
    alpha = Raster{};
    alpha.width = r.width, alpha.height = r.height, alpha.bits = r.bits, alpha.samples = 1;
    alpha.photometric = PHOTOMETRIC_MINISBLACK;
    alpha.pixels.assign(alpha.RowBytes() * size_t(r.height), 0);
    // The largest value of the depth: 255 for 8 bits, 65535 for 16.
    const uint32_t opaque = (1u << r.bits) - 1;
    bool translucent = false;
    for (int32_t y = 0; y < r.height; ++y) {
        const uint8_t *in = r.pixels.data() + size_t(y) * r.RowBytes();
        uint8_t *out = colour.pixels.data() + size_t(y) * colour.RowBytes();
        uint8_t *mask = alpha.pixels.data() + size_t(y) * alpha.RowBytes();
        if (r.bits >= 8) {
            // Whole bytes: copy the colour samples of each pixel, then its alpha.
            const size_t sample = size_t(r.bits / 8), colourBytes = sample * size_t(colour.samples);
            for (int32_t x = 0; x < r.width; ++x) {
                const uint8_t *p = in + size_t(x) * (colourBytes + sample);
                std::memcpy(out + size_t(x) * colourBytes, p, colourBytes);
                std::memcpy(mask + size_t(x) * sample, p + colourBytes, sample);
                translucent = translucent || RasterSample(alpha, mask, x, 0) != opaque;
            }
            continue;
        }
        for (int32_t x = 0; x < r.width; ++x) {
            for (int32_t s = 0; s < colour.samples; ++s) SetRasterSample(colour, out, x, s, RasterSample(r, in, x, s));
            uint32_t a = RasterSample(r, in, x, colour.samples);
            SetRasterSample(alpha, mask, x, 0, a);
            translucent = translucent || a != opaque;
        }
    }
    // Happens whatever the result, so the caller's raster has lost its last sample even when false
    // says the alpha can be dropped.
    r = std::move(colour);
    return translucent;
}

size_t RasterBytes(int32_t width, int32_t height, int32_t bits, int32_t samples) {
    if (width <= 0 || height <= 0) return 0;
    size_t row = (size_t(width) * size_t(bits) * size_t(samples) + 7) / 8;
    // Dividing instead of multiplying keeps the test from overflowing. Example: 40000 × 40000 in
    // 8-bit RGB has rows of 120000 bytes, above 2^32 / 40000 = 107374, so the answer is 0.
    if (row > MaxRasterBytes / size_t(height)) return 0;
    return row * size_t(height);
}

void InvertRaster(Raster &raster) {
    // Every bit turned over turns over samples of any width; a row's padding
    // bits are read by nobody.
    for (uint8_t &b : raster.pixels) b ^= 0xFF;
}

// w and h are the stored size, x and y the shown place; for 5 to 8 the axes swap, so x runs below
// h and y below w. Example: orientation 6 with w = 3, h = 2 shows stored (0, 1) at (0, 0), a
// quarter turn clockwise.
StoredPoint StoredPlace(int32_t orientation, int32_t w, int32_t h, int32_t x, int32_t y) {
    switch (orientation) {
    case 2: return {w - 1 - x, y};
    case 3: return {w - 1 - x, h - 1 - y};
    case 4: return {x, h - 1 - y};
    case 5: return {y, x};
    case 6: return {y, h - 1 - x};
    case 7: return {w - 1 - y, h - 1 - x};
    case 8: return {w - 1 - y, x};
    default: return {x, y};
    }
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
    // Walks the shown pixels and fetches each from its stored place, so every output pixel is
    // written exactly once, as SetRasterSample needs for depths below 8.
    for (int32_t y = 0; y < out.height; ++y) {
        uint8_t *dst = out.pixels.data() + size_t(y) * outRow;
        for (int32_t x = 0; x < out.width; ++x) {
            auto [sx, sy] = StoredPlace(orientation, w, h, x, y);
            const uint8_t *src = raster.pixels.data() + size_t(sy) * inRow;
            for (int32_t s = 0; s < raster.samples; ++s) SetRasterSample(out, dst, x, s, RasterSample(raster, src, sx, s));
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
            SetRasterSample(out, out.pixels.data() + size_t(y) * outRow, x, 0,
                            RasterSample(raster, raster.pixels.data() + size_t(y) * inRow, x, 0));
    // Counted from the map, not from the depth, since the three channels lie one after another and
    // their stride must change. With 2 colours, green moves from 2 and 3 to 16 and 17, blue from 4
    // and 5 to 32 and 33; unused entries stay 0. Pixel indices keep their values.
    const size_t oldEntries = raster.colorMap.size() / 3;
    out.colorMap.assign(3 * 16, 0);
    for (size_t c = 0; c < 3; ++c)
        for (size_t i = 0; i < oldEntries && i < 16; ++i) out.colorMap[c * 16 + i] = raster.colorMap[c * oldEntries + i];
    raster = std::move(out);
}

bool EncodeStrip(const Raster &raster, int32_t compression, std::vector<uint8_t> &strip, std::string &error) {
    MemTiff file;
    // Drops earlier messages, so that the error text below belongs to this encoding.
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
    // These arrays belong to libtiff and are used only before TIFFClose.
    uint64_t *offsets = nullptr, *counts = nullptr;
    ok = ok && TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets) && TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts);
    // An empty strip, or one reaching past the bytes written, counts as failure.
    if (ok && offsets && counts && offsets[0] + counts[0] <= file.size && counts[0] > 0) {
        strip.assign(file.bytes.begin() + ptrdiff_t(offsets[0]), file.bytes.begin() + ptrdiff_t(offsets[0] + counts[0]));
    } else {
        ok = false;
    }
    // The message is taken before closing, which could itself report something.
    if (!ok) error = "recompression failed: " + TiffLastError();
    TIFFClose(tif);
    return ok;
}
