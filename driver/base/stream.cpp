// Stream access: every document byte passes through these calls, which keep
// the handle's position in step with the stream so that a move to where the
// stream already stands costs no call.

#include "stream.h"

#include "textformat.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace zorare {

int32_t StreamWrite(PdfHandle *handle, const void *bytes, int32_t count) {
    if (count == 0) return 0;
    // Offsets are 32-bit: nothing is written past 2 GiB, where they end.
    bool fits = int64_t(handle->position) + count <= INT32_MAX;
    int32_t result = handle->io.write && fits ? handle->io.write(handle->file, bytes, count) : ERR_WRITE;
    handle->position = result >= 0 ? handle->position + count : -1;
    // Bytes that did not reach the document leave it damaged, whatever follows.
    if (result < 0 && handle->writeFailure == 0) handle->writeFailure = result;
    return result;
}

int32_t StreamRead(PdfHandle *handle, void *buffer, int32_t count) {
    int32_t result = handle->io.read ? handle->io.read(handle->file, buffer, count) : ERR_READ;
    if (result < 0) {
        handle->position = -1;
        return result;
    }
    // A read entry that claims more than was asked is taken at count.
    if (result > count) result = count;
    handle->position += result;
    return result == count ? 0 : ERR_SHORT_READ;
}

int32_t StreamSeek(PdfHandle *handle, int32_t offset, int32_t origin) {
    if (origin == ORIGIN_START && offset == handle->position) return offset;
    int32_t result = handle->io.seek ? handle->io.seek(handle->file, offset, origin) : ERR_SEEK;
    handle->position = result;
    return result;
}

namespace {

// Formats printf-style text and writes it with one StreamWrite.
int32_t WriteText(PdfHandle *handle, const char *format, va_list args) {
    std::array<char, 1024> local;
    va_list again;
    va_copy(again, args);
    int n = FormatText(local.data(), local.size(), format, args);
    int32_t result;
    if (n < 0) {
        result = ERR_WRITE;
    } else if (size_t(n) < local.size()) {
        result = StreamWrite(handle, local.data(), n);
    } else {
        // Longer than the local buffer: format again into one of the right size.
        std::string text(size_t(n) + 1, '\0');
        FormatText(text.data(), text.size(), format, again);
        result = StreamWrite(handle, text.data(), n);
    }
    va_end(again);
    return result;
}

} // namespace

void ObjectWriter::Text(const char *format, ...) {
    if (!Ok()) return;
    va_list args;
    va_start(args, format);
    int32_t result = WriteText(handle, format, args);
    va_end(args);
    if (result < 0) status = result;
}

void ObjectWriter::Bytes(const void *bytes, int32_t count) {
    if (!Ok()) return;
    int32_t result = StreamWrite(handle, bytes, count);
    if (result < 0) status = result;
}

void ObjectWriter::Offset(int32_t objectNumber) {
    if (Ok()) RecordOffset(handle, objectNumber);
}

void ObjectWriter::Begin(int32_t objectNumber) {
    Number(objectNumber);
    Offset(objectNumber);
}

void ObjectWriter::Number(int32_t objectNumber) {
    if (Ok()) handle->nextObject = objectNumber;
}

int32_t WindowReadAt(PdfHandle *handle, int32_t offset, char *bytes, size_t capacity, size_t readCount,
                     size_t textLimit, size_t *length, int32_t *delivered) {
    if (readCount > capacity) readCount = capacity;
    if (textLimit > capacity) textLimit = capacity;
    std::memset(bytes, 0, capacity + 1);
    *length = 0;
    *delivered = 0;
    int32_t status = StreamSeek(handle, offset, ORIGIN_START);
    if (status < 0) return status;
    int32_t before = handle->position;
    status = StreamRead(handle, bytes, static_cast<int32_t>(readCount));
    int32_t got = status == 0 ? int32_t(readCount) : (status == ERR_SHORT_READ ? handle->position - before : 0);
    if (got < 0 || size_t(got) > readCount) got = 0;
    *delivered = got;
    size_t end = size_t(got) < textLimit ? size_t(got) : textLimit;
    bytes[end] = '\0';
    *length = std::strlen(bytes);
    return status;
}

int32_t ObjectOffset(PdfHandle *handle, int32_t objectNumber, int32_t *offsetOut) {
    *offsetOut = 0;
    if (objectNumber < 0) return ERR_BAD_FORMAT;
    int32_t value = 0;
    if (TagGetValues(handle->objectOffsets, objectNumber, TAGTYPE_LONG, 1, &value) != 0) return ERR_BAD_FORMAT;
    // Offset 0 is the header (and a free entry's value), and no object
    // starts at or past the end.
    if (value <= 0) return ERR_BAD_FORMAT;
    if (value >= handle->documentLength) {
        // Objects written since the open lie past the length found then.
        int32_t end = StreamSeek(handle, 0, 2);
        if (end < 0 || value >= end) return ERR_BAD_FORMAT;
    }
    *offsetOut = value;
    return 0;
}

void RecordOffset(PdfHandle *handle, int32_t objectNumber) {
    int32_t position = handle->position;
    TagSetValues(handle->objectOffsets, objectNumber, TAGTYPE_LONG, 1, &position);
}

} // namespace zorare
