// Page lifecycle: opening pages (new or existing), the handle's list of
// open pages, reset, close and release.

#include "pagelife.h"

#include <cstdio>

#include "../base/reason.h"
#include "../base/stream.h"
#include "../base/tiffnumbers.h"
#include "../pdf/objects.h"
#include "../pdf/security.h"
#include "pagedecoder.h"
#include "pageforeign.h"
#include "pagekind.h"
#include "pageparse.h"
#include "pageread.h"
#include "pagetags.h"
#include "pagewrite.h"

namespace zorare {

namespace {

// A new page: appended after the last one, with the defaults of a letter-size
// CCITT Group 4 page at the default resolution. A failed move to the end is the
// open's status: the page's objects would go anywhere.
int32_t NewPage(PdfPage *page) {
    PdfHandle *handle = page->handle;
    page->pageNumber = handle->pageCount + 1;
    // The driver writes no encryption: appended pages would lie in the
    // clear beside encrypted ones, under a table without /Encrypt.
    if (Encrypted(handle)) {
        SetReason(handle, "pages cannot be appended to an encrypted document");
        return ERR_BAD_FORMAT;
    }
    // The closing sequence ends the document with a classic table, which
    // cannot name objects that lie in object streams; once a reader follows
    // that table, such objects (and a page tree among them) would be lost.
    const Document *doc = DocumentOf(handle);
    if (doc && (doc->flags & (DocXrefStreams | DocObjectStreams))) {
        SetReason(handle, "pages cannot be appended to a document whose cross-reference data are streams "
                                  "or whose objects lie in object streams");
        return ERR_BAD_FORMAT;
    }
    int32_t end = StreamSeek(handle, 0, ORIGIN_END);
    if (end < 0) return end;
    ++handle->pageCount;
    page->width = DefaultPageWidth;
    page->height = DefaultPageHeight;
    page->bitsPerSample = 1;
    page->samplesPerPixel = 1;
    page->photometric = tiff::PhotometricMinIsWhite;
    page->encoding = EncodingBinary;
    page->filter = FilterG4;
    page->orientation = 1;
    page->resolution = ZORARE_DEFAULT_RESOLUTION;
    page->dataLength = 0;
    handle->writing = true;
    // The object number the page object will take at the first write.
    TagSetValues(handle->pageObjects, page->pageNumber, TAGTYPE_LONG, 1, &handle->nextObject);
    return 0;
}

// Opens a page record: a new page (a create flag), page pageNumber's main
// image (image -1), or its image number image.
int32_t OpenRecord(PdfHandle *handle, PdfPage **pageOut, int32_t pageNumber, uint32_t flags, int32_t image) {
    PdfPage *page = new (std::nothrow) PdfPage{};
    if (!page) return ERR_NO_MEMORY;
    page->link.next = page->link.prev = &page->link;
    page->handle = handle;
    page->openFlags = flags;
    ResetReason(handle);
    int32_t status = TagListCreate(&page->tags);
    if (status != 0) {
        page->tags = nullptr;
    } else if (flags & PageCreateFlags) {
        status = NewPage(page);
    } else if (pageNumber < 1 || pageNumber > handle->pageCount) {
        status = ERR_NO_PAGE;
        SetReason(handle, "the document has %d pages", int(handle->pageCount));
    } else if (image >= 0) {
        page->pageNumber = pageNumber;
        status = PageImageParse(page, pageNumber, image);
        if (status == 0) status = PageReadPrepare(page);
    } else {
        page->pageNumber = pageNumber;
        status = PageParse(page, pageNumber);
    }
    if (status == 0) status = PageBuildTags(page);
    if (status != 0) {
        PageFinish(page); // a new page that could not be opened leaves the page tree again
        int32_t number = page->pageNumber ? page->pageNumber : pageNumber;
        PageRelease(page);
        char prefix[48];
        if (image >= 0) std::snprintf(prefix, sizeof prefix, "page %d, image %d: ", int(number), int(image));
        else std::snprintf(prefix, sizeof prefix, "page %d: ", int(number));
        CommitReason(handle, status, prefix);
        return status;
    }
    // First in the list: the document's close ends the most recent page first.
    PageLink *head = &handle->pages;
    page->link.next = head->next;
    page->link.prev = head;
    head->next->prev = &page->link;
    head->next = &page->link;
    *pageOut = page;
    return 0;
}

} // namespace

int32_t PageOpen(PdfHandle *handle, PdfPage **pageOut, int32_t pageNumber, uint32_t flags) {
    return OpenRecord(handle, pageOut, pageNumber, flags, -1);
}

int32_t ImageOpen(PdfHandle *handle, PdfPage **pageOut, int32_t pageNumber, int32_t index) {
    if (index < 0) {
        ResetReason(handle);
        SetReason(handle, "there is no image %d", int(index));
        CommitReason(handle, ERR_BAD_PARAMETER);
        return ERR_BAD_PARAMETER;
    }
    return OpenRecord(handle, pageOut, pageNumber, 0, index);
}

int32_t ImageCount(PdfHandle *handle, int32_t pageNumber) {
    ResetReason(handle);
    int32_t status = 0;
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "page %d: ", int(pageNumber));
    if (pageNumber < 1 || pageNumber > handle->pageCount || handle->file < 0) {
        SetReason(handle, "the document has %d pages", int(handle->pageCount));
        status = ERR_NO_PAGE;
    } else {
        status = PageImageCount(handle, pageNumber);
    }
    if (status < 0) CommitReason(handle, status, prefix);
    return status;
}

int32_t PageReset(PdfPage *page) {
    // A page being written has no data to go back to: moving the stream would
    // put its next bytes over the document.
    if (page->openFlags & PageCreateFlags) return 0;
    StreamSeek(page->handle, page->dataStart, ORIGIN_START);
    PageReadRestart(page);
    return 0;
}

int32_t PageRelease(PdfPage *page) {
    if (page->link.next != &page->link || page->link.prev != &page->link) {
        page->link.next->prev = page->link.prev;
        page->link.prev->next = page->link.next;
    }
    if (page->tags) TagListDestroy(page->tags);
    PageDecoderRelease(page);
    FlateCheckRelease(page);
    delete page->extras;
    delete page->kind;
    delete page;
    return 0;
}

int32_t PageClose(PdfPage *page) {
    int32_t status = PageFinish(page);
    PageRelease(page);
    return status < 0 ? status : 0;
}

} // namespace zorare
