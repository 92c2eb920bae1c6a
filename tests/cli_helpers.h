// Helpers of the zorare tool's tests (tests/test_cli*.cpp): running the tool,
// TIFF and JPEG fixtures written with libtiff and libjpeg at test time, the
// stored strip of a TIFF read back, and PNG files of pdfimages -png read with
// libpng. Fixtures and checks are independent of the tool's own code.
#ifndef ZORARE_TEST_CLI_HELPERS_H
#define ZORARE_TEST_CLI_HELPERS_H

#include <png.h>
#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "images.h"
#include "support.h"

#ifndef ZORARE_TOOL
#define ZORARE_TOOL ZORARE_BINARY_DIR "/tools/zorare/zorare"
#endif

// Runs the tool with arguments (quoted by the caller), output and errors together.
inline CommandResult Zorare(const std::string &args) { return Run(ShellQuote(ZORARE_TOOL) + " " + args); }
inline std::string Q(const std::string &text) { return ShellQuote(text); }

// One directory of a TIFF fixture. raster holds the stored samples.
struct TiffFixture {
    Raster raster;
    int photometric = 1;
    int compression = COMPRESSION_NONE;
    int rowsPerStrip = 0; // 0: one strip
    int tile = 0;         // tile width and length, 0: strips
    int predictor = 1;
    int planar = PLANARCONFIG_CONTIG;
    int orientation = 1;
    uint32_t t4Options = 0;
    bool plainG3 = false; // G3 without EOL codes (TIFF readers expect them)
    float dpi = 300;
    int resolutionUnit = RESUNIT_INCH; // 0: no resolution tags
    int extraSamples = 0;              // the last samples of raster are extra samples,
    int extraKind = EXTRASAMPLE_UNASSALPHA; // of this kind
    int subfileType = 0;
    const char *copyright = nullptr; // a Copyright tag, which says nothing about the image
};

// Writes the fixtures as the directories of one TIFF, opened in mode ("w"
// little-endian, "wb" big-endian, "w8" BigTIFF); false when libtiff fails.
inline bool WriteTiff(const std::string &path, const std::vector<TiffFixture> &pages, const char *mode = "w") {
    TIFF *tif = TIFFOpen(path.c_str(), mode);
    if (!tif) return false;
    bool ok = true;
    for (const TiffFixture &f : pages) {
        const Raster &r = f.raster;
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(r.width));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(r.height));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(r.bits));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(r.samples));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(f.photometric));
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(f.planar));
        TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(f.compression));
        TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(f.orientation));
        if (f.subfileType) TIFFSetField(tif, TIFFTAG_SUBFILETYPE, uint32_t(f.subfileType));
        if (f.copyright) TIFFSetField(tif, TIFFTAG_COPYRIGHT, f.copyright);
        if (f.resolutionUnit) {
            TIFFSetField(tif, TIFFTAG_XRESOLUTION, f.dpi);
            TIFFSetField(tif, TIFFTAG_YRESOLUTION, f.dpi);
            TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, uint16_t(f.resolutionUnit));
        }
        if (f.extraSamples) {
            std::vector<uint16_t> kinds(size_t(f.extraSamples), uint16_t(f.extraKind));
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(f.extraSamples), kinds.data());
        }
        if (f.predictor > 1) TIFFSetField(tif, TIFFTAG_PREDICTOR, uint16_t(f.predictor));
        if (f.compression == COMPRESSION_CCITTFAX3) {
            TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, f.t4Options);
            if (f.plainG3) TIFFSetField(tif, TIFFTAG_FAXMODE, FAXMODE_NOEOL | FAXMODE_NORTC);
        }
        if (f.compression == COMPRESSION_JPEG) {
            TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 90);
            if (f.photometric == PHOTOMETRIC_YCBCR) TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        }
        std::vector<uint16_t> map = r.colorMap;
        if (f.photometric == PHOTOMETRIC_PALETTE) {
            size_t entries = size_t(1) << r.bits;
            map.resize(3 * entries);
            TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + entries, map.data() + 2 * entries);
        }
        std::vector<uint8_t> rows = PackRows(r);
        const size_t rowBytes = rows.size() / size_t(r.height);
        if (f.tile > 0) {
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, uint32_t(f.tile));
            TIFFSetField(tif, TIFFTAG_TILELENGTH, uint32_t(f.tile));
            const size_t pixelBytes = size_t(r.samples) * size_t(r.bits) / 8; // 8-bit fixtures only
            std::vector<uint8_t> tile(size_t(TIFFTileSize(tif)));
            for (int32_t y = 0; ok && y < r.height; y += f.tile)
                for (int32_t x = 0; ok && x < r.width; x += f.tile) {
                    std::fill(tile.begin(), tile.end(), 0);
                    for (int32_t k = 0; k < f.tile && y + k < r.height; ++k)
                        for (int32_t i = 0; i < f.tile && x + i < r.width; ++i)
                            std::memcpy(&tile[(size_t(k) * size_t(f.tile) + size_t(i)) * pixelBytes],
                                        &rows[size_t(y + k) * rowBytes + size_t(x + i) * pixelBytes], pixelBytes);
                    ok = TIFFWriteTile(tif, tile.data(), uint32_t(x), uint32_t(y), 0, 0) >= 0;
                }
        } else if (f.planar == PLANARCONFIG_SEPARATE) {
            uint32_t rps = f.rowsPerStrip > 0 ? uint32_t(f.rowsPerStrip) : uint32_t(r.height);
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rps);
            std::vector<uint8_t> plane(size_t(r.width));
            for (int s = 0; ok && s < r.samples; ++s)
                for (int32_t y = 0; ok && y < r.height; ++y) {
                    for (int32_t x = 0; x < r.width; ++x) plane[size_t(x)] = r.At(x, y, s);
                    ok = TIFFWriteScanline(tif, plane.data(), uint32_t(y), uint16_t(s)) == 1;
                }
        } else {
            uint32_t rps = f.rowsPerStrip > 0 ? uint32_t(f.rowsPerStrip) : uint32_t(r.height);
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rps);
            for (uint32_t y = 0, strip = 0; ok && y < uint32_t(r.height); y += rps, ++strip) {
                uint32_t n = std::min(rps, uint32_t(r.height) - y);
                ok = TIFFWriteEncodedStrip(tif, strip, rows.data() + y * rowBytes, tmsize_t(n * rowBytes)) >= 0;
            }
        }
        ok = ok && TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    return ok;
}

