// ASCII85Decode: groups of five base-85 digits read from the document stream.
// Digits are weighted by table lookup; the bytes of a group that do not fit
// the caller's count are held over to the next call of the same read.

#include "decodeinput.h"

namespace zorare {

namespace {

using PowerTable = std::array<uint32_t, 256>;

// A85Powers[p][c]: the value of digit character c ("\"" to "u") times 85^(4 - p),
// 0 for every other code; p is the digit's place in its group.
constexpr std::array<PowerTable, 4> MakePowers() {
    std::array<PowerTable, 4> tables{};
    constexpr uint32_t weights[4] = {52200625u, 614125u, 7225u, 85u};
    for (size_t p = 0; p < 4; ++p)
        for (uint32_t c = 34; c <= 117; ++c) tables[p][c] = (c - 33) * weights[p];
    return tables;
}

constexpr std::array<PowerTable, 4> A85Powers = MakePowers();

constexpr uint8_t A85Last = 'u';

// Writes the first n bytes of value (most significant first): as many as fit
// before count, the others into the carry.
void EmitGroup(uint32_t value, int32_t n, uint8_t *dst, int32_t count, int32_t &produced, DecodeCarry *carry) {
    uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    int32_t fit = std::min(n, count - produced);
    std::memcpy(dst + produced, bytes, size_t(fit));
    produced += fit;
    carry->heldCount = n - fit;
    carry->heldAt = 0;
    std::memcpy(carry->held, bytes + fit, size_t(n - fit));
}

} // namespace

int32_t DecodeA85(PdfHandle *handle, uint8_t *dst, int32_t count, int32_t *remaining, DecodeCarry *carry) {
    if (count <= 0) return 0;
    int32_t produced = 0;
    if (carry->heldCount > 0) {
        int32_t n = std::min(count, carry->heldCount);
        std::memcpy(dst, carry->held + carry->heldAt, size_t(n));
        carry->heldAt += n;
        carry->heldCount -= n;
        produced = n;
        if (produced == count) return produced;
    }

    DecodeInput in(handle, remaining);
    uint32_t value = 0;
    int32_t digits = 0;              // digits of the group being read
    int32_t groupStart = *remaining; // stored bytes before the group began
    bool marker = false;
    while (produced < count) {
        uint8_t c;
        // Read ahead no more than the digits the bytes still wanted need.
        int64_t ahead = (int64_t(count - produced) + 3) / 4 * 5 - digits;
        if (!in.Next(c, ahead)) break;
        if (c < '!' || c >= 128) continue; // white space and line ends
        if (c == 'z' && digits == 0) {
            EmitGroup(0, 4, dst, count, produced, carry);
            groupStart = *remaining;
            continue;
        }
        if (c == '~') { // the end marker
            marker = true;
            break;
        }
        if (c > A85Last) {
            // A misplaced "z" or a character that is no digit: the data are
            // corrupt. The bytes decoded before the group are delivered; the
            // group is left unconsumed, so the next read and every later one
            // fail here, whatever the pieces the data were read in.
            in.GiveBackTo(groupStart);
            return produced > 0 ? produced : ERR_BAD_FORMAT;
        }
        if (digits < 4) {
            value += A85Powers[size_t(digits)][c];
            ++digits;
            continue;
        }
        EmitGroup(value + uint32_t(c - '!'), 4, dst, count, produced, carry);
        value = 0;
        digits = 0;
        groupStart = *remaining;
    }
    if (in.Failed()) {
        // The group begun is read again by the next call.
        *remaining = groupStart;
        return produced > 0 ? produced : in.status;
    }
    if (digits >= 2) {
        // The data end inside a group: complete it with "u" digits and keep
        // its first digits - 1 bytes. A single digit is no group and is dropped.
        for (int32_t d = digits; d < 4; ++d) value += A85Powers[size_t(d)][A85Last];
        value += uint32_t(A85Last - '!');
        EmitGroup(value, digits - 1, dst, count, produced, carry);
    }
    if (marker) *remaining = 0;
    in.GiveBack();
    return produced;
}

} // namespace zorare
