// The benchmark's inputs, drawn and compressed with the zorare tool's sample
// code (libtiff, libjpeg, libpng), on all cores. Letter pages of 2550 x 3300
// at 300:
//   g4-200.tif        200 text-like pages, CCITT G4 (50 to 100 KB each)
//   jpeg/NNN.jpg      200 colour JPEG files of about 1 MB
//   palette-200.tif   200 8-bit palette pages, LZW
//   g4-10000.tif      10,000 CCITT G4 pages (the 200 pages' strips, repeated)
// and letter pages at 150 (1275 x 1650):
//   png/NNN.png       100 PNG files of five kinds, twenty of each: RGB
//                     photos, grey, 8-bit palette charts, RGB with an alpha
//                     channel, interlaced RGB
//   png16/NNN.png     50 16-bit PNG files, RGB and grey by turns
//   rgb16-50.tif      50 16-bit RGB pages, Deflate, little-endian (stored
//                     again big-endian)
// Files already there are left alone.

#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "jpegin.h"
#include "memtiff.h"
#include "pixels.h"
#include "sample.h"

namespace {

// Each group of inputs has its own function, which returns true at once when its output is already
// there. Otherwise it draws a small set of seeded pages, compresses them in parallel into slots
// sized beforehand, and writes them out, often repeating the set to reach the full count. The PNG
// groups instead draw and write each file inside its own job. Errors go through Fail, which prints
// them and returns false, so that main can join the groups with && and stop at the first one that
// fails.
constexpr int32_t Width = 2550, Height = 3300, Dpi = 300;

// Runs make(i) for i below count on every core.
template <typename F> void Parallel(int count, F make) {
    // hardware_concurrency() may return 0 when the count is unknown; without the lower bound no
    // thread would start and nothing would be made.
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            // Each thread takes every threads-th index from its own start, so no index is made
            // twice and no counter is shared: with 8 threads and a count of 20, thread 3 makes 3,
            // 11 and 19. Threads beyond the count find nothing to do.
            for (int i = int(t); i < count; i += int(threads)) make(i);
        });
    // The threads hold count and make by reference, so they must all end before this returns.
    // Callers also rely on it to read the finished slots straight afterwards.
    for (std::thread &thread : pool) thread.join();
}

// Looks only at presence, not content: to have a file made again, delete it first.
bool Exists(const std::string &path) { return std::filesystem::exists(path); }

// Returns false whatever the error, so that a caller can write "return done || Fail(error)".
bool Fail(const std::string &error) {
    std::fprintf(stderr, "zorare-bench-inputs: %s\n", error.c_str());
    return false;
}

// Writes the strips as the pages of one TIFF, repeated up to pages.
bool WritePages(const std::string &path, const std::vector<std::vector<uint8_t>> &strips, int pages, int32_t bits,
                int32_t photometric, int32_t compression, const std::vector<uint16_t> *colorMap) {
    // The entries point into strips and at colorMap instead of holding copies, so both must stay
    // unchanged until WriteRawTiffFile returns. strips must not be empty, as its size is the
    // divisor below.
    std::vector<TiffRawPage> list;
    for (int i = 0; i < pages; ++i)
        list.push_back({Width, Height, bits, 1, photometric, compression, Dpi, colorMap, &strips[size_t(i) % strips.size()]});
    std::string error;
    return WriteRawTiffFile(path, list, error) || Fail(error);
}

bool TextPages(const std::string &dir) {
    const std::string small = dir + "/g4-200.tif", large = dir + "/g4-10000.tif";
    // Both files come from the same strips, so if either is missing both are written again.
    if (Exists(small) && Exists(large)) return true;
    // Sized before the threads start: each job fills only its own element, and the vector never
    // reallocates under them.
    std::vector<std::vector<uint8_t>> strips(200);
    bool ok = true;
    Parallel(200, [&](int i) {
        std::string error;
        if (!EncodeStrip(DrawTextPage(Width, Height, uint32_t(i + 1)), COMPRESSION_CCITTFAX4, strips[size_t(i)], error))
            ok = Fail(error);
    });
    return ok && WritePages(small, strips, 200, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, nullptr) &&
           WritePages(large, strips, 10000, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, nullptr);
}

bool PalettePages(const std::string &dir) {
    const std::string path = dir + "/palette-200.tif";
    if (Exists(path)) return true;
    // Twenty different pages fill the 200 of the file, each used ten times.
    std::vector<std::vector<uint8_t>> strips(20);
    std::vector<uint16_t> colorMap = DrawPalettePage(16, 16, 8, 1).colorMap; // the same for every seed
    bool ok = true;
    Parallel(20, [&](int i) {
        std::string error;
        if (!EncodeStrip(DrawPalettePage(Width, Height, 8, uint32_t(i + 1)), COMPRESSION_LZW, strips[size_t(i)], error))
            ok = Fail(error);
    });
    return ok && WritePages(path, strips, 200, 8, PHOTOMETRIC_PALETTE, COMPRESSION_LZW, &colorMap);
}

