// A page's data as the host reads them, with the page's filters removed by a
// chain of the decode layer's stages over the stored bytes: the document's,
// read through the handle's stream operations, or an inline image's in
// memory. The chain holds only its stages' small state, and what the page
// may deliver is bounded by what its image needs (pagelimits.h).
#ifndef ZORARE_PAGEDECODER_H
#define ZORARE_PAGEDECODER_H

#include <span>

#include "../../decode/decode.h"
#include "../base/records.h"

namespace zorare {

struct PageDecoder {
    DecodeChain chain;
    MemoryStored memory; // an inline image's stored bytes (the page's imageData)
    int64_t limit = -1;  // most bytes the page delivers; -1: no bound (no step enlarges the data)
    bool limitEnds = true; // samples: the data end at the limit; compressed data past it fail
    int64_t delivered = 0;
    int32_t status = 0; // the failure every later read repeats (data past the limit); 0 while none
};

// The handle's document as stored bytes: read at the stream's place through
// StreamRead, moved back by a relative StreamSeek.
StoredReader DocumentReader(PdfHandle *handle);

// Gives page a decoder over steps, of its stored data: the document's from
// dataStart (dataLength bytes), or for EncodingMemory its imageData. 0 or
// ERR_NO_MEMORY.
int32_t PageDecoderStart(PdfPage *page, std::span<const DecodeStep> steps);
// Decodes the page's first byte, so that data that do not start as their
// filters say (not zlib data at all, say) are refused when the page opens,
// with a reason; then the decoder starts again, and the stream stands at
// dataStart. 0, or the failure (chain.fault says whether the data are
// corrupt, and which stage found it).
int32_t PageDecoderProbe(PdfPage *page);
// Releases the page's decoder; safe without one.
void PageDecoderRelease(PdfPage *page);
// Flate data delivered as stored (TIFF Deflate) are inflated as they pass
// to the host, nothing kept: data that give fewer than need bytes (rows of
// rowBytes) fail the read that finds their end, with the rows they hold
// named. 0 or ERR_NO_MEMORY.
int32_t FlateCheckStart(PdfPage *page, int64_t need, int64_t rowBytes);
void FlateCheckRelease(PdfPage *page);

// Decodes up to count bytes of ASCIIHex or ASCII85 data (kind Hex or A85) at
// the stream's place, *remaining stored bytes at most, as the page reader
// does: the palette loader's tables. The bytes decoded, or a negative status.
int32_t DecodeTransport(PdfHandle *handle, StageKind kind, uint8_t *dst, int32_t count, int32_t *remaining);

} // namespace zorare

#endif
