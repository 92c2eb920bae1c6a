// The object layer: "object n" resolves to its value and, for a stream, to
// where its data lie, wherever it is stored: at an offset of a cross-reference
// table or stream, inside an object stream, or where the repair scan found it.
// The document reader, the page parser and the palette loader all read
// objects through it. Each object is parsed once while a cache bounded by
// bytes holds it; a load that failed is remembered as well.
#ifndef ZORARE_OBJECTS_H
#define ZORARE_OBJECTS_H

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "../base/reason.h"
#include "../base/records.h"
#include "crypt.h"
#include "pdflimits.h"
#include "pdfvalue.h"

namespace zorare {

// Where one object is stored, from the newest cross-reference data.
enum class EntryKind : uint8_t { Free, Offset, Compressed };
struct XrefEntry {
    EntryKind kind = EntryKind::Free;
    uint16_t generation = 0;
    int32_t offset = 0; // Offset: byte offset of "n g obj"
    int32_t stream = 0; // Compressed: the number of the object stream that holds it
    int32_t index = 0;  // Compressed: index of the object inside its object stream
};

// The object map: per object number the newest entry, 8 bytes each, in
// pages allocated where objects are in use; a free entry is one bit. A
// number is decided once a section (newest first) has named it, in use or
// free: older sections no longer change it.
class ObjectMap {
public:
    // The entry of an object in use; false when free, undecided or out of range.
    bool Find(int32_t number, XrefEntry &out) const;
    bool Decided(int32_t number) const;
    // Records entry for number unless a newer section decided it already.
    void Decide(int32_t number, const XrefEntry &entry);
    // Records entry for number whatever was there (the repair's choice).
    void Replace(int32_t number, const XrefEntry &entry);
    void Clear();
    // One past the highest number decided; the number of objects in use.
    int32_t Limit() const { return limit_; }
    size_t InUse() const { return inUse_; }
    // Bytes the map holds.
    size_t HeldBytes() const;
    // Calls f(number, entry) for every object in use, in number order.
    template <typename F> void ForEach(F &&f) const {
        for (size_t p = 0; p < pages_.size(); ++p) {
            if (!pages_[p]) continue;
            for (size_t i = 0; i < PageEntries; ++i) {
                XrefEntry e;
                if (Unpack(pages_[p][i], e)) f(int32_t(p * PageEntries + i), e);
            }
        }
    }

private:
    static constexpr size_t PageEntries = 512;
    struct Stored {
        uint32_t where = 0; // offset, or the object stream's number
        uint32_t bits = 0;  // kind (2 bits: 0 none, 1 offset, 2 compressed) and generation or index
    };
    static bool Unpack(const Stored &s, XrefEntry &out);
    void Store(int32_t number, const XrefEntry &entry);
    std::vector<std::unique_ptr<Stored[]>> pages_;
    std::vector<uint64_t> free_; // decided free, one bit per number
    int32_t limit_ = 0;
    size_t inUse_ = 0;
};

// Where a stream's data lie in the document.
struct StreamPlace {
    int32_t start = 0;   // offset of the first data byte (after "stream" and its end of line)
    int32_t length = 0;  // bytes of data
    bool mended = false; // /Length was missing, unreadable or did not end at "endstream":
                         // the length is the distance to "endstream"
};

struct PdfObject {
    int32_t number = 0;
    int32_t generation = 0;
    Value value;           // the object's value; for a stream its dictionary
    bool isStream = false;
    StreamPlace data;      // isStream: where the data lie
    bool compressed = false; // read from an object stream
    bool overLimit = false;  // a failed load: the object is nested deeper than MaxNestingDepth
};

// Facts about the open document (bits of Document::flags).
enum DocumentFlag : int32_t {
    DocRepaired = 1,       // the object map was rebuilt by scanning, or a stream length mended
    DocXrefStreams = 2,    // cross-reference data were read from streams
    DocObjectStreams = 4,  // some objects lie in object streams
    DocFromTable = 16,     // the map is the handle's objectOffsets (the driver's own documents)
};

// The index of one object stream, read once when it is first decoded: per
// index the object number and where its text begins and ends in the data.
struct ObjectStreamIndex {
    struct Object {
        int32_t number;
        int32_t start, end;
    };
    std::vector<Object> objects;
    std::vector<std::pair<int32_t, int32_t>> byNumber; // (number, index), sorted; filled when first needed
    int32_t status = 0;   // a failed load: its status (ERR_BAD_FORMAT), remembered
    std::string reason;   // and its reason
};

// The decoded bytes of one object stream, kept while the cache's budget allows.
struct DecodedStream {
    int32_t number = 0;
    Bytes data;
};

// Parsed objects and failed loads, most recently used first, bounded by the
// bytes they hold (ObjectCacheBytes).
struct CachedLoad {
    PdfObject object;
    int32_t status = 0;    // 0, or the failed load's status
    std::string reason;    // a failed load's reason
    size_t bytes = 0;      // what the entry holds
};

// Document bytes read in blocks, so that the windows of objects that lie
// near one another cost one read of the I/O entries (ReadCacheBlocks of
// ReadCacheBlockBytes each, least recently used replaced).
struct ReadBlock {
    int64_t start = -1;
    Bytes bytes;
    uint64_t lastUse = 0;
};

// What a page inherits from the nodes above it in the tree the walk went
// down (raw values: references stay references until the page is opened);
// present: the bits of the keys some node gave (in the order of the fields).
struct InheritedAttributes {
    Value mediaBox, cropBox, resources, rotate;
    uint8_t present = 0;
};

// The object layer's state of one open document, owned by its handle.
struct Document {
    ObjectMap map;         // object number -> newest entry
    Value trailer;         // the newest trailer (or cross-reference stream dictionary)
    int32_t flags = 0;     // DocumentFlag bits
    int32_t size = 0;      // one past the highest object number
    std::vector<int64_t> sections; // offsets of the cross-reference sections read
    int loadingDepth = 0;  // objects being loaded inside one another
    uint64_t deepLoads = 0; // loads refused for nesting beyond MaxLoadNesting (their callers' results are not kept)

