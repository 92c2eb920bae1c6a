// Cross-reference data of any structure: classic tables in any number of
// subsections, cross-reference streams (/W, /Index, predictors), hybrid files
// (/XRefStm), /Prev chains of incremental updates and linearized files (the
// newest definition of an object wins, free entries respected), and the
// repair scan that rebuilds the map from "n g obj" when they are wrong.
// Entries go straight into the object map, newest section first; a table's
// text is read in pieces, never whole.

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "../base/reason.h"
#include "../base/stream.h"
#include "filters.h"
#include "objectio.h"
#include "security.h"

namespace zorare {

namespace {

struct Section {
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

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// A classic table's text from its entries to its trailer, read in pieces.
class TableText {
public:
    TableText(PdfHandle *handle, int64_t from, int64_t end) : handle_(handle), base_(from), end_(end) {}

    // At least n bytes from the cursor in view (fewer where the text ends);
    // false when a read failed (status()).
    bool Fill(size_t n) {
        if (bytes_.size() - at_ >= n || base_ + int64_t(bytes_.size()) >= end_) return true;
        base_ += int64_t(at_);
        bytes_.erase(0, at_);
        at_ = 0;
        size_t want = size_t(std::min<int64_t>(end_ - base_, int64_t(std::max(n, Piece))));
        Bytes more;
        status_ = ReadBytesAt(handle_, base_ + int64_t(bytes_.size()), want - bytes_.size(), more);
        bytes_ += more;
        return status_ == 0;
    }
    std::string_view View() const { return std::string_view(bytes_).substr(at_); }
    void Skip(size_t n) { at_ = std::min(bytes_.size(), at_ + n); }
    void SkipSpace() {
        for (;;) {
            if (!Fill(1) || at_ >= bytes_.size()) return;
            while (at_ < bytes_.size() && IsPdfSpace(uint8_t(bytes_[at_]))) ++at_;
            if (at_ < bytes_.size()) return;
        }
    }
    bool AtEnd() const { return base_ + int64_t(at_) >= end_; }
    int32_t status() const { return status_; }

private:
    static constexpr size_t Piece = 256 * 1024;
    PdfHandle *handle_;
    int64_t base_, end_;
    Bytes bytes_;
    size_t at_ = 0;
    int32_t status_ = 0;
};

// One 20-byte entry "oooooooooo ggggg n" as writers make it; false when
// these bytes are laid out otherwise (the tokenizer then reads them).
bool FixedEntry(std::string_view text, int64_t &offset, int64_t &generation, char &kind) {
    if (text.size() < 18 || text[10] != ' ' || text[16] != ' ' || (text[17] != 'n' && text[17] != 'f')) return false;
    if (text.size() > 18 && IsRegular(uint8_t(text[18]))) return false;
    offset = 0;
    generation = 0;
    for (size_t i = 0; i < 10; ++i) {
        if (!IsDigit(uint8_t(text[i]))) return false;
        offset = offset * 10 + (text[i] - '0');
    }
    for (size_t i = 11; i < 16; ++i) {
        if (!IsDigit(uint8_t(text[i]))) return false;
        generation = generation * 10 + (text[i] - '0');
    }
    kind = text[17];
    return true;
}

// The entries of a classic table at offset ("xref" stands there), up to its
// trailer at trailerAt, into the map.
int32_t TableEntries(PdfHandle *handle, Document *doc, int64_t offset, int64_t trailerAt) {
    TableText text(handle, offset + 4, trailerAt);
    for (;;) {
        text.SkipSpace();
        if (text.status() != 0) return text.status();
        if (text.AtEnd()) return 0;
        if (!text.Fill(64)) return text.status();
        Tokenizer head(text.View());
        Token first = head.Next(), count = head.Next();
        if (!NumberIn(first, 0, ObjectLimit) || !NumberIn(count, 0, ObjectLimit - first.integer)) {
            SetReason(handle, "the cross-reference table at %lld is damaged", (long long)offset);
            return ERR_BAD_FORMAT;
        }
        text.Skip(count.end);
        for (int64_t i = 0; i < count.integer; ++i) {
            text.SkipSpace();
            if (!text.Fill(64)) return text.status();
            int64_t at = 0, generation = 0;
            char kind = 0;
            std::string_view entry = text.View();
            if (FixedEntry(entry, at, generation, kind)) {
                text.Skip(18);
            } else {
                Tokenizer tokens(entry);
                Token a = tokens.Next(), g = tokens.Next(), k = tokens.Next();
                if (!NumberIn(a, 0, INT32_MAX) || !NumberIn(g, 0, MaxTableGeneration) ||
                    !(k.IsKeyword("n") || k.IsKeyword("f"))) {
                    SetReason(handle, "the cross-reference table at %lld has a damaged entry", (long long)offset);
                    return ERR_BAD_FORMAT;
                }
                at = a.integer;
                generation = g.integer;
                kind = k.text[0];
                text.Skip(k.end);
            }
            int32_t number = int32_t(first.integer + i);
            if (number <= 0) continue; // entry 0 heads the free list and names no object
            XrefEntry e;
            e.generation = uint16_t(std::min<int64_t>(generation, MaxGeneration));
            // An object in use at offset 0 is a wrong entry: loading it
            // finds no object there and rebuilds the map by scanning.
            if (kind == 'n') {
                e.kind = EntryKind::Offset;
                e.offset = int32_t(at);
            }
            doc->map.Decide(number, e);
        }
    }
}

// The trailer of a classic table at offset: found before its entries are
// read (a hybrid file's /XRefStm entries come first), its dictionary read
// within MaxTrailerBytes.
int32_t TableTrailer(PdfHandle *handle, int64_t offset, Section &section, int64_t &trailerAt) {
    trailerAt = FindForward(handle, offset, "trailer");
    if (trailerAt < 0) {
        SetReason(handle, "the cross-reference table at %lld runs past the end", (long long)offset);
        return ERR_BAD_FORMAT;
    }
    // A short window first, widened while the dictionary runs on.
    ParseResult r = ParseResult::Incomplete;
    std::string_view text;
    Bytes scratch;
    for (size_t window = ObjectFirstWindow;; window = std::min(window * 4, MaxTrailerBytes)) {
        int32_t status = ViewBytesAt(handle, trailerAt + 7, window, text, scratch);
        if (status != 0) return status;
        Tokenizer tokens(text);
        const char *why = "";
        r = ParseValue(tokens, section.trailer, &why);
        if (r != ParseResult::Incomplete || text.size() < window || window == MaxTrailerBytes) break;
    }
    if (r == ParseResult::Incomplete && text.size() == MaxTrailerBytes) {
        SetReason(handle, "the trailer after the table at %lld runs past the limit of %zu bytes", (long long)offset,
                  MaxTrailerBytes);
        return ERR_BAD_FORMAT;
    }
    if (r != ParseResult::Ok || !section.trailer.IsDict()) {
        SetReason(handle, "the trailer after the table at %lld is damaged", (long long)offset);
        return ERR_BAD_FORMAT;
    }
    section.prev = OffsetKey(section.trailer, "Prev");
    section.xrefStm = OffsetKey(section.trailer, "XRefStm");
    return 0;
}

uint64_t Field(const uint8_t *p, int width, uint64_t absent) {
    if (width == 0) return absent;
    uint64_t v = 0;
    for (int i = 0; i < width; ++i) v = v << 8 | p[i];
    return v;
}

// A cross-reference stream at offset, its entries into the map.
int32_t ReadXrefStream(PdfHandle *handle, Document *doc, int64_t offset, Section &section) {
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
        const Value &f = (*w)[size_t(i)];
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
            const Value &a = (*index)[i], &b = (*index)[i + 1];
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
            int32_t number = int32_t(first + i);
            if (number <= 0 || doc->map.Decided(number)) continue; // a newer section said
            const uint8_t *p = bytes + used * entryBytes;
            uint64_t kind = Field(p, widths[0], 1);
            uint64_t two = Field(p + widths[0], widths[1], 0);
            uint64_t three = Field(p + widths[0] + widths[1], widths[2], 0);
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
                entry.stream = int32_t(two);
                entry.index = int32_t(three);
            } else {
                continue; // other types are to be ignored, as PDF says
            }
            doc->map.Decide(number, entry);
        }
    }
    section.trailer = dict;
    section.prev = OffsetKey(dict, "Prev");
    section.stream = true;
    return 0;
}

