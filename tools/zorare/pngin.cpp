// PNG through libpng's simplified reader.

#include "pngin.h"

#include <png.h>

#include <tiffio.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

// Reads PNG files through libpng in two ways. PngReadRgb uses the simplified interface and
// converts the image to packed 8-bit RGB. PngPage keeps the stored samples: it opens the file,
// lets ReadPng fill a raster it owns, closes the file, and then refuses or encodes what came back.
// ReadPng returns true without pixels for images of a kind that PngPage refuses, so PngPage looks
// at depth and transparency before it looks for pixels.
bool LooksLikePng(const uint8_t *data, size_t size) {
    static const uint8_t magic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return size >= 8 && std::memcmp(data, magic, 8) == 0;
}

bool PngReadRgb(const std::string &path, std::vector<uint8_t> &rgb, int32_t &width, int32_t &height,
                std::string &error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    // libpng compares this version with its own and refuses a mismatch, so it is set before the
    // first call; the zeroed structure marks that no read has begun.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = std::string("cannot read as PNG: ") + image.message;
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    // A side may be at most 715827882, so three bytes per pixel of a row still fit a signed 32-bit
    // number. The pixel count is formed in size_t, as two 32-bit sides could wrap: 46340 x 46340
    // passes the limit of 2^31, 46341 x 46341 does not.
    if (image.width > 0x7FFFFFFF / 3 || image.height > 0x7FFFFFFF / 3 ||
        size_t(image.width) * image.height > (size_t(1) << 31)) {
        png_image_free(&image);
        error = "PNG image too large";
        return false;
    }
    rgb.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows without padding. With no background colour given, libpng
    // composites transparent pixels onto what the buffer holds, which is black in the bytes that
    // resize has added.
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        error = std::string("cannot decode the PNG: ") + image.message;
        png_image_free(&image);
        return false;
    }
    width = int32_t(image.width);
    height = int32_t(image.height);
    return true;
}

