// Page writer: the page, content, length, image and palette objects of a
// new page, around the host's compressed data, which pass through unchanged.

#include "pagewrite.h"

#include <zlib.h>

#include <array>
#include <cstdio>
#include <limits>
#include <string>

#include "../base/stream.h"
#include "../base/textformat.h"
#include "../base/tiffnumbers.h"
#include "pageformat.h"
#include "pagekind.h"

namespace zorare {

namespace {

using enum PageWriting;

enum class Space { Gray, Rgb, Indexed };
constexpr int32_t NoDecodeParms = 1; // a K value no CCITT dictionary uses

// One image XObject dictionary: the filter, the bits per component, the
// colour space and, for CCITT data, the K of its decode parameters.
struct ImageDictionary {
    const char *filter;
    int32_t bits;
    Space space;
    int32_t k;
};

constexpr ImageDictionary CcittK0{"CCITTFaxDecode", 1, Space::Gray, 0};
constexpr ImageDictionary CcittG4{"CCITTFaxDecode", 1, Space::Gray, -1};
constexpr ImageDictionary LzwRgb{"LZWDecode", 8, Space::Rgb, NoDecodeParms};
constexpr ImageDictionary LzwIndexed8{"LZWDecode", 8, Space::Indexed, NoDecodeParms};
constexpr ImageDictionary LzwGray8{"LZWDecode", 8, Space::Gray, NoDecodeParms};
constexpr ImageDictionary LzwIndexed4{"LZWDecode", 4, Space::Indexed, NoDecodeParms};
constexpr ImageDictionary LzwGray4{"LZWDecode", 4, Space::Gray, NoDecodeParms};
constexpr ImageDictionary LzwGray1{"LZWDecode", 1, Space::Gray, NoDecodeParms};
constexpr ImageDictionary DctGray{"DCTDecode", 8, Space::Gray, NoDecodeParms};
constexpr ImageDictionary DctRgb{"DCTDecode", 8, Space::Rgb, NoDecodeParms};

// The dictionary for a Compression value, or none for values the driver does
// not write (only 3, 4, 5 and 6 are in its catalogue).
const ImageDictionary *DictionaryFor(int32_t compression, int32_t samples, int32_t bits, int32_t photometric) {
    bool palette = photometric == tiff::PhotometricPalette;
    switch (compression) {
    case tiff::CompressionG3:
        return &CcittK0;
    case tiff::CompressionG4:
        return &CcittG4;
    case tiff::CompressionLzw:
        if (samples > 1) return &LzwRgb;
        if (bits == 8) return palette ? &LzwIndexed8 : &LzwGray8;
        if (bits == 4) return palette ? &LzwIndexed4 : &LzwGray4;
        return &LzwGray1;
    case tiff::CompressionJpeg:
        return samples == 1 && !palette ? &DctGray : &DctRgb;
    default:
        return nullptr;
    }
}

bool WritesPalette(const PdfPage *page) { return page->compression == tiff::CompressionLzw && page->photometric == tiff::PhotometricPalette; }

struct PageSize {
    int32_t resolution; // d, pixels per inch in both directions
    int32_t width;      // W, points
    int32_t height;     // H, points
};

// The scale rule, for a page size that 32-bit numbers can write. Width and
// height are at least 1 and the denominator is not 0.
bool Scale(int64_t width, int64_t height, uint32_t numerator, uint32_t denominator, PageSize &size) {
    ZorArePlacement placed = ZorArePlace(width, height, numerator / denominator);
    constexpr int64_t Max = std::numeric_limits<int32_t>::max();
    if (placed.width > Max || placed.height > Max) return false;
    size = {int32_t(placed.resolution), int32_t(placed.width), int32_t(placed.height)};
    return true;
}

void WriteImageDictionary(ObjectWriter &out, const PdfPage *page, const ImageDictionary &dict, int32_t g, int32_t n) {
    std::array<char, 64> space{};
    if (dict.space == Space::Indexed)
        FormatText(space.data(), space.size(), "[/Indexed /DeviceRGB %d %d 0 R]", dict.bits == 4 ? 15 : 255, g + 5);
    else
        FormatText(space.data(), space.size(), "%s", dict.space == Space::Rgb ? "/DeviceRGB" : "/DeviceGray");
    std::array<char, 64> parms{};
    if (dict.k != NoDecodeParms)
        FormatText(parms.data(), parms.size(), "/DecodeParms <</K %d /Columns %d >>\n", dict.k, page->width);
    out.Text(ImageObjectFormat, g + 3, n, dict.filter, page->width, page->height, dict.bits, space.data(), parms.data(),
             g + 4);
}

// The general templates of pages beyond the catalogue's variants. The page
// object puts its MediaBox before its resources, so that the reader's fast
// path, which takes only the eleven variants' objects, never takes it.
constexpr char KindPageFormat[] = "%d 0 obj\n<</Type /Page\n/Parent %d 0 R\n/MediaBox [ 0 0 %s %s ]\n%s"
                                  "/Resources<</XObject<</Im%d %d 0 R>>\n/ProcSet [ /PDF /%s ]>>\n/Contents %d 0 R\n>>\n"
                                  "endobj\n";
constexpr char KindContentFormat[] = "q\n%s %s %s %s %s %s cm\n/Im%d Do\nQ\n";
// Object, width, height, bits, colour space, decode line, filter, decode
// parameters line, soft mask line, length object.
constexpr char KindImageFormat[] = "%d 0 obj\n<</Type /XObject\n/Subtype /Image\n/Width %d\n/Height %d\n"
                                   "/BitsPerComponent %d\n/ColorSpace %s\n%s/Filter /%s\n%s%s/Length %d 0 R>>\nstream\n";
constexpr char StreamEndText[] = "\nendstream\nendobj\n";
constexpr char LengthObjectFormat[] = "%d 0 obj\n%ld\nendobj\n";

const char *KindFilter(int32_t compression) {
    switch (compression) {
    case tiff::CompressionG3:
    case tiff::CompressionG4: return "CCITTFaxDecode";
    case tiff::CompressionLzw: return "LZWDecode";
    case tiff::CompressionJpeg: return "DCTDecode";
    default: return "FlateDecode";
    }
}

const char *DeviceSpace(int32_t colours) { return colours == 4 ? "DeviceCMYK" : colours == 3 ? "DeviceRGB" : "DeviceGray"; }

// The /DecodeParms line of image data of colours samples of bits each.
std::string KindParms(const PageKind &kind, int32_t colours, int32_t bits) {
    std::array<char, 160> text{};
    if (kind.compression == tiff::CompressionG3 || kind.compression == tiff::CompressionG4)
        FormatText(text.data(), text.size(), "/DecodeParms <</K %d /Columns %d%s>>\n",
                   kind.compression == tiff::CompressionG4 ? -1 : 0, kind.width, kind.blackIs1 ? " /BlackIs1 true" : "");
    else if (kind.predictor != tiff::PredictorNone)
        FormatText(text.data(), text.size(), "/DecodeParms <</Predictor %d /Colors %d /BitsPerComponent %d /Columns %d>>\n",
                   kind.predictor, colours, bits, kind.width);
    return text.data();
}

std::string KindColourSpace(const PageKind &kind) {
    std::array<char, 160> text{};
    switch (kind.colour) {
    case KindColour::Lab:
        FormatText(text.data(), text.size(), "[/Lab <</WhitePoint [%s %s %s] /Range [-128 127 -128 127]>>]",
                   RealText(kind.whitePoint[0]).c_str(), RealText(kind.whitePoint[1]).c_str(),
                   RealText(kind.whitePoint[2]).c_str());
        return text.data();
    case KindColour::Indexed: {
        std::array<char, 40> base{};
        if (kind.iccObject) FormatText(base.data(), base.size(), "[/ICCBased %d 0 R]", kind.iccObject);
        else FormatText(base.data(), base.size(), "/DeviceRGB");
        FormatText(text.data(), text.size(), "[/Indexed %s %d %d 0 R]", base.data(), kind.paletteEntries - 1,
                   kind.paletteObject);
        return text.data();
    }
    default:
        if (kind.iccObject) FormatText(text.data(), text.size(), "[/ICCBased %d 0 R]", kind.iccObject);
        else FormatText(text.data(), text.size(), "/%s", DeviceSpace(kind.colours));
        return text.data();
    }
}

std::string DecodeLine(const std::vector<double> &decode) {
    if (decode.empty()) return {};
    std::string line = "/Decode [";
    for (size_t i = 0; i < decode.size(); ++i) line += (i ? " " : "") + RealText(decode[i]);
    return line + "]\n";
}

// An ICC profile as a stream object of its own, Flate-compressed; later
// pages of the same profile share it.
void WriteIccProfile(ObjectWriter &out, PageKind &kind) {
    DocWriteState &state = WriteStateOf(out.handle);
    if (state.iccObject != 0 && state.icc == kind.icc) {
        kind.iccObject = state.iccObject;
        return;
    }
    uLongf size = compressBound(uLong(kind.icc.size()));
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef *>(packed.data()), &size, reinterpret_cast<const Bytef *>(kind.icc.data()),
                  uLong(kind.icc.size()), Z_BEST_COMPRESSION) != Z_OK) {
        out.status = ERR_NO_MEMORY;
        return;
    }
    packed.resize(size);
    int32_t n = out.handle->nextObject;
    int32_t components = kind.colour == KindColour::Indexed ? 3 : kind.colours;
    out.Begin(n);
    out.Text("%d 0 obj\n<</N %d\n/Alternate /%s\n/Filter /FlateDecode\n/Length %d>>\nstream\n", n, components,
             DeviceSpace(components), int32_t(packed.size()));
    out.Bytes(packed.data(), int32_t(packed.size()));
    out.Text(StreamEndText);
    out.Number(n + 1);
    if (!out.Ok()) return;
    kind.iccObject = n;
    state.icc = kind.icc;
    state.iccObject = n;
}

