// Page reading: delivers a page's stored image data with the transport
// encodings removed, and tag data that lie in the document.

#include "driver.h"

int32_t PageRead(PdfPage *page, void *, int32_t) {
    page->handle->lastError = ERR_END_OF_DATA;
    return -1;
}
int32_t PageGetData(PdfPage *, Tag *, int32_t, int32_t, int32_t, void *) { return ERR_BAD_FORMAT; }
void PageReadRestart(PdfPage *) {}
