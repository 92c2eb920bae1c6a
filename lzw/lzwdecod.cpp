// LZW decoding: codes to strings through the tables, staged and copied to the
// caller's output area, resumable across calls.

#include "lzw.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace zorare {

namespace {

// savedCode while corrupt data wait for the bytes before them to be taken.
constexpr int32_t CorruptCode = -1;

// Where the loop of one call stands.
enum class Step { FirstCode, AfterClear, Reading, Flush };

uint32_t Staged(const LzwState &s) { return uint32_t(s.stageWrite - s.stageRead); }

// Bytes from first to last, or 0 when last lies before first.
uint32_t Span(const void *first, const void *last) {
    auto a = reinterpret_cast<uintptr_t>(first), b = reinterpret_cast<uintptr_t>(last);
    return b > a ? uint32_t(std::min<uintptr_t>(b - a, UINT32_MAX)) : 0;
}

// Stages the string of code, written back to front from its known length.
void Emit(LzwState &s, int32_t code) {
    const auto *prefixes = static_cast<const uint16_t *>(s.tables);
    const uint32_t length = s.lengths[code];
    uint8_t *out = s.stageWrite + length;
    s.stageWrite = out;
    uint32_t c = uint32_t(code);
    for (uint32_t i = 1; i < length; ++i) {
        *--out = s.suffixes[c];
        c = prefixes[c];
    }
    *--out = uint8_t(c);
    s.firstByte = uint8_t(c);
}

// Copies what the output area can take of the staged bytes; how many it took.
uint32_t Deliver(LzwState &s) {
    const uint32_t staged = Staged(s);
    const uint32_t count = std::min(staged, s.outSpace);
    if (count > 0) std::memcpy(s.outCursor, s.stageRead, count);
    s.outCursor += count;
    s.outSpace -= count;
    if (count == staged) {
        s.stageRead = s.stageStart;
        s.stageWrite = s.stageStart;
    } else {
        s.stageRead += count;
    }
    return count;
}

void SetBack(LzwState &s) {
    s.outCursor = s.outStart;
    s.outSpace = Span(s.outStart, s.outEnd);
}

// After a code: delivers staged bytes when they are due. 0 lets the decode go
// on; otherwise the call ends with that result.
int32_t FlushCheck(LzwState &s, int32_t code) {
    const bool end = code == s.endCode;
    const bool corrupt = code == CorruptCode;
    if (!(s.stageWrite > s.stageLimit || (end && Staged(s) > 0) || corrupt)) return 0;
    const uint32_t copied = Deliver(s);
    const bool left = Staged(s) > 0;
    if (s.outSpace > 0 && !corrupt) return 0;
    if (end && !left) {
        s.decodeState = LzwStateFinished;
        return LzwEnd;
    }
    if (corrupt && copied == 0 && !left) {
        s.decodeState = LzwStateFailed;
        return LzwCorrupt;
    }
    // Corrupt data with the bytes before them delivered leave the cursor where
    // it is, so that the caller sees how many arrived.
    if (!corrupt || left || s.outSpace == 0) SetBack(s);
    s.savedCode = code;
    s.decodeState = (!corrupt && !end && !left) ? LzwStateReading : LzwStatePending;
    return LzwOutputFull;
}

int32_t Run(LzwState &s) {
    Step step;
    int32_t code = 0;
    switch (s.decodeState) {
    case LzwStateFinished: return LzwEnd;
    case LzwStateStart:
    case LzwStateCutFirst: step = Step::FirstCode; break;
    case LzwStateCutClear: step = Step::AfterClear; break;
    case LzwStateReading:
    case LzwStateCutString: step = Step::Reading; break;
    case LzwStatePending:
        code = s.savedCode;
        step = Step::Flush;
        break;
    default: s.decodeState = LzwStateFailed; return LzwCorrupt;
    }

    for (;;) {
        switch (step) {
        case Step::FirstCode:
            if (!LzwReadCode(s, code)) {
                s.decodeState = LzwStateCutFirst;
                return LzwNeedInput;
            }
            if (code != s.clearCode) {
                s.decodeState = LzwStateFailed;
                return LzwCorrupt;
            }
            LzwResetTable(s);
            step = Step::AfterClear;
            break;

        case Step::AfterClear:
            if (!LzwReadCode(s, code)) {
                s.decodeState = LzwStateCutClear;
                return LzwNeedInput;
            }
            if (code == s.endCode) {
                step = Step::Flush;
            } else if (code < 256) {
                Emit(s, code);
                s.previousCode = code;
                step = Step::Reading;
            } else {
                code = CorruptCode; // a second clear, or a code not yet defined
                step = Step::Flush;
            }
            break;

        case Step::Reading:
            if (!LzwReadCode(s, code)) {
                s.decodeState = LzwStateCutString;
                return LzwNeedInput;
            }
            if (code == s.endCode) {
                step = Step::Flush;
                break;
            }
            if (code == s.clearCode) {
                LzwResetTable(s);
                step = Step::AfterClear;
                break;
            }
            if (code < s.nextCode) {
                Emit(s, code);
            } else if (code == s.nextCode && s.previousCode != LzwNoCode) {
                // The code being defined: the previous string and its own first byte.
                Emit(s, s.previousCode);
                *s.stageWrite++ = s.firstByte;
            } else {
                code = CorruptCode;
                step = Step::Flush;
                break;
            }
            if (!LzwAddEntry(s, s.previousCode, s.firstByte)) {
                s.decodeState = LzwStateFailed;
                return LzwCorrupt;
            }
            s.previousCode = code;
            step = Step::Flush;
            break;

        case Step::Flush:
            if (int32_t result = FlushCheck(s, code)) return result;
            if (code == s.endCode) {
                s.decodeState = LzwStateFinished;
                return LzwEnd;
            }
            step = Step::Reading;
            break;
        }
    }
}

} // namespace

int32_t LzwDecode(LzwState *state) {
    if (!state->tables || !state->workCopy) return LzwCorrupt;
    LzwState &s = *state->workCopy;
    s = *state;
    // The counts never reach past the areas' ends.
    s.inCount = std::min(s.inCount, Span(s.inCursor, s.inEnd));
    s.outSpace = std::min(s.outSpace, Span(s.outCursor, s.outEnd));
    const int32_t result = Run(s);
    *state = s;
    return result;
}

} // namespace zorare
