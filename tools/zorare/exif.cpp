// The first directory of EXIF data: orientation and resolution.

#include "exif.h"

namespace {

// Reads a handful of tags from the directory whose offset stands at byte 4. ReadExif picks the
// byte order from the first two bytes and walks the 12-byte entries, fetching numbers through
// ExifReader. The U16 and U32 readers check no bounds, so their callers must do so first.
struct ExifReader {
    const uint8_t *data;
    size_t size;
    bool little;

    uint16_t U16(size_t at) const {
        return little ? uint16_t(data[at] | data[at + 1] << 8) : uint16_t(data[at] << 8 | data[at + 1]);
    }
    uint32_t U32(size_t at) const {
        // Each byte is widened before its shift, because a promoted int could overflow at << 24.
        return little ? uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
                            uint32_t(data[at + 3]) << 24
                      : uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8 |
                            uint32_t(data[at + 3]);
    }
    // A RATIONAL entry's value (its 8 bytes lie at the entry's offset); 0 when out of reach.
    double Rational(size_t entry) const {
        if (U16(entry + 2) != 5 || U32(entry + 4) < 1) return 0;
        uint32_t at = U32(entry + 8);
        if (at > size || size - at < 8) return 0;
        uint32_t num = U32(at), den = U32(at + 4);
        return den ? double(num) / double(den) : 0;
    }
};

} // namespace

bool ReadExif(const uint8_t *data, size_t size, ExifFields &out) {
    out = ExifFields{};
    if (!data || size < 8) return false;
    bool little = data[0] == 'I' && data[1] == 'I';
    if (!little && !(data[0] == 'M' && data[1] == 'M')) return false;
    ExifReader r{data, size, little};
    uint32_t ifd = r.U32(4);
    // size is at least 8 here, so size - 2 cannot wrap and the entry count's two bytes are in
    // reach.
    if (ifd > size - 2) return false;
    uint16_t entries = r.U16(ifd);
    for (uint32_t i = 0; i < entries; ++i) {
        size_t at = size_t(ifd) + 2 + size_t(i) * 12;
        // A directory cut short keeps the fields read so far and still returns true.
        if (at + 12 > size) break;
        switch (r.U16(at)) {
        case 0x0112: { // Orientation, a SHORT
            uint16_t v = r.U16(at + 8);
            out.orientation = v >= 1 && v <= 8 ? v : 0;
            break;
        }
        case 0x011A: out.xResolution = r.Rational(at); break;
        case 0x011B: out.yResolution = r.Rational(at); break;
        case 0x0128: out.resolutionUnit = r.U16(at + 8); break;
        default: break;
        }
    }
    return true;
}
