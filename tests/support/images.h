// Test images: rasters made in code, compressed at test time with libtiff
// (one strip, whose raw bytes are the page data) or cjpeg, and decoded images
// read back from the tools (pdfimages, djpeg) for pixel comparison.
#ifndef ZORARE_TEST_IMAGES_H
#define ZORARE_TEST_IMAGES_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// An image as the host holds it: samples of bits each, one value a sample.
struct Raster {
    int32_t width = 0;
    int32_t height = 0;
    int32_t samples = 1;
    int32_t bits = 8;
    std::vector<uint8_t> values;    // row by row, samples interleaved; each below 2^bits
    std::vector<uint16_t> colorMap; // palette images: 3 × 2^bits values, all reds, greens, then blues

    uint8_t At(int32_t x, int32_t y, int32_t c = 0) const {
        return values[(size_t(y) * size_t(width) + size_t(x)) * size_t(samples) + size_t(c)];
    }
};

// A raster whose sample c of pixel (x, y) is value(x, y, c), masked to bits.
Raster MakeRaster(int32_t width, int32_t height, int32_t samples, int32_t bits,
                  const std::function<uint32_t(int32_t x, int32_t y, int32_t c)> &value);
// Rows packed as TIFF and PDF store them: most significant bit first, each
// row padded to a whole byte.
std::vector<uint8_t> PackRows(const Raster &raster);

// An 8-bit image: 1 (grey) or 3 (RGB) channels.
struct Image {
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;
    std::vector<uint8_t> pixels;
};

// How the raster looks for a TIFF photometric value: grey scaled to 8 bits
// (0 MinIsWhite, 1 MinIsBlack), palette applied (3), RGB as it is (2).
Image Appearance(const Raster &raster, int32_t photometric);

// TIFF compression values.
constexpr int TiffNone = 1;
constexpr int TiffG3 = 3;
constexpr int TiffG4 = 4;
constexpr int TiffLzw = 5;

// Writes raster with libtiff as a one-strip TIFF at path (G3 as plain 1-D
// data: no fill bits, no EOL codes) and returns the strip's raw bytes; empty
// when libtiff fails.
std::vector<uint8_t> TiffStrip(const Raster &raster, int compression, int photometric, const std::string &path);
// The one CCITT strip libtiff's fax codec writes for a 1-bit raster
// (MinIsWhite: 1 is black) with these Group 3 options and, when faxMode is
// not negative, that fax mode; empty when libtiff fails.
std::string FaxStrip(const Raster &raster, int compression, uint32_t group3Options, int faxMode, const std::string &path);
// How JpegBytes writes: a quality (below 0: libjpeg's default), a JFIF
// density in dots per inch (0: libjpeg's default), a JFIF marker or none, and
// an APP1 marker's bytes (EXIF) when not empty.
struct JpegOptions {
    int quality = -1;
    int dpi = 0;
    bool jfif = true;
    std::vector<uint8_t> app1;
};
// A JPEG made with libjpeg in memory of width × height pixels of components
// (1 grey, 3 RGB, 4 CMYK) 8-bit samples, row y filled by fillRow.
std::vector<uint8_t> JpegBytes(int32_t width, int32_t height, int32_t components, const JpegOptions &options,
                               const std::function<void(int32_t y, uint8_t *row)> &fillRow);
// Compresses an 8-bit grey or RGB raster with cjpeg (options added to its
// command line) through files in folder; the JPEG file's bytes.
std::vector<uint8_t> CjpegFile(const Raster &raster, const std::string &folder, const std::string &options);

// Reads a PBM (P4: black 0, white 255), PGM (P5) or PPM (P6) file with 8-bit samples.
Image ReadPnm(const std::string &path);
// Writes a PGM or PPM file of an 8-bit raster.
void WritePnm(const std::string &path, const Raster &raster);
// The JPEG's pixels as djpeg decodes them.
Image DjpegDecode(const std::vector<uint8_t> &jpeg, const std::string &folder);
// Every image of a PDF document decoded by pdfimages (its PNM output), in order.
std::vector<Image> PdfImages(const std::string &pdf, const std::string &folder);

// pdfimages writes grey images as PPM with three equal channels: the image
// with one channel when every pixel is grey so, else unchanged.
Image AsGrey(const Image &image);
// Where two images first differ, or empty when they are equal.
std::string ImageDifference(const Image &expected, const Image &actual);

#endif
