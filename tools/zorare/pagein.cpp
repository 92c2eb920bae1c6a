// Resolution choices shared by the inputs, and the recompression of decoded pages.

#include "pagein.h"

#include <tiffio.h>

#include "memtiff.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace {

// A number of pixels per inch as a rational exact to a thousandth.
void ResolutionRational(double dpi, uint32_t (&out)[2]) {
    double scaled = std::round(dpi * 1000);
    // The negated comparison also catches NaN. Such values, and those too large for 32 bits once
    // scaled, become 300 pixels per inch.
    if (!(scaled >= 1) || scaled > 4e9) scaled = 300000;
    uint32_t num = uint32_t(scaled), den = 1000;
    // Euclid's algorithm leaves the greatest common divisor in a: 72.5 scales to 72500/1000, the
    // divisor is 500, and the tag becomes 145/2. As num is at least 1, a is never zero in the
    // divisions.
    uint32_t a = num, b = den;
    while (b) a = std::exchange(b, a % b);
    out[0] = num / a;
    out[1] = den / a;
}

} // namespace

void SetResolution(PageTags &tags, Resolution dpi) {
    ResolutionRational(dpi.x, tags.xResolution);
    // A y of zero or less means that only one density is known, so x serves both directions.
    ResolutionRational(dpi.y > 0 ? dpi.y : dpi.x, tags.yResolution);
}

Resolution ChooseResolution(double x, double y, int32_t unit, const InputOptions &options,
                            std::vector<std::string> &warnings) {
    const Resolution fallback{options.defaultDpi[0], options.defaultDpi[1]};
    // A forced resolution returns before the input's density is looked at, and so without a
    // warning.
    if (options.dpiForced) return fallback;
    // A density per centimetre times 2.54 is one per inch: 118.11 becomes about 300. Other units
    // give scale 0, which the next test treats as no resolution.
    double scale = unit == 1 ? 1.0 : unit == 2 ? 2.54 : 0.0;
    if (!(x > 0) || scale == 0 || !std::isfinite(x)) {
        warnings.push_back("no resolution given: " + DpiText(fallback) + " dpi assumed");
        return fallback;
    }
    // Only x decides whether there is a resolution; an unusable y just takes x's value.
    double dpiX = x * scale, dpiY = y > 0 && std::isfinite(y) ? y * scale : dpiX;
    // The cap of 1e6 keeps the value times 1000 well inside the 32-bit range ResolutionRational
    // works with, so a huge density does not turn into its 300 fallback.
    return {std::min(dpiX, 1e6), std::min(dpiY, 1e6)};
}

std::string DpiText(Resolution dpi) {
    auto one = [](double v) {
        char text[32];
        // The fixed three decimals guarantee a point, which stops the zero trimming before it
        // reaches the whole part: "72.500" becomes "72.5", and "300.000" becomes "300." and then
        // "300".
        std::snprintf(text, sizeof text, "%.3f", v);
        std::string s = text;
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
        return s;
    };
    return std::fabs(dpi.x - dpi.y) < 1e-9 ? one(dpi.x) : one(dpi.x) + "x" + one(dpi.y);
}

bool DeferredFlate::Run(std::string &why) {
    data.clear();
    bool ok = EncodeFlate(colour, data, why);
    if (ok && masked) {
        std::vector<uint8_t> mask;
        ok = EncodeFlate(alpha, mask, why);
        // The size is taken before the mask is appended, since it marks where the colour data end
        // and the alpha's begin. Without a mask it stays 0.
        imageBytes = int32_t(data.size());
        data.insert(data.end(), mask.begin(), mask.end());
    }
    // The data wait in the reader's queue: without the room they grew into.
    data.shrink_to_fit();
    // The rasters go on failure as well, so Run works only once for each object.
    colour = Raster{};
    alpha = Raster{};
    return ok;
}

