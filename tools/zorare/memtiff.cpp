// In-memory TIFF files and libtiff's message handlers.

#include "memtiff.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Gives libtiff callbacks in place of its own file access, over a growing memory buffer or over a
// read-only descriptor with a one-block cache. The open functions pass the caller's struct as the
// client handle, so it must stay in place until TIFFClose; position, size and data live there
// between calls. Reads and writes start at the stored position, which they move on and the seek
// callbacks set. Messages go into two strings per thread, where a new one replaces the last of its
// kind.
thread_local std::string lastError;

void KeepError(const char *module, const char *format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    lastError = module && *module ? std::string(module) + ": " + text : text;
}

thread_local std::string lastWarning;

void KeepWarning(const char *module, const char *format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    lastWarning = module && *module ? std::string(module) + ": " + text : text;
}

MemTiff &File(thandle_t handle) { return *static_cast<MemTiff *>(handle); }

tmsize_t MemRead(thandle_t handle, void *buffer, tmsize_t size) {
    MemTiff &f = File(handle);
    if (size <= 0 || f.position >= f.size) return 0;
    size_t n = std::min<size_t>(size_t(size), size_t(f.size - f.position));
    std::memcpy(buffer, f.bytes.data() + f.position, n);
    f.position += n;
    return tmsize_t(n);
}

tmsize_t MemWrite(thandle_t handle, void *buffer, tmsize_t size) {
    MemTiff &f = File(handle);
    if (size <= 0) return 0;
    size_t end = size_t(f.position) + size_t(size);
    // Here bytes.size() is the room available and size the file's length. Doubling keeps many
    // small appends cheap: with 4096 bytes held, a write ending at 5000 grows the buffer to 8192.
    if (end > f.bytes.size()) f.bytes.resize(std::max(end, 2 * f.bytes.size()));
    // The gap may hold bytes of an earlier file, since reopening for writing keeps the buffer.
    // Clearing must follow the resize, which makes room for it.
    if (f.position > f.size) std::memset(f.bytes.data() + f.size, 0, size_t(f.position - f.size)); // a hole
    std::memcpy(f.bytes.data() + f.position, buffer, size_t(size));
    f.position = end;
    f.size = std::max<uint64_t>(f.size, end);
    return size;
}

toff_t MemSeek(thandle_t handle, toff_t offset, int whence) {
    MemTiff &f = File(handle);
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(f.position) : int64_t(f.size);
    // toff_t is unsigned, so a backward seek arrives as a huge value and the cast makes it
    // negative again: offset -8 from position 100 gives 92. A target past the end is allowed.
    int64_t target = base + int64_t(offset);
    if (target < 0) return toff_t(-1);
    f.position = uint64_t(target);
    return f.position;
}

int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t handle) { return File(handle).size; }
// 0 tells libtiff that there is no mapping, so it uses the read callback; both kinds of file share
// this.
int MemMap(thandle_t, void **, toff_t *) { return 0; }
void MemUnmap(thandle_t, void *, toff_t) {}

constexpr size_t TiffBlock = 4096;

CachedTiffFile &Cached(thandle_t handle) { return *static_cast<CachedTiffFile *>(handle); }

