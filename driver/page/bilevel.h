// A decoded bilevel image, as the JBIG2 and CCITT decoders deliver it.
#ifndef ZORARE_BILEVEL_H
#define ZORARE_BILEVEL_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace zorare {

// Height rows of stride bytes, most significant bit first, 1 = black as the
// codec's data say (JBIG2; CCITT's black runs): a PDF sample is that bit
// turned over unless the stream says otherwise, so the caller takes the
// polarity from /BlackIs1, /Decode and the colour space (colourexpand.h).
struct BilevelImage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    std::string rows;
    int32_t rowsDecoded = 0; // rows that came from the data; the rows after them are white
    // What the codec reported about data it could not use (a damaged row, a
    // JBIG2 symbol or region missing, data that end early): how many
    // messages, and the first. The image is what the codec made of the rest,
    // as poppler shows it; the caller says so in the page's description.
    int32_t warnings = 0;
    std::string firstWarning;
};

// Sizes image to width × height, all white; false when the size is not
// positive or the rows would take more than cap bytes.
inline bool BilevelAllocate(BilevelImage &image, int64_t width, int64_t height, size_t cap) {
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return false;
    int64_t stride = (width + 7) / 8;
    if (uint64_t(stride) * uint64_t(height) > cap) return false;
    image.width = int32_t(width);
    image.height = int32_t(height);
    image.stride = int32_t(stride);
    image.rows.assign(size_t(stride) * size_t(height), '\0');
    image.rowsDecoded = image.warnings = 0;
    image.firstWarning.clear();
    return true;
}

} // namespace zorare

#endif
