// PNG files: read into 8-bit RGB through libpng for pixel comparisons (as
// pdfimages -png writes them), and as pages for make, stored without loss.
#ifndef ZORARE_TOOL_PNGIN_H
#define ZORARE_TOOL_PNGIN_H

#include <cstdint>
#include <string>
#include <vector>

#include "pageimage.h"

bool LooksLikePng(const uint8_t *data, size_t size);
bool PngReadRgb(const std::string &path, std::vector<uint8_t> &rgb, int32_t &width, int32_t &height,
                std::string &error);

// A PNG file as a page: bilevel grey as CCITT G4, other grey, palette and
// RGB of 8 bits or fewer as LZW, with the resolution of its pHYs chunk.
// False with why for 16-bit samples, alpha or transparency, and data that
// libpng cannot read whole.
bool PngPage(const std::string &path, const InputOptions &options, PageImage &page, std::string &why);

#endif
