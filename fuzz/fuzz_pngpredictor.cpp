// The PNG predictors (10 to 15, each row's tag byte choosing the filter) on
// rows of any bytes (predictor_target.h); the mode's high bit picks 10 or 15.

#include "predictor_target.h"

namespace {

std::vector<DecodeStep> Png(int32_t mode, Taker &in) { return PredictorStages(mode & 2 ? 15 : 10, mode, in); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) { return RunDecodeTarget(data, size, Png); }
