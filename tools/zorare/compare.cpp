// compare: whether two images show the same pixels (TIFF through libtiff's
// RGBA reader, PNG through libpng, JPEG through libjpeg, all as 8-bit RGB in
// their visual orientation), or with --bytes, whether two files store the
// same compressed bytes (a one-strip TIFF's strip, JPEG tables joined; a
// JPEG file's bytes). Used to check a round trip through a PDF.

#include <tiffio.h>

#include <cstdio>
#include <cstring>

#include "commands.h"
#include "jpegin.h"
#include "memtiff.h"
#include "pixels.h"
#include "pngin.h"
#include "report.h"
#include "tiffin.h"

namespace {

// Decides whether two files match by bringing each to a comparable form: interleaved 8-bit RGB
// through ReadImage, or the stored compressed stream through ReadPayload. Both choose the reader
// from the first bytes of the content, not from the file name, and fall back to TIFF. The readers
// hand their failure text back in error, and RunCompare puts the path in front of it. It loads
// both sides before comparing and returns 0 only for a match, 1 for a difference or an unreadable
// file.
struct Image {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;
};

// The head shrinks to what the file holds, so a file of 3 bytes gives a size of 3 and an empty one
// gives size 0, still with success.
bool ReadHead(const std::string &path, std::vector<uint8_t> &head) {
    head.assign(8, 0);
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    head.resize(std::fread(head.data(), 1, head.size(), f));
    std::fclose(f);
    return true;
}

bool ReadAll(const std::string &path, std::vector<uint8_t> &bytes, std::string &error) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    bytes.clear();
    // Reading in pieces of 65536 bytes means the file's length need not be known beforehand.
    uint8_t buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return true;
}

bool ReadTiffRgb(const std::string &path, Image &image, std::string &error) {
    // libtiff's messages are collected outside this function, so an earlier file's message is
    // dropped before it could be reported for this one.
    TiffClearError();
    TIFF *tif = TIFFOpen(path.c_str(), "r");
    if (!tif) {
        error = "cannot read as TIFF: " + TiffLastError();
        return false;
    }
    uint32_t w = 0, h = 0;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    // The size must come out positive before anything is allocated. Four samples of 8 bits match
    // the one uint32_t that libtiff fills for each pixel.
    bool ok = RasterBytes(int32_t(w), int32_t(h), 8, 4) > 0;
    std::vector<uint32_t> rgba(ok ? size_t(w) * h : 0);
    // Rows as stored (libtiff's reader flips but cannot transpose), then
    // turned with the same rule for every orientation.
    ok = ok && TIFFReadRGBAImageOriented(tif, w, h, rgba.data(), orientation, 0);
    TIFFClose(tif);
    if (!ok) {
        error = "cannot decode the TIFF: " + TiffLastError();
        return false;
    }
    Raster r;
    r.width = int32_t(w);
    r.height = int32_t(h);
    r.bits = 8;
    r.samples = 3;
    r.pixels.resize(size_t(w) * h * 3);
    // Each packed pixel gives three bytes and its alpha is left out, because only RGB is compared.
    for (size_t i = 0; i < rgba.size(); ++i) {
        r.pixels[3 * i] = uint8_t(TIFFGetR(rgba[i]));
        r.pixels[3 * i + 1] = uint8_t(TIFFGetG(rgba[i]));
        r.pixels[3 * i + 2] = uint8_t(TIFFGetB(rgba[i]));
    }
    OrientRaster(r, orientation);
    // A quarter turn exchanges width and height, so the size is taken from the turned raster, not
    // from w and h.
    image.width = r.width;
    image.height = r.height;
    image.rgb = std::move(r.pixels);
    return true;
}

