// libtiff's client I/O: TIFF files held in memory (the host recompresses a
// page by writing it into one and taking the strip, and extract builds its
// files in one), and local TIFF files read through a small block cache.
#ifndef ZORARE_TOOL_MEMTIFF_H
#define ZORARE_TOOL_MEMTIFF_H

#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

// libtiff's messages: warnings are dropped, the last error is kept here.
void TiffQuietHandlers();
std::string TiffLastError();
void TiffClearError();

// A TIFF in memory: its first size bytes of bytes. Opening it for writing
// again keeps the buffer, which only grows.
struct MemTiff {
    std::vector<uint8_t> bytes;
    uint64_t size = 0;
    uint64_t position = 0;
};

// Opens an empty in-memory TIFF for writing; nullptr on failure.
TIFF *MemTiffOpenWrite(MemTiff &file);
// Opens the in-memory TIFF for reading; nullptr on failure.
TIFF *MemTiffOpenRead(MemTiff &file);

// A local TIFF read through a block cache, so that libtiff's many small
// directory reads and seeks cost no system call each; reads of a block or
// more (the strips) go straight to the file. Not mapped: the strips of a
// large file would otherwise stay resident while it is open.
struct CachedTiffFile {
    int fd = -1;
    uint64_t size = 0;
    uint64_t position = 0;
    std::vector<uint8_t> block;
    uint64_t blockStart = 0;
    size_t blockLength = 0;
    int openError = 0; // errno when the file itself could not be opened
};

// Opens path for reading; nullptr on failure (openError, or libtiff's error).
// TIFFClose closes the file.
TIFF *CachedTiffOpen(const std::string &path, CachedTiffFile &file);

#endif
