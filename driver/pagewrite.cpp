// Page writer: the page, content, length, image and palette objects of a
// new page, around the host's compressed data, which pass through unchanged.

#include <array>
#include <cstdio>
#include <limits>

#include "driver.h"
#include "pageformat.h"
#include "textformat.h"
#include "tiffnumbers.h"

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

    const ImageDictionary *dict = DictionaryFor(compression, samples, bits, photometric);
    PageSize size{};
    if (!dict || width <= 0 || height <= 0 || resolution[1] == 0 ||
        !Scale(width, height, resolution[0], resolution[1], size))
        return ERR_BAD_FORMAT;

    handle->writing = true;
    page->dataWritten = StreamOpen;
    page->width = width;
    page->height = height;
    page->samplesPerPixel = samples;
    page->bitsPerSample = bits;
    page->photometric = photometric;
    page->compression = compression;
    page->resolution = size.resolution;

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

} // namespace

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
    out.Text("\nendstream\nendobj\n");
    out.Begin(handle->nextObject);
    out.Text("%d 0 obj\n%ld\nendobj\n", handle->nextObject, long(page->dataLength));
    out.Number(handle->nextObject + 1);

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

int32_t PageClose(PdfPage *page) {
    int32_t status = PageFinish(page);
    PageRelease(page);
    return status < 0 ? status : 0;
}

int32_t PaletteFromColorMap(PdfPage *page) {
    int32_t count = 0;
    TagGetCount(page->colorMapTag, &count);
    if (count % 3 != 0) return 0;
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
    return 0;
}

} // namespace zorare
