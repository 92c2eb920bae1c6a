// Format catalogue: the image types and compressions the driver writes (the
// eleven it always wrote, then the kinds beyond them), and the tag values
// that describe each variant.

#include "catalogue.h"

#include "base/tiffnumbers.h"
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

// The host's image type codes: the bits a pixel less one in the top byte,
// then 0 grey, 2 palette, 3 RGB, 4 CMYK, 5 L*a*b*; 1 below it for alpha.
constexpr int32_t TypeBinary = 0x00800000;
constexpr int32_t TypeGray2 = 0x01000000;
constexpr int32_t TypeGray4 = 0x03000000;
constexpr int32_t TypeGray8 = 0x07000000;
constexpr int32_t TypeGray16 = 0x0F000000;
constexpr int32_t TypePalette1 = 0x00200000;
constexpr int32_t TypePalette2 = 0x01200000;
constexpr int32_t TypePalette4 = 0x03200000;
constexpr int32_t TypePalette8 = 0x07200000;
constexpr int32_t TypeColor24 = 0x07300000;
constexpr int32_t TypeColor48 = 0x0F300000;
constexpr int32_t TypeCmyk32 = 0x07400000;
constexpr int32_t TypeCmyk64 = 0x0F400000;
constexpr int32_t TypeLab24 = 0x07500000;
constexpr int32_t TypeGrayAlpha16 = 0x07010000;
constexpr int32_t TypeColorAlpha32 = 0x07310000;

// What an image type changes in the values of a variant.
struct TypeValues {
    int32_t typeCode;
    int32_t samplesPerPixel; // alpha included
    int32_t bitsPerSample;
    int32_t photometric;      // with JPEG and CCITT
    int32_t photometricCoded; // with LZW and Deflate
    int32_t extraSamples;     // 0, or ExtraSamples for alpha
};
// Any other type code (bilevel) keeps the defaults.
constexpr TypeValues TypeTable[] = {
    {TypeGray4, 1, 4, PhotometricMinIsBlack, PhotometricMinIsBlack, 0},
    {TypePalette4, 1, 4, PhotometricPalette, PhotometricPalette, 0},
    {TypeGray8, 1, 8, PhotometricMinIsBlack, PhotometricMinIsBlack, 0},
    {TypePalette8, 1, 8, PhotometricPalette, PhotometricPalette, 0},
    {TypeColor24, 3, 8, PhotometricColourJpeg, PhotometricRgb, 0},
    {TypeGray2, 1, 2, PhotometricMinIsBlack, PhotometricMinIsBlack, 0},
    {TypeGray16, 1, 16, PhotometricMinIsBlack, PhotometricMinIsBlack, 0},
    {TypePalette1, 1, 1, PhotometricPalette, PhotometricPalette, 0},
    {TypePalette2, 1, 2, PhotometricPalette, PhotometricPalette, 0},
    {TypeColor48, 3, 16, PhotometricRgb, PhotometricRgb, 0},
    {TypeCmyk32, 4, 8, PhotometricSeparated, PhotometricSeparated, 0},
    {TypeCmyk64, 4, 16, PhotometricSeparated, PhotometricSeparated, 0},
    {TypeLab24, 3, 8, PhotometricIccLab, PhotometricIccLab, 0},
    {TypeGrayAlpha16, 2, 8, PhotometricMinIsBlack, PhotometricMinIsBlack, ExtraSampleUnassociatedAlpha},
    {TypeColorAlpha32, 4, 8, PhotometricRgb, PhotometricRgb, ExtraSampleUnassociatedAlpha},
};

void SetTag(FormatValues *values, int32_t tag, int32_t value) {
    for (int32_t i = 0; i < values->count; ++i)
        if (values->pairs[i].tag == tag) values->pairs[i].value = value;
}

constexpr FormatCompression Deflate{"Deflate", CompressionDeflate};
constexpr FormatCompression Lzw{"LZW", CompressionLzw};
constexpr FormatCompression Jpeg{"JPEG", CompressionJpeg};

} // namespace

