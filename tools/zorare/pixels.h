// Decoded images and what the host does to them before recompressing: turn
// them the right way round, invert MinIsWhite grey, widen 1-bit palettes,
// split off an alpha channel, and encode them as one strip of CCITT G4 or LZW
// with libtiff, or as Flate data with PNG's row filters with libpng.
#ifndef ZORARE_TOOL_PIXELS_H
#define ZORARE_TOOL_PIXELS_H

#include <cstdint>
#include <string>
#include <vector>

// Rows of packed samples, chunky, most significant bit first; rows start on
// a byte. bits is 1, 2, 4, 8 or 16 (16-bit samples big-endian, as PNG and
// PDF store them); samples 1 to 5 (more than one only with 8 or 16 bits).
struct Raster {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits = 0;
    int32_t samples = 0;
    int32_t photometric = 0;
    std::vector<uint16_t> colorMap; // 2^bits reds, greens, blues (palette images)
    std::vector<uint8_t> pixels;
    size_t RowBytes() const { return (size_t(width) * size_t(bits) * size_t(samples) + 7) / 8; }
};

// Bytes the pixels of width × height need, or 0 when that is more than the
// tool decodes (a few GiB).
size_t RasterBytes(int32_t width, int32_t height, int32_t bits, int32_t samples);

// Inverts every sample (1-bit, 4-bit and 8-bit alike: each byte XOR 0xFF).
void InvertRaster(Raster &raster);
// Where the pixel shown at (x, y) of an image stored w × h in a TIFF
// orientation (1 to 8) is stored.
struct StoredPoint {
    int32_t x, y;
};
StoredPoint StoredPlace(int32_t orientation, int32_t w, int32_t h, int32_t x, int32_t y);
// Turns a TIFF orientation (2 to 8) into the top-left one.
void OrientRaster(Raster &raster, int32_t orientation);
// A 1-bit palette image as a 4-bit one with the same colours.
void WidenPalette(Raster &raster);

// Encodes the raster as one strip (TIFF compression 4 or 5) and gives the
// strip's bytes; false with error set.
bool EncodeStrip(const Raster &raster, int32_t compression, std::vector<uint8_t> &strip, std::string &error);

// Encodes the raster as a zlib stream of rows with PNG's filters (PDF's
// /Predictor 15), as libpng writes a PNG's image data: 1 to 4 samples of 8
// or 16 bits, or one of 1, 2 or 4; false with error set.
bool EncodeFlate(const Raster &raster, std::vector<uint8_t> &stream, std::string &error);

// Sample s of pixel x in a row, and setting it (a row of 0s to begin with
// for bits below 8).
uint32_t RasterSample(const Raster &raster, const uint8_t *row, int32_t x, int32_t s);
void SetRasterSample(const Raster &raster, uint8_t *row, int32_t x, int32_t s, uint32_t value);

// Takes the last sample of each pixel out of the raster into alpha (one
// sample a pixel, the raster's bits); true when some pixel is not opaque.
bool SplitAlpha(Raster &raster, Raster &alpha);

#endif
