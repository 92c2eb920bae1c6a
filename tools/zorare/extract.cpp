// extract: every page written back without decoding. CCITT, LZW and
// uncompressed pages become TIFF files holding the delivered bytes as their
// one strip, with the page's tags; JPEG pages become .jpg files.

#include <strings.h>
#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "commands.h"
#include "driverhost.h"
#include "memtiff.h"
#include "pixels.h"
#include "report.h"

namespace {

constexpr int32_t ReadChunk = 1 << 20;
// A driver that keeps delivering nothing without reporting the end.
constexpr int EmptyReadsAllowed = 1 << 16;

// All of a page's data; 0 or the failing status.
int32_t ReadPageData(Document &doc, const Page &page, std::vector<uint8_t> &data) {
    data.clear();
    size_t size = 0;
    int empty = 0;
    for (;;) {
        if (data.size() < size + ReadChunk) data.resize(size + ReadChunk);
        int32_t n = Ops().ZorArePageRead(page.page(), data.data() + size, ReadChunk);
        if (n < 0) {
            int32_t status = doc.LastError();
            data.resize(size);
            return status == ERR_END_OF_DATA ? 0 : (status != 0 ? status : -1);
        }
        if (n > ReadChunk) return ERR_BAD_PARAMETER;
        if (n == 0 && ++empty > EmptyReadsAllowed) return ERR_END_OF_DATA;
        if (n > 0) empty = 0;
        size += size_t(n);
    }
}

bool WriteBytes(const std::string &path, const std::vector<uint8_t> &data, std::string &error) {
    FILE *f = std::fopen(path.c_str(), "wb");
    bool ok = f && std::fwrite(data.data(), 1, data.size(), f) == data.size();
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok) error = std::string("cannot write ") + path + ": " + std::strerror(errno);
    return ok;
}

// The page's bytes as the one raw strip of a TIFF with the page's tags.
bool WriteTiff(const std::string &path, const PageTags &t, const std::vector<uint8_t> &data, std::string &error) {
    TiffClearError();
    TIFF *tif = TIFFOpen(path.c_str(), "w");
    if (!tif) {
        error = "cannot create " + path + ": " + TiffLastError();
        return false;
    }
    bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(t.width)) &&
              TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(t.height)) &&
              TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(t.bitsPerSample)) &&
              TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(t.samplesPerPixel)) &&
              TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(t.compression)) &&
              TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(t.photometric)) &&
              TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG)) &&
              TIFFSetField(tif, TIFFTAG_FILLORDER, uint16_t(FILLORDER_MSB2LSB)) &&
              TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(t.height));
    if (ok && t.orientation >= 1 && t.orientation <= 8)
        ok = TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(t.orientation));
    if (ok && t.compression == CompressionG3) ok = TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, uint32_t(0));
    int32_t dpi = ResolutionOf(t.xResolution);
    if (ok && dpi > 0) {
        int32_t ydpi = ResolutionOf(t.yResolution);
        ok = TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(dpi)) &&
             TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(ydpi > 0 ? ydpi : dpi)) &&
             TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
    }
    if (ok && t.photometric == PHOTOMETRIC_PALETTE) {
        // The driver's colour map holds its reds, greens and blues in thirds;
        // a TIFF one holds 2^bits of each.
        size_t entries = size_t(1) << std::min(t.bitsPerSample, 16), third = t.colorMap.size() / 3;
        std::vector<uint16_t> map(3 * entries, 0);
        for (size_t c = 0; c < 3; ++c)
            for (size_t i = 0; i < entries && i < third; ++i) map[c * entries + i] = t.colorMap[c * third + i];
        ok = third > 0 && TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + entries, map.data() + 2 * entries);
        if (third == 0) TiffClearError();
    }
    ok = ok && TIFFWriteRawStrip(tif, 0, const_cast<uint8_t *>(data.data()), tmsize_t(data.size())) ==
                   tmsize_t(data.size());
    ok = ok && TIFFFlush(tif);
    if (!ok) error = "cannot write " + path + ": " + TiffLastError();
    TIFFClose(tif);
    if (!ok) std::remove(path.c_str());
    return ok;
}

std::string PageFileName(int32_t number, int32_t digits, const char *extension) {
    char name[64];
    std::snprintf(name, sizeof name, "page-%0*d.%s", digits, number, extension);
    return name;
}

} // namespace

int RunExtract(const ExtractOptions &options) {
    std::error_code ec;
    std::filesystem::create_directories(options.outputDir, ec);
    if (ec || !std::filesystem::is_directory(options.outputDir)) {
        Error(options.outputDir + ": cannot create the folder" + (ec ? ": " + ec.message() : std::string()));
        return 1;
    }
    const std::string &name = options.input;
    bool internet = strncasecmp(name.c_str(), "http:", 5) == 0 || strncasecmp(name.c_str(), "ftp:", 4) == 0;
    Document doc;
    int32_t status = doc.Open(name, MODE_READ, internet ? DocIo::Default : DocIo::Host);
    if (status != 0) {
        Error(name + ": the driver cannot open it: " + StatusText(status));
        return 1;
    }
    int32_t count = doc.PageCount();
    int32_t digits = std::max<int32_t>(4, int32_t(std::to_string(count).size()));
    int32_t tiffs = 0, jpegs = 0, failures = 0;
    std::vector<uint8_t> data;
    for (int32_t n = 1; n <= count; ++n) {
        Progress("page " + std::to_string(n) + " of " + std::to_string(count));
        const std::string where = Where(name, n);
        Page page;
        PageTags tags;
        status = page.Open(doc, n, 0);
        if (status == 0) status = ReadPageTags(page, tags);
        if (status == 0) status = ReadPageData(doc, page, data);
        page.Close();
        if (status != 0) {
            Error(where + ": the driver cannot read it: " + StatusText(status));
            ++failures;
            continue;
        }
        std::string error;
        const std::string dir = options.outputDir + "/";
        if (tags.compression == CompressionJpeg) {
            if (WriteBytes(dir + PageFileName(n, digits, "jpg"), data, error)) {
                ++jpegs;
                continue;
            }
        } else if (tags.compression == CompressionNone &&
                   data.size() < RasterBytes(tags.width, tags.height, tags.bitsPerSample, tags.samplesPerPixel)) {
            // Too few bytes for the uncompressed image the tags describe: the
            // data is stored in a way the driver does not report (Flate, say).
            std::string bin = dir + PageFileName(n, digits, "bin");
            WriteBytes(bin, data, error);
            error = "its " + std::to_string(data.size()) + " bytes are too few for the uncompressed " +
                    std::to_string(tags.width) + "x" + std::to_string(tags.height) +
                    " image the driver reports; they are kept as " + bin;
        } else if (tags.compression == CompressionNone || tags.compression == CompressionG3 ||
                   tags.compression == CompressionG4 || tags.compression == CompressionLzw) {
            if (WriteTiff(dir + PageFileName(n, digits, "tif"), tags, data, error)) {
                ++tiffs;
                continue;
            }
        } else {
            error = "compression " + std::to_string(tags.compression) + " has no file form here";
        }
        Error(where + ": " + error);
        ++failures;
    }
    EndProgress();
    if (!Quiet())
        std::printf("extracted %d of %d %s to %s (%d TIFF, %d JPEG)\n", tiffs + jpegs, count,
                    count == 1 ? "page" : "pages", options.outputDir.c_str(), tiffs, jpegs);
    return failures ? 1 : 0;
}
