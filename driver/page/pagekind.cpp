// The kinds of new pages beyond the catalogue's eleven variants, read from
// the page's tags at the first write and checked before anything is written.

#include "pagekind.h"

#include <cmath>

#include "../base/tiffnumbers.h"
#include "pagelimits.h"

namespace zorare {

namespace {

using namespace tiff;

// CIE D50, the white point libtiff and ICC take when a TIFF gives none.
constexpr double D50[3] = {0.9642, 1.0, 0.8249};

// The versions of PDF that introduced what a page may need.
constexpr int32_t VersionFlate = 2;      // FlateDecode, predictors
// Each constant is the digit after "1." in a PDF version, so std::max over them in ReadPageKind
// yields the lowest version that covers every feature used.
constexpr int32_t VersionIccBased = 3;
constexpr int32_t VersionSoftMask = 4;
constexpr int32_t VersionSixteenBits = 5;

Tag *PageTag(PdfPage *page, int32_t id) { return TagListFind(page->tags, id); }

// A null tag and a failing count both read as 0, so callers can pass PageTag's result straight in
// and test only the number.
int32_t TagCount(Tag *tag) {
    int32_t count = 0;
    if (!tag || TagGetCount(tag, &count) != 0) return 0;
    return count;
}

// Value index of a LONG or SHORT tag; fallback when it is absent or empty.
int32_t KindValue(PdfPage *page, int32_t id, int32_t fallback, int32_t index = 0) {
    Tag *tag = PageTag(page, id);
    int32_t value = 0;
    // A value that can't be read counts as absent, so the caller can't tell a broken tag from a
    // missing one.
    if (!tag || TagGetValues(tag, index, TAGTYPE_LONG, 1, &value) != 0) return fallback;
    return value;
}

// count RATIONAL values of a tag as numbers; false when the tag has fewer or
// a denominator is 0.
bool Rationals(Tag *tag, int32_t count, double *out) {
    for (int32_t i = 0; i < count; ++i) {
        uint32_t r[2] = {};
        // The denominator is checked before the division. Earlier elements of out may already be
        // written when this fails, so callers must use out only after true.
        if (!tag || TagGetValues(tag, i, TAGTYPE_RATIONAL, 1, r) != 0 || r[1] == 0) return false;
        out[i] = double(r[0]) / double(r[1]);
    }
    return true;
}

bool KindBits(int32_t bits) { return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16; }

// The layouts the eleven variants come in, as the writer has always taken
// them: any other is the general templates' (or refused there).
bool ElevenVariantShape(int32_t samples, int32_t bits, int32_t compression, int32_t photometric) {
    if (photometric == PhotometricSeparated || photometric == PhotometricCieLab || photometric == PhotometricIccLab)
        return false;
    switch (compression) {
    case CompressionG3:
    case CompressionG4: return photometric != PhotometricMinIsBlack; // its 1 bits black: /BlackIs1
    case CompressionJpeg: return samples != 4;
    // For example, one sample of 4 bits or three of 8 stay here, while one sample of 2 bits or
    // three of 16 make the page extended.
    case CompressionLzw:
        return (bits == 1 || bits == 4 || bits == 8) && (samples <= 1 || (samples == 3 && bits == 8));
    default: return false;
    }
}

// Tags whose presence asks for more than the eleven variants hold.
bool AsksForMore(PdfPage *page) {
    // An ExtraSamples value of 0 doesn't count as a request, and neither does a Decode or profile
    // tag without values; TAG_IMAGE_BYTES counts by mere presence.
    return KindValue(page, TagPredictor, PredictorNone) != PredictorNone ||
           KindValue(page, TagExtraSamples, 0) != 0 || TagCount(PageTag(page, TagDecode)) > 0 ||
           TagCount(PageTag(page, TagInterColorProfile)) > 0 || PageTag(page, TAG_IMAGE_BYTES) != nullptr;
}

// Sets the colour kind and its number of components, or returns false to refuse the page.
// colourSamples excludes alpha, and compression, bits and alpha must already be set in kind.
bool ReadColour(PdfPage *page, int32_t photometric, int32_t colourSamples, PageKind &kind) {
    const bool coded = kind.compression == CompressionLzw || kind.compression == CompressionDeflate ||
                       kind.compression == CompressionAdobeDeflate;
    // Fax data carry their polarity in blackIs1. Returning here keeps them from also getting the
    // inverted decode array at the end, which would turn the image over twice.
    if (kind.compression == CompressionG3 || kind.compression == CompressionG4) {
        if (kind.bits != 1 || colourSamples != 1 || kind.alpha) return false;
        if (photometric != PhotometricMinIsWhite && photometric != PhotometricMinIsBlack) return false;
        kind.blackIs1 = photometric == PhotometricMinIsBlack;
        kind.colour = KindColour::Gray;
        kind.colours = 1;
        return true;
    }
    // The component count alone picks the colour here; photometric isn't consulted.
    if (kind.compression == CompressionJpeg) {
        if (kind.bits != 8 || kind.alpha) return false;
        if (colourSamples == 1) kind.colour = KindColour::Gray;
        else if (colourSamples == 3) kind.colour = KindColour::Rgb;
        else if (colourSamples == 4) kind.colour = KindColour::Cmyk;
        else return false;
        kind.colours = colourSamples;
        return true;
    }
    if (!coded || !KindBits(kind.bits)) return false;
    switch (photometric) {
    case PhotometricMinIsWhite:
    case PhotometricMinIsBlack: kind.colour = KindColour::Gray, kind.colours = 1; break;
    case PhotometricRgb:
    case PhotometricColourJpeg: kind.colour = KindColour::Rgb, kind.colours = 3; break;
    case PhotometricSeparated: kind.colour = KindColour::Cmyk, kind.colours = 4; break;
    case PhotometricIccLab: kind.colour = KindColour::Lab, kind.colours = 3; break;
    case PhotometricPalette: kind.colour = KindColour::Indexed, kind.colours = 1; break;
    default: return false;
    }
    // An extra sample that isn't declared as alpha ends up here: RGB with four samples and
    // ExtraSamples 0 gives colourSamples 4 against 3 and is refused.
    if (colourSamples != kind.colours) return false;
    if (kind.colour == KindColour::Lab && kind.bits < 8) return false;
    if (kind.colour == KindColour::Indexed) {
        if (kind.bits > 8) return false;
        // The colour map holds all reds, then all greens, then all blues, so its length must be a
        // multiple of 3.
        int32_t count = TagCount(page->colorMapTag);
        if (count < 3 || count % 3 != 0) return false;
        int32_t channel = count / 3;
        // Limited by what the tag holds, what the bits can index and what the palette array has
        // room for, so neither the read nor the write runs past its end.
        int32_t entries = std::min(channel, std::min(1 << kind.bits, PaletteBytes / 3));
        for (int32_t c = 0; c < 3; ++c)
            for (int32_t j = 0; j < entries; ++j) {
                uint16_t value = 0;
                TagGetValues(page->colorMapTag, c * channel + j, TAGTYPE_SHORT, 1, &value);
                // Planar 16-bit values become interleaved bytes by keeping the high byte. With 256
                // values per channel, green of entry 2 is read at 258 and stored at palette[7].
                kind.palette[3 * j + c] = uint8_t(value >> 8);
            }
        kind.paletteEntries = entries;
    }
    // Grey stored MinIsWhite shows turned over.
    if (kind.colour == KindColour::Gray && photometric == PhotometricMinIsWhite) kind.decode = {1, 0};
    return true;
}

// Runs after ReadColour, because the checks on the decode array, profile and white point depend on
// the colour and component count it sets.
bool ReadExtras(PdfPage *page, PageKind &kind) {
    const bool coded = kind.compression != CompressionG3 && kind.compression != CompressionG4 &&
                       kind.compression != CompressionJpeg;
    kind.predictor = KindValue(page, TagPredictor, PredictorNone);
    bool png = kind.predictor >= PredictorPngFirst && kind.predictor <= PredictorPngLast;
    if (kind.predictor != PredictorNone && (!coded || (kind.predictor != PredictorHorizontal && !png))) return false;

    if (Tag *decode = PageTag(page, TagDecode); TagCount(decode) > 0) {
        int32_t count = TagCount(decode);
        // One minimum and maximum per component, so RGB needs 6 values. An explicit array replaces
        // the {1, 0} that ReadColour sets for MinIsWhite grey.
        if (count != 2 * kind.colours) return false;
        kind.decode.assign(size_t(count), 0);
        if (!Rationals(decode, count, kind.decode.data())) return false;
    }
    if (Tag *icc = PageTag(page, TagInterColorProfile); TagCount(icc) > 0) {
        int32_t count = TagCount(icc);
        // The size is checked before the buffer is allocated. Lab takes no profile, as its colour
        // is defined by the white point instead.
        if (count > MaxIccBytes || kind.colour == KindColour::Lab) return false;
        kind.icc.assign(size_t(count), '\0');
        if (TagGetValues(icc, 0, TAGTYPE_ASCII, count, kind.icc.data()) != 0) return false;
        // The profile's colour space (its header's bytes 16 to 19) must be the image's.
        const char *space = kind.colour == KindColour::Cmyk ? "CMYK" : kind.colour == KindColour::Gray ? "GRAY" : "RGB ";
        // The length test comes first because an ICC header is 128 bytes long. An indexed image is
        // compared with "RGB ", since its palette entries have three components.
        if (kind.icc.size() < 128 || kind.icc.compare(16, 4, space) != 0) return false;
    }
    if (kind.colour == KindColour::Lab) {
        double xy[2] = {};
        if (Tag *white = PageTag(page, TagWhitePoint); TagCount(white) >= 2) {
            // y must be above 0 because it divides below, and x + y at most 1 keeps Z from going
            // negative.
            if (!Rationals(white, 2, xy) || !(xy[1] > 0) || !(xy[0] + xy[1] <= 1)) return false;
            // Chromaticity x, y becomes XYZ with Y = 1: x 0.3457 and y 0.3585 give about 0.9643,
            // 1, 0.8251.
            kind.whitePoint[0] = xy[0] / xy[1];
            kind.whitePoint[1] = 1;
            kind.whitePoint[2] = (1 - xy[0] - xy[1]) / xy[1];
        } else {
            std::copy(std::begin(D50), std::end(D50), kind.whitePoint);
        }
    }
    if (kind.alpha) {
        int32_t bitsValues = TagCount(page->bitsTag);
        // Alpha is the last sample, so its depth is the last BitsPerSample value: 8, 8, 8, 16
        // gives 16. A single value applies to alpha too.
        kind.alphaBits = bitsValues >= 2 ? KindValue(page, TagBitsPerSample, 0, bitsValues - 1) : kind.bits;
        // With alpha this tag is required: when it is missing, the fallback 0 is refused on the
        // next line.
        kind.imageBytes = KindValue(page, TAG_IMAGE_BYTES, 0);
        if (!KindBits(kind.alphaBits) || kind.imageBytes <= 0) return false;
    }
    return true;
}

void ReadPlacement(PdfPage *page, const int32_t (&values)[6], const uint32_t (&resolution)[2], PageKind &kind) {
    LayoutRequest &l = kind.layout;
    l.width = values[0];
    l.height = values[1];
    l.xResolution = double(resolution[0]) / double(resolution[1]);
    double y = 0;
    // A missing, unreadable or zero vertical resolution falls back to the horizontal one.
    l.yResolution = Rationals(page->yResolutionTag, 1, &y) && y > 0 ? y : l.xResolution;
    l.orientation = KindValue(page, TagOrientation, 1);
    double size[2] = {}, border[2] = {};
    // Read into a local first, so the layout keeps its defaults unless both numbers are readable.
    if (Tag *pageSize = PageTag(page, TAG_PAGE_SIZE); TagCount(pageSize) >= 2 && Rationals(pageSize, 2, size)) {
        l.pageSize = true;
        l.pageWidth = size[0];
        l.pageHeight = size[1];
    }
    l.fit = KindValue(page, TAG_PAGE_FIT, PAGE_FIT_INTO);
    if (Tag *b = PageTag(page, TAG_PAGE_BORDER); TagCount(b) >= 2 && Rationals(b, 2, border)) {
        l.borderH = border[0];
        l.borderV = border[1];
    }
}

} // namespace

// Tells whether a placed page comes out the same as under the plain scale rule, in which case
// placement alone doesn't make it extended. A page without placement always qualifies.
bool ScaleRuleGivesLayout(const PageKind &kind) {
    if (!kind.placed) return true;
    const LayoutRequest &l = kind.layout;
    // Orientation values outside 1 to 8 pass as upright.
    if (l.orientation >= 2 && l.orientation <= 8) return false;
    if ((l.pageSize && (l.pageWidth > 0 || l.pageHeight > 0)) || l.borderH != 0 || l.borderV != 0) return false;
    double d = l.xResolution;
    // Both resolutions must be the same whole number. The bounds also make the conversion to
    // int64_t and the divisions by dpi below well defined.
    if (l.yResolution != d || d != std::floor(d) || d < ZORARE_POINTS_PER_INCH || d > 1e9) return false;
    int64_t dpi = int64_t(d), w = int64_t(l.width) * ZORARE_POINTS_PER_INCH, h = int64_t(l.height) * ZORARE_POINTS_PER_INCH;
    // Each side must be a whole number of points and at least an inch. At 300 dpi, 2550 pixels
    // give 183600 / 300 = 612 and pass; 2551 leave a remainder of 72 and fail.
    return w % dpi == 0 && h % dpi == 0 && w / dpi >= ZORARE_POINTS_PER_INCH && h / dpi >= ZORARE_POINTS_PER_INCH;
}

// False refuses the page. True with extended unset means one of the eleven variants, and then only
// the basic fields and the placement in kind are filled.
bool ReadPageKind(PdfPage *page, const int32_t (&values)[6], const uint32_t (&resolution)[2], PageKind &kind,
                  bool &extended) {
    auto [width, height, samples, bits, compression, photometric] = values;
    kind.width = width;
    kind.height = height;
    kind.bits = bits;
    kind.compression = compression;
    kind.placed = KindValue(page, TAG_PAGE_PLACEMENT, 0) == 1;
    if (kind.placed) ReadPlacement(page, values, resolution, kind);
    // The layout must be read before this, since ScaleRuleGivesLayout works from kind.layout.
    extended = !ElevenVariantShape(samples, bits, compression, photometric) || AsksForMore(page) ||
               !ScaleRuleGivesLayout(kind);
    if (!extended) return true;

    int32_t extra = KindValue(page, TagExtraSamples, 0);
    if (TagCount(PageTag(page, TagExtraSamples)) > 1) return false;
    if (extra != 0 && extra != ExtraSampleAssociatedAlpha && extra != ExtraSampleUnassociatedAlpha) return false;
    // Keeps the ExtraSamples value itself, so associated and unassociated alpha stay
    // distinguishable; 0 means none.
    kind.alpha = extra;
    if (!ReadColour(page, photometric, samples - (kind.alpha ? 1 : 0), kind) || !ReadExtras(page, kind)) return false;

    // Each feature can only raise the version, so the order of these tests doesn't matter.
    if (compression == CompressionDeflate || compression == CompressionAdobeDeflate || kind.predictor != PredictorNone)
        kind.version = std::max(kind.version, VersionFlate);
    if (!kind.icc.empty()) kind.version = std::max(kind.version, VersionIccBased);
    if (kind.alpha) kind.version = std::max(kind.version, VersionSoftMask);
    if (kind.bits == 16 || kind.alphaBits == 16) kind.version = std::max(kind.version, VersionSixteenBits);
    return true;
}

} // namespace zorare
