// FlateDecode on stored data of any bytes (decode_target.h): zlib data
// alone, or by the mode (bits 3-4 of the control byte) under ASCII85 or
// ASCIIHex text, or with run-length data inside.

#include "decode_target.h"

namespace {

std::vector<DecodeStep> Flate(int32_t mode, Taker &) {
    switch (mode) {
    case 1: return {{StageKind::A85}, {StageKind::Flate}};
    case 2: return {{StageKind::Hex}, {StageKind::Flate}};
    case 3: return {{StageKind::Flate}, {StageKind::RunLength}};
    default: return {{StageKind::Flate}};
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) { return RunDecodeTarget(data, size, Flate); }
