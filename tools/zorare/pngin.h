// PNG files (as pdfimages -png writes them) read into 8-bit RGB through
// libpng, for pixel comparisons.
#ifndef ZORARE_TOOL_PNGIN_H
#define ZORARE_TOOL_PNGIN_H

#include <cstdint>
#include <string>
#include <vector>

bool LooksLikePng(const uint8_t *data, size_t size);
bool PngReadRgb(const std::string &path, std::vector<uint8_t> &rgb, int32_t &width, int32_t &height,
                std::string &error);

#endif
