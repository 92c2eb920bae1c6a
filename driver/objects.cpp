// Objects by number: read at their offset (a short window widened while the
// object runs on), or taken from a decoded object stream; references followed
// to direct values; stream data located from /Length, or mended from
// "endstream" where /Length is wrong.

#include "objects.h"

#include <algorithm>
#include <cstring>

#include "driver.h"
#include "filters.h"
#include "objectio.h"
#include "objectwindow.h"

namespace zorare {

namespace {

// Objects loaded inside the loading of another (an indirect /Length, the
// object stream of an object, the length of that stream): a damaged document
// could otherwise send the loads round in a circle.
constexpr int MaxLoadNesting = 8;

struct LoadGuard {
    Document *doc;
    explicit LoadGuard(Document *d) : doc(d) { ++doc->loadingDepth; }
    ~LoadGuard() { --doc->loadingDepth; }
    bool TooDeep() const { return doc->loadingDepth > MaxLoadNesting; }
};

// Where the data of a stream whose keyword "stream" ends at keywordEnd
// begin, as a document offset.
int64_t DataStart(std::string_view text, size_t keywordEnd, int64_t base) {
    return base + int64_t(StreamDataStart(text, keywordEnd));
}

// True when "endstream" follows offset end, after at most a line end and
// a little white space.
// The object's text already read (from base) serves when it reaches that far.
bool EndstreamAt(PdfHandle *handle, int64_t end, std::string_view text, int64_t base) {
    constexpr size_t Look = 32;
    Bytes tail;
    if (end >= base && end - base + int64_t(Look) <= int64_t(text.size()))
        tail.assign(text.substr(size_t(end - base), Look));
    else if (ReadBytesAt(handle, end, Look, tail) != 0)
        return false;
    size_t at = 0;
    while (at < tail.size() && IsPdfSpace(uint8_t(tail[at]))) ++at;
    return std::string_view(tail).substr(at, 9) == "endstream";
}

// The stream's length measured to the next "endstream" after start, less the
// line end before it. -1 when there is none in the document.
int64_t MeasureToEndstream(PdfHandle *handle, Document *doc, int64_t start) {
    // One scan of the whole document serves every stream to be measured, so
    // that many streams of wrong length cost no more than one pass.
    if (!doc->endstreamsScanned) {
        doc->endstreamsScanned = true;
        constexpr size_t Keyword = 9; // "endstream"
        for (int64_t from = 0; from < handle->documentLength;) {
            Bytes chunk;
            if (ReadBytesAt(handle, from, ScanChunkBytes, chunk) != 0 || chunk.size() < Keyword) break;
            for (size_t at = chunk.find("endstream"); at != Bytes::npos; at = chunk.find("endstream", at + 1))
                doc->endstreams.push_back(int32_t(from + int64_t(at)));
            // The next chunk begins where a keyword cut by this one's end would.
            from += int64_t(chunk.size() - Keyword + 1);
        }
    }
    auto next = std::lower_bound(doc->endstreams.begin(), doc->endstreams.end(), int32_t(start));
    if (next == doc->endstreams.end()) return -1;
    int64_t found = *next;
    Bytes before;
    int64_t from = std::max<int64_t>(start, found - 2);
    if (ReadBytesAt(handle, from, size_t(found - from), before) != 0) return found - start;
    int64_t end = found;
    if (before.size() == 2 && before == "\r\n")
        end -= 2;
    else if (!before.empty() && (before.back() == '\n' || before.back() == '\r'))
        end -= 1;
    return end - start;
}

int32_t LocateStreamData(PdfHandle *handle, Document *doc, PdfObject &out, int64_t start, std::string_view text,
                         int64_t base) {
    int64_t docLength = handle->documentLength;
    out.isStream = true;
    int64_t length = -1;
    Value lengthValue;
    if (const Value *l = out.value.Get("Length")) {
        // An indirect length that cannot be loaded is mended like a wrong one.
        if (Resolve(handle, *l, lengthValue) == 0 && lengthValue.IsInt()) length = lengthValue.integer;
        else ResetReason(handle);
    }
    bool fits = length >= 0 && length <= docLength - start; // no sum of document numbers can overflow
    if (fits && EndstreamAt(handle, start + length, text, base)) {
        out.data = {int32_t(start), int32_t(length), false};
        return 0;
    }
    int64_t measured = MeasureToEndstream(handle, doc, start);
    if (measured < 0) {
        if (fits) {
            // No "endstream" anywhere after the data: trust /Length, which
            // stays inside the document.
            out.data = {int32_t(start), int32_t(length), false};
            return 0;
        }
        SetReason(handle, "object %d: the stream's /Length does not fit the document and no \"endstream\" follows",
                  out.number);
        return ERR_BAD_FORMAT;
    }
    out.data = {int32_t(start), int32_t(measured), true};
    doc->flags |= DocRepaired;
    return 0;
}

// Parses "n g obj value" (and "stream") at offset.
// misplaced: the offset does not lead to the object (the map is wrong).
int32_t LoadAt(PdfHandle *handle, Document *doc, int32_t number, int64_t offset, PdfObject &out,
               bool *misplaced = nullptr) {
    int64_t docLength = handle->documentLength;
    bool ignored;
    if (!misplaced) misplaced = &ignored;
    *misplaced = true;
    if (offset <= 0 || offset >= docLength) {
        SetReason(handle, "object %d: its offset %lld lies outside the document", number, (long long)offset);
        return ERR_BAD_FORMAT;
    }
    size_t window = ObjectFirstWindow;
    for (;;) {
        Bytes text;
        int32_t status = ReadBytesAt(handle, offset, window, text);
        if (status != 0) return status;
        bool whole = offset + int64_t(text.size()) >= docLength || text.size() < window; // nothing more to read
        Tokenizer tokens(text);
        Token n = tokens.Next(), g = tokens.Next(), obj = tokens.Next();
        if (n.kind != TokenKind::Integer || g.kind != TokenKind::Integer || !obj.IsKeyword("obj")) {
            if (number > 0)
                SetReason(handle, "object %d: no \"%d 0 obj\" at its offset %lld", number, number, (long long)offset);
            else
                SetReason(handle, "no cross-reference table or stream at offset %lld", (long long)offset);
            return ERR_BAD_FORMAT;
        }
        if (number > 0 && n.integer != number) {
            SetReason(handle, "object %d: the offset %lld holds object %lld", number, (long long)offset,
                      (long long)n.integer);
            return ERR_BAD_FORMAT;
        }
        *misplaced = false;
        out = PdfObject{};
        out.number = int32_t(n.integer);
        out.generation = int32_t(g.integer);
        const char *why = "";
        ParseResult r = ParseValue(tokens, out.value, &why);
        Token after;
        if (r == ParseResult::Ok) after = tokens.Next();
        bool incomplete = r == ParseResult::Incomplete ||
                          (r == ParseResult::Ok && (after.kind == TokenKind::End || after.kind == TokenKind::Incomplete));
        if (incomplete && !whole && window < MaxObjectBytes) {
            window = std::min(window * 4, MaxObjectBytes);
            continue;
        }
        if (r == ParseResult::Incomplete) {
            SetReason(handle, "object %d: its text runs past %s", out.number,
                      whole ? "the end of the document" : "the limit of 16 MiB");
            return ERR_BAD_FORMAT;
        }
        if (r != ParseResult::Ok) {
            out.overLimit = r == ParseResult::Limit;
            SetReason(handle, "object %d: %s", out.number, why);
            return ERR_BAD_FORMAT;
        }
        // "endobj", or anything else: a missing "endobj" is no reason to refuse.
        if (after.IsKeyword("stream") && out.value.IsDict())
            return LocateStreamData(handle, doc, out, DataStart(text, after.end, offset), text, offset);
        return 0;
    }
}

ObjectStream *CachedStream(Document *doc, int32_t number) {
    for (auto it = doc->streams.begin(); it != doc->streams.end(); ++it) {
        if (it->number != number) continue;
        doc->streams.splice(doc->streams.begin(), doc->streams, it);
        doc->streams.front().lastUse = ++doc->useClock;
        return &doc->streams.front();
    }
    return nullptr;
}

// Decodes object stream number and keeps it, dropping the least recently
// used ones beyond the cache's budget.
int32_t LoadObjectStream(PdfHandle *handle, Document *doc, int32_t number, ObjectStream *&out) {
    if ((out = CachedStream(doc, number))) return 0;
    PdfObject stream;
    int32_t status = LoadObject(handle, number, stream);
    if (status != 0) return status;
    if (stream.compressed || !stream.isStream || !stream.value.Get("Type") ||
        !stream.value.Get("Type")->IsName("ObjStm")) {
        SetReason(handle, "object %d is no object stream", number);
        return ERR_BAD_FORMAT;
    }
    int64_t count = 0, first = 0;
    if (!ResolveInt(handle, stream.value, "N", count) || !ResolveInt(handle, stream.value, "First", first) ||
        count < 0 || count > MaxObjectStreamObjects || first < 0) {
        SetReason(handle, "object stream %d: /N or /First missing or out of range", number);
        return ERR_BAD_FORMAT;
    }
    ObjectStream decoded;
    decoded.number = number;
    status = DecodeStream(handle, stream, MaxObjectStreamBytes, decoded.data);
    if (status != 0) return status;
    if (size_t(first) > decoded.data.size()) {
        SetReason(handle, "object stream %d: /First lies past its data", number);
        return ERR_BAD_FORMAT;
    }
    Tokenizer header(std::string_view(decoded.data).substr(0, size_t(first)));
    for (int64_t i = 0; i < count; ++i) {
        Token n = header.Next(), at = header.Next();
        if (n.kind != TokenKind::Integer || at.kind != TokenKind::Integer || n.integer <= 0 || n.integer >= ObjectLimit ||
            at.integer < 0 || at.integer > int64_t(decoded.data.size()) - first) {
            SetReason(handle, "object stream %d: its table of objects is damaged", number);
            return ERR_BAD_FORMAT;
        }
        decoded.objects.emplace_back(int32_t(n.integer), int32_t(first + at.integer));
    }
    decoded.lastUse = ++doc->useClock;
    doc->streamBytes += decoded.data.size();
    doc->streams.push_front(std::move(decoded));
    while (doc->streamBytes > ObjectStreamCacheBytes && doc->streams.size() > 1) {
        doc->streamBytes -= doc->streams.back().data.size();
        doc->streams.pop_back();
    }
    out = &doc->streams.front();
    return 0;
}

int32_t LoadCompressed(PdfHandle *handle, Document *doc, int32_t number, const XrefEntry &entry, PdfObject &out) {
    ObjectStream *stream = nullptr;
    int32_t status = LoadObjectStream(handle, doc, entry.offset, stream);
    if (status != 0) return status;
    // The index the table gives, or else wherever the stream lists the object.
    size_t index = size_t(entry.index);
    if (index >= stream->objects.size() || stream->objects[index].first != number) {
        auto it = std::find_if(stream->objects.begin(), stream->objects.end(),
                               [&](const auto &o) { return o.first == number; });
        if (it == stream->objects.end()) {
            SetReason(handle, "object %d is not in its object stream %d", number, stream->number);
            return ERR_BAD_FORMAT;
        }
        index = size_t(it - stream->objects.begin());
    }
    size_t start = size_t(stream->objects[index].second);
    // The object's text ends where the next one begins.
    size_t end = stream->data.size();
    for (const auto &o : stream->objects)
        if (size_t(o.second) > start && size_t(o.second) < end) end = size_t(o.second);
    Tokenizer tokens(std::string_view(stream->data).substr(start, end - start));
    out = PdfObject{};
    out.number = number;
    out.compressed = true;
    const char *why = "";
    ParseResult r = ParseValue(tokens, out.value, &why);
    if (r != ParseResult::Ok) {
        SetReason(handle, "object %d (in object stream %d): %s", number, stream->number,
                  r == ParseResult::Incomplete ? "its text is cut short" : why);
        return ERR_BAD_FORMAT;
    }
    return 0;
}

} // namespace

Document *DocumentOf(PdfHandle *handle) { return handle ? handle->document : nullptr; }

bool FindEntry(PdfHandle *handle, int32_t number, XrefEntry &entry) {
    Document *doc = DocumentOf(handle);
    if (!doc || number <= 0) return false;
    if (doc->flags & DocFromTable) {
        int32_t offset = 0;
        if (ObjectOffset(handle, number, &offset) != 0 || offset <= 0) return false;
        entry = {EntryKind::Offset, 0, offset, 0};
        return true;
    }
    auto it = doc->entries.find(number);
    if (it == doc->entries.end() || it->second.kind == EntryKind::Free) return false;
    entry = it->second;
    return true;
}

int32_t LoadObjectAt(PdfHandle *handle, int64_t offset, PdfObject &out) {
    Document *doc = DocumentOf(handle);
    if (!doc) return ERR_BAD_FORMAT;
    LoadGuard guard(doc);
    return LoadAt(handle, doc, 0, offset, out);
}

int32_t LoadObject(PdfHandle *handle, int32_t number, PdfObject &out) {
    Document *doc = DocumentOf(handle);
    if (!doc) {
        SetReason(handle, "no document is open");
        return ERR_BAD_FORMAT;
    }
    LoadGuard guard(doc);
    if (guard.TooDeep()) {
        SetReason(handle, "object %d: objects refer to one another in a circle", number);
        return ERR_BAD_FORMAT;
    }
    XrefEntry entry;
    if (!FindEntry(handle, number, entry)) {
        SetReason(handle, "object %d is not in the document", number);
        return ERR_BAD_FORMAT;
    }
    if (entry.kind == EntryKind::Compressed) return LoadCompressed(handle, doc, number, entry, out);
    bool misplaced = false;
    int32_t status = LoadAt(handle, doc, number, entry.offset, out, &misplaced);
    // Not while pages are appended: the rebuilt map would renumber what the
    // closing table is to describe.
    if (status == ERR_BAD_FORMAT && misplaced && !(doc->flags & (DocRepaired | DocFromTable)) &&
        doc->loadingDepth == 1 && !handle->writing) {
        // An offset that does not lead to its object: the table is wrong.
        // Rebuild the map once by scanning, as qpdf and poppler do, and retry.
        if (RepairMap(handle) == 0 && FindEntry(handle, number, entry)) {
            ResetReason(handle);
            if (entry.kind == EntryKind::Compressed) return LoadCompressed(handle, doc, number, entry, out);
            status = LoadAt(handle, doc, number, entry.offset, out);
        }
    }
    return status;
}

int32_t Resolve(PdfHandle *handle, const Value &value, Value &out) {
    if (!value.IsRef()) {
        out = value;
        return 0;
    }
    Ref ref = value.ref;
    std::vector<int32_t> seen;
    for (int hop = 0; hop < MaxResolveHops; ++hop) {
        if (std::find(seen.begin(), seen.end(), ref.number) != seen.end()) break;
        seen.push_back(ref.number);
        XrefEntry entry;
        if (!FindEntry(handle, ref.number, entry)) {
            out = Value{}; // a reference to a missing or free object is null
            return 0;
        }
        PdfObject object;
        int32_t status = LoadObject(handle, ref.number, object);
        if (status != 0) return status;
        if (!object.value.IsRef()) {
            out = std::move(object.value);
            return 0;
        }
        ref = object.value.ref;
    }
    SetReason(handle, "object %d: references lead round in a circle", value.ref.number);
    return ERR_BAD_FORMAT;
}

int32_t ResolveKey(PdfHandle *handle, const Value &dict, std::string_view key, Value &out) {
    const Value *v = dict.Get(key);
    if (!v) {
        out = Value{};
        return 0;
    }
    return Resolve(handle, *v, out);
}

bool ResolveInt(PdfHandle *handle, const Value &dict, std::string_view key, int64_t &out) {
    Value v;
    if (ResolveKey(handle, dict, key, v) != 0 || !v.IsInt()) return false;
    out = v.integer;
    return true;
}

int32_t ReadStreamRaw(PdfHandle *handle, const PdfObject &object, size_t cap, Bytes &out) {
    out.clear();
    if (!object.isStream) {
        SetReason(handle, "object %d is no stream", object.number);
        return ERR_BAD_FORMAT;
    }
    int64_t start = object.data.start, length = object.data.length;
    if (start < 0 || length < 0 || start + length > handle->documentLength) {
        SetReason(handle, "object %d: the stream's data lie outside the document", object.number);
        return ERR_BAD_FORMAT;
    }
    if (size_t(length) > cap) {
        SetReason(handle, "object %d: the stream holds more than the limit of %zu bytes", object.number, cap);
        return ERR_BAD_FORMAT;
    }
    int32_t status = ReadBytesAt(handle, start, size_t(length), out);
    if (status != 0) return status;
    if (int64_t(out.size()) != length) {
        SetReason(handle, "object %d: the document ends inside the stream's data", object.number);
        return ERR_BAD_FORMAT;
    }
    return 0;
}

} // namespace zorare
