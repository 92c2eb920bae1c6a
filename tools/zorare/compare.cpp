// compare: whether two images hold the same samples the right way up (TIFF
// through libtiff, PNG through libpng without gamma, JPEG through libjpeg,
// PNM through libnetpbm), at their full depth, palettes looked up, alpha
// included; or with --bytes, whether two files store the same compressed
// bytes (a one-strip TIFF's strip, JPEG tables joined; a JPEG file's bytes).
// Used to check a round trip through a PDF.

#include <png.h>
#include <tiffio.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

extern "C" {
#include <netpbm/pam.h>
}

#include "commands.h"
#include "exif.h"
#include "jpegin.h"
#include "jpegjoin.h"
#include "memtiff.h"
#include "pixels.h"
#include "pngin.h"
#include "report.h"
#include "tiffin.h"

namespace {

// An image's samples, each scaled to 16 bits, in one colour model.
struct Samples {
    int32_t width = 0;
    int32_t height = 0;
    // RunCompare matches these names as text, so each reader must spell them alike.
    std::string model; // grey, RGB, CMYK, L*a*b*
    // Alpha is not counted here; Channels() adds it.
    int32_t colours = 0;
    bool alpha = false;
    int32_t bits = 0; // as stored
    // Holds width * height * Channels() values. Code that changes colours or alpha must rebuild
    // this vector too, because every walk over it steps by Channels().
    std::vector<uint16_t> values; // (colours + alpha) a pixel, row by row
    size_t Channels() const { return size_t(colours) + (alpha ? 1 : 0); }
};

// Maps the largest value of any depth to 65535, so images of different depth can be compared: 15
// in 4 bits and 255 in 8 both give 65535. For 1, 2, 4 and 8 bits the division is exact (200 in 8
// bits gives 200 * 257 = 51400); for other depths it rounds down.
uint16_t Widen(uint32_t v, int32_t bits) {
    return bits >= 16 ? uint16_t(v) : uint16_t(uint64_t(v) * 65535 / ((uint64_t(1) << bits) - 1));
}

bool ReadHead(const std::string &path, std::vector<uint8_t> &head) {
    head.assign(8, 0);
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    // Cut to what was read, so a file shorter than 8 bytes gives a shorter head, and an empty one
    // an empty head. Callers have to look at the size before indexing.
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
    uint8_t buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return true;
}

// The samples of a raster as stored: grey turned over when MinIsWhite,
// palettes looked up as RGB, the last sample alpha when alpha is set.
Samples FromRaster(const Raster &r, bool alpha) {
    Samples s;
    s.width = r.width;
    s.height = r.height;
    s.bits = r.bits;
    s.alpha = alpha;
    // Colour samples as stored. For a palette image this is the one index, while s.colours counts
    // the three it is looked up into.
    const int32_t colours = r.samples - (alpha ? 1 : 0);
    const bool palette = r.photometric == PHOTOMETRIC_PALETTE;
    s.colours = palette ? 3 : colours;
    s.model = palette || r.photometric == PHOTOMETRIC_RGB ? "RGB"
              : r.photometric == PHOTOMETRIC_SEPARATED    ? "CMYK"
              : r.photometric == PHOTOMETRIC_CIELAB || r.photometric == PHOTOMETRIC_ICCLAB ? "L*a*b*"
                                                                                           : "grey";
    // The map holds three runs of this length: with 16 entries, index 5 takes its colour from
    // places 5, 21 and 37. An index past the end becomes black instead of reading outside the map.
    const size_t entries = palette ? r.colorMap.size() / 3 : 0;
    s.values.reserve(size_t(r.width) * size_t(r.height) * s.Channels());
    for (int32_t y = 0; y < r.height; ++y) {
        const uint8_t *row = r.pixels.data() + size_t(y) * r.RowBytes();
        for (int32_t x = 0; x < r.width; ++x) {
            if (palette) {
                uint32_t index = RasterSample(r, row, x, 0);
                for (size_t c = 0; c < 3; ++c) s.values.push_back(index < entries ? r.colorMap[c * entries + index] : 0);
            } else {
                for (int32_t c = 0; c < colours; ++c) {
                    uint16_t v = Widen(RasterSample(r, row, x, c), r.bits);
                    // Turned over after widening, so 0 becomes 65535 at any depth. Alpha is added
                    // separately below and keeps its sense.
                    if (r.photometric == PHOTOMETRIC_MINISWHITE) v = uint16_t(65535 - v);
                    // Signed a* and b* as ICC's offset ones.
                    if (r.photometric == PHOTOMETRIC_CIELAB && c > 0) v ^= 0x8000;
                    s.values.push_back(v);
                }
            }
            // The alpha sample follows the stored colour samples, so its index is colours; beside
            // a palette index that is sample 1.
            if (alpha) s.values.push_back(Widen(RasterSample(r, row, x, colours), r.bits));
        }
    }
    return s;
}

// Turns samples of a TIFF orientation (2 to 8) upright.
void Orient(Samples &s, int32_t orientation) {
    // Orientation 1 is upright already, and values outside the range are treated the same.
    if (orientation < 2 || orientation > 8) return;
    const size_t n = s.Channels();
    const int32_t w = s.width, h = s.height;
    // Orientations 5 to 8 exchange rows and columns: 3x2 as stored becomes 2x3.
    const bool swap = orientation >= 5;
    Samples out = s;
    out.width = swap ? h : w;
    out.height = swap ? w : h;
    for (int32_t y = 0; y < out.height; ++y)
        for (int32_t x = 0; x < out.width; ++x) {
            // Goes over the upright pixels and asks where each one is stored, so every place in
            // out gets filled. The stored side needs the old width w as its row length, the
            // upright side out.width. Whole pixels are copied, alpha included.
            auto [sx, sy] = StoredPlace(orientation, w, h, x, y);
            std::memcpy(&out.values[(size_t(y) * size_t(out.width) + size_t(x)) * n],
                        &s.values[(size_t(sy) * size_t(w) + size_t(sx)) * n], n * sizeof(uint16_t));
        }
    s = std::move(out);
}

bool ReadTiff(const std::string &path, int32_t page, Samples &out, std::string &error) {
    TiffClearError();
    TIFF *tif = TIFFOpen(path.c_str(), "r");
    if (!tif) {
        error = "cannot read as TIFF: " + TiffLastError();
        return false;
    }
    // Pages count from 1 here, libtiff's directories from 0.
    if (!TIFFSetDirectory(tif, tdir_t(page - 1))) {
        error = "has no page " + std::to_string(page);
        TIFFClose(tif);
        return false;
    }
    uint16_t orientation = ORIENTATION_TOPLEFT, extra = 0, *kinds = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra, &kinds);
    Raster r;
    bool ok = DecodeTiffImage(tif, r, error);
    // The array kinds points to belongs to the handle and goes with it; only the count in extra is
    // used afterwards.
    TIFFClose(tif);
    if (!ok) {
        error = "cannot decode the TIFF: " + error;
        return false;
    }
    // With extra samples declared, the last sample is taken as alpha, whatever kind the file gives
    // it: 4 samples with 1 extra become RGB with alpha.
    out = FromRaster(r, extra > 0 && r.samples > 1);
    Orient(out, orientation);
    return true;
}

