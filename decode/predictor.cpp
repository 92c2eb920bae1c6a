// The predictors of /DecodeParms: TIFF predictor 2 (each sample the
// difference to the one left of it) and the PNG predictors 10 to 15 (each row
// a tag byte and the row filtered against the one above). Rows are gathered
// as their bytes arrive; a short last row is decoded as far as it goes.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "decodelimits.h"
#include "stage.h"
#include "zorare.h"

namespace zorare {

namespace {

// A row buffer starts this large and doubles up to the row's size, so that
// parameters that claim huge rows cost only the bytes that arrive.
constexpr size_t FirstRowBytes = 4096;

uint8_t Paeth(int a, int b, int c) {
    int p = a + b - c;
    int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return uint8_t(a);
    return uint8_t(pb <= pc ? b : c);
}

// Decodes the PNG row in s.row (tag byte first) in place, against the row
// before it. False for a tag that names no filter.
bool DecodePngRow(PredictorState &s, size_t length) {
    uint8_t tag = s.row[0];
    if (tag > 4) return false;
    uint8_t *row = s.row.data() + 1;
    const size_t p = s.pixelBytes, known = s.previous.empty() ? 0 : s.previousLength;
    const uint8_t *above = known > 0 ? s.previous.data() + 1 : nullptr;
    for (size_t i = 0; i < length; ++i) {
        int left = i >= p ? row[i - p] : 0;
        int up = i < known ? above[i] : 0;
        int upLeft = i >= p && i - p < known ? above[i - p] : 0;
        int x = row[i];
        switch (tag) {
        case 0: break;
        case 1: x += left; break;
        case 2: x += up; break;
        case 3: x += (left + up) / 2; break;
        default: x += Paeth(left, up, upLeft); break;
        }
        row[i] = uint8_t(x);
    }
    return true;
}

// Decodes the TIFF row in s.row in place: samples of 8 or 16 bits, or of 1,
// 2 or 4 bits packed most significant first.
void DecodeTiffRow(PredictorState &s, size_t length) {
    uint8_t *row = s.row.data();
    const int bits = int(s.p.bitsPerComponent);
    const size_t colors = size_t(s.p.colors), columns = size_t(s.p.columns);
    if (bits == 8) {
        for (size_t i = colors; i < length; ++i) row[i] = uint8_t(row[i] + row[i - colors]);
    } else if (bits == 16) {
        for (size_t i = 2 * colors; i + 1 < length; i += 2) {
            unsigned v = (unsigned(row[i]) << 8 | row[i + 1]) + (unsigned(row[i - 2 * colors]) << 8 | row[i + 1 - 2 * colors]);
            row[i] = uint8_t(v >> 8);
            row[i + 1] = uint8_t(v);
        }
    } else {
        unsigned mask = (1u << bits) - 1;
        std::array<unsigned, MaxPredictorColors> last{};
        size_t samples = std::min(columns * colors, length * 8 / size_t(bits));
        for (size_t n = 0; n < samples; ++n) {
            size_t bit = n * size_t(bits);
            unsigned shift = unsigned(8 - bits - int(bit % 8));
            uint8_t &byte = row[bit / 8];
            unsigned v = (byte >> shift) & mask;
            if (n >= colors) v = (v + last[n % colors]) & mask;
            last[n % colors] = v;
            byte = uint8_t((byte & ~(mask << shift)) | (v << shift));
        }
    }
}

// Gathers the next row; false when it is not whole (the input ended, or a
// read failed).
bool GatherRow(PredictorState &s, StageInput &in) {
    const size_t need = s.rowBytes + (s.png ? 1 : 0);
    while (s.have < need) {
        if (s.have == s.row.size()) {
            size_t grown = std::min(need, std::max(FirstRowBytes, 2 * s.row.size()));
            s.row.reserve(grown); // exactly: a row costs its own bytes
            s.row.resize(grown);
        }
        int32_t want = int32_t(std::min<size_t>(s.row.size() - s.have, INT32_MAX));
        int32_t got = in.Take(s.row.data() + s.have, want);
        s.have += size_t(got);
        if (got < want) return false;
    }
    return true;
}

} // namespace

bool PredictorValid(const Predictor &p) {
    if (p.predictor == 1) return true;
    if (p.predictor != 2 && (p.predictor < 10 || p.predictor > 15)) return false;
    if (p.colors < 1 || p.colors > MaxPredictorColors) return false;
    if (p.columns < 1 || p.columns > MaxPredictorColumns) return false;
    int64_t b = p.bitsPerComponent;
    return b == 1 || b == 2 || b == 4 || b == 8 || b == 16;
}

void PredictorBegin(PredictorState &s, const Predictor &p) {
    s.p = p;
    s.png = p.predictor >= 10;
    size_t bitsPerPixel = size_t(p.colors * p.bitsPerComponent);
    s.rowBytes = std::max<size_t>(1, (size_t(p.columns) * bitsPerPixel + 7) / 8);
    s.pixelBytes = std::max<size_t>(1, (bitsPerPixel + 7) / 8);
}

int32_t PredictorPull(PredictorState &s, StageInput &in, uint8_t *dst, int32_t count) {
    int32_t produced = 0;
    while (produced < count) {
        if (s.outAt < s.outEnd) {
            size_t n = std::min(s.outEnd - s.outAt, size_t(count - produced));
            std::memcpy(dst + produced, s.row.data() + s.outAt, n);
            s.outAt += n;
            produced += int32_t(n);
            if (s.outAt < s.outEnd) break;
            // The row is out: it is the one above the next.
            s.previousLength = s.outEnd - (s.png ? 1 : 0);
            s.row.swap(s.previous);
            s.have = 0;
            continue;
        }
        if (s.failed) return produced > 0 ? produced : s.failed;
        if (s.finished) break;
        if (!GatherRow(s, in)) {
            if (in.Failed()) return produced > 0 ? produced : in.Status(); // the row waits for its other bytes
            s.finished = true; // a short last row, or none
            if (s.have == 0) break;
        }
        size_t length = s.have - (s.png ? 1 : 0);
        if (s.png && !DecodePngRow(s, length)) {
            s.failed = ERR_BAD_FORMAT;
            continue;
        }
        if (!s.png) DecodeTiffRow(s, length);
        s.outAt = s.png ? 1 : 0;
        s.outEnd = s.outAt + length;
        if (length == 0) s.have = 0;
    }
    return produced;
}

} // namespace zorare
