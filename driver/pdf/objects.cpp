// Objects by number: read at their offset (a short window widened while the
// object runs on, never past where the next object begins), or taken from a
// decoded object stream; each parsed once while the cache holds it, a failed
// load remembered too; references followed to direct values; stream data
// located from /Length, or mended from "endstream" where /Length is wrong.
// Also the object map's storage and the document reads through the read
// cache.

#include "objects.h"

#include <algorithm>
#include <cstring>

#include "../base/reason.h"
#include "../base/stream.h"
#include "filters.h"
#include "objectio.h"
#include "objectwindow.h"
#include "security.h"

namespace zorare {

// ---- The object map ----

bool ObjectMap::Unpack(const Stored &s, XrefEntry &out) {
    uint32_t kind = s.bits & 3;
    if (kind == 0) return false;
    out = XrefEntry{};
    if (kind == 1) {
        out.kind = EntryKind::Offset;
        out.offset = int32_t(s.where);
        out.generation = uint16_t(s.bits >> 2);
    } else {
        out.kind = EntryKind::Compressed;
        out.stream = int32_t(s.where);
        out.index = int32_t(s.bits >> 2);
    }
    return true;
}

bool ObjectMap::Find(int32_t number, XrefEntry &out) const {
    if (number <= 0 || number >= limit_) return false;
    size_t page = size_t(number) / PageEntries;
    if (page >= pages_.size() || !pages_[page]) return false;
    return Unpack(pages_[page][size_t(number) % PageEntries], out);
}

bool ObjectMap::Decided(int32_t number) const {
    if (number < 0 || number >= limit_) return false;
    size_t n = size_t(number);
    if (n / 64 < free_.size() && (free_[n / 64] >> (n % 64) & 1)) return true;
    XrefEntry e;
    return Find(number, e);
}

void ObjectMap::Store(int32_t number, const XrefEntry &entry) {
    size_t n = size_t(number);
    size_t page = n / PageEntries;
    if (entry.kind == EntryKind::Free) {
        if (n / 64 >= free_.size()) free_.resize(n / 64 + 1, 0);
        free_[n / 64] |= uint64_t(1) << (n % 64);
    } else {
        if (page >= pages_.size()) pages_.resize(page + 1);
        if (!pages_[page]) pages_[page].reset(new Stored[PageEntries]);
        Stored &s = pages_[page][n % PageEntries];
        if ((s.bits & 3) == 0) ++inUse_;
        uint32_t detail = entry.kind == EntryKind::Offset ? entry.generation : uint32_t(entry.index);
        s.where = uint32_t(entry.kind == EntryKind::Offset ? entry.offset : entry.stream);
        s.bits = (entry.kind == EntryKind::Offset ? 1u : 2u) | detail << 2;
    }
    limit_ = std::max(limit_, number + 1);
}

void ObjectMap::Decide(int32_t number, const XrefEntry &entry) {
    if (number <= 0 || number >= ObjectLimit || Decided(number)) return;
    Store(number, entry);
}

void ObjectMap::Replace(int32_t number, const XrefEntry &entry) {
    if (number <= 0 || number >= ObjectLimit) return;
    size_t n = size_t(number);
    if (n / 64 < free_.size()) free_[n / 64] &= ~(uint64_t(1) << (n % 64));
    size_t page = n / PageEntries;
    if (entry.kind == EntryKind::Free && page < pages_.size() && pages_[page]) {
        Stored &s = pages_[page][n % PageEntries];
        if (s.bits & 3) --inUse_;
        s = Stored{};
    }
    Store(number, entry);
}

void ObjectMap::Clear() { *this = ObjectMap{}; }

size_t ObjectMap::HeldBytes() const {
    size_t pages = 0;
    for (const auto &p : pages_) pages += p ? 1 : 0;
    return pages * PageEntries * sizeof(Stored) + pages_.capacity() * sizeof(pages_[0]) + free_.capacity() * 8;
}

// ---- Reading document bytes ----

namespace {

// Reads count bytes at offset straight from the I/O entries.
int32_t ReadDirect(PdfHandle *handle, int64_t offset, size_t count, Bytes &out) {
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

// The cached block that starts at start, read when missing.
int32_t BlockAt(PdfHandle *handle, Document *doc, int64_t start, const ReadBlock *&out) {
    ReadBlock *oldest = &doc->blocks[0];
    for (ReadBlock &b : doc->blocks) {
        if (b.start == start) {
            b.lastUse = ++doc->useClock;
            out = &b;
            return 0;
        }
        if (b.lastUse < oldest->lastUse) oldest = &b;
    }
    oldest->start = -1;
    int32_t status = ReadDirect(handle, start, ReadCacheBlockBytes, oldest->bytes);
    if (status != 0) return status;
    oldest->start = start;
    oldest->lastUse = ++doc->useClock;
    out = oldest;
    return 0;
}

} // namespace

int32_t ViewBytesAt(PdfHandle *handle, int64_t offset, size_t count, std::string_view &out, Bytes &scratch) {
    out = {};
    Document *doc = DocumentOf(handle);
    if (!doc || count > ReadCacheBlockBytes) {
        int32_t status = ReadDirect(handle, offset, count, scratch);
        if (status == 0) out = scratch;
        return status;
    }
    if (offset < 0 || offset > INT32_MAX) return ERR_SEEK;
    int64_t end = std::min<int64_t>(offset + int64_t(count), handle->documentLength);
    if (end <= offset) return 0;
    int64_t first = offset / int64_t(ReadCacheBlockBytes) * int64_t(ReadCacheBlockBytes);
    const ReadBlock *block = nullptr;
    int32_t status = BlockAt(handle, doc, first, block);
    if (status != 0) return status;
    std::string_view bytes(block->bytes);
    size_t at = size_t(offset - first);
    if (at >= bytes.size()) return 0;
    if (end <= first + int64_t(bytes.size())) {
        out = bytes.substr(at, size_t(end - offset));
        return 0;
    }
    // The window runs on into the next block.
    scratch.assign(bytes.substr(at));
    status = BlockAt(handle, doc, first + int64_t(ReadCacheBlockBytes), block);
    if (status != 0) return status;
    scratch.append(std::string_view(block->bytes).substr(0, size_t(end - offset) - scratch.size()));
    out = scratch;
    return 0;
}

int32_t ReadBytesAt(PdfHandle *handle, int64_t offset, size_t count, Bytes &out) {
    std::string_view view;
    Bytes scratch;
    int32_t status = ViewBytesAt(handle, offset, count, view, scratch);
    if (status != 0) {
        out.clear();
        return status;
    }
    if (view.data() == scratch.data()) out.swap(scratch);
    else out.assign(view);
    return 0;
}

int64_t FindForward(PdfHandle *handle, int64_t from, std::string_view literal, int64_t until) {
    int64_t end = std::min<int64_t>(until < 0 ? handle->documentLength : until, handle->documentLength);
    Bytes scratch;
    while (from < end) {
        // A block of the read cache at a time, with the literal's length more
        // (a match may straddle two blocks).
        int64_t blockEnd = (from / int64_t(ReadCacheBlockBytes) + 1) * int64_t(ReadCacheBlockBytes);
        size_t count = size_t(std::min<int64_t>(blockEnd - from + int64_t(literal.size()) - 1, end - from));
        std::string_view chunk;
        if (ViewBytesAt(handle, from, count, chunk, scratch) != 0 || chunk.empty()) return -1;
        size_t at = chunk.find(literal);
        if (at != std::string_view::npos) return from + int64_t(at);
        if (from + int64_t(chunk.size()) >= end) return -1;
        from = blockEnd;
    }
    return -1;
}

// ---- Object boundaries ----

int64_t NextBoundary(PdfHandle *handle, Document *doc, int64_t offset) {
    if (!doc->boundariesBuilt) {
        doc->boundariesBuilt = true;
        std::vector<int32_t> &b = doc->boundaries;
        b.clear();
        if (doc->flags & DocFromTable) {
            for (int32_t n = 1; n < handle->objectCount; ++n) {
                int32_t at = 0;
                if (ObjectOffset(handle, n, &at) == 0 && at > 0) b.push_back(at);
            }
        } else {
            b.reserve(doc->map.InUse() + doc->sections.size());
            doc->map.ForEach([&](int32_t, const XrefEntry &e) {
                if (e.kind == EntryKind::Offset) b.push_back(e.offset);
            });
        }
        for (int64_t s : doc->sections)
            if (s > 0 && s <= INT32_MAX) b.push_back(int32_t(s));
        std::sort(b.begin(), b.end());
        b.erase(std::unique(b.begin(), b.end()), b.end());
    }
    auto next = std::upper_bound(doc->boundaries.begin(), doc->boundaries.end(), int64_t(offset),
                                 [](int64_t v, int32_t e) { return v < int64_t(e); });
    return next == doc->boundaries.end() ? handle->documentLength : std::min<int64_t>(*next, handle->documentLength);
}

void ForgetLoads(Document *doc, bool keepStreams) {
    doc->loads.clear();
    doc->loadOf.clear();
    doc->loadBytes = 0;
    if (!keepStreams) {
        doc->streamIndexes.clear();
        doc->streams.clear();
        doc->streamBytes = 0;
    }
    doc->boundaries.clear();
    doc->boundariesBuilt = false;
}

namespace {

struct LoadGuard {
    Document *doc;
    explicit LoadGuard(Document *d) : doc(d) { ++doc->loadingDepth; }
    ~LoadGuard() { --doc->loadingDepth; }
    bool TooDeep() const { return doc->loadingDepth > MaxLoadNesting; }
};

// Runs a load with a reason slot of its own: the reason it records comes
// back in reason; the handle's pending reason stays the first one recorded.
template <typename F> int32_t WithOwnReason(PdfHandle *handle, std::string &reason, F &&load) {
    char saved[ReasonBytes];
    std::memcpy(saved, handle->pendingReason, ReasonBytes);
    handle->pendingReason[0] = '\0';
    int32_t status = load();
    reason = status != 0 ? handle->pendingReason : "";
    if (saved[0] || status == 0) std::memcpy(handle->pendingReason, saved, ReasonBytes);
    return status;
}

const CachedLoad *CachedLoadOf(Document *doc, int32_t number) {
    auto it = doc->loadOf.find(number);
    if (it == doc->loadOf.end()) return nullptr;
    doc->loads.splice(doc->loads.begin(), doc->loads, it->second);
    return &it->second->second;
}

// Keeps a load's result, dropping the least recently used beyond the budget.
// An object too large for the budget is not kept. admitOnly: kept only
// where the budget has room (objects parsed ahead of need).
void KeepLoad(Document *doc, int32_t number, CachedLoad &&load, bool admitOnly = false) {
    load.bytes = sizeof(CachedLoad) + 64 + load.object.value.HeldBytes() + load.reason.size();
    if (load.bytes > ObjectCacheBytes) return;
    if (admitOnly && doc->loadBytes + load.bytes > ObjectCacheBytes) return;
    if (auto it = doc->loadOf.find(number); it != doc->loadOf.end()) {
        doc->loadBytes -= it->second->second.bytes;
        doc->loads.erase(it->second);
        doc->loadOf.erase(it);
    }
    doc->loadBytes += load.bytes;
    doc->loads.emplace_front(number, std::move(load));
    doc->loadOf[number] = doc->loads.begin();
    while (doc->loadBytes > ObjectCacheBytes && doc->loads.size() > 1) {
        auto &last = doc->loads.back();
        doc->loadBytes -= last.second.bytes;
        doc->loadOf.erase(last.first);
        doc->loads.pop_back();
    }
}

// Where the data of a stream whose keyword "stream" ends at keywordEnd
// begin, as a document offset.
int64_t DataStart(std::string_view text, size_t keywordEnd, int64_t base) {
    return base + int64_t(StreamDataStart(text, keywordEnd));
}

// True when "endstream" follows offset end, after at most a line end and
// a little white space.
bool EndstreamAt(PdfHandle *handle, int64_t end) {
    constexpr size_t Look = 32;
    std::string_view tail;
    Bytes scratch;
    if (ViewBytesAt(handle, end, Look, tail, scratch) != 0) return false;
    size_t at = 0;
    while (at < tail.size() && IsPdfSpace(uint8_t(tail[at]))) ++at;
    return tail.substr(at, 9) == "endstream";
}

// The stream's length measured to the next "endstream" after start, less the
// line end before it. -1 when there is none in the document.
int64_t MeasureToEndstream(PdfHandle *handle, Document *doc, int64_t start) {
    // One scan of the whole document serves every stream to be measured, so
    // that many streams of wrong length cost no more than one pass.
    if (!doc->endstreamsScanned) {
        doc->endstreamsScanned = true;
        constexpr size_t Keyword = 9; // "endstream"
        Bytes chunk;
        for (int64_t from = 0; from < handle->documentLength;) {
            if (ReadDirect(handle, from, ScanChunkBytes, chunk) != 0 || chunk.size() < Keyword) break;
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

int32_t LocateStreamData(PdfHandle *handle, Document *doc, PdfObject &out, int64_t start) {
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
    if (fits && EndstreamAt(handle, start + length)) {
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

// Parses "n g obj value" (and "stream") at offset; its text ends before the
// next object begins. misplaced: the offset does not lead to the object, or
// the object runs into the next one (the map is wrong).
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
    // A cross-reference stream (number 0) is read while the map is being
    // built: only the document's end bounds it.
    int64_t limit = number > 0 ? NextBoundary(handle, doc, offset) : docLength;
    size_t most = size_t(std::min<int64_t>(int64_t(MaxObjectBytes), limit - offset));
    size_t window = std::min(ObjectFirstWindow, most);
    Bytes scratch;
    for (;;) {
        std::string_view text;
        int32_t status = ViewBytesAt(handle, offset, window, text, scratch);
        if (status != 0) return status;
        bool whole = text.size() < window || window >= most; // nothing more to read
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
        out.generation = int32_t(std::clamp<int64_t>(g.integer, 0, MaxGeneration));
        const char *why = "";
        ++doc->parses;
        ParseResult r = ParseValue(tokens, out.value, &why);
        Token after;
        if (r == ParseResult::Ok) after = tokens.Next();
        bool incomplete = r == ParseResult::Incomplete ||
                          (r == ParseResult::Ok && (after.kind == TokenKind::End || after.kind == TokenKind::Incomplete));
        if (incomplete && !whole) {
            window = std::min(window * 4, most);
            continue;
        }
        if (r == ParseResult::Incomplete) {
            if (offset + int64_t(text.size()) >= docLength) {
                SetReason(handle, "object %d: its text runs past the end of the document", out.number);
            } else if (most == MaxObjectBytes) {
                SetReason(handle, "object %d: its text runs past the limit of %zu bytes", out.number, MaxObjectBytes);
            } else {
                // It runs into the next object the map names: one of the two offsets is wrong.
                SetReason(handle, "object %d: its text runs on into the object at offset %lld", out.number,
                          (long long)limit);
                *misplaced = true;
            }
            return ERR_BAD_FORMAT;
        }
        if (r != ParseResult::Ok) {
            out.overLimit = r == ParseResult::Limit;
            SetReason(handle, "object %d: %s", out.number, why);
            return ERR_BAD_FORMAT;
        }
        // An encrypted document's strings decrypted, once, before the cache keeps the object.
        if (number > 0) DecryptParsedStrings(*doc, out);
        // "endobj", or anything else: a missing "endobj" is no reason to refuse.
        if (after.IsKeyword("stream") && out.value.IsDict()) {
            int64_t start = DataStart(text, after.end, offset);
            return LocateStreamData(handle, doc, out, start);
        }
        return 0;
    }
}

// ---- Object streams ----

int32_t RefuseStream(PdfHandle *handle, ObjectStreamIndex &index, const char *format, int32_t number) {
    SetReason(handle, format, number);
    index.status = ERR_BAD_FORMAT;
    index.reason = PendingReason(handle);
    return ERR_BAD_FORMAT;
}

DecodedStream *CachedStream(Document *doc, int32_t number) {
    for (auto it = doc->streams.begin(); it != doc->streams.end(); ++it) {
        if (it->number != number) continue;
        doc->streams.splice(doc->streams.begin(), doc->streams, it);
        return &doc->streams.front();
    }
    return nullptr;
}

// The index of object stream number and its decoded bytes: decoded (and
// indexed, the first time) when the cache does not hold them. A failure is
// remembered with its reason and given again without another decode.
int32_t LoadObjectStream(PdfHandle *handle, Document *doc, int32_t number, const ObjectStreamIndex *&index,
                         const DecodedStream *&decoded, bool &fresh) {
    fresh = false;
    auto known = doc->streamIndexes.find(number);
    if (known != doc->streamIndexes.end() && known->second.status != 0) {
        SetReason(handle, "%s", known->second.reason.c_str());
        return known->second.status;
    }
    if (known != doc->streamIndexes.end()) {
        if (DecodedStream *cached = CachedStream(doc, number)) {
            index = &known->second;
            decoded = cached;
            return 0;
        }
    }
    PdfObject stream;
    int32_t status = LoadObject(handle, number, stream);
    if (status != 0) return status;
    ObjectStreamIndex &entry = doc->streamIndexes[number];
    if (stream.compressed || !stream.isStream || !stream.value.Get("Type") ||
        !stream.value.Get("Type")->IsName("ObjStm"))
        return RefuseStream(handle, entry, "object %d is no object stream", number);
    int64_t count = 0, first = 0;
    if (!ResolveInt(handle, stream.value, "N", count) || !ResolveInt(handle, stream.value, "First", first) ||
        count < 0 || count > MaxObjectStreamObjects || first < 0)
        return RefuseStream(handle, entry, "object stream %d: /N or /First missing or out of range", number);
    DecodedStream bytes;
    bytes.number = number;
    std::string reason;
    ++doc->streamDecodes;
    status = WithOwnReason(handle, reason, [&] { return DecodeStream(handle, stream, MaxObjectStreamBytes, bytes.data); });
    if (status != 0) {
        if (status == ERR_BAD_FORMAT) {
            entry.status = status;
            entry.reason = reason;
        } else {
            doc->streamIndexes.erase(number); // a failed read of the document: tried again next time
        }
        SetReason(handle, "%s", reason.c_str());
        return status;
    }
    if (entry.objects.empty()) {
        if (size_t(first) > bytes.data.size())
            return RefuseStream(handle, entry, "object stream %d: /First lies past its data", number);
        Tokenizer header(std::string_view(bytes.data).substr(0, size_t(first)));
        int64_t size = int64_t(bytes.data.size());
        entry.objects.reserve(size_t(count));
        for (int64_t i = 0; i < count; ++i) {
            Token n = header.Next(), at = header.Next();
            if (n.kind != TokenKind::Integer || at.kind != TokenKind::Integer || n.integer <= 0 ||
                n.integer >= ObjectLimit || at.integer < 0 || at.integer > size - first) {
                entry.objects.clear();
                return RefuseStream(handle, entry, "object stream %d: its table of objects is damaged", number);
            }
            entry.objects.push_back({int32_t(n.integer), int32_t(first + at.integer), int32_t(size)});
        }
        // Each object's text ends where the next one (by offset) begins.
        std::vector<int32_t> starts;
        starts.reserve(entry.objects.size());
        for (const auto &o : entry.objects) starts.push_back(o.start);
        std::sort(starts.begin(), starts.end());
        for (auto &o : entry.objects) {
            auto next = std::upper_bound(starts.begin(), starts.end(), o.start);
            o.end = next == starts.end() ? int32_t(size) : *next;
        }
        fresh = true;
    }
    doc->streamBytes += bytes.data.size();
    doc->streams.push_front(std::move(bytes));
    while (doc->streamBytes > ObjectStreamCacheBytes && doc->streams.size() > 1) {
        doc->streamBytes -= doc->streams.back().data.size();
        doc->streams.pop_back();
    }
    index = &entry;
    decoded = &doc->streams.front();
    return 0;
}

// The place of object number in an object stream's index: the index the
// map gives, or else wherever the stream lists the object; -1 when absent.
int64_t IndexOf(ObjectStreamIndex &index, int32_t number, int32_t given) {
    if (given >= 0 && size_t(given) < index.objects.size() && index.objects[size_t(given)].number == number)
        return given;
    if (index.byNumber.empty()) {
        index.byNumber.reserve(index.objects.size());
        for (size_t i = 0; i < index.objects.size(); ++i)
            index.byNumber.emplace_back(index.objects[i].number, int32_t(i));
        std::sort(index.byNumber.begin(), index.byNumber.end());
    }
    auto it = std::lower_bound(index.byNumber.begin(), index.byNumber.end(), std::make_pair(number, int32_t(-1)));
    return it != index.byNumber.end() && it->first == number ? it->second : -1;
}

int32_t ParseCompressed(PdfHandle *handle, Document *doc, const ObjectStreamIndex::Object &place,
                        const DecodedStream &stream, PdfObject &out) {
    Tokenizer tokens(std::string_view(stream.data).substr(size_t(place.start), size_t(place.end - place.start)));
    out = PdfObject{};
    out.number = place.number;
    out.compressed = true;
    const char *why = "";
    ++doc->parses;
    ParseResult r = ParseValue(tokens, out.value, &why);
    if (r != ParseResult::Ok) {
        SetReason(handle, "object %d (in object stream %d): %s", place.number, stream.number,
                  r == ParseResult::Incomplete ? "its text is cut short" : why);
        return ERR_BAD_FORMAT;
    }
    return 0;
}

int32_t LoadCompressed(PdfHandle *handle, Document *doc, int32_t number, const XrefEntry &entry, PdfObject &out) {
    const ObjectStreamIndex *index = nullptr;
    const DecodedStream *stream = nullptr;
    bool fresh = false;
    int32_t status = LoadObjectStream(handle, doc, entry.stream, index, stream, fresh);
    if (status != 0) return status;
    ObjectStreamIndex &places = doc->streamIndexes[entry.stream];
    int64_t at = IndexOf(places, number, entry.index);
    if (at < 0) {
        SetReason(handle, "object %d is not in its object stream %d", number, stream->number);
        return ERR_BAD_FORMAT;
    }
    status = ParseCompressed(handle, doc, places.objects[size_t(at)], *stream, out);
    if (fresh && status == 0) {
        // A stream decoded for the first time gives every small object it
        // holds (as the map names them there) to the cache while it has
        // room: a document whose pages are spread over object streams
        // decodes each stream once, not once for every page.
        for (size_t i = 0; i < places.objects.size(); ++i) {
            const auto &o = places.objects[i];
            XrefEntry e;
            if (int64_t(i) == at || size_t(o.end - o.start) > ObjectStreamAheadBytes || doc->loadOf.count(o.number) ||
                !doc->map.Find(o.number, e) || e.kind != EntryKind::Compressed || e.stream != entry.stream)
                continue;
            CachedLoad load;
            std::string reason;
            load.status = WithOwnReason(handle, reason, [&] { return ParseCompressed(handle, doc, o, *stream, load.object); });
            load.reason = reason;
            KeepLoad(doc, o.number, std::move(load), true);
        }
    }
    return status;
}

int32_t LoadUncached(PdfHandle *handle, Document *doc, int32_t number, PdfObject &out, bool &misplaced) {
    misplaced = false;
    XrefEntry entry;
    if (!FindEntry(handle, number, entry)) {
        SetReason(handle, "object %d is not in the document", number);
        return ERR_BAD_FORMAT;
    }
    if (entry.kind == EntryKind::Compressed) return LoadCompressed(handle, doc, number, entry, out);
    int32_t status = LoadAt(handle, doc, number, entry.offset, out, &misplaced);
    // Not while pages are appended: the rebuilt map would renumber what the
    // closing table is to describe.
    if (status == ERR_BAD_FORMAT && misplaced && !(doc->flags & (DocRepaired | DocFromTable)) &&
        doc->loadingDepth == 1 && !handle->writing) {
        // An offset that does not lead to its object: the table is wrong.
        // Rebuild the map once by scanning, as qpdf and poppler do, and retry.
        misplaced = false;
        if (RepairMap(handle) == 0 && FindEntry(handle, number, entry)) {
            ResetReason(handle);
            if (entry.kind == EntryKind::Compressed) return LoadCompressed(handle, doc, number, entry, out);
            status = LoadAt(handle, doc, number, entry.offset, out, &misplaced);
        }
    }
    return status;
}

} // namespace

Document *DocumentOf(PdfHandle *handle) { return handle ? handle->document : nullptr; }

bool FindEntry(PdfHandle *handle, int32_t number, XrefEntry &entry) {
    Document *doc = DocumentOf(handle);
    if (!doc || number <= 0) return false;
    if (doc->flags & DocFromTable) {
        int32_t offset = 0;
        if (ObjectOffset(handle, number, &offset) != 0 || offset <= 0) return false;
        entry = {.kind = EntryKind::Offset, .offset = offset};
        return true;
    }
    return doc->map.Find(number, entry);
}

int32_t LoadObjectAt(PdfHandle *handle, int64_t offset, PdfObject &out) {
    Document *doc = DocumentOf(handle);
    if (!doc) return ERR_BAD_FORMAT;
    LoadGuard guard(doc);
    return LoadAt(handle, doc, 0, offset, out);
}

int32_t IndexObjectStream(PdfHandle *handle, int32_t number, const ObjectStreamIndex *&out) {
    Document *doc = DocumentOf(handle);
    if (!doc) return ERR_BAD_FORMAT;
    LoadGuard guard(doc);
    const DecodedStream *decoded = nullptr;
    bool fresh = false;
    return LoadObjectStream(handle, doc, number, out, decoded, fresh);
}

int32_t LoadObject(PdfHandle *handle, int32_t number, PdfObject &out) {
    Document *doc = DocumentOf(handle);
    if (!doc) {
        SetReason(handle, "no document is open");
        return ERR_BAD_FORMAT;
    }
    LoadGuard guard(doc);
    if (guard.TooDeep()) {
        ++doc->deepLoads;
        SetReason(handle, "object %d: objects refer to one another in a circle", number);
        return ERR_BAD_FORMAT;
    }
    if (const CachedLoad *cached = CachedLoadOf(doc, number)) {
        out = cached->object;
        if (cached->status != 0) SetReason(handle, "%s", cached->reason.c_str());
        return cached->status;
    }
    uint64_t deepBefore = doc->deepLoads;
    bool misplaced = false;
    CachedLoad load;
    int32_t status = WithOwnReason(handle, load.reason, [&] { return LoadUncached(handle, doc, number, load.object, misplaced); });
    out = load.object;
    if (status != 0) SetReason(handle, "%s", load.reason.c_str());
    // Kept: what the document says, not what a failed transfer, a circle
    // of loads or a map still to be repaired made of it.
    if ((status == 0 || (status == ERR_BAD_FORMAT && !misplaced)) && doc->deepLoads == deepBefore) {
        load.status = status;
        KeepLoad(doc, number, std::move(load));
    }
    return status;
}

int32_t Resolve(PdfHandle *handle, const Value &value, Value &out) {
    if (!value.IsRef()) {
        out = value;
        return 0;
    }
    Ref ref = value.ref;
    int32_t seen[MaxResolveHops];
    for (int hop = 0; hop < MaxResolveHops; ++hop) {
        if (std::find(seen, seen + hop, ref.number) != seen + hop) break;
        seen[hop] = ref.number;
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
