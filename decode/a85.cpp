// ASCII85Decode: groups of five base-85 digits, "z" for four zero bytes,
// "~" the end. Bytes below "!" and of 128 and above are skipped; any other
// character that is no digit (and a "z" inside a group) is corrupt data.
// Digits are weighted by table lookup, in arithmetic modulo 2^32; a last
// group of n digits gives n - 1 bytes, a single last digit none. The bytes
// of a group that do not fit the pull are held over to the next.

#include <cstring>

#include "stage.h"
#include "zorare.h"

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
// before count, the others into the held bytes.
void EmitA85Group(A85State &s, uint32_t value, int32_t n, uint8_t *dst, int32_t count, int32_t &produced) {
    uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    int32_t fit = std::min(n, count - produced);
    std::memcpy(dst + produced, bytes, size_t(fit));
    produced += fit;
    s.heldCount = n - fit;
    s.heldAt = 0;
    std::memcpy(s.held, bytes + fit, size_t(n - fit));
}

} // namespace

int32_t A85Pull(A85State &s, StageInput &in, uint8_t *dst, int32_t count) {
    int32_t produced = 0;
    if (s.heldCount > 0) {
        int32_t n = std::min(count, s.heldCount);
        std::memcpy(dst, s.held + s.heldAt, size_t(n));
        s.heldAt += n;
        s.heldCount -= n;
        produced = n;
        if (produced == count) return produced;
    }
    if (s.failed) return produced > 0 ? produced : s.failed;

    if (s.digits == 0) s.groupMark = in.Here();
    bool marker = false;
    while (produced < count) {
        uint8_t c;
        // Read ahead no more than the digits the bytes still wanted need.
        int64_t ahead = (int64_t(count - produced) + 3) / 4 * 5 - s.digits;
        if (!in.Next(c, ahead)) break;
        if (c < '!' || c >= 128) continue; // white space and line ends
        if (c == 'z' && s.digits == 0) {
            EmitA85Group(s, 0, 4, dst, count, produced);
            s.groupMark = in.Here();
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
            // fail here, whatever the pieces the data were read in. An input
            // that cannot take the group back fails every later pull instead.
            if (!in.GiveBackTo(s.groupMark)) s.failed = ERR_BAD_FORMAT;
            s.value = 0;
            s.digits = 0;
            return produced > 0 ? produced : ERR_BAD_FORMAT;
        }
        if (s.digits < 4) {
            s.value += A85Powers[size_t(s.digits)][c];
            ++s.digits;
            continue;
        }
        EmitA85Group(s, s.value + uint32_t(c - '!'), 4, dst, count, produced);
        s.value = 0;
        s.digits = 0;
        s.groupMark = in.Here();
    }
    if (in.Failed()) {
        // The group begun is read again by the next pull, where the input
        // can go back; else it waits in the state for its other digits.
        if (in.Rewind(s.groupMark)) s.value = 0, s.digits = 0;
        return produced > 0 ? produced : in.Status();
    }
    if (s.digits >= 2) {
        // The data end inside a group: complete it with "u" digits and keep
        // its first digits - 1 bytes. A single digit is no group and is dropped.
        for (int32_t d = s.digits; d < 4; ++d) s.value += A85Powers[size_t(d)][A85Last];
        s.value += uint32_t(A85Last - '!');
        EmitA85Group(s, s.value, s.digits - 1, dst, count, produced);
    }
    s.value = 0;
    s.digits = 0;
    if (marker) in.End();
    return produced;
}

} // namespace zorare
