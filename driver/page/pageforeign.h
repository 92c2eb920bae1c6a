// Page parsing of other producers' pages on the object layer: the page's
// main image (the largest it draws), how it is stored and delivered, its
// orientation and resolution from where it is drawn, and a description of
// what else the page holds.
#ifndef ZORARE_PAGEFOREIGN_H
#define ZORARE_PAGEFOREIGN_H

#include <cstdint>
#include <string>
#include <vector>

#include "imagekind.h"

namespace zorare {

struct ForeignPage {
    ImageKind kind;
    int32_t imageObject = 0; // the XObject's number; the first content stream's for an inline image
    bool isInline = false;
    std::string inlineData;  // isInline: the stored bytes, from the content stream
    int32_t dataStart = 0;   // !isInline: the stored data in the document
    int32_t dataLength = 0;
    int32_t transport = EncodingBinary; // !isInline, nothing else removed: an ASCIIHex or ASCII85 encoding removed while reading
    std::vector<DecodeStep> decode;     // the stages that remove kind.steps[0, removed) as the data are read
    std::vector<size_t> decodeOrigins;  // the step of each stage
    int32_t orientation = 1;
    int32_t xResolution = 300, yResolution = 300;
    int32_t mediaWidth = 0;
    std::string description; // empty when the page holds its one image and nothing else
};

// Parses page pageNumber. 0, or a status with the reason recorded
// (SetReason), for CommitReason to prefix with the page.
int32_t ForeignPageParse(PdfHandle *handle, int32_t pageNumber, ForeignPage &out);

// Fills a page record being opened from ForeignPageParse: the general page
// parser, for every page the driver's own fast path does not take.
int32_t GeneralPageParse(PdfPage *page, int32_t pageNumber);

} // namespace zorare

#endif
