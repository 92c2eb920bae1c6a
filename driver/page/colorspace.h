// Colour spaces and decode arrays of images read from other producers'
// documents: how many samples a pixel has, which TIFF photometric value
// describes them, and when a decode array or /BlackIs1 turns that value over.
#ifndef ZORARE_COLORSPACE_H
#define ZORARE_COLORSPACE_H

#include <cstdint>
#include <span>
#include <string_view>

#include "../base/tiffnumbers.h"

namespace zorare {

using tiff::PhotometricMinIsBlack;
using tiff::PhotometricMinIsWhite;
using tiff::PhotometricPalette;
using tiff::PhotometricRgb;
using tiff::PhotometricSeparated;
using tiff::PhotometricCieLab;

enum class ColourKind : int32_t {
    Device,     // samples and photometric as the table gives them
    Iccbased,   // samples from the profile stream's /N
    Indexed,    // a base space, the highest index and a lookup table
    Lab,        // L*, a* and b*, delivered in TIFF's CIELab encoding
    Separation, // one ink, named
    DeviceN,    // inks named by an array
    Refused,    // a space whose samples a TIFF reader cannot show as they are
};

struct ColourFamily {
    std::string_view name;         // as a colour space name or an array's first element
    std::string_view abbreviation; // inline images' short name; empty when none
    ColourKind kind;
    int32_t samples;
    int32_t photometric;
};

constexpr ColourFamily ColourFamilies[] = {
    {"DeviceGray", "G", ColourKind::Device, 1, PhotometricMinIsBlack},
    {"CalGray", "", ColourKind::Device, 1, PhotometricMinIsBlack},
    {"DeviceRGB", "RGB", ColourKind::Device, 3, PhotometricRgb},
    {"CalRGB", "", ColourKind::Device, 3, PhotometricRgb},
    {"DeviceCMYK", "CMYK", ColourKind::Device, 4, PhotometricSeparated},
    {"ICCBased", "", ColourKind::Iccbased, 0, 0},
    {"Indexed", "I", ColourKind::Indexed, 1, PhotometricPalette},
    {"Lab", "", ColourKind::Lab, 3, PhotometricCieLab},
    {"Separation", "", ColourKind::Separation, 1, PhotometricSeparated},
    {"DeviceN", "", ColourKind::DeviceN, 0, PhotometricSeparated},
    {"Pattern", "", ColourKind::Refused, 0, 0},
};

// The family of a colour space name; abbreviations count only for inline
// images. Null for a name no family has.
const ColourFamily *FindColourFamily(std::string_view name, bool inlineImage);

// The device family an ICC profile with n components stands for (1 grey,
// 3 RGB, 4 CMYK); null for any other n.
const ColourFamily *IccFamily(int32_t n);

// What a /Decode array does to an image of samples × bits (indexed: its
// samples are palette indices). Inverted: the photometric value is turned
// over (MinIsWhite and MinIsBlack swap). Refused: a mapping the TIFF tags
// cannot say; the text says why.
struct DecodeEffect {
    bool inverted = false;
    bool everySampleTurned = false; // [1 0 1 0 ...]: an Adobe CMYK JPEG's inversion, for one
    const char *refusal = nullptr;
};
DecodeEffect DecodeArrayEffect(std::span<const double> decode, int32_t samples, int32_t bits, bool indexed);

// MinIsWhite <-> MinIsBlack; other values unchanged.
constexpr int32_t TurnPhotometric(int32_t photometric) {
    return photometric == PhotometricMinIsWhite   ? PhotometricMinIsBlack
           : photometric == PhotometricMinIsBlack ? PhotometricMinIsWhite
                                                  : photometric;
}

} // namespace zorare

#endif
