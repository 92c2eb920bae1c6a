// Page parsing: the fast path for the driver's own pages, the general parser
// for every other page (pageforeign.h).
#ifndef ZORARE_PAGEPARSE_H
#define ZORARE_PAGEPARSE_H

#include <cstdint>

#include "../base/records.h"

namespace zorare {

int32_t PageParse(PdfPage *page, int32_t pageNumber);
int32_t StreamLength(PdfHandle *handle, int32_t objectNumber);
int32_t ContentParse(PdfPage *page);
int32_t ImageParse(PdfPage *page);

} // namespace zorare

#endif
