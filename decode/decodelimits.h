// The limits of the decode layer in one place: what a predictor's
// parameters may ask for.
#ifndef ZORARE_DECODELIMITS_H
#define ZORARE_DECODELIMITS_H

#include <cstdint>

namespace zorare {

// PNG and TIFF predictors: colours and bits of one sample, columns of one row.
constexpr int64_t MaxPredictorColors = 32;
constexpr int64_t MaxPredictorColumns = 1 << 24;

} // namespace zorare

#endif
