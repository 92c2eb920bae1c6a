// The object layer: "object n" resolves to its value and, for a stream, to
// where its data lie, wherever it is stored: at an offset of a cross-reference
// table or stream, inside an object stream, or where the repair scan found it.
// The document reader, the page parser and the palette loader all read
// objects through it.
#ifndef ZORARE_OBJECTS_H
#define ZORARE_OBJECTS_H

#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pdflimits.h"
#include "pdfvalue.h"
#include "records.h"

namespace zorare {

// Bytes in memory (decoded streams, raw stream data, object text).
using Bytes = std::string;

// Where one object is stored, from the newest cross-reference data.
enum class EntryKind : uint8_t { Free, Offset, Compressed };
struct XrefEntry {
    EntryKind kind = EntryKind::Free;
    uint16_t generation = 0;
    int32_t offset = 0; // Offset: byte offset of "n g obj"; Compressed: the object stream's number
    int32_t index = 0;  // Compressed: index of the object inside its object stream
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
    DocIncremental = 8,    // more than one cross-reference section (/Prev or /XRefStm)
    DocFromTable = 16,     // the map is the handle's objectOffsets (the driver's own documents)
};

// One decoded object stream: its bytes and, per index, the object number and
// the offset of the object's text.
struct ObjectStream {
    int32_t number = 0;
    Bytes data;
    std::vector<std::pair<int32_t, int32_t>> objects; // (object number, offset in data)
    uint64_t lastUse = 0;
};

// The object layer's state of one open document, owned by its handle.
struct Document {
    std::unordered_map<int32_t, XrefEntry> entries; // object number -> newest entry
    Value trailer;                                  // the newest trailer (or cross-reference stream dictionary)
    int32_t flags = 0;                              // DocumentFlag bits
    int32_t size = 0;                               // one past the highest object number
    std::list<ObjectStream> streams;                // decoded object streams, most recently used first
    size_t streamBytes = 0;                         // bytes held by streams
    uint64_t useClock = 0;
    int loadingDepth = 0;                           // objects being loaded inside one another
    // Offsets of every "endstream" in the document, found by one scan the
    // first time a stream's /Length is wrong; sorted.
    std::vector<int32_t> endstreams;
    bool endstreamsScanned = false;
};

// ---- Lifetime (xref.cpp) ----

// Reads the document's cross-reference data: the section at startxref, then
// every /Prev and /XRefStm section (the newest definition of an object wins,
// free entries respected); when those are missing or wrong, rebuilds the map
// by scanning the document for "n g obj" (flagging DocRepaired). Refuses an
// encrypted document. Fills handle->document, objectOffsets (objects stored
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

// ---- Stream data (objects.cpp, filters.cpp) ----

// Reads a stream's stored bytes into out; refuses (ERR_BAD_FORMAT, reason)
// data longer than cap or lying outside the document.
int32_t ReadStreamRaw(PdfHandle *handle, const PdfObject &object, size_t cap, Bytes &out);
// Reads a stream and removes every filter of its /Filter chain; the decoded
// bytes may not exceed cap. An unknown or unread filter is refused with a
// reason naming it.
int32_t DecodeStream(PdfHandle *handle, const PdfObject &object, size_t cap, Bytes &out);

// ---- Pages (pagetree.cpp) ----

// Fills the page table (pageObjects, pageCount) from the catalog's page tree,
// nested nodes in order, and defaultMediaWidth from its root's /MediaBox.
// Without a catalog, the first root node by type, or else a lone page.
int32_t PageTreeWalk(PdfHandle *handle);
// True when the document's Info dictionary names the driver as its producer.
bool ProducedByDriver(PdfHandle *handle);
// Adds the object as the next page of the page table; ERR_BAD_FORMAT (with
// a reason) past MaxPages, ERR_NO_MEMORY when the table cannot grow.
int32_t StorePage(PdfHandle *handle, int32_t objectNumber);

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

// ---- Reasons (reason.cpp) ----

// Records why the operation under way fails. The first reason recorded since
// ResetReason stands (the innermost cause); later ones are ignored.
void SetReason(PdfHandle *handle, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Forgets the pending reason (at the start of an operation, or when a
// fallback recovered from the failure it described).
void ResetReason(PdfHandle *handle);
// The pending reason ("" when none).
const char *PendingReason(const PdfHandle *handle);
// The operation failed with status: keeps the pending reason as the handle's
// reason, after prefix (for pages "page N: "), for ZorAreGetReason. A refusal
// (ERR_BAD_FORMAT) without one gets a general text; another failure without
// one leaves no reason (its status is all the driver knows).
void CommitReason(PdfHandle *handle, int32_t status, const char *prefix = "");

} // namespace zorare

#endif
