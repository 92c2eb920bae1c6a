// The input side of the transport and run-length decoders: stored bytes read
// from the document stream through a 512-byte buffer, bounded by the caller's
// count of bytes still stored, with the unused read-ahead given back.
#ifndef ZORARE_DECODEINPUT_H
#define ZORARE_DECODEINPUT_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "driver.h"
#include "pdftoken.h"

namespace zorare {

constexpr int32_t DecodeBufferSize = 512;

struct DecodeInput {
    PdfHandle *handle;
    int32_t *remaining; // stored bytes not yet consumed; every byte taken decrements it
    int32_t status = 0; // a failed read's status; the stored data then stop
    bool ended = false; // the stored data are used up, or the document ended before them
    int32_t at = 0;     // next unconsumed byte in buffer
    int32_t avail = 0;  // bytes in buffer
    bool truncated = false;
    std::array<uint8_t, DecodeBufferSize> buffer;

    DecodeInput(PdfHandle *h, int32_t *r) : handle(h), remaining(r) {}

    bool Failed() const { return status < 0; }

    // The next stored byte; when the buffer is empty it is refilled with up to
    // ahead bytes. False at the end of the stored data or after a failure.
    bool Next(uint8_t &c, int64_t ahead) {
        if (at == avail && !Refill(ahead)) return false;
        c = buffer[size_t(at++)];
        --*remaining;
        return true;
    }

    // Takes up to n stored bytes into dst: the buffered ones, then the rest
    // straight from the stream. Fewer than n only at the end or on failure.
    int32_t Take(uint8_t *dst, int32_t n) {
        int32_t got = std::min(n, avail - at);
        if (got > 0) {
            std::memcpy(dst, buffer.data() + at, size_t(got));
            at += got;
            *remaining -= got;
        }
        if (got == n || ended || Failed()) return got;
        if (truncated || *remaining <= 0) {
            End();
            return got;
        }
        int32_t want = std::min(n - got, *remaining);
        int32_t arrived = ReadStored(dst + got, want);
        *remaining -= arrived;
        got += arrived;
        if (!Failed() && (truncated || *remaining <= 0) && got < n) End();
        return got;
    }

    // Gives the read-ahead that was not consumed back to the stream, so that
    // it stands just after the last consumed byte.
    void GiveBack() {
        int32_t unused = avail - at;
        if (unused > 0 && !Failed()) StreamSeek(handle, -unused, ORIGIN_CURRENT);
        at = avail = 0;
    }

    // Gives back, besides the unused read-ahead, the bytes consumed since
    // *remaining stood at mark: the stream then stands where they began, and
    // they count as stored again.
    void GiveBackTo(int32_t mark) {
        int32_t consumed = mark - *remaining;
        if (consumed <= 0) return GiveBack();
        *remaining = mark;
        int32_t unused = avail - at;
        if (!Failed()) StreamSeek(handle, -(unused + consumed), 1);
        at = avail = 0;
    }

private:
    void End() {
        ended = true;
        *remaining = 0;
    }

    bool Refill(int64_t ahead) {
        at = avail = 0;
        if (ended || Failed()) return false;
        if (truncated || *remaining <= 0) {
            End();
            return false;
        }
        int32_t n = int32_t(std::clamp<int64_t>(ahead, 1, std::min<int64_t>(*remaining, DecodeBufferSize)));
        avail = ReadStored(buffer.data(), n);
        if (avail > 0) return true;
        if (!Failed()) End();
        return false;
    }

    // One stream read; the bytes that arrived. A short read means the
    // document ends inside the stored data; a failing read sets status.
    int32_t ReadStored(uint8_t *dst, int32_t n) {
        int32_t before = handle->position;
        int32_t result = StreamRead(handle, dst, n);
        if (result == 0) return n;
        if (result != ERR_SHORT_READ) {
            status = result;
            return 0;
        }
        truncated = true;
        int32_t arrived = handle->position - before;
        return arrived > 0 && arrived <= n ? arrived : 0;
    }
};

// Run-length data that are also ASCIIHex or ASCII85 encoded: both are removed
// (decoderl.cpp). encoding is EncodingHex or EncodingA85.
int32_t DecodeRunLengthEncoded(PdfHandle *handle, uint8_t *dst, int32_t count, int32_t *remaining, DecodeCarry *carry,
                               int32_t encoding);

} // namespace zorare

#endif
