// The LZW decoder on data of any bytes, resumed across calls: the input
// handed over in pieces, the output taken from areas of varying size.
//
// Input: bytes 0 and 1 seed the area sizes, the rest is the LZW data.
//
// Promises checked beyond the sanitizers': the decoder stays inside its
// areas (both exactly as long as said), ends, and gives the same bytes and
// the same outcome however the areas are cut, as in one call with areas
// large enough.

#include <memory>

#include "../lzw/lzw.h"
#include "harness.h"

// The driver's inner parts, linked in directly.
using namespace zorare;

namespace {

constexpr size_t OutputLimit = size_t(1) << 26; // enough; more is not decoded
constexpr int32_t LargeArea = 1 << 16;

struct Outcome {
    std::vector<uint8_t> out;
    int32_t result = 0; // the last result: 1 (the input ended), 3 or -1
};

Outcome Decode(const std::vector<uint8_t> &data, uint32_t seed, bool whole) {
    Pieces sizes(seed);
    LzwState state{};
    FUZZ_CHECK(LzwInit(&state) == 0, "the decoder sets up");
    if (seed & 1) FUZZ_CHECK(LzwInit(&state) == 0, "a second set-up starts afresh");

    Outcome o;
    size_t taken = 0;
    std::unique_ptr<uint8_t[]> input;
    auto feed = [&] {
        size_t n = whole ? data.size() : std::min(size_t(sizes.Next()), data.size() - taken);
        input.reset(new uint8_t[n + 1]);
        std::copy(data.begin() + ptrdiff_t(taken), data.begin() + ptrdiff_t(taken + n), input.get());
        taken += n;
        state.inCursor = input.get();
        state.inEnd = input.get() + n;
        state.inCount = uint32_t(n);
    };
    int32_t areaSize = 0;
    std::unique_ptr<uint8_t[]> area;
    auto fresh = [&] {
        areaSize = whole ? LargeArea : sizes.Next();
        area.reset(new uint8_t[size_t(areaSize)]);
        state.outStart = state.outCursor = area.get();
        state.outEnd = area.get() + areaSize;
        state.outSpace = uint32_t(areaSize);
    };
    auto take = [&](size_t n) { o.out.insert(o.out.end(), area.get(), area.get() + n); };
    feed();
    fresh();
    for (int64_t calls = 0;; ++calls) {
        FUZZ_CHECK(calls < 4 * int64_t(data.size()) + int64_t(o.out.size()) + 1000, "decoding does not end");
        int32_t r = LzwDecode(&state);
        FUZZ_CHECK(state.outCursor >= area.get() && state.outCursor <= area.get() + areaSize, "the cursor stays in its area");
        if (r == LzwOutputFull) {
            // A full area comes back with the cursor at its start; bytes before
            // corrupt data come with the cursor after them.
            size_t n = state.outCursor == state.outStart ? size_t(areaSize) : size_t(state.outCursor - state.outStart);
            take(n);
            if (o.out.size() > OutputLimit) break;
            fresh();
            continue;
        }
        if (r == LzwNeedInput && taken < data.size()) {
            feed();
            continue;
        }
        FUZZ_CHECK(r == LzwNeedInput || r == LzwEnd || r == LzwCorrupt, "a result is one of the four");
        take(size_t(state.outCursor - state.outStart));
        o.result = r;
        break;
    }
    LzwRelease(&state);
    FUZZ_CHECK(state.tables == nullptr, "the release clears the work area");
    return o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Taker in(data, size);
    uint32_t seed = in.Word();
    std::vector<uint8_t> lzw = in.Bytes(in.Left());
    Outcome whole = Decode(lzw, seed, true);
    Outcome pieces = Decode(lzw, seed, false);
    if (whole.out.size() <= OutputLimit && pieces.out.size() <= OutputLimit) {
        FUZZ_CHECK(whole.result == pieces.result, "the outcome does not depend on the areas");
        FUZZ_CHECK(whole.out == pieces.out, "the bytes do not depend on the areas");
    }
    return 0;
}