bool JpegPages(const std::string &dir) {
    const std::string folder = dir + "/jpeg";
    // The last file stands for the whole set. The loop below writes in order and stops at the
    // first failure, so 200.jpg is reached only after the other 199.
    if (Exists(folder + "/200.jpg")) return true;
    std::filesystem::create_directories(folder);
    std::vector<std::vector<uint8_t>> files(10);
    bool ok = true;
    Parallel(10, [&](int i) {
        Raster r = DrawColourPage(Width, Height, 20, uint32_t(i + 1));
        std::string error;
        if (!JpegEncode(r.pixels.data(), r.width, r.height, 3, 80, Dpi, files[size_t(i)], error)) ok = Fail(error);
    });
    // Ten pictures make 200 files: 011.jpg has the same bytes as 001.jpg.
    for (int i = 0; ok && i < 200; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/%03d.jpg", i + 1);
        FILE *f = std::fopen((folder + name).c_str(), "wb");
        const std::vector<uint8_t> &bytes = files[size_t(i) % files.size()];
        ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        // Buffered bytes may reach the disk only at the close, so a failing fclose counts as a
        // failed write.
        if (f && std::fclose(f) != 0) ok = false;
        if (!ok) Fail(folder + name + ": cannot write it");
    }
    return ok;
}

constexpr int32_t PngWidth = 1275, PngHeight = 1650;

// Writes a PNG of the raster's rows (16-bit big-endian) with libpng.
bool WritePng(const std::string &path, const Raster &r, int colourType, bool interlaced) {
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) return Fail(path + ": cannot write it");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handler given above, a libpng error in the calls below jumps back here, and
    // setjmp then returns nonzero. file, png and info are set before this point, so they can be
    // released here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return Fail(path + ": libpng failed");
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(r.width), png_uint_32(r.height), r.bits, colourType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        // The colour map holds all the reds, then all the greens, then all the blues, as 16-bit
        // values; PNG wants 8-bit triples. With 768 values n is 256, and entry 5 is made of values
        // 5, 261 and 517, each cut to its high byte.
        const size_t n = r.colorMap.size() / 3;
        for (size_t i = 0; i < n; ++i)
            palette.push_back({png_byte(r.colorMap[i] >> 8), png_byte(r.colorMap[n + i] >> 8),
                               png_byte(r.colorMap[2 * n + i] >> 8)});
        png_set_PLTE(png, info, palette.data(), int(n));
    }
    // PNG stores pixels per metre: 150 / 0.0254 = 5905.5, rounded up.
    png_uint_32 ppm = 5906; // 150 dpi
    png_set_pHYs(png, info, ppm, ppm, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    // For Adam7 libpng asks for seven passes, and each must be given all the rows; it picks the
    // pixels of the pass itself.
    int passes = interlaced ? png_set_interlace_handling(png) : 1;
    for (int pass = 0; pass < passes; ++pass)
        for (int32_t y = 0; y < r.height; ++y)
            png_write_row(png, const_cast<uint8_t *>(r.pixels.data()) + size_t(y) * r.RowBytes());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 || Fail(path + ": cannot write it");
}

// The colour page with an alpha channel beside it: a soft vignette.
Raster WithAlpha(const Raster &rgb) {
    Raster r = rgb;
    // Set before the pixels are sized, since RowBytes() must already give the length of a
    // four-sample row.
    r.samples = 4;
    r.pixels.assign(r.RowBytes() * size_t(r.height), 0);
    for (int32_t y = 0; y < r.height; ++y)
        for (int32_t x = 0; x < r.width; ++x) {
            const uint8_t *in = rgb.pixels.data() + size_t(y) * rgb.RowBytes() + size_t(x) * 3;
            uint8_t *out = r.pixels.data() + size_t(y) * r.RowBytes() + size_t(x) * 4;
            std::copy(in, in + 3, out);
            int64_t dx = x - r.width / 2, dy = y - r.height / 2;
            // Opaque at the centre, fading with the square of the distance. On a 1275 x 1650 page
            // the middle of the left edge (dx = -637, dy = 0) gives 255 - 63 = 192 and the top
            // left corner 255 - 170 = 85. The minimum keeps the difference from falling below 0 on
            // a page much taller than wide.
            out[3] = uint8_t(255 - std::min<int64_t>(255, (dx * dx + dy * dy) * 255 / (int64_t(r.width) * r.width)));
        }
    return r;
}

