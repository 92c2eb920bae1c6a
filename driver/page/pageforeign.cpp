// Page parsing of other producers' pages: the page tree's attributes, the
// content walked for the images drawn, the largest described and placed.

#include "pageforeign.h"

#include <algorithm>
#include <cmath>

#include "../base/reason.h"
#include "../base/stream.h"
#include "jpxheader.h"
#include "pagedata.h"
#include "pagedecoder.h"
#include "pagelimits.h"

namespace zorare {

namespace {

// The page's rotation in degrees, a multiple of 90 (others count as 0).
int32_t RotationOf(const Value &rotate) {
    if (!rotate.IsNumber()) return 0;
    double r = rotate.Number();
    if (r != std::floor(r) || std::fabs(r) > 1e6) return 0;
    int32_t degrees = int32_t(r);
    return degrees % 90 == 0 ? ((degrees % 360) + 360) % 360 : 0;
}

std::string PageDescription(const PageContent &content, const ImageKind &kind) {
    std::string text;
    auto add = [&text](const std::string &part) {
        if (part.empty()) return;
        if (!text.empty()) text += "; ";
        text += part;
    };
    if (content.imagesDrawn > 1) add(std::to_string(content.imagesDrawn) + " images, the largest delivered");
    if (content.text && content.drawing) add("also text and vector drawing");
    else if (content.text) add("also text");
    else if (content.drawing) add("also vector drawing");
    add(kind.notes);
    return text;
}

// The first bytes of data that stay in the document.
int32_t ReadFirstBytes(PdfHandle *handle, int32_t start, int32_t length, std::string &out) {
    int32_t n = int32_t(std::min<int64_t>(length, int64_t(JpxHeaderBytes)));
    out.assign(size_t(n), '\0');
    if (StreamSeek(handle, start, 0) != start || StreamRead(handle, out.data(), n) != 0) {
        SetReason(handle, "its image data cannot be read");
        return ERR_BAD_FORMAT;
    }
    return 0;
}

// The first bytes of the page's data once decoded: a decoder chain of its
// own reads them, so that the page's starts at the first byte.
int32_t DecodeFirstBytes(PdfHandle *handle, const ForeignPage &page, std::string &out) {
    int32_t remaining = page.isInline ? int32_t(page.inlineData.size()) : page.dataLength;
    MemoryStored memory{reinterpret_cast<const uint8_t *>(page.inlineData.data()), page.inlineData.size(), 0};
    StoredReader reader = page.isInline ? MemoryReader(memory) : DocumentReader(handle);
    DecodeChain chain;
    if (ChainStart(chain, page.decode, reader, &remaining, 0) != 0) return ERR_NO_MEMORY;
    if (!page.isInline && StreamSeek(handle, page.dataStart, 0) != page.dataStart) remaining = 0;
    out.assign(JpxHeaderBytes, '\0');
    size_t got = 0;
    while (got < out.size()) {
        int32_t r = ChainPull(chain, reinterpret_cast<uint8_t *>(out.data()) + got, int32_t(out.size() - got));
        if (r < 0) {
            SetReason(handle, "its image data cannot be read");
            return ERR_BAD_FORMAT;
        }
        if (r == 0) break;
        got += size_t(r);
    }
    out.resize(got);
    return 0;
}

} // namespace

int32_t ForeignPageParse(PdfHandle *handle, int32_t pageNumber, ForeignPage &out) {
    out = ForeignPage{};
    PageAttributes attributes;
    int32_t status = PageAttributesOf(handle, pageNumber, attributes);
    if (status != 0) return status;
    double box[4] = {};
    // A width that no int32 holds (or none) leaves the MediaBox rule out.
    if (RectOf(attributes.mediaBox, box) && std::fabs(box[2] - box[0]) < 2147483647.0)
        out.mediaWidth = int32_t(std::lround(box[2] - box[0]));

    const Value *contents = attributes.dict.Get("Contents");
    PageContent content;
    status = WalkPageContent(handle, contents ? *contents : Value{}, attributes.resources, content);
    if (status != 0) return status;
    const DrawnImage *main = Largest(content);
    if (!main) {
        // An XObject that could not be read may have been the image: its reason says why.
        const char *what = content.text ? "the page holds text but no image" : "the page holds no image";
        if (content.unread.empty()) SetReason(handle, "%s", what);
        else SetReason(handle, "%s (%s)", what, content.unread.c_str());
        return ERR_BAD_FORMAT;
    }
    status = DescribeImage(handle, *main, out.kind);
    if (status != 0) return status;
    ImageKind &kind = out.kind;
    out.isInline = main->isInline;

    // Where the data come from: the document, or the content stream for an
    // inline image. Filters before the kept compression are removed as the
    // data are read.
    if (main->isInline) {
        if (main->buffer < 0) {
            SetReason(handle, "its inline image's data were let go");
            return ERR_BAD_FORMAT;
        }
        const std::string &buffer = content.buffers[size_t(main->buffer)];
        out.inlineData = buffer.substr(main->dataAt, main->dataEnd - main->dataAt);
        if (kind.runLength) kind.removed = kind.steps.size(), kind.runLength = false;
        if (contents && contents->IsRef()) out.imageObject = contents->ref.number;
        if (out.inlineData.size() > size_t(INT32_MAX)) {
            SetReason(handle, "its image data are too large");
            return ERR_BAD_FORMAT;
        }
    } else {
        PdfObject object;
        status = LoadObject(handle, main->object, object);
        if (status != 0) return status;
        out.imageObject = object.number;
        // One transport encoding before the kept compression (or alone) is
        // removed while reading, as the driver's own pages are read.
        bool streamed = kind.removed == 1 && !kind.jpx &&
                        (kind.steps.size() == 1 || kind.compression != tiff::CompressionNone || kind.runLength) &&
                        (kind.steps[0].name == "ASCIIHexDecode" || kind.steps[0].name == "ASCII85Decode");
        if (streamed) {
            out.transport = kind.steps[0].name == "ASCIIHexDecode" ? EncodingHex : EncodingA85;
            kind.removed = 0;
        }
        out.dataStart = object.data.start;
        out.dataLength = object.data.length;
    }
    if (kind.removed > 0 &&
        (status = DecodeStepsOf(handle, kind.steps, 0, kind.removed, out.decode, &out.decodeOrigins)) != 0)
        return status;
    if (kind.jpx) {
        std::string first;
        if (!out.decode.empty()) status = DecodeFirstBytes(handle, out, first);
        else if (out.isInline) first = out.inlineData.substr(0, JpxHeaderBytes);
        else status = ReadFirstBytes(handle, out.dataStart, out.dataLength, first);
        if (status != 0) return status;
        if ((status = ApplyJpxHeader(handle, first, kind)) != 0) return status;
    }

    // Geometry: where the image is drawn, on the page as it is shown.
    int32_t rotate = RotationOf(attributes.rotate);
    out.orientation = PlacedOrientation(main->placement, rotate);
    PlacedResolution resolution = ResolutionOfPlacement(main->placement, kind.width, kind.height);
    if (resolution.x > 0 && resolution.y > 0) {
        out.xResolution = resolution.x;
        out.yResolution = resolution.y;
    } else {
        // Not placed at a size: the MediaBox rule.
        int32_t r = out.mediaWidth > 0 ? int32_t(int64_t(kind.width) * 72 / out.mediaWidth) : 300;
        out.xResolution = out.yResolution = r > 0 ? r : 300;
    }
    out.description = PageDescription(content, kind);
    return 0;
}

namespace {

// The page filter the reader keeps for a TIFF compression value.
PageFilter FilterOfCompression(int32_t compression, bool runLength) {
    switch (compression) {
    case tiff::CompressionG3: return FilterG3;
    case tiff::CompressionG4: return FilterG4;
    case tiff::CompressionLzw: return FilterLZW;
    case tiff::CompressionJpeg: return FilterDCT;
    case tiff::CompressionDeflate: return FilterFlate;
    case tiff::CompressionJpeg2000: return FilterJPX;
    default: return runLength ? FilterRunLength : FilterNone;
    }
}

} // namespace

int32_t GeneralPageParse(PdfPage *page, int32_t pageNumber) {
    PdfHandle *handle = page->handle;
    ForeignPage parsed;
    int32_t status = ForeignPageParse(handle, pageNumber, parsed);
    if (status != 0) return status;
    const ImageKind &kind = parsed.kind;
    page->inlineImage = parsed.isInline;
    page->imageObject = parsed.imageObject;
    page->mediaWidth = parsed.mediaWidth;
    page->width = kind.width;
    page->height = kind.height;
    page->bitsPerSample = kind.bits;
    page->samplesPerPixel = kind.samples;
    page->photometric = kind.photometric;
    page->described = true;
    page->filter = FilterOfCompression(kind.compression, kind.runLength);
    page->predictor = kind.predictor;
    page->t4Options = kind.t4Options;
    page->orientation = parsed.orientation;
    page->resolution = parsed.xResolution;
    page->yResolution = parsed.yResolution;
    page->paletteEntries = kind.paletteEntries;
    std::copy(kind.palette.begin(), kind.palette.end(), handle->palette);
    size_t text = std::min(parsed.description.size(), sizeof page->description - 1);
    std::copy_n(parsed.description.data(), text, page->description);
    page->description[text] = '\0';
    if (parsed.isInline) {
        if (!page->imageData.Allocate(uint32_t(std::max<size_t>(parsed.inlineData.size(), 1)))) return ERR_NO_MEMORY;
        std::copy(parsed.inlineData.begin(), parsed.inlineData.end(), page->imageData.get());
        page->encoding = EncodingMemory;
        page->memoryData = page->imageData.get();
        page->memoryLeft = page->dataLength = int32_t(parsed.inlineData.size());
        page->dataStart = 0;
    } else {
        page->encoding = parsed.transport;
        page->dataStart = parsed.dataStart;
        page->dataLength = parsed.dataLength;
        if (DataInDocument(page) != 0) {
            SetReason(handle, page->encoding == EncodingA85 ? "its ASCII85 data have no end marker in their last bytes"
                                                            : "its image data lie outside the document");
            return ERR_BAD_FORMAT;
        }
    }
    // The filters before the kept compression, removed as the host reads;
    // data that do not even begin as they say are refused now.
    if (!parsed.decode.empty()) {
        if ((status = PageDecoderStart(page, parsed.decode)) != 0) return status;
        if ((status = PageDecoderProbe(page)) != 0) {
            const DecodeChain &chain = page->decoder->chain;
            if (chain.fault != DecodeFault::None && chain.faultStep < parsed.decodeOrigins.size()) {
                const std::string &name = kind.steps[parsed.decodeOrigins[chain.faultStep]].name;
                SetReason(handle, chain.fault == DecodeFault::Corrupt ? "its image data are corrupt (/%s)"
                                                                     : "its image data decode to more than the image can need (/%s)",
                          name.c_str());
            }
            return status;
        }
    }
    return 0;
}

} // namespace zorare