    // Object starts in order (offsets of the map's objects, its sections
    // and the document's end): an object's text ends before the next one
    // begins. Built at the first load.
    std::vector<int32_t> boundaries;
    bool boundariesBuilt = false;

    std::list<std::pair<int32_t, CachedLoad>> loads; // most recently used first
    std::unordered_map<int32_t, std::list<std::pair<int32_t, CachedLoad>>::iterator> loadOf;
    size_t loadBytes = 0;

    std::unordered_map<int32_t, ObjectStreamIndex> streamIndexes; // every object stream loaded (or failed)
    std::list<DecodedStream> streams; // decoded object streams, most recently used first
    size_t streamBytes = 0;           // bytes held by streams

    ReadBlock blocks[ReadCacheBlocks];
    uint64_t useClock = 0;

    // Offsets of every "endstream" in the document, found by one scan the
    // first time a stream's /Length is wrong; sorted.
    std::vector<int32_t> endstreams;
    bool endstreamsScanned = false;

    // The page tree walk's record: per page (from 1) the index of what it
    // inherits in inherited; empty when the tree was not walked here.
    std::vector<InheritedAttributes> inherited;
    std::vector<uint32_t> pageInherits;

    // An encrypted document's security handler (security.h); nullptr when
    // the document is not encrypted. encryptObject: the number of its
    // /Encrypt dictionary, whose strings are not encrypted (0 when direct).
    std::unique_ptr<SecurityHandler> security;
    int32_t encryptObject = 0;
    bool securityChecked = false; // the trailer's /Encrypt was looked at

