// Reading documents back through the test host.

#include "pagereader.h"

#include <atomic>

#include "memio.h"
#include "testhost.h"

namespace {

// Opens PDF bytes from memory through the driver and turns a page's tags and data into plain
// values. A MemoryDoc stores its bytes under a fresh name, Open and then Page give the handle and
// page, and the two read functions work on those. A tag without values becomes -1 here; one with
// several gives its first.
int64_t Scalar(TagList *tags, int32_t number) {
    std::vector<int64_t> values = TagNumbers(TagListFind(tags, number));
    return values.empty() ? -1 : values[0];
}

std::atomic<int> documentCounter{0};

} // namespace

PageTagValues ReadPageTags(PdfPage *page) {
    TagList *tags = Driver().ZorArePageTags(page);
    PageTagValues v;
    v.width = Scalar(tags, TiffImageWidth);
    v.length = Scalar(tags, TiffImageLength);
    v.bits = Scalar(tags, TiffBitsPerSample);
    v.samples = Scalar(tags, TiffSamplesPerPixel);
    v.compression = Scalar(tags, TiffCompression);
    v.photometric = Scalar(tags, TiffPhotometric);
    v.orientation = Scalar(tags, TiffOrientation);
    v.planar = Scalar(tags, TiffPlanarConfiguration);
    v.fillOrder = Scalar(tags, TiffFillOrder);
    v.predictor = Scalar(tags, TiffPredictor);
    v.t4Options = Scalar(tags, TiffT4Options);
    v.description = TagText(TagListFind(tags, TiffImageDescription));
    v.xResolution = TagNumbers(TagListFind(tags, TiffXResolution));
    v.yResolution = TagNumbers(TagListFind(tags, TiffYResolution));
    v.colorMap = TagNumbers(TagListFind(tags, TiffColorMap));
    return v;
}

std::vector<uint8_t> ReadPageData(PdfHandle *handle, PdfPage *page, int32_t piece, int32_t *endStatus) {
    std::vector<uint8_t> data;
    // The buffer has at least one byte even for a piece of 0 or less, while the driver still gets
    // piece unchanged.
    std::vector<uint8_t> buffer(size_t(piece > 0 ? piece : 1));
    int32_t status = 1;
    for (int empty = 0; empty < 100;) {
        int32_t n = Driver().ZorArePageRead(page, buffer.data(), piece);
        if (n < 0) {
            status = Driver().ZorAreError(handle);
            break;
        }
        // Only empty reads in a row count: 99 of them followed by 5 bytes start again at 0, and
        // the hundredth in a row ends the loop with status 1.
        empty = n == 0 ? empty + 1 : 0;
        data.insert(data.end(), buffer.begin(), buffer.begin() + n);
    }
    if (endStatus) *endStatus = status;
    return data;
}

// The atomic counter keeps names distinct across threads; the first is reading-1.pdf.
MemoryDoc::MemoryDoc(const std::string &bytes) : name_("reading-" + std::to_string(++documentCounter) + ".pdf") {
    MemPut(name_, bytes);
    doc_.UseMemory();
}

int32_t MemoryDoc::Open() { return doc_.Open(name_, MODE_READ); }

PdfPage *MemoryDoc::Page(int32_t n, int32_t *status) {
    PdfPage *page = nullptr;
    int32_t result = Driver().ZorArePageOpen(doc_.handle(), &page, n, 0);
    if (status) *status = result;
    return result == 0 ? page : nullptr;
}
