// extract: every page written back without decoding. CCITT, LZW, Deflate
// and uncompressed pages become TIFF files holding the delivered bytes as
// their one strip, with the page's tags (inks, CIELab's white point and an
// ICC profile among them); JPEG pages become .jpg files (a profile in APP2
// markers) and JPEG 2000 pages .jp2 files, as pdfimages -all names them.
// 1-bit pages the driver decoded from JBIG2 or CCITT data are encoded as
// Group 4 without loss. A page that holds more than the image delivered
// (the driver's ImageDescription says what) gets a note: the driver
// delivers one image per page, its largest, so that is the image written;
// --all-images writes every image of every page, masks included.

#include <fcntl.h>
#include <strings.h>
#include <sys/uio.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "commands.h"
#include "driverhost.h"
#include "memtiff.h"
#include "pixels.h"
#include "report.h"
#include "tiffout.h"

namespace {

// A page's data are gathered in a buffer of this size and written whenever
// less than a piece's room is left in it: a page that fits is written with
// its head in one call, a larger one as it is read.
constexpr size_t GatherBytes = size_t(4) << 20;
constexpr size_t PieceBytes = size_t(1) << 20;
// A driver that keeps delivering nothing without reporting the end.
constexpr int EmptyReadsAllowed = 1 << 16;

// The file a page's data go to: a head (a TIFF's header and directory, or
// nothing) and the data. When the data come in more than one write, the head
// is written first as it stood before their size was known and written again
// at the end. Removed again when it cannot be written whole.
class PageFile {
public:
    PageFile() = default;
    PageFile(const PageFile &) = delete;
    PageFile &operator=(const PageFile &) = delete;
    ~PageFile() { Abandon(); }

    bool Open(const std::string &path, std::string &error) {
        path_ = path;
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); // read back by CopyTail
        return fd_ >= 0 || Fail(error);
    }
    // Writes data, after the head when nothing was written yet.
    bool Write(const std::vector<uint8_t> &head, const uint8_t *data, size_t size, std::string &error) {
        iovec parts[2] = {{const_cast<uint8_t *>(head.data()), written_ ? 0 : head.size()},
                          {const_cast<uint8_t *>(data), size}};
        for (size_t first = 0; first < 2;) {
            if (parts[first].iov_len == 0) {
                ++first;
                continue;
            }
            ssize_t n = ::writev(fd_, parts + first, int(2 - first));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return Fail(error);
            written_ += uint64_t(n);
            for (size_t done = size_t(n); done > 0 && first < 2;) {
                size_t step = std::min(done, parts[first].iov_len);
                parts[first].iov_base = static_cast<uint8_t *>(parts[first].iov_base) + step;
                parts[first].iov_len -= step;
                done -= step;
                if (parts[first].iov_len == 0) ++first;
            }
        }
        return true;
    }
    // Writes the rest of the data and the head as it stands now, and closes.
    bool Finish(const std::vector<uint8_t> &head, const uint8_t *data, size_t size, std::string &error) {
        bool rewrite = written_ > 0;
        if ((size > 0 || !rewrite) && !Write(head, data, size, error)) return false;
        for (size_t done = 0; rewrite && done < head.size();) {
            ssize_t n = ::pwrite(fd_, head.data() + done, head.size() - done, off_t(done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return Fail(error);
            done += size_t(n);
        }
        int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) return Fail(error);
        path_.clear();
        return true;
    }
    // Closes the file, if open, and removes it.
    void Abandon() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        if (!path_.empty()) std::remove(path_.c_str());
        path_.clear();
    }
    int Fd() const { return fd_; }
    uint64_t Written() const { return written_; }

private:
    bool Fail(std::string &error) {
        int err = errno;
        error = "cannot write " + path_ + ": " + std::strerror(err ? err : EIO);
        Abandon();
        return false;
    }

    std::string path_;
    int fd_ = -1;
    uint64_t written_ = 0;
};

