// The TIFF predictor (2) on rows of any bytes (predictor_target.h).

#include "predictor_target.h"

namespace {

std::vector<DecodeStep> Tiff(int32_t mode, Taker &in) { return PredictorStages(2, mode, in); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) { return RunDecodeTarget(data, size, Tiff); }
