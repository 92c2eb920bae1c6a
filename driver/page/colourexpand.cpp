// Palette expansion, TIFF's CIELab encoding, 16-bit byte order and the look
// of 1-bit images.

#include "colourexpand.h"

#include <algorithm>
#include <cmath>

namespace zorare {

namespace {

// Sample i of a row packed at bits (1 to 8, or 16 big-endian).
uint32_t PackedSample(std::span<const uint8_t> row, size_t i, int32_t bits) {
    // Both bytes must lie in the row; a sample cut off by the row's end reads as 0.
    if (bits == 16) {
        size_t at = 2 * i;
        return at + 1 < row.size() ? uint32_t(row[at]) << 8 | row[at + 1] : 0;
    }
    // Samples run from the high bit down, and each must lie within one byte, as those of 1, 2, 4
    // and 8 bits do. Sample 3 of 4 bits starts at bit 12: byte 1, shifted by 8 - 4 - 4 = 0, so its
    // low half.
    size_t bit = i * size_t(bits);
    if (bit / 8 >= row.size()) return 0;
    uint32_t byte = row[bit / 8];
    return (byte >> (8 - bits - int32_t(bit % 8))) & ((1u << bits) - 1);
}

int32_t RoundClamp(double v, int32_t low, int32_t high) {
    // Both limits are tested before rounding, so std::lround gets only values within them. The
    // negated comparison matters: v < low would be false for NaN and let it through.
    if (!(v >= low)) return low; // NaN too
    if (v >= high) return high;
    return int32_t(std::lround(v));
}

// A component's value from a sample through the interval [d0, d1].
double ThroughDecode(uint32_t sample, int32_t bits, double d0, double d1) {
    // The highest sample lands on d1, and an interval with d1 below d0 runs backwards: 2-bit
    // sample 1 through [3 0] gives 3 + 1 * -3 / 3 = 2.
    double top = double((uint64_t(1) << bits) - 1);
    return d0 + double(sample) * (d1 - d0) / top;
}

// L* fills the unsigned range, while a* and b* keep their sign as two's complement. At 8 bits L*
// 50 becomes 127.5, rounded to 128, and a* -100 the byte 156; at 16 bits that a* is -25600, stored
// as the bytes 0 and 156.
void PutLab(std::span<uint8_t> out, size_t pixel, int32_t bits, double l, double a, double b) {
    if (bits == 16) {
        auto put16 = [&](size_t at, uint32_t v) {
            out[at] = uint8_t(v & 0xFF);
            out[at + 1] = uint8_t(v >> 8);
        };
        put16(pixel * 6, uint32_t(RoundClamp(l * 65535.0 / 100.0, 0, 65535)));
        put16(pixel * 6 + 2, uint32_t(uint16_t(int16_t(RoundClamp(a * 256.0, -32768, 32767)))));
        put16(pixel * 6 + 4, uint32_t(uint16_t(int16_t(RoundClamp(b * 256.0, -32768, 32767)))));
        return;
    }
    out[pixel * 3] = uint8_t(RoundClamp(l * 255.0 / 100.0, 0, 255));
    out[pixel * 3 + 1] = uint8_t(int8_t(RoundClamp(a, -128, 127)));
    out[pixel * 3 + 2] = uint8_t(int8_t(RoundClamp(b, -128, 127)));
}

bool AllAre(std::span<const uint8_t> components, uint8_t value) {
    // std::all_of holds for an empty span, which would otherwise match every value.
    return !components.empty() && std::all_of(components.begin(), components.end(), [value](uint8_t c) { return c == value; });
}

// How one stored value of a 1-bit image shows.
Shade ValueShade(uint32_t value, const ColourFamily &family, std::span<const double> decode, const ColourFamily *base,
                 std::span<const uint8_t> palette, int32_t highest) {
    // The default /Decode of one bit is [0 1], for grey and for indices alike.
    double d0 = decode.size() >= 2 ? decode[0] : 0, d1 = decode.size() >= 2 ? decode[1] : 1;
    // The stored value leads through /Decode to an index, and the base family judges that palette
    // entry. With [1 0], value 0 shows as entry 1.
    if (family.kind == ColourKind::Indexed) {
        if (!base || base->samples <= 0) return Shade::Other;
        int32_t index = RoundClamp(ThroughDecode(value, 1, d0, d1), 0, std::max(highest, 0));
        size_t at = size_t(index) * size_t(base->samples);
        // An entry the palette holds only in part is not judged.
        if (at + size_t(base->samples) > palette.size()) return Shade::Other;
        return ShadeOf(*base, palette.subspan(at, size_t(base->samples)));
    }
    // Only a single grey sample is judged from here on; a Separation has one sample too, but its
    // photometric value rules it out.
    if (family.samples != 1 || family.photometric != PhotometricMinIsBlack) return Shade::Other;
    double grey = ThroughDecode(value, 1, d0, d1);
    // A /Decode of [0 0.5] puts value 1 at 0.5, neither black nor white; results beyond 0 or 1
    // count as the nearer end.
    return grey <= 0 ? Shade::Black : grey >= 1 ? Shade::White : Shade::Other;
}

} // namespace

size_t PackedRowBytes(int32_t width, int32_t samples, int32_t bits) {
    // ExpandIndexed relies on this 0 to stop before it divides by the row size.
    if (width <= 0 || samples <= 0 || bits <= 0) return 0;
    return (size_t(width) * size_t(samples) * size_t(bits) + 7) / 8;
}

IndexMap IndexMapOf(int32_t bits, int32_t highest, std::span<const double> decode) {
    IndexMap map{};
    bits = std::clamp(bits, 1, 8);
    uint32_t values = 1u << bits;
    highest = std::clamp(highest, 0, 255);
    // The default interval maps each value to itself before the clamp: with 4 bits and highest 9,
    // value 7 stays 7 and 12 becomes 9. Map places from 16 on stay 0.
    double d0 = decode.size() >= 2 ? decode[0] : 0, d1 = decode.size() >= 2 ? decode[1] : double(values - 1);
    for (uint32_t v = 0; v < values; ++v) map[v] = uint8_t(RoundClamp(ThroughDecode(v, bits, d0, d1), 0, highest));
    return map;
}

void ExpandIndexedRow(std::span<const uint8_t> row, int32_t width, int32_t bits, const IndexMap &map,
                      std::span<const uint8_t> palette, int32_t components, std::span<uint8_t> out) {
    size_t n = size_t(std::max(components, 0));
    for (size_t x = 0; x < size_t(std::max(width, 0)) && (x + 1) * n <= out.size(); ++x) {
        size_t at = size_t(map[PackedSample(row, x, bits) & 0xFF]) * n;
        // The bound is tested for each component, so an entry cut off by the palette's end keeps
        // the bytes it has and gets 0 for the rest.
        for (size_t c = 0; c < n; ++c) out[x * n + c] = at + c < palette.size() ? palette[at + c] : 0;
    }
}

int32_t ExpandIndexed(std::string_view data, int32_t width, int32_t height, int32_t bits, const IndexMap &map,
                      std::string_view palette, int32_t components, std::string &out) {
    size_t in = PackedRowBytes(width, 1, bits), row = size_t(std::max(width, 0)) * size_t(std::max(components, 0));
    out.assign(row * size_t(std::max(height, 0)), '\0');
    if (in == 0 || row == 0) return 0;
    auto bytes = [](std::string_view s) { return std::span(reinterpret_cast<const uint8_t *>(s.data()), s.size()); };
    // Only whole input rows count: 5 bytes at 2 a row give 2 rows, and the odd byte is dropped.
    int32_t rows = int32_t(std::min<size_t>(size_t(height), data.size() / in));
    for (int32_t y = 0; y < rows; ++y)
        ExpandIndexedRow(bytes(data.substr(size_t(y) * in, in)), width, bits, map, bytes(palette), components,
                         std::span(reinterpret_cast<uint8_t *>(out.data()) + size_t(y) * row, row));
    return rows;
}

void LabRowToTiff(std::span<const uint8_t> row, int32_t width, int32_t bits, const LabRange &range,
                  std::span<const double> decode, std::span<uint8_t> out) {
    // Any other depth leaves out untouched.
    if (bits != 16 && (bits < 1 || bits > 8)) return;
    double d[6] = {0, 100, range.aMin, range.aMax, range.bMin, range.bMax};
    // A decode of fewer than six numbers is ignored as a whole, not merged with the range.
    if (decode.size() >= 6) std::copy(decode.begin(), decode.begin() + 6, d);
    size_t pixelBytes = bits == 16 ? 6 : 3;
    for (size_t x = 0; x < size_t(std::max(width, 0)) && (x + 1) * pixelBytes <= out.size(); ++x)
        PutLab(out, x, bits == 16 ? 16 : 8, ThroughDecode(PackedSample(row, 3 * x, bits), bits, d[0], d[1]),
               ThroughDecode(PackedSample(row, 3 * x + 1, bits), bits, d[2], d[3]),
               ThroughDecode(PackedSample(row, 3 * x + 2, bits), bits, d[4], d[5]));
}

void LabPaletteToTiff(std::span<uint8_t> palette, const LabRange &range) {
    for (size_t at = 0; at + 3 <= palette.size(); at += 3) {
        uint8_t entry[3] = {palette[at], palette[at + 1], palette[at + 2]};
        // The empty decode makes the range apply. Fewer than 3 bytes left at the palette's end
        // stay as they are.
        LabRowToTiff(entry, 1, 8, range, {}, palette.subspan(at, 3));
    }
}

void SwapSamples16(std::span<uint8_t> data) {
    // An odd last byte has no partner and stays in place.
    for (size_t i = 0; i + 1 < data.size(); i += 2) std::swap(data[i], data[i + 1]);
}

Shade ShadeOf(const ColourFamily &family, std::span<const uint8_t> c) {
    // The component count must match the family's exactly before any component is looked at.
    if (c.size() != size_t(family.samples)) return Shade::Other;
    switch (family.photometric) {
    case PhotometricMinIsBlack:
    case PhotometricRgb: return AllAre(c, 0) ? Shade::Black : AllAre(c, 255) ? Shade::White : Shade::Other;
    case PhotometricSeparated: return AllAre(c, 0) ? Shade::White : c[3] == 255 ? Shade::Black : Shade::Other;
    default: return Shade::Other;
    }
}

BilevelLook BilevelLookOf(const ColourFamily &family, std::span<const double> decode, const ColourFamily *base,
                          std::span<const uint8_t> palette, int32_t highest) {
    return {ValueShade(0, family, decode, base, palette, highest), ValueShade(1, family, decode, base, palette, highest)};
}

int32_t BilevelPhotometric(BilevelLook look, bool turned) {
    // Turned bits are the samples' opposites, so bit 0 shows as sample 1 does. Default grey, black
    // then white, becomes white then black when turned and gives MinIsWhite.
    Shade zero = turned ? look.one : look.zero, one = turned ? look.zero : look.one;
    if (zero == Shade::Black && one == Shade::White) return PhotometricMinIsBlack;
    if (zero == Shade::White && one == Shade::Black) return PhotometricMinIsWhite;
    return -1;
}

} // namespace zorare
