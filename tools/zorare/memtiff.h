// libtiff's client I/O: TIFF files held in memory (the host recompresses a
// page by writing it into one and taking the strip, and extract builds its
// files in one), and local TIFF files read through a small block cache.
#ifndef ZORARE_TOOL_MEMTIFF_H
#define ZORARE_TOOL_MEMTIFF_H

#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

// libtiff's messages, kept here for the tool to show rather than printed:
// the last error (or, without one, the last warning), the last warning, and
// clearing both.
void TiffQuietHandlers();
std::string TiffLastError();
std::string TiffLastWarning();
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

// The fields of a directory that holds one image: size, bits and samples,
// compression, photometric, contiguous planes, fill order MSB first, rows
// per strip, and a resolution in pixels per inch when dpi is above 0.
struct TiffImage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bits = 1;
    uint16_t samples = 1;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    uint32_t rowsPerStrip = 0; // 0: the whole image in one strip
    float dpi = 0;
};
bool SetImageFields(TIFF *tif, const TiffImage &image);
// A ColorMap of 2^bits entries per channel (bits 1 to 8, the directory's
// BitsPerSample) from a map that holds its reds, greens and blues in thirds
// of any length (the driver's, or a TIFF's); entries it does not hold are 0.
// False for an empty map or other bits.
bool SetColorMap(TIFF *tif, const std::vector<uint16_t> &thirds, int32_t bits);
// That ColorMap's 3 * 2^bits entries; empty for an empty map or other bits.
std::vector<uint16_t> ColorMapEntries(const std::vector<uint16_t> &thirds, int32_t bits);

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