// Where a section stands at offset: only white space may come before
// "xref" (some writers count the line end before it); -1 for a stream.
int32_t TableAt(PdfHandle *handle, int64_t offset, int64_t &table) {
    table = -1;
    Bytes head;
    int32_t status = ReadBytesAt(handle, offset, 8, head);
    if (status != 0) return status;
    size_t at = 0;
    while (at < head.size() && IsPdfSpace(uint8_t(head[at]))) ++at;
    if (std::string_view(head).substr(at, 4) == "xref") table = offset + int64_t(at);
    return 0;
}

// The section (table or stream) at offset, and a hybrid table's stream
// before the table's own entries.
int32_t ReadSection(PdfHandle *handle, Document *doc, int64_t offset, Section &section,
                    std::unordered_set<int64_t> &visited) {
    if (offset <= 0 || offset >= handle->documentLength) {
        SetReason(handle, "a cross-reference offset (%lld) lies outside the document", (long long)offset);
        return ERR_BAD_FORMAT;
    }
    doc->sections.push_back(offset);
    int64_t table = -1;
    int32_t status = TableAt(handle, offset, table);
    if (status != 0) return status;
    if (table < 0) return ReadXrefStream(handle, doc, offset, section);
    int64_t trailerAt = -1;
    if ((status = TableTrailer(handle, table, section, trailerAt)) != 0) return status;
    if (section.xrefStm >= 0 && visited.insert(section.xrefStm).second) {
        // A hybrid file: the stream's entries (objects in object streams)
        // come before the table's, which marks them free for older readers.
        Section hidden;
        if (section.xrefStm <= 0 || section.xrefStm >= handle->documentLength) {
            SetReason(handle, "a cross-reference offset (%lld) lies outside the document", (long long)section.xrefStm);
            return ERR_BAD_FORMAT;
        }
        doc->sections.push_back(section.xrefStm);
        if ((status = ReadXrefStream(handle, doc, section.xrefStm, hidden)) != 0) return status;
        doc->flags |= DocXrefStreams;
    }
    return TableEntries(handle, doc, table, trailerAt);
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
// first-page trailer, or an update's that leaves out /Info). /Encrypt is
// not among them: an older trailer's says nothing of the newest revision.
void MergeTrailer(Value &newer, const Value &older) {
    for (const char *key : {"Root", "Info", "ID"}) {
        if (newer.Get(key) || !older.Get(key)) continue;
        newer.Add(key, *older.Get(key));
    }
}

// Follows the chain of sections from startxref; every offset visited once
// (a chain that comes back to a section loops), as many sections as it has.
int32_t ReadChain(PdfHandle *handle, Document *doc, int64_t start) {
    std::unordered_set<int64_t> visited;
    int64_t next = start;
    int sections = 0;
    while (next >= 0) {
        if (!visited.insert(next).second) {
            SetReason(handle, "the /Prev chain of cross-reference sections loops");
            return ERR_BAD_FORMAT;
        }
        ++sections;
        Section section;
        int32_t status = ReadSection(handle, doc, next, section, visited);
        if (status != 0) return status;
        if (section.stream) doc->flags |= DocXrefStreams;
        if (sections == 1) doc->trailer = section.trailer;
        else MergeTrailer(doc->trailer, section.trailer);
        next = section.prev;
    }
    return 0;
}

// Object numbers stored at offsets into the handle's objectOffsets, for the
// page parser and for a later append; entry 0 stays 0.
int32_t FillTable(PdfHandle *handle, Document *doc) {
    int64_t size = std::max<int64_t>(doc->size, doc->map.Limit());
    bool compressed = false;
    doc->map.ForEach([&](int32_t, const XrefEntry &e) { compressed = compressed || e.kind == EntryKind::Compressed; });
    if (compressed) doc->flags |= DocObjectStreams;
    // The table never grows beyond PDF's limit or the document's size in bytes.
    size = std::min<int64_t>({std::max<int64_t>(size, 1), ObjectLimit, std::max<int64_t>(handle->documentLength, 1)});
    doc->size = int32_t(size);
    TagSetCount(handle->objectOffsets, 0);
    if (TagSetCount(handle->objectOffsets, int32_t(size)) != 0) return ERR_NO_MEMORY;
    doc->map.ForEach([&](int32_t number, const XrefEntry &e) {
        if (e.kind != EntryKind::Offset || number >= size) return;
        int32_t offset = e.offset;
        TagSetValues(handle->objectOffsets, number, TAGTYPE_LONG, 1, &offset);
    });
    handle->objectCount = int32_t(size);
    handle->nextObject = int32_t(size);
    return 0;
}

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

// True when "number g obj" stands at offset.
bool HeaderAt(PdfHandle *handle, int64_t offset, int32_t number) {
    std::string_view text;
    Bytes scratch;
    if (offset <= 0 || ViewBytesAt(handle, offset, 32, text, scratch) != 0) return false;
    Tokenizer tokens(text);
    Token n = tokens.Next(), g = tokens.Next(), obj = tokens.Next();
    return n.kind == TokenKind::Integer && n.integer == number && g.kind == TokenKind::Integer && obj.IsKeyword("obj");
}

// What the repair scan finds in the document, in document order (the last
// definition of each object goes straight into the map).
struct ScanFinds {
    std::vector<int32_t> trailers;  // offsets of "trailer"
    // Objects whose text names a type the repair looks for (a catalog, an
    // object stream, a cross-reference stream): (number, offset).
    std::vector<std::pair<int32_t, int32_t>> typed;
};

// Scans the document in chunks that overlap by a little, each place
// examined once.
int32_t Scan(PdfHandle *handle, ObjectMap &map, ScanFinds &finds) {
    constexpr size_t Overlap = 64;
    constexpr std::string_view Types[] = {"/Catalog", "/ObjStm", "/XRef"};
    int64_t length = handle->documentLength;
    int64_t current = 0, currentNumber = 0; // the last header met, and its number
    struct Hit {
        size_t at;
        int what; // 0 header, 1 trailer, 2 a type's name
        int64_t number;
        size_t start;
    };
    std::vector<Hit> hits;
    Bytes chunk;
    for (int64_t from = 0, done = 0; from < length;) {
        int32_t status = ReadBytesAt(handle, from, ScanChunkBytes, chunk);
        if (status != 0) return status;
        if (chunk.empty()) break;
        std::string_view text(chunk);
        bool last = from + int64_t(chunk.size()) >= length;
        // Places from done (the previous chunk's end of examined text) to
        // here, short of the overlap that the next chunk examines.
        size_t low = size_t(done - from), high = last ? text.size() : text.size() - Overlap;
        hits.clear();
        for (size_t at = text.find("obj", low); at != Bytes::npos && at < high; at = text.find("obj", at + 1)) {
            int64_t number;
            size_t start;
            if (ObjectHeaderBefore(text, at, number, start)) hits.push_back({at, 0, number, start});
        }
        for (size_t at = text.find("trailer", low); at != Bytes::npos && at < high; at = text.find("trailer", at + 1))
            hits.push_back({at, 1, 0, 0});
        for (std::string_view type : Types)
            for (size_t at = text.find(type, low); at != Bytes::npos && at < high; at = text.find(type, at + 1))
                hits.push_back({at, 2, 0, 0});
        std::sort(hits.begin(), hits.end(), [](const Hit &a, const Hit &b) { return a.at < b.at; });
        for (const Hit &h : hits) {
            if (h.what == 0) {
                if (h.number <= 0 || h.number >= ObjectLimit) continue;
                current = from + int64_t(h.start);
                currentNumber = h.number;
                map.Replace(int32_t(h.number), {.kind = EntryKind::Offset, .offset = int32_t(current)});
                if (map.InUse() > MaxRepairObjects) {
                    SetReason(handle, "the repair scan finds more objects than the limit of %zu", MaxRepairObjects);
                    return ERR_BAD_FORMAT;
                }
            } else if (h.what == 1) {
                finds.trailers.push_back(int32_t(from + int64_t(h.at)));
            } else if (current > 0 && (finds.typed.empty() || finds.typed.back().second != current)) {
                finds.typed.emplace_back(int32_t(currentNumber), int32_t(current));
            }
        }
        if (last) break;
        done = from + int64_t(high);
        from = done - int64_t(Overlap);
    }
    return 0;
}

// The newest trailer dictionary the scan found that names a catalog: each
// read once, within MaxTrailerBytes and before the next one.
Value ScannedTrailer(PdfHandle *handle, const std::vector<int32_t> &trailers) {
    for (size_t i = trailers.size(); i-- > 0;) {
        int64_t end = i + 1 < trailers.size() ? trailers[i + 1] : handle->documentLength;
        size_t window = size_t(std::min<int64_t>(int64_t(MaxTrailerBytes), end - trailers[i]));
        Bytes text;
        if (ReadBytesAt(handle, trailers[i], window, text) != 0) continue;
        Tokenizer tokens(text, 7);
        Value dict;
        if (ParseValue(tokens, dict, nullptr) == ParseResult::Ok && dict.IsDict() && dict.Get("Root")) return dict;
    }
    return Value{};
}

} // namespace

