// JPEG streams through libjpeg: what a header says (size, components,
// density, colour transform, EXIF orientation), decoding for comparisons and
// encoding for samples.
#ifndef ZORARE_TOOL_JPEGIN_H
#define ZORARE_TOOL_JPEGIN_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct JpegInfo {
    int32_t width = 0;
    int32_t height = 0;
    int32_t components = 0;
    int32_t precision = 8;
    bool progressive = false;
    bool arithmetic = false;
    bool rgbWithoutTransform = false; // three components that are RGB, not YCbCr
    bool adobeMarker = false;
    // JFIF density: unit 0 none (aspect only), 1 per inch, 2 per centimetre.
    bool jfif = false;
    int32_t densityUnit = 0;
    int32_t xDensity = 0;
    int32_t yDensity = 0;
    int32_t exifOrientation = 0; // 0 when the stream has none
    // EXIF resolution (0 when none) and its unit (TIFF's: 2 inch, 3 centimetre).
    double exifXResolution = 0, exifYResolution = 0;
    int32_t exifResolutionUnit = 0;
    int32_t adobeTransform = 0;   // the Adobe marker's colour transform
    std::vector<uint8_t> icc;     // the ICC profile of its APP2 markers, joined in order
};

// Reads the header of the JPEG stream in data; false with error set.
bool JpegReadInfo(const uint8_t *data, size_t size, JpegInfo &info, std::string &error);

// Decodes to 8-bit grey (1 component), RGB (3) or CMYK (4) rows, as stored.
bool JpegDecode(const uint8_t *data, size_t size, std::vector<uint8_t> &pixels, int32_t &width, int32_t &height,
                int32_t &components, std::string &error);

// Encodes 8-bit grey or RGB rows as a baseline JFIF stream with a density in
// pixels per inch.
bool JpegEncode(const uint8_t *pixels, int32_t width, int32_t height, int32_t components, int32_t quality,
                int32_t dpi, std::vector<uint8_t> &out, std::string &error);

// True when the bytes begin like a JPEG stream (SOI and a marker).
bool LooksLikeJpeg(const uint8_t *data, size_t size);

// Reads the whole stream with libjpeg, entropy-coded data to the end (at an
// eighth of the size, which spends no time on the inverse DCT); false with
// why naming libjpeg's message for data it finds damaged (a truncated
// stream, corrupt entropy-coded data), warnings included.
bool JpegScan(const uint8_t *data, size_t size, std::string &why);

#endif
