// Flate decoding by zlib with a cap on the inflated size, and the PNG (10-15)
// and TIFF (2) predictors.

#include "flate.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "pdflimits.h"

namespace zorare {

DecodeResult Inflate(std::string_view in, size_t cap, std::string &out) {
    out.clear();
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return DecodeResult::Corrupt;
    std::array<unsigned char, 16384> chunk;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.data()));
    // zlib counts in 32 bits: feed very large inputs in pieces.
    size_t fed = 0;
    DecodeResult result = DecodeResult::Ok;
    int status = Z_OK;
    for (;;) {
        if (z.avail_in == 0 && fed < in.size()) {
            size_t piece = std::min<size_t>(in.size() - fed, 1u << 30);
            z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.data() + fed));
            z.avail_in = uInt(piece);
            fed += piece;
        }
        z.next_out = chunk.data();
        z.avail_out = uInt(chunk.size());
        status = inflate(&z, Z_NO_FLUSH);
        size_t produced = chunk.size() - z.avail_out;
        if (out.size() + produced > cap) {
            result = DecodeResult::TooLarge;
            break;
        }
        out.append(reinterpret_cast<const char *>(chunk.data()), produced);
        if (status == Z_STREAM_END) break;
        if (status == Z_BUF_ERROR && z.avail_in == 0 && fed >= in.size()) break; // input ended early
        if (status != Z_OK && status != Z_BUF_ERROR) {
            // Corrupt data: what inflated before the fault is kept, as
            // poppler and qpdf keep it; nothing at all is a refusal.
            if (out.empty()) result = DecodeResult::Corrupt;
            break;
        }
        if (produced == 0 && z.avail_in == 0 && fed >= in.size()) break;
    }
    inflateEnd(&z);
    if (result == DecodeResult::Ok && out.empty() && status != Z_STREAM_END) result = DecodeResult::Corrupt;
    return result;
}

bool PredictorValid(const Predictor &p) {
    if (p.predictor == 1) return true;
    if (p.predictor != 2 && (p.predictor < 10 || p.predictor > 15)) return false;
    if (p.colors < 1 || p.colors > MaxPredictorColors) return false;
    if (p.columns < 1 || p.columns > MaxPredictorColumns) return false;
    int64_t b = p.bitsPerComponent;
    return b == 1 || b == 2 || b == 4 || b == 8 || b == 16;
}

namespace {

uint8_t Paeth(int a, int b, int c) {
    int p = a + b - c;
    int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return uint8_t(a);
    return uint8_t(pb <= pc ? b : c);
}

// PNG rows: a tag byte, then the row, each filtered against the row above.
DecodeResult UnpredictPng(size_t rowBytes, size_t pixelBytes, std::string &data) {
    std::string out;
    out.reserve(data.size());
    std::string previous(rowBytes, '\0');
    std::string row(rowBytes, '\0');
    size_t at = 0;
    while (at < data.size()) {
        uint8_t tag = uint8_t(data[at++]);
        size_t take = std::min(rowBytes, data.size() - at);
        // A short last row is completed with zeros, as other readers do.
        std::fill(row.begin(), row.end(), '\0');
        std::copy_n(data.begin() + std::ptrdiff_t(at), take, row.begin());
        at += take;
        for (size_t i = 0; i < rowBytes; ++i) {
            int left = i >= pixelBytes ? uint8_t(row[i - pixelBytes]) : 0;
            int up = uint8_t(previous[i]);
            int upLeft = i >= pixelBytes ? uint8_t(previous[i - pixelBytes]) : 0;
            int x = uint8_t(row[i]);
            switch (tag) {
            case 0: break;
            case 1: x += left; break;
            case 2: x += up; break;
            case 3: x += (left + up) / 2; break;
            case 4: x += Paeth(left, up, upLeft); break;
            default: return DecodeResult::Corrupt;
            }
            row[i] = char(x & 0xFF);
        }
        out.append(row, 0, take);
        previous.swap(row);
    }
    data.swap(out);
    return DecodeResult::Ok;
}

// TIFF predictor 2: each sample the difference to the one left of it.
DecodeResult UnpredictTiff(const Predictor &p, size_t rowBytes, std::string &data) {
    int bits = int(p.bitsPerComponent);
    size_t colors = size_t(p.colors), columns = size_t(p.columns);
    for (size_t start = 0; start < data.size(); start += rowBytes) {
        size_t length = std::min(rowBytes, data.size() - start);
        auto *row = reinterpret_cast<uint8_t *>(data.data() + start);
        if (bits == 8) {
            for (size_t i = colors; i < length; ++i) row[i] = uint8_t(row[i] + row[i - colors]);
        } else if (bits == 16) {
            for (size_t i = 2 * colors; i + 1 < length; i += 2) {
                unsigned v = (unsigned(row[i]) << 8 | row[i + 1]) + (unsigned(row[i - 2 * colors]) << 8 | row[i + 1 - 2 * colors]);
                row[i] = uint8_t(v >> 8);
                row[i + 1] = uint8_t(v);
            }
        } else {
            // Samples of 1, 2 or 4 bits, most significant first.
            unsigned mask = (1u << bits) - 1;
            std::array<unsigned, MaxPredictorColors> last{};
            size_t samples = std::min(columns * colors, length * 8 / size_t(bits));
            for (size_t s = 0; s < samples; ++s) {
                size_t bit = s * size_t(bits);
                unsigned shift = unsigned(8 - bits - int(bit % 8));
                uint8_t &byte = row[bit / 8];
                unsigned v = (byte >> shift) & mask;
                if (s >= colors) v = (v + last[s % colors]) & mask;
                last[s % colors] = v;
                byte = uint8_t((byte & ~(mask << shift)) | (v << shift));
            }
        }
    }
    return DecodeResult::Ok;
}

} // namespace

DecodeResult Unpredict(const Predictor &p, std::string &data) {
    if (!PredictorValid(p)) return DecodeResult::Corrupt;
    if (p.predictor == 1) return DecodeResult::Ok;
    size_t bitsPerPixel = size_t(p.colors * p.bitsPerComponent);
    size_t rowBytes = (size_t(p.columns) * bitsPerPixel + 7) / 8;
    // A row longer than the data is cut to them: the bytes past the data
    // play no part, and no buffer grows beyond the data's size.
    rowBytes = std::max<size_t>(1, std::min(rowBytes, data.size()));
    if (p.predictor == 2) return UnpredictTiff(p, rowBytes, data);
    return UnpredictPng(rowBytes, std::max<size_t>(1, (bitsPerPixel + 7) / 8), data);
}

} // namespace zorare