// Ends the colour image's stream and its length object, and opens the soft
// mask's: the data written from now on are the alpha's.
void BeginMask(ObjectWriter &out, PdfPage *page) {
    PageKind &kind = *page->kind;
    PdfHandle *handle = page->handle;
    out.Text(StreamEndText);
    out.Begin(handle->nextObject);
    out.Text(LengthObjectFormat, handle->nextObject, long(page->dataLength));
    int32_t mask = handle->nextObject + 1;
    out.Begin(mask);
    std::string matte;
    if (kind.alpha == tiff::ExtraSampleAssociatedAlpha) {
        matte = "/Matte [";
        for (int32_t c = 0; c < kind.colours; ++c) matte += c ? " 0" : "0";
        matte += "]\n";
    }
    out.Text(KindImageFormat, mask, kind.width, kind.height, kind.alphaBits, "/DeviceGray", matte.c_str(),
             KindFilter(kind.compression), KindParms(kind, 1, kind.alphaBits).c_str(), "", mask + 1);
    out.Number(mask + 1);
    kind.inMask = true;
}

// The objects of a page beyond the catalogue's variants, up to the first
// byte of its image data: its ICC profile and palette, the page, its content
// and the image dictionary.
int32_t BeginKindPage(PdfPage *page, PageKind &kind, const PageSize &scaled) {
    PdfHandle *handle = page->handle;
    Layout layout;
    if (kind.placed) {
        if (!PlaceImage(kind.layout, layout)) return ERR_BAD_FORMAT;
    } else {
        layout.mediaWidth = scaled.width;
        layout.mediaHeight = scaled.height;
        layout.matrix[0] = scaled.width;
        layout.matrix[3] = scaled.height;
    }
    DocWriteState &state = WriteStateOf(handle);
    handle->writing = true;
    page->dataWritten = StreamOpen;
    state.version = std::max(state.version, kind.version);

    ObjectWriter out{handle};
    if (!kind.icc.empty()) WriteIccProfile(out, kind);
    if (kind.colour == KindColour::Indexed) {
        kind.paletteObject = handle->nextObject;
        out.Begin(kind.paletteObject);
        out.Text("%d 0 obj\n<</Length %d>>\nstream\n", kind.paletteObject, 3 * kind.paletteEntries);
        out.Bytes(kind.palette, 3 * kind.paletteEntries);
        out.Text(StreamEndText);
        out.Number(kind.paletteObject + 1);
    }
    if (!out.Ok()) return out.status;

    int32_t g = handle->nextObject;
    int32_t n = handle->pageCount;
    TagSetValues(handle->pageObjects, page->pageNumber, TAGTYPE_LONG, 1, &g);
    std::array<char, 32> rotate{};
    if (layout.rotate) FormatText(rotate.data(), rotate.size(), "/Rotate %d\n", layout.rotate);
    const char *procSet = kind.colour == KindColour::Indexed ? "ImageI" : kind.colours > 1 ? "ImageC" : "ImageB";
    out.Begin(g);
    out.Text(KindPageFormat, g, PageTreeObject, RealText(layout.mediaWidth).c_str(),
             RealText(layout.mediaHeight).c_str(), rotate.data(), n, g + 3, procSet, g + 1);

    std::string m[6];
    for (int i = 0; i < 6; ++i) m[i] = RealText(layout.matrix[i]);
    out.Begin(g + 1);
    out.Text(ContentObjectFormat, g + 1, g + 2);
    int contentLength = FormatText(nullptr, 0, KindContentFormat, m[0].c_str(), m[1].c_str(), m[2].c_str(),
                                   m[3].c_str(), m[4].c_str(), m[5].c_str(), n);
    out.Text(KindContentFormat, m[0].c_str(), m[1].c_str(), m[2].c_str(), m[3].c_str(), m[4].c_str(), m[5].c_str(), n);
    out.Text("endstream\nendobj\n");
    out.Begin(g + 2);
    out.Text(LengthObjectFormat, g + 2, long(contentLength - 1));

    std::array<char, 24> mask{};
    if (kind.alpha) FormatText(mask.data(), mask.size(), "/SMask %d 0 R\n", g + 5);
    out.Begin(g + 3);
    out.Text(KindImageFormat, g + 3, kind.width, kind.height, kind.bits, KindColourSpace(kind).c_str(),
             DecodeLine(kind.decode).c_str(), KindFilter(kind.compression),
             KindParms(kind, kind.colours, kind.bits).c_str(), mask.data(), g + 4);
    out.Number(g + 4);
    return out.status;
}

