// Page writer: the page, content, length, image and palette objects of a
// new page, around the host's compressed data.

#include "driver.h"

int32_t PageWrite(PdfPage *page, const void *, int32_t) {
    page->handle->lastError = ERR_BAD_FORMAT;
    return -1;
}
int32_t PageClose(PdfPage *) { return 0; }
int32_t PageFinish(PdfPage *) { return 0; }
int32_t PaletteFromColorMap(PdfPage *) { return 0; }