struct PngFailure {
    // A fixed array, so that the message can be kept during an error without allocating.
    char text[256] = {};
};

extern "C" void CompareFail(png_structp png, png_const_charp message) {
    // The limit must match the size of PngFailure::text; longer messages are cut.
    std::snprintf(static_cast<PngFailure *>(png_get_error_ptr(png))->text, 256, "%s", message ? message : "libpng failed");
    // libpng requires its error function not to return. The jump lands at the setjmp in
    // DecodeStoredPng.
    png_longjmp(png, 1);
}
// Without a handler of its own, libpng would print warnings to stderr.
extern "C" void CompareWarn(png_structp, png_const_charp) {}

// A PNG's samples as stored: palettes looked up, tRNS as alpha, grey below
// 8 bits widened, no gamma; its eXIf orientation. Runs under setjmp.
bool DecodeStoredPng(FILE *file, PngFailure &failure, Raster &r, std::vector<png_bytep> &rows, int &orientation) {
    // The pixels and row pointers live in the caller, so a jump back skips no vector's destructor
    // here and ReadPng releases them on success and failure alike.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, CompareFail, CompareWarn);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // Passed with 0 at first and entered again after a libpng error. Both pointers are set before
    // setjmp and not changed until they are destroyed, so their values still hold after the jump.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    // Raises libpng's default limit of a million pixels a side to the largest size PNG allows.
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_read_info(png, info);
    png_uint_32 exifBytes = 0;
    png_bytep exif = nullptr;
    ExifFields fields;
    if (png_get_eXIf_1(png, info, &exifBytes, &exif) && exif && ReadExif(exif, exifBytes, fields))
        orientation = fields.orientation;
    int colour = png_get_color_type(png, info), depth = png_get_bit_depth(png, info);
    // These conversions must be requested before png_read_update_info, which works out the
    // resulting layout.
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    png_set_interlace_handling(png);
    // From here the queries describe the converted rows, not the file: a 4-bit palette PNG with
    // tRNS now reports 8 bits and 4 channels. The raster has to be sized from these values.
    png_read_update_info(png, info);
    r.width = int32_t(png_get_image_width(png, info));
    r.height = int32_t(png_get_image_height(png, info));
    r.bits = png_get_bit_depth(png, info);
    r.samples = png_get_channels(png, info);
    r.photometric = (png_get_color_type(png, info) & PNG_COLOR_MASK_COLOR) ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    r.pixels.resize(RasterBytes(r.width, r.height, r.bits, r.samples));
    // libpng writes whole rows of its own length through the pointers below, so that length must
    // equal the raster's. png_error takes the setjmp path, which also frees the structures.
    if (r.pixels.empty() || png_get_rowbytes(png, info) != r.RowBytes()) png_error(png, "an image too large to compare");
    rows.resize(size_t(r.height));
    // The pointers go into r.pixels, which must not be resized until the image is read.
    for (size_t y = 0; y < rows.size(); ++y) rows[y] = r.pixels.data() + y * r.RowBytes();
    png_read_image(png, rows.data());
    // Reads on to the end of the file's chunks, so a PNG cut off after its image data is still
    // refused.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool ReadPng(const std::string &path, Samples &out, std::string &error) {
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    PngFailure failure;
    Raster r;
    std::vector<png_bytep> rows;
    int orientation = 1;
    bool ok = DecodeStoredPng(file, failure, r, rows, orientation);
    std::fclose(file);
    if (!ok) {
        error = std::string("cannot decode the PNG: ") + failure.text;
        return false;
    }
    // Palettes are already expanded and PNG has no CMYK, so 2 channels mean grey with alpha and 4
    // mean RGB with alpha.
    out = FromRaster(r, r.samples == 2 || r.samples == 4);
    Orient(out, orientation);
    return true;
}

