// Flate data with PNG's row filters, made by libpng as it writes a PNG: the
// image data (IDAT) of a PNG written to memory, which PDF reads with
// /Predictor 15.

#include <png.h>
#include <tiff.h>

#include <csetjmp>
#include <cstring>

#include "pixels.h"

namespace {

struct PngOut {
    std::vector<uint8_t> bytes;
    char message[256] = {};
};

extern "C" void PngOutWrite(png_structp png, png_bytep data, size_t length) {
    auto *out = static_cast<PngOut *>(png_get_io_ptr(png));
    out->bytes.insert(out->bytes.end(), data, data + length);
}

extern "C" void PngOutFlush(png_structp) {}

extern "C" void PngOutFail(png_structp png, png_const_charp message) {
    auto *out = static_cast<PngOut *>(png_get_error_ptr(png));
    std::snprintf(out->message, sizeof out->message, "%s", message ? message : "libpng failed");
    png_longjmp(png, 1);
}

extern "C" void PngOutWarn(png_structp, png_const_charp) {}

// Writes the raster as a PNG into out; runs under setjmp, with the row
// pointers made before.
bool WritePng(const Raster &r, int colourType, std::vector<png_bytep> &rows, PngOut &out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &out, PngOutFail, PngOutWarn);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, PngOutWrite, PngOutFlush);
    png_set_IHDR(png, info, png_uint_32(r.width), png_uint_32(r.height), r.bits, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Palette indices are no values a filter can predict: PNG writes them unfiltered.
    if (r.photometric == PHOTOMETRIC_PALETTE) png_set_filter(png, 0, PNG_FILTER_NONE);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

uint32_t BigEndian32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

} // namespace

bool EncodeFlate(const Raster &r, std::vector<uint8_t> &stream, std::string &error) {
    int colourType = -1;
    if (r.samples == 1 && (r.bits == 1 || r.bits == 2 || r.bits == 4 || r.bits == 8 || r.bits == 16))
        colourType = PNG_COLOR_TYPE_GRAY;
    else if (r.bits == 8 || r.bits == 16)
        // Filters work on whole pixels of samples × bytes: four samples (CMYK) as RGBA do.
        colourType = r.samples == 2 ? PNG_COLOR_TYPE_GRAY_ALPHA : r.samples == 3 ? PNG_COLOR_TYPE_RGB
                     : r.samples == 4                             ? PNG_COLOR_TYPE_RGB_ALPHA
                                                                  : -1;
    if (colourType < 0 || r.width <= 0 || r.height <= 0) {
        error = "no Flate encoding for " + std::to_string(r.samples) + " samples of " + std::to_string(r.bits) + " bits";
        return false;
    }
    std::vector<png_bytep> rows(size_t(r.height));
    for (size_t y = 0; y < rows.size(); ++y) rows[y] = const_cast<uint8_t *>(r.pixels.data()) + y * r.RowBytes();
    PngOut out;
    if (!WritePng(r, colourType, rows, out)) {
        error = std::string("Flate encoding failed: ") + (out.message[0] ? out.message : "out of memory");
        return false;
    }
    // The IDAT chunks' data, joined: one zlib stream.
    stream.clear();
    for (size_t at = 8; at + 12 <= out.bytes.size();) {
        uint32_t length = BigEndian32(&out.bytes[at]);
        if (length > out.bytes.size() - at - 12) break;
        if (std::memcmp(&out.bytes[at + 4], "IDAT", 4) == 0)
            stream.insert(stream.end(), out.bytes.begin() + ptrdiff_t(at + 8), out.bytes.begin() + ptrdiff_t(at + 8 + length));
        at += 12 + size_t(length);
    }
    if (stream.empty()) {
        error = "Flate encoding gave no data";
        return false;
    }
    return true;
}
