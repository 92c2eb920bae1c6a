// Page reading: delivers a page's stored image data with the filters the
// tags do not describe removed (the transport encodings, run-length
// encoding, and for other producers' pages whatever stands before the kept
// compression), and tag data that lie in the document.
//
// Each page reads on from its own place: the bytes it has consumed are
// dataStart + (startDataLength - dataLength), so reading two pages of one
// document alternately gives each its own bytes.

#include "pageread.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <cstdio>
#include <cstring>
#include <vector>

#include "../base/stream.h"
#include "../pdf/objects.h"
#include "pagedecoder.h"
#include "pagelimits.h"

namespace zorare {

// Flate data delivered as stored, inflated as they pass, nothing kept.
struct FlateCheck {
    FlateCheck() = default;
    FlateCheck(const FlateCheck &) = delete;
    FlateCheck &operator=(const FlateCheck &) = delete;
    ~FlateCheck() { inflateEnd(&z); }
    z_stream z{};
    int64_t need = 0, rowBytes = 0;
    int64_t produced = 0;
    bool ended = false; // the data's end, a fault, or all the image needs
    std::array<uint8_t, 16 * 1024> sink;
};

namespace {

void FlateCheckFeed(FlateCheck &c, const uint8_t *bytes, size_t n) {
    c.z.next_in = const_cast<Bytef *>(bytes);
    while (!c.ended && n > 0) {
        uInt piece = uInt(std::min<size_t>(n, 1u << 30));
        c.z.next_in = const_cast<Bytef *>(bytes);
        c.z.avail_in = piece;
        while (!c.ended && c.z.avail_in > 0) {
            c.z.next_out = c.sink.data();
            c.z.avail_out = uInt(c.sink.size());
            int r = inflate(&c.z, Z_NO_FLUSH);
            c.produced += int64_t(c.sink.size() - c.z.avail_out);
            if (r != Z_OK || c.produced >= c.need) c.ended = true; // the end, a fault, or enough
            else if (c.z.avail_out != 0 && c.z.avail_in == 0) break;
        }
        bytes += piece;
        n -= piece;
    }
}

// The status the read that finds the end of Flate data delivered as stored
// gives: the end, or, for data that inflate to fewer bytes than the image's
// rows, a failure whose reason says how many rows they hold.
int32_t FlateEnd(PdfPage *page) {
    const FlateCheck &c = *page->flateCheck;
    if (c.produced >= c.need) return ERR_END_OF_DATA;
    PdfHandle *handle = page->handle;
    ResetReason(handle);
    SetReason(handle, "its Flate data end after %lld of its %d rows, which no TIFF reader takes as a whole image",
              static_cast<long long>(c.rowBytes > 0 ? c.produced / c.rowBytes : 0), int(page->height));
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "page %d: ", int(page->pageNumber));
    CommitReason(handle, ERR_BAD_FORMAT, prefix);
    return ERR_BAD_FORMAT;
}

int32_t DocumentRead(void *context, uint8_t *dst, int32_t n, int32_t *arrived) {
    auto *handle = static_cast<PdfHandle *>(context);
    int32_t before = handle->position;
    int32_t status = StreamRead(handle, dst, n);
    if (status == ERR_SHORT_READ) *arrived = handle->position - before;
    return status;
}

void DocumentMove(void *context, int32_t delta) {
    StreamSeek(static_cast<PdfHandle *>(context), delta, ORIGIN_CURRENT);
}

// The bytes of the page's rows of samples; 0 when its size is not one.
int64_t SampleBytes(const PdfPage *page) {
    int64_t bitsPerPixel = SaturatingProduct(page->bitsPerSample, page->samplesPerPixel);
    int64_t rowBits = SaturatingProduct(page->width, bitsPerPixel);
    if (rowBits == 0 || rowBits == INT64_MAX) return rowBits;
    return SaturatingProduct((rowBits + 7) / 8, page->height);
}

// What the page may deliver through steps (pagelimits.h); -1 for no bound.
int64_t DeliveryLimit(const PdfPage *page, std::span<const DecodeStep> steps, bool &limitEnds) {
    limitEnds = page->filter == FilterNone || page->filter == FilterRunLength;
    if (std::none_of(steps.begin(), steps.end(), [](const DecodeStep &s) { return Expands(s.kind); })) return -1;
    int64_t samples = SampleBytes(page);
    if (limitEnds) return samples;
    int64_t compressed = SaturatingProduct(samples, CompressedImageFactor);
    return compressed > INT64_MAX - CompressedImageSlack ? INT64_MAX : compressed + CompressedImageSlack;
}

// Moves the stream to the page's next stored byte.
int32_t SeekToReadPlace(PdfPage *page) {
    int64_t place = int64_t(page->dataStart) + page->startDataLength - page->dataLength;
    if (place < 0 || place > INT32_MAX) return ERR_SEEK;
    int32_t reached = StreamSeek(page->handle, int32_t(place), ORIGIN_START);
    if (reached < 0) return reached;
    return reached == int32_t(place) ? 0 : ERR_SEEK;
}

int32_t ReadPlain(PdfPage *page, uint8_t *buffer, int32_t count) {
    int32_t n = std::min(count, page->dataLength);
    int32_t status = StreamRead(page->handle, buffer, n);
    if (status < 0) return status;
    page->dataLength -= n;
    if (page->flateCheck) FlateCheckFeed(*page->flateCheck, buffer, size_t(n));
    return n;
}

int32_t ReadMemory(PdfPage *page, uint8_t *buffer, int32_t count) {
    if (count == 0) return 0;
    int32_t n = std::min({count, page->dataLength, page->memoryLeft});
    if (n <= 0) {
        page->dataLength = 0;
        return page->flateCheck ? FlateEnd(page) : ERR_END_OF_DATA;
    }
    if (page->flateCheck) FlateCheckFeed(*page->flateCheck, page->memoryData, size_t(n));
    std::memcpy(buffer, page->memoryData, size_t(n));
    page->memoryData += n;
    page->memoryLeft -= n;
    page->dataLength -= n;
    return n;
}

// Through the page's decoder, up to its limit.
int32_t ReadDecoded(PdfPage *page, uint8_t *dst, int32_t count) {
    PageDecoder &d = *page->decoder;
    if (d.status < 0) return d.status;
    bool atLimit = d.limit >= 0 && d.delivered >= d.limit;
    if (ChainFinished(d.chain) || (atLimit && d.limitEnds)) return page->flateCheck ? FlateEnd(page) : ERR_END_OF_DATA;
    if (page->encoding != EncodingMemory && page->dataLength > 0) {
        int32_t status = SeekToReadPlace(page);
        if (status < 0) return status;
    }
    if (atLimit) {
        // Compressed data that run past what the image can need.
        uint8_t probe;
        int32_t r = ChainPull(d.chain, &probe, 1);
        if (r <= 0) return r < 0 ? r : ERR_END_OF_DATA;
        d.status = ERR_BAD_FORMAT;
        return d.status;
    }
    int32_t want = d.limit >= 0 ? int32_t(std::min<int64_t>(count, d.limit - d.delivered)) : count;
    int32_t r = ChainPull(d.chain, dst, want);
    if (r > 0) {
        d.delivered += r;
        // Flate data delivered as stored from behind other filters or a decryption.
        if (page->flateCheck) FlateCheckFeed(*page->flateCheck, dst, size_t(r));
    }
    return r;
}

} // namespace