// 16-bit samples from an 8-bit page: its values as the high byte, a fine
// grain below them.
Raster Deepen(const Raster &eight, uint32_t seed) {
    Raster r = eight;
    r.bits = 16;
    r.pixels.assign(r.RowBytes() * size_t(r.height), 0);
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < eight.pixels.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        // High byte first, the order PNG rows need; DeepPages swaps the bytes for TIFF.
        r.pixels[2 * i] = eight.pixels[i];
        // The top bits of such a generator vary best; its low bits repeat after short periods. The
        // same seed gives the same grain on each run.
        r.pixels[2 * i + 1] = uint8_t(state >> 24);
    }
    return r;
}

bool PngPages(const std::string &dir) {
    const std::string folder = dir + "/png";
    if (Exists(folder + "/100.png")) return true;
    std::filesystem::create_directories(folder);
    bool ok = true;
    Parallel(100, [&](int i) {
        char name[32];
        std::snprintf(name, sizeof name, "/%03d.png", i + 1);
        // Five neighbouring files share a seed, one of each kind, so the seeds run from 1 to 20.
        // The grey page takes no seed.
        const uint32_t seed = uint32_t(i / 5 + 1);
        bool written = false;
        // The remainder picks the kind: 001.png is RGB, 002.png grey, 003.png palette, 004.png
        // with alpha, 005.png interlaced, and 006.png RGB again.
        switch (i % 5) {
        case 0: written = WritePng(folder + name, DrawColourPage(PngWidth, PngHeight, 12, seed), PNG_COLOR_TYPE_RGB, false); break;
        case 1: written = WritePng(folder + name, DrawGreyPage(PngWidth, PngHeight), PNG_COLOR_TYPE_GRAY, false); break;
        case 2:
            written = WritePng(folder + name, DrawPalettePage(PngWidth, PngHeight, 8, seed), PNG_COLOR_TYPE_PALETTE, false);
            break;
        case 3:
            written = WritePng(folder + name, WithAlpha(DrawColourPage(PngWidth, PngHeight, 12, seed)),
                               PNG_COLOR_TYPE_RGB_ALPHA, false);
            break;
        default: written = WritePng(folder + name, DrawColourPage(PngWidth, PngHeight, 12, seed), PNG_COLOR_TYPE_RGB, true);
        }
        if (!written) ok = false;
    });
    return ok;
}

bool DeepPages(const std::string &dir) {
    const std::string folder = dir + "/png16", tiff = dir + "/rgb16-50.tif";
    bool ok = true;
    if (!Exists(folder + "/050.png")) {
        std::filesystem::create_directories(folder);
        Parallel(50, [&](int i) {
            char name[32];
            std::snprintf(name, sizeof name, "/%03d.png", i + 1);
            const bool rgb = i % 2 == 0;
            Raster page = Deepen(rgb ? DrawColourPage(PngWidth, PngHeight, 12, uint32_t(i + 1))
                                     : DrawGreyPage(PngWidth, PngHeight),
                                 uint32_t(i + 1));
            if (!WritePng(folder + name, page, rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, false)) ok = false;
        });
    }
    // Checked apart from the PNG folder, so either can be made again alone.
    if (ok && !Exists(tiff)) {
        std::vector<Raster> pages;
        // Five pages are drawn and used ten times each. Deepen leaves the high byte first; the
        // swap turns 0x12 0x34 into 0x34 0x12, which a little-endian machine reads as 0x1234.
        for (int i = 0; i < 5; ++i) pages.push_back(Deepen(DrawColourPage(PngWidth, PngHeight, 12, uint32_t(i + 1)), 7));
        // libtiff takes 16-bit samples in this machine's order.
        for (Raster &r : pages)
            for (size_t i = 0; i + 1 < r.pixels.size(); i += 2) std::swap(r.pixels[i], r.pixels[i + 1]);
        std::vector<TiffPageToWrite> pagesToWrite;
        for (int i = 0; i < 50; ++i) {
            TiffPageToWrite toWrite;
            // Points into pages, which must neither grow nor go away before WriteTiffFile returns.
            toWrite.raster = &pages[size_t(i) % pages.size()];
            toWrite.compression = COMPRESSION_ADOBE_DEFLATE;
            toWrite.dpi = 150;
            pagesToWrite.push_back(toWrite);
        }
        std::string error;
        ok = WriteTiffFile(tiff, pagesToWrite, error) || Fail(error);
    }
    return ok;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zorare-bench-inputs DIR\n");
        return 1;
    }
    TiffQuietHandlers();
    std::string dir = argv[1];
    std::filesystem::create_directories(dir);
    return TextPages(dir) && PalettePages(dir) && JpegPages(dir) && PngPages(dir) && DeepPages(dir) ? 0 : 1;
}
