// The decode layer's transport and run-length stages over an in-memory
// document, read as the page reader reads them: worked values, reading in
// pieces of any size, the bounds of the caller's count and of the stored
// data, and read failures.

#include <gtest/gtest.h>

#include <zlib.h>

#include <functional>
#include <random>

#include "decode/decode.h"
#include "driver/base/stream.h"
#include "driver/page/pagedecoder.h"
#include "memio.h"

// The driver's inner parts, linked in directly.
using namespace zorare;

namespace {

using Bytes = std::vector<uint8_t>;

// A string literal passed here ends at its first zero byte. A std::string keeps its full length,
// so run-length data holding zero length bytes comes through whole.
Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A handle over one in-memory file; each test uses its own name.
struct MemDoc {
    PdfHandle handle{};
    // Stores the bytes under the name first, then opens that name through the in-memory I/O table;
    // the destructor closes the file again.
    explicit MemDoc(const std::string &name, const std::string &bytes) {
        MemPut(name, bytes);
        handle.io = MemIOFns();
        handle.file = handle.io.open(name.c_str(), 0, 0, nullptr, 0);
        handle.position = 0;
    }
    ~MemDoc() { handle.io.close(handle.file); }
};

enum class Kind { Hex, A85, RunLength, RunLengthHex, RunLengthA85 };

// Lists the stages in the order they are undone, outermost encoding first: RunLengthHex is
// run-length data written as hex, so Hex comes before RunLength.
std::vector<DecodeStep> StagesOf(Kind kind) {
    switch (kind) {
    case Kind::Hex: return {{StageKind::Hex}};
    case Kind::A85: return {{StageKind::A85}};
    case Kind::RunLength: return {{StageKind::RunLength}};
    case Kind::RunLengthHex: return {{StageKind::Hex}, {StageKind::RunLength}};
    case Kind::RunLengthA85: return {{StageKind::A85}, {StageKind::RunLength}};
    }
    return {};
}

// One page's read state over stored data [0, stored), read as a page read
// does: from where the previous read left off.
struct Reader {
    MemDoc doc;
    Kind kind;
    int32_t stored;
    // Stored bytes the chain has not consumed yet. The chain lowers it through the pointer given
    // to ChainStart, so a Reader must stay where it was built while its chain is in use.
    int32_t remaining;
    DecodeChain chain;

    // A negative storedLength means the real size of the data; a larger one claims bytes the
    // document does not hold. The initialisers rely on the member order: remaining is set from
    // stored, so it must be declared after it.
    Reader(const std::string &name, const std::string &data, Kind k, int32_t storedLength = -1)
        : doc(name, data), kind(k), stored(storedLength < 0 ? int32_t(data.size()) : storedLength),
          remaining(stored) {
        EXPECT_EQ(ChainStart(chain, StagesOf(kind), DocumentReader(&doc.handle), &remaining, 0), 0);
    }

    int32_t Read(uint8_t *dst, int32_t count) {
        // The next unread byte lies at stored - remaining: with 11 bytes stored and 7 remaining,
        // the seek goes to offset 4. Bytes an earlier pull read ahead but did not consume are
        // therefore read again.
        StreamSeek(&doc.handle, stored - remaining, 0);
        return ChainPull(chain, dst, count);
    }

    bool Pending() const { return !ChainFinished(chain); }

