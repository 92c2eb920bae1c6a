// extract: every page written back without decoding. CCITT, LZW and
// uncompressed pages become TIFF files holding the delivered bytes as their
// one strip, with the page's tags; JPEG pages become .jpg files.

#include <fcntl.h>
#include <strings.h>
#include <tiffio.h>
#include <unistd.h>

#include <cerrno>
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

// All of a page's data into buffer, whose first length bytes it then is; 0
// or the failing status. The buffer only grows, so that its bytes are not
// cleared again for every page.
int32_t ReadPageData(Document &doc, const Page &page, std::vector<uint8_t> &buffer, size_t &length) {
    length = 0;
    int empty = 0;
    for (;;) {
        if (buffer.size() < length + ReadChunk) buffer.resize(std::max(2 * buffer.size(), length + ReadChunk));
        int32_t n = Ops().ZorArePageRead(page.page(), buffer.data() + length, ReadChunk);
        if (n < 0) {
            int32_t status = doc.LastError();
            return status == ERR_END_OF_DATA ? 0 : (status != 0 ? status : -1);
        }
        if (n > ReadChunk) return ERR_BAD_PARAMETER;
        if (n == 0 && ++empty > EmptyReadsAllowed) return ERR_END_OF_DATA;
        if (n > 0) empty = 0;
        length += size_t(n);
    }
}

// One file written with one call where the system allows; removed again
// when it cannot be written whole.
bool WriteBytes(const std::string &path, const uint8_t *data, size_t size, std::string &error) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    bool ok = fd >= 0;
    for (size_t done = 0; ok && done < size;) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += size_t(n);
    }
    int err = errno;
    if (fd >= 0 && ::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        error = "cannot write " + path + ": " + std::strerror(err ? err : EIO);
        if (fd >= 0) std::remove(path.c_str());
    }
    return ok;
}

// The page's bytes as the one raw strip of a TIFF with the page's tags, made
// in memory and written with one call.
bool WriteTiff(const std::string &path, const PageTags &t, const uint8_t *data, size_t size, MemTiff &file,
               std::string &error) {
    TiffClearError();
    TIFF *tif = MemTiffOpenWrite(file);
    if (!tif) {
        error = "cannot make a TIFF: " + TiffLastError();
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
        if (third == 0) error = "a palette page without a colour map";
    }
    ok = ok && TIFFWriteRawStrip(tif, 0, const_cast<uint8_t *>(data), tmsize_t(size)) == tmsize_t(size);
    ok = ok && TIFFFlush(tif);
    if (!ok && error.empty()) error = "cannot make a TIFF: " + TiffLastError();
    TIFFClose(tif);
    return ok && WriteBytes(path, file.bytes.data(), size_t(file.size), error);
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
    std::vector<uint8_t> buffer;
    size_t size = 0;
    MemTiff file;
    for (int32_t n = 1; n <= count; ++n) {
        Progress("page " + std::to_string(n) + " of " + std::to_string(count));
        const std::string where = Where(name, n);
        Page page;
        PageTags tags;
        status = page.Open(doc, n, 0);
        if (status == 0) status = ReadPageTags(page, tags);
        if (status == 0) status = ReadPageData(doc, page, buffer, size);
        page.Close();
        if (status != 0) {
            Error(where + ": the driver cannot read it: " + StatusText(status));
            ++failures;
            continue;
        }
        std::string error;
        const std::string dir = options.outputDir + "/";
        if (tags.compression == CompressionJpeg) {
            if (WriteBytes(dir + PageFileName(n, digits, "jpg"), buffer.data(), size, error)) {
                ++jpegs;
                continue;
            }
        } else if (tags.compression == CompressionNone &&
                   size < RasterBytes(tags.width, tags.height, tags.bitsPerSample, tags.samplesPerPixel)) {
            // Too few bytes for the uncompressed image the tags describe: the
            // data is stored in a way the driver does not report (Flate, say).
            std::string bin = dir + PageFileName(n, digits, "bin");
            WriteBytes(bin, buffer.data(), size, error);
            error = "its " + std::to_string(size) + " bytes are too few for the uncompressed " +
                    std::to_string(tags.width) + "x" + std::to_string(tags.height) +
                    " image the driver reports; they are kept as " + bin;
        } else if (tags.compression == CompressionNone || tags.compression == CompressionG3 ||
                   tags.compression == CompressionG4 || tags.compression == CompressionLzw) {
            if (WriteTiff(dir + PageFileName(n, digits, "tif"), tags, buffer.data(), size, file, error)) {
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
