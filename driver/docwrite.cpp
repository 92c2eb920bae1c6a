// Document writer: the header of a new document and the closing objects,
// cross-reference table and trailer of every document written to.

#include "driver.h"

int32_t DocCreate(PdfHandle *, const DocOpenArgs &) { return ERR_CREATE; }
int32_t DocClose(PdfHandle *handle) {
    if (handle->file >= 0 && handle->io.close) handle->io.close(handle->file);
    handle->file = -1;
    return 0;
}
