// Limits of the page layer on other producers' pages: how much content it
// decodes and walks, how deep Form XObjects nest, how many images a page may
// draw, and how much a page's decoded data may come to; and the ICC profile
// a page being written may carry.
#ifndef ZORARE_PAGELIMITS_H
#define ZORARE_PAGELIMITS_H

#include <cstddef>
#include <cstdint>

namespace zorare {

// a × b of sizes from a document: 0 when either is none, INT64_MAX past it.
inline int64_t SaturatingProduct(int64_t a, int64_t b) {
    if (a <= 0 || b <= 0) return 0;
    return a > INT64_MAX / b ? INT64_MAX : a * b;
}

// A page's content streams together, and each Form XObject's, decoded.
constexpr size_t MaxContentBytes = 64 * 1024 * 1024;
// All content decoded and walked for one page: its own and every Form
// XObject's each time it is drawn.
constexpr size_t MaxPageContentBytes = 128 * 1024 * 1024;
// Content streams of one /Contents array.
constexpr size_t MaxContentStreams = 4096;
// Form XObjects drawn inside one another.
constexpr int MaxFormDepth = 12;
// Forms walked for one page in all (a form drawn many times counts each time).
constexpr int MaxFormsWalked = 256;
// Annotations of one page whose appearances are walked.
constexpr size_t MaxAnnotations = 4096;
// Images drawn on one page that are remembered (the rest are counted).
constexpr size_t MaxDrawnImages = 4096;
// Operands kept before an operator.
constexpr size_t MaxOperands = 64;
// q without Q: graphics states saved at once.
constexpr size_t MaxSavedStates = 256;
// Page data that the driver decodes (a run-length, Flate or LZW step
// removed, a predictor undone) are bounded by what the image needs: its rows
// of samples where they are delivered uncompressed (the bytes past them are
// no pixels, and the data end there). Compressed data that such a step
// wraps (a Flate-compressed JPEG) may take more bytes than the samples they
// code: a CCITT code takes up to 7 bits for a pixel, JPEG and JPEG 2000
// streams carry tables and metadata. They may take this many times the
// samples' bytes, and the slack besides; a read past that fails.
constexpr int64_t CompressedImageFactor = 8;
constexpr int64_t CompressedImageSlack = 1024 * 1024;
// Each decoder of a page's chain gives at most this many times what the page
// may deliver, and the slack besides: ASCIIHex takes two characters and
// white space for a byte. A bomb in an inner step is stopped there.
constexpr int64_t PageStageFactor = 4;
// An image's width and height: a TIFF LONG.
constexpr int64_t MaxImageSide = INT32_MAX;
// An unfiltered inline image whose data length is worked out from its
// size (larger ones are ended by their "EI"): sides, bits of a sample.
constexpr int64_t MaxInlineSide = int64_t(1) << 24;
constexpr int64_t MaxInlineBits = 16;
// Samples of one pixel a colour space (an ICC profile's /N) may give.
constexpr int64_t MaxColourComponents = 32;
// Colour spaces that refer to others (a named space, a palette's base).
constexpr int MaxColourSpaceDepth = 4;
// The highest index of a palette (a TIFF ColorMap has 256 entries).
constexpr int64_t MaxPaletteIndex = 255;
// A palette's lookup table read from a stream: 256 entries of up to
// MaxColourComponents samples, and a little more.
constexpr size_t MaxLookupBytes = MaxColourComponents * 256 + 64;
// An ICC profile delivered as the page's InterColorProfile (a larger one is
// left out, with a word in the description).
constexpr size_t MaxIccProfileBytes = 16 * 1024 * 1024;
// Images decoded whole when the page opens (JBIG2, and CCITT data TIFF
// cannot carry as stored): their stored data, and the 1-bit rows they
// decode to, may each take this many bytes; the codec's own memory (JBIG2
// symbols, libtiff's buffers) may take the decoder cap.
constexpr size_t MaxHeldImageBytes = 256 * 1024 * 1024;
constexpr size_t MaxHeldDecoderBytes = 512 * 1024 * 1024;
// A row that a row stage gathers and gives (palette indices expanded,
// samples put in TIFF's form): bytes in and out.
constexpr size_t MaxTransformRowBytes = 64 * 1024 * 1024;

// Pages being written: the largest ICC profile taken from a page's tag.
constexpr int32_t MaxIccBytes = 16 * 1024 * 1024;

} // namespace zorare

#endif
