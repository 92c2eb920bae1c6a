// Page and document tags beyond the catalogue's variants.

#include "pageout.h"

#include <cmath>
#include <vector>

namespace {

int32_t SetLongTag(TagList *list, int32_t id, int32_t value) {
    int32_t status = 0;
    Tag *tag = FindOrAddTag(list, id, TAGTYPE_LONG, status);
    // When there is no tag to set, status holds the reason FindOrAddTag gave.
    return tag ? TagSetValue(tag, value) : status;
}

// Numbers as rationals exact to a thousandth.
int32_t SetRationalTag(TagList *list, int32_t id, const std::vector<double> &values) {
    int32_t status = 0;
    Tag *tag = FindOrAddTag(list, id, TAGTYPE_RATIONAL, status);
    if (!tag) return status;
    std::vector<uint32_t> pairs;
    for (double v : values) {
        // Negative values become 0 and large ones stop at 4e9, which keeps the conversion to 32
        // bits in range. A width of 595.276 points is stored as 595276/1000.
        double scaled = std::round(std::max(v, 0.0) * 1000);
        pairs.push_back(uint32_t(std::min(scaled, 4e9)));
        pairs.push_back(1000);
    }
    // The count is in rationals, not in 32-bit numbers: a page size has two values but four
    // entries in pairs.
    status = TagSetCount(tag, int32_t(values.size()));
    return status ? status : TagSetValues(tag, 0, TAGTYPE_RATIONAL, int32_t(values.size()), pairs.data());
}

int32_t SetBytesTag(TagList *list, int32_t id, const std::string &bytes) {
    int32_t status = 0;
    Tag *tag = FindOrAddTag(list, id, TAGTYPE_ASCII, status);
    if (!tag) return status;
    status = TagSetCount(tag, int32_t(bytes.size()));
    // An empty text still gets its tag with a count of 0; only the copying of bytes is skipped.
    return status || bytes.empty() ? status : TagSetValues(tag, 0, TAGTYPE_ASCII, int32_t(bytes.size()), bytes.data());
}

} // namespace

int32_t WritePageExtras(const Page &page, const PageImage &image, const LayoutOptions &layout) {
    TagList *list = page.Tags();
    const PageKindTags &x = image.extras;
    // Each later step runs only while status is 0, so the first failure skips the rest and is what
    // the caller gets. Tags set before it stay in the list.
    int32_t status = SetLongTag(list, TAG_PAGE_PLACEMENT, 1);
    if (status == 0 && layout.pageSize)
        status = SetRationalTag(list, TAG_PAGE_SIZE, {layout.pageWidth, layout.pageHeight});
    // Settings that equal their default, such as PAGE_FIT_INTO, zero borders or predictor 1, write
    // no tag.
    if (status == 0 && layout.fit != PAGE_FIT_INTO) status = SetLongTag(list, TAG_PAGE_FIT, layout.fit);
    if (status == 0 && (layout.borderH > 0 || layout.borderV > 0))
        status = SetRationalTag(list, TAG_PAGE_BORDER, {layout.borderH, layout.borderV});
    if (status == 0 && x.predictor != 1) status = SetLongTag(list, TIFFTAG_PREDICTOR, x.predictor);
    if (status == 0 && x.extraSamples) {
        status = SetLongTag(list, TIFFTAG_EXTRASAMPLES, x.extraSamples);
        if (status == 0) status = SetLongTag(list, TAG_IMAGE_BYTES, x.imageBytes);
        // BitsPerSample gets a second value: the alpha's.
        Tag *bits = TagListFind(list, TIFFTAG_BITSPERSAMPLE);
        int32_t alphaBits = x.alphaBits;
        if (status == 0) status = bits ? TagSetValues(bits, 1, TAGTYPE_LONG, 1, &alphaBits) : TAGERR_MISSING;
    }
    if (status == 0 && !x.icc.empty()) status = SetBytesTag(list, TIFFTAG_ICCPROFILE, x.icc);
    if (status == 0 && !x.decode.empty()) {
        Tag *decode = FindOrAddTag(list, 433, TAGTYPE_RATIONAL, status);
        // The vector holds numerators and denominators in turn, so half its size is the number of
        // rationals.
        if (decode) status = TagSetValues(decode, 0, TAGTYPE_RATIONAL, int32_t(x.decode.size() / 2), x.decode.data());
    }
    // Element 1 is the denominator of x, which cannot be 0 in a real rational, so 0 there serves
    // as the mark for no white point.
    if (status == 0 && x.whitePoint[1] != 0) {
        Tag *white = FindOrAddTag(list, TIFFTAG_WHITEPOINT, TAGTYPE_RATIONAL, status);
        if (white) status = TagSetValues(white, 0, TAGTYPE_RATIONAL, 2, x.whitePoint);
    }
    return status;
}

int32_t WriteDocumentTags(const DriverDocument &doc, const DocumentOptions &options) {
    TagList *list = Ops().ZorAreDocTags(doc.handle());
    // The table refers to the options' strings instead of copying them; it is used only during
    // this call, while options is alive.
    const struct {
        int32_t id;
        const std::optional<std::string> &text;
    } texts[] = {{TAG_INFO_TITLE, options.title},     {TAG_INFO_AUTHOR, options.author},
                 {TAG_INFO_SUBJECT, options.subject}, {TAG_INFO_KEYWORDS, options.keywords},
                 {TAG_INFO_CREATOR, options.creator}, {TAG_INFO_CREATION_DATE, options.creationDate}};
    // An option that was not given writes no tag, while one given as an empty text still does. The
    // first failure ends the loop and returns its status.
    for (const auto &t : texts)
        if (t.text)
            if (int32_t status = SetBytesTag(list, t.id, *t.text)) return status;
    return options.id ? SetLongTag(list, TAG_DOCUMENT_ID, 1) : 0;
}

ShownSize ShownPageSize(const PageImage &image, const LayoutOptions &layout) {
    const PageTags &t = image.tags;
    // A zero denominator gives 0, which the lines below replace: x falls back to 300 and y to x.
    auto dpi = [](const uint32_t r[2]) { return r[1] ? double(r[0]) / r[1] : 0.0; };
    double xd = dpi(t.xResolution), yd = dpi(t.yResolution);
    if (!(xd > 0)) xd = 300;
    if (!(yd > 0)) yd = xd;
    // Orientations 5 to 8 turn the image by a quarter, so its rows become columns when shown.
    bool across = t.orientation >= 5 && t.orientation <= 8;
    // Each resolution stays with its own stored direction when the sides swap. An image of 3000 by
    // 4000 pixels at 300x600 shows as 720 by 480 points upright, and as 480 by 720 with
    // orientation 6.
    ShownSize s{(across ? t.height : t.width) * 72.0 / (across ? yd : xd),
                (across ? t.width : t.height) * 72.0 / (across ? xd : yd)};
    if (layout.pageSize) {
        // The page's given sides; a free side follows the image (at most its size).
        if (layout.pageWidth > 0) s.width = layout.pageWidth;
        if (layout.pageHeight > 0) s.height = layout.pageHeight;
    } else {
        // Borders enlarge the page only when it follows the image, once on each of two opposite
        // sides: 10 points add 20. A given page size already includes them.
        s.width += 2 * layout.borderH;
        s.height += 2 * layout.borderV;
    }
    return s;
}