bool ReadJpeg(const std::string &path, Samples &out, std::string &error) {
    std::vector<uint8_t> bytes, pixels;
    JpegInfo info;
    int32_t width = 0, height = 0, components = 0;
    // The order matters: each step needs the one before it, and the first to fail leaves its
    // message in error.
    if (!ReadAll(path, bytes, error) || !JpegReadInfo(bytes.data(), bytes.size(), info, error) ||
        !JpegDecode(bytes.data(), bytes.size(), pixels, width, height, components, error))
        return false;
    Raster r;
    r.width = width, r.height = height, r.bits = 8, r.samples = components;
    r.photometric = components == 4 ? PHOTOMETRIC_SEPARATED : components == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    // Adobe's CMYK stores every ink turned over.
    if (components == 4 && info.adobeMarker)
        for (uint8_t &v : pixels) v = uint8_t(255 - v);
    r.pixels = std::move(pixels);
    // Never alpha: a fourth JPEG component is ink, as the photometric value above says.
    out = FromRaster(r, false);
    Orient(out, info.exifOrientation);
    return true;
}

// Image page of a PNM file (libnetpbm), its maxval scaled to 16 bits.
bool ReadPnmImage(FILE *file, int32_t page, Samples &out, std::string &error) {
    // libnetpbm reports errors by jumping to the registered buffer. This one lives in this call's
    // frame, so every return must first put the previous one back; a later error would otherwise
    // jump into a frame that is gone.
    jmp_buf jump;
    jmp_buf *previous = nullptr;
    pm_setjmpbufsave(&jump, &previous);
    if (setjmp(jump) != 0) {
        pm_setjmpbuf(previous);
        error = "cannot read it as PNM";
        return false;
    }
    pam header;
    // PNM images follow one another with no index, so those before the wanted page are read
    // through row by row. Each has its own header, hence the fresh one every time round.
    for (int32_t n = 1;; ++n) {
        std::memset(&header, 0, sizeof header);
        pnm_readpaminit(file, &header, PAM_STRUCT_SIZE(tuple_type));
        if (n == page) break;
        tuple *row = pnm_allocpamrow(&header);
        for (int y = 0; y < header.height; ++y) pnm_readpamrow(&header, row);
        pnm_freepamrow(row);
        int eof = 0;
        pnm_nextimage(file, &eof);
        // Asking for page 3 of a file with two images ends here, after the second has been read.
        if (eof) {
            pm_setjmpbuf(previous);
            error = "has no page " + std::to_string(page);
            return false;
        }
    }
    out.width = header.width;
    out.height = header.height;
    // The depth alone decides: 1 is grey, 2 grey with alpha, 3 RGB, 4 RGB with alpha.
    out.alpha = header.depth == 2 || header.depth == 4;
    out.colours = int32_t(header.depth) - (out.alpha ? 1 : 0);
    out.model = out.colours == 3 ? "RGB" : "grey";
    out.bits = header.maxval > 255 ? 16 : header.maxval > 1 ? 8 : 1;
    tuple *row = pnm_allocpamrow(&header);
    for (int y = 0; y < header.height; ++y) {
        // Half the maxval is added below to round to the nearest: 33 of 100 gives 21627, where
        // plain division would give 21626. Bitmaps need no turning over, as libnetpbm delivers
        // their white as 1 and black as 0.
        pnm_readpamrow(&header, row);
        for (int x = 0; x < header.width; ++x)
            for (unsigned c = 0; c < header.depth; ++c)
                out.values.push_back(uint16_t((uint64_t(row[x][c]) * 65535 + header.maxval / 2) / header.maxval));
    }
    pnm_freepamrow(row);
    pm_setjmpbuf(previous);
    return true;
}