    // Reads everything in pieces of the given sizes (cycled), checking that no
    // call writes past its count and that reading stops. Fails on an error.
    Bytes ReadAll(std::vector<int32_t> pieces) {
        Bytes out;
        // The pieces must not be empty, since the index is taken modulo their number. A read may
        // return 0 while the chain is still pending; the loop then simply goes on.
        for (size_t i = 0, calls = 0; Pending(); ++i) {
            int32_t count = pieces[i % pieces.size()];
            // Eight guard bytes of 0xEE follow the count, and the loop below checks that the read
            // left them alone.
            Bytes buffer(size_t(count) + 8, 0xEE);
            int32_t r = Read(buffer.data(), count);
            EXPECT_GE(r, 0) << "read " << i;
            if (r < 0) break;
            EXPECT_LE(r, count);
            for (size_t g = size_t(count); g < buffer.size(); ++g)
                EXPECT_EQ(buffer[g], 0xEE) << "byte written past the count at " << g;
            out.insert(out.end(), buffer.begin(), buffer.begin() + r);
            // Turns a chain that never finishes into a test failure instead of a hang.
            if (++calls > 100000) {
                ADD_FAILURE() << "reading does not end";
                break;
            }
        }
        return out;
    }
};

// Goes up with each name, so no two Readers in this run share an in-memory file.
int test_counter = 0;
std::string NextName() { return "decoder-" + std::to_string(++test_counter); }

// Reads whole, then in pieces of 1, 2, 3, 7 and 4096 bytes: all the same.
void ExpectDecodes(Kind kind, const std::string &data, const Bytes &expected) {
    // The first size is larger than any expected result here, so one read can take everything. The
    // last set mixes sizes, so that piece boundaries fall at changing places within a group or
    // run.
    for (std::vector<int32_t> pieces : {std::vector<int32_t>{100000}, {1}, {2}, {3}, {7}, {4096}, {5, 1, 9}}) {
        Reader reader(NextName(), data, kind);
        EXPECT_EQ(reader.ReadAll(pieces), expected) << "pieces of " << pieces[0] << ": " << data;
        // Holds even where bytes follow the end marker: for 4865>6c the two characters after the
        // marker are given up as well, and nothing is left to read.
        EXPECT_EQ(reader.remaining, 0);
    }
}

TEST(DecodeHex, WorkedValues) {
    // In 414> the pair 41 gives 0x41 and the lone 4 counts as 40. The white-space case needs its
    // explicit length of 12, because it holds a zero byte that would otherwise end the string
    // early.
    struct Case {
        std::string data;
        Bytes bytes;
        const char *why;
    } cases[] = {
        {"48 65\r6c>", {0x48, 0x65, 0x6C}, "spaces and a CR between digits"},
        {"414>", {0x41, 0x40}, "a lone last digit stands for its high bits"},
        {">", {}, "the end marker at once"},
        {"4A4a6F6f>", {0x4A, 0x4A, 0x6F, 0x6F}, "upper and lower case"},
        {"4\r8>", {0x48}, "a CR between the digits of a pair"},
        {std::string("4\n8\t6\f5\0 6c>", 12), {0x48, 0x65, 0x6C}, "every PDF white-space character"},
        {"4865>6c", {0x48, 0x65}, "nothing after the marker"},
        {"486", {0x48, 0x60}, "data that end without the marker"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        ExpectDecodes(Kind::Hex, c.data, c.bytes);
    }
}

// Two bytes need the four characters 4865, so 4 of the 11 stored characters are consumed and 7
// remain. Taking more would move the stream past data that no output accounts for.
TEST(DecodeHex, ReadsAheadAtMostTwoCharactersPerByte) {
    Reader reader(NextName(), "48656c6c6f>", Kind::Hex);
    uint8_t out[2];
    ASSERT_EQ(reader.Read(out, 2), 2);
    EXPECT_EQ(reader.doc.handle.position, 4) << "the stream stands after the last consumed character";
    EXPECT_EQ(reader.remaining, 11 - 4);
    ASSERT_EQ(reader.Read(out, 0), 0);
    EXPECT_EQ(reader.remaining, 7) << "a count of 0 consumes nothing";
}

TEST(DecodeA85, WorkedValues) {
    // Five digits in base 85 make four bytes, and a final group of n digits makes n - 1. Missing
    // digits count as 84: rr alone sums to 4277994750, just below 0xFF000000, while filling up
    // with 84 gives 4278608874, whose top byte is 0xFF.
    struct Case {
        std::string data;
        Bytes bytes;
        const char *why;
    } cases[] = {
        {"z", {0, 0, 0, 0}, "z is four zero bytes"},
        {"!!!!!", {0, 0, 0, 0}, "five ! are four zero bytes"},
        {"s8W-!", {0xFF, 0xFF, 0xFF, 0xFF}, "the largest group"},
        {"s8W-!rr", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "a final group of two r is 0xFF"},
        {"9jqo^BlbD-BleB1DJ+*+F(f,q", B("Man is distinguished"), "a text"},
        {"87cURD]j7BEbo80", B("Hello world!"), "a text"},
        {"87cURD]j7BEbo8", B("Hello world"), "a final group of 4 gives 3 bytes"},
        {"87cURD]j7BEbo", B("Hello worl"), "a final group of 3 gives 2 bytes"},
        {"87cURD]j7BEb", B("Hello wor"), "a final group of 2 gives 1 byte"},
        {"87c\nURD ]j7\r\nBE bo80", B("Hello world!"), "line breaks and spaces inside groups"},
        {"87c\x80URD\xff]j7BEbo80", B("Hello world!"), "bytes of 128 and above are skipped"},
        {"z@:E^", {0, 0, 0, 0, 'a', 'b', 'c'}, "z then a final group"},
        {"87cURD]j7BEbo80~>", B("Hello world!"), "the end marker"},
        {"87cURD]j7BEbo~>zzz", B("Hello worl"), "nothing after the end marker"},
        {"87cURD]j7BEbo80z!", {'H', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', 0, 0, 0, 0},
         "a single last digit is no group"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        ExpectDecodes(Kind::A85, c.data, c.bytes);
    }
}

TEST(DecodeA85, CorruptGroupsFailEveryTime) {
    // The bytes before the group with the fault arrive whatever the pieces
    // (held-over bytes among them); every read from there on fails.
    struct Case {
        std::string data;
        Bytes before;
        const char *why;
    } cases[] = {
        {"87z", {}, "a z inside the first group"},
        {"87cURD]j7BEbo8v", B("Hello wo"), "a v in the last group"},
        {"87cURDw", B("Hell"), "a w after a group"},
        {"87cURD]j7B\x7f", B("Hello wo"), "DEL"},
        {"87cUR D]j7B  {", B("Hello wo"), "a brace after white space"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // A piece of 16 takes all good groups in one call, 4 matches a group exactly, and 1, 3 and
        // 5 leave decoded bytes held over, which must still arrive before the error.
        for (int32_t piece : {16, 1, 3, 4, 5}) {
            Reader reader(NextName(), c.data, Kind::A85);
            Bytes out;
            int32_t r = 0;
            // Counts calls instead of asking Pending, because the loop is meant to end on the
            // error; the limit only stops a chain that never reports one.
            for (int calls = 0; calls < 100; ++calls) {
                Bytes buffer(static_cast<size_t>(piece));
                r = reader.Read(buffer.data(), piece);
                if (r < 0) break;
                out.insert(out.end(), buffer.begin(), buffer.begin() + r);
            }
            EXPECT_EQ(out, c.before) << "pieces of " << piece;
            EXPECT_EQ(r, ERR_BAD_FORMAT) << "pieces of " << piece;
            uint8_t again[16];
            EXPECT_EQ(reader.Read(again, 16), ERR_BAD_FORMAT) << "the fault is met again, not stepped over";
        }
    }
}

// The two good groups take 10 of the 17 characters and give 8 bytes. The space before the broken
// group is left unconsumed too, so the next read starts at offset 10 and meets the same fault.
TEST(DecodeA85, AReadThatStopsAtAFaultLeavesTheStreamAfterTheLastGroup) {
    Reader reader(NextName(), "87cURD]j7B Eb|o80", Kind::A85);
    uint8_t out[16];
    ASSERT_EQ(reader.Read(out, 16), 8);
    EXPECT_EQ(reader.remaining, 17 - 10) << "the broken group counts as stored";
    EXPECT_EQ(reader.doc.handle.position, 10) << "the stream stands after the last consumed character";
    EXPECT_EQ(reader.Read(out, 16), ERR_BAD_FORMAT);
    EXPECT_EQ(reader.remaining, 7);
}

// The first group decodes to Hell, but only three bytes fit. The last l is held while its five
// characters already count as consumed; the next read delivers it, then takes the o from the
// second group.
TEST(DecodeA85, AGroupThatDoesNotFitIsHeldOver) {
    Reader reader(NextName(), "87cURD]j7BEbo80", Kind::A85);
    uint8_t out[8] = {};
    ASSERT_EQ(reader.Read(out, 3), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out), 3), "Hel");
    EXPECT_EQ(reader.remaining, 10) << "one group consumed";
    ASSERT_EQ(reader.Read(out, 2), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out), 2), "lo");
}

TEST(DecodeRunLength, WorkedValues) {
    // A length byte of 2 means three literal bytes follow; 0xFE is 254 and repeats the next byte
    // 257 - 254 = 3 times; 0x80 ends the data. The literals are split because a hex escape would
    // otherwise take in the letters a, b and c.
    const std::string data("\x02" "abc" "\xFE" "x" "\x80", 7);
    ExpectDecodes(Kind::RunLength, data, B("abcxxx"));

    // Two bytes at a time: the literal and the run are carried over.
    Reader reader(NextName(), data, Kind::RunLength);
    std::vector<std::string> got;
    uint8_t out[2];
    // Six bytes fill three reads of two; the fourth returns 0, which gives the empty string at the
    // end of the list.
    for (int i = 0; i < 4; ++i) {
        int32_t r = reader.Read(out, 2);
        ASSERT_GE(r, 0);
        got.emplace_back(reinterpret_cast<char *>(out), size_t(r));
    }
    EXPECT_EQ(got, (std::vector<std::string>{"ab", "cx", "xx", ""}));
    EXPECT_EQ(reader.remaining, 0);
}

TEST(DecodeRunLength, LongRunInPieces) {
    // 0x81 is 129, so the run is 257 - 129 = 128 bytes long, the longest the format allows: 100 in
    // the first read and 28 in the second.
    Reader reader(NextName(), std::string("\x81" "q" "\x80", 3), Kind::RunLength);
    Bytes out(100);
    EXPECT_EQ(reader.Read(out.data(), 100), 100);
    EXPECT_EQ(reader.Read(out.data(), 100), 28);
    EXPECT_EQ(reader.remaining, 0);
    EXPECT_EQ(out[27], 'q');
}

TEST(DecodeRunLength, RunThatDoesNotFitIsDeliveredWithoutTheEndByte) {
    // With no 0x80 stored, the end of the stored data has to finish the chain, and the 28 bytes
    // still owed after the first 100 must not be lost.
    Reader reader(NextName(), std::string("\x81" "q", 2), Kind::RunLength);
    EXPECT_EQ(reader.ReadAll({100}), Bytes(128, 'q'));
}

TEST(DecodeRunLength, StreamStandsAfterTheLastConsumedByte) {
    // A run of 3 and a literal of 2, read 3 bytes at a time: the first read
    // takes in up to 3 bytes but consumes only the run's two.
    Reader reader(NextName(), std::string("\xFE" "a" "\x01" "bc" "\x80", 6), Kind::RunLength);
    uint8_t out[3];
    ASSERT_EQ(reader.Read(out, 3), 3);
    EXPECT_EQ(reader.doc.handle.position, 2);
    EXPECT_EQ(reader.remaining, 4);
}

TEST(DecodeRunLength, UnderTransportEncodings) {
    // Both strings carry the same seven bytes, 02 61 62 63 FE 78 80. In the base 85 form they make
    // one full group and a final group of four digits for the last three bytes.
    ExpectDecodes(Kind::RunLengthHex, "02616263 FE78\n80>", B("abcxxx"));
    ExpectDecodes(Kind::RunLengthA85, "!b#PJ\nrciq~>", B("abcxxx"));
}

// Small encoders for the round trips below.
std::string HexEncode(const Bytes &bytes, std::mt19937 &random) {
    // Lower-case letters stand at 10 to 15 and upper-case ones at 16 to 21, so adding 6 to a value
    // above 9 picks the upper-case form.
    static const char digits[] = "0123456789abcdefABCDEF";
    std::string out;
    for (uint8_t b : bytes) {
        bool upper = random() % 2;
        out += digits[(b >> 4) + (upper && (b >> 4) > 9 ? 6 : 0)];
        // The white space goes between the two digits of a byte, where a decoder has to remember
        // the first digit while skipping.
        if (random() % 5 == 0) out += " \r\n\t\f"[random() % 5];
        out += digits[(b & 15) + (upper && (b & 15) > 9 ? 6 : 0)];
    }
    return out + ">";
}

std::string A85Encode(const Bytes &bytes, std::mt19937 &random) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 4) {
        size_t n = std::min<size_t>(4, bytes.size() - i);
        uint32_t v = 0;
        // A short last group is filled up with zero bytes on the right, so its real bytes keep
        // their places at the top of the value.
        for (size_t k = 0; k < 4; ++k) v = v << 8 | (k < n ? bytes[i + k] : 0);
        // Only a full group may become z, which always decodes to four bytes. Two zero bytes at
        // the end are written as !!! instead.
        if (v == 0 && n == 4) {
            out += 'z';
            continue;
        }
        char group[5];
        // Division yields the lowest digit first, so the group is filled from its last place to
        // its first.
        for (int k = 4; k >= 0; --k, v /= 85) group[k] = char('!' + v % 85);
        // Writes n + 1 digits for n bytes, which is what tells the decoder the length of the last
        // group.
        for (size_t k = 0; k < n + 1; ++k) {
            out += group[k];
            if (random() % 7 == 0) out += random() % 2 ? "\n" : " ";
        }
    }
    return out + "~>";
}

