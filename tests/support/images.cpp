// Test images: rasters, libtiff, libjpeg and cjpeg fixtures, PNM files and pdfimages.

#include "images.h"

#include <tiffio.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <jpeglib.h>

#include "support.h"

// Builds test pixels in code, turns them into compressed page data with libtiff, libjpeg or cjpeg,
// and reads images decoded by other tools back for comparison. A Raster keeps one unpacked sample
// per byte; PackRows packs it for libtiff, and Appearance turns it into the 8-bit Image that
// ImageDifference can set against one from ReadPnm. The helpers that run tools use fixed file
// names inside the caller's folder, so calls sharing a folder overwrite each other's files. A
// failing libtiff write or tool run shows as an empty result.
Raster MakeRaster(int32_t width, int32_t height, int32_t samples, int32_t bits,
                  const std::function<uint32_t(int32_t, int32_t, int32_t)> &value) {
    Raster raster;
    raster.width = width;
    raster.height = height;
    raster.samples = samples;
    raster.bits = bits;
    // Values are cut to bits, not clamped: at 4 bits the mask is 15, so 18 is stored as 2.
    uint32_t mask = (1u << bits) - 1;
    raster.values.reserve(size_t(width) * size_t(height) * size_t(samples));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int32_t c = 0; c < samples; ++c) raster.values.push_back(uint8_t(value(x, y, c) & mask));
    return raster;
}

std::vector<uint8_t> PackRows(const Raster &raster) {
    size_t rowBits = size_t(raster.width) * size_t(raster.samples) * size_t(raster.bits);
    // Rounds each row up to a whole byte: 10 pixels of one 1-bit sample take 2 bytes, the last 6
    // bits staying 0.
    size_t rowBytes = (rowBits + 7) / 8;
    std::vector<uint8_t> packed(rowBytes * size_t(raster.height), 0);
    size_t perRow = size_t(raster.width) * size_t(raster.samples);
    for (int32_t y = 0; y < raster.height; ++y) {
        for (size_t i = 0; i < perRow; ++i) {
            size_t bit = i * size_t(raster.bits);
            uint32_t v = raster.values[size_t(y) * perRow + i];
            // Puts the first sample in the highest bits: at 4 bits, sample 0 shifts by 4 and
            // sample 1 by 0. A sample must not cross a byte, so bits has to be 1, 2, 4 or 8, and a
            // value above 2^bits - 1 would spill into its neighbour.
            size_t shift = 8 - size_t(raster.bits) - bit % 8;
            packed[size_t(y) * rowBytes + bit / 8] |= uint8_t(v << shift);
        }
    }
    return packed;
}

Image Appearance(const Raster &raster, int32_t photometric) {
    Image image;
    image.width = raster.width;
    image.height = raster.height;
    uint32_t top = (1u << raster.bits) - 1;
    size_t count = size_t(raster.width) * size_t(raster.height);
    if (photometric == 3) {
        image.channels = 3;
        // The map holds whole planes, not triples: at 4 bits there are 16 entries a plane, so
        // pixel value 5 takes red from 5, green from 21 and blue from 37. Map values are 16-bit,
        // and the high byte becomes the 8-bit channel.
        size_t entries = size_t(1) << raster.bits;
        for (size_t i = 0; i < count; ++i)
            for (size_t c = 0; c < 3; ++c)
                image.pixels.push_back(uint8_t(raster.colorMap[c * entries + raster.values[i]] >> 8));
        return image;
    }
    image.channels = raster.samples;
    for (uint8_t v : raster.values) {
        // Scales the full range to 0..255: a 4-bit 5 becomes 5 * 255 / 15 = 85, or 170 when
        // photometric 0 inverts it.
        uint32_t grey = v * 255u / top;
        image.pixels.push_back(uint8_t(photometric == 0 ? 255 - grey : grey));
    }
    return image;
}

