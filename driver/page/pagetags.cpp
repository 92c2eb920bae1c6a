// Page tags: the TIFF-style tag list that describes a page, and the palette
// of an indexed image.

#include "pagetags.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "../base/stream.h"
#include "../base/tiffnumbers.h"
#include "../pdf/objectwindow.h"
#include "colourtags.h"
#include "pagedecoder.h"
#include "pageforeign.h"

namespace zorare {

namespace {

constexpr int32_t ColorMapValues8 = 768; // 256 entries of three 16-bit channels
constexpr int32_t ColorMapValues4 = 48;  // 16 entries
constexpr int32_t PaletteEntriesMax = PaletteBytes / 3;
constexpr size_t PaletteWindowBytes = 255;

struct Description {
    int32_t compression;
    int32_t photometric;
};

// TIFF Compression and PhotometricInterpretation of a page, from its filter.
// Other producers' pages: the general parser chose the photometric value.
Description DescribeParsed(const PdfPage *page) {
    using namespace tiff;
    switch (page->filter) {
    case FilterCcittRle: return {CompressionCcittRle, page->photometric};
    case FilterG3: return {CompressionG3, page->photometric};
    case FilterG4: return {CompressionG4, page->photometric};
    case FilterDCT: return {CompressionJpeg, page->photometric};
    case FilterLZW: return {CompressionLzw, page->photometric};
    case FilterFlate: return {CompressionDeflate, page->photometric};
    case FilterJPX: return {CompressionJpeg2000, page->photometric};
    default: return {CompressionNone, page->photometric}; // run-length data are decoded while read
    }
}

Description Describe(const PdfPage *page) {
    using namespace tiff;
    if (page->described) return DescribeParsed(page);
    switch (page->filter) {
    case FilterG3:
        return {CompressionG3, PhotometricMinIsWhite};
    case FilterG4:
        return {CompressionG4, PhotometricMinIsWhite};
    case FilterDCT:
        return {CompressionJpeg, page->samplesPerPixel > 1 ? PhotometricColourJpeg : PhotometricMinIsBlack};
    case FilterLZW:
        return {CompressionLzw, page->samplesPerPixel > 1    ? PhotometricRgb
                                : page->paletteEntries > 1 ? PhotometricPalette
                                                           : PhotometricMinIsBlack};
    case FilterRunLength: // the reader removes the run-length encoding
        return {CompressionNone, page->handle->foreign ? PhotometricMinIsBlack : PhotometricMinIsWhite};
    default:
        return {CompressionNone, page->samplesPerPixel > 1  ? PhotometricRgb
                                 : page->bitsPerSample > 1 ? PhotometricMinIsBlack
                                                           : PhotometricMinIsWhite};
    }
}

// Creates a tag, keeps it in the page's field and appends it to the page's list.
int32_t AddTag(PdfPage *page, Tag *PdfPage::*field, int32_t number, int32_t type) {
    page->*field = TagCreate(number, type, 0);
    return TagListAdd(page->tags, page->*field);
}

int32_t AddScalar(PdfPage *page, Tag *PdfPage::*field, int32_t number, int32_t type, int32_t value) {
    int32_t status = AddTag(page, field, number, type);
    if (status == 0) TagSetValue(page->*field, value);
    return status;
}

// The ColorMap values: all reds, then all greens, then all blues, each palette
// byte times 257.
void FillColorMap(PdfPage *page) {
    // Other producers' palettes may have 1 or 2 bits too: 2^bits entries.
    int32_t count = page->described && page->bitsPerSample >= 1 && page->bitsPerSample <= 8 ? 3 << page->bitsPerSample
                    : page->bitsPerSample == 4                                                ? ColorMapValues4
                                                                                              : ColorMapValues8;
    TagSetCount(page->colorMapTag, count);
    int32_t channel = count / 3;
    int32_t entries = std::min(page->paletteEntries, channel);
    const uint8_t *palette = page->handle->palette;
    for (int32_t c = 0; c < 3; ++c) {
        for (int32_t i = 0; i < entries; ++i) {
            uint16_t value = uint16_t(palette[3 * i + c] * 257);
            TagSetValues(page->colorMapTag, c * channel + i, TAGTYPE_SHORT, 1, &value);
        }
    }
}



enum class TableEncoding { Plain, Hex, A85 };

using PaletteWindow = TextWindow<PaletteWindowBytes>;

int32_t ReadPaletteWindow(PdfHandle *handle, int32_t objectNumber, PaletteWindow &window) {
    int32_t offset = 0;
    if (ObjectOffset(handle, objectNumber, &offset) != 0) return ERR_BAD_FORMAT;
    ReadWindow(handle, offset, window, PaletteWindowBytes, PaletteWindowBytes);
    return 0;
}

// The encoding of a lookup table: its /Filter, a name or an array of one
// name; false for any filter but the two transport encodings.
bool TableEncodingOf(const Value *filter, TableEncoding &encoding) {
    encoding = TableEncoding::Plain;
    if (!filter) return true;
    const Value &name = filter->IsArray() && filter->Size() == 1 ? (*filter)[0] : *filter;
    if (name.IsName("ASCII85Decode") || name.IsName("A85"))
        encoding = TableEncoding::A85;
    else if (name.IsName("ASCIIHexDecode") || name.IsName("AHx"))
        encoding = TableEncoding::Hex;
    else
        return false;
    return true;
}

// Reads the lookup table into the handle's palette; the stream is positioned
// by the caller's wrapper afterwards.
int32_t LoadTable(PdfPage *page) {
    PdfHandle *handle = page->handle;
    int32_t entries = page->paletteEntries;
    if (entries <= 0) return 0;
    if (entries > PaletteEntriesMax) return ERR_BAD_FORMAT; // an Indexed space holds at most 256
    PaletteWindow window;
    if (ReadPaletteWindow(handle, page->paletteObject, window) != 0) return ERR_BAD_FORMAT;
    // The keys are the stream's own dictionary's, before "stream".
    std::string_view text = window.text();
    WindowObject table = ParseWindowObject(text);
    if (table.result != ParseResult::Ok || !table.value.IsDict() || !table.after.IsKeyword("stream"))
        return ERR_BAD_FORMAT;
    const Value *lengthValue = table.value.Get("Length");
    if (!lengthValue) return ERR_BAD_FORMAT;
    int32_t length = CountOf(lengthValue);
    if (lengthValue->IsRef()) {
        // An indirect length: the number that the object it names holds.
        PaletteWindow lengthWindow;
        if (ReadPaletteWindow(handle, lengthValue->ref.number, lengthWindow) != 0) return ERR_BAD_FORMAT;
        WindowObject held = ParseWindowObject(lengthWindow.text());
        if (held.result != ParseResult::Ok) return ERR_BAD_FORMAT;
        length = CountOf(&held.value);
    }

    TableEncoding encoding;
    if (!TableEncodingOf(table.value.Get("Filter"), encoding)) return ERR_BAD_FORMAT;
    int32_t dataAt = window.At(StreamDataStart(text, table.after.end));
    // A table whose length runs past the end of the document is refused, as
    // image data are: past the length found at the open, and past the
    // stream's present end (pages appended since lie beyond the first).
    if (length < 0) return ERR_BAD_FORMAT;
    int64_t tableEnd = int64_t(dataAt) + length;
    if (tableEnd > handle->documentLength) {
        int32_t size = StreamSeek(handle, 0, ORIGIN_END);
        if (size < 0 || tableEnd > size) return ERR_BAD_FORMAT;
    }
    if (StreamSeek(handle, dataAt, ORIGIN_START) < 0) return ERR_BAD_FORMAT;

    int32_t need = 3 * entries;
    if (encoding == TableEncoding::Plain) {
        if (length < need) return ERR_BAD_FORMAT;
        return StreamRead(handle, handle->palette, need) == 0 ? 0 : ERR_BAD_FORMAT;
    }
    int32_t remaining = length;
    int32_t got = DecodeTransport(handle, encoding == TableEncoding::Hex ? StageKind::Hex : StageKind::A85,
                                  handle->palette, need, &remaining);
    // A table that decodes to fewer bytes than its entries is as short as a plain one.
    return got == need ? 0 : ERR_BAD_FORMAT;
}

// The tags of colour beyond the basic ones (inks, the white point of CIELab
// samples, an ICC profile) and what the data were decoded from.
int32_t AddExtraTags(PdfPage *page) {
    const PageExtras *x = page->extras;
    if (!x) return 0;
    if (int32_t status = AddColourTags(page->tags, x->ink, {})) return status;
    if (x->hasWhitePoint) {
        // Chromaticities as rationals of a denominator that keeps four places.
        constexpr uint32_t Scale = 10000;
        uint32_t values[4] = {uint32_t(x->whitePoint[0] * Scale + 0.5), Scale, uint32_t(x->whitePoint[1] * Scale + 0.5), Scale};
        Tag *white = TagCreate(tiff::TagWhitePoint, TAGTYPE_RATIONAL, 0);
        if (int32_t status = TagListAdd(page->tags, white)) return status;
        if (int32_t status = TagSetValues(white, 0, TAGTYPE_RATIONAL, 2, values)) return status;
    }
    if (!x->profile.empty())
        if (int32_t status = AddColourTags(page->tags, ColourTags{}, x->profile)) return status;
    if (x->decodedFrom != 0) {
        Tag *tag = TagCreate(TAG_PAGE_DECODED_FROM, TAGTYPE_LONG, 0);
        if (int32_t status = TagListAdd(page->tags, tag)) return status;
        if (int32_t status = TagSetValue(tag, x->decodedFrom)) return status;
    }
    return 0;
}

// The page's tags in their order; the first failing status of the tag library.
// The tags only other producers' pages need, each only where it says
// something: Group 3 options, the predictor of LZW or Deflate data, and
// what else the page holds.
int32_t AddParsedTags(PdfPage *page) {
    if (!page->described) return 0;
    if (page->filter == FilterG3 && page->t4Options > 0) // 0, plain 1-D coding, is what readers assume
        if (int32_t status = AddScalar(page, &PdfPage::t4OptionsTag, tiff::TagT4Options, TAGTYPE_LONG, page->t4Options))
            return status;
    if (page->predictor > 0)
        if (int32_t status = AddScalar(page, &PdfPage::predictorTag, tiff::TagPredictor, TAGTYPE_SHORT, page->predictor))
            return status;
    if (int32_t status = AddExtraTags(page)) return status;
    size_t length = strnlen(page->description, sizeof page->description);
    if (length == 0) return 0;
    if (int32_t status = AddTag(page, &PdfPage::descriptionTag, tiff::TagImageDescription, TAGTYPE_ASCII)) return status;
    if (int32_t status = TagSetCount(page->descriptionTag, int32_t(length + 1))) return status;
    return TagSetValues(page->descriptionTag, 0, TAGTYPE_ASCII, int32_t(length + 1), page->description);
}

int32_t BuildTags(PdfPage *page) {
    Description description = Describe(page);
    page->photometric = description.photometric;
    struct Scalar {
        Tag *PdfPage::*field;
        int32_t number;
        int32_t PdfPage::*value;
    };
    static constexpr Scalar Leading[] = {
        {&PdfPage::orientationTag, tiff::TagOrientation, &PdfPage::orientation},
        {&PdfPage::bitsTag, tiff::TagBitsPerSample, &PdfPage::bitsPerSample},
        {&PdfPage::samplesTag, tiff::TagSamplesPerPixel, &PdfPage::samplesPerPixel},
        {&PdfPage::widthTag, tiff::TagImageWidth, &PdfPage::width},
        {&PdfPage::lengthTag, tiff::TagImageLength, &PdfPage::height},
    };
    for (const Scalar &tag : Leading)
        if (int32_t status = AddScalar(page, tag.field, tag.number, TAGTYPE_LONG, page->*tag.value)) return status;
    if (int32_t status = AddScalar(page, &PdfPage::compressionTag, tiff::TagCompression, TAGTYPE_LONG, description.compression))
        return status;
    if (int32_t status = AddTag(page, &PdfPage::xResolutionTag, tiff::TagXResolution, TAGTYPE_RATIONAL)) return status;
    if (int32_t status = AddTag(page, &PdfPage::yResolutionTag, tiff::TagYResolution, TAGTYPE_RATIONAL)) return status;
    uint32_t resolution[2] = {uint32_t(page->resolution), 1};
    uint32_t yResolution[2] = {uint32_t(page->described ? page->yResolution : page->resolution), 1};
    TagSetValues(page->xResolutionTag, 0, TAGTYPE_RATIONAL, 1, resolution);
    TagSetValues(page->yResolutionTag, 0, TAGTYPE_RATIONAL, 1, yResolution);
    if (int32_t status = AddScalar(page, &PdfPage::photometricTag, tiff::TagPhotometric, TAGTYPE_SHORT, page->photometric))
        return status;
    if (int32_t status = AddTag(page, &PdfPage::colorMapTag, tiff::TagColorMap, TAGTYPE_SHORT)) return status;
    if (page->paletteEntries > 0) {
        FillColorMap(page);
        if (int32_t status = AddScalar(page, &PdfPage::fillOrderTag, tiff::TagFillOrder, TAGTYPE_LONG, 1)) return status;
    }
    if (int32_t status = AddScalar(page, &PdfPage::planarTag, tiff::TagPlanarConfiguration, TAGTYPE_LONG, 1))
        return status;
    return AddParsedTags(page);
}

} // namespace

int32_t PageBuildTags(PdfPage *page) { return BuildTags(page); }

int32_t PaletteLoad(PdfPage *page) {
    PdfHandle *handle = page->handle;
    int32_t before = StreamSeek(handle, 0, ORIGIN_CURRENT);
    int32_t status = LoadTable(page);
    if (before >= 0) StreamSeek(handle, before, ORIGIN_START);
    return status;
}

} // namespace zorare