std::string RunLengthEncode(const Bytes &bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size();) {
        size_t run = 1;
        while (i + run < bytes.size() && bytes[i + run] == bytes[i] && run < 128) ++run;
        if (run >= 2) {
            // Runs of 2 to 128 give length bytes 255 down to 129, and literals of 1 to 128 give 0
            // to 127, so 128 is left free to mark the end.
            out += char(257 - run);
            out += char(bytes[i]);
            i += run;
            continue;
        }
        size_t literal = 1;
        // Extends the literal until the next two bytes are equal and can start a run: abcc becomes
        // the literal ab and a run of two c. The first byte needs no test, as the run count of 1
        // already showed that it differs from its neighbour.
        while (i + literal < bytes.size() && literal < 128 &&
               !(i + literal + 1 < bytes.size() && bytes[i + literal] == bytes[i + literal + 1]))
            ++literal;
        out += char(literal - 1);
        out.append(bytes.begin() + long(i), bytes.begin() + long(i + literal));
        i += literal;
    }
    return out + "\x80";
}

Bytes RandomImage(std::mt19937 &random, size_t size) {
    Bytes bytes(size);
    for (size_t i = 0; i < size;) {
        uint8_t value = uint8_t(random());
        // One time in three the value is repeated for up to 300 bytes, with about a quarter of
        // them replaced at random, so the image mixes runs with literals.
        size_t run = random() % 3 == 0 ? 1 + random() % 300 : 1;
        for (size_t k = 0; k < run && i < size; ++k, ++i) bytes[i] = random() % 4 == 0 ? uint8_t(random()) : value;
    }
    return bytes;
}