bool ReadPnm(const std::string &path, int32_t page, Samples &out, std::string &error) {
    // libnetpbm wants pm_init before its other functions. A function-local static runs it once, at
    // the first PNM file.
    static const bool ready = [] {
        pm_init("zorare", 0);
        return true;
    }();
    (void)ready;
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    bool ok = ReadPnmImage(file, page, out, error);
    // Reached after errors too, since ReadPnmImage catches the library's jump and returns
    // normally.
    std::fclose(file);
    return ok;
}

bool ReadImage(const std::string &path, int32_t page, Samples &out, std::string &error) {
    std::vector<uint8_t> head;
    if (!ReadHead(path, head)) {
        // ReadHead fails only when the file cannot be opened, so errno is still that of fopen.
        error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    // The content decides, not the file name. Formats that hold a single image refuse other page
    // numbers here, before any decoding.
    const bool single = LooksLikePng(head.data(), head.size()) || LooksLikeJpeg(head.data(), head.size());
    if (single && page != 1) {
        error = "has one page only";
        return false;
    }
    if (LooksLikePng(head.data(), head.size())) return ReadPng(path, out, error);
    if (LooksLikeJpeg(head.data(), head.size())) return ReadJpeg(path, out, error);
    if (head.size() >= 2 && head[0] == 'P' && head[1] >= '1' && head[1] <= '7') return ReadPnm(path, page, out, error);
    // Whatever has no known signature goes to libtiff, whose message then explains a file that is
    // no TIFF either.
    return ReadTiff(path, page, out, error);
}

// Grey as RGB of three equal channels, for comparing it with RGB.
void AsRgb(Samples &s) {
    std::vector<uint16_t> values;
    values.reserve(s.values.size() * 3);
    // Taken before colours changes below, because the old values are laid out by the old count.
    // The image must be grey, so a pixel is one value, or two with alpha: (g, a) becomes (g, g, g,
    // a).
    const size_t n = s.Channels();
    for (size_t i = 0; i < s.values.size(); i += n) {
        values.insert(values.end(), {s.values[i], s.values[i], s.values[i]});
        if (s.alpha) values.push_back(s.values[i + 1]);
    }
    s.values = std::move(values);
    s.colours = 3;
    s.model = "RGB";
}

// An opaque alpha channel for an image that has none, to compare with one that has.
void AddOpaqueAlpha(Samples &s) {
    std::vector<uint16_t> values;
    // Counts the colours only, as the image must not have alpha yet: (r, g, b) becomes (r, g, b,
    // 65535).
    const size_t n = s.Channels();
    for (size_t i = 0; i < s.values.size(); i += n) {
        values.insert(values.end(), s.values.begin() + ptrdiff_t(i), s.values.begin() + ptrdiff_t(i + n));
        values.push_back(65535);
    }
    s.values = std::move(values);
    s.alpha = true;
}

// The stored compressed bytes of a one-strip TIFF or a JPEG file.
bool ReadPayload(const std::string &path, std::vector<uint8_t> &bytes, std::string &error) {
    std::vector<uint8_t> head;
    // A file that cannot be opened falls through to TIFFOpen, which fails on it and supplies the
    // message.
    if (ReadHead(path, head) && LooksLikeJpeg(head.data(), head.size())) return ReadAll(path, bytes, error);
    TiffClearError();
    TIFF *tif = TIFFOpen(path.c_str(), "r");
    if (!tif) {
        error = "neither a JPEG file nor a readable TIFF: " + TiffLastError();
        return false;
    }
    bool ok = false;
    uint64_t *counts = nullptr;
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    // Several strips or tiles are separately compressed streams, so there would be no single run
    // of bytes to compare.
    if (TIFFIsTiled(tif) || TIFFNumberOfStrips(tif) != 1) {
        error = "not a one-strip TIFF: its image is not one stored stream";
    } else if (!TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) || !counts || counts[0] > 0x7FFFFFFF) {
        error = "a strip of no readable size";
    } else {
        bytes.resize(size_t(counts[0]));
        // A short read counts as a failure, otherwise the unread tail would be compared as zeros.
        ok = TIFFReadRawStrip(tif, 0, bytes.data(), tmsize_t(bytes.size())) == tmsize_t(bytes.size());
        if (!ok) error = "cannot read its strip: " + TiffLastError();
        // A TIFF may keep the JPEG tables in a tag of their own; the strip has to be joined with
        // them before it can equal a complete JPEG stream.
        if (ok && compression == COMPRESSION_JPEG) ok = JoinJpegTables(tif, bytes, error);
    }
    TIFFClose(tif);
    return ok;
}

} // namespace

