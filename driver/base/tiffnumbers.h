// The TIFF numbers the driver uses: the ids of the page tags, and the
// Compression, PhotometricInterpretation and InkSet values it writes and
// reports.
#ifndef ZORARE_TIFFNUMBERS_H
#define ZORARE_TIFFNUMBERS_H

#include <cstdint>

#include "zorare.h"

namespace tiff {

constexpr int32_t TagImageWidth = 256;
constexpr int32_t TagImageLength = 257;
constexpr int32_t TagBitsPerSample = 258;
constexpr int32_t TagCompression = 259;
constexpr int32_t TagPhotometric = 262;
constexpr int32_t TagFillOrder = 266;
constexpr int32_t TagImageDescription = 270;
constexpr int32_t TagOrientation = 274;
constexpr int32_t TagSamplesPerPixel = 277;
constexpr int32_t TagXResolution = 282;
constexpr int32_t TagYResolution = 283;
constexpr int32_t TagPlanarConfiguration = 284;
constexpr int32_t TagT4Options = 292;
constexpr int32_t TagPredictor = 317;
constexpr int32_t TagWhitePoint = 318;
constexpr int32_t TagColorMap = 320;
constexpr int32_t TagInkSet = 332;
constexpr int32_t TagInkNames = 333;
constexpr int32_t TagNumberOfInks = 334;
constexpr int32_t TagExtraSamples = 338;
constexpr int32_t TagDecode = 433;
constexpr int32_t TagInterColorProfile = 34675;

constexpr int32_t CompressionNone = 1;
constexpr int32_t CompressionCcittRle = 2; // CCITT one-dimensional rows, each begun on a byte
constexpr int32_t CompressionG3 = 3;
constexpr int32_t CompressionG4 = 4;
constexpr int32_t CompressionLzw = 5;
constexpr int32_t CompressionJpeg = 6;
constexpr int32_t CompressionDeflate = 8;
constexpr int32_t CompressionAdobeDeflate = 32946; // the older number of the same data
// The value TIFF writers use for JPEG 2000 data.
constexpr int32_t CompressionJpeg2000 = 34712;

constexpr int32_t PhotometricMinIsWhite = 0;
constexpr int32_t PhotometricMinIsBlack = 1;
constexpr int32_t PhotometricRgb = 2;
constexpr int32_t PhotometricPalette = 3;
constexpr int32_t PhotometricSeparated = 5; // CMYK, or the inks InkSet and InkNames name
constexpr int32_t PhotometricCieLab = 8;    // a* and b* signed
constexpr int32_t PhotometricIccLab = 9;    // a* and b* offset by 128

// InkSet: the inks of Separated samples.
constexpr int32_t InkSetCmyk = 1;
constexpr int32_t InkSetNotCmyk = 2;

constexpr int32_t PredictorNone = 1;
constexpr int32_t PredictorHorizontal = 2;
constexpr int32_t PredictorPngFirst = 10; // PNG row filters as /DecodeParms numbers them
constexpr int32_t PredictorPngLast = 15;

constexpr int32_t ExtraSampleAssociatedAlpha = 1;
constexpr int32_t ExtraSampleUnassociatedAlpha = 2;
// The host's value for colour JPEG pages, which the catalogue offers and the
// reader reports; not TIFF's RGB.
constexpr int32_t PhotometricColourJpeg = ZORARE_PHOTOMETRIC_COLOUR_JPEG;

} // namespace tiff

#endif
