// LZW decoder of the PDF LZWDecode filter (TIFF variant: 9 to 12-bit codes,
// most significant bit first, clear code 256, end code 257, early change).
// Resumable: the caller sets the input and output areas in the state and calls
// LzwDecode again after each return.
#ifndef ZORARE_LZW_H
#define ZORARE_LZW_H

#include <cstddef>
#include <cstdint>

namespace zorare {

// Results of LzwDecode.
enum LzwResult : int32_t {
    LzwCorrupt = -1,   // corrupt data
    LzwNeedInput = 1,  // input used up, more is needed
    LzwOutputFull = 2, // output area full: cursor set back to its start; or, with the
                       // cursor left after them, the bytes before corrupt data
    LzwEnd = 3,        // end code reached, everything delivered
};

// Decode states.
enum LzwDecodeState : int32_t {
    LzwStateStart = 1,       // before the first code
    LzwStateReading = 2,     // reading codes
    LzwStateCutString = 3,   // a code after a string was cut short
    LzwStateCutClear = 4,    // a code after a clear was cut short
    LzwStatePending = 5,     // output pending after the output area filled
    LzwStateCutFirst = 9,    // the first code was cut short
    LzwStateFinished = 10,   // finished
    LzwStateFailed = 11,     // corrupt data was reported; every later call fails too
};

constexpr int32_t LzwNoCode = 16380; // 0x3FFC: "no code" in the prefix table
constexpr int32_t LzwTableSize = 4096;
constexpr int32_t LzwStageLimit = 4096;
constexpr int32_t LzwStageSize = 8195;

// Zero-filled before its first LzwInit. Counts are 32 bits wide, so that
// areas of more than 65,535 bytes are counted exactly. The caller sets every
// field of each area; a count is never taken past its area's end.
struct LzwState {
    uint8_t *outStart;
    uint8_t *outCursor;
    uint8_t *outEnd;
    uint32_t outSpace;
    const uint8_t *inCursor;
    const uint8_t *inEnd;
    uint32_t inCount;
    LzwState *workCopy;
    void *tables; // the work area; its first part is the prefix table
    uint8_t *suffixes;
    uint16_t *lengths;
    int32_t previousCode;
    int32_t partialCode;
    int32_t nextCode;
    int32_t codeWidth;
    int32_t savedCode;
    int32_t clearCode;
    int32_t endCode;
    int32_t widthLimit;
    int32_t initialWidth;
    int32_t heldBitsUsed;
    uint8_t heldByte;
    uint8_t firstByte;
    int32_t partialBits;
    int32_t decodeState;
    uint8_t *stageRead;
    uint8_t *stageWrite;
    uint8_t *stageLimit;
    uint8_t *stageStart;
    int32_t earlyChange;
};

// The work area: the prefix, suffix and length tables, the state copy and
// the staging buffer, in one block.
constexpr size_t LzwWorkAreaBytes = LzwTableSize * 2 + LzwTableSize + LzwTableSize * 2 + sizeof(LzwState) + LzwStageSize;

// Sets the decoder up; 0, or ERR_NO_MEMORY when the work area cannot be had.
// A state that already holds a work area keeps it and starts afresh.
int32_t LzwInit(LzwState *state);
// Decodes from the input area into the output area; an LzwResult.
int32_t LzwDecode(LzwState *state);
// Releases the work area; 0. Safe to call again.
int32_t LzwRelease(LzwState *state);

// Inner steps of the decoder, shared by the lzw files. They work on the
// state copy inside the work area.

// Back to 9-bit codes and an empty string table (next code 258).
void LzwResetTable(LzwState &state);
// Adds the string of code prefix followed by suffix, widening the codes one
// entry early; false when the table already holds 4096 entries.
bool LzwAddEntry(LzwState &state, int32_t prefix, uint8_t suffix);
// Reads one code of the current width, most significant bit first. False when
// the input ran out first: the bits gathered wait in partialCode/partialBits.
bool LzwReadCode(LzwState &state, int32_t &code);

} // namespace zorare

#endif
