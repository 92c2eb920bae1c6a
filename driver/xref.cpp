// Cross-reference data of any structure: classic tables in any number of
// subsections, cross-reference streams (/W, /Index, predictors), hybrid files
// (/XRefStm), /Prev chains of incremental updates and linearized files (the
// newest definition of an object wins, free entries respected), and the
// repair scan that rebuilds the map from "n g obj" when they are wrong.

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "driver.h"
#include "filters.h"
#include "objectio.h"

namespace zorare {

namespace {

struct Section {
    std::vector<std::pair<int32_t, XrefEntry>> entries; // in the order the section gives them
    Value trailer;
    int64_t prev = -1;    // /Prev, -1 when none
    int64_t xrefStm = -1; // /XRefStm of a hybrid file's table
    bool stream = false;  // read from a cross-reference stream
};

bool NumberIn(const Token &t, int64_t low, int64_t high) {
    return t.kind == TokenKind::Integer && t.integer >= low && t.integer <= high;
}

// An integer value of a trailer key, -1 when absent or no integer.
int64_t OffsetKey(const Value &dict, std::string_view key) {
    const Value *v = dict.Get(key);
    return v && v->IsInt() && v->integer >= 0 ? v->integer : -1;
}

// A classic table at offset: "xref", subsections of "first count" and their
// entries, then "trailer" and its dictionary.
int32_t ReadTable(PdfHandle *handle, int64_t offset, Section &section) {
    int64_t rest = handle->documentLength - offset;
    size_t window = size_t(std::min<int64_t>(rest, 64 * 1024));
    for (;;) {
        Bytes text;
        int32_t status = ReadBytesAt(handle, offset, window, text);
        if (status != 0) return status;
        bool whole = int64_t(text.size()) >= rest;
        Tokenizer tokens(text);
        tokens.Next(); // "xref", checked by the caller
        section.entries.clear();
        bool more = false, damaged = false;
        for (;;) {
            Token first = tokens.Next();
            if (first.IsKeyword("trailer")) break;
            Token count = tokens.Next();
            if (!NumberIn(first, 0, ObjectLimit) || !NumberIn(count, 0, ObjectLimit - first.integer)) {
                if ((first.kind == TokenKind::End || count.kind == TokenKind::End) && !whole) more = true;
                else damaged = true;
                break;
            }
            // Each entry takes 20 bytes; read enough for the whole subsection.
            size_t need = tokens.Position() + size_t(count.integer) * 21 + 256;
            if (need > text.size() && !whole) {
                window = size_t(std::min<int64_t>(rest, int64_t(std::max(need, window * 2))));
                more = true;
                break;
            }
            for (int64_t i = 0; i < count.integer; ++i) {
                Token at = tokens.Next(), generation = tokens.Next(), kind = tokens.Next();
                // Five digits of generation: some writers give entry 0 65536.
                if (!NumberIn(at, 0, INT32_MAX) || !NumberIn(generation, 0, 99999) ||
                    !(kind.IsKeyword("n") || kind.IsKeyword("f"))) {
                    SetReason(handle, "the cross-reference table at %lld has a damaged entry", (long long)offset);
                    return ERR_BAD_FORMAT;
                }
                int32_t number = int32_t(first.integer + i);
                XrefEntry entry;
                entry.generation = uint16_t(std::min<int64_t>(generation.integer, MaxGeneration));
                // An object in use at offset 0 is a wrong entry: loading it
                // finds no object there and rebuilds the map by scanning.
                if (kind.IsKeyword("n")) {
                    entry.kind = EntryKind::Offset;
                    entry.offset = int32_t(at.integer);
                }
                section.entries.emplace_back(number, entry);
            }
        }
        if (more) {
            if (whole) {
                SetReason(handle, "the cross-reference table at %lld runs past the end", (long long)offset);
                return ERR_BAD_FORMAT;
            }
            if (window <= text.size()) window = size_t(std::min<int64_t>(rest, int64_t(window) * 2));
            continue;
        }
        if (damaged) {
            SetReason(handle, "the cross-reference table at %lld is damaged", (long long)offset);
            return ERR_BAD_FORMAT;
        }
        const char *why = "";
        ParseResult r = ParseValue(tokens, section.trailer, &why);
        if (r == ParseResult::Incomplete && !whole) {
            window = size_t(std::min<int64_t>(rest, int64_t(window) * 2));
            continue;
        }
        if (r != ParseResult::Ok || !section.trailer.IsDict()) {
            SetReason(handle, "the trailer after the table at %lld is damaged", (long long)offset);
            return ERR_BAD_FORMAT;
        }
        section.prev = OffsetKey(section.trailer, "Prev");
        section.xrefStm = OffsetKey(section.trailer, "XRefStm");
        return 0;
    }
}

uint64_t Field(const uint8_t *p, int width, uint64_t absent) {
    if (width == 0) return absent;
    uint64_t v = 0;
    for (int i = 0; i < width; ++i) v = v << 8 | p[i];
    return v;
}

// A cross-reference stream at offset.
int32_t ReadXrefStream(PdfHandle *handle, int64_t offset, Section &section) {
    PdfObject object;
    int32_t status = LoadObjectAt(handle, offset, object);
    if (status != 0) return status;
    const Value *type = object.value.Get("Type");
    if (!object.isStream || !type || !type->IsName("XRef")) {
        SetReason(handle, "no cross-reference table or stream at %lld", (long long)offset);
        return ERR_BAD_FORMAT;
    }
    const Value &dict = object.value;
    const Value *w = dict.Get("W");
    int64_t size = OffsetKey(dict, "Size");
    int widths[3] = {0, 0, 0};
    if (!w || !w->IsArray() || w->Size() != 3 || size < 0 || size > ObjectLimit) {
        SetReason(handle, "the cross-reference stream at %lld lacks /W or /Size", (long long)offset);
        return ERR_BAD_FORMAT;
    }
    for (int i = 0; i < 3; ++i) {
        const Value &f = w->items[size_t(i)];
        if (!f.IsInt() || f.integer < 0 || f.integer > MaxXrefFieldBytes) {
            SetReason(handle, "the cross-reference stream at %lld has a /W out of range", (long long)offset);
            return ERR_BAD_FORMAT;
        }
        widths[i] = int(f.integer);
    }
    size_t entryBytes = size_t(widths[0] + widths[1] + widths[2]);
    if (entryBytes == 0) {
        SetReason(handle, "the cross-reference stream at %lld has entries of no bytes", (long long)offset);
        return ERR_BAD_FORMAT;
    }
    std::vector<std::pair<int64_t, int64_t>> ranges;
    if (const Value *index = dict.Get("Index"); index && index->IsArray()) {
        for (size_t i = 0; i + 1 < index->Size(); i += 2) {
            const Value &a = index->items[i], &b = index->items[i + 1];
            if (!a.IsInt() || !b.IsInt() || a.integer < 0 || b.integer < 0 || a.integer > ObjectLimit ||
                b.integer > ObjectLimit - a.integer) {
                SetReason(handle, "the cross-reference stream at %lld has an /Index out of range", (long long)offset);
                return ERR_BAD_FORMAT;
            }
            ranges.emplace_back(a.integer, b.integer);
        }
    } else {
        ranges.emplace_back(0, size);
    }
    Bytes data;
    status = DecodeStream(handle, object, MaxXrefStreamBytes, data);
    if (status != 0) return status;
    const auto *bytes = reinterpret_cast<const uint8_t *>(data.data());
    size_t available = data.size() / entryBytes, used = 0;
    for (auto [first, count] : ranges) {
        for (int64_t i = 0; i < count && used < available; ++i, ++used) {
            const uint8_t *p = bytes + used * entryBytes;
            uint64_t kind = Field(p, widths[0], 1);
            uint64_t two = Field(p + widths[0], widths[1], 0);
            uint64_t three = Field(p + widths[0] + widths[1], widths[2], 0);
            int32_t number = int32_t(first + i);
            XrefEntry entry;
            if (kind == 0) {
                entry.kind = EntryKind::Free;
            } else if (kind == 1) {
                if (two == 0 || two >= uint64_t(handle->documentLength)) continue; // points nowhere
                entry.kind = EntryKind::Offset;
                entry.offset = int32_t(two);
                entry.generation = uint16_t(std::min<uint64_t>(three, MaxGeneration));
            } else if (kind == 2) {
                if (two == 0 || two >= uint64_t(ObjectLimit) || three > uint64_t(MaxObjectStreamObjects)) continue;
                entry.kind = EntryKind::Compressed;
                entry.offset = int32_t(two);
                entry.index = int32_t(three);
            } else {
                continue; // other types are to be ignored, as PDF says
            }
            section.entries.emplace_back(number, entry);
        }
    }
    section.trailer = dict;
    section.prev = OffsetKey(dict, "Prev");
    section.stream = true;
    return 0;
}

// The section (table or stream) at offset.
int32_t ReadSection(PdfHandle *handle, int64_t offset, Section &section) {
    if (offset <= 0 || offset >= handle->documentLength) {
        SetReason(handle, "a cross-reference offset (%lld) lies outside the document", (long long)offset);
        return ERR_BAD_FORMAT;
    }
    Bytes head;
    int32_t status = ReadBytesAt(handle, offset, 8, head);
    if (status != 0) return status;
    // The section must stand at its offset; only white space may come first
    // (some writers count the line end before it).
    size_t at = 0;
    while (at < head.size() && IsPdfSpace(uint8_t(head[at]))) ++at;
    if (std::string_view(head).substr(at, 4) == "xref") return ReadTable(handle, offset + int64_t(at), section);
    return ReadXrefStream(handle, offset, section);
}

// Offset of the last "startxref" in the document's last bytes (searched byte
// by byte: NUL bytes there, as in a binary /ID, hide nothing), then its number.
int64_t FindStartxref(PdfHandle *handle) {
    int64_t length = handle->documentLength;
    int64_t from = std::max<int64_t>(0, length - StartxrefSearchBytes);
    Bytes tail;
    if (ReadBytesAt(handle, from, size_t(length - from), tail) != 0) return -1;
    size_t at = tail.rfind("startxref");
    if (at == Bytes::npos) return -1;
    Tokenizer tokens(tail, at + 9);
    Token t = tokens.Next();
    return t.kind == TokenKind::Integer && t.integer > 0 && t.integer < length ? t.integer : -1;
}

// Fills keys the newer trailer lacks from an older one (a linearized file's
// first-page trailer, or an update's that leaves out /Info).
void MergeTrailer(Value &newer, const Value &older) {
    for (const char *key : {"Root", "Info", "Encrypt", "ID"}) {
        if (newer.Get(key) || !older.Get(key)) continue;
        newer.keys.emplace_back(key);
        newer.items.push_back(*older.Get(key));
    }
}

void Apply(Document *doc, const Section &section) {
    for (const auto &[number, entry] : section.entries) {
        if (number <= 0) continue; // entry 0 heads the free list and names no object
        doc->entries.emplace(number, entry); // an older definition never replaces a newer one
    }
}

// Follows the chain of sections from startxref; every offset visited once.
int32_t ReadChain(PdfHandle *handle, Document *doc, int64_t start) {
    std::set<int64_t> visited;
    int64_t next = start;
    int sections = 0;
    while (next >= 0) {
        if (!visited.insert(next).second) {
            SetReason(handle, "the /Prev chain of cross-reference sections loops");
            return ERR_BAD_FORMAT;
        }
        if (++sections > MaxXrefSections) {
            SetReason(handle, "more cross-reference sections than the limit of %d", MaxXrefSections);
            return ERR_BAD_FORMAT;
        }
        Section section;
        int32_t status = ReadSection(handle, next, section);
        if (status != 0) return status;
        if (section.xrefStm >= 0 && visited.insert(section.xrefStm).second) {
            // A hybrid file: the stream's entries (objects in object streams)
            // come before the table's, which marks them free for older readers.
            Section hidden;
            status = ReadSection(handle, section.xrefStm, hidden);
            if (status != 0) return status;
            Apply(doc, hidden);
            doc->flags |= DocXrefStreams;
        }
        Apply(doc, section);
        if (section.stream) doc->flags |= DocXrefStreams;
        if (sections == 1) doc->trailer = section.trailer;
        else MergeTrailer(doc->trailer, section.trailer);
        next = section.prev;
    }
    if (sections > 1 || doc->flags & DocXrefStreams) doc->flags |= sections > 1 ? DocIncremental : 0;
    return 0;
}

// Object numbers stored at offsets into the handle's objectOffsets, for the
// page parser and for a later append; entry 0 stays 0.
int32_t FillTable(PdfHandle *handle, Document *doc) {
    int64_t size = doc->size;
    for (const auto &[number, entry] : doc->entries) {
        size = std::max<int64_t>(size, int64_t(number) + 1);
        if (entry.kind == EntryKind::Compressed) doc->flags |= DocObjectStreams;
    }
    // The table never grows beyond PDF's limit or the document's size in bytes.
    size = std::min<int64_t>({std::max<int64_t>(size, 1), ObjectLimit, std::max<int64_t>(handle->documentLength, 1)});
    doc->size = int32_t(size);
    TagSetCount(handle->objectOffsets, 0);
    if (TagSetCount(handle->objectOffsets, int32_t(size)) != 0) return ERR_NO_MEMORY;
    for (const auto &[number, entry] : doc->entries) {
        if (entry.kind != EntryKind::Offset || number >= size) continue;
        int32_t offset = entry.offset;
        TagSetValues(handle->objectOffsets, number, TAGTYPE_LONG, 1, &offset);
    }
    handle->objectCount = int32_t(size);
    handle->nextObject = int32_t(size);
    return 0;
}

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The object number of "n g obj" whose "obj" begins at text[at]; its
// offset in start. False when the bytes before "obj" are not "n g ".
bool ObjectHeaderBefore(std::string_view text, size_t at, int64_t &number, size_t &start) {
    size_t end = at + 3;
    if (end < text.size() && IsRegular(uint8_t(text[end]))) return false;
    size_t i = at;
    auto skipWhite = [&]() {
        size_t n = 0;
        while (i > 0 && IsPdfSpace(uint8_t(text[i - 1]))) --i, ++n;
        return n;
    };
    auto digitsBack = [&]() {
        size_t n = 0;
        while (i > 0 && IsDigit(uint8_t(text[i - 1])) && n < 10) --i, ++n;
        return n;
    };
    if (skipWhite() == 0 || digitsBack() == 0 || skipWhite() == 0) return false;
    size_t numberEnd = i;
    if (digitsBack() == 0) return false;
    if (i > 0 && IsRegular(uint8_t(text[i - 1]))) return false;
    number = 0;
    for (size_t k = i; k < numberEnd; ++k) number = number * 10 + (text[k] - '0');
    start = i;
    return true;
}

} // namespace

int32_t ReadBytesAt(PdfHandle *handle, int64_t offset, size_t count, Bytes &out) {
    out.clear();
    if (offset < 0 || offset > INT32_MAX) return ERR_SEEK;
    int64_t room = std::max<int64_t>(0, int64_t(handle->documentLength) - offset);
    count = size_t(std::min<int64_t>(int64_t(count), std::min<int64_t>(room, INT32_MAX)));
    if (count == 0) return 0;
    int32_t reached = StreamSeek(handle, int32_t(offset), 0);
    if (reached != int32_t(offset)) return reached < 0 ? reached : ERR_SEEK;
    out.resize(count);
    int32_t before = handle->position;
    int32_t status = StreamRead(handle, out.data(), int32_t(count));
    if (status == 0) return 0;
    if (status != ERR_SHORT_READ) {
        out.clear();
        return status;
    }
    int32_t got = handle->position - before;
    out.resize(got > 0 && size_t(got) <= count ? size_t(got) : 0);
    return 0;
}

int64_t FindForward(PdfHandle *handle, int64_t from, std::string_view literal) {
    int64_t end = handle->documentLength;
    while (from < end) {
        Bytes chunk;
        if (ReadBytesAt(handle, from, ScanChunkBytes, chunk) != 0 || chunk.empty()) return -1;
        size_t at = chunk.find(literal);
        if (at != Bytes::npos) return from + int64_t(at);
        if (chunk.size() < literal.size()) return -1;
        from += int64_t(chunk.size() - literal.size() + 1); // a match may straddle the chunks
    }
    return -1;
}

int32_t RepairMap(PdfHandle *handle) {
    Document *doc = DocumentOf(handle);
    if (!doc) return ERR_BAD_FORMAT;
    doc->flags |= DocRepaired;
    doc->flags &= ~DocFromTable;
    doc->entries.clear();
    doc->streams.clear();
    doc->streamBytes = 0;
    std::map<int64_t, int32_t> found; // offset -> object number, in document order
    std::vector<int64_t> trailers;
    constexpr size_t Overlap = 64;
    int64_t length = handle->documentLength;
    for (int64_t from = 0; from < length;) {
        Bytes chunk;
        int32_t status = ReadBytesAt(handle, from, ScanChunkBytes, chunk);
        if (status != 0) return status;
        if (chunk.empty()) break;
        std::string_view text(chunk);
        for (size_t at = text.find("obj"); at != Bytes::npos; at = text.find("obj", at + 1)) {
            int64_t number;
            size_t start;
            if (!ObjectHeaderBefore(text, at, number, start)) continue;
            if (at + 3 == text.size() && from + int64_t(chunk.size()) < length) continue; // in the next chunk
            if (number > 0 && number < ObjectLimit) found[from + int64_t(start)] = int32_t(number);
        }
        for (size_t at = text.find("trailer"); at != Bytes::npos; at = text.find("trailer", at + 1))
            trailers.push_back(from + int64_t(at));
        if (from + int64_t(chunk.size()) >= length) break;
        from += int64_t(chunk.size() > Overlap ? chunk.size() - Overlap : chunk.size());
    }
    // The last definition of a number in the document is the newest.
    for (const auto &[offset, number] : found) doc->entries[number] = {EntryKind::Offset, 0, int32_t(offset), 0};

    // The newest trailer dictionary that names a catalog.
    Value trailer;
    std::sort(trailers.begin(), trailers.end());
    trailers.erase(std::unique(trailers.begin(), trailers.end()), trailers.end());
    for (auto it = trailers.rbegin(); it != trailers.rend() && !trailer.Get("Root"); ++it) {
        Bytes text;
        if (ReadBytesAt(handle, *it, MaxObjectBytes, text) != 0) continue;
        Tokenizer tokens(text, 7);
        Value dict;
        if (ParseValue(tokens, dict, nullptr) == ParseResult::Ok && dict.IsDict() && dict.Get("Root")) trailer = dict;
    }
    // Object streams give their objects (those not stored directly); a
    // cross-reference stream's dictionary is a trailer; a catalog is a root.
    std::vector<std::pair<int32_t, XrefEntry>> compressed;
    Value xrefTrailer;
    int32_t catalog = 0;
    for (const auto &[offset, number] : found) {
        if (doc->entries[number].offset != int32_t(offset)) continue; // an older definition
        PdfObject object;
        if (LoadObject(handle, number, object) != 0) continue;
        const Value *type = object.value.Get("Type");
        if (!type) continue;
        if (type->IsName("XRef") && object.value.Get("Root")) xrefTrailer = object.value;
        if (type->IsName("Catalog")) catalog = number;
        if (type->IsName("ObjStm") && object.isStream) {
            XrefEntry probe{EntryKind::Compressed, 0, number, 0};
            Bytes data;
            if (DecodeStream(handle, object, MaxObjectStreamBytes, data) != 0) continue;
            int64_t n = 0, firstOffset = 0;
            if (!ResolveInt(handle, object.value, "N", n) || !ResolveInt(handle, object.value, "First", firstOffset))
                continue;
            Tokenizer header(std::string_view(data).substr(0, size_t(std::clamp<int64_t>(firstOffset, 0, int64_t(data.size())))));
            for (int64_t i = 0; i < n && i < MaxObjectStreamObjects; ++i) {
                Token num = header.Next(), at = header.Next();
                if (num.kind != TokenKind::Integer || at.kind != TokenKind::Integer) break;
                if (num.integer <= 0 || num.integer >= ObjectLimit) continue;
                probe.index = int32_t(i);
                compressed.emplace_back(int32_t(num.integer), probe);
            }
        }
    }
    ResetReason(handle);
    for (const auto &[number, entry] : compressed) doc->entries.emplace(number, entry);
    if (!trailer.Get("Root") && xrefTrailer.Get("Root")) trailer = xrefTrailer;
    if (!trailer.Get("Root") && catalog > 0) {
        trailer = Value{};
        trailer.kind = ValueKind::Dict;
        Value root;
        root.kind = ValueKind::Ref;
        root.ref = {catalog, 0};
        trailer.keys.emplace_back("Root");
        trailer.items.push_back(root);
    }
    if (trailer.IsDict()) {
        MergeTrailer(trailer, doc->trailer);
        doc->trailer = trailer;
    }
    doc->size = 0;
    if (doc->entries.empty()) {
        SetReason(handle, "no objects found in the document");
        return ERR_BAD_FORMAT;
    }
    return FillTable(handle, doc);
}

int32_t DocumentLoad(PdfHandle *handle) {
    DocumentRelease(handle);
    handle->document = new Document{};
    Document *doc = handle->document;
    handle->writing = 0;
    int32_t end = StreamSeek(handle, 0, 2);
    handle->documentLength = end > 0 ? end : 0;
    if (end < 0) return end;
    Bytes head;
    int32_t status = ReadBytesAt(handle, 0, 1024, head);
    if (status != 0) return status;
    if (head.find("%PDF-") == Bytes::npos) {
        SetReason(handle, "the file is no PDF document (no \"%%PDF-\" header)");
        return ERR_BAD_FORMAT;
    }
    int64_t start = FindStartxref(handle);
    handle->xrefOffset = start > 0 ? int32_t(start) : 0;
    status = start > 0 ? ReadChain(handle, doc, start) : ERR_BAD_FORMAT;
    if (status != 0 && status != ERR_BAD_FORMAT) return status; // the stream failed, not the document
    // A chain that does not lead to the catalog is as wrong as a missing one.
    const Value *root = doc->trailer.Get("Root");
    XrefEntry rootEntry;
    if (status == 0 && (!root || !root->IsRef() || !FindEntry(handle, root->ref.number, rootEntry))) {
        SetReason(handle, "the cross-reference data do not hold the catalog");
        status = ERR_BAD_FORMAT;
    }
    if (status == 0) {
        if (const Value *size = doc->trailer.Get("Size"); size && size->IsInt() && size->integer > 0)
            doc->size = int32_t(std::min<int64_t>(size->integer, ObjectLimit));
        status = FillTable(handle, doc);
        if (status != 0) return status;
    } else {
        // Missing or unreadable cross-reference data: scan for the objects.
        ResetReason(handle);
        doc->trailer = Value{};
        status = RepairMap(handle);
        if (status != 0) return status;
    }
    if (doc->trailer.Get("Encrypt")) {
        SetReason(handle, "the document is encrypted, which is not read");
        return ERR_BAD_FORMAT;
    }
    if (!doc->trailer.Get("Root")) {
        // A page tree found by its type still reads (the document reader looks).
        doc->trailer.kind = ValueKind::Dict;
    }
    return 0;
}

int32_t DocumentFromTable(PdfHandle *handle) {
    DocumentRelease(handle);
    handle->document = new Document{};
    handle->document->flags = DocFromTable;
    handle->document->size = handle->objectCount;
    return 0;
}

void DocumentRelease(PdfHandle *handle) {
    delete handle->document;
    handle->document = nullptr;
}

} // namespace zorare
