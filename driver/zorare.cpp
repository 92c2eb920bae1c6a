// The driver's C ABI: the operation table handed to the host, the handle's
// creation and destruction, the handle-level queries, and the exported
// functions, each of which guards the operation behind it.

#include <cstring>

#include "../fileio/tamfilen.h"
#include "base/guard.h"
#include "catalogue.h"
#include "doc/docread.h"
#include "doc/docwrite.h"
#include "page/pagelife.h"
#include "page/pageread.h"
#include "page/pagewrite.h"
#include "pdf/objects.h"
#include "pdf/security.h"

namespace zorare {

namespace {

// Two strings in one array, the description and then the file pattern, each with its own NUL; the
// bytes after them are zero. A literal longer than DRIVER_NAME_BYTES does not compile.
constexpr char DriverName[DRIVER_NAME_BYTES] = "Acrobat Portable Doc. Format (*.PDF)\0*.pdf\0";
// The description is 36 characters plus its NUL, so the pattern starts at offset 37. Changing the
// text moves the pattern and stops the build here.
static_assert(sizeof("Acrobat Portable Doc. Format (*.PDF)") == 37);

constexpr int32_t FileCodeTamv = 0x54414D56; // "TAMV"
constexpr int32_t DefaultAccessMode = MODE_CREATE | MODE_READ_WRITE;
constexpr int32_t ByteOrderIntel = 0x4949;

// An id and a value type, as TagCreate takes them; NewHandle creates each default tag with a count
// of 0 and fills in values afterwards.
struct DefaultTag {
    int32_t id;
    int32_t type;
};
// The default document tags of ZorAreNew, in their order.
constexpr DefaultTag DefaultDocTags[] = {
    {TAG_FILE_NAME, TAGTYPE_ASCII}, {TAG_FORMAT, TAGTYPE_LONG},      {TAG_FILE_CODE, TAGTYPE_LONG},
    {TAG_BASE_NAME, TAGTYPE_ASCII}, {TAG_ACCESS_MODE, TAGTYPE_LONG}, {TAG_BYTE_ORDER, TAGTYPE_SHORT},
};

// Builds the default tag list, then leaves the handle itself to ZorAreNew2, so both ways of
// creating a handle share one path. The list belongs to this function until the handle exists,
// which is why each failure after its creation destroys it.
int32_t NewHandle(PdfHandle **handleOut) {
    if (!handleOut) return ERR_BAD_PARAMETER;
    TagList *list = nullptr;
    int32_t status = TagListCreate(&list);
    if (status != 0) return status;
    for (const DefaultTag &d : DefaultDocTags) {
        status = TagListAdd(list, TagCreate(d.id, d.type, 0));
        if (status != 0) {
            TagListDestroy(list);
            return status;
        }
    }
    // Only four of the six default tags get a value here; the file name and base name stay as
    // TagCreate made them.
    TagSetValue(TagListFind(list, TAG_FORMAT), FORMAT_PDF);
    TagSetValue(TagListFind(list, TAG_FILE_CODE), FileCodeTamv);
    TagSetValue(TagListFind(list, TAG_ACCESS_MODE), DefaultAccessMode);
    TagSetValue(TagListFind(list, TAG_BYTE_ORDER), ByteOrderIntel);
    PdfHandle *handle = nullptr;
    status = ZorAreNew2(&handle, list);
    if (status != 0) {
        TagListDestroy(list);
        return status;
    }
    // Set only after ZorAreNew2 has succeeded. Its failure path frees the handle with this flag
    // still false, so the list is destroyed once, by the code above. From here on FreeHandle
    // destroys it.
    handle->ownsDocTags = true;
    *handleOut = handle;
    return 0;
}

// Creates a handle over a tag list that the caller keeps owning. Two more tags are added to that
// list, and the handle keeps pointers to them, so the list has to outlive the handle.
int32_t NewHandleOver(PdfHandle **handleOut, TagList *docTags) {
    if (!handleOut) return ERR_BAD_PARAMETER;
    PdfHandle *handle = new (std::nothrow) PdfHandle{};
    if (!handle) return ERR_NO_MEMORY;
    // The page list is a ring with the handle's own node as its head; an empty ring points to
    // itself both ways.
    handle->pages.next = handle->pages.prev = &handle->pages;
    // Stream 0 is a valid stream of the default I/O entries, so "no file" has to be negative;
    // ZorAreDocFlags tests for that.
    handle->file = -1;
    handle->docTags = docTags;
    handle->pageObjects = TagCreate(TAG_PAGE_OBJECTS, TAGTYPE_LONG, 0);
    int32_t status = TagListAdd(docTags, handle->pageObjects);
    if (status == 0) {
        handle->objectOffsets = TagCreate(TAG_OBJECT_OFFSETS, TAGTYPE_LONG, 0);
        status = TagListAdd(docTags, handle->objectOffsets);
    }
    if (status != 0) {
        // ZorAreFree runs DocClose on this half-built handle, so the tag pointers are cleared
        // first. As ownsDocTags is still false, the caller's list survives.
        handle->objectOffsets = handle->pageObjects = nullptr;
        ZorAreFree(handle);
        return status;
    }
    TamFileDefaults(&handle->io);
    *handleOut = handle;
    return 0;
}

// The order matters: the document is closed while its tag list still exists, since the handle's
// tag pointers lead into that list. The status of the close is dropped, and a null handle counts
// as freed.
int32_t FreeHandle(PdfHandle *handle) {
    if (!handle) return 0;
    DocClose(handle);
    PasswordDrop(handle);
    if (handle->ownsDocTags) TagListDestroy(handle->docTags);
    delete handle;
    return 0;
}

// The one place where failures are stored in lastError: the wrappers of the
// document open, the page open and the page data operations pass every
// status they return through here. The closes return theirs unrecorded.
int32_t Recorded(PdfHandle *handle, int32_t status) {
    // A success does not clear lastError, so ZorAreError keeps telling the latest recorded failure
    // even after later calls have worked.
    if (status != 0) handle->lastError = status;
    return status;
}

// The data operations report failure as -1, with the status in lastError.
int32_t RecordedData(PdfHandle *handle, int32_t result) {
    // Zero and above are results and pass unchanged: 512 stays 512. A negative status is stored
    // and the caller sees only -1.
    if (result >= 0) return result;
    handle->lastError = result;
    return -1;
}

} // namespace

} // namespace zorare