struct Encoded {
    Kind kind;
    std::string data;
};

// The image in every encoding the decoders remove, with random white space.
std::vector<Encoded> EncodeEveryWay(const Bytes &image, std::mt19937 &random) {
    // The run-length form is made once and then wrapped, the reverse of the order in which
    // StagesOf lists the stages.
    std::string rl = RunLengthEncode(image);
    return {
        {Kind::Hex, HexEncode(image, random)},
        {Kind::A85, A85Encode(image, random)},
        {Kind::RunLength, rl},
        {Kind::RunLengthHex, HexEncode(B(rl), random)},
        {Kind::RunLengthA85, A85Encode(B(rl), random)},
    };
}

TEST(Decoders, RoundTripsInPiecesOfAnySize) {
    // The fixed seed gives the same images, white space and piece sizes on every run, so a failing
    // round can be repeated.
    std::mt19937 random(20240607);
    for (int round = 0; round < 40; ++round) {
        Bytes image = RandomImage(random, 1 + random() % 3000);
        std::vector<int32_t> pieces;
        // Odd rounds use pieces of 1 to 9 bytes, which often split groups and runs; even rounds go
        // up to 700.
        for (int k = 0; k < 5; ++k) pieces.push_back(1 + int32_t(random() % (round % 2 ? 9 : 700)));
        for (const Encoded &e : EncodeEveryWay(image, random)) {
            SCOPED_TRACE("round " + std::to_string(round) + " kind " + std::to_string(int(e.kind)));
            Reader reader(NextName(), e.data, e.kind);
            EXPECT_EQ(reader.ReadAll(pieces), image);
        }
    }
}

