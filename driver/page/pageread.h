// Page reading: a page's stored image data with the filters its tags do not
// describe removed, and tag data that lie in the document.
#ifndef ZORARE_PAGEREAD_H
#define ZORARE_PAGEREAD_H

#include <cstdint>

#include "../base/records.h"

namespace zorare {

// The bytes delivered, or a negative status.
int32_t PageRead(PdfPage *page, void *buffer, int32_t count);
int32_t PageGetData(PdfPage *page, Tag *tag, int32_t index, int32_t type, int32_t count, void *out);
// PageReadPrepare ends a page open: the decoder of a transport encoding or
// run-length data the page does not have yet, and the read state that
// ZorArePageReset goes back to; 0 or ERR_NO_MEMORY.
int32_t PageReadPrepare(PdfPage *page);
// Puts the read state (remaining length, in-memory cursor, decoder) back to
// where the open left it; ZorArePageReset calls it after moving the stream
// to dataStart.
void PageReadRestart(PdfPage *page);

} // namespace zorare

#endif
