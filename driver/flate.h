// Flate decoding through zlib, with a cap on the inflated size, and the PNG
// and TIFF predictors of /DecodeParms.
#ifndef ZORARE_FLATE_H
#define ZORARE_FLATE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zorare {

enum class DecodeResult : uint8_t {
    Ok,
    TooLarge, // the output would exceed the cap
    Corrupt,  // the data are not what the filter reads
};

// Inflates zlib (RFC 1950) data into out, at most cap bytes. Data that end
// early or have trailing garbage keep what was inflated up to there, as
// other readers do; data that inflate to nothing at all are Corrupt.
DecodeResult Inflate(std::string_view in, size_t cap, std::string &out);

// Predictor parameters (/DecodeParms of FlateDecode and LZWDecode).
struct Predictor {
    int64_t predictor = 1; // 1 none, 2 TIFF, 10-15 PNG
    int64_t colors = 1;
    int64_t bitsPerComponent = 8;
    int64_t columns = 1;
};
// False when the parameters are out of range (pdflimits.h) or unknown.
bool PredictorValid(const Predictor &p);
// Undoes the predictor on data in place (PNG rows lose their tag byte).
DecodeResult Unpredict(const Predictor &p, std::string &data);

} // namespace zorare

#endif
