// Page parsing of other producers' pages: the page tree's attributes, the
// content walked for the images drawn, the largest (or the one asked for)
// described, decoded where it must be and placed.

#include "pageforeign.h"

#include <algorithm>
#include <cmath>

#include "../base/reason.h"
#include "../base/stream.h"
#include "../pdf/security.h"
#include "colourexpand.h"
#include "jbig2.h"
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

// A page walked for its images.
struct PageWalk {
    PageAttributes attributes;
    PageContent content;
    int32_t mediaWidth = 0;
};

int32_t WalkPage(PdfHandle *handle, int32_t pageNumber, bool keepInline, PageWalk &walk) {
    int32_t status = PageAttributesOf(handle, pageNumber, walk.attributes);
    if (status != 0) return status;
    double box[4] = {};
    // A width that no int32 holds (or none) leaves the MediaBox rule out.
    if (RectOf(walk.attributes.mediaBox, box) && std::fabs(box[2] - box[0]) < 2147483647.0)
        walk.mediaWidth = int32_t(std::lround(box[2] - box[0]));
    const Value *contents = walk.attributes.dict.Get("Contents");
    WalkOptions options;
    options.annots = walk.attributes.dict.Get("Annots");
    options.keepInline = keepInline;
    return WalkPageContent(handle, contents ? *contents : Value{}, walk.attributes.resources, walk.content, options);
}

// The images of a walked page as they are counted and opened: each drawn
// image, then its soft mask and its mask (a stream), as pdfimages lists them.
enum class ImageRole : uint8_t { Drawn, SoftMask, Mask };
struct ImageEntry {
    DrawnImage image;
    ImageRole role = ImageRole::Drawn;
    size_t drawn = 0; // the number (from 1) of the drawn image it belongs to
};

// A mask stream an image names under key, as an image of its own.
bool MaskImage(PdfHandle *handle, const DrawnImage &parent, std::string_view key, DrawnImage &out) {
    const Value *m = parent.dict.Get(key);
    if (!m || !m->IsRef()) return false;
    PdfObject object;
    if (LoadObject(handle, m->ref.number, object) != 0 || !object.isStream) {
        ResetReason(handle);
        return false;
    }
    out = DrawnImage{};
    out.object = object.number;
    out.dict = object.value;
    out.resources = parent.resources;
    out.placement = parent.placement;
    out.inForm = parent.inForm;
    out.inAnnotation = parent.inAnnotation;
    int64_t w = 0, h = 0;
    ResolveInt(handle, object.value, "Width", w);
    ResolveInt(handle, object.value, "Height", h);
    out.width = std::clamp<int64_t>(w, 0, MaxImageSide);
    out.height = std::clamp<int64_t>(h, 0, MaxImageSide);
    return true;
}

std::vector<ImageEntry> ImagesOf(PdfHandle *handle, const PageContent &content) {
    std::vector<ImageEntry> entries;
    for (size_t i = 0; i < content.images.size(); ++i) {
        const DrawnImage &image = content.images[i];
        entries.push_back({image, ImageRole::Drawn, i + 1});
        if (image.isInline) continue;
        DrawnImage mask;
        if (MaskImage(handle, image, "SMask", mask)) entries.push_back({mask, ImageRole::SoftMask, i + 1});
        if (MaskImage(handle, image, "Mask", mask)) entries.push_back({mask, ImageRole::Mask, i + 1});
    }
    return entries;
}

// Bytes of the image's rows as delivered uncompressed.
int64_t RowBytes(const ImageKind &kind) { return int64_t(PackedRowBytes(kind.width, kind.samples, kind.bits)); }
int64_t SampleBytes(const ImageKind &kind) { return SaturatingProduct(RowBytes(kind), kind.height); }

// The stages that remove kind.steps[0, to) from the page's stored data,
// after the one that decrypts them in an encrypted document; origins (when
// given) gets the step of each.
int32_t ImageStagesOf(PdfHandle *handle, const ImageKind &kind, const ForeignPage &page, size_t to,
                      std::vector<DecodeStep> &stages, std::vector<size_t> *origins = nullptr) {
    int32_t status = DecodeStepsOf(handle, kind.steps, 0, to, stages, origins);
    if (status != 0 || !page.decrypt) return status;
    stages.insert(stages.begin(), *page.decrypt);
    if (origins) origins->insert(origins->begin(), DecryptionOrigin);
    return 0;
}

