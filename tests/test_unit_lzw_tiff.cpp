// The LZW decoder on real LZW data: strips that libtiff's encoder wrote
// (tiffcp -c lzw), compared with libtiff's own decoding of the same strips.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>

#include "lzw_harness.h"
#include "support.h"

using namespace lzwtest;

namespace {

// The test fills this by position, so the field order matters. The pixels must hold height rows of
// (width * samples * bits + 7) / 8 bytes each, the layout written as a single strip.
struct Image {
    const char *name;
    uint32_t width, height;
    uint16_t samples, bits, photometric;
    uint32_t rowsPerStrip; // in the LZW copy
    Bytes pixels;          // packed rows
};

// Smooth shading with some noise: what scanned greys and colours look like.
Bytes Shaded(uint32_t width, uint32_t height, uint16_t samples, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes out;
    out.reserve(size_t(width) * height * samples);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (uint16_t c = 0; c < samples; ++c) {
                // The wave stays within 28 to 228 and the noise adds 0 to 4, so the sum is at most
                // 232 and never wraps in a byte. Each further sample is the same wave shifted by
                // 37 pixels.
                double v = 128 + 100 * std::sin((x + 37.0 * c) / 53.0) * std::cos(y / 71.0);
                out.push_back(uint8_t(int(v) + int(random() % 5)));
            }
    return out;
}

// A white fax page with black bars and dotted lines: long runs of zero bytes.
Bytes FaxPage(uint32_t width, uint32_t height) {
    // Each row starts on a new byte: 2400 pixels take 300 bytes, and 2401 would take 301.
    uint32_t stride = (width + 7) / 8;
    Bytes out(size_t(stride) * height, 0);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            bool black = (y % 97 < 12 && x % 300 < 180) || (y % 41 == 0 && x % 6 < 3);
            // The leftmost pixel is the highest bit, TIFF's default order: x = 10 sets 0x20 in
            // byte 1.
            if (black) out[size_t(y) * stride + x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    return out;
}

// Returns void because the ASSERT macros leave the function with a plain return.
void WriteUncompressed(const std::string &path, const Image &image) {
    TIFF *tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, image.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, image.height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, image.samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, image.bits);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, image.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    // One strip holds the whole image, so the single write to strip 0 below covers every row.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, image.height);
    tmsize_t size = tmsize_t(image.pixels.size());
    ASSERT_EQ(TIFFWriteEncodedStrip(tif, 0, const_cast<uint8_t *>(image.pixels.data()), size), size);
    // Closing writes out the directory, without which tiffcp could not read the file.
    TIFFClose(tif);
}

struct Strip {
    Bytes raw;     // the LZW data as stored
    Bytes decoded; // libtiff's decoding
};

// Uses EXPECT because it returns a value. If the file does not open, the empty list fails the
// caller's strip count.
std::vector<Strip> ReadStrips(const std::string &path) {
    std::vector<Strip> strips;
    TIFF *tif = TIFFOpen(path.c_str(), "r");
    EXPECT_NE(tif, nullptr);
    if (!tif) return strips;
    uint16_t compression = 0;
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    EXPECT_EQ(compression, COMPRESSION_LZW);
    for (uint32_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
        Strip strip;
        strip.raw.resize(size_t(TIFFRawStripSize(tif, s)));
        EXPECT_EQ(TIFFReadRawStrip(tif, s, strip.raw.data(), tmsize_t(strip.raw.size())), tmsize_t(strip.raw.size()));
        // This is the size of a full strip, but the last may hold fewer rows: 200 rows in strips
        // of 7 leave 4, or 1200 bytes instead of 2100.
        strip.decoded.resize(size_t(TIFFStripSize(tif)));
        tmsize_t got = TIFFReadEncodedStrip(tif, s, strip.decoded.data(), -1);
        EXPECT_GT(got, 0);
        // An error gives -1, which would turn into a huge size without the lower bound of 0.
        strip.decoded.resize(size_t(std::max<tmsize_t>(got, 0)));
        strips.push_back(std::move(strip));
    }
    TIFFClose(tif);
    return strips;
}

TEST(LzwTiffStrips, DecodeLikeLibtiff) {
    ASSERT_TRUE(HaveTool("tiffcp")) << "tiffcp (libtiff-tools) is needed";
    const Image images[] = {
        {"grey, three strips", 1024, 768, 1, 8, PHOTOMETRIC_MINISBLACK, 256, Shaded(1024, 768, 1, 1)},
        {"colour, one strip", 600, 400, 3, 8, PHOTOMETRIC_RGB, 400, Shaded(600, 400, 3, 2)},
        {"bilevel fax page", 2400, 3000, 1, 1, PHOTOMETRIC_MINISWHITE, 3000, FaxPage(2400, 3000)},
        {"small strips", 300, 200, 1, 8, PHOTOMETRIC_MINISBLACK, 7, Shaded(300, 200, 1, 3)},
    };
    TempDir dir;
    for (const Image &image : images) {
        SCOPED_TRACE(image.name);
        std::string plain = dir / "plain.tif", lzw = dir / "lzw.tif";
        WriteUncompressed(plain, image);
        // The leading :: is needed because testing::Test has a member named Run that would be
        // found first.
        CommandResult copy = ::Run("tiffcp -c lzw -r " + std::to_string(image.rowsPerStrip) + " " + ShellQuote(plain) +
                                   " " + ShellQuote(lzw));
        ASSERT_EQ(copy.status, 0) << copy.output;

        std::vector<Strip> strips = ReadStrips(lzw);
        // Rounds up to count a partial last strip: (200 + 6) / 7 = 29.
        ASSERT_EQ(strips.size(), (image.height + image.rowsPerStrip - 1) / image.rowsPerStrip);
        Bytes all;
        for (size_t s = 0; s < strips.size(); ++s) {
            const Strip &strip = strips[s];
            OneCall once = DecodeOnce(strip.raw, strip.decoded.size());
            ASSERT_EQ(once.result, LzwEnd) << "strip " << s;
            ASSERT_TRUE(once.out == strip.decoded) << "strip " << s;
            all.insert(all.end(), once.out.begin(), once.out.end());
        }
        // Compares with the source pixels, so this check does not rest on libtiff's decoding.
        EXPECT_TRUE(all == image.pixels) << "the strips together are the image";

        // The largest strip again, resumed in small pieces.
        const Strip &largest = *std::max_element(strips.begin(), strips.end(), [](const Strip &a, const Strip &b) {
            return a.raw.size() < b.raw.size();
        });
        // Five bytes are 40 bits, four 9-bit codes and part of a fifth, so codes are split between
        // calls.
        Outcome pieces = DecodeInPieces(largest.raw, 5, 3000);
        EXPECT_EQ(pieces.result, LzwEnd);
        EXPECT_TRUE(pieces.out == largest.decoded);
    }
}

} // namespace
