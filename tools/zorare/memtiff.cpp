// In-memory TIFF files and libtiff's message handlers.

#include "memtiff.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

thread_local std::string lastError;

void KeepError(const char *module, const char *format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    lastError = module && *module ? std::string(module) + ": " + text : text;
}

void DropWarning(const char *, const char *, va_list) {}

MemTiff &File(thandle_t handle) { return *static_cast<MemTiff *>(handle); }

tmsize_t MemRead(thandle_t handle, void *buffer, tmsize_t size) {
    MemTiff &f = File(handle);
    if (size <= 0 || f.position >= f.bytes.size()) return 0;
    size_t n = std::min<size_t>(size_t(size), f.bytes.size() - size_t(f.position));
    std::memcpy(buffer, f.bytes.data() + f.position, n);
    f.position += n;
    return tmsize_t(n);
}

tmsize_t MemWrite(thandle_t handle, void *buffer, tmsize_t size) {
    MemTiff &f = File(handle);
    if (size <= 0) return 0;
    size_t end = size_t(f.position) + size_t(size);
    if (end > f.bytes.size()) f.bytes.resize(end);
    std::memcpy(f.bytes.data() + f.position, buffer, size_t(size));
    f.position = end;
    return size;
}

toff_t MemSeek(thandle_t handle, toff_t offset, int whence) {
    MemTiff &f = File(handle);
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(f.position) : int64_t(f.bytes.size());
    int64_t target = base + int64_t(offset);
    if (target < 0) return toff_t(-1);
    f.position = uint64_t(target);
    return f.position;
}

int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t handle) { return File(handle).bytes.size(); }
int MemMap(thandle_t, void **, toff_t *) { return 0; }
void MemUnmap(thandle_t, void *, toff_t) {}

} // namespace

void TiffQuietHandlers() {
    TIFFSetWarningHandler(DropWarning);
    TIFFSetErrorHandler(KeepError);
}

std::string TiffLastError() { return lastError.empty() ? "libtiff reported no reason" : lastError; }
void TiffClearError() { lastError.clear(); }

TIFF *MemTiffOpenWrite(MemTiff &file) {
    file.bytes.clear();
    file.position = 0;
    return TIFFClientOpen("memory", "w", &file, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap);
}

TIFF *MemTiffOpenRead(MemTiff &file) {
    file.position = 0;
    return TIFFClientOpen("memory", "rm", &file, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap);
}