// The first bytes of an image's data, its outer filters removed, for
// CCITT's end-of-line codes and JPEG 2000's header.
struct DataFirstBytes final : FirstBytes {
    DataFirstBytes(PdfHandle *h, const ForeignPage &p) : handle(h), page(p) {}
    PdfHandle *handle;
    const ForeignPage &page;

    int32_t Get(const ImageKind &kind, size_t n, std::string &out) override {
        std::vector<DecodeStep> stages;
        size_t outer = kind.steps.empty() ? 0 : kind.steps.size() - 1;
        int32_t status = ImageStagesOf(handle, kind, page, outer, stages);
        if (status != 0) return status;
        int32_t remaining = page.isInline ? int32_t(page.inlineData.size()) : page.dataLength;
        if (stages.empty()) {
            if (page.isInline) {
                out = page.inlineData.substr(0, n);
                return 0;
            }
            out.assign(size_t(std::min<int64_t>(remaining, int64_t(n))), '\0');
            if (StreamSeek(handle, page.dataStart, 0) != page.dataStart ||
                StreamRead(handle, out.data(), int32_t(out.size())) != 0) {
                SetReason(handle, "its image data cannot be read");
                return ERR_BAD_FORMAT;
            }
            return 0;
        }
        // A decoder chain of its own, so that the page's starts at the first byte.
        MemoryStored memory{reinterpret_cast<const uint8_t *>(page.inlineData.data()), page.inlineData.size(), 0};
        StoredReader reader = page.isInline ? MemoryReader(memory) : DocumentReader(handle);
        DecodeChain chain;
        if (ChainStart(chain, stages, reader, &remaining, 0) != 0) return ERR_NO_MEMORY;
        if (!page.isInline && StreamSeek(handle, page.dataStart, 0) != page.dataStart) remaining = 0;
        out.assign(n, '\0');
        size_t got = 0;
        while (got < out.size()) {
            int32_t r = ChainPull(chain, reinterpret_cast<uint8_t *>(out.data()) + got, int32_t(out.size() - got));
            if (r < 0) {
                size_t step = chain.faultStep - (page.decrypt ? 1 : 0); // wraps for the decryption's own
                SetReason(handle, "its image data cannot be read (/%s)",
                          page.decrypt && chain.faultStep == 0 ? "Crypt"
                                                               : kind.steps[std::min(step, outer - 1)].name.c_str());
                return ERR_BAD_FORMAT;
            }
            if (r == 0) break;
            got += size_t(r);
        }
        out.resize(got);
        return 0;
    }
};

// Where the image's stored data are: in the document, or in the content
// stream for an inline image.
int32_t Locate(PdfHandle *handle, const PageWalk &walk, const DrawnImage &image, ForeignPage &out) {
    out.isInline = image.isInline;
    if (image.isInline) {
        if (image.buffer < 0) {
            SetReason(handle, "its inline image's data were let go");
            return ERR_BAD_FORMAT;
        }
        const std::string &buffer = walk.content.buffers[size_t(image.buffer)];
        out.inlineData = buffer.substr(image.dataAt, image.dataEnd - image.dataAt);
        const Value *contents = walk.attributes.dict.Get("Contents");
        if (contents && contents->IsRef()) out.imageObject = contents->ref.number;
        if (out.inlineData.size() > size_t(INT32_MAX)) {
            SetReason(handle, "its image data are too large");
            return ERR_BAD_FORMAT;
        }
        return 0;
    }
    PdfObject object;
    int32_t status = LoadObject(handle, image.object, object);
    if (status != 0) return status;
    if (!object.isStream) {
        SetReason(handle, "its image object %d is no stream", image.object);
        return ERR_BAD_FORMAT;
    }
    out.imageObject = object.number;
    // An encrypted document's data are decrypted first, by a stage of their own.
    if ((status = StreamDecryption(handle, object, out.decrypt)) != 0) return status;
    out.dataStart = object.data.start;
    out.dataLength = object.data.length;
    return 0;
}