// Reads the page's attributes from its tags and writes objects g to g + 3, up
// to the first byte of image data. A page that cannot be written is refused
// before anything is written, and stays unwritten.
int32_t BeginPage(PdfPage *page) {
    PdfHandle *handle = page->handle;
    Tag *const scalars[] = {page->widthTag,      page->lengthTag,       page->samplesTag,
                            page->bitsTag,       page->compressionTag,  page->photometricTag};
    int32_t values[6] = {};
    for (size_t i = 0; i < 6; ++i)
        if (int32_t status = TagGetValue(scalars[i], &values[i])) return status;
    uint32_t resolution[2] = {};
    if (int32_t status = TagGetValues(page->xResolutionTag, 0, TAGTYPE_RATIONAL, 1, resolution)) return status;
    auto [width, height, samples, bits, compression, photometric] = values;

    PageSize size{};
    if (width <= 0 || height <= 0 || resolution[1] == 0 || !Scale(width, height, resolution[0], resolution[1], size))
        return ERR_BAD_FORMAT;
    PageKind kind;
    bool extended = false;
    if (!ReadPageKind(page, values, resolution, kind, extended)) return ERR_BAD_FORMAT;
    const ImageDictionary *dict = extended ? nullptr : DictionaryFor(compression, samples, bits, photometric);
    if (!extended && !dict) return ERR_BAD_FORMAT;

    page->width = width;
    page->height = height;
    page->samplesPerPixel = samples;
    page->bitsPerSample = bits;
    page->photometric = photometric;
    page->compression = compression;
    page->resolution = size.resolution;
    if (extended) {
        // A begin that failed before leaves its kind: this one replaces it.
        delete page->kind;
        page->kind = new PageKind(std::move(kind));
        return BeginKindPage(page, *page->kind, size);
    }

    handle->writing = true;
    page->dataWritten = StreamOpen;

    int32_t g = handle->nextObject;
    int32_t n = handle->pageCount;
    // The page tree lists the object this page really got, also when pages
    // were opened together and are written one after another.
    TagSetValues(handle->pageObjects, page->pageNumber, TAGTYPE_LONG, 1, &g);
    ObjectWriter out{handle};
    out.Begin(g);
    out.Text(PageObjectFormat, g, PageTreeObject, n, g + 3, samples > 1 ? "ImageC" : "ImageB", size.width, size.height, g + 1);

    out.Begin(g + 1);
    out.Text(ContentObjectFormat, g + 1, g + 2);
    int contentLength = FormatText(nullptr, 0, ContentTextFormat, size.width, size.height, n);
    out.Text(ContentTextFormat, size.width, size.height, n);
    out.Text("endstream\nendobj\n");

    out.Begin(g + 2);
    // The content's last line feed ends the line before "endstream"; it is not counted.
    out.Text("%d 0 obj\n%ld\nendobj\n", g + 2, long(contentLength - 1));

    out.Begin(g + 3);
    WriteImageDictionary(out, page, *dict, g, n);
    out.Number(g + 4);
    return out.status;
}

