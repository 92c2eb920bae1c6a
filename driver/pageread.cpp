// Page reading: delivers a page's stored image data with the transport
// encodings and run-length encoding removed, and tag data that lie in the
// document.
//
// Each page reads on from its own place: the bytes it has consumed are
// dataStart + (startDataLength - dataLength), so reading two pages of one
// document alternately gives each its own bytes.

#include <algorithm>
#include <cstring>

#include "decodeinput.h"

namespace zorare {

namespace {

// Decoded bytes the page owes that need no further document bytes.
bool CarryPending(const DecodeCarry &carry) {
    return carry.heldCount > 0 || (carry.carryCount > 0 && carry.carryIsRun);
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
    return n;
}

int32_t ReadMemory(PdfPage *page, uint8_t *buffer, int32_t count) {
    if (count == 0) return 0;
    int32_t n = std::min({count, page->dataLength, page->memoryLeft});
    if (n <= 0) {
        page->dataLength = 0;
        return ERR_END_OF_DATA;
    }
    std::memcpy(buffer, page->memoryData, size_t(n));
    page->memoryData += n;
    page->memoryLeft -= n;
    page->dataLength -= n;
    return n;
}

} // namespace

int32_t PageRead(PdfPage *page, void *buffer, int32_t count) {
    if (count < 0) return 0;
    if (page->dataLength <= 0 && !CarryPending(page->carry)) return ERR_END_OF_DATA;
    auto *dst = static_cast<uint8_t *>(buffer);
    int32_t encoding = page->encoding;
    if (encoding == EncodingMemory) return ReadMemory(page, dst, count);
    if (encoding != EncodingBinary && encoding != EncodingHex && encoding != EncodingA85) return ERR_BAD_FORMAT;
    if (page->dataLength > 0) {
        int32_t status = SeekToReadPlace(page);
        if (status < 0) return status;
    }
    PdfHandle *handle = page->handle;
    bool runLength = page->filter == FilterRunLength;
    if (encoding == EncodingBinary)
        return runLength ? DecodeRunLength(handle, dst, count, &page->dataLength, &page->carry)
                         : ReadPlain(page, dst, count);
    if (runLength) return DecodeRunLengthEncoded(handle, dst, count, &page->dataLength, &page->carry, encoding);
    if (encoding == EncodingHex) return DecodeHex(handle, dst, count, &page->dataLength);
    return DecodeA85(handle, dst, count, &page->dataLength, &page->carry);
}

void PageReadRestart(PdfPage *page) {
    page->dataLength = page->startDataLength;
    page->memoryLeft = page->startMemoryLeft;
    page->memoryData = page->startMemoryData;
    page->carry = DecodeCarry{};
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
