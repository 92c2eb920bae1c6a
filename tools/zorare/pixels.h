// Decoded images and what the host does to them before recompressing: turn
// them the right way round, invert MinIsWhite grey, widen 1-bit palettes,
// and encode them as one strip of CCITT G4 or LZW with libtiff.
#ifndef ZORARE_TOOL_PIXELS_H
#define ZORARE_TOOL_PIXELS_H

#include <cstdint>
#include <string>
#include <vector>

// Rows of packed samples, chunky, most significant bit first; rows start on
// a byte. bits is 1, 4 or 8; samples 1 or 3 (3 only with 8 bits).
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
// Turns a TIFF orientation (2 to 8) into the top-left one.
void OrientRaster(Raster &raster, int32_t orientation);
// A 1-bit palette image as a 4-bit one with the same colours.
void WidenPalette(Raster &raster);

// Encodes the raster as one strip (TIFF compression 4 or 5) and gives the
// strip's bytes; false with error set.
bool EncodeStrip(const Raster &raster, int32_t compression, std::vector<uint8_t> &strip, std::string &error);

#endif
