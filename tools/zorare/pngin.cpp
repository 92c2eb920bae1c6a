// PNG through libpng: the file decoded whole (which checks its zlib data,
// its CRCs and its palette indices), then its image data passed through as
// Flate with PNG's predictors where PDF can read them as they are, or its
// samples stored again without loss where not (interlaced rows, an alpha
// channel beside the colour).

#include "pngin.h"

#include <png.h>

#include <tiffio.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "exif.h"

// Reads PNG files through libpng in two ways. PngReadRgb uses the simplified interface and
// converts the image to packed 8-bit RGB. PngPage keeps the stored samples: it opens the file,
// lets ReadPng fill a raster it owns, closes the file, and then refuses or encodes what came back.
// ReadPng returns true without pixels for images of a kind that PngPage refuses, so PngPage looks
// at depth and transparency before it looks for pixels.
bool LooksLikePng(const uint8_t *data, size_t size) {
    static const uint8_t magic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return size >= 8 && std::memcmp(data, magic, 8) == 0;
}

namespace {

uint32_t PngU32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

struct PngMessage {
    char text[256] = {};
    char damage[256] = {}; // the first warning about the image data
};

// Reading from the mapped file.
struct PngSource {
    const uint8_t *data;
    size_t size;
    size_t at;
};

extern "C" void PngRead(png_structp png, png_bytep out, size_t length) {
    auto *source = static_cast<PngSource *>(png_get_io_ptr(png));
    if (length > source->size - source->at) png_error(png, "the file ends early");
    std::memcpy(out, source->data + source->at, length);
    source->at += length;
}

// libpng requires that an error handler does not return, hence the jump to the setjmp in ReadPng.
// The text is copied first, cut to 255 characters, because libpng's own may not outlive the jump.
extern "C" void PngFail(png_structp png, png_const_charp message) {
    auto *m = static_cast<PngMessage *>(png_get_error_ptr(png));
    std::snprintf(m->text, sizeof m->text, "%s", message ? message : "libpng failed");
    png_longjmp(png, 1);
}

// Warnings about other chunks (a bad CRC of an ancillary one, a profile
// libpng knows to be wrong, which it then leaves out) concern no pixel; one
// about the image data (too much of it, data after its end) is damage.
extern "C" void PngWarn(png_structp png, png_const_charp message) {
    auto *m = static_cast<PngMessage *>(png_get_error_ptr(png));
    const std::string text = message ? message : "";
    const bool imageData = text.find("IDAT") != std::string::npos || text.find("image data") != std::string::npos ||
                           text.find("compressed data") != std::string::npos;
    if (imageData && !m->damage[0]) std::snprintf(m->damage, sizeof m->damage, "%s", text.c_str());
}

// What the file holds besides its samples.
struct PngFacts {
    int depth = 0, colour = 0, interlace = 0;
    int paletteCount = 0;
    png_color palette[256] = {};
    int transCount = 0;
    uint8_t transAlpha[256] = {}; // palette images
    png_color_16 transColour{};   // grey and RGB images: the one transparent colour
    bool hasTrans = false;
    bool hasPhys = false;
    uint32_t ppm[2] = {}; // pixels per metre across and down
    std::vector<uint8_t> icc;
    ExifFields exif;
    bool hasExif = false;
};

// Decodes the whole file into r (samples as stored: no expansion, 16-bit
// big-endian); false with message. Runs under setjmp: the C++ objects it
// fills are made before.
bool DecodePng(PngSource &source, PngMessage &message, Raster &r, std::vector<png_bytep> &rows, PngFacts &facts) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, PngFail, PngWarn);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, PngRead);
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    png_get_IHDR(png, info, &width, &height, &facts.depth, &facts.colour, &facts.interlace, nullptr, nullptr);
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) png_error(png, "an image of no size");
    png_colorp entries = nullptr;
    if (png_get_PLTE(png, info, &entries, &facts.paletteCount) && entries)
        std::memcpy(facts.palette, entries, sizeof(png_color) * size_t(std::min(facts.paletteCount, 256)));
    png_bytep alpha = nullptr;
    png_color_16p key = nullptr;
    if (png_get_tRNS(png, info, &alpha, &facts.transCount, &key)) {
        facts.hasTrans = true;
        if (alpha) std::memcpy(facts.transAlpha, alpha, size_t(std::min(facts.transCount, 256)));
        if (key) facts.transColour = *key;
    }
    int unit = 0;
    png_uint_32 x = 0, y = 0;
    facts.hasPhys = png_get_pHYs(png, info, &x, &y, &unit) && unit == PNG_RESOLUTION_METER && x > 0 && y > 0;
    facts.ppm[0] = x, facts.ppm[1] = y;
    png_charp name = nullptr;
    int method = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileBytes = 0;
    if (png_get_iCCP(png, info, &name, &method, &profile, &profileBytes) && profile)
        facts.icc.assign(profile, profile + profileBytes);
    png_uint_32 exifBytes = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(png, info, &exifBytes, &exif) && exif) facts.hasExif = ReadExif(exif, exifBytes, facts.exif);

    r.width = int32_t(width);
    r.height = int32_t(height);
    r.bits = facts.depth;
    r.samples = png_get_channels(png, info);
    r.photometric = facts.colour == PNG_COLOR_TYPE_PALETTE                 ? PHOTOMETRIC_PALETTE
                    : (facts.colour & PNG_COLOR_MASK_COLOR) ? PHOTOMETRIC_RGB
                                                            : PHOTOMETRIC_MINISBLACK;
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != r.RowBytes()) png_error(png, "rows of an unexpected size");
    r.pixels.resize(RasterBytes(r.width, r.height, r.bits, r.samples));
    if (r.pixels.empty()) png_error(png, "an image too large to decode");
    rows.resize(size_t(r.height));
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = r.pixels.data() + i * r.RowBytes();
    png_read_image(png, rows.data());
    png_read_end(png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// The image data of the file: the IDAT chunks' data joined. One chunk is a
// view of the mapped file; several are copied into page.data.
bool TakeImageData(const MappedInput &file, PageImage &page, std::string &why) {
    const uint8_t *data = file.data();
    const size_t size = size_t(file.size());
    std::vector<std::pair<size_t, size_t>> chunks;
    for (size_t at = 8; at + 12 <= size;) {
        uint32_t length = PngU32(data + at);
        if (length > size - at - 12) break;
        if (std::memcmp(data + at + 4, "IDAT", 4) == 0) chunks.emplace_back(at + 8, length);
        if (std::memcmp(data + at + 4, "IEND", 4) == 0) break;
        at += 12 + size_t(length);
    }
    size_t total = 0;
    for (auto [at, length] : chunks) total += length;
    if (total == 0 || total > 0x7FFF0000) {
        why = total == 0 ? "a PNG without image data" : "image data too large for one page";
        return false;
    }
    if (chunks.size() == 1) {
        page.view = data + chunks[0].first;
        page.viewSize = chunks[0].second;
        return true;
    }
    page.Own();
    page.data.reserve(total);
    for (auto [at, length] : chunks) page.data.insert(page.data.end(), data + at, data + at + length);
    return true;
}

// The palette as a ColorMap of exactly its entries.
std::vector<uint16_t> PaletteColorMap(const PngFacts &f) {
    size_t n = size_t(std::min(f.paletteCount, 256));
    std::vector<uint16_t> map(3 * n);
    for (size_t i = 0; i < n; ++i) {
        map[i] = uint16_t(f.palette[i].red * 257);
        map[n + i] = uint16_t(f.palette[i].green * 257);
        map[2 * n + i] = uint16_t(f.palette[i].blue * 257);
    }
    return map;
}

// The first pixel whose palette index lies beyond the palette; false when none does.
bool IndexBeyondPalette(const Raster &r, int paletteCount, int32_t &x, int32_t &y, uint32_t &index) {
    for (y = 0; y < r.height; ++y) {
        const uint8_t *row = r.pixels.data() + size_t(y) * r.RowBytes();
        for (x = 0; x < r.width; ++x)
            if ((index = RasterSample(r, row, x, 0)) >= uint32_t(paletteCount)) return true;
    }
    return false;
}

// The soft mask a tRNS chunk makes: from the palette's alpha values, or 0
// where a pixel has the one transparent colour (1 bit a pixel then, unless
// a palette gives alpha values other than 0 and 255). False when every pixel
// is opaque.
bool TransparencyMask(const Raster &r, const PngFacts &f, Raster &alpha) {
    const bool palette = r.photometric == PHOTOMETRIC_PALETTE;
    bool partial = false;
    if (palette)
        for (int i = 0; i < f.transCount; ++i) partial = partial || (f.transAlpha[i] != 0 && f.transAlpha[i] != 255);
    alpha = Raster{};
    alpha.width = r.width, alpha.height = r.height, alpha.samples = 1, alpha.bits = partial ? 8 : 1;
    alpha.photometric = PHOTOMETRIC_MINISBLACK;
    alpha.pixels.assign(alpha.RowBytes() * size_t(r.height), 0);
    const uint32_t key[3] = {f.transColour.red, f.transColour.green, f.transColour.blue};
    bool any = false;
    for (int32_t y = 0; y < r.height; ++y) {
        const uint8_t *row = r.pixels.data() + size_t(y) * r.RowBytes();
        uint8_t *out = alpha.pixels.data() + size_t(y) * alpha.RowBytes();
        for (int32_t x = 0; x < r.width; ++x) {
            uint32_t a = 255;
            if (palette) {
                uint32_t index = RasterSample(r, row, x, 0);
                if (index < uint32_t(f.transCount)) a = f.transAlpha[index];
            } else if (r.samples == 1) {
                if (RasterSample(r, row, x, 0) == f.transColour.gray) a = 0;
            } else if (RasterSample(r, row, x, 0) == key[0] && RasterSample(r, row, x, 1) == key[1] &&
                       RasterSample(r, row, x, 2) == key[2]) {
                a = 0;
            }
            any = any || a != 255;
            SetRasterSample(alpha, out, x, 0, partial ? a : (a ? 1 : 0));
        }
    }
    return any;
}

} // namespace