TEST(Decoders, StoredDataThatEndEarlyStopTheRead) {
    // Each stored length claims more than the document holds.
    struct Case {
        Kind kind;
        std::string data;
        Bytes bytes;
    } cases[] = {
        {Kind::Hex, "4865 6", {0x48, 0x65, 0x60}},
        {Kind::A85, "87cURD]j7B", B("Hello wo")},
        {Kind::RunLength, std::string("\x05" "ab", 3), B("ab")},       // a literal cut short
        {Kind::RunLength, std::string("\x02" "abc" "\xF0", 5), B("abc")}, // a run without its byte
        {Kind::RunLengthHex, "05 6162", B("ab")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.data);
        // The claimed 1000 bytes are far more than any case holds, so the read meets the end of
        // the document first. What was decoded up to there is kept, while a run whose byte is
        // missing adds nothing.
        Reader reader(NextName(), c.data, c.kind, 1000);
        EXPECT_EQ(reader.ReadAll({3}), c.bytes);
        EXPECT_EQ(reader.remaining, 0) << "the data end where the document ends";
    }
}

TEST(Decoders, AFailedReadLosesNothing) {
    // A read that fails once, at the k-th stream read: the call reports what
    // it delivered, the next call the failure, and reading on gives the data.
    std::mt19937 random(7);
    Bytes image = RandomImage(random, 700);
    for (const Encoded &e : EncodeEveryWay(image, random)) {
        for (int k = 1; k <= 6; ++k) {
            SCOPED_TRACE("kind " + std::to_string(int(e.kind)) + " failing read " + std::to_string(k));
            Reader reader(NextName(), e.data, e.kind);
            Bytes out;
            // Set only after the Reader is built, so that k counts the stream reads from this
            // point on.
            MemFailAt(MemCall::Read, k, ERR_READ);
            bool failed = false;
            for (int calls = 0; reader.Pending() && calls < 10000; ++calls) {
                uint8_t buffer[37];
                int32_t r = reader.Read(buffer, 37);
                if (r < 0) {
                    EXPECT_EQ(r, ERR_READ);
                    failed = true;
                    // Reads on after the error without resetting anything: the next Read seeks by
                    // remaining, so the chain has to have kept its state and its count in step.
                    continue;
                }
                out.insert(out.end(), buffer, buffer + r);
            }
            // Clears the failure, since an encoding that needs fewer than k stream reads never
            // meets it and it would otherwise hit the next Reader.
            MemFailAt(MemCall::Read, 0, 0);
            // A failure before any byte of a call is reported by that call;
            // a later one ends the call early and is met by the next.
            if (k == 1) {
                EXPECT_TRUE(failed);
            }
            EXPECT_EQ(out, image);
        }
    }
}

