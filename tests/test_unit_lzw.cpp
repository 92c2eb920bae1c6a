// The LZW decoder: the worked example, agreement with a reference encoder
// across every width change and clear code, resumed calls, and the results on
// truncated, corrupt and random data.

#include <gtest/gtest.h>

#include "lzw_harness.h"
#include "zorare.h"

using namespace lzwtest;

namespace {

TEST(LzwDecode, WorkedExample) {
    // Codes 256 45 258 258 65 259 66 257 at 9 bits.
    Bytes input{0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01};
    Bytes expected{0x2D, 0x2D, 0x2D, 0x2D, 0x2D, 0x41, 0x2D, 0x2D, 0x2D, 0x42};
    OneCall once = DecodeOnce(input, 16384);
    EXPECT_EQ(once.result, LzwEnd);
    EXPECT_EQ(once.out, expected);
    EXPECT_EQ(PackCodes({256, 45, 258, 258, 65, 259, 66, 257}), input) << "the test's packer agrees with the example";
}

struct Sample {
    const char *name;
    Bytes data;
    int32_t clearAt;
};

// Large inputs that take the codes to 12 bits and through clear codes.
std::vector<Sample> LargeSamples() {
    return {
        {"noise, libtiff's clear point", Noise(300000), 4094},
        {"noise, clear at the last entry", Noise(300000, 7), 4096},
        {"words", Words(400000), 4094},
        {"words, clear at the last entry", Words(400000, 9), 4096},
        {"runs and noise", Join({Repeat(70000), Noise(20000, 3), Repeat(90000, 0xFF), Words(50000)}), 4094},
        // 7.4 million equal bytes fill a whole table with strings of 1 to
        // 3839 bytes, the longest there are.
        {"longest strings", Repeat(7400000, 0x2D), 4096},
        {"empty", Bytes{}, 4094},
        {"one byte", Bytes{0x42}, 4094},
    };
}

TEST(LzwDecode, AgreesWithTheReferenceEncoderInOneCall) {
    for (const Sample &sample : LargeSamples()) {
        SCOPED_TRACE(sample.name);
        Codes codes = EncodeCodes(sample.data, sample.clearAt);
        Bytes input = PackCodes(codes);
        if (sample.data.size() > 100000) {
            ASSERT_GE(*std::max_element(codes.begin(), codes.end()), 2048) << "12-bit codes used";
            ASSERT_GE(std::count(codes.begin(), codes.end(), Clear), 2) << "a clear code inside the data";
        }
        // An area of exactly the decoded size: the end arrives as the area fills.
        OneCall once = DecodeOnce(input, sample.data.size());
        EXPECT_EQ(once.result, LzwEnd);
        EXPECT_TRUE(once.out == sample.data) << "decoded " << once.out.size() << " of " << sample.data.size();
    }
}

TEST(LzwDecode, InputOverSixtyFourKilobytesIsCountedInFull) {
    // 65,536 + 3 bytes: a 16-bit count would see only 3 of them.
    Bytes data = Noise(80000, 11);
    Bytes input = Encode(data);
    input.resize(65539);
    OneCall once = DecodeOnce(input, data.size());
    EXPECT_EQ(once.result, LzwNeedInput);
    // Noise grows by about a third, so the 65,539 bytes hold some 49,000;
    // all but the last staged ones (at most 4097) arrived.
    ASSERT_GT(once.out.size(), 40000u);
    EXPECT_TRUE(std::equal(once.out.begin(), once.out.end(), data.begin()));

    Bytes whole = Encode(data);
    ASSERT_GT(whole.size(), 65536u);
    OneCall all = DecodeOnce(whole, data.size());
    EXPECT_EQ(all.result, LzwEnd);
    EXPECT_TRUE(all.out == data);
}

TEST(LzwDecode, ResumedCallsGiveTheSameBytesAsOneCall) {
    // Clears, all widths, strings longer than the staging limit's remainder.
    Bytes data = Join({Noise(12000, 5), Repeat(60000, 0x11), Words(12000, 6), Noise(3000, 8)});
    Bytes input = Encode(data);
    struct Areas {
        size_t in, out;
    };
    const Areas cases[] = {{1, 1},    {1, 2},     {2, 3},     {3, 7},        {7, 1},       {1, 4096},
                           {4096, 1}, {7, 16384}, {16384, 7}, {4096, 4096},  {3, 16384},   {16384, 16384},
                           {2, 4097}, {5, 8191},  {1, 16384}, {input.size(), 1}, {input.size(), data.size()}};
    for (const Areas &areas : cases) {
        SCOPED_TRACE(testing::Message() << "input pieces of " << areas.in << ", output area of " << areas.out);
        Outcome outcome = DecodeInPieces(input, areas.in, areas.out);
        EXPECT_EQ(outcome.result, LzwEnd);
        EXPECT_TRUE(outcome.out == data) << "decoded " << outcome.out.size() << " of " << data.size();
    }

    // Strings of up to 2000 bytes arriving while part of the staging buffer
    // still waits for the caller.
    Bytes runs = Repeat(2000000, 0x5A);
    Bytes runsInput = Encode(runs);
    const Areas runCases[] = {{4096, 3000}, {1, 4097}, {7, 1000}, {runsInput.size(), 5000}, {3, 6144}};
    for (const Areas &areas : runCases) {
        SCOPED_TRACE(testing::Message() << "runs: input pieces of " << areas.in << ", output area of " << areas.out);
        Outcome outcome = DecodeInPieces(runsInput, areas.in, areas.out);
        EXPECT_EQ(outcome.result, LzwEnd);
        EXPECT_TRUE(outcome.out == runs) << "decoded " << outcome.out.size() << " of " << runs.size();
    }
}

TEST(LzwDecode, CodesWidenOneEntryEarly) {
    // The end code falls at every width change in turn: noise makes about one
    // code per byte, so the lengths pass through every table size up to 2600.
    Bytes noise = Noise(2700, 21);
    for (size_t length = 0; length <= noise.size(); ++length) {
        Bytes data(noise.begin(), noise.begin() + ptrdiff_t(length));
        OneCall once = DecodeOnce(Encode(data), 4096);
        ASSERT_EQ(once.result, LzwEnd) << "length " << length;
        ASSERT_TRUE(once.out == data) << "length " << length;
    }
    // An encoder that widens one entry late is not understood.
    Bytes data = Noise(2000, 22);
    OneCall late = DecodeOnce(PackCodes(EncodeCodes(data), 1), 4096);
    EXPECT_FALSE(late.result == LzwEnd && late.out == data);
}

TEST(LzwDecode, DataNotBeginningWithAClearCode) {
    const Codes cases[] = {
        {65, 66, 257}, // a literal first
        {257},         // the end code first
        {258, 257},    // an undefined code first
    };
    for (const Codes &codes : cases) {
        Decoder decoder;
        Bytes input = PackCodes(codes);
        Bytes area(64, 0xA5);
        decoder.SetInput(input.data(), input.size());
        decoder.SetOutput(area.data(), area.size());
        EXPECT_EQ(LzwDecode(&decoder.state), LzwCorrupt) << "first code " << codes[0];
        EXPECT_EQ(decoder.Delivered(), 0u);
        EXPECT_EQ(area, Bytes(64, 0xA5)) << "nothing written";
        EXPECT_EQ(LzwDecode(&decoder.state), LzwCorrupt) << "a failed decoder stays failed";
    }
}

TEST(LzwDecode, DataEndingWithoutTheEndCode) {
    // Under 4097 bytes decoded: all still staged, nothing delivered.
    OneCall small = DecodeOnce(PackCodes({256, 65, 66, 258, 259}), 16384);
    EXPECT_EQ(small.result, LzwNeedInput);
    EXPECT_TRUE(small.out.empty());

    // More: all but the last staged bytes delivered.
    Bytes data = Noise(10000, 31);
    Codes codes = EncodeCodes(data);
    codes.pop_back();
    OneCall large = DecodeOnce(PackCodes(codes), 16384);
    EXPECT_EQ(large.result, LzwNeedInput);
    EXPECT_GT(large.out.size(), 0u);
    EXPECT_LE(data.size() - large.out.size(), 4097u);
    EXPECT_TRUE(std::equal(large.out.begin(), large.out.end(), data.begin()));

    // Cut after every byte: never more than the data, always a prefix of it.
    Bytes input = Encode(data);
    for (size_t cut = 0; cut < input.size(); cut += 97) {
        OneCall part = DecodeOnce(Bytes(input.begin(), input.begin() + ptrdiff_t(cut)), 16384);
        ASSERT_EQ(part.result, LzwNeedInput) << "cut at " << cut;
        ASSERT_TRUE(std::equal(part.out.begin(), part.out.end(), data.begin())) << "cut at " << cut;
    }
}

TEST(LzwDecode, OutputAreaSmallerThanTheOutput) {
    // The content-stream parser's use: one call into 16384 bytes.
    Bytes data = Words(20000, 41);
    Bytes input = Encode(data);
    Decoder decoder;
    Bytes area(16384);
    decoder.SetInput(input.data(), input.size());
    decoder.SetOutput(area.data(), area.size());
    EXPECT_EQ(LzwDecode(&decoder.state), LzwOutputFull);
    EXPECT_EQ(decoder.Delivered(), 0u) << "cursor back at the start";
    EXPECT_EQ(decoder.state.outSpace, 16384u);
    EXPECT_TRUE(std::equal(area.begin(), area.end(), data.begin())) << "the full area holds the first bytes";

    // The next call delivers the rest into the same area.
    EXPECT_EQ(LzwDecode(&decoder.state), LzwEnd);
    ASSERT_EQ(decoder.Delivered(), data.size() - 16384);
    EXPECT_TRUE(std::equal(area.begin(), area.begin() + ptrdiff_t(decoder.Delivered()), data.begin() + 16384));
    EXPECT_EQ(LzwDecode(&decoder.state), LzwEnd) << "a finished decoder stays finished";
}

TEST(LzwDecode, CorruptCodesAfterDecodedBytes) {
    struct Case {
        const char *what;
        Codes codes;
        Bytes before; // delivered first, with result 2
    };
    const Case cases[] = {
        {"code above the next free code", {256, 65, 66, 300, 257}, {65, 66}},
        {"a code ahead of the one being defined", {256, 65, 66, 260, 257}, {65, 66}},
        {"defined code right after a clear", {256, 65, 66, 258, 256, 258, 257}, {65, 66, 65, 66}},
        {"two clear codes", {256, 65, 256, 256, 257}, {65}},
        {"nothing pending", {256, 300, 257}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Decoder decoder;
        Bytes input = PackCodes(c.codes);
        Bytes area(64);
        decoder.SetInput(input.data(), input.size());
        decoder.SetOutput(area.data(), area.size());
        if (!c.before.empty()) {
            EXPECT_EQ(LzwDecode(&decoder.state), LzwOutputFull);
            EXPECT_EQ(Bytes(area.begin(), area.begin() + ptrdiff_t(decoder.Delivered())), c.before);
        }
        size_t delivered = decoder.Delivered();
        EXPECT_EQ(LzwDecode(&decoder.state), LzwCorrupt);
        EXPECT_EQ(decoder.Delivered(), delivered) << "nothing more after the corrupt code";
        EXPECT_EQ(LzwDecode(&decoder.state), LzwCorrupt);
    }

    // Many bytes pending and a small area: all of them arrive, then -1.
    Bytes data = Noise(1000, 51);
    Codes codes = EncodeCodes(data);
    ASSERT_LT(codes.size(), 1700u) << "the table stays below 2047 entries";
    codes.back() = 2047; // an 11-bit code far above the next free one
    for (size_t out : {size_t(1), size_t(100), size_t(1000), size_t(16384)}) {
        Outcome outcome = DecodeInPieces(PackCodes(codes), 7, out);
        EXPECT_EQ(outcome.result, LzwCorrupt) << "area " << out;
        EXPECT_TRUE(outcome.out == data) << "area " << out;
    }
}

TEST(LzwDecode, TableFullWithoutAClearCode) {
    // An encoder that never clears: its table stops at 4096 entries.
    Bytes data = Noise(20000, 61);
    Bytes input = Encode(data, 0);
    EXPECT_EQ(DecodeOnce(input, data.size()).result, LzwCorrupt);
    Outcome outcome = DecodeInPieces(input, 3, 1000);
    EXPECT_EQ(outcome.result, LzwCorrupt);
    EXPECT_TRUE(std::equal(outcome.out.begin(), outcome.out.end(), data.begin()));
    EXPECT_LT(outcome.out.size(), data.size());
}

TEST(LzwDecode, RandomAndDamagedInputsKeepTheContract) {
    // Random bytes, random codes after a clear, and valid streams with bits
    // flipped or cut short. Whatever the input, every call keeps to the areas
    // (checked by the harness) and the way the data are cut into pieces never
    // changes the outcome.
    std::mt19937 random(71);
    Bytes valid = Encode(Join({Words(3000, 72), Noise(2000, 73), Repeat(5000, 7)}));
    for (int round = 0; round < 1500; ++round) {
        Bytes input;
        switch (round % 4) {
        case 0: input = Noise(random() % 600, uint32_t(round)); break;
        case 1: {
            Codes codes{Clear};
            int count = int(random() % 400);
            for (int i = 0; i < count; ++i) codes.push_back(int32_t(random() % (random() % 2 ? 300 : 4096)));
            input = PackCodes(codes);
            break;
        }
        case 2:
            input = valid;
            for (int flips = int(random() % 4) + 1; flips > 0; --flips) input[random() % input.size()] ^= uint8_t(1u << (random() % 8));
            break;
        case 3: input.assign(valid.begin(), valid.begin() + ptrdiff_t(random() % valid.size())); break;
        }
        SCOPED_TRACE(testing::Message() << "round " << round);
        Outcome whole = DecodeInPieces(input, input.size() + 1, 20000);
        Outcome pieces = DecodeInPieces(input, 1 + random() % 9, 1 + random() % 300);
        ASSERT_EQ(pieces.result, whole.result);
        ASSERT_TRUE(pieces.out == whole.out);
    }
}

TEST(LzwState, InitAndRelease) {
    LzwState state{};
    ASSERT_EQ(LzwInit(&state), 0);
    EXPECT_NE(state.tables, nullptr);
    EXPECT_EQ(state.decodeState, LzwStateStart);
    EXPECT_EQ(state.codeWidth, 9);
    EXPECT_EQ(state.nextCode, 258);
    EXPECT_EQ(state.previousCode, LzwNoCode);
    EXPECT_EQ(state.stageLimit, state.stageStart + 4096);

    // A second set-up reuses the work area and starts afresh.
    void *tables = state.tables;
    Bytes input = PackCodes({256, 65, 66, 257});
    Bytes area(16);
    state.inCursor = input.data();
    state.inEnd = input.data() + input.size();
    state.inCount = uint32_t(input.size());
    state.outCursor = state.outStart = area.data();
    state.outEnd = area.data() + area.size();
    state.outSpace = uint32_t(area.size());
    EXPECT_EQ(LzwDecode(&state), LzwEnd);
    ASSERT_EQ(LzwInit(&state), 0);
    EXPECT_EQ(state.tables, tables);
    EXPECT_EQ(state.decodeState, LzwStateStart);

    EXPECT_EQ(LzwRelease(&state), 0);
    EXPECT_EQ(state.tables, nullptr);
    EXPECT_EQ(state.suffixes, nullptr);
    EXPECT_EQ(state.lengths, nullptr);
    EXPECT_EQ(state.stageStart, nullptr);
    EXPECT_EQ(LzwDecode(&state), LzwCorrupt) << "no decoding without the work area";
    EXPECT_EQ(LzwRelease(&state), 0) << "a second release does nothing";
}

TEST(LzwState, CountsNeverReachPastTheAreas) {
    // A caller's counts larger than its areas: the areas' ends bound them.
    Bytes data = Words(3000, 81);
    Bytes input = Encode(data);
    Decoder decoder;
    Bytes area(1000);
    decoder.SetInput(input.data(), input.size() / 2);
    decoder.state.inCount = 0xFFFFFFFF;
    decoder.SetOutput(area.data(), area.size());
    decoder.state.outSpace = 0xFFFFFFFF;
    int32_t result = LzwDecode(&decoder.state);
    EXPECT_TRUE(result == LzwNeedInput || result == LzwOutputFull) << result;
    EXPECT_LE(decoder.state.inCursor, input.data() + input.size() / 2);
    EXPECT_LE(decoder.state.outCursor, area.data() + area.size());
}

} // namespace