int32_t RepairMap(PdfHandle *handle) {
    Document *doc = DocumentOf(handle);
    if (!doc) return ERR_BAD_FORMAT;
    doc->flags |= DocRepaired;
    doc->flags &= ~DocFromTable;
    // What the cross-reference data said before the repair: where they
    // name a definition that stands where they say, it is the newest by
    // the order of the updates, whatever lies physically later.
    ObjectMap chain = std::move(doc->map);
    doc->map.Clear();
    doc->sections.clear(); // where wrong data said sections stand: no bounds for objects
    ForgetLoads(doc);
    ScanFinds finds;
    int32_t status = Scan(handle, doc->map, finds);
    if (status != 0) {
        doc->map = std::move(chain);
        return status;
    }
    std::vector<std::pair<int32_t, XrefEntry>> standing; // the chain's definitions that stand where it says
    doc->map.ForEach([&](int32_t n, const XrefEntry &found) {
        XrefEntry e;
        if (chain.Find(n, e) && e.kind == EntryKind::Offset && e.offset != found.offset && HeaderAt(handle, e.offset, n))
            standing.emplace_back(n, e);
    });
    for (const auto &[n, e] : standing) doc->map.Replace(n, e);
    Value trailer = ScannedTrailer(handle, finds.trailers);

    // Object streams give their objects (those not stored directly); a
    // cross-reference stream's dictionary is a trailer; a catalog is a root.
    Value xrefTrailer;
    int32_t catalog = 0;
    std::vector<int32_t> objectStreams;
    for (const auto &[number, offset] : finds.typed) {
        XrefEntry entry;
        if (!doc->map.Find(number, entry) || entry.kind != EntryKind::Offset || entry.offset != offset) continue;
        PdfObject object;
        if (LoadObject(handle, number, object) != 0) continue;
        const Value *type = object.value.Get("Type");
        if (!type) continue;
        if (type->IsName("XRef") && object.value.Get("Root")) xrefTrailer = object.value;
        if (type->IsName("Catalog")) catalog = number;
        if (type->IsName("ObjStm") && object.isStream) objectStreams.push_back(number);
    }
    if (!trailer.Get("Root") && xrefTrailer.Get("Root")) trailer = xrefTrailer;
    if (!trailer.Get("Root") && catalog > 0) {
        trailer = Value::MakeDict();
        trailer.Add("Root", Value::MakeRef(catalog, 0));
    }
    if (trailer.IsDict()) {
        MergeTrailer(trailer, doc->trailer);
        doc->trailer = trailer;
    }
    // An encrypted document's object streams decode only once its security
    // handler is open.
    if ((status = SecurityOpen(handle)) != 0) return status;
    // Each object stream's index, read as any load reads it.
    std::vector<std::pair<int32_t, XrefEntry>> compressed;
    for (int32_t stream : objectStreams) {
        const ObjectStreamIndex *index = nullptr;
        if (IndexObjectStream(handle, stream, index) != 0) continue;
        XrefEntry probe{.kind = EntryKind::Compressed, .stream = stream};
        for (size_t i = 0; i < index->objects.size(); ++i) {
            probe.index = int32_t(i);
            compressed.emplace_back(index->objects[i].number, probe);
        }
    }
    // The cross-reference data's own choices among objects in streams first.
    for (const auto &[number, entry] : compressed) {
        XrefEntry said;
        if (chain.Find(number, said) && said.kind == EntryKind::Compressed && said.stream == entry.stream)
            doc->map.Decide(number, said);
    }
    for (const auto &[number, entry] : compressed) doc->map.Decide(number, entry);
    ResetReason(handle);
    ForgetLoads(doc, true); // loads made while the map lacked the objects in streams
    doc->size = 0;
    if (doc->map.InUse() == 0) {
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
    int32_t status = ReadBytesAt(handle, 0, HeaderSearchBytes, head);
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
    // Encrypted: the newest trailer's /Encrypt names a dictionary (a repair
    // has looked already, before it read the object streams).
    if ((status = SecurityOpen(handle)) != 0) return status;
    if (!doc->trailer.IsDict()) {
        // A page tree found by its type still reads (the document reader looks).
        doc->trailer = Value::MakeDict();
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