namespace {

// A plain array, so the error handler can fill it without allocating. It belongs to the caller and
// outlives the libpng structures that point to it.
struct PngMessage {
    char text[256] = {};
};

// libpng requires that an error handler does not return, hence the jump to the setjmp in ReadPng.
// The text is copied first, cut to 255 characters, because libpng's own may not outlive the jump.
extern "C" void PngFail(png_structp png, png_const_charp message) {
    auto *m = static_cast<PngMessage *>(png_get_error_ptr(png));
    std::snprintf(m->text, sizeof m->text, "%s", message ? message : "libpng failed");
    png_longjmp(png, 1);
}

// Warnings (a bad CRC of an ancillary chunk, say) concern no pixel and do
// not stop the read; damaged image data is an error.
extern "C" void PngWarn(png_structp, png_const_charp) {}

// What the file holds, read with libpng; false with message. Runs under
// setjmp: the C++ objects it fills are made before.
bool ReadPng(FILE *file, PngMessage &message, Raster &r, std::vector<png_bytep> &rows, bool &transparent,
             double (&ppm)[2], bool &hasPhys, int &depth, int &colour) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, PngFail, PngWarn);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // An error in any later libpng call lands here with a nonzero result. Both pointers were set
    // before setjmp and not changed since, so they are still valid to destroy; a null info is
    // accepted.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    // Lifts libpng's default limit of a million pixels per side, which would otherwise fail long
    // scans in png_read_info.
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    transparent = (colour & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    png_uint_32 xppm = 0, yppm = 0;
    int unit = 0;
    // pHYs may give only an aspect ratio, with the unit unknown; that is no resolution and counts
    // as none.
    hasPhys = png_get_pHYs(png, info, &xppm, &yppm, &unit) && unit == PNG_RESOLUTION_METER && xppm > 0;
    ppm[0] = hasPhys ? double(xppm) : 0;
    ppm[1] = hasPhys ? double(yppm) : 0;
    if (depth == 16 || transparent || width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) {
        png_destroy_read_struct(&png, &info, nullptr);
        return true; // the caller refuses it with the reason
    }
    r.width = int32_t(width);
    r.height = int32_t(height);
    const bool palette = colour == PNG_COLOR_TYPE_PALETTE;
    if (colour == PNG_COLOR_TYPE_RGB) {
        // Truecolour PNGs have 8 or 16 bits per sample and 16 has returned above, so 8 is certain
        // here.
        r.bits = 8, r.samples = 3, r.photometric = PHOTOMETRIC_RGB;
    } else if (palette) {
        // 1-, 4- and 8-bit indices as they are; 2-bit ones widened to 8.
        if (depth == 2) png_set_packing(png);
        // Packing unpacks the four 2-bit indices of a byte into a byte each and leaves their
        // values alone, so they still point to the same palette entries.
        r.bits = depth == 2 ? 8 : depth, r.samples = 1, r.photometric = PHOTOMETRIC_PALETTE;
        png_colorp entries = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &entries, &count);
        // The map has room for every index the depth can express, not just for the entries of the
        // file: 4 bits give 16 entries and 48 values. Entries that PLTE lacks stay black.
        const size_t n = size_t(1) << r.bits;
        r.colorMap.assign(3 * n, 0);
        for (size_t i = 0; i < n && i < size_t(count); ++i) {
            // Times 257 repeats the byte in both halves of the 16-bit value: 0x80 becomes 0x8080
            // and 255 becomes 65535, full intensity.
            r.colorMap[i] = uint16_t(entries[i].red * 257);
            r.colorMap[n + i] = uint16_t(entries[i].green * 257);
            r.colorMap[2 * n + i] = uint16_t(entries[i].blue * 257);
        }
    } else {
        // Grey: 1-, 4- and 8-bit as they are (0 is black); 2-bit scaled to 8.
        if (depth == 2) png_set_expand_gray_1_2_4_to_8(png);
        // Scaling turns the 2-bit levels 0, 1, 2, 3 into 0, 85, 170, 255. It is requested for
        // depth 2 only, since it would widen 1- and 4-bit samples as well.
        r.bits = depth == 2 ? 8 : depth, r.samples = 1, r.photometric = PHOTOMETRIC_MINISBLACK;
    }
    // Transformations must be requested before png_read_update_info, which works out the row size
    // they lead to.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The row pointers below step by the raster's own row size; if libpng's rows were longer, they
    // would run into the next row and past the end of the buffer.
    if (png_get_rowbytes(png, info) != r.RowBytes()) {
        std::snprintf(message.text, sizeof message.text, "rows of an unexpected size");
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    r.pixels.resize(RasterBytes(r.width, r.height, r.bits, r.samples));
    if (r.pixels.empty()) {
        std::snprintf(message.text, sizeof message.text, "an image too large to recompress");
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    rows.resize(size_t(r.height));
    // The pointers lead into r.pixels, which must not be resized until the image is read.
    for (size_t y = 0; y < rows.size(); ++y) rows[y] = r.pixels.data() + y * r.RowBytes();
    png_read_image(png, rows.data());
    // Reads on to the end of the file's chunks, so a file cut off after its pixels fails too.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

} // namespace

bool PngPage(const std::string &path, const InputOptions &options, PageImage &page, std::string &why) {
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) {
        why = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    PngMessage message;
    Raster r;
    std::vector<png_bytep> rows;
    bool transparent = false, hasPhys = false;
    double ppm[2] = {0, 0}; // horizontal, vertical
    int depth = 0, colour = 0;
    bool ok = ReadPng(file, message, r, rows, transparent, ppm, hasPhys, depth, colour);
    // Closed before the result is looked at, so no return below has to do it.
    std::fclose(file);
    if (!ok) {
        why = std::string("a PNG that libpng cannot read whole: ") + message.text;
        return false;
    }
    // This and the transparency test come before the one for empty pixels, because ReadPng leaves
    // the raster empty in those cases too and the reason would be lost.
    if (depth == 16) {
        why = "16-bit samples";
        return false;
    }
    if (transparent) {
        why = (colour & PNG_COLOR_MASK_ALPHA) ? "alpha or extra samples (1)" : "transparency (a tRNS chunk)";
        return false;
    }
    if (r.pixels.empty()) {
        why = "an empty image";
        return false;
    }
    page = PageImage{};
    // pHYs gives pixels per metre: per centimetre is a hundredth of it.
    SetResolution(page.tags, ChooseResolution(ppm[0] / 100, ppm[1] / 100, hasPhys ? 2 : 0, options, page.warnings));
    // EncodePage comes before the prefix, which is put in front of the description found in
    // page.how.
    if (!EncodePage(r, page, why)) return false;
    page.how = "PNG, " + page.how;
    return true;
}