// The handle's palette from the page's ColorMap (TIFF's 16-bit entries, all
// reds, then greens, then blues); a map that is no three equal parts leaves
// it as it is.
void PaletteFromColorMap(PdfPage *page) {
    int32_t count = 0;
    TagGetCount(page->colorMapTag, &count);
    if (count % 3 != 0) return;
    int32_t channel = count / 3;
    // Entries beyond the 256 of the palette are left out.
    int32_t entries = channel < PaletteBytes / 3 ? channel : PaletteBytes / 3;
    for (int32_t c = 0; c < 3; ++c) {
        for (int32_t j = 0; j < entries; ++j) {
            uint16_t value = 0;
            if (TagGetValues(page->colorMapTag, c * channel + j, TAGTYPE_SHORT, 1, &value) == 0)
                page->handle->palette[3 * j + c] = uint8_t(value >> 8);
        }
    }
}

} // namespace

DocWriteState &WriteStateOf(PdfHandle *handle) {
    if (!handle->docWrite) handle->docWrite = new DocWriteState{};
    return *handle->docWrite;
}

int32_t PageWrite(PdfPage *page, const void *data, int32_t count) {
    PdfHandle *handle = page->handle;
    if (count < 0 || (count > 0 && !data)) return ERR_BAD_PARAMETER;
    // A page read from the document takes no data: it would go over the document.
    if (!(page->openFlags & PageCreateFlags) || page->dataWritten == Finished) return ERR_ACCESS;
    if (page->dataWritten == Unwritten) {
        int32_t status = BeginPage(page);
        if (status < 0) return status;
    }
    // Offsets are 32-bit: the document cannot grow beyond 2 GiB.
    if (int64_t(handle->position) + count > std::numeric_limits<int32_t>::max()) return ERR_WRITE;
    PageKind *kind = page->kind;
    if (kind && kind->alpha) {
        // The colour image's bytes, then the alpha's in the soft mask.
        auto *bytes = static_cast<const uint8_t *>(data);
        int32_t left = count;
        if (!kind->inMask) {
            int32_t image = std::min(left, kind->imageBytes - page->dataLength);
            if (image > 0) {
                int32_t status = StreamWrite(handle, bytes, image);
                if (status < 0) return status;
                page->dataLength += image;
                bytes += image;
                left -= image;
            }
            if (left > 0) {
                ObjectWriter out{handle};
                BeginMask(out, page);
                if (!out.Ok()) return out.status;
            }
        }
        if (left > 0) {
            int32_t status = StreamWrite(handle, bytes, left);
            if (status < 0) return status;
            kind->maskLength += left;
        }
        return count;
    }
    int32_t status = StreamWrite(handle, data, count);
    if (status < 0) return status;
    page->dataLength += count;
    return count;
}

