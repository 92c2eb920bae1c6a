// One page on its way into the driver: the tags a host sets before the first
// ZorArePageWrite, the compressed bytes, and what the tool did to get them.
#ifndef ZORARE_TOOL_PAGEIMAGE_H
#define ZORARE_TOOL_PAGEIMAGE_H

#include <cstdint>
#include <string>
#include <vector>

#include "driverhost.h"
#include "pixels.h"

struct PageImage {
    PageTags tags;
    // One complete compressed image: the bytes of a mapped input file
    // (view, valid while the input is open) or, where the tool made them,
    // data.
    const uint8_t *view = nullptr;
    size_t viewSize = 0;
    std::vector<uint8_t> data;
    const uint8_t *Bytes() const { return view ? view : data.data(); }
    size_t Size() const { return view ? viewSize : data.size(); }
    // From now on data holds the image.
    void Own() {
        view = nullptr;
        viewSize = 0;
    }
    bool recompressed = false;
    std::string how;                   // e.g. "CCITT G4, passed through"
    std::vector<std::string> warnings; // resolution defaults, orientation, ...
};

struct InputOptions {
    int32_t defaultDpi = 300; // for inputs that give no resolution
};

// Sets both resolution tags to dpi/1.
void SetResolution(PageTags &tags, int32_t dpi);
// Resolution from a density and its unit (1 per inch, 2 per centimetre, 0
// none): the
// pixels per inch rounded, or 0 for none; adds warnings about what the
// driver makes of it (one resolution for both directions, below 72 taken as
// 300) and about the default used when there is none.
int32_t ChooseResolution(double x, double y, int32_t unit, const InputOptions &options,
                         std::vector<std::string> &warnings);

// Encodes a decoded raster as the page's one strip without loss: CCITT G4
// for bilevel (inverted to MinIsWhite), LZW otherwise (MinIsWhite grey
// inverted, 1-bit palettes widened), and sets the page's image tags and how;
// the resolution tags stay. False with why.
bool EncodePage(Raster &raster, PageImage &page, std::string &why);

#endif
