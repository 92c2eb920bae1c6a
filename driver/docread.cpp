// Document reader: the open-or-create decision, then one of two read paths.
// The driver's own documents (one classic table at startxref whose trailer,
// without /Prev, /XRefStm or /Encrypt, follows it directly, and object 1
// naming the driver) are read as they always were: fixed windows at known
// offsets searched with FindText and ScanNumber, one read per table entry.
// Every other document goes through the object layer (objects.h): any
// cross-reference structure, the repair scan, and the page tree walked from
// the catalog.

#include <array>
#include <cstring>

#include "driver.h"
#include "objects.h"
#include "producer.h"

namespace zorare {

namespace {

constexpr size_t NameCapacity = 4096; // a name or base name holds at most 4095 characters
constexpr size_t DocWindowBytes = 1023; // cross-reference and page tree windows
constexpr size_t ProducerBytes = 127;
constexpr int32_t TrailerBytes = 100; // "startxref" must lie in the last 100 bytes
// The last bytes read for startxref and the trailer before it: room for a
// trailer with a document ID.
constexpr int32_t TailBytes = 320;

using DocWindow = TextWindow<DocWindowBytes>;
using NameBuffer = std::array<char, NameCapacity>;

int32_t LongTag(TagList *tags, int32_t id) {
    int32_t value = 0;
    TagGetValue(TagListFind(tags, id), &value); // a missing tag reads as 0
    return value;
}

// Copies an ASCII document tag into buffer, up to its first NUL. A missing or
// empty tag gives the empty text; false when the text does not fit.
bool TextTag(TagList *tags, int32_t id, NameBuffer &buffer) {
    buffer.fill('\0');
    Tag *tag = TagListFind(tags, id);
    int32_t count = 0;
    if (!tag || TagGetCount(tag, &count) != 0 || count <= 0) return true;
    int32_t take = count < int32_t(NameCapacity) ? count : int32_t(NameCapacity);
    if (TagGetValues(tag, 0, TAGTYPE_ASCII, take, buffer.data()) != 0) {
        buffer.fill('\0');
        return true;
    }
    return std::memchr(buffer.data(), '\0', NameCapacity) != nullptr;
}

size_t SkipUntil(std::string_view text, size_t at, char stop) {
    while (at < text.size() && text[at] != stop) ++at;
    return at;
}

// Where the "xref" keyword begins in the window read at the startxref offset:
// at that offset, after white space at most, and not anywhere in the window,
// whose text further on may be a page's data. One tolerance: tiff2pdf 4.5
// writes JPEG pages with offsets a few bytes short, so that startxref points
// into the line before the table; the table then begins the next line.
size_t TableAt(std::string_view text) {
    size_t at = SkipAny(text, 0, " \t\n\f\r");
    if (text.substr(at).starts_with("xref")) return at;
    size_t lineEnd = text.find_first_of("\r\n");
    if (lineEnd == NotFound) return NotFound;
    at = SkipAny(text, lineEnd, "\r\n");
    return text.substr(at).starts_with("xref") ? at : NotFound;
}

// Ends the window's text at its first "endobj"; true when there was one.
bool CutAtEndobj(DocWindow &window) {
    size_t end = FindText(window.text(), "endobj");
    if (end == NotFound) return false;
    window.length = end;
    return true;
}

// A trailer that points to no other cross-reference data and no encryption.
bool PlainTrailer(std::string_view trailer) {
    for (std::string_view key : {"/Prev", "/XRefStm", "/Encrypt"})
        if (FindText(trailer, key) != NotFound) return false;
    return true;
}

bool InTable(const PdfHandle *handle, int32_t objectNumber) {
    return objectNumber > 0 && objectNumber < handle->objectCount;
}

int32_t StoreOwnPage(PdfHandle *handle, int32_t objectNumber) {
    if (!InTable(handle, objectNumber)) return ERR_BAD_FORMAT;
    int32_t index = handle->pageCount + 1;
    if (TagSetValues(handle->pageObjects, index, TAGTYPE_LONG, 1, &objectNumber) != 0) return ERR_NO_MEMORY;
    handle->pageCount = index;
    return 0;
}

// A window read that failed, rather than met the end of the document: what
// the window lacks then says nothing about the document.
bool ReadFailed(int32_t status) { return status < 0 && status != ERR_SHORT_READ; }

// The producer test: 1 when the Info dictionary names this
// driver, 0 when not, or the status of a failed read.
int32_t ProducedHere(PdfHandle *handle) {
    int32_t offset = 0;
    if (ObjectOffset(handle, InfoObject, &offset) != 0) return 0;
    TextWindow<ProducerBytes> window;
    int32_t status = ReadWindow(handle, offset, window, ProducerBytes, ProducerBytes);
    if (ReadFailed(status)) return status;
    // Object 1 must stand at its offset: a table whose offsets are off leads
    // to windows of other objects' text, which only the object layer mends.
    if (!window.text().starts_with("1 0 obj")) return 0;
    size_t key = FindText(window.text(), "/Producer");
    return key != NotFound && FindText(window.text(), ProducerMark, key) != NotFound ? 1 : 0;
}

// Finds, in object number order, the first object whose /Type value begins
// with type; its number, with its window (cut at "endobj") left in window,
// 0 when there is none, or the status of a failed read.
int32_t FindTyped(PdfHandle *handle, std::string_view type, DocWindow &window, bool &cut) {
    for (int32_t i = 1; i < handle->objectCount; ++i) {
        int32_t offset = 0;
        if (ObjectOffset(handle, i, &offset) != 0 || offset <= 0 || offset >= handle->documentLength) continue;
        int32_t status = ReadWindow(handle, offset, window, DocWindowBytes, DocWindowBytes);
        if (ReadFailed(status)) return status;
        cut = CutAtEndobj(window);
        std::string_view text = window.text();
        size_t at = FindText(text, "/Type");
        if (at == NotFound) continue;
        at = SkipAny(text, at + 5, " ");
        if (text.substr(at).starts_with(type)) return i;
    }
    return 0;
}

// The width of a MediaBox whose key begins at text[at]: its third value.
int32_t MediaBoxWidth(std::string_view text, size_t at) {
    at = SkipAny(text, at + 9, " [");
    at = SkipAny(text, SkipUntil(text, at, ' '), " ");
    at = SkipAny(text, SkipUntil(text, at, ' '), " ");
    return ScanNumber(text, at);
}

// Reads the kids list that begins at text[at] of the node's window (just
// after its "["), reading further windows while the list runs on past one.
// A list without "]" before the end of its object or of the document fails.
int32_t KidsRead(PdfHandle *handle, DocWindow &window, size_t at, bool cut) {
    for (;;) {
        std::string_view text = window.text();
        size_t close = FindText(text, "]", at);
        bool complete = close != NotFound;
        std::string_view list = text.substr(0, complete ? close : text.size());
        size_t resume = list.size(); // where an unfinished list goes on
        for (;;) {
            at = SkipAny(list, at, " \r\n");
            if (at >= list.size()) break;
            size_t r = FindText(list, "R", at);
            if (r == NotFound && !complete) {
                resume = at; // this reference may go on in the next window
                break;
            }
            int32_t status = StoreOwnPage(handle, ScanNumber(list, at));
            if (status != 0) return status;
            if (r == NotFound) return 0;
            at = r + 1;
        }
        if (complete) return 0;
        bool more = !cut && window.length == DocWindowBytes; // neither the object's nor the document's end
        if (!more || resume == 0) return ERR_BAD_FORMAT;
        ReadWindow(handle, window.At(resume), window, DocWindowBytes, DocWindowBytes);
        cut = CutAtEndobj(window);
        at = 0;
    }
}

// The driver's own documents: the classic reader's table, producer test and
// page tree, with the reads they always made. 1 when the document was read
// so, 0 when it is not one of them, or a failing status.
int32_t OwnPath(PdfHandle *handle) {
    bool ownLayout = false;
    int32_t status = XrefRead(handle, &ownLayout);
    // A table the classic reader cannot take is left to the object layer; a
    // failed transfer is the open's status, as it always was.
    if (status != 0) return status == ERR_BAD_FORMAT ? 0 : status;
    if (!ownLayout) return 0;
    int32_t produced = ProducedHere(handle);
    if (produced <= 0) return produced;
    handle->foreign = false;
    handle->defaultMediaWidth = 0;
    status = PageTreeRead(handle);
    if (status != 0) return status;
    status = DocumentFromTable(handle);
    return status != 0 ? status : 1;
}

// Every other document: the object layer's map, producer and page tree.
int32_t GeneralPath(PdfHandle *handle) {
    ResetReason(handle);
    int32_t status = DocumentLoad(handle);
    if (status != 0) return status;
    handle->foreign = !ProducedByDriver(handle);
    return PageTreeWalk(handle);
}

// The read path of an open: cross-reference data, producer, page tree.
int32_t ReadPath(PdfHandle *handle) {
    int32_t status = OwnPath(handle);
    if (status < 0) return status;
    if (status == 0) {
        status = GeneralPath(handle);
        if (status != 0) return status;
    }
    StreamSeek(handle, handle->xrefOffset, ORIGIN_START);
    TagSetValue(TagListFind(handle->docTags, TAG_FORMAT), FORMAT_PDF);
    return 0;
}

} // namespace

bool DocVetoed(PdfHandle *handle) { return LongTag(handle->docTags, TAG_VETO) != 0; }

int32_t DocOpen(PdfHandle *handle) {
    TagList *tags = handle->docTags;
    NameBuffer name, baseName;
    bool fits = TextTag(tags, TAG_FILE_NAME, name);
    fits = TextTag(tags, TAG_BASE_NAME, baseName) && fits;
    DocOpenArgs args{name.data(), LongTag(tags, TAG_FORMAT), LongTag(tags, TAG_FILE_CODE),
                     baseName[0] ? baseName.data() : nullptr, LongTag(tags, TAG_ACCESS_MODE)};
    handle->foreign = true;
    handle->writeFailure = 0;
    ResetReason(handle);

    int32_t status;
    if (!fits || (args.mode & MODE_NO_OPEN) || !handle->io.open) {
        // A name longer than the buffer is refused, never truncated.
        handle->file = ERR_OPEN;
    } else {
        handle->file = handle->io.open(args.name, args.format, args.fileCode, args.baseName,
                                       args.mode & ~(MODE_CREATE | MODE_NO_OPEN));
    }
    if (handle->file >= 0)
        status = ReadPath(handle);
    else if (!fits)
        status = ERR_OPEN;
    else if (args.mode & MODE_CREATE)
        status = args.format == FORMAT_PDF ? DocCreate(handle, args) : ERR_BAD_FORMAT;
    else
        status = handle->file;

    if (status != 0) {
        DocClose(handle);
        // A handle without a document has no pages.
        handle->pageCount = 0;
        TagSetCount(handle->pageObjects, 1);
        CommitReason(handle, status);
    }
    return status;
}

int32_t XrefRead(PdfHandle *handle, bool *ownLayout) {
    if (ownLayout) *ownLayout = false;
    handle->writing = false;
    int32_t end = StreamSeek(handle, 0, ORIGIN_END);
    handle->documentLength = end > 0 ? end : 0;
    if (end < 0) return end; // the stream's own status, as for every failed transfer below
    if (end < TrailerBytes) return ERR_BAD_FORMAT;

    DocWindow window;
    const int32_t tail = end < TailBytes ? end : TailBytes;
    int32_t status = ReadWindow(handle, end - tail, window, DocWindowBytes, DocWindowBytes);
    if (ReadFailed(status)) return status;
    // Every byte read, binary data before the table included.
    const std::string_view bytes(window.bytes.data(), size_t(window.delivered));
    const size_t last = bytes.size() > size_t(TrailerBytes) ? bytes.size() - size_t(TrailerBytes) : 0;
    std::string_view text(window.bytes.data() + last, std::strlen(window.bytes.data() + last));
    size_t at = FindText(text, "startxref");
    if (at == NotFound) return ERR_BAD_FORMAT;
    int32_t xref = ScanNumber(text, SkipAny(text, at + 9, "\r\n"));
    if (xref <= 0 || xref >= end) return ERR_BAD_FORMAT;
    handle->xrefOffset = xref;
    at += last;
    // The trailer as the driver writes it, whole in these last bytes.
    size_t trailer = bytes.substr(0, at).rfind("trailer");
    int64_t trailerAt = trailer == std::string_view::npos ? -1 : window.At(trailer);
    bool plainTrailer = trailerAt >= 0 && PlainTrailer(bytes.substr(trailer, at - trailer));

    status = ReadWindow(handle, xref, window, DocWindowBytes, DocWindowBytes);
    if (ReadFailed(status)) return status;
    text = window.text();
    at = TableAt(text);
    if (at == NotFound) return ERR_BAD_FORMAT;
    plainTrailer = plainTrailer && at == 0; // the table stands at its offset
    at = SkipAny(text, at + 4, "\r\n");
    int64_t first = ScanNumber(text, at);
    at = SkipAny(text, SkipUntil(text, at, ' '), " \r\n");
    int64_t count = ScanNumber(text, at);
    while (at < text.size() && text[at] != '\r' && text[at] != '\n') ++at;
    int32_t entries = window.At(SkipAny(text, at, "\r\n"));

    // The table holds no more entries than the document has room for.
    int64_t objectCount = first + count;
    if (first < 0 || count < 0 || objectCount == 0 || count > (int64_t(end) - entries) / XrefEntryBytes ||
        objectCount > end || objectCount > ObjectLimit) // pdflimits.h: the table never grows beyond PDF's limit
        return ERR_BAD_FORMAT;
    handle->nextObject = int32_t(first);
    handle->objectCount = int32_t(objectCount);
    // One subsection from object 0 whose entries end where the trailer begins:
    // this table is the whole cross-reference data.
    if (ownLayout) {
        *ownLayout = plainTrailer && first == 0 && int64_t(entries) + count * XrefEntryBytes == trailerAt;
        // Another layout goes to the object layer, which reads the table its
        // own way: its entries are not read one by one here first.
        if (!*ownLayout) return 0;
    }
    TagSetCount(handle->objectOffsets, 0);
    if (TagSetCount(handle->objectOffsets, handle->objectCount) != 0) return ERR_NO_MEMORY;

    // A failed move or read would shift every later entry onto the wrong
    // object; a short read (the table runs past the end) leaves entries at 0.
    int32_t reached = StreamSeek(handle, entries, ORIGIN_START);
    if (reached != entries) return reached < 0 ? reached : ERR_SEEK;
    while (handle->nextObject < handle->objectCount) {
        std::array<char, XrefEntryBytes + 1> entry{};
        status = StreamRead(handle, entry.data(), XrefEntryBytes);
        if (ReadFailed(status)) return status;
        int32_t offset = ScanNumber(std::string_view(entry.data()));
        TagSetValues(handle->objectOffsets, handle->nextObject, TAGTYPE_LONG, 1, &offset);
        ++handle->nextObject;
    }
    return 0;
}

int32_t PageTreeRead(PdfHandle *handle) {
    handle->pageCount = 0;
    TagSetCount(handle->pageObjects, 0);
    TagSetCount(handle->pageObjects, 1);

    DocWindow window;
    bool cut = false;
    int32_t node = FindTyped(handle, "/Pages", window, cut);
    if (node < 0) return node;
    if (node == 0) {
        // No page tree node: a lone page object makes a one-page document.
        int32_t page = FindTyped(handle, "/Page", window, cut);
        if (page <= 0) return page < 0 ? page : ERR_BAD_FORMAT;
        return StoreOwnPage(handle, ScanNumber(window.text()));
    }

    std::string_view text = window.text();
    size_t at = FindText(text, "/MediaBox");
    if (at != NotFound) handle->defaultMediaWidth = MediaBoxWidth(text, at);

    at = FindText(text, "/Kids");
    if (at == NotFound) return ERR_BAD_FORMAT;
    at = SkipAny(text, at + 5, " ");
    int32_t status;
    if (at < text.size() && text[at] == '[') {
        status = KidsRead(handle, window, at + 1, cut);
    } else {
        // A bare value: the list is the text up to the next space.
        std::string_view list = text.substr(0, SkipUntil(text, at, ' '));
        at = SkipAny(list, at, " \r\n");
        status = at < list.size() ? StoreOwnPage(handle, ScanNumber(list, at)) : 0;
    }
    if (status != 0) return status;
    TagSetCount(handle->pageObjects, handle->pageCount + 1);
    return 0;
}

} // namespace zorare
