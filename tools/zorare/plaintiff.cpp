// The plain TIFF directory reader. Each tag is taken only in the types and
// counts that libtiff reads the same way without a warning or a repair; any
// other tag, type, count or value, or a directory that does not lie whole in
// the file, is not understood and goes to libtiff.

#include "plaintiff.h"
#include "hostio.h"

#include <tiff.h> // the field types
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr size_t Window = 4096; // read at a directory: its entries and, as a rule, its values
constexpr uint64_t MostDirectoryEntries = 64; // more than any page this reader takes can have

// Tags whose text is of no use to a page; libtiff keeps them aside.
bool Informational(uint16_t tag) {
    switch (tag) {
    case 269: // DocumentName
    case 270: // ImageDescription
    case 271: // Make
    case 272: // Model
    case 285: // PageName
    case 305: // Software
    case 306: // DateTime
    case 315: // Artist
    case 316: // HostComputer
        return true;
    default:
        return false;
    }
}

size_t TypeBytes(uint16_t type) {
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: case 13: return 4;
    case 5: case 10: case 12: case 16: case 17: case 18: return 8;
    default: return 0;
    }
}

} // namespace

bool PlainTiffReader::Read(uint64_t offset, void *out, size_t n) { return ReadWhole(fd_, size_, offset, out, n); }

uint16_t PlainTiffReader::U16(const uint8_t *p) const {
    return big_ ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
}

