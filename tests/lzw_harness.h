// Test harness for the LZW decoder: a reference encoder (PDF/TIFF variant with
// early change), a code packer, and a caller that feeds the decoder in pieces
// as a streaming user would, checking the contract on every call.
#ifndef ZORARE_TEST_LZW_HARNESS_H
#define ZORARE_TEST_LZW_HARNESS_H

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <random>
#include <unordered_map>
#include <vector>

#include "lzw/lzw.h"

// The driver's inner parts, linked in directly.
using namespace zorare;

namespace lzwtest {

using Bytes = std::vector<uint8_t>;
using Codes = std::vector<int32_t>;

constexpr int32_t Clear = 256;
constexpr int32_t End = 257;

// The codes of a plain dictionary LZW encoder. The encoder sends a clear code
// as soon as its next free entry reaches clearAt (libtiff: 4094; 4096 is the
// latest possible); with clearAt 0 it never clears and its table stops growing
// at 4096 entries.
inline Codes EncodeCodes(const Bytes &data, int32_t clearAt = 4094) {
    Codes codes{Clear};
    std::unordered_map<uint32_t, int32_t> table; // (code << 8 | byte) -> code
    int32_t next = 258;
    if (!data.empty()) {
        int32_t w = data[0];
        for (size_t i = 1; i < data.size(); ++i) {
            uint32_t key = uint32_t(w) << 8 | data[i];
            auto found = table.find(key);
            if (found != table.end()) {
                w = found->second;
                continue;
            }
            codes.push_back(w);
            if (next < 4096) table.emplace(key, next++);
            if (next == clearAt) {
                codes.push_back(Clear);
                table.clear();
                next = 258;
            }
            w = data[i];
        }
        codes.push_back(w);
    }
    codes.push_back(End);
    return codes;
}

// Packs codes most significant bit first. Widths follow the decoder's table:
// 9 bits, 10 once its next code is 511, 11 at 1023, 12 at 2047. lateBy 1
// widens one entry later than the format says (a faulty encoder). A code too
// wide for its place keeps only its low bits.
inline Bytes PackCodes(const Codes &codes, int32_t lateBy = 0) {
    Bytes out;
    uint32_t bits = 0;
    int filled = 0;
    int32_t next = 258; // the decoder's next code
    bool first = true;  // the code after a clear adds no entry
    for (int32_t code : codes) {
        int width = std::clamp(int(std::bit_width(uint32_t(next + 1 - lateBy))), 9, 12);
        bits = bits << width | (uint32_t(code) & ((1u << width) - 1));
        filled += width;
        while (filled >= 8) {
            out.push_back(uint8_t(bits >> (filled - 8)));
            filled -= 8;
        }
        bits &= (1u << filled) - 1;
        if (code == Clear) {
            next = 258;
            first = true;
        } else if (code != End) {
            if (!first) next = std::min(next + 1, 4096);
            first = false;
        }
    }
    if (filled > 0) out.push_back(uint8_t(bits << (8 - filled)));
    return out;
}

inline Bytes Encode(const Bytes &data, int32_t clearAt = 4094) { return PackCodes(EncodeCodes(data, clearAt)); }

// Test data, the same for every seed.
inline Bytes Noise(size_t size, uint32_t seed = 1) {
    std::mt19937 random(seed);
    Bytes out(size);
    for (auto &b : out) b = uint8_t(random());
    return out;
}

// Words from a small vocabulary: strings of medium length, many entries.
inline Bytes Words(size_t size, uint32_t seed = 2) {
    static const char *const vocabulary[] = {"stream ", "endobj\n", "BI /W 1728 ", "ID ", "EI\n", "q 612 0 0 792 0 0 cm ",
                                             "/Im1 Do Q\n", "0 0 1 rg ", "xref\n", "trailer "};
    std::mt19937 random(seed);
    Bytes out;
    while (out.size() < size) {
        const char *word = vocabulary[random() % std::size(vocabulary)];
        out.insert(out.end(), word, word + std::strlen(word));
    }
    out.resize(size);
    return out;
}

// One byte repeated: the longest strings LZW makes.
inline Bytes Repeat(size_t size, uint8_t value = 0) { return Bytes(size, value); }

inline Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto &part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A zero-filled state set up for decoding, released at the end.
struct Decoder {
    LzwState state{};
    Decoder() { EXPECT_EQ(LzwInit(&state), 0); }
    ~Decoder() { LzwRelease(&state); }
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;

