// JBIG2 images embedded in PDF streams (with the optional /JBIG2Globals
// segments) decoded with jbig2dec into 1-bit rows.
#ifndef ZORARE_JBIG2_H
#define ZORARE_JBIG2_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bilevel.h"

namespace zorare {

// Decodes the JBIG2 page of an embedded stream (data) after its global
// segments (globals, empty when none) into an image of the given width and
// height (the image dictionary's): a page larger than that is cut, a smaller
// one filled with white, and rowsDecoded says how many rows the page gave.
// The decoder's warnings (a symbol the data lack, a region it could not
// decode: the image is then what it made of the rest) are counted in the
// image. jbig2dec may allocate at most cap bytes. 0, or ERR_BAD_FORMAT with
// a reason (the decoder's fatal error, no page, a size out of range).
int32_t DecodeJbig2(std::string_view data, std::string_view globals, int32_t width, int32_t height, size_t cap,
                    BilevelImage &out, std::string &reason);

} // namespace zorare

#endif
