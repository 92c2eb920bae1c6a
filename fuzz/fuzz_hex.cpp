// ASCIIHexDecode on stored data of any bytes (decode_target.h).

#include "decode_target.h"

namespace {

int32_t Hex(PdfHandle *handle, uint8_t *dst, int32_t count, int32_t *remaining, DecodeCarry *, int32_t) {
    return DecodeHex(handle, dst, count, remaining);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) { return RunDecodeTarget(data, size, Hex); }