// The stored bytes and tags of directory index of a one-strip TIFF; for
// JPEG-in-TIFF the complete stream (the tables without their EOI, then the
// strip without its SOI).
struct StoredPage {
    bool ok = false;
    uint32_t width = 0, height = 0, strips = 0, t4Options = 0;
    uint16_t bits = 0, samples = 0, compression = 0, photometric = 0, orientation = 1;
    float xResolution = 0;
    bool hasT4Options = false;
    std::vector<uint16_t> colorMap;
    std::vector<uint8_t> bytes;
};

inline StoredPage ReadStored(const std::string &path, int index = 0) {
    StoredPage s;
    TIFF *tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return s;
    if (!TIFFSetDirectory(tif, tdir_t(index))) {
        TIFFClose(tif);
        return s;
    }
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &s.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &s.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &s.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &s.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &s.compression);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &s.photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &s.orientation);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &s.xResolution);
    s.hasT4Options = TIFFGetField(tif, TIFFTAG_GROUP3OPTIONS, &s.t4Options);
    s.strips = TIFFNumberOfStrips(tif);
    if (s.photometric == PHOTOMETRIC_PALETTE) {
        uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
        if (TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b)) {
            size_t n = size_t(1) << s.bits;
            s.colorMap.insert(s.colorMap.end(), r, r + n);
            s.colorMap.insert(s.colorMap.end(), g, g + n);
            s.colorMap.insert(s.colorMap.end(), b, b + n);
        }
    }
    uint64_t *counts = nullptr;
    if (s.strips == 1 && TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts)) {
        s.bytes.resize(size_t(counts[0]));
        s.ok = TIFFReadRawStrip(tif, 0, s.bytes.data(), tmsize_t(s.bytes.size())) == tmsize_t(s.bytes.size());
    }
    uint32_t tableBytes = 0;
    uint8_t *tables = nullptr;
    if (s.ok && s.compression == COMPRESSION_JPEG && TIFFGetField(tif, TIFFTAG_JPEGTABLES, &tableBytes, &tables) &&
        tableBytes > 4) {
        std::vector<uint8_t> joined(tables, tables + tableBytes - 2);
        joined.insert(joined.end(), s.bytes.begin() + 2, s.bytes.end());
        s.bytes.swap(joined);
    }
    TIFFClose(tif);
    return s;
}

// A JPEG file of an 8-bit raster of 1, 3 or 4 (CMYK) components, with a JFIF
// density in dots per inch; its bytes.
inline std::vector<uint8_t> WriteJpeg(const std::string &path, const Raster &raster, int dpi = 150) {
    JpegOptions options;
    options.quality = 90;
    options.dpi = dpi;
    std::vector<uint8_t> bytes =
        JpegBytes(raster.width, raster.height, raster.samples, options, [&](int32_t y, uint8_t *row) {
            size_t n = size_t(raster.width) * size_t(raster.samples);
            std::memcpy(row, &raster.values[size_t(y) * n], n);
        });
    WriteBytes(path, bytes);
    return bytes;
}

// A PNG file as 8-bit RGB.
inline Image ReadPngRgb(const std::string &path) {
    Image image;
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
    png.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) return image;
    image = {int32_t(png.width), int32_t(png.height), 3, std::move(pixels)};
    return image;
}

// A PNG file's image data: its IDAT chunks' data, joined (empty when there are none).
inline std::string PngImageData(const std::string &path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    std::string data;
    for (size_t at = 8; at + 12 <= bytes.size();) {
        const size_t length = size_t(bytes[at]) << 24 | size_t(bytes[at + 1]) << 16 | size_t(bytes[at + 2]) << 8 |
                              bytes[at + 3];
        if (length > bytes.size() - at - 12) break;
        if (std::memcmp(&bytes[at + 4], "IDAT", 4) == 0)
            data.append(reinterpret_cast<const char *>(&bytes[at + 8]), length);
        at += 12 + length;
    }
    return data;
}

// A grey image as RGB with three equal channels.
inline Image AsRgb(const Image &image) {
    if (image.channels == 3) return image;
    Image rgb{image.width, image.height, 3, {}};
    for (uint8_t v : image.pixels) rgb.pixels.insert(rgb.pixels.end(), {v, v, v});
    return rgb;
}

// Every image of a PDF decoded by pdfimages -png, as RGB, in order.
inline std::vector<Image> PdfImagesPng(const std::string &pdf, const std::string &folder) {
    std::filesystem::create_directories(folder);
    std::vector<Image> images;
    if (Run("pdfimages -png " + Q(pdf) + " " + Q(folder + "/img")).status != 0) return images;
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) images.push_back(ReadPngRgb(name));
    return images;
}

// The files in a folder, sorted by name.
inline std::vector<std::string> FolderFiles(const std::string &folder) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

#endif
