// FlateDecode by zlib (RFC 1950 data). Data that end early or have trailing
// garbage keep what was inflated up to there, as other readers do; data that
// inflate to nothing at all, without their end, are corrupt.

#include <cstring>

#include "stage.h"
#include "zorare.h"

namespace zorare {

FlateState::~FlateState() {
    if (begun) inflateEnd(&z);
}

int32_t FlateBegin(FlateState &s) {
    if (inflateInit(&s.z) != Z_OK) return ERR_NO_MEMORY;
    s.begun = true;
    s.input.resize(size_t(ChunkInputBytes));
    return 0;
}

int32_t FlatePull(FlateState &s, StageInput &in, uint8_t *dst, int32_t count) {
    if (s.failed) return s.failed;
    if (s.finished) return 0;
    z_stream &z = s.z;
    z.next_out = dst;
    z.avail_out = uInt(count);
    bool streamEnd = false;
    bool inputFailed = false; // the input is read again by the next pull
    for (;;) {
        if (z.avail_in == 0 && !s.inputEnded && !inputFailed) {
            int32_t n = in.Take(s.input.data(), int32_t(s.input.size()));
            if (n > 0) {
                z.next_in = s.input.data();
                z.avail_in = uInt(n);
            } else if (in.Failed()) {
                inputFailed = true;
            } else {
                s.inputEnded = true;
            }
        }
        uInt before = z.avail_out;
        uInt fed = z.avail_in;
        int status = inflate(&z, Z_NO_FLUSH);
        bool progress = z.avail_out != before || z.avail_in != fed;
        if (inputFailed && status != Z_STREAM_END && (status == Z_OK || status == Z_BUF_ERROR) &&
            (!progress || z.avail_out == 0)) {
            // What the input gave before the failure is out; the rest waits.
            int32_t produced = count - int32_t(z.avail_out);
            s.produced += uint64_t(produced);
            return produced > 0 ? produced : in.Status();
        }
        if (status == Z_STREAM_END) {
            streamEnd = true;
            s.finished = true;
            break;
        }
        if (status != Z_OK && status != Z_BUF_ERROR) {
            // Corrupt data: what inflated before the fault is kept, as
            // poppler and qpdf keep it; nothing at all is a refusal.
            s.finished = true;
            break;
        }
        if (z.avail_out == 0) break;
        if (!progress && (z.avail_in > 0 || s.inputEnded)) { // the input ended early
            s.finished = true;
            break;
        }
    }
    int32_t produced = count - int32_t(z.avail_out);
    s.produced += uint64_t(produced);
    if (s.finished && s.produced == 0 && !streamEnd) {
        s.failed = ERR_BAD_FORMAT;
        return s.failed;
    }
    return produced;
}

} // namespace zorare
