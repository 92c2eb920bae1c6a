// JPEG 2000 headers: the JP2 box layout (ISO 15444-1 annex I) down to the
// image header box, or a codestream's SIZ marker segment.

#include "jpxheader.h"

#include <algorithm>

namespace zorare {

namespace {

uint32_t Be32(std::span<const uint8_t> b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}
uint16_t Be16(std::span<const uint8_t> b, size_t at) { return uint16_t(b[at] << 8 | b[at + 1]); }

constexpr uint32_t Box(const char (&name)[5]) {
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 | uint32_t(uint8_t(name[2])) << 8 |
           uint8_t(name[3]);
}

// SIZ: FF4F FF51 Lsiz Rsiz Xsiz Ysiz XOsiz YOsiz XTsiz YTsiz XTOsiz YTOsiz Csiz {Ssiz XRsiz YRsiz}.
bool ReadSiz(std::span<const uint8_t> b, JpxHeader &out) {
    if (b.size() < 4 + 38 + 3 || Be16(b, 0) != 0xFF4F || Be16(b, 2) != 0xFF51) return false;
    uint32_t x = Be32(b, 8), y = Be32(b, 12), xo = Be32(b, 16), yo = Be32(b, 20);
    uint16_t components = Be16(b, 40);
    if (x <= xo || y <= yo || components == 0 || x - xo > 0x7FFFFFFF || y - yo > 0x7FFFFFFF) return false;
    out.width = int32_t(x - xo);
    out.height = int32_t(y - yo);
    out.components = components;
    out.bits = (b[42] & 0x7F) + 1;
    out.sameBits = true;
    for (size_t c = 1; c < components && 42 + 3 * c < b.size(); ++c)
        if ((b[42 + 3 * c] & 0x7F) + 1 != out.bits) out.sameBits = false;
    out.isFile = false;
    return true;
}

// ihdr: HEIGHT WIDTH NC BPC C UnkC IPR. A BPC of 255 means the components
// differ (a bpcc box lists them).
bool ReadIhdr(std::span<const uint8_t> b, JpxHeader &out) {
    if (b.size() < 14) return false;
    uint32_t height = Be32(b, 0), width = Be32(b, 4);
    if (height == 0 || width == 0 || height > 0x7FFFFFFF || width > 0x7FFFFFFF) return false;
    out.height = int32_t(height);
    out.width = int32_t(width);
    out.components = Be16(b, 8);
    out.sameBits = b[10] != 255;
    out.bits = out.sameBits ? (b[10] & 0x7F) + 1 : 0;
    out.isFile = true;
    return out.components > 0;
}

} // namespace

bool ReadJpxHeader(std::span<const uint8_t> bytes, JpxHeader &out) {
    if (bytes.size() >= 2 && Be16(bytes, 0) == 0xFF4F) return ReadSiz(bytes, out);
    // Boxes: LBox TBox [XLBox] contents; the header box (jp2h) holds ihdr first.
    size_t at = 0, end = bytes.size();
    while (at + 8 <= end) {
        uint64_t length = Be32(bytes, at);
        uint32_t type = Be32(bytes, at + 4);
        size_t header = 8;
        if (length == 1) {
            if (at + 16 > end) return false;
            length = uint64_t(Be32(bytes, at + 8)) << 32 | Be32(bytes, at + 12);
            header = 16;
        } else if (length == 0) {
            length = end - at; // to the end of the data
        }
        if (length < header) return false;
        if (type == Box("jp2h")) { // a superbox: step into it
            end = length > end - at ? end : size_t(at + length);
            at += header;
            continue;
        }
        if (type == Box("ihdr")) return ReadIhdr(bytes.subspan(at + header, std::min<size_t>(length - header, end - at - header)), out);
        if (type == Box("jp2c")) return ReadSiz(bytes.subspan(at + header), out);
        if (length > end - at) return false;
        at += size_t(length);
    }
    return false;
}

} // namespace zorare
