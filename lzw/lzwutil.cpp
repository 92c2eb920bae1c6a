// LZW helpers: reading codes of the current width from the input area.

#include "lzw.h"

#include <algorithm>

namespace zorare {

namespace {

// The low n bits of a byte, n from 0 to 8.
constexpr uint8_t LowBits[9] = {0x00, 0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF};

} // namespace

bool LzwReadCode(LzwState &state, int32_t &code) {
    const uint32_t width = uint32_t(state.codeWidth);
    const uint32_t held = 8 - uint32_t(state.heldBitsUsed); // bits of heldByte not yet taken

    // Common case: no code in progress and two more bytes at hand, which with
    // the held bits always cover a code of 9 to 12 bits.
    if (state.partialBits == 0 && state.inCount >= 2) {
        const uint32_t need = width - held; // 1 to 12 bits from the new bytes
        const uint32_t next = uint32_t(state.inCursor[0]) << 8 | state.inCursor[1];
        code = int32_t(uint32_t(state.heldByte & LowBits[held]) << need | next >> (16 - need));
        const uint32_t taken = (need + 7) / 8;
        state.heldByte = state.inCursor[taken - 1];
        state.heldBitsUsed = int32_t(need - 8 * (taken - 1));
        state.inCursor += taken;
        state.inCount -= taken;
        return true;
    }

    // Bit by bit across the end of the input: what is gathered stays in the
    // state until the next call brings more bytes.
    uint32_t value = uint32_t(state.partialCode);
    uint32_t got = uint32_t(state.partialBits);
    if (held > 0) {
        const uint32_t take = std::min(held, width - got);
        value = value << take | ((state.heldByte >> (held - take)) & LowBits[take]);
        state.heldBitsUsed += int32_t(take);
        got += take;
    }
    while (got < width) {
        if (state.inCount == 0) {
            state.partialCode = int32_t(value);
            state.partialBits = int32_t(got);
            return false;
        }
        const uint8_t byte = *state.inCursor++;
        state.inCount -= 1;
        const uint32_t take = std::min(8u, width - got);
        value = value << take | uint32_t(byte >> (8 - take));
        state.heldByte = byte;
        state.heldBitsUsed = int32_t(take);
        got += take;
    }
    state.partialCode = 0;
    state.partialBits = 0;
    code = int32_t(value);
    return true;
}

} // namespace zorare
