// The benchmark's inputs, drawn and compressed with the zorare tool's sample
// code (libtiff, libjpeg), on all cores. Letter pages of 2550 x 3300 at 300:
//   g4-200.tif        200 text-like pages, CCITT G4 (50 to 100 KB each)
//   jpeg/NNN.jpg      200 colour JPEG files of about 1 MB
//   palette-200.tif   200 8-bit palette pages, LZW
//   g4-10000.tif      10,000 CCITT G4 pages (the 200 pages' strips, repeated)
// Files already there are left alone.

#include <tiffio.h>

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

constexpr int32_t Width = 2550, Height = 3300, Dpi = 300;

// Runs make(i) for i below count on every core.
template <typename F> void Parallel(int count, F make) {
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (int i = int(t); i < count; i += int(threads)) make(i);
        });
    for (std::thread &thread : pool) thread.join();
}

bool Exists(const std::string &path) { return std::filesystem::exists(path); }

bool Fail(const std::string &error) {
    std::fprintf(stderr, "zorare-bench-inputs: %s\n", error.c_str());
    return false;
}

// Writes the strips as the pages of one TIFF, repeated up to pages.
bool WritePages(const std::string &path, const std::vector<std::vector<uint8_t>> &strips, int pages, int32_t bits,
                int32_t photometric, int32_t compression, const std::vector<uint16_t> *colorMap) {
    std::vector<TiffRawPage> list;
    for (int i = 0; i < pages; ++i)
        list.push_back({Width, Height, bits, 1, photometric, compression, Dpi, colorMap, &strips[size_t(i) % strips.size()]});
    std::string error;
    return WriteRawTiffFile(path, list, error) || Fail(error);
}

bool TextPages(const std::string &dir) {
    const std::string small = dir + "/g4-200.tif", large = dir + "/g4-10000.tif";
    if (Exists(small) && Exists(large)) return true;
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
    if (Exists(folder + "/200.jpg")) return true;
    std::filesystem::create_directories(folder);
    std::vector<std::vector<uint8_t>> files(10);
    bool ok = true;
    Parallel(10, [&](int i) {
        Raster r = DrawColourPage(Width, Height, 20, uint32_t(i + 1));
        std::string error;
        if (!JpegEncode(r.pixels.data(), r.width, r.height, 3, 80, Dpi, files[size_t(i)], error)) ok = Fail(error);
    });
    for (int i = 0; ok && i < 200; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/%03d.jpg", i + 1);
        FILE *f = std::fopen((folder + name).c_str(), "wb");
        const std::vector<uint8_t> &bytes = files[size_t(i) % files.size()];
        ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        if (f && std::fclose(f) != 0) ok = false;
        if (!ok) Fail(folder + name + ": cannot write it");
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
    return TextPages(dir) && PalettePages(dir) && JpegPages(dir) ? 0 : 1;
}
