// LZWDecode: the LZW decoder of lzw/ as a stage, fed its input in chunks.
// Corrupt codes after some bytes end the data with those bytes; corrupt
// codes before any byte are a refusal; data that end without the end code
// keep what the decoder delivered (bytes it still stages are lost).

#include "stage.h"
#include "zorare.h"

namespace zorare {

LzwStageState::~LzwStageState() { LzwRelease(&lzw); }

int32_t LzwBegin(LzwStageState &s, bool earlyChange) {
    if (LzwInit(&s.lzw) != 0) return ERR_NO_MEMORY;
    // The encoder widens its codes one entry early unless /EarlyChange is 0.
    s.lzw.earlyChange = earlyChange ? 2 : 1;
    s.input.resize(size_t(ChunkInputBytes));
    s.lzw.inCursor = s.lzw.inEnd = s.input.data();
    s.lzw.inCount = 0;
    return 0;
}

int32_t LzwPull(LzwStageState &s, StageInput &in, uint8_t *dst, int32_t count) {
    if (s.failed) return s.failed;
    if (s.finished) return 0;
    LzwState &state = s.lzw;
    state.outStart = state.outCursor = dst;
    state.outEnd = dst + count;
    state.outSpace = uint32_t(count);
    bool corrupt = false;
    int32_t produced = 0;
    for (;;) {
        if (state.inCount == 0 && !s.inputEnded) {
            int32_t n = in.Take(s.input.data(), int32_t(s.input.size()));
            if (n > 0) {
                state.inCursor = s.input.data();
                state.inEnd = s.input.data() + n;
                state.inCount = uint32_t(n);
            } else if (in.Failed()) {
                // The input is read again by the next pull.
                produced = int32_t(state.outCursor - state.outStart);
                s.produced += uint64_t(produced);
                return produced > 0 ? produced : in.Status();
            } else {
                s.inputEnded = true;
            }
        }
        int32_t r = LzwDecode(&state);
        if (r == LzwNeedInput && !s.inputEnded) continue;
        if (r == LzwOutputFull && state.outCursor == state.outStart) { // the area is full
            produced = count;
            break;
        }
        // The end code, the input used up, or corrupt data (after the bytes
        // before them, which a full result carries).
        produced = int32_t(state.outCursor - state.outStart);
        corrupt = r == LzwCorrupt;
        s.finished = true;
        break;
    }
    s.produced += uint64_t(produced);
    if (corrupt && s.produced == 0) {
        s.failed = ERR_BAD_FORMAT;
        return s.failed;
    }
    return produced;
}

} // namespace zorare
