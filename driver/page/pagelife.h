// Page lifecycle: opening pages (new or existing), the handle's list of
// open pages, reset, close and release.
#ifndef ZORARE_PAGELIFE_H
#define ZORARE_PAGELIFE_H

#include <cstdint>

#include "../base/records.h"

namespace zorare {

int32_t PageOpen(PdfHandle *handle, PdfPage **pageOut, int32_t pageNumber, uint32_t flags);
int32_t PageReset(PdfPage *page);
// How many images page pageNumber draws (ZorAreImageCount), and image index
// of it opened as a page of its own (ZorAreImageOpen).
int32_t ImageCount(PdfHandle *handle, int32_t pageNumber);
int32_t ImageOpen(PdfHandle *handle, PdfPage **pageOut, int32_t pageNumber, int32_t index);
// Finishes a page that received data (PageFinish), then releases it.
int32_t PageClose(PdfPage *page);
// Takes the page off the handle's list and frees it; 0.
int32_t PageRelease(PdfPage *page);

} // namespace zorare

#endif
