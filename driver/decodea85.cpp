// ASCII85Decode: groups of five base-85 digits read from the document stream.

#include "driver.h"

int32_t DecodeA85(PdfHandle *, uint8_t *, int32_t, int32_t *, DecodeCarry *) { return ERR_BAD_FORMAT; }
