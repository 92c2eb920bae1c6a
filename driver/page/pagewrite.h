// Page writer: the objects of a new page around the host's compressed data,
// and what the pages written so far need of their document.
#ifndef ZORARE_PAGEWRITE_H
#define ZORARE_PAGEWRITE_H

#include <cstdint>
#include <string>

#include "../base/records.h"

namespace zorare {

// What the pages written so far need of the document being written, kept
// from its create (or its first page beyond the catalogue's variants, when
// pages are appended) to its close.
struct DocWriteState {
    bool created = false; // the handle created the document: its header is the driver's
    int32_t version = 1;  // the PDF 1.x its pages need
    std::string icc;      // the last ICC profile written, which later pages share,
    int32_t iccObject = 0; // and its object
};
// The handle's state, made when there is none.
DocWriteState &WriteStateOf(PdfHandle *handle);
// The bytes taken, or a negative status.
int32_t PageWrite(PdfPage *page, const void *data, int32_t count);
// Ends the objects of a page that received data (stream end, length and
// palette objects); 0 or the failing write's status. Does not release it.
int32_t PageFinish(PdfPage *page);

} // namespace zorare

#endif
