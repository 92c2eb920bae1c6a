// Page tags: the TIFF-style tag list that describes a page, and the palette
// of an indexed image.
#ifndef ZORARE_PAGETAGS_H
#define ZORARE_PAGETAGS_H

#include <cstdint>

#include "../base/records.h"

namespace zorare {

int32_t PageBuildTags(PdfPage *page);
int32_t PaletteLoad(PdfPage *page);

} // namespace zorare

#endif