namespace {

// The one strip libtiff writes for raster; a G3 strip with group3Options and,
// when faxMode is not negative, that fax mode.
std::vector<uint8_t> WrittenStrip(const Raster &raster, int compression, int photometric, uint32_t group3Options,
                                  int faxMode, const std::string &path) {
    std::vector<uint8_t> strip;
    TIFF *tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff) return strip;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(raster.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(raster.height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(raster.bits));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(raster.samples));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(photometric));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tiff, TIFFTAG_FILLORDER, uint16_t(FILLORDER_MSB2LSB));
    // Makes the whole image a single strip, so its raw bytes are the complete page data.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(raster.height));
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, uint16_t(compression));
    // The fax options are tags that libtiff's codec registers, so they can be set only after the
    // compression has been chosen.
    if (compression == TiffG3) TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, group3Options);
    if (faxMode >= 0) TIFFSetField(tiff, TIFFTAG_FAXMODE, faxMode);
    std::vector<uint16_t> map = raster.colorMap;
    if (photometric == 3) {
        size_t entries = size_t(1) << raster.bits;
        // Pads a short map with zeros so that the three plane pointers stay within the vector.
        map.resize(3 * entries);
        TIFFSetField(tiff, TIFFTAG_COLORMAP, map.data(), map.data() + entries, map.data() + 2 * entries);
    }
    std::vector<uint8_t> rows = PackRows(raster);
    // The height must be at least 1, since it divides here.
    size_t rowBytes = rows.size() / size_t(raster.height);
    bool ok = true;
    for (int32_t y = 0; y < raster.height && ok; ++y)
        ok = TIFFWriteScanline(tiff, rows.data() + size_t(y) * rowBytes, uint32_t(y), 0) == 1;
    // Closing flushes the strip and writes the directory; the file can be read back only after
    // this.
    TIFFClose(tiff);
    if (!ok) return strip;

    tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff) return strip;
    if (TIFFNumberOfStrips(tiff) == 1) {
        tmsize_t size = TIFFRawStripSize(tiff, 0);
        if (size > 0) {
            strip.resize(size_t(size));
            // The raw read returns the strip still compressed, and a short read counts as failure.
            if (TIFFReadRawStrip(tiff, 0, strip.data(), size) != size) strip.clear();
        }
    }
    TIFFClose(tiff);
    return strip;
}

} // namespace

std::vector<uint8_t> TiffStrip(const Raster &raster, int compression, int photometric, const std::string &path) {
    // G3 as plain 1-D data: no fill bits, no EOL codes.
    return WrittenStrip(raster, compression, photometric, 0, compression == TiffG3 ? FAXMODE_NOEOL | FAXMODE_NORTC : -1,
                        path);
}

std::string FaxStrip(const Raster &raster, int compression, uint32_t group3Options, int faxMode, const std::string &path) {
    std::vector<uint8_t> strip = WrittenStrip(raster, compression, PHOTOMETRIC_MINISWHITE, group3Options, faxMode, path);
    // Copies the bytes as they are; the string is a byte container and may hold zeros.
    return {strip.begin(), strip.end()};
}

void WritePnm(const std::string &path, const Raster &raster) {
    std::ostringstream header;
    // The maximum is fixed at 255 and samples are written unscaled, so the raster should have 8
    // bits; anything but 3 samples is labelled grey.
    header << (raster.samples == 3 ? "P6" : "P5") << "\n" << raster.width << " " << raster.height << "\n255\n";
    std::string bytes = header.str();
    bytes.append(raster.values.begin(), raster.values.end());
    WriteText(path, bytes);
}

std::vector<uint8_t> CjpegFile(const Raster &raster, const std::string &folder, const std::string &options) {
    std::string source = folder + "/cjpeg-source.pnm";
    std::string target = folder + "/cjpeg-output.jpg";
    WritePnm(source, raster);
    // The options go in unquoted so that the shell splits them into separate arguments, while both
    // paths are quoted.
    CommandResult result = Run("cjpeg " + options + " -outfile " + ShellQuote(target) + " " + ShellQuote(source));
    if (result.status != 0) return {};
    return ReadBytes(target);
}

Image ReadPnm(const std::string &path) {
    Image image;
    std::vector<uint8_t> bytes = ReadBytes(path);
    size_t at = 0;
    // The header: magic, width, height and (but for PBM) the maximum, with
    // white space and comments between, then one white space byte.
    auto token = [&]() {
        std::string word;
        while (at < bytes.size()) {
            char c = char(bytes[at]);
            if (c == '#') {
                while (at < bytes.size() && bytes[at] != '\n') ++at;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                // Stops at the white space without consuming it, which the step to the pixel data
                // after the header relies on.
                if (!word.empty()) break;
                ++at;
            } else {
                word += c;
                ++at;
            }
        }
        return word;
    };
    std::string magic = token();
    image.width = std::stoi(token());
    image.height = std::stoi(token());
    bool bitmap = magic == "P4";
    if (!bitmap && std::stoi(token()) != 255) return Image{};
    // Skips exactly one byte, because the first pixel may itself have the value of a space or
    // newline.
    ++at;
    image.channels = magic == "P6" ? 3 : 1;
    size_t count = size_t(image.width) * size_t(image.height);
    if (bitmap) {
        size_t rowBytes = (size_t(image.width) + 7) / 8;
        // Truncated data yields an empty image, and the check keeps the loops within the buffer.
        if (at + rowBytes * size_t(image.height) > bytes.size()) return Image{};
        for (int32_t y = 0; y < image.height; ++y)
            for (int32_t x = 0; x < image.width; ++x) {
                uint8_t byte = bytes[at + size_t(y) * rowBytes + size_t(x) / 8];
                // The leftmost pixel is the highest bit: x = 10 reads bit 5 of the row's second
                // byte. A set bit is black, hence 0.
                image.pixels.push_back((byte >> (7 - x % 8)) & 1 ? 0 : 255);
            }
        return image;
    }
    size_t total = count * size_t(image.channels);
    if (at + total > bytes.size()) return Image{};
    image.pixels.assign(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + total));
    return image;
}

