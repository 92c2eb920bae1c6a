// What the fuzz targets share: taking numbers from the input, handles over
// the in-memory I/O table (testhost/memio.h), and the abort that marks a
// finding that the sanitizers would not see.
#ifndef ZORARE_FUZZ_HARNESS_H
#define ZORARE_FUZZ_HARNESS_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "driver/doc/docinfo.h"
#include "memio.h"
#include "zorare.h"

// A finding: the driver broke a promise (a hang, wrong data, a success that
// was none). Reported like a sanitizer finding, so libFuzzer keeps the input.
[[noreturn]] inline void Finding(const char *what) {
    std::fprintf(stderr, "finding: %s\n", what);
    std::abort();
}
#define FUZZ_CHECK(condition, what)                                                                               \
    do {                                                                                                           \
        if (!(condition)) Finding(what);                                                                           \
    } while (0)

// Takes numbers from the front of the input; past its end every number is 0.
class Taker {
public:
    Taker(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t Word() { return uint16_t(Byte() << 8 | Byte()); }
    uint32_t Long() { return uint32_t(Word()) << 16 | Word(); }
    // Up to n bytes, fewer at the end of the input.
    std::vector<uint8_t> Bytes(size_t n) {
        n = n < size_ - at_ ? n : size_ - at_;
        std::vector<uint8_t> out(data_ + at_, data_ + at_ + n);
        at_ += n;
        return out;
    }
    size_t Left() const { return size_ - at_; }

private:
    const uint8_t *data_;
    size_t size_;
    size_t at_ = 0;
};

// Piece sizes a host might read or write with, picked by a byte: small ones,
// both sides of the decoders' 512-byte buffer, and large ones.
inline int32_t PieceSize(uint8_t b) {
    static constexpr int32_t Sizes[16] = {1, 2, 3, 4, 5, 7, 8, 13, 64, 100, 255, 256, 511, 512, 4096, 65536};
    return Sizes[b % 16];
}

// A sequence of piece sizes from a seed: a small generator, so that the
// sizes vary all along a run.
class Pieces {
public:
    explicit Pieces(uint32_t seed) : x_(seed * 2654435761u + 1) {}
    int32_t Next() { return PieceSize(uint8_t(Step() >> 16)); }
    // The generator's next raw value, for other choices along the run.
    uint32_t Step() { return x_ = x_ * 1103515245u + 12345u; }

private:
    uint32_t x_;
};

// The writer's texts from the process, fixed: a run then depends on nothing
// but its inputs and the seed (the time and the command line would steer
// comparisons, and so libFuzzer's mutations, differently on every run).
inline std::tm FixedTime() {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 24;
    t.tm_wday = 4;
    t.tm_hour = 12;
    return t;
}
inline std::string FixedCommandLine() { return "fuzz"; }

// A fresh start for every input: no files, no log, no fault armed, the
// writer's time and command line fixed.
inline void MemFresh() {
    MemFailAt(MemCall::Any, 0, 0);
    MemRemoveAll();
    MemResetLog();
    zorare::LocalTimeSource = FixedTime;
    zorare::CommandLineSource = FixedCommandLine;
}

inline void SetName(PdfHandle *handle, const char *name) {
    Tag *tag = TagListFind(ZorAreDocTags(handle), TAG_FILE_NAME);
    TagSetCount(tag, 0);
    TagSetValues(tag, 0, TAGTYPE_ASCII, int32_t(std::strlen(name) + 1), name);
}

// A handle over the in-memory I/O table with the name and mode set.
inline PdfHandle *MemHandle(const char *name, int32_t mode) {
    PdfHandle *handle = nullptr;
    if (ZorAreNew(&handle) != 0 || !handle) Finding("ZorAreNew failed");
    IOFns io = MemIOFns();
    ZorAreSetIOFns(handle, &io);
    SetName(handle, name);
    TagSetValue(TagListFind(ZorAreDocTags(handle), TAG_ACCESS_MODE), mode);
    return handle;
}

#endif