// JBIG2 and CCITT data TIFF cannot carry, decoded whole into rows of the
// codec's bits, each then turned into the bit the page delivers.
int32_t DecodeWhole(PdfHandle *handle, ForeignPage &out) {
    ImageKind &kind = out.kind;
    std::string stored;
    if (out.isInline) {
        stored = out.inlineData;
    } else {
        PdfObject object;
        int32_t status = LoadObject(handle, out.imageObject, object);
        if (status == 0) status = ReadStreamRaw(handle, object, MaxHeldImageBytes, stored);
        if (status != 0) return status;
    }
    int32_t status = DecodeSteps(handle, kind.steps, 0, kind.steps.size() - 1, stored, MaxHeldImageBytes,
                                 out.decrypt ? &*out.decrypt : nullptr);
    if (status != 0) return status;
    BilevelImage image;
    std::string reason;
    if (kind.whole == WholeDecode::Jbig2) {
        std::string globals;
        if (kind.globalsObject != 0) {
            PdfObject object;
            if (LoadObject(handle, kind.globalsObject, object) != 0 || !object.isStream ||
                DecodeStream(handle, object, MaxHeldImageBytes, globals) != 0) {
                ResetReason(handle);
                SetReason(handle, "its /JBIG2Globals stream cannot be read");
                return ERR_BAD_FORMAT;
            }
        }
        status = DecodeJbig2(stored, globals, kind.width, kind.height, MaxHeldDecoderBytes, image, reason);
    } else {
        status = DecodeFax(stored, kind.fax, kind.width, kind.height, MaxHeldDecoderBytes, image, reason);
    }
    if (status != 0) {
        SetReason(handle, "%s", reason.c_str());
        return status;
    }
    // Each byte's bits through the look: as coded, turned over, or all one value.
    uint8_t zero = kind.codecZero ? 0xFF : 0x00, one = kind.codecOne ? 0xFF : 0x00;
    for (char &c : image.rows) {
        auto b = uint8_t(c);
        c = char((b & one) | (~b & zero));
    }
    out.heldRows = std::move(image.rows);
    out.held = true;
    std::string &notes = kind.notes;
    auto add = [&notes](const std::string &note) { notes += (notes.empty() ? "" : "; ") + note; };
    if (image.rowsDecoded < kind.height)
        add("only " + std::to_string(image.rowsDecoded) + " of its " + std::to_string(kind.height) + " rows are in its data");
    if (image.warnings > 0)
        add("the decoder found " + std::to_string(image.warnings) + (image.warnings == 1 ? " fault" : " faults") +
            " in its data (" + image.firstWarning + ")");
    return 0;
}

std::string RoleText(const ImageEntry &entry) {
    switch (entry.role) {
    case ImageRole::SoftMask: return "the soft mask (/SMask) of image " + std::to_string(entry.drawn);
    case ImageRole::Mask: return "the mask (/Mask) of image " + std::to_string(entry.drawn);
    default: return {};
    }
}

// What the page (or, for one image opened by its index, the image) holds
// besides what is delivered.
std::string PageDescription(const PageContent &content, const DrawnImage &image, const ImageKind &kind, const ImageEntry *entry) {
    std::string text;
    auto add = [&text](const std::string &part) {
        if (part.empty()) return;
        if (!text.empty()) text += "; ";
        text += part;
    };
    if (entry) {
        add(RoleText(*entry));
    } else {
        if (content.imagesDrawn > 1) add(std::to_string(content.imagesDrawn) + " images, the largest delivered");
        if (content.text && content.drawing) add("also text and vector drawing");
        else if (content.text) add("also text");
        else if (content.drawing) add("also vector drawing");
    }
    if (image.inAnnotation) add("drawn by an annotation's appearance");
    if (image.noEnd) add("its inline image has no EI: its data run to the end of the content");
    add(kind.notes);
    return text;
}

