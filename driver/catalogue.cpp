// Format catalogue: the image types and compressions the driver writes, and
// the tag values that describe each variant.

#include "catalogue.h"

#include "driver.h"
#include "tiffnumbers.h"
#include "tmicom.h"

namespace zorare {

namespace catalogue {

using namespace tiff;

namespace {

// Format name and file name pattern, each ending in a NUL; read as one text
// it is the format name alone.
constexpr char FormatNames[] = "ADOBE (*.PDF)\0*.pdf";
// A \0 escape swallows up to two octal digits that follow it, so a pattern starting with 0 to 7
// would lose characters. Here the sizes agree: 14 + 6 = 20 bytes, both NULs included.
static_assert(sizeof FormatNames == sizeof "ADOBE (*.PDF)" + sizeof "*.pdf");

constexpr int32_t RequiredMajor = 1;
constexpr int32_t RequiredMinor = 110;

// FormatFill compares these codes whole, so a code that differs in a single bit counts as unknown
// and gets the bilevel values.
constexpr int32_t TypeBinary = 0x00800000;
constexpr int32_t TypeGray4 = 0x03000000;
constexpr int32_t TypeGray8 = 0x07000000;
constexpr int32_t TypePalette4 = 0x03200000;
constexpr int32_t TypePalette8 = 0x07200000;
constexpr int32_t TypeColor24 = 0x07300000;

// What an image type changes in the values of a variant.
struct TypeValues {
    int32_t typeCode;
    int32_t samplesPerPixel;
    int32_t bitsPerSample;
    int32_t photometric;    // with any compression but LZW
    int32_t photometricLzw; // with LZW
};
// Any other type code (bilevel) keeps the defaults.
constexpr TypeValues TypeTable[] = {
    {TypeGray4, 1, 4, PhotometricMinIsBlack, PhotometricMinIsBlack},
    {TypePalette4, 1, 4, PhotometricPalette, PhotometricPalette},
    {TypeGray8, 1, 8, PhotometricMinIsBlack, PhotometricMinIsBlack},
    {TypePalette8, 1, 8, PhotometricPalette, PhotometricPalette},
    {TypeColor24, 3, 8, PhotometricColourJpeg, PhotometricRgb},
};

// Finds the pair by tag number, so the order of the table is free, but the pairs must already be
// copied in. A tag that is not among them is ignored without an error.
void SetTag(FormatValues *values, int32_t tag, int32_t value) {
    for (int32_t i = 0; i < FormatTagCount; ++i)
        if (values->pairs[i].tag == tag) values->pairs[i].value = value;
}

} // namespace

// The number after each type code must equal the compressions listed behind it (3 for Binary), and
// rowCount the number of rows. The leading :: is needed because this variable hides the type of
// the same name.
constexpr ::FormatCatalogue FormatCatalogue = {
    .header = 21,
    .names = FormatNames,
    .format = FORMAT_PDF,
    .word4 = 1,
    .word5 = 1,
    .rowCount = 6,
    .rows =
        {
            {1, "Binary", TypeBinary, 3,
             {{"CCITT Group 4", CompressionG4}, {"CCITT Group 3", CompressionG3}, {"LZW", CompressionLzw}}},
            {1, "4 bit Gray", TypeGray4, 1, {{"LZW", CompressionLzw}}},
            {1, "8 bit Gray", TypeGray8, 2, {{"JPEG", CompressionJpeg}, {"LZW", CompressionLzw}}},
            {1, "4 bit Palette", TypePalette4, 1, {{"LZW", CompressionLzw}}},
            {1, "8 bit Palette", TypePalette8, 2, {{"JPEG", CompressionJpeg}, {"LZW", CompressionLzw}}},
            {1, "24 bit color", TypeColor24, 2, {{"JPEG", CompressionJpeg}, {"LZW", CompressionLzw}}},
        },
};

// FormatFill replaces the values of the named tags for each variant; 1685, 1687 and 1688 keep the
// 1 given here.
constexpr FormatTagTable FormatTags = {
    FormatTagCount,
    {
        {TagCompression, CompressionG4},
        {1687, 1},
        {1688, 1},
        {1685, 1},
        {TagSamplesPerPixel, 1},
        {TagBitsPerSample, 1},
        {TagFillOrder, 1},
        {TagPhotometric, PhotometricMinIsWhite},
        {TagPlanarConfiguration, 1},
    },
};
// FormatFill stores its pairs without a bounds check, so their number is held to the limit at
// compile time.
static_assert(FormatTagCount <= FORMAT_VALUES_MAX);

// Works in layers: the table's pairs, then the bilevel values, then the matching TypeTable row.
// TypeColor24 with LZW thus ends with 3 samples of 8 bits and PhotometricRgb, with JPEG the same
// but PhotometricColourJpeg. The compression is passed on without checking that the catalogue
// offers it for that type.
int32_t FormatFill(const FormatVariant *variant, int32_t, FormatValues *values) {
    if (!variant || !values) return ERR_BAD_PARAMETER;
    values->count = FormatTags.count;
    for (int32_t i = 0; i < FormatTagCount; ++i) values->pairs[i] = FormatTags.pairs[i];

    const bool lzw = variant->compression == CompressionLzw;
    SetTag(values, TagCompression, variant->compression);
    SetTag(values, TagSamplesPerPixel, 1);
    SetTag(values, TagBitsPerSample, 1);
    SetTag(values, TagFillOrder, 1);
    SetTag(values, TagPlanarConfiguration, 1);
    // Stands for bilevel only; a matching row below overwrites it, so this must come before the
    // loop.
    SetTag(values, TagPhotometric, lzw ? PhotometricMinIsBlack : PhotometricMinIsWhite);
    for (const TypeValues &type : TypeTable) {
        if (type.typeCode != variant->typeCode) continue;
        SetTag(values, TagSamplesPerPixel, type.samplesPerPixel);
        SetTag(values, TagBitsPerSample, type.bitsPerSample);
        SetTag(values, TagPhotometric, lzw ? type.photometricLzw : type.photometric);
    }
    return 0;
}

} // namespace catalogue

// A failed version check is reported as 0 with a count of zero, so the caller sees no formats
// rather than an error.
int32_t FormatCount(int32_t a, int32_t b, uint16_t *countOut) {
    int32_t status = VersionCheck(catalogue::RequiredMajor, catalogue::RequiredMinor, catalogue::FormatNames);
    if (countOut) *countOut = 0;
    if (status < 0) return 0;
    return FormatTableCount(a, b, countOut, 1, &catalogue::FormatCatalogue);
}

// Unlike FormatCount, this returns the negative status of a failed version check. Both outputs are
// emptied first, so they hold no stale name or values then.
int32_t FormatName(int32_t a, int32_t b, int32_t c, char *nameOut, FormatValues *valuesOut) {
    int32_t status = VersionCheck(catalogue::RequiredMajor, catalogue::RequiredMinor, catalogue::FormatNames);
    if (valuesOut) valuesOut->count = 0;
    if (nameOut) *nameOut = '\0';
    if (status < 0) return status;
    return FormatTableName(a, b, c, nameOut, valuesOut, 1, &catalogue::FormatCatalogue, catalogue::FormatFill);
}

} // namespace zorare