// Reads all of a page's data into buffer, which flush empties (returning
// false to stop: a write failed) whenever less than a piece's room is left;
// what is left at the end stays in buffer[0, *held). 0, the failing status,
// or 1 when flush stopped.
template <typename Flush>
int32_t ReadPageData(DriverDocument &doc, const Page &page, std::vector<uint8_t> &buffer, size_t *held, Flush flush) {
    buffer.resize(GatherBytes);
    *held = 0;
    int empty = 0;
    for (;;) {
        if (buffer.size() - *held < PieceBytes) {
            if (!flush(buffer.data(), *held)) return 1;
            *held = 0;
        }
        int32_t room = int32_t(std::min<size_t>(buffer.size() - *held, 0x40000000));
        int32_t n = Ops().ZorArePageRead(page.page(), buffer.data() + *held, room);
        if (n < 0) {
            int32_t status = doc.LastError();
            return status == ERR_END_OF_DATA ? 0 : (status != 0 ? status : -1);
        }
        if (n > room) return ERR_BAD_PARAMETER;
        if (n == 0 && ++empty > EmptyReadsAllowed) return ERR_END_OF_DATA;
        if (n > 0) empty = 0;
        *held += size_t(n);
    }
}

// Tags beside the ones PageTags holds: how the data are predicted and coded
// (Predictor, T4Options), what the page holds besides its image
// (ImageDescription), its colour beyond the photometric value (inks,
// CIELab's white point, an ICC profile) and what the driver decoded its
// data from.
struct PageExtras {
    int32_t predictor = 0;  // 0: no tag
    int32_t t4Options = -1; // -1: no tag
    std::string description;
    uint32_t whitePoint[4] = {};
    int32_t inkSet = 0, numberOfInks = 0;
    std::string inkNames; // each name and its NUL
    std::string icc;
    int32_t decodedFrom = 0;
};

int32_t Scalar(const Page &page, int32_t id, int32_t otherwise) {
    Tag *tag = TagListFind(page.Tags(), id);
    int32_t value = 0;
    return tag && TagGetValue(tag, &value) == 0 ? value : otherwise;
}

// The bytes of an ASCII, BYTE or UNDEFINED tag (all of them, NULs included).
std::string TagBytes(const Page &page, int32_t id, int32_t limit) {
    Tag *tag = TagListFind(page.Tags(), id);
    int32_t type = 0, count = 0;
    if (!tag || TagGetType(tag, &type) != 0 || TagGetCount(tag, &count) != 0 || count <= 0 || count > limit) return {};
    if (type != TAGTYPE_ASCII && type != TAGTYPE_UNDEFINED && type != TAGTYPE_BYTE) return {};
    std::string bytes(size_t(count), '\0');
    return TagGetValues(tag, 0, type, count, bytes.data()) == 0 ? bytes : std::string();
}

PageExtras ReadExtras(const Page &page) {
    PageExtras extras;
    extras.predictor = Scalar(page, TIFFTAG_PREDICTOR, 0);
    extras.t4Options = Scalar(page, TIFFTAG_T4OPTIONS, -1);
    extras.description = TagBytes(page, TIFFTAG_IMAGEDESCRIPTION, 4096).c_str();
    extras.inkSet = Scalar(page, TIFFTAG_INKSET, 0);
    extras.numberOfInks = Scalar(page, TIFFTAG_NUMBEROFINKS, 0);
    extras.inkNames = TagBytes(page, TIFFTAG_INKNAMES, 65536);
    extras.icc = TagBytes(page, TIFFTAG_ICCPROFILE, 1 << 26);
    extras.decodedFrom = Scalar(page, TAG_PAGE_DECODED_FROM, 0);
    Tag *white = TagListFind(page.Tags(), TIFFTAG_WHITEPOINT);
    int32_t count = 0;
    if (white && TagGetCount(white, &count) == 0 && count == 2 &&
        TagGetValues(white, 0, TAGTYPE_RATIONAL, 2, extras.whitePoint) != 0)
        std::fill(std::begin(extras.whitePoint), std::end(extras.whitePoint), 0u);
    return extras;
}