// Everything about one drawn image: described, located, its filters'
// stages, decoded whole where it must be, placed.
int32_t PlanImage(PdfHandle *handle, const PageWalk &walk, const DrawnImage &image, const ImageEntry *entry,
                  ForeignPage &out) {
    out = ForeignPage{};
    out.mediaWidth = walk.mediaWidth;
    int32_t status = Locate(handle, walk, image, out);
    if (status != 0) return status;
    DataFirstBytes first(handle, out);
    status = DescribeImage(handle, image, out.kind, &first);
    if (status != 0) return status;
    ImageKind &kind = out.kind;

    if (kind.whole != WholeDecode::None) {
        if ((status = DecodeWhole(handle, out)) != 0) return status;
    } else {
        // Inline data, and data decrypted first, lose their run-length
        // encoding with the other filters.
        if ((out.isInline || out.decrypt) && kind.runLength) kind.removed = kind.steps.size(), kind.runLength = false;
        if (!out.isInline && !out.decrypt) {
            // One transport encoding before the kept compression (or alone)
            // is removed while reading, as the driver's own pages are read.
            bool streamed = kind.removed == 1 && !kind.jpx && !kind.rows &&
                            (kind.steps.size() == 1 || kind.compression != tiff::CompressionNone || kind.runLength) &&
                            (kind.steps[0].name == "ASCIIHexDecode" || kind.steps[0].name == "ASCII85Decode");
            if (streamed) {
                out.transport = kind.steps[0].name == "ASCIIHexDecode" ? EncodingHex : EncodingA85;
                kind.removed = 0;
            }
        }
        if ((status = ImageStagesOf(handle, kind, out, kind.removed, out.decode, &out.decodeOrigins)) != 0)
            return status;
        if (kind.rows) {
            DecodeStep rows{StageKind::Rows};
            rows.rows = kind.rows;
            out.decode.push_back(rows);
            out.decodeOrigins.push_back(RowsOrigin);
        }
        if (kind.jpx) {
            std::string bytes;
            if ((status = first.Get(kind, JpxHeaderBytes, bytes)) != 0) return status;
            if ((status = ApplyJpxHeader(handle, bytes, kind)) != 0) return status;
        }
    }

    // Geometry: where the image is drawn, on the page as it is shown.
    int32_t rotate = RotationOf(walk.attributes.rotate);
    out.orientation = PlacedOrientation(image.placement, rotate);
    PlacedResolution resolution = ResolutionOfPlacement(image.placement, kind.width, kind.height);
    if (resolution.x > 0 && resolution.y > 0) {
        out.xResolution = resolution.x;
        out.yResolution = resolution.y;
    } else {
        // Not placed at a size: the MediaBox rule.
        int32_t r = out.mediaWidth > 0 ? int32_t(int64_t(kind.width) * 72 / out.mediaWidth) : 300;
        out.xResolution = out.yResolution = r > 0 ? r : 300;
    }
    out.description = PageDescription(walk.content, image, kind, entry);
    return 0;
}

// The page filter the reader keeps for a TIFF compression value.
PageFilter FilterOfCompression(int32_t compression, bool runLength) {
    switch (compression) {
    case tiff::CompressionCcittRle: return FilterCcittRle;
    case tiff::CompressionG3: return FilterG3;
    case tiff::CompressionG4: return FilterG4;
    case tiff::CompressionLzw: return FilterLZW;
    case tiff::CompressionJpeg: return FilterDCT;
    case tiff::CompressionDeflate: return FilterFlate;
    case tiff::CompressionJpeg2000: return FilterJPX;
    default: return runLength ? FilterRunLength : FilterNone;
    }
}