    void SetInput(const uint8_t *data, size_t size) {
        state.inCursor = data;
        state.inEnd = data + size;
        state.inCount = uint32_t(size);
    }
    void SetOutput(uint8_t *area, size_t size) {
        state.outStart = area;
        state.outCursor = area;
        state.outEnd = area + size;
        state.outSpace = uint32_t(size);
    }
    size_t Delivered() const { return size_t(state.outCursor - state.outStart); }
};

struct Outcome {
    int32_t result = 0; // the last result: 3, -1, or 1 when the input ran out
    Bytes out;          // every byte delivered, in order
    size_t calls = 0;
};

// Decodes data fed in pieces of inPiece bytes into an output area of outArea
// bytes, as a streaming caller does: on 2 it takes the area, on 1 it supplies
// the next piece. Each piece lies in a buffer of its own exact size. Checks on
// every call that nothing is written outside the area, that the cursors stay
// inside their areas, and that each call makes progress.
inline Outcome DecodeInPieces(const Bytes &data, size_t inPiece, size_t outArea) {
    constexpr size_t Guard = 64;
    constexpr uint8_t Fill = 0xA5;
    Outcome outcome;
    Decoder decoder;
    std::vector<uint8_t> area(outArea + 2 * Guard, Fill);
    uint8_t *start = area.data() + Guard;
    decoder.SetOutput(start, outArea);

    size_t fed = 0;
    std::vector<uint8_t> piece;
    auto feed = [&] {
        size_t size = std::min(inPiece, data.size() - fed);
        piece = std::vector<uint8_t>(data.begin() + ptrdiff_t(fed), data.begin() + ptrdiff_t(fed + size));
        fed += size;
        decoder.SetInput(piece.data(), piece.size());
    };
    feed();

    const size_t callLimit = 8 * (data.size() + 16) + 64 * 1024 * 1024;
    for (;;) {
        size_t before = outcome.out.size() + decoder.Delivered();
        int32_t result = LzwDecode(&decoder.state);
        ++outcome.calls;
        const LzwState &s = decoder.state;
        bool guardsIntact = std::all_of(area.begin(), area.begin() + Guard, [](uint8_t b) { return b == Fill; }) &&
                            std::all_of(area.end() - Guard, area.end(), [](uint8_t b) { return b == Fill; });
        EXPECT_TRUE(guardsIntact) << "written outside the output area";
        EXPECT_TRUE(s.outCursor >= start && s.outCursor <= start + outArea);
        EXPECT_EQ(size_t(s.outCursor - start) + s.outSpace, outArea) << "cursor and space disagree";
        EXPECT_TRUE(s.inCursor >= piece.data() && s.inCursor <= piece.data() + piece.size());
        EXPECT_EQ(size_t(piece.data() + piece.size() - s.inCursor), s.inCount) << "cursor and count disagree";
        if (!guardsIntact || outcome.calls > callLimit) {
            ADD_FAILURE() << "stopped after " << outcome.calls << " calls";
            outcome.result = -100;
            return outcome;
        }

        if (result == LzwOutputFull) {
            // Full area: cursor back at its start. Corrupt data after some
            // bytes: the cursor shows how many arrived.
            size_t taken = s.outCursor == start ? outArea : decoder.Delivered();
            outcome.out.insert(outcome.out.end(), start, start + taken);
            EXPECT_GT(outcome.out.size(), before) << "result 2 without a new byte";
            decoder.SetOutput(start, outArea);
            continue;
        }
        if (result == LzwNeedInput) {
            EXPECT_EQ(s.inCount, 0u) << "more input asked for before this piece was used up";
            if (fed < data.size()) {
                feed();
                continue;
            }
        }
        if (result != LzwNeedInput && result != LzwEnd && result != LzwCorrupt) ADD_FAILURE() << "result " << result;
        outcome.out.insert(outcome.out.end(), start, s.outCursor);
        outcome.result = result;
        return outcome;
    }
}

// The whole input and an output area of outArea bytes, one call.
struct OneCall {
    int32_t result;
    Bytes out; // outStart to outCursor
};

inline OneCall DecodeOnce(const Bytes &data, size_t outArea) {
    Decoder decoder;
    Bytes area(outArea);
    decoder.SetInput(data.data(), data.size());
    decoder.SetOutput(area.data(), area.size());
    int32_t result = LzwDecode(&decoder.state);
    return {result, Bytes(area.begin(), area.begin() + ptrdiff_t(decoder.Delivered()))};
}

} // namespace lzwtest

#endif
