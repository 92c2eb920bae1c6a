// LZW decoder set-up and release: the work area with the prefix, suffix and
// length tables and the staging buffer, and the string table's growth.

#include "lzw.h"

#include <cstddef>
#include <new>

#include "zorare.h"

namespace zorare {

namespace {

// Layout of the work area: one memory block.
constexpr size_t PrefixOffset = 0;
constexpr size_t SuffixOffset = PrefixOffset + LzwTableSize * sizeof(uint16_t);
constexpr size_t LengthOffset = SuffixOffset + LzwTableSize;
constexpr size_t CopyOffset = LengthOffset + LzwTableSize * sizeof(uint16_t);
static_assert(CopyOffset % alignof(LzwState) == 0);
// The staging buffer comes last, so that nothing lies behind it in the block.
constexpr size_t StageOffset = CopyOffset + sizeof(LzwState);
constexpr size_t AreaSize = StageOffset + LzwStageSize;
static_assert(AreaSize == LzwWorkAreaBytes);

constexpr int32_t MaxWidthLimit = 4096;

uint16_t *Prefixes(const LzwState &state) { return static_cast<uint16_t *>(state.tables); }

} // namespace

int32_t LzwInit(LzwState *state) {
    state->clearCode = 256;
    state->endCode = 257;
    state->codeWidth = 9;
    state->initialWidth = 9;
    state->widthLimit = 512;
    state->nextCode = 258;
    state->earlyChange = 2;

    auto *area = static_cast<uint8_t *>(state->tables);
    if (!area) area = new (std::nothrow) uint8_t[AreaSize]; // not zero-filled: set up below as used
    if (!area) {
        LzwRelease(state);
        return ERR_NO_MEMORY;
    }
    state->tables = area;
    state->suffixes = area + SuffixOffset;
    state->lengths = reinterpret_cast<uint16_t *>(area + LengthOffset);
    state->stageStart = area + StageOffset;
    state->workCopy = reinterpret_cast<LzwState *>(area + CopyOffset);

    uint16_t *prefixes = Prefixes(*state);
    for (int32_t code = 0; code < 256; ++code) {
        state->suffixes[code] = uint8_t(code);
        state->lengths[code] = 1;
        prefixes[code] = LzwNoCode;
    }
    prefixes[state->clearCode] = LzwNoCode;
    prefixes[state->endCode] = LzwNoCode;

    state->heldBitsUsed = 8;
    state->heldByte = 0;
    state->firstByte = 0;
    state->partialCode = 0;
    state->partialBits = 0;
    state->savedCode = 0;
    state->decodeState = LzwStateStart;
    state->previousCode = LzwNoCode;
    state->stageRead = state->stageStart;
    state->stageWrite = state->stageStart;
    state->stageLimit = state->stageStart + LzwStageLimit;
    return 0;
}

int32_t LzwRelease(LzwState *state) {
    delete[] static_cast<uint8_t *>(state->tables);
    state->tables = nullptr;
    state->suffixes = nullptr;
    state->lengths = nullptr;
    state->workCopy = nullptr;
    state->stageStart = nullptr;
    state->stageRead = nullptr;
    state->stageWrite = nullptr;
    state->stageLimit = nullptr;
    return 0;
}

void LzwResetTable(LzwState &state) {
    state.codeWidth = state.initialWidth;
    state.nextCode = state.clearCode + 2;
    state.widthLimit = 1 << state.codeWidth;
}

bool LzwAddEntry(LzwState &state, int32_t prefix, uint8_t suffix) {
    if (state.nextCode >= LzwTableSize) return false;
    int32_t entry = state.nextCode;
    Prefixes(state)[entry] = uint16_t(prefix);
    state.suffixes[entry] = suffix;
    state.lengths[entry] = uint16_t(state.lengths[prefix] + 1);
    state.nextCode = entry + 1;
    // The encoder widens its codes when its own next entry passes the limit;
    // it runs one entry ahead of the decoder, hence the early change.
    int32_t reach = entry + state.earlyChange;
    if (reach == state.widthLimit && reach < MaxWidthLimit - 1) {
        state.codeWidth += 1;
        state.widthLimit *= 2;
    }
    return true;
}

} // namespace zorare
