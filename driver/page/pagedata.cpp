// Where a page's stored data lie: the check that ends every page parse of
// data that stay in the document, before the page is read.

#include "pagedata.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "../base/stream.h"

namespace zorare {

namespace {

constexpr int32_t A85TailBytes = 50; // where the ASCII85 end marker is looked for

// True when [start, start + length) lies in the document: within the length
// found at open, or else within the stream's present end.
bool InDocument(PdfHandle *handle, int64_t start, int64_t length) {
    if (start < 0 || length < 0) return false;
    int64_t end = start + length;
    if (handle->documentLength > 0 && end <= handle->documentLength) return true;
    int32_t back = handle->position;
    int32_t size = StreamSeek(handle, 0, ORIGIN_END);
    if (back >= 0) StreamSeek(handle, back, ORIGIN_START);
    return size >= 0 && end <= size;
}

// ASCII85 data end with "~>", which is not delivered: the data stop before
// the marker found in their last 50 bytes.
int32_t TrimA85End(PdfPage *page) {
    PdfHandle *handle = page->handle;
    int32_t tail = std::min(A85TailBytes, page->dataLength);
    std::array<char, A85TailBytes> bytes{};
    if (StreamSeek(handle, page->dataStart + page->dataLength - tail, ORIGIN_START) < 0) return ERR_BAD_FORMAT;
    StreamRead(handle, bytes.data(), tail);
    size_t marker = FindText(std::string_view(bytes.data(), size_t(tail)), "~>");
    if (marker == NotFound) return ERR_BAD_FORMAT;
    page->dataLength -= tail - int32_t(marker);
    return 0;
}

} // namespace

int32_t DataInDocument(PdfPage *page) {
    if (page->dataLength < 0 || !InDocument(page->handle, page->dataStart, page->dataLength)) return ERR_BAD_FORMAT;
    if (page->encoding == EncodingA85 && TrimA85End(page) != 0) return ERR_BAD_FORMAT;
    if (StreamSeek(page->handle, page->dataStart, ORIGIN_START) != page->dataStart) return ERR_BAD_FORMAT;
    return 0;
}

} // namespace zorare
