// Image kinds of other producers' pages: what an image dictionary (of an
// XObject or an inline image) stores, and how its data are delivered and
// described in TIFF terms: compression, samples, photometric value, palette,
// predictor, Group 3 options, inks, ICC profile, the samples' form where the
// data must be decoded (palettes expanded, L*a*b* and 16-bit samples put in
// TIFF's form, JBIG2 and CCITT decoded whole), and what was left out (masks).
#ifndef ZORARE_PAGEIMAGE_H
#define ZORARE_PAGEIMAGE_H

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../base/tiffnumbers.h"
#include "../pdf/filters.h"
#include "colourtags.h"
#include "faxdecode.h"
#include "pagecontent.h"

namespace zorare {

// Data that must be decoded whole before a row can be delivered.
enum class WholeDecode : uint8_t { None, Jbig2, Fax };

struct ImageKind {
    int32_t width = 0, height = 0, bits = 0, samples = 0;
    int32_t photometric = 0;
    int32_t compression = tiff::CompressionNone;
    int32_t predictor = 0;  // TIFF Predictor to set; 0: no tag
    int32_t t4Options = -1; // TIFF T4Options of Group 3 data; -1: no tag
    // Filters: steps[0, removed) are removed before delivery; the rest stay.
    std::vector<FilterStep> steps;
    size_t removed = 0;
    bool runLength = false; // a lone RunLengthDecode, removed while reading
    bool jpx = false;       // samples and bits come from the JPEG 2000 header where the dictionary lacks them
    int32_t paletteEntries = 0;
    std::array<uint8_t, 768> palette{}; // RGB triples
    std::string notes;      // what else was done or left out, "; " between
    // Colour beyond the basic tags: inks of Separated samples, an ICC
    // profile, the white point of CIELab samples (chromaticity x, y).
    ColourTags ink;
    std::string profile;
    bool hasWhitePoint = false;
    double whitePoint[2] = {};
    // The stored samples' rows become the delivered ones (every filter
    // removed): palettes expanded, L*a*b* in TIFF's encoding, 16-bit samples
    // in the platform's order. Null when the samples are delivered as stored.
    std::shared_ptr<const RowTransform> rows;
    // JBIG2, or CCITT data TIFF cannot carry (or whose look needs a
    // palette), decoded whole at the open into 1-bit rows of the codec's
    // bits (1 black): each delivered bit is codecZero for a codec 0 and
    // codecOne for a codec 1.
    WholeDecode whole = WholeDecode::None;
    FaxParams fax;
    int32_t globalsObject = 0; // JBIG2: the /JBIG2Globals stream; 0 none
    uint8_t codecZero = 0, codecOne = 1;
    int32_t decodedFrom = 0; // ZORARE_DECODED_ value for TAG_PAGE_DECODED_FROM; 0 none
};

// Describes a drawn image. 0, or ERR_BAD_FORMAT with a one-line reason
// ("its palette over /Pattern ... is not read"). firstBytes, when not null,
// gives the first stored bytes of its data (after its outer filters), which
// CCITT data of Group 3 need (whether they begin with an end-of-line code).
struct FirstBytes;
int32_t DescribeImage(PdfHandle *handle, const DrawnImage &image, ImageKind &out, FirstBytes *firstBytes = nullptr);

// The first bytes of an image's data as its outer filters give them.
struct FirstBytes {
    virtual ~FirstBytes() = default;
    // 0 and the bytes (up to n of them), or a status with the reason recorded.
    virtual int32_t Get(const ImageKind &kind, size_t n, std::string &out) = 0;
};

// Completes a JPEG 2000 image's samples, bits and photometric value from the
// first bytes of its data. 0, or ERR_BAD_FORMAT with a reason.
int32_t ApplyJpxHeader(PdfHandle *handle, std::string_view firstBytes, ImageKind &kind);

} // namespace zorare

#endif
