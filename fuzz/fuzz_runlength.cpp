// RunLengthDecode on stored data of any bytes (decode_target.h): the stored
// bytes themselves, or, by the mode (bits 3-4 of the control byte), ASCIIHex
// or ASCII85 text that holds them.

#include "decode_target.h"

namespace {

std::vector<DecodeStep> RunLength(int32_t mode, Taker &) {
    if (mode == 1) return {{StageKind::Hex}, {StageKind::RunLength}};
    if (mode == 2) return {{StageKind::A85}, {StageKind::RunLength}};
    return {{StageKind::RunLength}};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return RunDecodeTarget(data, size, RunLength);
}