// Returns 0 only when the images or bytes are equal; a difference and an unreadable file both give
// 1. Quiet() silences the message of equality, not that of a difference.
int RunCompare(const CompareOptions &options) {
    std::string error;
    if (options.bytes) {
        std::vector<uint8_t> a, b;
        // The page numbers of the options play no part in this mode.
        for (auto [path, bytes] : {std::pair{&options.first, &a}, std::pair{&options.second, &b}}) {
            if (!ReadPayload(*path, *bytes, error)) {
                Error(*path + ": " + error);
                return 1;
            }
        }
        if (a == b) {
            if (!Quiet()) std::printf("same stored bytes: %zu bytes\n", a.size());
            return 0;
        }
        // Counts from 0. When one stream is the beginning of the other, this ends at the shorter
        // length: 100 for streams of 100 and 120 bytes.
        size_t i = 0;
        while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
        std::printf("stored bytes differ: %zu and %zu bytes, first difference at byte %zu\n", a.size(), b.size(), i);
        return 1;
    }
    Samples a, b;
    const std::string *paths[2] = {&options.first, &options.second};
    Samples *images[2] = {&a, &b};
    for (int k = 0; k < 2; ++k) {
        if (!ReadImage(*paths[k], options.pages[k], *images[k], error)) {
            Error(*paths[k] + ": " + error);
            return 1;
        }
    }
    // Compared after orientation was applied, so an image stored sideways with the matching tag
    // fits its upright copy. The loop below relies on equal sizes.
    if (a.width != b.width || a.height != b.height) {
        std::printf("sizes differ: %dx%d and %dx%d\n", a.width, a.height, b.width, b.height);
        return 1;
    }
    // At most one of these two takes effect, since after the first both models are RGB. Grey is
    // not converted for CMYK or L*a*b*, so those pairs count as different colours.
    if (a.model == "grey" && b.model == "RGB") AsRgb(a);
    if (b.model == "grey" && a.model == "RGB") AsRgb(b);
    if (a.model != b.model) {
        std::printf("colours differ: %s and %s\n", a.model.c_str(), b.model.c_str());
        return 1;
    }
    // An image without alpha counts as fully opaque, so it equals one whose alpha is 65535
    // throughout. This also evens out the channel counts, as the loop steps through both images by
    // a's.
    if (a.alpha && !b.alpha) AddOpaqueAlpha(b);
    if (b.alpha && !a.alpha) AddOpaqueAlpha(a);
    const size_t n = a.Channels();
    // Pixels must match exactly, with no tolerance. The increment runs only for a pixel that
    // differs, so first keeps the index of the earliest one.
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < a.values.size(); i += n)
        if (std::memcmp(&a.values[i], &b.values[i], n * sizeof(uint16_t)) != 0 && differing++ == 0) first = i / n;
    if (differing == 0) {
        if (!Quiet())
            std::printf("same samples: %dx%d %s%s\n", a.width, a.height, a.model.c_str(), a.alpha ? " with alpha" : "");
        return 0;
    }
    auto valuesAt = [&](const Samples &s) {
        std::string text;
        for (size_t c = 0; c < n; ++c) text += (c ? "," : "") + std::to_string(s.values[first * n + c]);
        return text;
    };
    // Turns the pixel index into a place: index 23 in an image 10 wide is (3, 2). For images
    // stored turned, this is the upright position.
    size_t x = first % size_t(a.width), y = first / size_t(a.width);
    std::printf("samples differ: %zu of %zu pixels, the first at (%zu, %zu): %s and %s (of 65535)\n", differing,
                a.values.size() / n, x, y, valuesAt(a).c_str(), valuesAt(b).c_str());
    return 1;
}
