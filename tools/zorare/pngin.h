// PNG files as pages for make, stored without loss.
#ifndef ZORARE_TOOL_PNGIN_H
#define ZORARE_TOOL_PNGIN_H

#include <cstdint>
#include <string>
#include <vector>

#include "hostio.h"
#include "pagein.h"

bool LooksLikePng(const uint8_t *data, size_t size);

// A PNG file as a page, decoded whole first: its image data passed through
// as Flate with PNG's predictors (any depth, grey, RGB or palette, its tRNS
// as a soft mask), or, interlaced or with an alpha channel, stored again as
// Flate with the alpha as a soft mask; its ICC profile, pHYs resolution and
// eXIf orientation kept. False with why for data that libpng cannot read
// whole and for palette indices beyond the palette (unless options.force).
bool PngPage(const MappedInput &file, const InputOptions &options, PageImage &page, std::string &why);

#endif
