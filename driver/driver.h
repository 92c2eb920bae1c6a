// Routines the driver's files share: document reading and writing, pages,
// tags and the exception boundary of the C ABI.
#ifndef ZORARE_DRIVER_H
#define ZORARE_DRIVER_H

#include <cstdint>
#include <new>

#include "base/records.h"
#include "base/stream.h"

namespace zorare {

// Runs f, turning any exception into a status: no exception crosses the ABI.
template <typename F> int32_t Guarded(F &&f) noexcept {
    try {
        return f();
    } catch (const std::bad_alloc &) {
        return ERR_NO_MEMORY;
    } catch (...) {
        return ERR_BAD_PARAMETER;
    }
}

// The operations behind the exported functions of zorare.cpp, which guard
// them and store the failures of the document open, the page open and the
// page data operations in lastError. They return statuses; PageRead and
// PageWrite return the bytes delivered or taken, or a negative status.
bool DocVetoed(PdfHandle *handle);                                          // docread.cpp: TAG_VETO set
int32_t DocOpen(PdfHandle *handle);                                         // docread.cpp
int32_t DocClose(PdfHandle *handle);                                        // docwrite.cpp
int32_t PageOpen(PdfHandle *handle, PdfPage **pageOut, int32_t pageNumber, uint32_t flags); // pagelife.cpp
int32_t PageReset(PdfPage *page);                                           // pagelife.cpp
int32_t PageClose(PdfPage *page);                                           // pagewrite.cpp
int32_t PageWrite(PdfPage *page, const void *data, int32_t count);          // pagewrite.cpp
int32_t PageRead(PdfPage *page, void *buffer, int32_t count);               // pageread.cpp
int32_t PageGetData(PdfPage *page, Tag *tag, int32_t index, int32_t type, int32_t count, void *out); // pageread.cpp
int32_t FormatCount(int32_t a, int32_t b, uint16_t *countOut);              // catalogue.cpp
int32_t FormatName(int32_t a, int32_t b, int32_t c, char *nameOut, FormatValues *valuesOut); // catalogue.cpp

// Object offsets (objectOffsets) and page objects (pageObjects).
// The offset of object n, or ERR_BAD_FORMAT when the table does not hold it.
int32_t ObjectOffset(PdfHandle *handle, int32_t objectNumber, int32_t *offsetOut);
// Stores the handle's current position as the offset of object n.
void RecordOffset(PdfHandle *handle, int32_t objectNumber);

// Document reader (docread.cpp).
// ownLayout: set when the table is the document's whole cross-reference
// data, as the driver writes it (one subsection from 0, a trailer right after
// it without /Prev, /XRefStm or /Encrypt); when it is not, XrefRead returns 0
// without reading the entries (the object layer reads the table).
int32_t XrefRead(PdfHandle *handle, bool *ownLayout = nullptr);
int32_t PageTreeRead(PdfHandle *handle);

// Document writer (docwrite.cpp): the create path of ZorAreDocOpen.
struct DocOpenArgs {
    const char *name;
    int32_t format;
    int32_t fileCode;
    const char *baseName;
    int32_t mode;
};
int32_t DocCreate(PdfHandle *handle, const DocOpenArgs &args);

// Page lifecycle (pagelife.cpp).
int32_t PageRelease(PdfPage *page);

// Page reading (pageread.cpp). PageReadPrepare ends a page open: the decoder
// of a transport encoding or run-length data the page does not have yet, and
// the read state that ZorArePageReset goes back to; 0 or ERR_NO_MEMORY.
// PageReadRestart puts the read state (remaining length, in-memory cursor,
// decoder) back to where the open left it; ZorArePageReset calls it after
// moving the stream to dataStart.
int32_t PageReadPrepare(PdfPage *page);
void PageReadRestart(PdfPage *page);

// Page parsing (pageparse.cpp).
int32_t PageParse(PdfPage *page, int32_t pageNumber);
// Checks and finishes image data that stay in the document (dataStart,
// dataLength, encoding set): in range, an ASCII85 end marker trimmed, and
// the stream left at their first byte. 0 or ERR_BAD_FORMAT.
int32_t DataInDocument(PdfPage *page);
int32_t StreamLength(PdfHandle *handle, int32_t objectNumber);
int32_t ContentParse(PdfPage *page);
int32_t ImageParse(PdfPage *page);

// Page tags and palettes (pagetags.cpp).
int32_t PageBuildTags(PdfPage *page);
int32_t PaletteLoad(PdfPage *page);

// Page writer (pagewrite.cpp).
int32_t PaletteFromColorMap(PdfPage *page);
// Ends the objects of a page that received data (stream end, length and
// palette objects); 0 or the failing write's status. Does not release it.
int32_t PageFinish(PdfPage *page);

} // namespace zorare

#endif
