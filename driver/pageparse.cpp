// Page parsing: finds a page's image (an XObject or an inline image) and how
// it is stored, from short windows of the page's objects.

#include "driver.h"

int32_t PageParse(PdfPage *, int32_t) { return ERR_BAD_FORMAT; }
int32_t StreamLength(PdfHandle *, int32_t) { return ERR_BAD_FORMAT; }
int32_t ContentParse(PdfPage *, bool) { return ERR_BAD_FORMAT; }
int32_t ImageParse(PdfPage *) { return ERR_BAD_FORMAT; }
int32_t MatrixOrientation(std::string_view) { return 1; }
