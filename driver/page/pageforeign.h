// Page parsing of other producers' pages on the object layer: the images a
// page draws (its content, its forms and its annotations' appearances, each
// image followed by its soft mask and mask), how each is stored and
// delivered, its orientation and resolution from where it is drawn, and a
// description of what else the page holds. A page opens as its main image
// (the largest); every image can be opened by its index.
#ifndef ZORARE_PAGEFOREIGN_H
#define ZORARE_PAGEFOREIGN_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "imagekind.h"

namespace zorare {

// What a page of another producer carries beyond the basic tags: the tags
// of its colour, and what its data were decoded from (owned by the record).
struct PageExtras {
    ColourTags ink;
    std::string profile;
    bool hasWhitePoint = false;
    double whitePoint[2] = {};
    int32_t decodedFrom = 0;
};

// The origins of the stages that remove no step of the image's filters.
constexpr size_t DecryptionOrigin = SIZE_MAX, RowsOrigin = SIZE_MAX - 1;

struct ForeignPage {
    ImageKind kind;
    int32_t imageObject = 0; // the XObject's number; the first content stream's for an inline image
    bool isInline = false;
    std::string inlineData;  // isInline: the stored bytes, from the content stream
    int32_t dataStart = 0;   // !isInline: the stored data in the document
    int32_t dataLength = 0;
    int32_t transport = EncodingBinary; // !isInline, nothing else removed: an ASCIIHex or ASCII85 encoding removed while reading
    std::vector<DecodeStep> decode;     // the stages that remove kind.steps[0, removed) as the data are read, and the row stage
    std::vector<size_t> decodeOrigins;  // the step of each stage, or one of the origins below
    std::optional<DecodeStep> decrypt;  // !isInline, in an encrypted document: the stage that decrypts the data
    // kind.whole: the decoded rows, delivered from memory.
    bool held = false;
    std::string heldRows;
    int32_t orientation = 1;
    int32_t xResolution = 300, yResolution = 300;
    int32_t mediaWidth = 0;
    std::string description; // empty when the page holds its one image and nothing else
};

// Parses page pageNumber for its main image. 0, or a status with the reason
// recorded (SetReason), for CommitReason to prefix with the page.
int32_t ForeignPageParse(PdfHandle *handle, int32_t pageNumber, ForeignPage &out);

// Fills a page record being opened from ForeignPageParse: the general page
// parser, for every page the driver's own fast path does not take.
int32_t GeneralPageParse(PdfPage *page, int32_t pageNumber);

// The images page pageNumber draws, soft masks and masks included: their
// number, or a negative status with the reason recorded.
int32_t PageImageCount(PdfHandle *handle, int32_t pageNumber);
// Fills a page record being opened with image index (from 0, in the order
// PageImageCount counts) of page pageNumber. 0, or a status with the reason
// recorded.
int32_t PageImageParse(PdfPage *page, int32_t pageNumber, int32_t index);

} // namespace zorare

#endif
