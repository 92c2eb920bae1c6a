// The predictors' fuzz targets (decode_target.h): the stored data are
// predicted rows, read through the predictor alone or, by the mode, after a
// Flate stage. After the seed come two parameter bytes: colours (low 5 bits
// + 1) and bits (1, 2, 4, 8 or 16, from the top 3 bits), then the columns
// (1 to 256).
#ifndef ZORARE_FUZZ_PREDICTOR_TARGET_H
#define ZORARE_FUZZ_PREDICTOR_TARGET_H

#include "decode_target.h"

inline std::vector<DecodeStep> PredictorStages(int64_t predictor, int32_t mode, Taker &in) {
    static constexpr int64_t Bits[8] = {1, 2, 4, 8, 16, 8, 1, 8};
    uint8_t shape = in.Byte();
    Predictor p;
    p.predictor = predictor;
    p.colors = 1 + (shape & 31);
    p.bitsPerComponent = Bits[shape >> 5];
    p.columns = 1 + in.Byte();
    std::vector<DecodeStep> steps;
    if (mode & 1) steps.push_back({StageKind::Flate});
    steps.push_back({StageKind::Predictor, p});
    return steps;
}

#endif
