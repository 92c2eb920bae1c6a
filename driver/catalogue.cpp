// Format catalogue: the image types and compressions the driver writes, and
// the tag values that describe each variant.

#include "catalogue.h"

#include "driver.h"
#include "tmicom.h"

namespace catalogue {

namespace {

// Format name and file name pattern, each ending in a NUL; read as one text
// it is the format name alone.
constexpr char FormatNames[] = "ADOBE (*.PDF)\0*.pdf";
static_assert(sizeof FormatNames == sizeof "ADOBE (*.PDF)" + sizeof "*.pdf");

constexpr int32_t RequiredMajor = 1;
constexpr int32_t RequiredMinor = 110;

// TIFF tags and values used below.
constexpr int32_t TagCompression = 259;
constexpr int32_t TagSamplesPerPixel = 277;
constexpr int32_t TagBitsPerSample = 258;
constexpr int32_t TagFillOrder = 266;
constexpr int32_t TagPhotometric = 262;
constexpr int32_t TagPlanarConfiguration = 284;
constexpr int32_t CompressionLZW = 5;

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
    {TypeGray4, 1, 4, 1, 1},      {TypePalette4, 1, 4, 3, 3}, {TypeGray8, 1, 8, 1, 1},
    {TypePalette8, 1, 8, 3, 3},   {TypeColor24, 3, 8, 120, 2},
};

void SetTag(FormatValues *values, int32_t tag, int32_t value) {
    for (int32_t i = 0; i < FormatTagCount; ++i)
        if (values->pairs[i].tag == tag) values->pairs[i].value = value;
}

} // namespace

constexpr ::FormatCatalogue FormatCatalogue = {
    .header = 21,
    .names = FormatNames,
    .format = FORMAT_PDF,
    .word4 = 1,
    .word5 = 1,
    .rowCount = 6,
    .rows =
        {
            {1, "Binary", TypeBinary, 3, {{"CCITT Group 4", 4}, {"CCITT Group 3", 3}, {"LZW", 5}}},
            {1, "4 bit Gray", TypeGray4, 1, {{"LZW", 5}}},
            {1, "8 bit Gray", TypeGray8, 2, {{"JPEG", 6}, {"LZW", 5}}},
            {1, "4 bit Palette", TypePalette4, 1, {{"LZW", 5}}},
            {1, "8 bit Palette", TypePalette8, 2, {{"JPEG", 6}, {"LZW", 5}}},
            {1, "24 bit color", TypeColor24, 2, {{"JPEG", 6}, {"LZW", 5}}},
        },
};

constexpr FormatTagTable FormatTags = {
    FormatTagCount,
    {
        {TagCompression, 4},
        {1687, 1},
        {1688, 1},
        {1685, 1},
        {TagSamplesPerPixel, 1},
        {TagBitsPerSample, 1},
        {TagFillOrder, 1},
        {TagPhotometric, 0},
        {TagPlanarConfiguration, 1},
    },
};
static_assert(FormatTagCount <= FORMAT_VALUES_MAX);

int32_t FormatFill(const FormatVariant *variant, int32_t, FormatValues *values) {
    if (!variant || !values) return ERR_BAD_PARAMETER;
    values->count = FormatTags.count;
    for (int32_t i = 0; i < FormatTagCount; ++i) values->pairs[i] = FormatTags.pairs[i];

    const bool lzw = variant->compression == CompressionLZW;
    SetTag(values, TagCompression, variant->compression);
    SetTag(values, TagSamplesPerPixel, 1);
    SetTag(values, TagBitsPerSample, 1);
    SetTag(values, TagFillOrder, 1);
    SetTag(values, TagPlanarConfiguration, 1);
    SetTag(values, TagPhotometric, lzw ? 1 : 0);
    for (const TypeValues &type : TypeTable) {
        if (type.typeCode != variant->typeCode) continue;
        SetTag(values, TagSamplesPerPixel, type.samplesPerPixel);
        SetTag(values, TagBitsPerSample, type.bitsPerSample);
        SetTag(values, TagPhotometric, lzw ? type.photometricLzw : type.photometric);
    }
    return 0;
}

} // namespace catalogue

int32_t FormatCount(int32_t a, int32_t b, uint16_t *countOut) {
    int32_t status = VersionCheck(catalogue::RequiredMajor, catalogue::RequiredMinor, catalogue::FormatNames);
    if (countOut) *countOut = 0;
    if (status < 0) return 0;
    return FormatTableCount(a, b, countOut, 1, &catalogue::FormatCatalogue);
}

int32_t FormatName(int32_t a, int32_t b, int32_t c, char *nameOut, FormatValues *valuesOut) {
    int32_t status = VersionCheck(catalogue::RequiredMajor, catalogue::RequiredMinor, catalogue::FormatNames);
    if (valuesOut) valuesOut->count = 0;
    if (nameOut) *nameOut = '\0';
    if (status < 0) return status;
    return FormatTableName(a, b, c, nameOut, valuesOut, 1, &catalogue::FormatCatalogue, catalogue::FormatFill);
}