// The page's tags as a one-strip TIFF (its head is made for the strip's size).
StripTiff TiffOf(const PageTags &t, const PageExtras &extras) {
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
    if (t.photometric == PHOTOMETRIC_PALETTE) image.colorMap = ColorMapEntries(t.colorMap, t.bitsPerSample);
    std::copy(std::begin(extras.whitePoint), std::end(extras.whitePoint), image.whitePoint);
    image.inkSet = uint16_t(std::clamp(extras.inkSet, 0, 0xFFFF));
    image.numberOfInks = uint16_t(std::clamp(extras.numberOfInks, 0, 0xFFFF));
    image.inkNames = extras.inkNames;
    image.iccProfile = extras.icc;
    return image;
}

// Copies the bytes of the file at fd from offset from on into a new file at path.
bool CopyTail(int fd, uint64_t from, const std::string &path, std::string &error) {
    std::vector<uint8_t> buffer(PieceBytes);
    PageFile out;
    if (!out.Open(path, error)) return false;
    for (uint64_t at = from;;) {
        ssize_t n = ::pread(fd, buffer.data(), buffer.size(), off_t(at));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot write " + path + ": " + std::strerror(errno);
            return false;
        }
        if (n == 0) break;
        if (!out.Write({}, buffer.data(), size_t(n), error)) return false;
        at += uint64_t(n);
    }
    return out.Finish({}, nullptr, 0, error);
}

// Why a TIFF cannot hold the page as the driver describes it (empty when it
// can): tags of a damaged or unusual document must not reach libtiff, which
// sizes its copies by them.
std::string Unwritable(const PageTags &t) {
    const int32_t b = t.bitsPerSample, n = t.samplesPerPixel;
    // Inks come up to 32 to a pixel; other colour up to four samples.
    const int32_t most = t.photometric == PHOTOMETRIC_SEPARATED ? 32 : 4;
    if (t.width <= 0 || t.height <= 0) return "an image of " + std::to_string(t.width) + "x" + std::to_string(t.height);
    if (b != 1 && b != 2 && b != 4 && b != 8 && b != 16) return std::to_string(b) + " bits per sample";
    if (n < 1 || n > most) return std::to_string(n) + " samples per pixel";
    if ((t.compression == COMPRESSION_CCITTFAX3 || t.compression == COMPRESSION_CCITTFAX4 ||
         t.compression == COMPRESSION_CCITTRLE) && (b != 1 || n != 1))
        return "CCITT data of " + std::to_string(b) + " bits and " + std::to_string(n) + " samples";
    if (t.photometric == PHOTOMETRIC_PALETTE && (b > 8 || n != 1)) return "a palette of " + std::to_string(b) + " bits";
    if (t.photometric < 0 || t.photometric > 0xFFFF) return "photometric " + std::to_string(t.photometric);
    return "";
}

std::string Numbered(int32_t number, int32_t digits) {
    std::string n = std::to_string(number);
    if (n.size() < size_t(digits)) n.insert(0, size_t(digits) - n.size(), '0');
    return n;
}

bool Wanted(const std::vector<PageRange> &ranges, int32_t number) {
    if (ranges.empty()) return true;
    for (const PageRange &r : ranges)
        if (number >= r.first && number <= r.last) return true;
    return false;
}

