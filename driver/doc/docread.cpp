// Document reader: the open-or-create decision, then one of two read paths.
// The driver's own documents (one classic table at startxref whose trailer,
// without /Prev, /XRefStm or /Encrypt, follows it directly, and object 1
// naming the driver) are read with the reads they always cost: fixed windows
// at known offsets, read with the tokenizer and the value parser
// (objectwindow.h), and one read per table entry. Every other document goes
// through the object layer (objects.h): any cross-reference structure, the
// repair scan, encryption, and the page tree walked from the catalog.

#include "docread.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "../../fileio/iolimits.h"
#include "../../fileio/tamfilen.h"
#include "../../fileio/tamnet.h"
#include "../base/reason.h"
#include "../base/stream.h"
#include "../pdf/objects.h"
#include "../pdf/objectwindow.h"
#include "../pdf/producer.h"
#include "../pdf/security.h"
#include "docwrite.h"

namespace zorare {

// The two read steps of the driver's own documents, defined below.
// ownLayout: set when the table is the document's whole cross-reference
// data, as the driver writes it (one subsection from 0, a trailer right after
// it without /Prev, /XRefStm or /Encrypt); when it is not, XrefRead returns 0
// without reading the entries (the object layer reads the table).
int32_t XrefRead(PdfHandle *handle, bool *ownLayout);
int32_t PageTreeRead(PdfHandle *handle);

namespace {

using DocWindow = TextWindow<OwnDocWindowBytes>;
using NameBuffer = std::array<char, NameBufferBytes>;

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
    int32_t take = count < int32_t(NameBufferBytes) ? count : int32_t(NameBufferBytes);
    if (TagGetValues(tag, 0, TAGTYPE_ASCII, take, buffer.data()) != 0) {
        buffer.fill('\0');
        return true;
    }
    return std::memchr(buffer.data(), '\0', NameBufferBytes) != nullptr;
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

// The start of the line after the one that at lies on (the text's end when
// none follows).
size_t NextLine(std::string_view text, size_t at) {
    at = text.find_first_of("\r\n", at);
    return at == NotFound ? text.size() : SkipAny(text, at, "\r\n");
}

// A trailer (its keyword begins text) whose dictionary points to no other
// cross-reference data and no encryption.
bool PlainTrailer(std::string_view text) {
    Tokenizer tokens(text);
    Value trailer;
    if (!tokens.Next().IsKeyword("trailer") || ParseValue(tokens, trailer, nullptr) != ParseResult::Ok ||
        !trailer.IsDict())
        return false;
    for (std::string_view key : {"Prev", "XRefStm", "Encrypt"})
        if (trailer.Get(key)) return false;
    return true;
}

// The offset a table entry gives: its first number ("0000000123 00000 n"),
// 0 when it has none that fits.
int32_t EntryOffset(std::string_view entry) {
    Tokenizer tokens(entry);
    Token offset = tokens.Next();
    return offset.Is(TokenKind::Integer) && offset.integer >= 0 && offset.integer <= INT32_MAX ? int32_t(offset.integer)
                                                                                                : 0;
}

// A window read that failed, rather than met the end of the document: what
// the window lacks then says nothing about the document.
bool ReadFailed(int32_t status) { return status < 0 && status != ERR_SHORT_READ; }

// What the last bytes of the document say: where the table is, and whether
// the trailer before "startxref" is a plain one, whole in these bytes.
struct DocumentTail {
    int32_t xref = 0;
    int64_t trailerAt = -1; // document offset of "trailer"; -1 when not there
    bool plainTrailer = false;
};

int32_t ReadTail(PdfHandle *handle, int32_t end, DocumentTail &tail) {
    DocWindow window;
    int32_t status = ReadWindow(handle, end - OwnTrailerBytes, window, OwnDocWindowBytes, OwnDocWindowBytes);
    if (ReadFailed(status)) return status;
    std::string_view text = window.text();
    size_t at = FindText(text, "startxref");
    if (at == NotFound) return ERR_BAD_FORMAT;
    Tokenizer tokens(text, at);
    tokens.Next(); // "startxref"
    Token offset = tokens.Next();
    if (!offset.Is(TokenKind::Integer) || offset.integer <= 0 || offset.integer >= end) return ERR_BAD_FORMAT;
    tail.xref = int32_t(offset.integer);
    size_t trailer = FindText(text, "trailer");
    if (trailer == NotFound || trailer > at) {
        // A trailer longer than these bytes (one with a document ID): the
        // bytes before them are read once more, further back.
        if (end <= OwnTrailerBytes) return 0;
        int64_t startxrefAt = window.At(at);
        int32_t from = end > OwnLongTrailerBytes ? end - OwnLongTrailerBytes : 0;
        status = ReadWindow(handle, from, window, OwnDocWindowBytes, OwnDocWindowBytes);
        if (ReadFailed(status)) return status;
        text = window.text();
        size_t before = size_t(std::clamp<int64_t>(startxrefAt - from, 0, int64_t(text.size())));
        trailer = text.substr(0, before).rfind("trailer");
        if (trailer == std::string_view::npos) return 0;
        at = before;
    }
    tail.trailerAt = window.At(trailer);
    tail.plainTrailer = PlainTrailer(text.substr(trailer, at - trailer));
    return 0;
}

// The first subsection's header of the table at xref: "xref", the first
// object number and the count, and where its entries begin.
struct TableHeader {
    int64_t first = 0;
    int64_t count = 0;
    int32_t entries = 0; // document offset of the first entry
    bool atOffset = false; // "xref" stands right at xref
};

int32_t ReadTableHeader(PdfHandle *handle, int32_t end, int32_t xref, TableHeader &table) {
    DocWindow window;
    int32_t status = ReadWindow(handle, xref, window, OwnDocWindowBytes, OwnDocWindowBytes);
    if (ReadFailed(status)) return status;
    std::string_view text = window.text();
    size_t at = TableAt(text);
    if (at == NotFound) return ERR_BAD_FORMAT;
    table.atOffset = at == 0;
    Tokenizer tokens(text, at);
    Token keyword = tokens.Next(), first = tokens.Next(), count = tokens.Next();
    if (!keyword.IsKeyword("xref") || !first.Is(TokenKind::Integer) || !count.Is(TokenKind::Integer))
        return ERR_BAD_FORMAT;
    table.entries = window.At(NextLine(text, count.end));
    // The table holds no more entries than the document has room for, and
    // no more objects than PDF's limit (pdflimits.h).
    if (first.integer < 0 || count.integer < 0 || first.integer > ObjectLimit ||
        count.integer > (int64_t(end) - table.entries) / XrefEntryBytes)
        return ERR_BAD_FORMAT;
    int64_t objectCount = first.integer + count.integer;
    if (objectCount == 0 || objectCount > end || objectCount > ObjectLimit) return ERR_BAD_FORMAT;
    table.first = first.integer;
    table.count = count.integer;
    return 0;
}

// Reads the table's entries, one read of XrefEntryBytes each, from entries
// on into objectOffsets, for the objects nextObject to objectCount.
int32_t ReadEntries(PdfHandle *handle, int32_t entries) {
    TagSetCount(handle->objectOffsets, 0);
    if (TagSetCount(handle->objectOffsets, handle->objectCount) != 0) return ERR_NO_MEMORY;
    // A failed move or read would shift every later entry onto the wrong
    // object; a short read (the table runs past the end) leaves entries at 0.
    int32_t reached = StreamSeek(handle, entries, ORIGIN_START);
    if (reached != entries) return reached < 0 ? reached : ERR_SEEK;
    while (handle->nextObject < handle->objectCount) {
        std::array<char, XrefEntryBytes + 1> entry{};
        int32_t status = StreamRead(handle, entry.data(), XrefEntryBytes);
        if (ReadFailed(status)) return status;
        int32_t offset = EntryOffset(std::string_view(entry.data()));
        TagSetValues(handle->objectOffsets, handle->nextObject, TAGTYPE_LONG, 1, &offset);
        ++handle->nextObject;
    }
    return 0;
}

// Adds a kid of the page tree node as the next page: an object of the table.
int32_t StoreKid(PdfHandle *handle, int32_t objectNumber) {
    if (objectNumber <= 0 || objectNumber >= handle->objectCount) return ERR_BAD_FORMAT;
    return StorePage(handle, objectNumber);
}

// The producer test: 1 when object 1, standing at its offset, is an Info
// dictionary whose Producer names this driver, 0 when not, or the status of
// a failed read. The window holds the dictionary's first entries, the
// Producer among them; the Creator after it may run on past the window.
int32_t InfoNamesDriver(PdfHandle *handle) {
    int32_t offset = 0;
    if (ObjectOffset(handle, InfoObject, &offset) != 0) return 0;
    TextWindow<OwnInfoWindowBytes> window;
    int32_t status = ReadWindow(handle, offset, window, OwnInfoWindowBytes, OwnInfoWindowBytes);
    if (ReadFailed(status)) return status;
    // Object 1 must stand at its offset: a table whose offsets are off leads
    // to windows of other objects' text, which only the object layer mends.
    WindowObject info = ParseWindowObject(window.text());
    if (!info.header || info.headerAt != 0 || info.number != InfoObject || info.generation != 0) return 0;
    const Value *producer = info.value.Get("Producer");
    return producer && NamesDriver(*producer) ? 1 : 0;
}

// The node search: in object number order, the first object whose /Type is
// type; its number, with its window and parse left in window and found, 0
// when there is none, or the status of a failed read.
int32_t FirstOfType(PdfHandle *handle, std::string_view type, DocWindow &window, WindowObject &found) {
    for (int32_t i = 1; i < handle->objectCount; ++i) {
        int32_t offset = 0;
        if (ObjectOffset(handle, i, &offset) != 0 || offset <= 0 || offset >= handle->documentLength) continue;
        int32_t status = ReadWindow(handle, offset, window, OwnDocWindowBytes, OwnDocWindowBytes);
        if (ReadFailed(status)) return status;
        found = ParseWindowObject(window.text());
        const Value *t = found.value.Get("Type");
        if (t && t->IsName(type)) return i;
    }
    return 0;
}

// Reads the kids of a /Kids array whose items begin at the tokenizer's
// place in the node's window, reading further windows, each from the first
// kid the last one did not hold whole, while the list runs on past one. A
// list that does not end before the end of the document fails.
int32_t KidsList(PdfHandle *handle, DocWindow &window, Tokenizer &tokens) {
    for (;;) {
        if (!tokens.SkipSpace()) return ERR_BAD_FORMAT;
        size_t resume = tokens.Position();
        if (tokens.Peek().Is(TokenKind::ArrayClose)) return 0;
        Value kid;
        ParseResult result = ParseValue(tokens, kid, nullptr, 1);
        if (result == ParseResult::Ok) {
            if (!kid.IsRef()) return ERR_BAD_FORMAT;
            if (int32_t status = StoreKid(handle, kid.ref.number)) return status;
            continue;
        }
        // Only a full window ends before the document or the text does.
        if (result != ParseResult::Incomplete || window.length != OwnDocWindowBytes || resume == 0) return ERR_BAD_FORMAT;
        ReadWindow(handle, window.At(resume), window, OwnDocWindowBytes, OwnDocWindowBytes);
        tokens = Tokenizer(window.text());
    }
}

// The kids of the page tree node whose window is window: its /Kids array,
// or a single reference.
int32_t KidsRead(PdfHandle *handle, DocWindow &window) {
    Tokenizer tokens(window.text());
    for (int i = 0; i < 3; ++i) tokens.Next(); // "n g obj", already read
    if (!tokens.Next().Is(TokenKind::DictOpen)) return ERR_BAD_FORMAT;
    for (;;) {
        Token key = tokens.Next();
        if (!key.Is(TokenKind::Name)) return ERR_BAD_FORMAT; // the dictionary ends without /Kids
        if (key.text == "Kids") break;
        Value skipped;
        if (ParseValue(tokens, skipped, nullptr, 1) != ParseResult::Ok) return ERR_BAD_FORMAT;
    }
    if (tokens.Peek().Is(TokenKind::ArrayOpen)) {
        tokens.Next();
        return KidsList(handle, window, tokens);
    }
    Value kid;
    if (ParseValue(tokens, kid, nullptr, 1) != ParseResult::Ok || !kid.IsRef()) return ERR_BAD_FORMAT;
    return StoreKid(handle, kid.ref.number);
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
    int32_t produced = InfoNamesDriver(handle);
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
    // The driver never encrypts: an encrypted document is another's, whatever its Producer says.
    handle->foreign = Encrypted(handle) || !ProducedByDriver(handle);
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
    // The host's password serves this open, whatever comes of it.
    struct PasswordDropper {
        PdfHandle *handle;
        ~PasswordDropper() { PasswordDrop(handle); }
    } dropper{handle};

    int32_t status;
    bool opened = fits && !(args.mode & MODE_NO_OPEN) && handle->io.open;
    if (!opened) {
        // A name longer than the buffer is refused, never truncated.
        handle->file = ERR_OPEN;
    } else {
        handle->file = handle->io.open(args.name, args.format, args.fileCode, args.baseName,
                                       args.mode & ~(MODE_CREATE | MODE_NO_OPEN));
    }
    if (handle->file >= 0) {
        status = ReadPath(handle);
    } else if (!fits) {
        status = ERR_OPEN;
    } else if (args.mode & MODE_CREATE) {
        status = args.format == FORMAT_PDF ? DocCreate(handle, args) : ERR_BAD_FORMAT;
    } else {
        status = handle->file;
        // An internet address that the default entries could not open: the
        // HTTP status or libcurl's words say why.
        if (opened && handle->io.open == TamFileOpen && *NetLastFailure()) SetReason(handle, "%s", NetLastFailure());
    }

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
    if (end < OwnTrailerBytes) return ERR_BAD_FORMAT;

    DocumentTail tail;
    int32_t status = ReadTail(handle, end, tail);
    if (status != 0) return status;
    handle->xrefOffset = tail.xref;
    TableHeader table;
    if ((status = ReadTableHeader(handle, end, tail.xref, table)) != 0) return status;
    handle->nextObject = int32_t(table.first);
    handle->objectCount = int32_t(table.first + table.count);
    // One subsection from object 0, standing at its offset, whose entries end
    // where a plain trailer begins: this table is the whole cross-reference data.
    if (ownLayout) {
        *ownLayout = tail.plainTrailer && table.atOffset && table.first == 0 &&
                     int64_t(table.entries) + table.count * XrefEntryBytes == tail.trailerAt;
        // Another layout goes to the object layer, which reads the table its
        // own way: its entries are not read one by one here first.
        if (!*ownLayout) return 0;
    }
    return ReadEntries(handle, table.entries);
}

int32_t PageTreeRead(PdfHandle *handle) {
    handle->pageCount = 0;
    TagSetCount(handle->pageObjects, 0);
    TagSetCount(handle->pageObjects, 1);

    DocWindow window;
    WindowObject node;
    int32_t found = FirstOfType(handle, "Pages", window, node);
    if (found < 0) return found;
    if (found == 0) {
        // No page tree node: a lone page object makes a one-page document.
        WindowObject page;
        found = FirstOfType(handle, "Page", window, page);
        if (found <= 0) return found < 0 ? found : ERR_BAD_FORMAT;
        return StoreKid(handle, page.number <= INT32_MAX ? int32_t(page.number) : 0);
    }
    // The node's entries that its first window holds whole.
    if (const Value *box = node.value.Get("MediaBox")) handle->defaultMediaWidth = MediaWidth(*box);
    int32_t status = KidsRead(handle, window);
    if (status != 0) return status;
    TagSetCount(handle->pageObjects, handle->pageCount + 1);
    return 0;
}

} // namespace zorare
