// The decoders' fuzz targets: a chain of the decode layer's stages reads
// stored data from an in-memory document as a page read does (from where
// the previous pull left off), in pieces of varying size, to the end.
//
// Input: byte 0 steers the run (bits 0-1: the stored length against the
// bytes there are; bit 2: a read fault; bits 3-4: a mode the target gives
// its own meaning, such as the stages under run-length data), bytes 1 and 2
// seed the piece sizes, then come the bytes a target takes for its stages'
// parameters (none for most), and the rest is the stored data.
//
// Promises checked beyond the sanitizers': a pull writes no more than its
// count (the buffer is exactly that long) and always makes progress (0 bytes
// only at the end); the bytes delivered and the status that ends them
// (corrupt data fail every pull from the first failure on) depend neither on
// the pieces they are read in nor on a failed read.
#ifndef ZORARE_FUZZ_DECODE_TARGET_H
#define ZORARE_FUZZ_DECODE_TARGET_H

#include <memory>

#include "decode/decode.h"
#include "driver/base/stream.h"
#include "driver/page/pagedecoder.h"
#include "harness.h"

// The driver's inner parts, linked in directly.
using namespace zorare;

// The stages a target decodes with, for the mode of bits 3-4 of the control
// byte and the parameter bytes it takes from in.
using StagesFor = std::vector<DecodeStep> (*)(int32_t mode, Taker &in);

struct DecodeRun {
    std::vector<uint8_t> out;
    int failures = 0;
    int32_t status = 0; // the status of corrupt data, which every later pull repeats; 0 at the end
};

// The same bytes, then the same end: the data of a run that fails are not a
// matter of the pieces either.
inline bool SameData(const DecodeRun &a, const DecodeRun &b) { return a.out == b.out && a.status == b.status; }

// A run's output is not kept past this: a decoder that expands is fuzzed for
// its state, not for gigabytes.
constexpr size_t DecodeOutputLimit = size_t(1) << 18;

// Decodes stored bytes [0, stored) of the document "decode" to the end.
inline DecodeRun DecodeAll(const std::vector<DecodeStep> &steps, int32_t stored, uint32_t seed, int faultAt) {
    PdfHandle handle{};
    handle.io = MemIOFns();
    handle.file = handle.io.open("decode", 0, 0, nullptr, 0);
    handle.position = 0;
    FUZZ_CHECK(handle.file >= 0, "the in-memory document opens");
    if (faultAt > 0) MemFailAt(MemCall::Read, faultAt, ERR_READ);

    DecodeRun run;
    int32_t remaining = stored;
    DecodeChain chain;
    FUZZ_CHECK(ChainStart(chain, steps, DocumentReader(&handle), &remaining, 0) == 0, "the chain sets up");
    Pieces pieces(seed);
    for (int64_t calls = 0; !ChainFinished(chain) && run.out.size() <= DecodeOutputLimit; ++calls) {
        FUZZ_CHECK(calls < 4 * int64_t(stored) + int64_t(run.out.size()) + 100000, "decoding does not end");
        int32_t count = pieces.Next();
        std::unique_ptr<uint8_t[]> buffer(new uint8_t[size_t(count)]);
        StreamSeek(&handle, stored - remaining, 0);
        int32_t before = remaining;
        int32_t r = ChainPull(chain, buffer.get(), count);
        if (r < 0) {
            // A failed read loses nothing: the next pull goes on; corrupt data fail
            // every time and end the run.
            FUZZ_CHECK(remaining <= before && remaining >= 0, "a failure keeps the stored count in range");
            if (r != ERR_READ || ++run.failures > 4) {
                run.status = r;
                if (r != ERR_READ) {
                    // Corrupt data fail the next pull too, in a piece of another
                    // size (once past the armed read fault, if it comes now).
                    int32_t again = ERR_READ;
                    for (int tries = 0; again == ERR_READ && tries < 2; ++tries) {
                        StreamSeek(&handle, stored - remaining, 0);
                        again = ChainPull(chain, buffer.get(), std::max(1, count / 2));
                    }
                    FUZZ_CHECK(again == r, "corrupt data fail every later read the same way");
                }
                break;
            }
            continue;
        }
        FUZZ_CHECK(r <= count, "a decoder delivers no more than asked");
        FUZZ_CHECK(remaining <= before && remaining >= 0, "the stored count only decreases");
        FUZZ_CHECK(r > 0 || ChainFinished(chain), "a pull gives nothing only at the end");
        run.out.insert(run.out.end(), buffer.get(), buffer.get() + r);
    }
    if (run.out.size() > DecodeOutputLimit) run.out.resize(DecodeOutputLimit);
    MemFailAt(MemCall::Read, 0, 0);
    handle.io.close(handle.file);
    return run;
}

inline int RunDecodeTarget(const uint8_t *data, size_t size, StagesFor stagesFor) {
    Taker in(data, size);
    uint8_t control = in.Byte();
    uint32_t seed = in.Word();
    std::vector<DecodeStep> steps = stagesFor((control >> 3) & 3, in);
    std::vector<uint8_t> stored = in.Bytes(in.Left());
    MemFresh();
    MemPut("decode", stored);

    // The stored length: all the bytes, fewer, or more than the document holds.
    int32_t length = int32_t(stored.size());
    switch (control & 3) {
    case 1: length = length / 2; break;
    case 2: length = length + 1 + int32_t(seed % 700); break;
    default: break;
    }
    DecodeRun plain = DecodeAll(steps, length, seed, 0);
    DecodeRun other = DecodeAll(steps, length, seed ^ 0x5A5A, 0);
    FUZZ_CHECK(SameData(plain, other), "the data do not depend on the pieces they are read in");
    if (control & 4) {
        DecodeRun faulted = DecodeAll(steps, length, seed, 1 + int(seed % 5));
        FUZZ_CHECK(SameData(faulted, plain), "a failed read loses nothing");
    }
    FUZZ_CHECK(MemOpenStreams() == 0, "no stream stays open");
    return 0;
}

#endif
