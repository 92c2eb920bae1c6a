// RunLengthDecode: literals and runs. A run or literal that does not fit the
// caller's count is carried over to the next call of the same page's read.
// The input is the document stream, or the decoded bytes of an ASCIIHex or
// ASCII85 stream when the run-length data are also transport encoded.

#include "decodeinput.h"

namespace zorare {

namespace {

constexpr uint8_t RunLengthEnd = 128;

// Decoded transport bytes, asked for exactly as many as are used, so that
// nothing decoded needs giving back.
struct TransportInput {
    PdfHandle *handle;
    int32_t *remaining;
    DecodeCarry *carry;
    int32_t encoding;
    int32_t start;          // stream position of the first stored byte not yet consumed
    int32_t startRemaining; // *remaining there
    int32_t status = 0;
    bool ended = false;

    TransportInput(PdfHandle *h, int32_t *r, DecodeCarry *c, int32_t e)
        : handle(h), remaining(r), carry(c), encoding(e), start(h->position), startRemaining(*r) {}

    bool Failed() const { return status < 0; }
    // A decoder gives fewer bytes than asked at the end of its data, or
    // after a failed read, which the next call reports.
    int32_t Take(uint8_t *dst, int32_t n) {
        int32_t got = 0;
        while (got < n && !ended && !Failed()) {
            // After a failed read the stream stands anywhere: go on from
            // the last consumed byte.
            int32_t place = start + (startRemaining - *remaining);
            if (*remaining > 0 && StreamSeek(handle, place, ORIGIN_START) != place) {
                status = ERR_SEEK;
                break;
            }
            int32_t r = encoding == EncodingHex ? DecodeHex(handle, dst + got, n - got, remaining)
                                                : DecodeA85(handle, dst + got, n - got, remaining, carry);
            if (r < 0)
                status = r;
            else if (r == 0)
                ended = true;
            got += std::max(r, 0);
        }
        return got;
    }
    bool Next(uint8_t &c, int64_t) { return Take(&c, 1) == 1; }
    void GiveBack() {}
};

template <typename Input> int32_t RunLength(Input &in, uint8_t *dst, int32_t count, DecodeCarry *carry) {
    int32_t produced = 0;
    while (produced < count) {
        if (carry->carryCount > 0) {
            // A run or literal from before: as much of it as fits.
            int32_t n = int32_t(std::min<uint32_t>(uint32_t(count - produced), carry->carryCount));
            if (carry->carryIsRun) {
                std::memset(dst + produced, carry->carryByte, size_t(n));
            } else {
                int32_t got = in.Take(dst + produced, n);
                if (got < n && !in.Failed()) carry->carryCount = uint32_t(got); // the data end inside it
                n = got;
            }
            produced += n;
            carry->carryCount -= uint32_t(n);
            if (in.Failed() || in.ended) break;
            continue;
        }
        // A new length byte. A run whose byte cannot be read is taken back
        // whole, so that the next call reads it again.
        int32_t tokenStart = *in.remaining;
        DecodeCarry before = *carry;
        uint8_t b;
        if (!in.Next(b, count - produced)) break;
        if (b == RunLengthEnd) {
            // The end of the data: whatever follows within the stored length
            // (a line end, the rest of a content stream) is not image data.
            *in.remaining = 0;
            carry->heldCount = 0;
            break;
        }
        if (b < RunLengthEnd) {
            carry->carryCount = uint32_t(b) + 1;
            carry->carryIsRun = false;
            continue;
        }
        uint8_t c;
        if (!in.Next(c, 1)) {
            if (in.Failed()) {
                *in.remaining = tokenStart;
                *carry = before;
            }
            break;
        }
        carry->carryCount = 257u - b;
        carry->carryIsRun = true;
        carry->carryByte = c;
    }
    if (in.Failed() && produced == 0) return in.status;
    in.GiveBack();
    return produced;
}

} // namespace

int32_t DecodeRunLength(PdfHandle *handle, uint8_t *dst, int32_t count, int32_t *remaining, DecodeCarry *carry) {
    if (count <= 0) return 0;
    DecodeInput in(handle, remaining);
    return RunLength(in, dst, count, carry);
}

int32_t DecodeRunLengthEncoded(PdfHandle *handle, uint8_t *dst, int32_t count, int32_t *remaining, DecodeCarry *carry,
                               int32_t encoding) {
    if (count <= 0) return 0;
    TransportInput in(handle, remaining, carry, encoding);
    return RunLength(in, dst, count, carry);
}

} // namespace zorare
