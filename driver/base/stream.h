// Byte stream access through the handle's I/O entries, with the position
// mirror, and fixed windows of document text with the substring search and
// the skip over a set of characters that find where to read them from.
#ifndef ZORARE_STREAM_H
#define ZORARE_STREAM_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "records.h"

namespace zorare {

// Writes count bytes at the current place; the write entry's result.
int32_t StreamWrite(PdfHandle *handle, const void *bytes, int32_t count);
// Reads count bytes: 0, ERR_SHORT_READ when fewer arrived, or the read entry's status.
int32_t StreamRead(PdfHandle *handle, void *buffer, int32_t count);
// Moves the stream; the new position or a negative status. The position query
// (0, ORIGIN_CURRENT) always asks the stream.
int32_t StreamSeek(PdfHandle *handle, int32_t offset, int32_t origin);

// The handle's table of object offsets (TAG_OBJECT_OFFSETS: entry N is
// the offset of object N). The offset of object n, or ERR_BAD_FORMAT when the
// table does not hold it.
int32_t ObjectOffset(PdfHandle *handle, int32_t objectNumber, int32_t *offsetOut);
// Stores the handle's current position as the offset of object n.
void RecordOffset(PdfHandle *handle, int32_t objectNumber);

// Writes a run of objects line by line and latches the run's first failed
// write: nothing after it is written or counted (no offset recorded, no object
// number taken), as if the run had stopped there. The status is checked once,
// at the run's end.
struct ObjectWriter {
    PdfHandle *handle;
    int32_t status = 0; // the first failed write's status; 0 while none

    bool Ok() const { return status == 0; }
    // printf-style text, written with one StreamWrite.
    void Text(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void Bytes(const void *bytes, int32_t count);
    // Object n begins here: its offset is recorded.
    void Offset(int32_t objectNumber);
    // Object n begins here and is the handle's next object number.
    void Begin(int32_t objectNumber);
    // n becomes the handle's next object number.
    void Number(int32_t objectNumber);
};

// The place after the characters of chars that begin text at at.
inline size_t SkipAny(std::string_view text, size_t at, std::string_view chars) {
    while (at < text.size() && chars.find(text[at]) != std::string_view::npos) ++at;
    return at;
}

constexpr size_t NotFound = std::string_view::npos;
// Place of the first occurrence of literal in text at or after from, or NotFound.
inline size_t FindText(std::string_view text, std::string_view literal, size_t from = 0) {
    if (from > text.size()) return NotFound;
    return text.find(literal, from);
}

// A window of document text: read bytes at an offset, the text ending at the
// first NUL, at the end of what arrived, or at the window's text limit.
template <size_t Capacity> struct TextWindow {
    std::array<char, Capacity + 1> bytes{};
    size_t length = 0;     // bytes of text
    int32_t offset = 0;    // document offset of bytes[0]
    int32_t delivered = 0; // bytes the read delivered

    std::string_view text() const { return {bytes.data(), length}; }
    // Document position of text index i.
    int32_t At(size_t i) const { return offset + static_cast<int32_t>(i); }
};

// Seeks to offset (from the start), clears the window, reads readCount bytes and
// ends the text at textLimit (both at most Capacity). A short read is no
// error: the text ends after what arrived. Returns the seek's or read's
// status (callers that only search the text may ignore it).
int32_t WindowReadAt(PdfHandle *handle, int32_t offset, char *bytes, size_t capacity, size_t readCount,
                     size_t textLimit, size_t *length, int32_t *delivered);

template <size_t Capacity>
int32_t ReadWindow(PdfHandle *handle, int32_t offset, TextWindow<Capacity> &window, size_t readCount,
                   size_t textLimit) {
    window.offset = offset;
    return WindowReadAt(handle, offset, window.bytes.data(), Capacity, readCount, textLimit, &window.length,
                        &window.delivered);
}

} // namespace zorare

#endif