// A JPEG with an ICC profile in APP2 markers after its SOI (and after the
// APP0 or APP1 markers that stand first), as libjpeg writes one: unless
// the data carry a profile already, or are no JPEG stream.
std::vector<uint8_t> WithIccProfile(const std::vector<uint8_t> &jpeg, const std::string &icc) {
    constexpr size_t Chunk = 65519; // a marker's 65535 bytes less its length, "ICC_PROFILE\0" and two counts
    size_t chunks = (icc.size() + Chunk - 1) / Chunk;
    if (icc.empty() || chunks > 255 || jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return jpeg;
    size_t at = 2;
    // Past the APP0 and APP1 markers; a profile already there stands.
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] >= 0xE0 && jpeg[at + 1] <= 0xEF) {
        size_t length = size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        if (jpeg[at + 1] == 0xE2 && length >= 14 && at + 16 <= jpeg.size() &&
            std::memcmp(&jpeg[at + 4], "ICC_PROFILE", 12) == 0)
            return jpeg;
        if (jpeg[at + 1] > 0xE1 || at + 2 + length > jpeg.size()) break;
        at += 2 + length;
    }
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + long(at));
    for (size_t i = 0; i < chunks; ++i) {
        size_t n = std::min(Chunk, icc.size() - i * Chunk), length = n + 16;
        const uint8_t marker[] = {0xFF, 0xE2, uint8_t(length >> 8), uint8_t(length)};
        out.insert(out.end(), marker, marker + 4);
        const char *name = "ICC_PROFILE";
        out.insert(out.end(), name, name + 12); // its NUL too
        out.push_back(uint8_t(i + 1));
        out.push_back(uint8_t(chunks));
        out.insert(out.end(), icc.begin() + long(i * Chunk), icc.begin() + long(i * Chunk + n));
    }
    out.insert(out.end(), jpeg.begin() + long(at), jpeg.end());
    return out;
}

// Writes one page's or image's data, open in page, to dir + stem + the
// extension its tags choose. Counts what it wrote; false (the error said)
// when it could not.
struct ExtractRun {
    const ExtractOptions &options;
    DriverDocument &doc;
    std::vector<uint8_t> buffer; // the pieces read, reused
    std::vector<uint8_t> head;   // of each TIFF, reused
    int32_t tiffs = 0, jpegs = 0;

    // A page file that is there already is replaced only with --force.
    bool Taken(const std::string &path, const std::string &where) {
        std::error_code exists;
        if (options.force || !std::filesystem::exists(path, exists)) return false;
        Error(where + ": " + path + " is there already (--force replaces it)");
        return true;
    }

