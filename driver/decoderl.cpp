// RunLengthDecode: literals and runs read from the document stream.

#include "driver.h"

int32_t DecodeRunLength(PdfHandle *, uint8_t *, int32_t, int32_t *, DecodeCarry *) { return ERR_BAD_FORMAT; }