uint32_t PlainTiffReader::U32(const uint8_t *p) const {
    return big_ ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

uint64_t PlainTiffReader::U64(const uint8_t *p) const {
    uint64_t hi = U32(big_ ? p : p + 4), lo = U32(big_ ? p + 4 : p);
    return hi << 32 | lo;
}

bool PlainTiffReader::Open(int fd, uint64_t size) {
    fd_ = fd;
    size_ = size;
    uint8_t head[16];
    if (!Read(0, head, 8)) return false;
    if (head[0] == 'I' && head[1] == 'I') big_ = false;
    else if (head[0] == 'M' && head[1] == 'M') big_ = true;
    else return false;
    uint16_t version = U16(head + 2);
    if (version == 42) {
        next_ = U32(head + 4);
    } else if (version == 43) {
        if (!Read(0, head, 16) || U16(head + 4) != 8 || U16(head + 6) != 0) return false;
        bigTiff_ = true;
        next_ = U64(head + 8);
    } else {
        return false;
    }
    return true;
}

PlainTiffReader::Step PlainTiffReader::Next(PlainDirectory &d) {
    if (failed_) return Step::NotUnderstood;
    if (next_ == 0 && !seen_.empty()) return Step::End;
    uint64_t next = 0;
    if (next_ == 0 || !seen_.insert(next_).second || !Parse(next_, d, next)) {
        failed_ = true;
        return Step::NotUnderstood;
    }
    next_ = next;
    return Step::Directory;
}

bool PlainTiffReader::Parse(uint64_t offset, PlainDirectory &d, uint64_t &next) {
    d = PlainDirectory{};
    d.offset = offset;
    d.bigEndian = big_;
    uint8_t window[Window];
    size_t got = size_t(std::min<uint64_t>(Window, offset < size_ ? size_ - offset : 0));
    if (got == 0 || !Read(offset, window, got)) return false;

    const size_t countBytes = bigTiff_ ? 8 : 2, entryBytes = bigTiff_ ? 20 : 12, inlineBytes = bigTiff_ ? 8 : 4;
    if (got < countBytes) return false;
    uint64_t entries = bigTiff_ ? U64(window) : U16(window);
    if (entries == 0 || entries > MostDirectoryEntries) return false;
    const size_t end = countBytes + size_t(entries) * entryBytes;
    if (end + inlineBytes > got) return false;
    next = bigTiff_ ? U64(window + end) : U32(window + end);

    // A value of count elements of size bytes each: in the entry, in the
    // window or read from the file into store; nullptr when it cannot be had.
    auto value = [&](const uint8_t *entry, uint64_t count, size_t size,
                     std::vector<uint8_t> &store) -> const uint8_t * {
        const uint8_t *field = entry + (bigTiff_ ? 12 : 8);
        if (size == 0 || count > (uint64_t(1) << 20)) return nullptr;
        size_t bytes = size_t(count) * size;
        if (bytes <= inlineBytes) return field;
        uint64_t at = bigTiff_ ? U64(field) : U32(field);
        if (at >= offset && at - offset <= got && bytes <= got - (at - offset)) return window + (at - offset);
        store.resize(bytes);
        return Read(at, store.data(), bytes) ? store.data() : nullptr;
    };

    std::vector<uint8_t> store, bitsStore, formatStore;
    bool width = false, height = false, photometric = false, samples = false, offsets = false, counts = false;
    uint64_t bitsCount = 0, formatCount = 0;
    const uint8_t *bitsValues = nullptr, *formatValues = nullptr;
    const uint8_t *colorEntry = nullptr;
    uint64_t colorCount = 0;
    bool t4 = false, t6 = false, predictor = false;
    uint32_t previous = 0;
    for (uint64_t i = 0; i < entries; ++i) {
        const uint8_t *e = window + countBytes + size_t(i) * entryBytes;
        const uint16_t tag = U16(e), type = U16(e + 2);
        const uint64_t count = bigTiff_ ? U64(e + 4) : U32(e + 4);
        if (i > 0 && tag <= previous) return false; // out of order or repeated: libtiff warns and repairs
        previous = tag;
        if (Informational(tag)) {
            if (type != TIFF_ASCII) return false;
            continue;
        }
        // A single SHORT, LONG or (for offsets) LONG8.
        auto scalar = [&](bool allowLong, bool allowLong8, uint64_t &out) {
            bool allowed = type == TIFF_SHORT || (type == TIFF_LONG && allowLong) ||
                           (type == TIFF_LONG8 && allowLong8 && bigTiff_);
            const uint8_t *v = allowed && count == 1 ? value(e, 1, TypeBytes(type), store) : nullptr;
            if (!v) return false;
            out = type == TIFF_SHORT ? U16(v) : type == TIFF_LONG ? U32(v) : U64(v);
            return true;
        };
        uint64_t v = 0;
        switch (tag) {
        case 254: // NewSubfileType
            if (!scalar(true, false, v)) return false;
            d.subfileType = uint32_t(v);
            break;
        case 256: // ImageWidth
        case 257: // ImageLength
            if (!scalar(true, false, v) || v == 0) return false;
            (tag == 256 ? d.width : d.height) = uint32_t(v);
            (tag == 256 ? width : height) = true;
            break;
        case 258: // BitsPerSample, one for all samples or one each
        case 339: // SampleFormat
            if (type != TIFF_SHORT || count == 0) return false;
            (tag == 258 ? bitsCount : formatCount) = count;
            if (!((tag == 258 ? bitsValues : formatValues) = value(e, count, 2, tag == 258 ? bitsStore : formatStore)))
                return false;
            break;
        case 259: // Compression
        case 262: // PhotometricInterpretation
        case 266: // FillOrder
        case 274: // Orientation
        case 277: // SamplesPerPixel
        case 284: // PlanarConfiguration
        case 296: // ResolutionUnit
        case 317: // Predictor
            if (type != TIFF_SHORT || !scalar(false, false, v)) return false;
            if (tag == 259) d.compression = uint16_t(v);
            if (tag == 262) d.photometric = uint16_t(v), photometric = true;
            if (tag == 266 && (v < 1 || v > 2)) return false;
            if (tag == 266) d.fillOrder = uint16_t(v);
            if (tag == 274 && (v < 1 || v > 8)) return false;
            if (tag == 274) d.orientation = uint16_t(v);
            if (tag == 277 && v == 0) return false;
            if (tag == 277) d.samples = uint16_t(v), samples = true;
            if (tag == 284 && (v < 1 || v > 2)) return false;
            if (tag == 284) d.planar = uint16_t(v);
            if (tag == 296 && (v < 1 || v > 3)) return false;
            if (tag == 296) d.resolutionUnit = uint16_t(v);
            if (tag == 317) d.predictor = uint16_t(v), predictor = true;
            break;
        case 273: // StripOffsets
        case 279: // StripByteCounts
            if (!scalar(true, true, v)) return false;
            (tag == 273 ? d.stripOffset : d.stripBytes) = v;
            (tag == 273 ? offsets : counts) = true;
            break;
        case 278: // RowsPerStrip
            if (!scalar(true, false, v) || v == 0) return false;
            d.rowsPerStrip = uint32_t(v);
            break;
        case 282: // XResolution
        case 283: // YResolution
        {
            if (type != TIFF_RATIONAL || count != 1) return false;
            const uint8_t *r = value(e, 1, 8, store);
            if (!r) return false;
            uint32_t numerator = U32(r), denominator = U32(r + 4);
            // As libtiff: the quotient in double precision, kept as a float; 0 for a zero denominator.
            float f = numerator == 0 || denominator == 0 ? 0.0f : float(double(numerator) / double(denominator));
            (tag == 282 ? d.xResolution : d.yResolution) = f;
            break;
        }
        case 292: // T4Options
        case 293: // T6Options
            if (type != TIFF_LONG || !scalar(true, false, v)) return false;
            (tag == 292 ? d.t4Options : d.t6Options) = uint32_t(v);
            (tag == 292 ? t4 : t6) = true;
            break;
        case 297: // PageNumber
            if (type != TIFF_SHORT || count != 2) return false;
            break;
        case 320: // ColorMap
            if (type != TIFF_SHORT) return false;
            colorEntry = e;
            colorCount = count;
            break;
        default:
            return false;
        }
    }
    if (!width || !height || !photometric || !offsets || !counts) return false;
    // Only what passes through is taken: CCITT Group 3 and 4, and LZW. libtiff
    // takes a strip byte count of 0 for bogus and works out its own, and it
    // changes the photometric value of old-style JPEG: such directories, and
    // every other compression, are libtiff's.
    if (d.stripBytes == 0 || (d.compression != 3 && d.compression != 4 && d.compression != 5)) return false;
    // So are colour models other than grey, RGB and palette (YCbCr's
    // subsampling, for one, is libtiff's to work out).
    if (d.photometric > 3) return false;
    // libtiff guesses the samples of colour images that do not say.
    if (!samples && d.photometric != 0 && d.photometric != 1 && d.photometric != 3) return false;
    // The codec's own tags are fields only for their codec.
    if ((t4 && d.compression != 3) || (t6 && d.compression != 4) || (predictor && d.compression != 5)) return false;
    // Per-sample values must all be alike, one or one for each sample.
    auto perSample = [&](const uint8_t *values, uint64_t count, uint16_t &out) {
        if (!values) return true;
        if (count != 1 && count != d.samples) return false;
        out = U16(values);
        for (uint64_t k = 1; k < count; ++k)
            if (U16(values + 2 * k) != out) return false;
        return true;
    };
    if (!perSample(bitsValues, bitsCount, d.bits) || !perSample(formatValues, formatCount, d.sampleFormat)) return false;
    if (d.sampleFormat != 1 || d.bits == 0 || d.bits > 16) return false;
    if (d.photometric == 3 && !colorEntry) return false; // libtiff changes the photometric or refuses
    if (colorEntry) {
        const uint64_t entriesPerChannel = uint64_t(1) << d.bits;
        if (d.bits > 8 || colorCount != 3 * entriesPerChannel) return false;
        const uint8_t *map = value(colorEntry, colorCount, 2, store);
        if (!map) return false;
        d.colorMap.resize(size_t(colorCount));
        for (size_t k = 0; k < d.colorMap.size(); ++k) d.colorMap[k] = U16(map + 2 * k);
    }
    return true;
}
