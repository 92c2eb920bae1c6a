// Resolution choices shared by the TIFF and JPEG inputs.

#include "pageimage.h"

#include <tiffio.h>

#include <cmath>

// Settles a page's resolution and recompresses a decoded raster into the page's single strip.
// ChooseResolution reduces a horizontal and a vertical density to one dpi value, and SetResolution
// stores a dpi as a fraction for both directions. EncodePage first brings the raster to a form the
// driver shows right, then encodes it and, if that works, fills in the image tags from the changed
// raster.
void SetResolution(PageTags &tags, int32_t dpi) {
    tags.xResolution[0] = tags.yResolution[0] = uint32_t(dpi);
    tags.xResolution[1] = tags.yResolution[1] = 1;
}

int32_t ChooseResolution(double x, double y, int32_t unit, const InputOptions &options,
                         std::vector<std::string> &warnings) {
    double scale = unit == 1 ? 1.0 : unit == 2 ? 2.54 : 0.0;
    if (!(x > 0) || scale == 0 || !std::isfinite(x)) {
        warnings.push_back("no resolution given: " + std::to_string(options.defaultDpi) + " dpi assumed");
        return options.defaultDpi;
    }
    double dpiX = x * scale, dpiY = y > 0 && std::isfinite(y) ? y * scale : dpiX;
    // The cap at 1e6 keeps the rounded value inside int32_t. 118.11 per centimetre times 2.54 is
    // 299.9994, which gives 300.
    int32_t dpi = int32_t(std::lround(std::min(dpiX, 1e6)));
    // The tolerance is one percent of the horizontal value: beside 300, a vertical 302 passes and
    // 304 warns.
    if (std::fabs(dpiY - dpiX) > dpiX * 0.01)
        warnings.push_back("vertical resolution " + std::to_string(std::lround(std::min(dpiY, 1e6))) +
                           " differs from the horizontal " + std::to_string(dpi) +
                           ": the page size follows the horizontal one in both directions");
    if (dpi < 72)
        warnings.push_back("resolution " + std::to_string(dpi) + " dpi is below 72: the driver places the page at 300 dpi");
    return dpi;
}

bool EncodePage(Raster &r, PageImage &page, std::string &why) {
    int32_t compression = COMPRESSION_LZW;
    if (r.bits == 1 && r.photometric != PHOTOMETRIC_PALETTE) {
        // CCITT data renders right from MinIsWhite.
        if (r.photometric == PHOTOMETRIC_MINISBLACK) InvertRaster(r);
        r.photometric = PHOTOMETRIC_MINISWHITE;
        compression = COMPRESSION_CCITTFAX4;
    } else if (r.bits == 1) {
        WidenPalette(r); // the driver's 1-bit LZW dictionary is grey, not indexed
    } else if (r.photometric == PHOTOMETRIC_MINISWHITE) {
        InvertRaster(r); // the driver's grey dictionaries are MinIsBlack
        r.photometric = PHOTOMETRIC_MINISBLACK;
    }
    // Bytes() prefers view to data, so without this the page would still give the input's bytes.
    // The view is gone and the raster changed even if the encoding then fails.
    page.Own();
    if (!EncodeStrip(r, compression, page.data, why)) return false;

    page.recompressed = true;
    page.tags.width = r.width;
    page.tags.height = r.height;
    page.tags.bitsPerSample = r.bits;
    page.tags.samplesPerPixel = r.samples;
    page.tags.photometric = r.photometric;
    page.tags.compression = compression;
    page.tags.colorMap = r.photometric == PHOTOMETRIC_PALETTE ? r.colorMap : std::vector<uint16_t>{};
    page.how = compression == COMPRESSION_CCITTFAX4 ? "recompressed to CCITT G4" : "recompressed to LZW";
    return true;
}
