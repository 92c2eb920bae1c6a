// TIFF files held in memory, through libtiff's client I/O: the host
// recompresses a page by writing it into one of these and taking the strip.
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

// The bytes of a TIFF being written in memory; owns them while open.
struct MemTiff {
    std::vector<uint8_t> bytes;
    uint64_t position = 0;
};

// Opens an empty in-memory TIFF for writing; nullptr on failure.
TIFF *MemTiffOpenWrite(MemTiff &file);
// Opens in-memory bytes for reading; nullptr on failure.
TIFF *MemTiffOpenRead(MemTiff &file);

#endif
