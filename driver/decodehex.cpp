// ASCIIHexDecode: hexadecimal pairs read from the document stream. White
// space is skipped; ">" ends the data, a lone last digit standing for its
// high four bits.

#include "decodeinput.h"

namespace zorare {

namespace {

// "0"-"9", "a"-"f" and "A"-"F" give 0 to 15; any other character its own code.
constexpr int32_t HexDigitValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return c;
}

} // namespace

int32_t DecodeHex(PdfHandle *handle, uint8_t *dst, int32_t count, int32_t *remaining) {
    if (count <= 0) return 0;
    DecodeInput in(handle, remaining);
    int32_t produced = 0;
    int32_t first = -1;             // the first digit of the pair being read
    int32_t pairStart = *remaining; // stored bytes before the pair began
    bool marker = false;
    while (produced < count) {
        uint8_t c;
        // Read ahead no more than two characters per byte still wanted.
        int64_t ahead = 2 * int64_t(count - produced) - (first >= 0 ? 1 : 0);
        if (!in.Next(c, ahead)) break;
        if (IsPdfSpace(c)) continue;
        if (c == '>') {
            marker = true;
            break;
        }
        if (first < 0) {
            first = HexDigitValue(c);
            continue;
        }
        dst[produced++] = uint8_t(((first << 4) & 0xFF) | HexDigitValue(c));
        first = -1;
        pairStart = *remaining;
    }
    if (in.Failed()) {
        // The pair begun is read again by the next call.
        *remaining = pairStart;
        return produced > 0 ? produced : in.status;
    }
    if (first >= 0) dst[produced++] = uint8_t((first << 4) & 0xFF); // followed by the end
    if (marker) *remaining = 0;
    in.GiveBack();
    return produced;
}

} // namespace zorare