bool ReadImage(const std::string &path, Image &image, std::string &error) {
    std::vector<uint8_t> head;
    if (!ReadHead(path, head)) {
        error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    if (LooksLikePng(head.data(), head.size())) return PngReadRgb(path, image.rgb, image.width, image.height, error);
    if (LooksLikeJpeg(head.data(), head.size())) {
        std::vector<uint8_t> bytes;
        int32_t components = 0;
        if (!ReadAll(path, bytes, error) ||
            !JpegDecode(bytes.data(), bytes.size(), image.rgb, image.width, image.height, components, error))
            return false;
        // A grey JPEG decodes to one byte a pixel, while RunCompare steps in threes. Each value is
        // repeated, 100 becoming 100, 100, 100, so grey can also match an RGB file of the same
        // shades.
        if (components == 1) {
            std::vector<uint8_t> rgb(image.rgb.size() * 3);
            for (size_t i = 0; i < image.rgb.size(); ++i) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = image.rgb[i];
            image.rgb.swap(rgb);
        }
        return true;
    }
    return ReadTiffRgb(path, image, error);
}

// The stored compressed bytes of a one-strip TIFF or a JPEG file.
bool ReadPayload(const std::string &path, std::vector<uint8_t> &bytes, std::string &error) {
    std::vector<uint8_t> head;
    // A file that cannot be opened falls through to TIFFOpen, whose failure supplies the message.
    if (ReadHead(path, head) && LooksLikeJpeg(head.data(), head.size())) return ReadAll(path, bytes, error);
    TiffClearError();
    TIFF *tif = TIFFOpen(path.c_str(), "r");
    if (!tif) {
        error = "neither a JPEG file nor a readable TIFF: " + TiffLastError();
        return false;
    }
    bool ok = false;
    // libtiff owns the array this will point to, so it may be used only until TIFFClose.
    uint64_t *counts = nullptr;
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    // Several strips or tiles are compressed separately, so there would be no single stream to
    // compare.
    if (TIFFIsTiled(tif) || TIFFNumberOfStrips(tif) != 1) {
        error = "not a one-strip TIFF: its image is not one stored stream";
    } else if (!TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) || !counts || counts[0] > 0x7FFFFFFF) {
        error = "a strip of no readable size";
    } else {
        // The count is at most 0x7FFFFFFF here, so it fits the casts to size_t and tmsize_t.
        bytes.resize(size_t(counts[0]));
        ok = TIFFReadRawStrip(tif, 0, bytes.data(), tmsize_t(bytes.size())) == tmsize_t(bytes.size());
        if (!ok) error = "cannot read its strip: " + TiffLastError();
        // A TIFF may keep its JPEG tables outside the strip. Joining them gives a stream that can
        // be compared with a JPEG file's.
        if (ok && compression == COMPRESSION_JPEG) ok = JoinJpegTables(tif, bytes, error);
    }
    TIFFClose(tif);
    return ok;
}

} // namespace

int RunCompare(const CompareOptions &options) {
    std::string error;
    if (options.bytes) {
        std::vector<uint8_t> a, b;
        // The pairs hold pointers, so one loop fills both vectors and a failure can name the file
        // it came from.
        for (auto [path, bytes] : {std::pair{&options.first, &a}, std::pair{&options.second, &b}}) {
            if (!ReadPayload(*path, *bytes, error)) {
                Error(*path + ": " + error);
                return 1;
            }
        }
        if (a == b) {
            // Quiet silences only the good result; differences are printed regardless.
            if (!Quiet()) std::printf("same stored bytes: %zu bytes\n", a.size());
            return 0;
        }
        // If one stream is the beginning of the other, i stops at the shorter length: 100 and 120
        // bytes give a first difference at byte 100, counted from 0.
        size_t i = 0;
        while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
        std::printf("stored bytes differ: %zu and %zu bytes, first difference at byte %zu\n", a.size(), b.size(), i);
        return 1;
    }
    Image a, b;
    for (auto [path, image] : {std::pair{&options.first, &a}, std::pair{&options.second, &b}}) {
        if (!ReadImage(*path, *image, error)) {
            Error(*path + ": " + error);
            return 1;
        }
    }
    // Equal sizes are required before the loop below, which uses a's length to index both images.
    if (a.width != b.width || a.height != b.height) {
        std::printf("sizes differ: %dx%d and %dx%d\n", a.width, a.height, b.width, b.height);
        return 1;
    }
    // The first differing pixel is kept by its number, not its byte position, because differing is
    // still 0 only at that one.
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < a.rgb.size(); i += 3)
        if (std::memcmp(&a.rgb[i], &b.rgb[i], 3) != 0 && differing++ == 0) first = i / 3;
    if (differing == 0) {
        if (!Quiet()) std::printf("same pixels: %dx%d\n", a.width, a.height);
        return 0;
    }
    // In an image 100 wide, pixel 250 lies at x = 50, y = 2, and its bytes start at 750.
    size_t x = first % size_t(a.width), y = first / size_t(a.width), at = 3 * first;
    std::printf("pixels differ: %zu of %zu, the first at (%zu, %zu): %u,%u,%u and %u,%u,%u\n", differing,
                a.rgb.size() / 3, x, y, a.rgb[at], a.rgb[at + 1], a.rgb[at + 2], b.rgb[at], b.rgb[at + 1],
                b.rgb[at + 2]);
    return 1;
}