tmsize_t CachedRead(thandle_t handle, void *buffer, tmsize_t size) {
    CachedTiffFile &f = Cached(handle);
    if (size <= 0 || f.position >= f.size) return 0;
    auto *out = static_cast<uint8_t *>(buffer);
    size_t want = std::min<size_t>(size_t(size), size_t(f.size - f.position));
    if (want < TiffBlock) {
        // A request not wholly inside the block refills it from the current position, not from a
        // multiple of 4096. With bytes 0 to 4095 held, 200 bytes at 4000 reach 4200, so the block
        // becomes 4000 to 8095 and serves them whole.
        if (f.position < f.blockStart || f.position + want > f.blockStart + f.blockLength) {
            f.block.resize(TiffBlock);
            ssize_t n;
            do n = pread(f.fd, f.block.data(), TiffBlock, off_t(f.position));
            while (n < 0 && errno == EINTR);
            if (n < 0) return -1;
            f.blockStart = f.position;
            f.blockLength = size_t(n);
        }
        size_t n = std::min<size_t>(want, size_t(f.blockStart + f.blockLength - f.position));
        std::memcpy(out, f.block.data() + (f.position - f.blockStart), n);
        f.position += n;
        return tmsize_t(n);
    }
    size_t done = 0;
    // pread may return less than asked, so the loop runs until the request is filled or the file
    // ends. The position moves afterwards, so an error leaves it unchanged.
    while (done < want) {
        ssize_t n = pread(f.fd, out + done, want - done, off_t(f.position + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += size_t(n);
    }
    f.position += done;
    return tmsize_t(done);
}

tmsize_t CachedWrite(thandle_t, void *, tmsize_t) { return -1; }

toff_t CachedSeek(thandle_t handle, toff_t offset, int whence) {
    CachedTiffFile &f = Cached(handle);
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(f.position) : int64_t(f.size);
    int64_t target = base + int64_t(offset);
    if (target < 0) return toff_t(-1);
    f.position = uint64_t(target);
    return f.position;
}

int CachedClose(thandle_t handle) {
    CachedTiffFile &f = Cached(handle);
    int status = f.fd >= 0 ? ::close(f.fd) : 0;
    // Marks the descriptor as gone, so that CachedTiffOpen does not close it again if libtiff ran
    // this during a failed open.
    f.fd = -1;
    return status;
}

toff_t CachedSize(thandle_t handle) { return Cached(handle).size; }

} // namespace

void TiffQuietHandlers() {
    TIFFSetWarningHandler(KeepWarning);
    TIFFSetErrorHandler(KeepError);
}

std::string TiffLastError() {
    return !lastError.empty() ? lastError : !lastWarning.empty() ? lastWarning : "libtiff reported no reason";
}
std::string TiffLastWarning() { return lastWarning; }
void TiffClearError() {
    lastError.clear();
    lastWarning.clear();
}

TIFF *MemTiffOpenWrite(MemTiff &file) {
    file.size = 0;
    file.position = 0;
    return TIFFClientOpen("memory", "w", &file, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap);
}

bool SetImageFields(TIFF *tif, const TiffImage &image) {
    // The chain stops at the first field libtiff refuses. With rowsPerStrip 0 the full height is
    // set, which lets EncodeStrip write the whole image as strip 0.
    bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, image.width) &&
              TIFFSetField(tif, TIFFTAG_IMAGELENGTH, image.height) &&
              TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, image.bits) &&
              TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, image.samples) &&
              TIFFSetField(tif, TIFFTAG_COMPRESSION, image.compression) &&
              TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, image.photometric) &&
              TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG)) &&
              TIFFSetField(tif, TIFFTAG_FILLORDER, uint16_t(FILLORDER_MSB2LSB)) &&
              TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, image.rowsPerStrip > 0 ? image.rowsPerStrip : image.height);
    if (ok && image.dpi > 0)
        ok = TIFFSetField(tif, TIFFTAG_XRESOLUTION, image.dpi) && TIFFSetField(tif, TIFFTAG_YRESOLUTION, image.dpi) &&
             TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
    return ok;
}

std::vector<uint16_t> ColorMapEntries(const std::vector<uint16_t> &thirds, int32_t bits) {
    if (bits < 1 || bits > 8 || thirds.size() < 3) return {};
    const size_t entries = size_t(1) << bits, third = thirds.size() / 3;
    std::vector<uint16_t> map(3 * entries, 0);
    // The channels start at different places in the two maps: 6 values and 4 bits give third 2 and
    // entries 16, so the second green moves from index 3 to 17. Entries beyond 2^bits are dropped.
    for (size_t c = 0; c < 3; ++c)
        for (size_t i = 0; i < entries && i < third; ++i) map[c * entries + i] = thirds[c * third + i];
    return map;
}

bool SetColorMap(TIFF *tif, const std::vector<uint16_t> &thirds, int32_t bits) {
    // libtiff copies 2^BitsPerSample entries of each channel: bits must be
    // the directory's, and small enough for a map.
    std::vector<uint16_t> map = ColorMapEntries(thirds, bits);
    if (map.empty()) return false;
    const size_t entries = map.size() / 3;
    return TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + entries, map.data() + 2 * entries);
}

TIFF *CachedTiffOpen(const std::string &path, CachedTiffFile &file) {
    file = CachedTiffFile{};
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0) {
        file.openError = errno;
        return nullptr;
    }
    struct stat st {};
    // The fixed size and the positioned reads need a regular file; a directory gets EINVAL, as
    // does a failed fstat.
    if (fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(file.fd);
        file.fd = -1;
        file.openError = EINVAL;
        return nullptr;
    }
    file.size = uint64_t(st.st_size);
    TIFF *tif = TIFFClientOpen(path.c_str(), "rm", &file, CachedRead, CachedWrite, CachedSeek, CachedClose, CachedSize,
                               MemMap, MemUnmap);
    // openError stays 0 here, which tells the caller that the file opened but libtiff refused it.
    // The descriptor is still set if CachedClose has not run.
    if (!tif && file.fd >= 0) {
        ::close(file.fd);
        file.fd = -1;
    }
    return tif;
}

TIFF *MemTiffOpenRead(MemTiff &file) {
    file.position = 0;
    return TIFFClientOpen("memory", "rm", &file, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap);
}
