// RunLengthDecode on stored data of any bytes (decode_target.h): the stored
// bytes themselves, or, by bits 3-4 of the control byte, ASCIIHex or ASCII85
// text that holds them.

#include "decode_target.h"

namespace {

int32_t RunLength(PdfHandle *handle, uint8_t *dst, int32_t count, int32_t *remaining, DecodeCarry *carry,
                  int32_t mode) {
    if (mode == 1) return DecodeRunLengthEncoded(handle, dst, count, remaining, carry, EncodingHex);
    if (mode == 2) return DecodeRunLengthEncoded(handle, dst, count, remaining, carry, EncodingA85);
    return DecodeRunLength(handle, dst, count, remaining, carry);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return RunDecodeTarget(data, size, RunLength);
}