    // where names the page in errors, label in notes ("page 3, image 2").
    bool Write(Page &page, int32_t status, int32_t number, const std::string &where, const std::string &label,
               const std::string &stem) {
        const std::string dir = options.outputDir + "/";
        PageTags tags;
        PageExtras extras;
        if (status == 0) status = ReadPageTags(page, tags);
        if (status == 0) extras = ReadExtras(page);

        // Where the data go, from the tags: a .jpg or .jp2 file of the bytes
        // alone, or a TIFF whose head is written again once the strip's size
        // is known. Uncompressed data that no TIFF can hold go to a .bin
        // file, kept only when they are too few for the image (see below).
        // Without a file the page is read all the same, so that a failing
        // read is what it reports. 1-bit pages the driver decoded from JBIG2
        // or CCITT data, and JPEG pages with a profile, are read whole first:
        // they are encoded as Group 4, or given the profile.
        const bool none = tags.compression == COMPRESSION_NONE;
        const bool bilevel = tags.bitsPerSample == 1 && tags.samplesPerPixel == 1 &&
                             (tags.photometric == PHOTOMETRIC_MINISWHITE || tags.photometric == PHOTOMETRIC_MINISBLACK);
        const bool toGroup4 = status == 0 && none && bilevel && extras.decodedFrom != 0;
        const bool jpegProfile = status == 0 && tags.compression == CompressionJpeg && !extras.icc.empty();
        std::string tiffError, path;
        StripTiff tiff;
        bool isTiff = false;
        if (status != 0) {
        } else if (tags.compression == CompressionJpeg || tags.compression == COMPRESSION_JP2000) {
            path = dir + stem + (tags.compression == CompressionJpeg ? ".jpg" : ".jp2");
        } else if (none || tags.compression == COMPRESSION_CCITTFAX3 || tags.compression == COMPRESSION_CCITTFAX4 ||
                   tags.compression == COMPRESSION_CCITTRLE || tags.compression == COMPRESSION_LZW ||
                   tags.compression == COMPRESSION_ADOBE_DEFLATE) {
            tiffError = Unwritable(tags);
            tiff = TiffOf(tags, extras);
            if (toGroup4) {
                tiff.compression = COMPRESSION_CCITTFAX4;
                tiff.photometric = PHOTOMETRIC_MINISWHITE;
            }
            if (!tiffError.empty())
                tiffError = "the driver reports " + tiffError + ", which no TIFF holds";
            else if (tags.photometric == PHOTOMETRIC_PALETTE && tiff.colorMap.empty())
                tiffError = "a palette page without a colour map";
            else if (!StripTiffHead(tiff, 0, head))
                tiffError = "cannot make a TIFF: the page is too large for one";
            isTiff = tiffError.empty();
            if (isTiff) path = dir + stem + ".tif";
            else if (none) path = dir + stem + ".bin";
        } else {
            tiffError = "compression " + std::to_string(tags.compression) + " has no file form here";
        }

        if (!path.empty() && Taken(path, where)) return false;
        std::string error;
        PageFile file;
        uint64_t size = 0;
        size_t held = 0;
        const bool whole = toGroup4 || jpegProfile;
        std::vector<uint8_t> all; // whole: every byte of the data
        bool writing = !path.empty() && !whole && file.Open(path, error);
        const std::vector<uint8_t> noHead;
        const std::vector<uint8_t> &firstHead = isTiff ? head : noHead;
        if (status == 0)
            status = ReadPageData(doc, page, buffer, &held, [&](const uint8_t *bytes, size_t length) {
                size += length;
                if (whole) {
                    all.insert(all.end(), bytes, bytes + length);
                    return true;
                }
                return !writing || file.Write(firstHead, bytes, length, error);
            });
        size += held;
        page.Close();
        if (status < 0) {
            file.Abandon();
            Error(where + ": the driver cannot read it: " + doc.Why(status, number));
            return false;
        }
        if (!extras.description.empty()) Note(label + ": " + extras.description);
        if (whole && error.empty()) {
            all.insert(all.end(), buffer.data(), buffer.data() + held);
            held = 0;
            if (toGroup4 && !Group4(tags, all, error)) {
                error = "cannot encode its decoded data as CCITT G4: " + error;
            } else {
                if (jpegProfile) all = WithIccProfile(all, extras.icc);
                if (isTiff && !StripTiffHead(tiff, all.size(), head)) error = "cannot make a TIFF: the page is too large for one";
                else if (file.Open(path, error) && file.Finish(firstHead, all.data(), all.size(), error)) {
                    ++(isTiff ? tiffs : jpegs);
                    return true;
                }
            }
        } else if (none && error.empty() &&
                   size < RasterBytes(tags.width, tags.height, tags.bitsPerSample, tags.samplesPerPixel)) {
            // Too few bytes for the uncompressed image the tags describe: the
            // data is stored in a way the driver does not report (Flate, say).
            std::string bin = dir + stem + ".bin";
            if (bin != path && Taken(bin, where)) {
                file.Abandon();
                return false;
            }
            if (file.Written() == 0) {
                file.Abandon();
                PageFile raw;
                if (raw.Open(bin, error)) raw.Finish(noHead, buffer.data(), held, error);
            } else {
                file.Write(firstHead, buffer.data(), held, error);
                CopyTail(file.Fd(), head.size(), bin, error);
            }
            file.Abandon();
            error = "its " + std::to_string(size) + " bytes are too few for the uncompressed " +
                    std::to_string(tags.width) + "x" + std::to_string(tags.height) +
                    " image the driver reports; they are kept as " + bin;
        } else if (error.empty() && !tiffError.empty()) {
            error = tiffError;
        } else if (error.empty() && isTiff && !StripTiffHead(tiff, size, head)) {
            error = "cannot make a TIFF: the page is too large for one";
        } else if (error.empty() && file.Finish(firstHead, buffer.data(), held, error)) {
            ++(isTiff ? tiffs : jpegs);
            return true;
        }
        file.Abandon();
        Error(where + ": " + error);
        return false;
    }

