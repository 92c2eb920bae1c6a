// Colour space families and decode arrays.

#include "colorspace.h"

namespace zorare {

// A family without an abbreviation is skipped in the second test, so an empty name cannot match it
// there. Null when nothing matches.
const ColourFamily *FindColourFamily(std::string_view name, bool inlineImage) {
    for (const ColourFamily &family : ColourFamilies)
        if (family.name == name || (inlineImage && !family.abbreviation.empty() && family.abbreviation == name))
            return &family;
    return nullptr;
}

// Any component count but 1, 3 or 4 gives null, so the caller must check.
const ColourFamily *IccFamily(int32_t n) {
    switch (n) {
    case 1: return FindColourFamily("DeviceGray", false);
    case 3: return FindColourFamily("DeviceRGB", false);
    case 4: return FindColourFamily("DeviceCMYK", false);
    default: return nullptr;
    }
}

DecodeEffect DecodeArrayEffect(std::span<const double> decode, int32_t samples, int32_t bits, bool indexed) {
    if (decode.empty()) return {};
    // Exactly two numbers per sample also keeps decode[i + 1] below inside the array.
    if (samples <= 0 || decode.size() != size_t(samples) * 2) return {false, false, "its /Decode array does not fit its colour space"};
    // Indexed samples decode to palette indexes: 4 bits give top 15, so [0 15] is plain. Bit
    // depths outside 1 to 30 count as 1.
    double top = indexed ? double((int64_t(1) << (bits > 0 && bits < 31 ? bits : 1)) - 1) : 1.0;
    bool plain = true, turned = true;
    for (size_t i = 0; i < decode.size(); i += 2) {
        plain = plain && decode[i] == 0 && decode[i + 1] == top;
        turned = turned && decode[i] == top && decode[i + 1] == 0;
    }
    if (plain) return {};
    // Turning over is what the photometric value can say: one grey sample.
    if (turned && samples == 1 && !indexed) return {true, true, nullptr};
    // An inverted RGB array, [1 0 1 0 1 0], also ends here, with turned still reported as true.
    return {false, turned, "its /Decode array maps samples in a way TIFF tags cannot describe"};
}

} // namespace zorare
