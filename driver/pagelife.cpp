// Page lifecycle: opening pages (new or existing), the handle's list of
// open pages, reset and release.

#include "driver.h"

int32_t PageOpen(PdfHandle *handle, PdfPage **, int32_t, uint32_t) { return handle->lastError = ERR_BAD_FORMAT; }
int32_t PageReset(PdfPage *) { return 0; }
int32_t PageRelease(PdfPage *) { return 0; }