int32_t PageFinish(PdfPage *page) {
    PdfHandle *handle = page->handle;
    if (page->dataWritten == Unwritten) {
        // A new page that never got data leaves the page tree, which would
        // otherwise name an object that does not exist.
        if ((page->openFlags & PageCreateFlags) && page->pageNumber == handle->pageCount && handle->pageCount > 0) {
            --handle->pageCount;
            TagSetCount(handle->pageObjects, handle->pageCount + 1);
            page->pageNumber = 0;
        }
        return 0;
    }
    if (page->dataWritten != StreamOpen) return 0;
    page->dataWritten = Finished;

    ObjectWriter out{handle};
    if (page->kind && page->kind->alpha) {
        // A mask never begun (the host wrote no alpha bytes) is still ended.
        if (!page->kind->inMask) BeginMask(out, page);
        out.Text(StreamEndText);
        out.Begin(handle->nextObject);
        out.Text(LengthObjectFormat, handle->nextObject, long(page->kind->maskLength));
        out.Number(handle->nextObject + 1);
        return out.status;
    }
    out.Text(StreamEndText);
    out.Begin(handle->nextObject);
    out.Text(LengthObjectFormat, handle->nextObject, long(page->dataLength));
    out.Number(handle->nextObject + 1);
    if (page->kind) return out.status; // its palette went before the page

    // The palette comes from the ColorMap only for a palette object that is written.
    if (WritesPalette(page) && out.Ok()) {
        out.Begin(handle->nextObject);
        PaletteFromColorMap(page);
        int32_t bytes = page->bitsPerSample == 4 ? 48 : PaletteBytes;
        out.Text("%d 0 obj\n<</Length %d>>\nstream\n", handle->nextObject, bytes);
        out.Bytes(handle->palette, bytes);
        out.Text("\nendstream\nendobj\n");
        out.Number(handle->nextObject + 1);
    }
    return out.status;
}

} // namespace zorare
