// ASCII85Decode on stored data of any bytes (decode_target.h).

#include "decode_target.h"

namespace {

int32_t A85(PdfHandle *handle, uint8_t *dst, int32_t count, int32_t *remaining, DecodeCarry *carry, int32_t) {
    return DecodeA85(handle, dst, count, remaining, carry);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) { return RunDecodeTarget(data, size, A85); }
