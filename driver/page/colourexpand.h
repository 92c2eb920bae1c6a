// Colour expansion for images whose samples TIFF cannot show as they are
// stored: palettes over spaces a TIFF ColorMap cannot hold (CMYK, Lab, ICC
// spaces of 1 or 4 components, DeviceN, Separation) expanded to their
// entries, Lab samples in TIFF's CIELab encoding, 16-bit samples in the
// platform's byte order, and how the two values of a 1-bit image show.
// Pure functions over rows; rows are padded to whole bytes, as PDF stores them.
#ifndef ZORARE_COLOUREXPAND_H
#define ZORARE_COLOUREXPAND_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "colorspace.h"

namespace zorare {

// Bytes of one row of width samples of bits each (1, 2, 4, 8 or 16), times
// samples per pixel.
size_t PackedRowBytes(int32_t width, int32_t samples, int32_t bits);

// The palette index of each stored value of an indexed image (bits 1, 2, 4
// or 8): the value through /Decode (empty: [0 2^bits-1]), rounded and kept
// within 0 to highest, as PDF readers clamp an index past the table.
using IndexMap = std::array<uint8_t, 256>;
IndexMap IndexMapOf(int32_t bits, int32_t highest, std::span<const double> decode);

// One row of width indices expanded to their palette entries of components
// bytes each (out: width × components bytes). Entries past the end of
// palette read as 0.
void ExpandIndexedRow(std::span<const uint8_t> row, int32_t width, int32_t bits, const IndexMap &map,
                      std::span<const uint8_t> palette, int32_t components, std::span<uint8_t> out);
// A whole image: out becomes height rows of width × components bytes; rows
// data do not hold stay 0. The number of rows expanded.
int32_t ExpandIndexed(std::string_view data, int32_t width, int32_t height, int32_t bits, const IndexMap &map,
                      std::string_view palette, int32_t components, std::string &out);

// A Lab space's /Range for a* and b* (default -100 to 100 each).
struct LabRange {
    double aMin = -100, aMax = 100, bMin = -100, bMax = 100;
};
// One row of width Lab pixels (bits 1 to 8, or 16 big-endian as PDF stores
// them) in TIFF's CIELab encoding: L* 0 to 100 as 0 to 255, a* and b* as
// signed bytes; for 16 bits L* as 0 to 65535 and a* and b* as signed
// 16-bit values of 256 a step, little-endian. A component is its sample
// through decode (the image's /Decode, 6 numbers) or, when decode is empty,
// through L* 0 to 100 and the range. out: width × 3 bytes (× 6 for 16 bits).
void LabRowToTiff(std::span<const uint8_t> row, int32_t width, int32_t bits, const LabRange &range,
                  std::span<const double> decode, std::span<uint8_t> out);
// A palette over Lab (its entries 3 bytes each, through the range) in
// TIFF's 8-bit CIELab encoding, in place.
void LabPaletteToTiff(std::span<uint8_t> palette, const LabRange &range);

// Swaps each 16-bit sample from PDF's big-endian order to the platform's
// little-endian one, in place.
void SwapSamples16(std::span<uint8_t> data);

// How a colour shows on the page: black, white, or something else.
enum class Shade : uint8_t { Black, White, Other };
// A colour of a device family (grey, RGB, CMYK: the family's photometric
// value tells), its components as bytes 0 to 255. Other families: Other.
Shade ShadeOf(const ColourFamily &family, std::span<const uint8_t> components);

// How the values 0 and 1 of a 1-bit image show.
struct BilevelLook {
    Shade zero = Shade::Black;
    Shade one = Shade::White;
};
// For a 1-bit image of one sample in family (for an indexed image: the
// Indexed family, with its base family and palette of base-sample entries),
// through its /Decode (empty for the default).
BilevelLook BilevelLookOf(const ColourFamily &family, std::span<const double> decode,
                          const ColourFamily *base = nullptr, std::span<const uint8_t> palette = {},
                          int32_t highest = 1);
// The photometric value (MinIsWhite or MinIsBlack) under which bits show as
// the image shows. The bits are the image's samples, or their opposites
// when turned (the codec's bits of JBIG2 and of CCITT with /BlackIs1 false,
// where 1 is black and the samples 0). -1 when the two values do not show
// as black and white: the image needs its colours (a palette).
int32_t BilevelPhotometric(BilevelLook look, bool turned);

} // namespace zorare

#endif
