// Every limit of the object layer in one place: how much of a document the
// tokenizer, the value parser, the cross-reference reader, the stream decoders
// and the page tree walk take on before they refuse it; the windows the
// driver's own documents are read in; what an append keeps of an old Info
// dictionary.
#ifndef ZORARE_PDFLIMITS_H
#define ZORARE_PDFLIMITS_H

#include <cstddef>
#include <cstdint>

namespace zorare {

// Text of one object (its dictionary or array, up to "stream" or "endobj").
// Objects are read in a short first window, widened up to this size: a page
// tree flattened into one node (as qpdf writes it) lists every page in one
// /Kids array, some 8 bytes a page.
constexpr size_t ObjectFirstWindow = 1024;
constexpr size_t MaxObjectBytes = 16 * 1024 * 1024;
// One string (literal or hex) and one name, after escapes are removed.
constexpr size_t MaxStringBytes = 64 * 1024;
constexpr size_t MaxNameBytes = 255;
// Digits and signs of one number token.
constexpr size_t MaxNumberBytes = 32;
// White space and comments between two tokens.
constexpr size_t MaxSpaceBytes = 64 * 1024;
// Arrays and dictionaries nested inside one another.
constexpr int MaxNestingDepth = 32;
// Entries of one array or dictionary (a flat page tree's /Kids of a
// document of a million pages).
constexpr size_t MaxContainerEntries = 1024 * 1024;

// PDF's limit of 8,388,607 indirect objects, plus entry 0.
constexpr int64_t ObjectLimit = 8388608;
// Generation numbers are five digits; a table's entries are read with up
// to 99999 (some writers give entry 0 65536), then kept within MaxGeneration.
constexpr int64_t MaxGeneration = 65535;
constexpr int64_t MaxTableGeneration = 99999;
// The first bytes of a document searched for "%PDF-".
constexpr size_t HeaderSearchBytes = 1024;
// References followed from one value to the direct value it stands for.
constexpr int MaxResolveHops = 16;
// Objects loaded inside the loading of another (an indirect /Length, the
// object stream of an object, the length of that stream): a damaged document
// could otherwise send the loads round in a circle.
constexpr int MaxLoadNesting = 8;
// Parsed objects (and failed loads) kept while the document is open; beyond
// this the least recently used are dropped (and parsed again when needed).
constexpr size_t ObjectCacheBytes = 64 * 1024 * 1024;
// Document bytes kept from the object layer's reads, in blocks: the windows
// of objects that lie near one another cost one read of the I/O entries.
constexpr size_t ReadCacheBlockBytes = 64 * 1024;
constexpr size_t ReadCacheBlocks = 4;
// A trailer dictionary: after a classic table, and each one the repair
// scan finds.
constexpr size_t MaxTrailerBytes = 64 * 1024;
// The last bytes of a document searched for "startxref".
constexpr int32_t StartxrefSearchBytes = 1024;
// One cross-reference stream, inflated.
constexpr size_t MaxXrefStreamBytes = 16 * 1024 * 1024;
// Bytes per entry of a cross-reference stream (/W fields, each up to 8).
constexpr int MaxXrefFieldBytes = 8;
// One object stream, inflated, and the objects it holds.
constexpr size_t MaxObjectStreamBytes = 16 * 1024 * 1024;
constexpr int64_t MaxObjectStreamObjects = 1024 * 1024;
// Decoded object streams kept while the document is open; beyond this the
// least recently used is dropped (and decoded again when needed).
constexpr size_t ObjectStreamCacheBytes = 32 * 1024 * 1024;
// Objects of an object stream parsed ahead of need when it is first
// decoded: those of this much text at most (dictionaries of pages, say).
constexpr size_t ObjectStreamAheadBytes = 4096;

// Any stream decoded into memory, unless its caller asks for less: a
// decompression bomb is refused, not followed.
constexpr size_t MaxDecodedStreamBytes = 256 * 1024 * 1024;
// A filter chain (/Filter array) and its parameters.
constexpr size_t MaxFilterChain = 8;
// The predictors' limits stand with their decoder (decode/decodelimits.h).

// Page tree levels, and pages of a document.
constexpr int MaxPageTreeDepth = 64;
constexpr int64_t MaxPages = ObjectLimit;

// The repair scan: bytes read per step while looking for "n g obj" and
// "endstream" (a step overlaps the next by a few bytes).
constexpr size_t ScanChunkBytes = 64 * 1024;
// Objects (distinct numbers, the last definition of each) a repair keeps:
// a document of a million pages and more; beyond, the scan has found junk.
constexpr size_t MaxRepairObjects = 4 * 1024 * 1024;

// The driver's own documents, read in fixed windows: the cross-reference
// table's and each page tree object's, object 1's (the producer test), and
// the last bytes of the document, where "startxref" must lie.
constexpr size_t OwnDocWindowBytes = 1023;
constexpr size_t OwnInfoWindowBytes = 127;
constexpr int32_t OwnTrailerBytes = 100;
// How far back the trailer is looked for when it does not stand whole in
// those bytes (a trailer with a document ID).
constexpr int32_t OwnLongTrailerBytes = 320;

// Pages appended to a document: the entries of its old Info dictionary that
// are kept, and how deep their values nest.
constexpr size_t MaxKeptInfoBytes = 64 * 1024;
constexpr int MaxKeptDepth = 8;

} // namespace zorare

#endif