// Fills a page record being opened from a parsed image.
int32_t FillRecord(PdfPage *page, ForeignPage &parsed) {
    PdfHandle *handle = page->handle;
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
    if (kind.ink.inkSet != 0 || !kind.profile.empty() || kind.hasWhitePoint || kind.decodedFrom != 0) {
        page->extras = new PageExtras;
        page->extras->ink = kind.ink;
        page->extras->profile = kind.profile;
        page->extras->hasWhitePoint = kind.hasWhitePoint;
        std::copy(std::begin(kind.whitePoint), std::end(kind.whitePoint), page->extras->whitePoint);
        page->extras->decodedFrom = kind.decodedFrom;
    }
    const std::string *memory = parsed.held ? &parsed.heldRows : parsed.isInline ? &parsed.inlineData : nullptr;
    if (memory) {
        if (memory->size() > size_t(INT32_MAX)) {
            SetReason(handle, "its image data are too large");
            return ERR_BAD_FORMAT;
        }
        if (!page->imageData.Allocate(uint32_t(std::max<size_t>(memory->size(), 1)))) return ERR_NO_MEMORY;
        std::copy(memory->begin(), memory->end(), page->imageData.get());
        page->encoding = EncodingMemory;
        page->memoryData = page->imageData.get();
        page->memoryLeft = page->dataLength = int32_t(memory->size());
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
    // Flate data delivered as stored are counted as they pass: data that
    // end early cannot be told by their length, as uncompressed ones can.
    if (kind.compression == tiff::CompressionDeflate) {
        int32_t status = FlateCheckStart(page, SampleBytes(kind), RowBytes(kind));
        if (status != 0) return status;
    }
    // The filters before the kept compression, removed as the host reads;
    // data that do not even begin as they say are refused now.
    if (!parsed.decode.empty()) {
        int32_t status = PageDecoderStart(page, parsed.decode);
        if (status != 0) return status;
        if ((status = PageDecoderProbe(page)) != 0) {
            const DecodeChain &chain = page->decoder->chain;
            size_t origin = chain.faultStep < parsed.decodeOrigins.size() ? parsed.decodeOrigins[chain.faultStep] : RowsOrigin;
            // The row stage makes no fault of the data's own: the stages before it name theirs.
            if (chain.fault != DecodeFault::None && (origin == DecryptionOrigin || origin < kind.steps.size())) {
                const char *name = origin == DecryptionOrigin ? "Crypt" : kind.steps[origin].name.c_str();
                SetReason(handle, chain.fault == DecodeFault::Corrupt ? "its image data are corrupt (/%s)"
                                                                     : "its image data decode to more than the image can need (/%s)",
                          name);
            }
            return status;
        }
    }
    return 0;
}

} // namespace

int32_t ForeignPageParse(PdfHandle *handle, int32_t pageNumber, ForeignPage &out) {
    out = ForeignPage{};
    PageWalk walk;
    int32_t status = WalkPage(handle, pageNumber, false, walk);
    if (status != 0) return status;
    const DrawnImage *main = Largest(walk.content);
    if (!main) {
        // An XObject that could not be read may have been the image: its reason says why.
        const char *what = walk.content.text ? "the page holds text but no image" : "the page holds no image";
        if (walk.content.unread.empty()) SetReason(handle, "%s", what);
        else SetReason(handle, "%s (%s)", what, walk.content.unread.c_str());
        return ERR_BAD_FORMAT;
    }
    return PlanImage(handle, walk, *main, nullptr, out);
}

int32_t GeneralPageParse(PdfPage *page, int32_t pageNumber) {
    ForeignPage parsed;
    int32_t status = ForeignPageParse(page->handle, pageNumber, parsed);
    return status != 0 ? status : FillRecord(page, parsed);
}

int32_t PageImageCount(PdfHandle *handle, int32_t pageNumber) {
    PageWalk walk;
    int32_t status = WalkPage(handle, pageNumber, false, walk);
    if (status != 0) return status;
    return int32_t(ImagesOf(handle, walk.content).size());
}

int32_t PageImageParse(PdfPage *page, int32_t pageNumber, int32_t index) {
    PdfHandle *handle = page->handle;
    PageWalk walk;
    int32_t status = WalkPage(handle, pageNumber, true, walk);
    if (status != 0) return status;
    std::vector<ImageEntry> entries = ImagesOf(handle, walk.content);
    if (index < 0 || size_t(index) >= entries.size()) {
        SetReason(handle, "the page holds %zu images; there is no image %d", entries.size(), int(index));
        return ERR_NO_PAGE;
    }
    ForeignPage parsed;
    const ImageEntry &entry = entries[size_t(index)];
    status = PlanImage(handle, walk, entry.image, &entry, parsed);
    return status != 0 ? status : FillRecord(page, parsed);
}

} // namespace zorare
