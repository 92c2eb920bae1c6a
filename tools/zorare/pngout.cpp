// Flate data with PNG's row filters, made by libpng as it writes a PNG: the
// image data (IDAT) of a PNG written to memory, which PDF reads with
// /Predictor 15.

#include <png.h>
#include <tiff.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include "pixels.h"

namespace {

// What libpng writes, read as it comes: the IDAT chunks' data go into the
// stream, the rest (signature, other chunks, lengths, types, CRCs) only
// counted past.
struct PngOut {
    std::vector<uint8_t> *stream = nullptr;
    size_t skip = 8;       // bytes to pass before the next chunk's head: the signature first
    uint8_t head[8] = {};  // a chunk's length and type
    size_t headBytes = 0;
    size_t data = 0;       // bytes of IDAT data still to come
    bool broken = false;   // a chunk that PNG's layout does not allow
    char message[256] = {};
};

uint32_t BigEndian32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

extern "C" void PngOutWrite(png_structp png, png_bytep bytes, size_t length) {
    auto *out = static_cast<PngOut *>(png_get_io_ptr(png));
    while (length > 0) {
        if (out->skip > 0) {
            size_t n = std::min(out->skip, length);
            out->skip -= n, bytes += n, length -= n;
        } else if (out->data > 0) {
            size_t n = std::min(out->data, length);
            out->stream->insert(out->stream->end(), bytes, bytes + n);
            out->data -= n, bytes += n, length -= n;
            if (out->data == 0) out->skip = 4; // the CRC
        } else {
            size_t n = std::min(sizeof out->head - out->headBytes, length);
            std::memcpy(out->head + out->headBytes, bytes, n);
            out->headBytes += n, bytes += n, length -= n;
            if (out->headBytes < sizeof out->head) continue;
            out->headBytes = 0;
            const uint32_t chunk = BigEndian32(out->head);
            if (chunk > 0x7FFFFFFFu) out->broken = true;
            if (std::memcmp(out->head + 4, "IDAT", 4) == 0 && chunk > 0)
                out->data = chunk;
            else
                out->skip = size_t(chunk) + 4;
        }
    }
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
    // zlib's own strategy rather than libpng's choice for filtered rows
    // (Z_FILTERED): as fast or faster, and smaller (4 to 5 per cent on
    // photos stored again), as Pillow writes for img2pdf.
    png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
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
    stream.clear();
    PngOut out;
    out.stream = &stream;
    if (!WritePng(r, colourType, rows, out)) {
        error = std::string("Flate encoding failed: ") + (out.message[0] ? out.message : "out of memory");
        return false;
    }
    if (out.broken) {
        error = "Flate encoding gave a chunk longer than PNG allows";
        return false;
    }
    if (stream.empty()) {
        error = "Flate encoding gave no data";
        return false;
    }
    return true;
}
