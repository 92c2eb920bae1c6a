// Page tags: the TIFF-style tag list that describes a page, and the palette
// of an indexed image.

#include "driver.h"

int32_t PageBuildTags(PdfPage *) { return ERR_BAD_FORMAT; }
int32_t PaletteLoad(PdfPage *) { return ERR_BAD_FORMAT; }
