// ASCIIHexDecode: hexadecimal pairs. White space is skipped; ">" ends the
// data, a lone last digit standing for its high four bits. Any other
// character counts as a digit of its own 8-bit code, as the page reader has
// always read it.

#include "pdfchars.h"
#include "stage.h"

namespace zorare {

namespace {

// "0"-"9", "a"-"f" and "A"-"F" give 0 to 15; any other character its own code.
constexpr int32_t HexDigitValue(uint8_t c) {
    int v = HexDigit(c);
    return v >= 0 ? v : c;
}

} // namespace

int32_t HexPull(HexState &s, StageInput &in, uint8_t *dst, int32_t count) {
    int32_t produced = 0;
    bool marker = false;
    while (produced < count) {
        uint8_t c;
        // Read ahead no more than two characters per byte still wanted.
        int64_t ahead = 2 * int64_t(count - produced) - (s.first >= 0 ? 1 : 0);
        if (!in.Next(c, ahead)) break;
        if (IsPdfSpace(c)) continue;
        if (c == '>') {
            marker = true;
            break;
        }
        if (s.first < 0) {
            s.first = HexDigitValue(c);
            continue;
        }
        dst[produced++] = uint8_t(((s.first << 4) & 0xFF) | HexDigitValue(c));
        s.first = -1;
    }
    // After a failed read the digit begun waits for its pair.
    if (in.Failed()) return produced > 0 ? produced : in.Status();
    if (s.first >= 0) { // followed by the end
        dst[produced++] = uint8_t((s.first << 4) & 0xFF);
        s.first = -1;
    }
    if (marker) in.End();
    return produced;
}

} // namespace zorare