StoredReader DocumentReader(PdfHandle *handle) { return {handle, DocumentRead, DocumentMove}; }

int32_t PageDecoderStart(PdfPage *page, std::span<const DecodeStep> steps) {
    PageDecoderRelease(page);
    page->decoder = new PageDecoder;
    PageDecoder &d = *page->decoder;
    d.limit = DeliveryLimit(page, steps, d.limitEnds);
    uint64_t stageCap = 0;
    if (d.limit >= 0) {
        int64_t cap = SaturatingProduct(d.limit, PageStageFactor);
        stageCap = uint64_t(cap > INT64_MAX - CompressedImageSlack ? INT64_MAX : cap + CompressedImageSlack);
    }
    StoredReader reader = DocumentReader(page->handle);
    if (page->encoding == EncodingMemory) {
        d.memory = {page->imageData.get(), size_t(std::max(page->dataLength, 0)), 0};
        reader = MemoryReader(d.memory);
    }
    return ChainStart(d.chain, steps, reader, &page->dataLength, stageCap);
}

int32_t PageDecoderProbe(PdfPage *page) {
    PageDecoder &d = *page->decoder;
    int32_t stored = page->dataLength;
    int32_t status = 0;
    if (page->encoding != EncodingMemory && StreamSeek(page->handle, page->dataStart, ORIGIN_START) != page->dataStart)
        status = ERR_SEEK;
    uint8_t first;
    if (status == 0) status = ChainPull(d.chain, &first, 1);
    DecodeFault fault = d.chain.fault;
    size_t faultStep = d.chain.faultStep;
    page->dataLength = stored;
    d.memory.at = 0;
    if (int32_t restart = ChainRestart(d.chain)) return restart;
    d.chain.fault = fault;
    d.chain.faultStep = faultStep;
    if (page->encoding != EncodingMemory) StreamSeek(page->handle, page->dataStart, ORIGIN_START);
    return std::min(status, 0);
}

