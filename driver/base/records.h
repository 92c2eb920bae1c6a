// The driver's records: the document handle and the page record, and the
// small enumerations that describe how a page being read stores its image.
#ifndef ZORARE_RECORDS_H
#define ZORARE_RECORDS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "../../fileio/tammem.h"
#include "zorare.h"

namespace zorare {

// Bytes in memory (decoded streams, raw stream data, object text).
using Bytes = std::string;

// How a page being read stores its image.
enum PageFilter : int32_t {
    FilterNone = 0,
    FilterG3 = 1,
    FilterG4 = 2,
    FilterDCT = 3,
    FilterLZW = 4,
    FilterRunLength = 5,
    FilterFlate = 6, // other producers' pages only, as are the values below
    FilterJPX = 7,
    FilterCcittRle = 8, // CCITT one-dimensional rows begun on bytes, without end-of-line codes
};

// Transport encoding of a page's stored image data.
enum PageEncoding : int32_t {
    EncodingBinary = 0,
    EncodingHex = 1,
    EncodingA85 = 2,
    EncodingMemory = 3,
};

// How far a page being written is: its objects not yet begun, its image
// stream open, or its objects ended.
enum class PageWriting : uint8_t { Unwritten, StreamOpen, Finished };

// Links of the circular, doubly linked list of open pages. The handle holds
// the head; each page starts with its own links.
struct PageLink {
    PageLink *next;
    PageLink *prev;
};

struct PageDecoder;   // a page's decoder chain (pagedecoder.h)
struct Document;      // the object layer's state of an open document (objects.h)
struct PageKind;      // a new page beyond the catalogue's variants (pagekind.h)
struct DocWriteState; // what the pages written so far need of the document (docwrite.h)
struct HostPassword;  // the password a host gave for the next open (security.h)
struct PageExtras;    // an other producer's page's tags beyond the basic ones (pageforeign.h)
struct FlateCheck;    // Flate data delivered as stored, counted as they pass (pageread.cpp)

constexpr int32_t PaletteBytes = 768;
// A reason kept on the handle: one line, NUL included.
constexpr size_t ReasonBytes = 256;
// An other producer's page's ImageDescription: what else the page holds, one
// line, NUL included.
constexpr int32_t DescriptionBytes = 256;

// ZorArePageOpen flags: any of these bits opens a new page.
constexpr uint32_t PageCreateFlags = 0x7;

// A new page until the host sets its tags: a letter-size page at the default
// resolution.
constexpr int32_t DefaultPageWidth = 2550;
constexpr int32_t DefaultPageHeight = 3300;

// The objects of a document the driver writes: the information dictionary,
// the catalog and the page tree, then the pages' objects.
constexpr int32_t InfoObject = 1;
constexpr int32_t CatalogObject = 2;
constexpr int32_t PageTreeObject = 3;
constexpr int32_t FirstPageObject = 4;
// One entry of a classic cross-reference table, its two-byte line end included.
constexpr int32_t XrefEntryBytes = 20;

} // namespace zorare

// The records behind the public header's opaque PdfHandle and PdfPage.
struct PdfHandle {
    int32_t file;      // stream value of the open document; -1 when none
    int32_t position;  // byte position of the next transfer; negative after a failure
    int32_t lastError; // status of the last failing document or page operation
    zorare::PageLink pages;    // head of the list of open pages
    TagList *docTags;
    Tag *objectOffsets; // TAG_OBJECT_OFFSETS: entry N is the offset of object N
    Tag *pageObjects;   // TAG_PAGE_OBJECTS: entry N is the object of page N
    bool ownsDocTags;
    bool writing; // the document must be finished on close
    IOFns io;
    int32_t nextObject;
    int32_t objectCount;
    int32_t pageCount;
    int32_t xrefOffset;
    uint8_t palette[zorare::PaletteBytes];
    bool foreign; // not written by this driver
    int32_t defaultMediaWidth;
    int32_t documentLength; // bytes in the document when it was opened; bounds lengths read from it
    int32_t writeFailure;   // status of the first write of the open document that failed; 0 while none
    zorare::Document *document;                // the object layer's state of the open document; nullptr when none
    zorare::DocWriteState *docWrite;           // a document being written: what its pages need; nullptr when none
    char reason[zorare::ReasonBytes];          // why the last failing document or page open failed (ZorAreGetReason)
    char pendingReason[zorare::ReasonBytes];   // the cause recorded by the operation under way
    zorare::HostPassword *password;            // for the next open (ZorAreSetPassword); nullptr when none (owned)
};

struct PdfPage {
    zorare::PageLink link; // first member: a PageLink in the handle's list is a page
    uint32_t openFlags;
    int32_t pageNumber;
    PdfHandle *handle;
    zorare::PageWriting dataWritten;
    bool inlineImage;
    int32_t memoryLeft;
    uint8_t *memoryData;
    int32_t imageObject;
    int32_t paletteObject;
    int32_t contentsObject;
    int32_t mediaWidth;
    int32_t width;
    int32_t height;
    int32_t bitsPerSample;
    int32_t samplesPerPixel;
    int32_t photometric;
    int32_t encoding; // PageEncoding
    zorare::PageFilter filter;   // reading: how the stored image is compressed
    int32_t compression; // writing: the TIFF Compression value the first write read from the tags
    int32_t orientation;
    int32_t resolution;
    int32_t contentLength;
    int32_t dataStart;
    int32_t dataLength;
    int32_t paletteEntries;
    TagList *tags;
    Tag *bitsTag;
    Tag *samplesTag;
    Tag *compressionTag;
    Tag *widthTag;
    Tag *lengthTag;
    Tag *photometricTag;
    Tag *xResolutionTag;
    Tag *yResolutionTag;
    Tag *colorMapTag;
    Tag *orientationTag;
    Tag *fillOrderTag;
    Tag *planarTag;
    zorare::PageDecoder *decoder; // removes the page's filters as it is read; nullptr when none (owned)
    // The read position as the open left it, restored by ZorArePageReset.
    int32_t startDataLength;
    int32_t startMemoryLeft;
    uint8_t *startMemoryData;
    // Pages of other producers, described by the general parser: the
    // photometric value it chose (the tags keep it), the second resolution,
    // the TIFF Predictor (0 none) and T4Options (-1 none) their data need,
    // what else the page holds, and the stored data of an inline image.
    bool described;
    int32_t yResolution;
    int32_t predictor;
    int32_t t4Options;
    char description[zorare::DescriptionBytes];
    zorare::MemoryBlock imageData;
    Tag *descriptionTag;
    Tag *predictorTag;
    Tag *t4OptionsTag;
    // A new page beyond the catalogue's variants, once its first write read it.
    zorare::PageKind *kind;
    // Pages of other producers: their colour tags and what their data were
    // decoded from (nullptr when nothing beyond the basic tags); Flate data
    // delivered as stored, counted as they pass, so that data that end
    // early fail the read that finds their end.
    zorare::PageExtras *extras;
    zorare::FlateCheck *flateCheck;
};

namespace zorare {

static_assert(std::is_standard_layout_v<PdfPage>, "a page's address is its first member's");
inline PdfPage *PageOfLink(PageLink *link) { return reinterpret_cast<PdfPage *>(link); }

} // namespace zorare

#endif