using namespace zorare;

extern "C" {

// Both parameters are optional. The table is filled by position, so the order of the names has to
// follow the order of the fields in DriverOps.
ZORARE_API int32_t TamIFSetup(int32_t *out, DriverOps *ops) {
    if (ops) {
        *ops = DriverOps{
            ZorAreNew,         ZorAreNew2,         ZorAreFree,        ZorAreError,         ZorAreDocOpen,
            ZorAreDocClose,    ZorAreDocTags,      ZorAreDocPageCount, ZorAreDocPageCheck, ZorAreDocPageMove,
            ZorAreDocPageDelete, ZorArePageOpen,   ZorArePageReset,   ZorArePageClose,     ZorArePageTags,
            ZorArePageRead,    ZorArePageWrite,    ZorArePageGetData, ZorAreGetName,       ZorAreSetIOFns,
            ZorAreGetIOFns,    ZorAreGetFormatCount, ZorAreGetFormatName,
        };
    }
    if (out) *out = 18;
    return 0;
}

// Copies the whole array and not just the text, so the buffer must hold DRIVER_NAME_BYTES bytes.
ZORARE_API int32_t ZorAreGetName(char *buffer) {
    if (buffer) std::memcpy(buffer, DriverName, sizeof DriverName);
    return 0;
}

ZORARE_API int32_t ZorAreNew(PdfHandle **handleOut) {
    return Guarded([&] { return NewHandle(handleOut); });
}

ZORARE_API int32_t ZorAreNew2(PdfHandle **handleOut, TagList *docTags) {
    return Guarded([&] { return NewHandleOver(handleOut, docTags); });
}

// Reports 0 whatever happens inside, because afterwards there is no handle left to ask for an
// error.
ZORARE_API int32_t ZorAreFree(PdfHandle *handle) {
    Guarded([&] { return FreeHandle(handle); });
    return 0;
}

ZORARE_API int32_t ZorAreError(PdfHandle *handle) { return handle ? handle->lastError : ERR_BAD_PARAMETER; }

ZORARE_API int32_t ZorAreDocOpen(PdfHandle *handle) {
    // This test comes before Recorded, which writes to the handle without checking it.
    if (!handle) return ERR_BAD_PARAMETER;
    // A refusal through TAG_VETO is the host's own choice, not a failure to
    // record; the password given for this open is dropped all the same.
    if (DocVetoed(handle)) {
        PasswordDrop(handle);
        return ERR_BAD_FORMAT;
    }
    return Recorded(handle, Guarded([&] { return DocOpen(handle); }));
}

ZORARE_API int32_t ZorAreDocClose(PdfHandle *handle) {
    if (!handle) return ERR_BAD_PARAMETER;
    return Guarded([&] { return DocClose(handle); });
}

// Hands out the handle's own list, not a copy. For a handle from ZorAreNew it is gone after
// ZorAreFree.
ZORARE_API TagList *ZorAreDocTags(PdfHandle *handle) { return handle ? handle->docTags : nullptr; }

// Counts from the page object tag: a table of 4 entries means 3 pages, and one with only entry 0
// means none.
ZORARE_API int32_t ZorAreDocPageCount(PdfHandle *handle) {
    if (!handle) return 0;
    int32_t count = 0;
    TagGetCount(handle->pageObjects, &count);
    // Entry 0 is never a page; a table without entries means no pages.
    return count > 0 ? count - 1 : 0;
}

// Ignores both numbers and answers with the page count of the whole document.
ZORARE_API int32_t ZorAreDocPageCheck(PdfHandle *handle, int32_t, int32_t) { return ZorAreDocPageCount(handle); }

ZORARE_API int32_t ZorAreDocPageMove(PdfHandle *, int32_t, int32_t, int32_t) { return 0; }

ZORARE_API int32_t ZorAreDocPageDelete(PdfHandle *, int32_t, int32_t) { return 0; }

ZORARE_API int32_t ZorArePageOpen(PdfHandle *handle, PdfPage **pageOut, int32_t pageNumber, uint32_t flags) {
    if (!handle) return ERR_BAD_PARAMETER;
    // With a valid handle even a missing output pointer is recorded, so ZorAreError can tell it.
    if (!pageOut) return Recorded(handle, ERR_BAD_PARAMETER);
    return Recorded(handle, Guarded([&] { return PageOpen(handle, pageOut, pageNumber, flags); }));
}

ZORARE_API int32_t ZorArePageReset(PdfPage *page) {
    if (!page) return 0;
    return Guarded([&] { return PageReset(page); });
}

ZORARE_API int32_t ZorArePageClose(PdfPage *page) {
    if (!page) return 0;
    return Guarded([&] { return PageClose(page); });
}

ZORARE_API TagList *ZorArePageTags(PdfPage *page) { return page ? page->tags : nullptr; }

// Without a page there is no handle to store a status in, so a null page gives a bare -1.
ZORARE_API int32_t ZorArePageRead(PdfPage *page, void *buffer, int32_t count) {
    if (!page) return -1;
    return RecordedData(page->handle, Guarded([&] { return PageRead(page, buffer, count); }));
}

ZORARE_API int32_t ZorArePageWrite(PdfPage *page, const void *data, int32_t count) {
    if (!page) return -1;
    return RecordedData(page->handle, Guarded([&] { return PageWrite(page, data, count); }));
}

ZORARE_API int32_t ZorArePageGetData(PdfPage *page, Tag *tag, int32_t index, int32_t type, int32_t count,
                                     void *out) {
    if (!page) return ERR_BAD_PARAMETER;
    // Goes through Recorded and not RecordedData: the caller gets the status itself, not -1.
    return Recorded(page->handle, Guarded([&] { return PageGetData(page, tag, index, type, count, out); }));
}

// The table is copied, so the host may discard its own afterwards. A stream value has meaning only
// to the entries that opened it, so the table should not change while a file is open.
ZORARE_API int32_t ZorAreSetIOFns(PdfHandle *handle, const IOFns *table) {
    if (handle && table) std::memcpy(&handle->io, table, sizeof(IOFns));
    return 0;
}

ZORARE_API int32_t ZorAreGetIOFns(PdfHandle *handle, IOFns *table) {
    if (handle && table) std::memcpy(table, &handle->io, sizeof(IOFns));
    return 0;
}

ZORARE_API int32_t ZorAreGetFormatCount(int32_t a, int32_t b, uint16_t *countOut) {
    return Guarded([&] { return FormatCount(a, b, countOut); });
}

ZORARE_API int32_t ZorAreGetFormatName(int32_t a, int32_t b, int32_t c, char *nameOut, FormatValues *valuesOut) {
    return Guarded([&] { return FormatName(a, b, c, nameOut, valuesOut); });
}

// Returns the full length of the reason without its NUL, even when the buffer takes less, so a
// call with a null buffer asks for the size needed. A reason of 20 characters with size 8 stores 7
// characters and a NUL, and returns 20.
ZORARE_API int32_t ZorAreGetReason(PdfHandle *handle, char *buffer, int32_t size) {
    if (!handle) return 0;
    const char *reason = handle->reason;
    int32_t length = int32_t(strnlen(reason, zorare::ReasonBytes - 1));
    if (buffer && size > 0) {
        int32_t take = length < size - 1 ? length : size - 1;
        std::memcpy(buffer, reason, size_t(take));
        buffer[take] = '\0';
    }
    return length;
}

// Unlike ZorAreImageOpen, a failure here is only returned and does not change lastError.
ZORARE_API int32_t ZorAreImageCount(PdfHandle *handle, int32_t pageNumber) {
    if (!handle) return ERR_BAD_PARAMETER;
    return Guarded([&] { return ImageCount(handle, pageNumber); });
}

ZORARE_API int32_t ZorAreImageOpen(PdfHandle *handle, PdfPage **imageOut, int32_t pageNumber, int32_t index) {
    if (!handle) return ERR_BAD_PARAMETER;
    if (!imageOut) return Recorded(handle, ERR_BAD_PARAMETER);
    return Recorded(handle, Guarded([&] { return ImageOpen(handle, imageOut, pageNumber, index); }));
}

// Gives 0 without an open file, but also for an open foreign document that is neither repaired nor
// encrypted, so 0 alone does not tell the two apart.
ZORARE_API int32_t ZorAreDocFlags(PdfHandle *handle) {
    if (!handle || handle->file < 0) return 0;
    const zorare::Document *doc = zorare::DocumentOf(handle);
    int32_t flags = doc && (doc->flags & zorare::DocRepaired) ? ZORARE_DOC_REPAIRED : 0;
    if (zorare::Encrypted(handle)) flags |= ZORARE_DOC_ENCRYPTED;
    return handle->foreign ? flags : flags | ZORARE_DOC_WRITTEN_BY_DRIVER;
}

// The stored password does not outlive the handle: FreeHandle drops it, and so does an open
// refused through TAG_VETO.
ZORARE_API int32_t ZorAreSetPassword(PdfHandle *handle, const char *password, int32_t length) {
    return Guarded([&] { return zorare::PasswordSet(handle, password, length); });
}

} // extern "C"