bool PngPage(const MappedInput &file, const InputOptions &options, PageImage &page, std::string &why) {
    PngSource source{file.data(), size_t(file.size()), 0};
    PngMessage message;
    Raster r;
    std::vector<png_bytep> rows;
    auto facts = std::make_unique<PngFacts>();
    if (!source.data || !DecodePng(source, message, r, rows, *facts)) {
        why = std::string("a PNG that libpng cannot read whole: ") + (message.text[0] ? message.text : "an empty file");
        return false;
    }
    if (message.damage[0]) {
        why = std::string("a PNG that libpng cannot read whole: ") + message.damage;
        return false;
    }
    const PngFacts &f = *facts;
    page = PageImage{};
    if (r.photometric == PHOTOMETRIC_PALETTE) {
        int32_t x = 0, y = 0;
        uint32_t index = 0;
        if (f.paletteCount < 1 || IndexBeyondPalette(r, f.paletteCount, x, y, index)) {
            std::string what = "palette index " + std::to_string(index) + " at (" + std::to_string(x) + ", " +
                               std::to_string(y) + ") lies beyond its " + std::to_string(f.paletteCount) + " colours";
            if (!options.force) {
                why = what + " (--force stores it, such pixels black)";
                return false;
            }
            page.warnings.push_back(what + ": such pixels show black");
        }
        r.colorMap = PaletteColorMap(f);
    }
    // The resolution from pHYs (pixels per metre), else from EXIF.
    double res[2] = {0, 0};
    int32_t unit = 0;
    if (f.hasPhys) {
        res[0] = f.ppm[0] / 100.0, res[1] = f.ppm[1] / 100.0, unit = 2;
    } else if (f.hasExif && f.exif.xResolution > 0 && (f.exif.resolutionUnit == 2 || f.exif.resolutionUnit == 3)) {
        res[0] = f.exif.xResolution, res[1] = f.exif.yResolution, unit = f.exif.resolutionUnit == 2 ? 1 : 2;
    }
    SetResolution(page.tags, ChooseResolution(res[0], res[1], unit, options, page.warnings));
    if (f.hasExif && f.exif.orientation > 1) page.tags.orientation = f.exif.orientation;
    if (!f.icc.empty()) {
        // A profile of another colour space than the image's is left out.
        const char *space = r.photometric == PHOTOMETRIC_MINISBLACK ? "GRAY" : "RGB ";
        if (f.icc.size() >= 128 && std::memcmp(f.icc.data() + 16, space, 4) == 0)
            page.extras.icc.assign(f.icc.begin(), f.icc.end());
        else
            page.warnings.push_back("its ICC profile is not of its colour space: left out");
    }

    // An alpha channel beside the colour: the colour is stored again, the
    // alpha as the soft mask, or dropped where it is opaque everywhere.
    const bool alphaChannel = (f.colour & PNG_COLOR_MASK_ALPHA) != 0;
    Raster mask;
    bool masked = false;
    if (alphaChannel) {
        masked = SplitAlpha(r, mask);
        if (!masked) page.warnings.push_back("its alpha channel is opaque everywhere: left out, which changes no pixel");
    } else if (f.hasTrans) {
        masked = TransparencyMask(r, f, mask);
        if (!masked) page.warnings.push_back("its transparency (tRNS) makes no pixel transparent: left out");
    }
    if (alphaChannel || f.interlace != PNG_INTERLACE_NONE) {
        std::string icc = std::move(page.extras.icc);
        if (!EncodePage(r, page, options, why, masked ? &mask : nullptr)) return false;
        page.extras.icc = std::move(icc);
        page.how = "PNG" + std::string(f.interlace != PNG_INTERLACE_NONE ? " (interlaced)" : "") + ", " + page.how;
        return true;
    }
    // The image data as they are: PDF's /Predictor 15 reads PNG's rows.
    if (!TakeImageData(file, page, why)) return false;
    page.tags.width = r.width;
    page.tags.height = r.height;
    page.tags.bitsPerSample = r.bits;
    page.tags.samplesPerPixel = r.samples;
    page.tags.photometric = r.photometric;
    page.tags.compression = COMPRESSION_ADOBE_DEFLATE;
    page.tags.colorMap = r.colorMap;
    page.extras.predictor = 15;
    page.how = "PNG, image data passed through";
    if (masked) {
        std::vector<uint8_t> maskData;
        if (!EncodeFlate(mask, maskData, why)) return false;
        if (page.view) {
            page.data.assign(page.view, page.view + page.viewSize);
            page.Own();
        }
        page.extras.imageBytes = int32_t(page.data.size());
        page.extras.extraSamples = EXTRASAMPLE_UNASSALPHA;
        page.extras.alphaBits = mask.bits;
        page.data.insert(page.data.end(), maskData.begin(), maskData.end());
        page.tags.samplesPerPixel = r.samples + 1;
        page.how += ", its transparency as a soft mask";
    }
    return true;
}
