// Reading documents back through the test host: opening a document held in
// memory, a page's tags as numbers, and its data read in pieces.
#ifndef ZORARE_TEST_PAGEREADER_H
#define ZORARE_TEST_PAGEREADER_H

#include <cstdint>
#include <string>
#include <vector>

#include "docs.h"

// What a page's tag list says, as numbers (-1 where a tag is missing).
struct PageTagValues {
    int64_t width = -1, length = -1, bits = -1, samples = -1, compression = -1, photometric = -1;
    int64_t orientation = -1, planar = -1, fillOrder = -1, predictor = -1, t4Options = -1;
    std::string description; // ImageDescription: what else the page holds
    std::vector<int64_t> xResolution, yResolution; // numerator, denominator
    std::vector<int64_t> colorMap;
};
PageTagValues ReadPageTags(PdfPage *page);

// Reads the page's data in pieces of piece bytes until a read fails; the
// failing status (ZorAreError) goes to endStatus. Stops, with endStatus 1,
// when reads go on delivering nothing.
std::vector<uint8_t> ReadPageData(PdfHandle *handle, PdfPage *page, int32_t piece, int32_t *endStatus = nullptr);

// A document held in memory under a name of its own, opened for reading.
class MemoryDoc {
public:
    explicit MemoryDoc(const std::string &bytes);
    int32_t Open(); // ZorAreDocOpen's status
    Doc &doc() { return doc_; }
    PdfHandle *handle() const { return doc_.handle(); }
    const std::string &name() const { return name_; }
    // Opens page n for reading; nullptr with the status in status.
    PdfPage *Page(int32_t n, int32_t *status = nullptr);

private:
    Doc doc_;
    std::string name_;
};

#endif
