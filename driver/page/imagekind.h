// Image kinds of other producers' pages: what an image dictionary (of an
// XObject or an inline image) stores, and how its data are delivered and
// described in TIFF terms: compression, samples, photometric value, palette,
// predictor, Group 3 options, and what was left out (masks).
#ifndef ZORARE_PAGEIMAGE_H
#define ZORARE_PAGEIMAGE_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "../base/tiffnumbers.h"
#include "../pdf/filters.h"
#include "pagecontent.h"

namespace zorare {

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
};

// Describes a drawn image. 0, or ERR_BAD_FORMAT with a one-line reason
// ("the image is JBIG2-compressed, which is not read").
int32_t DescribeImage(PdfHandle *handle, const DrawnImage &image, ImageKind &out);

// Completes a JPEG 2000 image's samples, bits and photometric value from the
// first bytes of its data. 0, or ERR_BAD_FORMAT with a reason.
int32_t ApplyJpxHeader(PdfHandle *handle, std::string_view firstBytes, ImageKind &kind);

} // namespace zorare

#endif
