// Document reader: the open-or-create decision, the cross-reference table,
// the producer test and the page tree.

#include "driver.h"

int32_t DocOpen(PdfHandle *handle) { return handle->lastError = ERR_BAD_FORMAT; }
int32_t XrefRead(PdfHandle *) { return ERR_BAD_FORMAT; }
int32_t PageTreeRead(PdfHandle *) { return ERR_BAD_FORMAT; }
