// JPEG-in-TIFF pages stored in several strips or tiles, joined into one
// JPEG stream without decoding the image.
#ifndef ZORARE_TOOL_JPEGJOIN_H
#define ZORARE_TOOL_JPEGJOIN_H

#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hostio.h"

// The page's strips or tiles as one JPEG stream in out; false with why.
bool JoinJpegBlocks(TIFF *tif, const MappedInput &file, std::vector<uint8_t> &out, std::string &why);

// Makes a JPEG-in-TIFF strip one complete JPEG stream: the JPEGTables
// without their EOI, then the strip without its SOI (a strip without tables
// stays as it is). False with why when the two do not fit together.
bool JoinJpegTables(TIFF *tif, std::vector<uint8_t> &strip, std::string &why);

#endif
