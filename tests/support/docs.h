// Writing and opening documents through the test host, as a host does: a
// handle with its document tags, pages described by their TIFF tags and
// written in the host's pieces.
#ifndef ZORARE_TEST_DOCS_H
#define ZORARE_TEST_DOCS_H

#include <cstdint>
#include <string>
#include <vector>

#include "zidezezn.h"
#include "zorare.h"

constexpr int32_t ModeNew = MODE_CREATE | MODE_NO_OPEN | MODE_READ_WRITE; // 0x30002: always a new document
constexpr int32_t ModeOpenOrCreate = MODE_CREATE | MODE_READ_WRITE;          // 0x10002

// TIFF numbers of the page tags.
enum PageTagNumber : int32_t {
    TiffImageWidth = 256,
    TiffImageLength = 257,
    TiffBitsPerSample = 258,
    TiffCompression = 259,
    TiffPhotometric = 262,
    TiffFillOrder = 266,
    TiffImageDescription = 270,
    TiffOrientation = 274,
    TiffSamplesPerPixel = 277,
    TiffXResolution = 282,
    TiffYResolution = 283,
    TiffPlanarConfiguration = 284,
    TiffT4Options = 292,
    TiffPredictor = 317,
    TiffColorMap = 320,
};

// A tag the host adds to a new page's list, or sets anew when the list has
// it: LONG or SHORT values, RATIONALs as numerator and denominator pairs,
// or an ASCII tag's bytes.
struct ExtraTag {
    int32_t id = 0;
    int32_t type = TAGTYPE_LONG;
    std::vector<uint32_t> values;
    std::string text;
};

// A page as the host describes and writes it. The defaults are a CCITT
// Group 4 letter page at 300 pixels per inch.
struct PageToWrite {
    int32_t width = 2550;
    int32_t height = 3300;
    int32_t samples = 1;
    int32_t bits = 1;
    int32_t compression = 4;
    int32_t photometric = 0;
    uint32_t xResolution[2] = {300, 1};
    std::vector<uint16_t> colorMap; // TIFF order (reds, greens, blues); empty leaves the driver's
    std::vector<uint8_t> data;      // the compressed image data
    size_t piece = 0;               // written in pieces of this many bytes; 0: one write
    std::vector<ExtraTag> extra;    // tags beyond the defaults, set after them
};

// Sets a new page's tags from desc (everything but the data).
void SetPageTags(PdfPage *page, const PageToWrite &desc);
// Writes desc's data to an open page in its pieces; 0 or the first failing status (ZorAreError).
int32_t WritePageData(PdfPage *page, const PageToWrite &desc);

// A handle made by ZorAreNew, freed (and so its document finished) at the end of its scope.
class Doc {
public:
    Doc();
    ~Doc();
    Doc(const Doc &) = delete;
    Doc &operator=(const Doc &) = delete;

    PdfHandle *handle() const { return handle_; }
    // Replaces the I/O table with the in-memory one (memio.h).
    void UseMemory();
    void SetText(int32_t id, const std::string &text);
    void SetLong(int32_t id, int32_t value);
    // Sets the name and mode and opens; the status of ZorAreDocOpen.
    int32_t Open(const std::string &name, int32_t mode = ModeNew);
    int32_t Close();
    int32_t PageCount() const;
    int32_t Error() const;
    // Opens a new page and, when desc is given, sets its tags; the page, or
    // nullptr when the open failed (see Error()).
    PdfPage *NewPage(const PageToWrite *desc = nullptr);
    // Opens a new page, sets its tags, writes its data and closes it; 0 or the first failing status.
    int32_t AddPage(const PageToWrite &desc);

private:
    PdfHandle *handle_ = nullptr;
};

// Writes a new document of these pages (through the in-memory table when
// inMemory); 0 or the first failing status.
int32_t WriteDocument(const std::string &name, const std::vector<PageToWrite> &pages, bool inMemory = false);

// Values of a tag as 32-bit numbers (RATIONALs as numerator, denominator).
std::vector<int64_t> TagNumbers(Tag *tag);
// The text of an ASCII tag (empty when the tag is missing or not ASCII).
std::string TagText(Tag *tag);

#endif
