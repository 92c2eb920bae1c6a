// Where a page's stored data lie: the check that ends every page parse of
// data that stay in the document, before the page is read.
#ifndef ZORARE_PAGEDATA_H
#define ZORARE_PAGEDATA_H

#include <cstdint>

#include "../base/records.h"

namespace zorare {

// Checks and finishes image data that stay in the document (dataStart,
// dataLength, encoding set): in range, an ASCII85 end marker trimmed, and
// the stream left at their first byte. 0 or ERR_BAD_FORMAT.
int32_t DataInDocument(PdfPage *page);

} // namespace zorare

#endif
