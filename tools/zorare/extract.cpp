// extract: every page written back without decoding. CCITT, LZW, Deflate
// and uncompressed pages become TIFF files holding the delivered bytes as
// their one strip, with the page's tags; JPEG pages become .jpg files and
// JPEG 2000 pages .jp2 files, as pdfimages -all names them. A page that holds
// more than the image delivered (the driver's ImageDescription says what)
// gets a note: the driver delivers one image per page, its largest, so
// that is the image written.

#include <fcntl.h>
#include <strings.h>
#include <sys/uio.h>
#include <tiffio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "commands.h"
#include "driverhost.h"
#include "memtiff.h"
#include "netreason.h"
#include "pixels.h"
#include "report.h"
#include "tiffout.h"

namespace {

// A page's data: reads go into the room left, which starts at FirstRoom and
// doubles when less than MinRoom is left. Not cleared: only the bytes
// delivered are used.
constexpr size_t FirstRoom = size_t(1) << 18;
constexpr size_t MinRoom = size_t(1) << 16;
// A driver that keeps delivering nothing without reporting the end.
constexpr int EmptyReadsAllowed = 1 << 16;

struct PageData {
    std::unique_ptr<uint8_t[]> bytes;
    size_t capacity = 0;
    size_t length = 0;

    void MakeRoom() {
        if (capacity - length >= MinRoom) return;
        size_t grown = std::max(FirstRoom, 2 * capacity);
        std::unique_ptr<uint8_t[]> more(new uint8_t[grown]);
        if (length) std::memcpy(more.get(), bytes.get(), length);
        bytes = std::move(more);
        capacity = grown;
    }
};

// All of a page's data; 0 or the failing status.
int32_t ReadPageData(Document &doc, const Page &page, PageData &data) {
    data.length = 0;
    int empty = 0;
    for (;;) {
        data.MakeRoom();
        int32_t room = int32_t(std::min<size_t>(data.capacity - data.length, 0x40000000));
        int32_t n = Ops().ZorArePageRead(page.page(), data.bytes.get() + data.length, room);
        if (n < 0) {
            int32_t status = doc.LastError();
            return status == ERR_END_OF_DATA ? 0 : (status != 0 ? status : -1);
        }
        if (n > room) return ERR_BAD_PARAMETER;
        if (n == 0 && ++empty > EmptyReadsAllowed) return ERR_END_OF_DATA;
        if (n > 0) empty = 0;
        data.length += size_t(n);
    }
}

// One file of a head and data, written with one call where the system
// allows; removed again when it cannot be written whole.
bool WriteBytes(const std::string &path, const uint8_t *head, size_t headSize, const uint8_t *data, size_t size,
                std::string &error) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    bool ok = fd >= 0;
    iovec parts[2] = {{const_cast<uint8_t *>(head), headSize}, {const_cast<uint8_t *>(data), size}};
    for (size_t first = 0; ok && first < 2;) {
        if (parts[first].iov_len == 0) {
            ++first;
            continue;
        }
        ssize_t n = ::writev(fd, parts + first, int(2 - first));
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        for (size_t done = ok ? size_t(n) : 0; done > 0 && first < 2;) {
            size_t step = std::min(done, parts[first].iov_len);
            parts[first].iov_base = static_cast<uint8_t *>(parts[first].iov_base) + step;
            parts[first].iov_len -= step;
            done -= step;
            if (parts[first].iov_len == 0) ++first;
        }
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

// Tags beside the ones PageTags holds (Predictor, T4Options, ImageDescription):
// how the data are predicted and coded, and what the page holds besides its image.

struct PageExtras {
    int32_t predictor = 0;  // 0: no tag
    int32_t t4Options = -1; // -1: no tag
    std::string description;
};

int32_t Scalar(const Page &page, int32_t id, int32_t otherwise) {
    Tag *tag = TagListFind(page.Tags(), id);
    int32_t value = 0;
    return tag && TagGetValue(tag, &value) == 0 ? value : otherwise;
}

PageExtras ReadExtras(const Page &page) {
    PageExtras extras;
    extras.predictor = Scalar(page, TIFFTAG_PREDICTOR, 0);
    extras.t4Options = Scalar(page, TIFFTAG_T4OPTIONS, -1);
    Tag *tag = TagListFind(page.Tags(), TIFFTAG_IMAGEDESCRIPTION);
    int32_t type = 0, count = 0;
    if (tag && TagGetType(tag, &type) == 0 && type == TAGTYPE_ASCII && TagGetCount(tag, &count) == 0 && count > 0 &&
        count <= 4096) {
        std::string text(size_t(count), '\0');
        if (TagGetValues(tag, 0, TAGTYPE_ASCII, count, text.data()) == 0) extras.description = text.c_str();
    }
    return extras;
}

bool WriteBytes(const std::string &path, const uint8_t *data, size_t size, std::string &error) {
    return WriteBytes(path, nullptr, 0, data, size, error);
}

// The page's bytes as the one raw strip of a TIFF with the page's tags,
// written with one call after the header and directory built in head.
bool WriteTiff(const std::string &path, const PageTags &t, const PageExtras &extras, const uint8_t *data,
               size_t size, std::vector<uint8_t> &head, std::string &error) {
    // The driver's two resolutions differ only for other producers' pages.
    const int32_t x = std::max(0, ResolutionOf(t.xResolution)), y = std::max(0, ResolutionOf(t.yResolution));
    StripTiff image{.width = uint32_t(t.width),
                    .height = uint32_t(t.height),
                    .bits = uint16_t(t.bitsPerSample),
                    .samples = uint16_t(t.samplesPerPixel),
                    .compression = uint16_t(t.compression),
                    .photometric = uint16_t(t.photometric),
                    .orientation = uint16_t(t.orientation >= 1 && t.orientation <= 8 ? t.orientation : 0),
                    .group3 = t.compression == COMPRESSION_CCITTFAX3,
                    .group3Options = uint32_t(extras.t4Options > 0 ? extras.t4Options : 0),
                    .predictor = uint16_t(extras.predictor > 1 ? extras.predictor : 0),
                    .dpi = uint32_t(x),
                    .yDpi = uint32_t(y > 0 && y != x ? y : 0),
                    .description = extras.description,
                    .colorMap = {}};
    if (t.photometric == PHOTOMETRIC_PALETTE) {
        image.colorMap = ColorMapEntries(t.colorMap, t.bitsPerSample);
        if (image.colorMap.empty()) {
            error = "a palette page without a colour map";
            return false;
        }
    }
    if (!StripTiffHead(image, size, head)) {
        error = "cannot make a TIFF: the page is too large for one";
        return false;
    }
    return WriteBytes(path, head.data(), head.size(), data, size, error);
}

// Why a TIFF cannot hold the page as the driver describes it (empty when it
// can): tags of a damaged or unusual document must not reach libtiff, which
// sizes its copies by them.
std::string Unwritable(const PageTags &t) {
    const int32_t b = t.bitsPerSample, n = t.samplesPerPixel;
    if (t.width <= 0 || t.height <= 0) return "an image of " + std::to_string(t.width) + "x" + std::to_string(t.height);
    if (b != 1 && b != 2 && b != 4 && b != 8 && b != 16) return std::to_string(b) + " bits per sample";
    if (n < 1 || n > 4) return std::to_string(n) + " samples per pixel";
    if ((t.compression == COMPRESSION_CCITTFAX3 || t.compression == COMPRESSION_CCITTFAX4) && (b != 1 || n != 1))
        return "CCITT data of " + std::to_string(b) + " bits and " + std::to_string(n) + " samples";
    if (t.photometric == PHOTOMETRIC_PALETTE && (b > 8 || n != 1)) return "a palette of " + std::to_string(b) + " bits";
    if (t.photometric < 0 || t.photometric > 0xFFFF) return "photometric " + std::to_string(t.photometric);
    return "";
}

std::string PageFileName(const std::string &prefix, int32_t number, int32_t digits, const char *extension) {
    std::string n = std::to_string(number);
    if (n.size() < size_t(digits)) n.insert(0, size_t(digits) - n.size(), '0');
    return prefix + "-" + n + "." + extension;
}

bool Wanted(const std::vector<PageRange> &ranges, int32_t number) {
    if (ranges.empty()) return true;
    for (const PageRange &r : ranges)
        if (number >= r.first && number <= r.last) return true;
    return false;
}

} // namespace

int RunExtract(const ExtractOptions &options) {
    const std::string &name = options.input;
    bool internet = strncasecmp(name.c_str(), "http:", 5) == 0 || strncasecmp(name.c_str(), "ftp:", 4) == 0;
    Document doc;
    int32_t status = doc.Open(name, MODE_READ, internet ? DocIo::Default : DocIo::Host);
    if (status != 0) {
        std::string why = doc.Why(status);
        if (internet && doc.Reason().empty()) why += InternetReason(name);
        Error(name + ": the driver cannot open it: " + why);
        return 1;
    }
    int32_t count = doc.PageCount();
    // Pages asked for that the document does not have are named, whether a
    // range reaches past the end or lies beyond it, and nothing is written.
    std::string missing;
    for (const PageRange &r : options.pages) {
        int32_t last = r.last == INT32_MAX ? r.first : r.last;
        if (last <= count) continue;
        int32_t first = std::max(r.first, count + 1);
        missing += (missing.empty() ? "" : ", ") + std::to_string(first) +
                   (last > first ? "-" + (r.last == INT32_MAX ? std::string() : std::to_string(last)) : std::string());
    }
    if (!missing.empty()) {
        Error(name + ": --pages asks for " + missing + ", but the document has " + std::to_string(count) +
              (count == 1 ? " page" : " pages") + "; nothing extracted");
        return 1;
    }
    int32_t failures = 0;
    // The folder is made only for a document that opened, so that a failed
    // run leaves none behind.
    std::error_code ec;
    std::filesystem::create_directories(options.outputDir, ec);
    if (ec || !std::filesystem::is_directory(options.outputDir)) {
        Error(options.outputDir + ": cannot create the folder" + (ec ? ": " + ec.message() : std::string()));
        return 1;
    }
    int32_t digits = std::max<int32_t>(4, int32_t(std::to_string(count).size()));
    int32_t tiffs = 0, jpegs = 0, chosen = 0;
    PageData data;
    std::vector<uint8_t> head; // of each TIFF, reused
    // A page file that is there already is replaced only with --force.
    auto taken = [&](const std::string &path, const std::string &where) {
        std::error_code exists;
        if (options.force || !std::filesystem::exists(path, exists)) return false;
        Error(where + ": " + path + " is there already (--force replaces it)");
        ++failures;
        return true;
    };
    for (int32_t n = 1; n <= count; ++n) {
        if (!Wanted(options.pages, n)) continue;
        ++chosen;
        Progress("page " + std::to_string(n) + " of " + std::to_string(count));
        const std::string where = Where(name, n);
        Page page;
        PageTags tags;
        PageExtras extras;
        status = page.Open(doc, n, 0);
        if (status == 0) status = ReadPageTags(page, tags);
        if (status == 0) extras = ReadExtras(page);
        if (status == 0) status = ReadPageData(doc, page, data);
        const uint8_t *bytes = data.bytes.get();
        const size_t size = data.length;
        page.Close();
        if (status != 0) {
            Error(where + ": the driver cannot read it: " + doc.Why(status, n));
            ++failures;
            continue;
        }
        std::string error;
        const std::string dir = options.outputDir + "/";
        if (!extras.description.empty()) Note("page " + std::to_string(n) + ": " + extras.description);
        if (tags.compression == CompressionJpeg || tags.compression == COMPRESSION_JP2000) {
            const char *extension = tags.compression == CompressionJpeg ? "jpg" : "jp2";
            if (taken(dir + PageFileName(options.prefix, n, digits, extension), where)) continue;
            if (WriteBytes(dir + PageFileName(options.prefix, n, digits, extension), bytes, size, error)) {
                ++jpegs;
                continue;
            }
        } else if (tags.compression == COMPRESSION_NONE &&
                   size < RasterBytes(tags.width, tags.height, tags.bitsPerSample, tags.samplesPerPixel)) {
            // Too few bytes for the uncompressed image the tags describe: the
            // data is stored in a way the driver does not report (Flate, say).
            std::string bin = dir + PageFileName(options.prefix, n, digits, "bin");
            if (taken(bin, where)) continue;
            WriteBytes(bin, bytes, size, error);
            error = "its " + std::to_string(size) + " bytes are too few for the uncompressed " +
                    std::to_string(tags.width) + "x" + std::to_string(tags.height) +
                    " image the driver reports; they are kept as " + bin;
        } else if (tags.compression == COMPRESSION_NONE || tags.compression == COMPRESSION_CCITTFAX3 ||
                   tags.compression == COMPRESSION_CCITTFAX4 || tags.compression == COMPRESSION_LZW ||
                   tags.compression == COMPRESSION_ADOBE_DEFLATE) {
            error = Unwritable(tags);
            if (!error.empty()) {
                error = "the driver reports " + error + ", which no TIFF holds";
            } else if (taken(dir + PageFileName(options.prefix, n, digits, "tif"), where)) {
                continue;
            } else if (WriteTiff(dir + PageFileName(options.prefix, n, digits, "tif"), tags, extras, bytes, size, head,
                                 error)) {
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
        std::printf("extracted %d of %d %s to %s (%d TIFF, %d JPEG)\n", tiffs + jpegs, chosen,
                    chosen == 1 ? "page" : "pages", options.outputDir.c_str(), tiffs, jpegs);
    return failures ? 1 : 0;
}
