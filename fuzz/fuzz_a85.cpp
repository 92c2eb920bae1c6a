// ASCII85Decode on stored data of any bytes (decode_target.h).

#include "decode_target.h"

namespace {

std::vector<DecodeStep> A85(int32_t, Taker &) { return {{StageKind::A85}}; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) { return RunDecodeTarget(data, size, A85); }