// The first entry holds the eleven variants the driver has always written,
// as it always has; the entries after it (same format, name and pattern) the
// kinds beyond them, so that the variants' numbers stay what they were.
constexpr ::FormatCatalogue FormatEntries[FormatEntryCount] = {
    {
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
    },
    {
        .header = 21,
        .names = FormatNames,
        .format = FORMAT_PDF,
        .word4 = 1,
        .word5 = 1,
        .rowCount = 8,
        .rows =
            {
                {1, "Binary", TypeBinary, 1, {Deflate}},
                {1, "2 bit Gray", TypeGray2, 2, {Deflate, Lzw}},
                {1, "4 bit Gray", TypeGray4, 1, {Deflate}},
                {1, "8 bit Gray", TypeGray8, 1, {Deflate}},
                {1, "16 bit Gray", TypeGray16, 2, {Deflate, Lzw}},
                {1, "1 bit Palette", TypePalette1, 1, {Deflate}},
                {1, "2 bit Palette", TypePalette2, 2, {Deflate, Lzw}},
                {1, "4 bit Palette", TypePalette4, 1, {Deflate}},
            },
    },
    {
        .header = 21,
        .names = FormatNames,
        .format = FORMAT_PDF,
        .word4 = 1,
        .word5 = 1,
        .rowCount = 8,
        .rows =
            {
                {1, "8 bit Palette", TypePalette8, 1, {Deflate}},
                {1, "24 bit color", TypeColor24, 1, {Deflate}},
                {1, "48 bit color", TypeColor48, 2, {Deflate, Lzw}},
                {1, "32 bit CMYK", TypeCmyk32, 3, {Jpeg, Deflate, Lzw}},
                {1, "64 bit CMYK", TypeCmyk64, 2, {Deflate, Lzw}},
                {1, "24 bit Lab", TypeLab24, 2, {Deflate, Lzw}},
                {1, "8 bit Gray with alpha", TypeGrayAlpha16, 2, {Deflate, Lzw}},
                {1, "24 bit color with alpha", TypeColorAlpha32, 2, {Deflate, Lzw}},
            },
    },
};
constexpr const ::FormatCatalogue &FormatCatalogue = FormatEntries[0];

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

int32_t FormatFill(const FormatVariant *variant, int32_t, FormatValues *values) {
    if (!variant || !values) return ERR_BAD_PARAMETER;
    values->count = FormatTags.count;
    for (int32_t i = 0; i < FormatTagCount; ++i) values->pairs[i] = FormatTags.pairs[i];

    // LZW and Deflate data say what their samples mean; CCITT data are MinIsWhite.
    const bool coded = variant->compression == CompressionLzw || variant->compression == CompressionDeflate;
    SetTag(values, TagCompression, variant->compression);
    SetTag(values, TagSamplesPerPixel, 1);
    SetTag(values, TagBitsPerSample, 1);
    SetTag(values, TagFillOrder, 1);
    SetTag(values, TagPlanarConfiguration, 1);
    SetTag(values, TagPhotometric, coded ? PhotometricMinIsBlack : PhotometricMinIsWhite);
    for (const TypeValues &type : TypeTable) {
        if (type.typeCode != variant->typeCode) continue;
        SetTag(values, TagSamplesPerPixel, type.samplesPerPixel);
        SetTag(values, TagBitsPerSample, type.bitsPerSample);
        SetTag(values, TagPhotometric, coded ? type.photometricCoded : type.photometric);
        // Alpha: the last sample, given to the driver as the page's soft mask.
        if (type.extraSamples) values->pairs[values->count++] = {TagExtraSamples, type.extraSamples};
    }
    return 0;
}

} // namespace catalogue

int32_t FormatCount(int32_t a, int32_t b, uint16_t *countOut) {
    int32_t status = VersionCheck(catalogue::RequiredMajor, catalogue::RequiredMinor, catalogue::FormatNames);
    if (countOut) *countOut = 0;
    if (status < 0) return 0;
    return FormatTableCount(a, b, countOut, catalogue::FormatEntryCount, catalogue::FormatEntries);
}

int32_t FormatName(int32_t a, int32_t b, int32_t c, char *nameOut, FormatValues *valuesOut) {
    int32_t status = VersionCheck(catalogue::RequiredMajor, catalogue::RequiredMinor, catalogue::FormatNames);
    if (valuesOut) valuesOut->count = 0;
    if (nameOut) *nameOut = '\0';
    if (status < 0) return status;
    return FormatTableName(a, b, c, nameOut, valuesOut, catalogue::FormatEntryCount, catalogue::FormatEntries,
                           catalogue::FormatFill);
}

} // namespace zorare
