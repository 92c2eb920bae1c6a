// ASCIIHexDecode: hexadecimal pairs read from the document stream.

#include "driver.h"

int32_t DecodeHex(PdfHandle *, uint8_t *, int32_t, int32_t *) { return ERR_BAD_FORMAT; }