    // Objects parsed from document text or object stream data, and object
    // streams decoded, since the document was opened: what the caches save,
    // counted for the tests.
    uint64_t parses = 0;
    uint64_t streamDecodes = 0;
};

// ---- Lifetime (xref.cpp) ----

// Reads the document's cross-reference data: the section at startxref, then
// every /Prev and /XRefStm section (the newest definition of an object wins,
// free entries respected); when those are missing or wrong, rebuilds the map
// by scanning the document for "n g obj" (flagging DocRepaired). Opens an
// encrypted document's security handler (security.h), refusing one whose
// password is not known. Fills handle->document, objectOffsets (objects stored
// at an offset), objectCount, nextObject and xrefOffset. 0 or a status, with
// the reason recorded (SetReason).
int32_t DocumentLoad(PdfHandle *handle);
// A document state over the handle's objectOffsets as the classic reader
// filled them: for the driver's own documents, which need no other map.
int32_t DocumentFromTable(PdfHandle *handle);
// Releases the handle's document state; safe when there is none.
void DocumentRelease(PdfHandle *handle);
// The handle's document state, or nullptr when no document is open.
Document *DocumentOf(PdfHandle *handle);

// ---- Objects (objects.cpp) ----

// Loads object number n. 0, or ERR_BAD_FORMAT (with a reason) when it is not
// in the map, cannot be read or parsed, or is not the object named.
// A stream's data place comes from /Length (direct or indirect), mended from
// "endstream" when /Length is wrong (then data.mended, and DocRepaired).
int32_t LoadObject(PdfHandle *handle, int32_t number, PdfObject &out);
// The direct value a value stands for: references are followed (at most
// MaxResolveHops, cycles refused), a reference to a free or missing object
// gives null, as PDF says. A stream gives its dictionary.
int32_t Resolve(PdfHandle *handle, const Value &value, Value &out);
// The direct value of dict's key (null when absent).
int32_t ResolveKey(PdfHandle *handle, const Value &dict, std::string_view key, Value &out);
// The integer value of dict's key, followed through references; false when
// absent or not an integer.
bool ResolveInt(PdfHandle *handle, const Value &dict, std::string_view key, int64_t &out);

// ---- Stream data ----

// Reads a stream's stored bytes into out; refuses (ERR_BAD_FORMAT, reason)
// data longer than cap or lying outside the document. (DecodeStream,
// filters.h, removes the stream's filters as well.)
int32_t ReadStreamRaw(PdfHandle *handle, const PdfObject &object, size_t cap, Bytes &out);

// ---- Pages (pagetree.cpp) ----

// Fills the page table (pageObjects, pageCount) from the catalog's page tree,
// nested nodes in order, and defaultMediaWidth from its root's /MediaBox;
// what each page inherits is carried down the walk and kept for its open.
// Without a catalog, the first root node by type, or else a lone page.
int32_t PageTreeWalk(PdfHandle *handle);
// True when the document's Info dictionary names the driver as its producer.
bool ProducedByDriver(PdfHandle *handle);
// Adds the object as the next page of the page table (inherits: its entry
// in the walk's record of inherited attributes, or -1 when the walk did not
// reach it and its open follows /Parent); ERR_BAD_FORMAT (with
// a reason) past MaxPages, ERR_NO_MEMORY when the table cannot grow.
int32_t StorePage(PdfHandle *handle, int32_t objectNumber, int64_t inherits = -1);

// A page as the page tree gives it: its dictionary and the attributes it
// inherits from its ancestors (resolved to direct values; null when neither
// the page nor an ancestor has them).
struct PageAttributes {
    int32_t object = 0; // the page object's number
    Value dict;
    Value mediaBox;
    Value cropBox;
    Value resources;
    Value rotate;
};
int32_t PageAttributesOf(PdfHandle *handle, int32_t pageNumber, PageAttributes &out);
// The four numbers of a rectangle value; false when it is not one.
bool RectOf(const Value &value, double rect[4]);
// The width a page box gives for the resolution: its right edge (the third
// number, whole points), or 0 when the value is no rectangle or the edge is
// not above 0.
int32_t MediaWidth(const Value &box);

} // namespace zorare

#endif
