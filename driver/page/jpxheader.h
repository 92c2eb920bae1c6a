// The header of JPEG 2000 data (a JP2 file or a bare codestream): size,
// components and bits, which a JPX image dictionary may leave out.
#ifndef ZORARE_JPXHEADER_H
#define ZORARE_JPXHEADER_H

#include <cstdint>
#include <span>

namespace zorare {

struct JpxHeader {
    int32_t width = 0, height = 0;
    int32_t components = 0;
    int32_t bits = 0;      // of the first component
    bool sameBits = true;  // every component has the first one's bits
    bool isFile = false;   // a JP2 file (boxes), not a bare codestream
};

// Bytes a reader needs from the start of the data to find the header in
// the files real producers write (signature, file type, header box first).
constexpr size_t JpxHeaderBytes = 512;

// Reads the header from the first bytes of the data; false when they hold
// neither a JP2 image header box nor a codestream's SIZ marker segment.
bool ReadJpxHeader(std::span<const uint8_t> bytes, JpxHeader &out);

} // namespace zorare

#endif
