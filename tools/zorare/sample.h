// Sample pages drawn in memory and written with libtiff and libjpeg: the
// sample command's files and the benchmark's inputs.
#ifndef ZORARE_TOOL_SAMPLE_H
#define ZORARE_TOOL_SAMPLE_H

#include <cstdint>
#include <string>
#include <vector>

#include "pixels.h"

// A text-like bilevel page (MinIsWhite: 1 is black): lines of words made of
// glyph shapes, different for each seed.
Raster DrawTextPage(int32_t width, int32_t height, uint32_t seed);
// An 8-bit or 4-bit palette chart: coloured blocks and bands.
Raster DrawPalettePage(int32_t width, int32_t height, int32_t bits, uint32_t seed);
// An 8-bit grey page: gradients and rings.
Raster DrawGreyPage(int32_t width, int32_t height);
// An 8-bit RGB page: smooth colour fields with some grain (noise 0 to 255).
Raster DrawColourPage(int32_t width, int32_t height, int32_t noise, uint32_t seed);

// One directory of a TIFF file to write.
struct TiffPageToWrite {
    const Raster *raster = nullptr;
    int32_t compression = 1;
    int32_t rowsPerStrip = 0; // 0: one strip
    int32_t predictor = 1;
    int32_t dpi = 300;
    uint32_t t4Options = 0;
    int32_t jpegQuality = 85; // compression 7; colour is stored as YCbCr
};

// Writes the pages as the directories of one TIFF file.
bool WriteTiffFile(const std::string &path, const std::vector<TiffPageToWrite> &pages, std::string &error);
// Writes one already encoded strip as a one-page (or, called with the same
// TIFF, further) directory: for generating many pages fast.
struct TiffRawPage {
    int32_t width, height, bits, samples, photometric, compression, dpi;
    const std::vector<uint16_t> *colorMap;
    const std::vector<uint8_t> *strip;
};
bool WriteRawTiffFile(const std::string &path, const std::vector<TiffRawPage> &pages, std::string &error);

#endif