bool EncodePage(Raster &r, PageImage &page, const InputOptions &options, std::string &why, Raster *alpha,
                int32_t alphaKind) {
    // Dropping the view makes Bytes and Size answer from data, which is filled below or, when
    // deferred, later.
    page.Own();
    page.checkData = false; // the tool's own data
    // Extras that described the input's own encoding are reset, as they would misdescribe the new
    // data; the ICC profile and white point are left alone.
    page.extras.predictor = 1;
    page.extras.extraSamples = page.extras.alphaBits = page.extras.imageBytes = 0;
    page.extras.decode.clear();
    const bool grey = r.samples == 1 && (r.photometric == PHOTOMETRIC_MINISWHITE || r.photometric == PHOTOMETRIC_MINISBLACK);
    const bool palette = r.samples == 1 && r.photometric == PHOTOMETRIC_PALETTE;
    // LZW is chosen only when asked for, without alpha, and for grey or palette samples of 1, 4 or
    // 8 bits or 8-bit RGB. Other rasters, such as 16-bit grey, fall through to Flate even with
    // options.lzw.
    const bool lzwHolds = options.lzw && !alpha &&
                          (((grey || palette) && (r.bits == 1 || r.bits == 4 || r.bits == 8)) ||
                           (r.samples == 3 && r.bits == 8 && r.photometric == PHOTOMETRIC_RGB));
    int32_t compression = COMPRESSION_ADOBE_DEFLATE;
    // 1-bit palettes widened to 4 bits: poppler's pdfimages writes 1-bit
    // images as black and white, whatever their palette.
    if (palette && r.bits == 1) {
        r.colorMap = ColorMapEntries(r.colorMap, 1);
        WidenPalette(r);
    }
    // A bilevel page with alpha does not go this way: CCITT data hold a single 1-bit sample, so it
    // takes the Flate path with its mask.
    if (grey && r.bits == 1 && !alpha) {
        // CCITT data renders right from MinIsWhite.
        if (r.photometric == PHOTOMETRIC_MINISBLACK) InvertRaster(r);
        r.photometric = PHOTOMETRIC_MINISWHITE;
        compression = COMPRESSION_CCITTFAX4;
    } else if (lzwHolds) {
        compression = COMPRESSION_LZW;
        // The driver's LZW palettes hold 16 or 256 entries.
        if (palette) r.colorMap = ColorMapEntries(r.colorMap, r.bits);
        // Samples and photometric change together; changing only one would show the page as a
        // negative.
        if (r.photometric == PHOTOMETRIC_MINISWHITE) {
            InvertRaster(r); // the driver's grey dictionaries are MinIsBlack
            r.photometric = PHOTOMETRIC_MINISBLACK;
        }
    }
    if (compression == COMPRESSION_ADOBE_DEFLATE) {
        auto flate = std::make_shared<DeferredFlate>();
        page.extras.predictor = 15;
        // The encoder takes the samples; the rasters keep their shape (and
        // palette), which the tags below read.
        auto take = [](Raster &from, Raster &to) {
            to.width = from.width;
            to.height = from.height;
            to.bits = from.bits;
            to.samples = from.samples;
            to.photometric = from.photometric;
            to.pixels = std::move(from.pixels);
            from.pixels.clear();
        };
        // From here r has no samples but still has its width, height, bits and colour map, so
        // nothing after this may read its pixels.
        take(r, flate->colour);
        if (alpha) {
            take(*alpha, flate->alpha);
            flate->masked = true;
            page.extras.extraSamples = alphaKind;
            page.extras.alphaBits = alpha->bits;
        }
        // When deferred, page.data and extras.imageBytes are not filled in here. Both have to be
        // taken from the finished object before WritePageExtras runs, because that writes
        // imageBytes into the page's tags.
        if (options.deferFlate) {
            page.deferred = std::move(flate);
        } else {
            if (!flate->Run(why)) return false;
            page.data = std::move(flate->data);
            page.extras.imageBytes = flate->imageBytes;
        }
    } else if (!EncodeStrip(r, compression, page.data, why)) {
        return false;
    }

    page.recompressed = true;
    page.tags.width = r.width;
    page.tags.height = r.height;
    page.tags.bitsPerSample = r.bits;
    // The alpha counts as one more sample, so RGB with alpha gives 4, while bitsPerSample
    // describes the colour samples only.
    page.tags.samplesPerPixel = r.samples + (alpha ? 1 : 0);
    page.tags.photometric = r.photometric;
    page.tags.compression = compression;
    page.tags.colorMap = r.photometric == PHOTOMETRIC_PALETTE ? r.colorMap : std::vector<uint16_t>{};
    page.how = compression == COMPRESSION_CCITTFAX4 ? "recompressed to CCITT G4"
               : compression == COMPRESSION_LZW     ? "recompressed to LZW"
                                                    : "recompressed to Flate";
    if (alpha) page.how += " with its alpha as a soft mask";
    return true;
}