// A chain holds its stages' state and nothing of the stream: decoding 64 MiB
// of PNG rows from their Flate data in pieces of 1 MiB keeps the same few
// buffers all along (64 KiB of Flate input, two rows, the links).
TEST(DecodeChain, HoldsItsStagesNotTheStream) {
    constexpr size_t Columns = 4096, Rows = 16384;
    std::string rows(Rows * (Columns + 1), '\0');
    // Each row starts with its filter type byte, and r % 5 goes through all five PNG filters. The
    // other bytes are zero, which keeps the Flate data small.
    for (size_t r = 0; r < Rows; ++r) rows[r * (Columns + 1)] = char(r % 5);
    uLongf size = compressBound(uLong(rows.size()));
    std::string stored(size, '\0');
    ASSERT_EQ(compress(reinterpret_cast<Bytef *>(stored.data()), &size, reinterpret_cast<const Bytef *>(rows.data()),
                       uLong(rows.size())),
              Z_OK);
    // compress has set size to the length really used, which replaces the upper bound the buffer
    // was made for.
    stored.resize(size);
    rows.clear();
    rows.shrink_to_fit();

    MemDoc doc(NextName(), stored);
    int32_t remaining = int32_t(stored.size());
    DecodeChain chain;
    // One 8-bit component in each of 4096 columns makes a decoded row of 4096 bytes, stored as
    // 4097 with its filter byte.
    const DecodeStep steps[] = {{StageKind::Flate}, {StageKind::Predictor, {15, 1, 8, int64_t(Columns)}}};
    ASSERT_EQ(ChainStart(chain, steps, DocumentReader(&doc.handle), &remaining, 0), 0);
    Bytes piece(1 << 20);
    size_t total = 0, most = 0;
    // A return of 0 and an error both end the loop; the ChainFinished check after it tells a
    // complete decode from a failed one.
    for (int32_t r; (r = ChainPull(chain, piece.data(), int32_t(piece.size()))) > 0;) {
        total += size_t(r);
        most = std::max(most, ChainHeldBytes(chain));
    }
    EXPECT_TRUE(ChainFinished(chain));
    // The filter bytes are consumed, not delivered: 4096 * 16384 is 67108864 bytes, although the
    // inflated rows are 16384 bytes longer.
    EXPECT_EQ(total, Columns * Rows);
    // The bound comes to 65536 + 8194 + 4096 = 77826 bytes, well under a single 1 MiB piece, so a
    // chain that buffered its output would fail here.
    EXPECT_LE(most, 64 * 1024 + 2 * (Columns + 1) + 4096) << "bytes held at most";
}

} // namespace
