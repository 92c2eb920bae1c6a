// One page on its way into the driver: the tags a host sets before the first
// ZorArePageWrite, the compressed bytes, and what the tool did to get them.
#ifndef ZORARE_TOOL_PAGEIN_H
#define ZORARE_TOOL_PAGEIN_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driverhost.h"
#include "pixels.h"

// What a page asks of the driver beyond the catalogue's variants: the tags
// a host adds to the page's list (zorare.h, below PAGE_CREATE).
struct PageKindTags {
    int32_t predictor = 1;     // TIFF's 2, or PNG's 15 (any row filter)
    int32_t extraSamples = 0;  // 1 premultiplied or 2 plain alpha: the last sample
    int32_t alphaBits = 0;
    int32_t imageBytes = 0;    // with alpha: the colour data's bytes, the alpha's follow
    std::string icc;           // an ICC profile's bytes
    std::vector<uint32_t> decode; // /Decode as rationals: numerator, denominator, ...
    uint32_t whitePoint[4] = {}; // L*a*b*: x and y as rationals; 0 0 0 0: none
    bool Any() const {
        return predictor != 1 || extraSamples != 0 || !icc.empty() || !decode.empty() || whitePoint[1] != 0;
    }
};

// A page's Flate encoding left for another thread (EncodePage with
// InputOptions::deferFlate): the decoded rasters, then the data they give.
struct DeferredFlate {
    Raster colour;
    Raster alpha;
    bool masked = false;
    std::vector<uint8_t> data; // the colour's data, the alpha's after them
    int32_t imageBytes = 0;    // the colour's
    // Encodes and lets the rasters go; false with why.
    bool Run(std::string &why);
};

struct PageImage {
    PageTags tags;
    PageKindTags extras;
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
    // Set when the data are still to be encoded: they go into data once
    // done (PageReader's items do that before the writer gets the page's bytes).
    std::shared_ptr<DeferredFlate> deferred;
    // Passed-through data that their codec has yet to read whole (make
    // checks them before they go into the document): CCITT (with T4Options
    // for Group 3), LZW, Deflate or JPEG data, as the tags describe them.
    bool checkData = false;
    uint32_t t4Options = 0;
    std::string how;                   // e.g. "CCITT G4, passed through"
    std::vector<std::string> warnings; // resolution defaults, orientation, ...
};

struct InputOptions {
    // Pixels per inch across and down for inputs that give none, and for
    // every input when forced (--dpi).
    double defaultDpi[2] = {300, 300};
    bool dpiForced = false;
    // Pages that must be recompressed and are not bilevel: LZW where a
    // catalogue variant holds them, rather than Flate.
    bool lzw = false;
    // Checking data with their codec before passing them through.
    bool check = true;
    // Storing data their codec finds damaged, with a warning.
    bool force = false;
    // Leaving Flate encoding to another thread: the page's deferred.
    bool deferFlate = false;
};

// Pixels per inch across and down.
struct Resolution {
    double x = 0, y = 0;
};
// Sets the resolution tags: rationals exact to a thousandth of a pixel per inch.
void SetResolution(PageTags &tags, Resolution dpi);
// Resolution from a density and its unit (1 per inch, 2 per centimetre, 0
// none), or the options' when there is none or they force theirs; adds a
// warning about the default used when there is none.
Resolution ChooseResolution(double x, double y, int32_t unit, const InputOptions &options,
                            std::vector<std::string> &warnings);
// "300" or "300x600", decimals as needed.
std::string DpiText(Resolution dpi);

// Encodes a decoded raster as the page's data without loss and sets the
// page's image tags and how (the resolution tags stay): CCITT G4 for bilevel
// (inverted to MinIsWhite); otherwise Flate with PNG's row filters, or with
// options.lzw LZW where a catalogue variant holds the raster (MinIsWhite grey
// inverted); 1-bit palettes widened to 4 bits. An alpha raster (one sample a pixel)
// follows the colour data as the page's soft mask. The rasters' samples
// go to the encoder (their shapes stay). With options.deferFlate,
// Flate data are only set up as the page's deferred. False with why.
bool EncodePage(Raster &raster, PageImage &page, const InputOptions &options, std::string &why,
                Raster *alpha = nullptr, int32_t alphaKind = 2);

#endif