    // 1-bit rows as a Group 4 strip, MinIsWhite (the rows are turned over
    // when they are MinIsBlack), in place of the rows.
    static bool Group4(const PageTags &tags, std::vector<uint8_t> &data, std::string &error) {
        Raster r;
        r.width = tags.width;
        r.height = tags.height;
        r.bits = 1;
        r.samples = 1;
        r.photometric = tags.photometric;
        if (data.size() < r.RowBytes() * size_t(r.height)) {
            error = "its " + std::to_string(data.size()) + " bytes are too few for the image";
            return false;
        }
        data.resize(r.RowBytes() * size_t(r.height));
        r.pixels = std::move(data);
        if (r.photometric == PHOTOMETRIC_MINISBLACK) InvertRaster(r);
        r.photometric = PHOTOMETRIC_MINISWHITE;
        data.clear();
        return EncodeStrip(r, COMPRESSION_CCITTFAX4, data, error);
    }
};

} // namespace

int RunExtract(const ExtractOptions &options) {
    const std::string &name = options.input;
    bool internet = strncasecmp(name.c_str(), "http:", 5) == 0 || strncasecmp(name.c_str(), "ftp:", 4) == 0;
    DriverDocument doc;
    int32_t status = doc.Open(name, MODE_READ, internet ? DocIo::Default : DocIo::Host, options.password);
    if (status != 0) {
        Error(name + ": the driver cannot open it: " + OpenFailure(doc, status, options.password));
        return 1;
    }
    if (options.allImages && !doc.CountsImages()) {
        Error(name + ": --all-images needs a driver that counts a page's images (ZorAreImageCount); " + DriverPath() +
              " does not");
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
    const int32_t digits = std::max<int32_t>(4, int32_t(std::to_string(count).size()));
    ExtractRun run{options, doc, {}, {}};
    int32_t chosen = 0;
    for (int32_t n = 1; n <= count; ++n) {
        if (!Wanted(options.pages, n)) continue;
        Progress("page " + std::to_string(n) + " of " + std::to_string(count));
        const std::string where = Where(name, n);
        const std::string stem = options.prefix + "-" + Numbered(n, digits);
        if (!options.allImages) {
            ++chosen;
            Page page;
            status = page.Open(doc, n, 0);
            if (!run.Write(page, status, n, where, "page " + std::to_string(n), stem)) ++failures;
            continue;
        }
        // Every image of the page, numbered from 1 in the driver's order.
        int32_t images = doc.ImageCount(n);
        if (images < 0) {
            Error(where + ": the driver cannot read it: " + doc.Why(images, n));
            ++failures;
            continue;
        }
        for (int32_t k = 0; k < images; ++k) {
            ++chosen;
            Page page;
            status = page.OpenImage(doc, n, k);
            std::string image = ", image " + std::to_string(k + 1);
            if (!run.Write(page, status, n, where + image, "page " + std::to_string(n) + image, stem + "-" + Numbered(k + 1, 3)))
                ++failures;
        }
    }
    EndProgress();
    const char *what = options.allImages ? (chosen == 1 ? "image" : "images") : (chosen == 1 ? "page" : "pages");
    if (!Quiet())
        std::printf("extracted %d of %d %s to %s (%d TIFF, %d JPEG)\n", run.tiffs + run.jpegs, chosen, what,
                    options.outputDir.c_str(), run.tiffs, run.jpegs);
    return failures ? 1 : 0;
}
