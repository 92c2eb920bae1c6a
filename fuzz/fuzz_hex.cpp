// ASCIIHexDecode on stored data of any bytes (decode_target.h).

#include "decode_target.h"

namespace {

std::vector<DecodeStep> Hex(int32_t, Taker &) { return {{StageKind::Hex}}; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) { return RunDecodeTarget(data, size, Hex); }