void PageDecoderRelease(PdfPage *page) {
    delete page->decoder;
    page->decoder = nullptr;
}

int32_t FlateCheckStart(PdfPage *page, int64_t need, int64_t rowBytes) {
    FlateCheckRelease(page);
    auto check = std::make_unique<FlateCheck>();
    if (inflateInit(&check->z) != Z_OK) return ERR_NO_MEMORY;
    check->need = need;
    check->rowBytes = rowBytes;
    page->flateCheck = check.release();
    return 0;
}

void FlateCheckRelease(PdfPage *page) {
    delete page->flateCheck;
    page->flateCheck = nullptr;
}

int32_t DecodeTransport(PdfHandle *handle, StageKind kind, uint8_t *dst, int32_t count, int32_t *remaining) {
    DecodeChain chain;
    DecodeStep step{kind};
    int32_t status = ChainStart(chain, {&step, 1}, DocumentReader(handle), remaining, 0);
    return status != 0 ? status : ChainPull(chain, dst, count);
}

int32_t PageRead(PdfPage *page, void *buffer, int32_t count) {
    if (count < 0) return 0;
    auto *dst = static_cast<uint8_t *>(buffer);
    if (page->decoder) return ReadDecoded(page, dst, count);
    if (page->dataLength <= 0) return page->flateCheck ? FlateEnd(page) : ERR_END_OF_DATA;
    if (page->encoding == EncodingMemory) return ReadMemory(page, dst, count);
    if (page->encoding != EncodingBinary) return ERR_BAD_FORMAT;
    int32_t status = SeekToReadPlace(page);
    if (status < 0) return status;
    return ReadPlain(page, dst, count);
}

int32_t PageReadPrepare(PdfPage *page) {
    if (!page->decoder && page->encoding != EncodingMemory) {
        // A transport encoding, run-length data, or both, removed from the
        // document's bytes as they are read.
        std::vector<DecodeStep> steps;
        if (page->encoding == EncodingHex) steps.push_back({StageKind::Hex});
        if (page->encoding == EncodingA85) steps.push_back({StageKind::A85});
        if (page->filter == FilterRunLength) steps.push_back({StageKind::RunLength});
        if (!steps.empty())
            if (int32_t status = PageDecoderStart(page, steps)) return status;
    }
    // Where the data start, for ZorArePageReset.
    page->startDataLength = page->dataLength;
    page->startMemoryLeft = page->memoryLeft;
    page->startMemoryData = page->memoryData;
    return 0;
}

void PageReadRestart(PdfPage *page) {
    page->dataLength = page->startDataLength;
    page->memoryLeft = page->startMemoryLeft;
    page->memoryData = page->startMemoryData;
    if (FlateCheck *c = page->flateCheck) {
        inflateReset(&c->z);
        c->produced = 0;
        c->ended = false;
    }
    if (PageDecoder *d = page->decoder) {
        d->memory.at = 0;
        d->delivered = 0;
        d->status = ChainRestart(d->chain);
    }
}

int32_t PageGetData(PdfPage *page, Tag *tag, int32_t index, int32_t type, int32_t count, void *out) {
    PdfHandle *handle = page->handle;
    uint32_t flags = 0;
    int32_t status = TagGetFlags(tag, &flags);
    if (status == 0 && !(flags & TAGFLAG_IN_DOCUMENT)) status = TagGetValues(tag, index, type, count, out);
    if (status != 0) return status;
    if (!(flags & TAGFLAG_IN_DOCUMENT)) return 0;

    // The tag's value is the byte offset of its data in the document.
    int32_t offset = 0;
    status = TagGetValue(tag, &offset);
    if (status == 0 && count < 0) status = ERR_BAD_PARAMETER;
    if (status != 0) return status;
    int64_t place = int64_t(offset) + index;
    int32_t reached = place < 0 || place > INT32_MAX ? ERR_SEEK : StreamSeek(handle, int32_t(place), ORIGIN_START);
    if (reached != place) {
        handle->position = -1;
        return ERR_SEEK;
    }
    return StreamRead(handle, out, count);
}

} // namespace zorare
