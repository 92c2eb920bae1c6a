// RunLengthDecode: a length byte L, then L + 1 literal bytes (L < 128) or
// one byte repeated 257 - L times (L > 128); 128 ends the data. A run or
// literal that does not fit the pull is carried over to the next.

#include <cstring>

#include "stage.h"

namespace zorare {

namespace {

constexpr uint8_t RunLengthEnd = 128;

} // namespace

int32_t RunLengthPull(RunLengthState &s, StageInput &in, uint8_t *dst, int32_t count) {
    int32_t produced = 0;
    while (produced < count) {
        if (s.carryCount > 0) {
            // A run or literal from before: as much of it as fits.
            int32_t n = int32_t(std::min<uint32_t>(uint32_t(count - produced), s.carryCount));
            if (s.carryIsRun) {
                std::memset(dst + produced, s.carryByte, size_t(n));
            } else {
                int32_t got = in.Take(dst + produced, n);
                if (got < n && !in.Failed()) s.carryCount = uint32_t(got); // the data end inside it
                n = got;
            }
            produced += n;
            s.carryCount -= uint32_t(n);
            if (in.Failed() || in.Ended()) break;
            continue;
        }
        uint8_t b = s.runLength;
        if (b == 0) {
            if (!in.Next(b, count - produced)) break;
            if (b == RunLengthEnd) {
                // The end of the data: whatever follows within the stored
                // length (a line end, the rest of a content stream) is not data.
                in.End();
                break;
            }
            if (b < RunLengthEnd) {
                s.carryCount = uint32_t(b) + 1;
                s.carryIsRun = false;
                continue;
            }
        }
        // A run: its byte. One a failed read held back is read by the next
        // pull; a run whose byte is missing at the end is dropped.
        uint8_t c;
        if (!in.Next(c, 1)) {
            s.runLength = in.Failed() ? b : 0;
            break;
        }
        s.runLength = 0;
        s.carryCount = 257u - b;
        s.carryIsRun = true;
        s.carryByte = c;
    }
    if (in.Failed() && produced == 0) return in.Status();
    return produced;
}

} // namespace zorare