Image DjpegDecode(const std::vector<uint8_t> &jpeg, const std::string &folder) {
    std::string source = folder + "/djpeg-source.jpg";
    std::string target = folder + "/djpeg-output.pnm";
    WriteBytes(source, jpeg);
    // With -pnm djpeg writes PGM for grey and PPM for colour, both of which ReadPnm takes.
    if (Run("djpeg -pnm -outfile " + ShellQuote(target) + " " + ShellQuote(source)).status != 0) return Image{};
    return ReadPnm(target);
}

std::vector<Image> PdfImages(const std::string &pdf, const std::string &folder) {
    std::string root = folder + "/pdfimages";
    std::vector<Image> images;
    if (Run("pdfimages " + ShellQuote(pdf) + " " + ShellQuote(root)).status != 0) return images;
    std::vector<std::string> names;
    // Picks up every file with the prefix, including those left by an earlier run, so each
    // document needs a folder without old output. The iterator gives no fixed order, which is why
    // the names are sorted afterwards.
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("pdfimages-", 0) == 0) names.push_back(entry.path().string());
    }
    std::sort(names.begin(), names.end()); // pdfimages numbers them in order, 000 first
    for (const std::string &name : names) images.push_back(ReadPnm(name));
    return images;
}

Image AsGrey(const Image &image) {
    if (image.channels != 3) return image;
    Image grey{image.width, image.height, 1, {}};
    grey.pixels.reserve(image.pixels.size() / 3);
    for (size_t i = 0; i + 2 < image.pixels.size(); i += 3) {
        // One pixel with unequal channels is enough to return the original image, so real colour
        // is never lost.
        if (image.pixels[i] != image.pixels[i + 1] || image.pixels[i] != image.pixels[i + 2]) return image;
        grey.pixels.push_back(image.pixels[i]);
    }
    return grey;
}

std::string ImageDifference(const Image &expected, const Image &actual) {
    std::ostringstream out;
    if (expected.width != actual.width || expected.height != actual.height || expected.channels != actual.channels) {
        out << "size " << actual.width << "x" << actual.height << "x" << actual.channels << ", expected "
            << expected.width << "x" << expected.height << "x" << expected.channels;
        return out.str();
    }
    // Equal sizes keep the index below valid for both images.
    if (actual.pixels.size() != expected.pixels.size()) return "pixel data of the wrong size";
    for (size_t i = 0; i < expected.pixels.size(); ++i) {
        if (expected.pixels[i] != actual.pixels[i]) {
            // Turns the flat index into a position: with 3 channels and width 10, index 37 is
            // pixel 12, so (2, 1), channel 1.
            size_t pixel = i / size_t(expected.channels);
            out << "pixel (" << pixel % size_t(expected.width) << ", " << pixel / size_t(expected.width)
                << ") channel " << i % size_t(expected.channels) << " is " << int(actual.pixels[i]) << ", expected "
                << int(expected.pixels[i]);
            return out.str();
        }
    }
    return {};
}

std::vector<uint8_t> JpegBytes(int32_t width, int32_t height, int32_t components, const JpegOptions &options,
                               const std::function<void(int32_t y, uint8_t *row)> &fillRow) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    // The standard handler ends the process on a fatal libjpeg error, so no error return has to be
    // checked below.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    // Starting from null and 0 makes jpeg_mem_dest allocate the buffer and enlarge it as needed.
    unsigned char *out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    // Needs the input colour space set before it, and resets the other parameters, so every option
    // has to be applied after it.
    jpeg_set_defaults(&cinfo);
    if (!options.jfif) cinfo.write_JFIF_header = FALSE;
    if (options.quality >= 0) jpeg_set_quality(&cinfo, options.quality, TRUE);
    if (options.dpi > 0) {
        // Unit 1 means dots per inch. The density is stored in the JFIF header, so it has no
        // effect on the file when jfif is off.
        cinfo.density_unit = 1;
        cinfo.X_density = cinfo.Y_density = UINT16(options.dpi);
    }
    jpeg_start_compress(&cinfo, TRUE);
    // Extra markers must come after the start of compression and before the first scanline.
    if (!options.app1.empty())
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, options.app1.data(), unsigned(options.app1.size()));
    std::vector<uint8_t> row(size_t(width) * size_t(components));
    // libjpeg advances next_scanline with each row written, which both ends the loop and tells
    // fillRow its row.
    while (cinfo.next_scanline < cinfo.image_height) {
        fillRow(int32_t(cinfo.next_scanline), row.data());
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&cinfo, &line, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The pointer and size are final only once compression has finished. The buffer belongs to the
    // caller, so it is copied and then freed.
    std::vector<uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}
