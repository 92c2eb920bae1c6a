// TIFF files of one image in one strip, as extract writes them: the header,
// the directory and its values built directly (little-endian, classic
// offsets), then the strip. libtiff would set up its field table and codec
// for each file, which costs more than writing a small page's bytes.
#ifndef ZORARE_TOOL_TIFFOUT_H
#define ZORARE_TOOL_TIFFOUT_H

#include <cstdint>
#include <string>
#include <vector>

struct StripTiff {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bits = 1;
    uint16_t samples = 1;
    uint16_t compression = 1;
    uint16_t photometric = 0;
    uint16_t orientation = 0;    // 1 to 8, or 0 for none
    bool group3 = false;         // a Group3Options field, of group3Options
    uint32_t group3Options = 0;  // 0: 1-D coding, no fill bits
    uint16_t predictor = 0;      // 2 and up: a Predictor field; 0 or 1 for none
    uint32_t dpi = 0;            // the resolutions, per inch; 0 for none
    uint32_t yDpi = 0;           // the vertical one where it differs; 0: dpi
    std::string description;     // an ImageDescription; empty for none
    // ColorMap: 2^bits reds, then as many greens and blues; empty for none.
    std::vector<uint16_t> colorMap;
    // Colour beyond the photometric value: the chromaticity of CIELab's
    // white (x, y as rationals: numerator, denominator; all 0 for none),
    // the inks of Separated samples (InkSet 0 for none; InkNames each name
    // and its NUL), and an ICC profile (empty for none).
    uint32_t whitePoint[4] = {};
    uint16_t inkSet = 0;
    uint16_t numberOfInks = 0;
    std::string inkNames = {};
    std::string iccProfile = {};
};

// The bytes of the file that come before a strip of stripBytes bytes, into
// head; false when the file would pass the 4 GiB of classic offsets or the
// image cannot be described (no samples, a colour map of another size).
bool StripTiffHead(const StripTiff &image, uint64_t stripBytes, std::vector<uint8_t> &head);

#endif
