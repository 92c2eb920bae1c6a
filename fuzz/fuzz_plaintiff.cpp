// The zorare tool's plain TIFF directory reader against libtiff: every
// directory the plain reader says it understands must be one libtiff reads
// with the same fields, its defaults filled in as the tool fills them. The
// input is a whole TIFF file (little- or big-endian, classic or BigTIFF).

#include <sys/mman.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "memtiff.h"
#include "plaintiff.h"

namespace {

// The abort is what the fuzzer sees as a crash, so it keeps the input. As this never returns,
// callers need no exit of their own; directories count from 0.
[[noreturn]] void Finding(const char *what, int directory) {
    std::fprintf(stderr, "finding: directory %d: %s\n", directory, what);
    std::abort();
}

// The directory's fields as the tool reads them from libtiff.
PlainDirectory FromLibtiff(TIFF *tif) {
    // A field that a call below does not find keeps the initial value of PlainDirectory, so those
    // values are part of the comparison.
    PlainDirectory d;
    // TIFFGetField takes untyped variable arguments, so the compiler cannot check these pointers:
    // each member must have exactly the type libtiff stores for its tag.
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &d.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &d.height);
    // The defaulted form fills in the value TIFF prescribes for an absent tag, such as 1 bit and 1
    // sample.
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &d.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &d.samples);
    // TIFF has no default for this tag, so the plain form is used.
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &d.photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &d.compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &d.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &d.fillOrder);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &d.orientation);
    // The predictor belongs to the codec, and libtiff knows the tag just while such a codec is
    // active. The same holds for the two CCITT option tags below.
    if (d.compression == COMPRESSION_LZW) TIFFGetFieldDefaulted(tif, TIFFTAG_PREDICTOR, &d.predictor);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &d.sampleFormat);
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &d.resolutionUnit);
    if (d.compression == COMPRESSION_CCITTFAX3) TIFFGetFieldDefaulted(tif, TIFFTAG_GROUP3OPTIONS, &d.t4Options);
    if (d.compression == COMPRESSION_CCITTFAX4) TIFFGetFieldDefaulted(tif, TIFFTAG_GROUP4OPTIONS, &d.t6Options);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SUBFILETYPE, &d.subfileType);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &d.rowsPerStrip);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &d.xResolution);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &d.yResolution);
    uint64_t *offsets = nullptr, *counts = nullptr;
    // The array belongs to libtiff and lasts no longer than the current directory, so the first
    // entry is copied and nothing is freed.
    if (TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets) && offsets) d.stripOffset = offsets[0];
    if (TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) && counts) d.stripBytes = counts[0];
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    // The limit of 8 bits keeps the map to at most 256 entries a channel.
    if (d.photometric == PHOTOMETRIC_PALETTE && d.bits <= 8 && TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue)) {
        size_t n = size_t(1) << d.bits;
        // The channels follow one another whole, red, green, then blue, as the ColorMap tag stores
        // them; 4 bits give 48 values in all.
        d.colorMap.insert(d.colorMap.end(), red, red + n);
        d.colorMap.insert(d.colorMap.end(), green, green + n);
        d.colorMap.insert(d.colorMap.end(), blue, blue + n);
    }
    return d;
}

// The plain reader's directory comes first, libtiff's second. The first group that differs ends
// the process, so later differences go unreported.
void Compare(const PlainDirectory &a, const PlainDirectory &b, int n) {
    if (a.width != b.width || a.height != b.height) Finding("size", n);
    if (a.bits != b.bits || a.samples != b.samples) Finding("bits or samples", n);
    if (a.photometric != b.photometric || a.compression != b.compression) Finding("photometric or compression", n);
    if (a.planar != b.planar || a.fillOrder != b.fillOrder || a.orientation != b.orientation) Finding("layout", n);
    if (a.predictor != b.predictor || a.sampleFormat != b.sampleFormat) Finding("predictor or sample format", n);
    if (a.t4Options != b.t4Options || a.t6Options != b.t6Options) Finding("CCITT options", n);
    if (a.subfileType != b.subfileType || a.rowsPerStrip != b.rowsPerStrip) Finding("subfile type or rows", n);
    // Of the strips, just the first is compared, since FromLibtiff keeps no other.
    if (a.stripOffset != b.stripOffset || a.stripBytes != b.stripBytes) Finding("strip", n);
    // The resolutions must be equal exactly, with no tolerance for rounding.
    if (a.xResolution != b.xResolution || a.yResolution != b.yResolution || a.resolutionUnit != b.resolutionUnit)
        Finding("resolution", n);
    // The tool takes a colour map only for a palette page.
    if (a.photometric == PHOTOMETRIC_PALETTE && a.colorMap != b.colorMap) Finding("colour map", n);
}

} // namespace

// Two readers get the same bytes: the plain one through a file descriptor, libtiff through a copy
// in memory. The check goes one way: what the plain reader declines is no finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // A static is set up once per process, so the handlers are installed on the first input and
    // not again for the many that follow.
    static const bool quiet = (TiffQuietHandlers(), true);
    (void)quiet;
    int fd = memfd_create("plaintiff", MFD_CLOEXEC);
    // A failed or short write says nothing about the readers, so the input is passed over.
    if (fd < 0 || write(fd, data, size) != ssize_t(size)) {
        if (fd >= 0) close(fd);
        return 0;
    }
    MemTiff file;
    // libtiff reads from this object while the handle is open, so it must outlive TIFFClose below.
    file.bytes.assign(data, data + size);
    file.size = size;
    TIFF *tif = MemTiffOpenRead(file);
    PlainTiffReader plain;
    // The tool reads nothing itself of a file libtiff cannot open.
    if (tif && plain.Open(fd, size)) {
        PlainDirectory d;
        // Ends at the first step that is not a directory, whether the file is finished or the
        // reader gives up; directories after that are not compared.
        for (int n = 0; plain.Next(d) == PlainTiffReader::Step::Directory; ++n) {
            // This makes directory n current, which FromLibtiff relies on, so it has to come
            // before the comparison.
            if (!TIFFSetDirectory(tif, tdir_t(n))) Finding("libtiff cannot read it", n);
            Compare(d, FromLibtiff(tif), n);
        }
    }
    // The handle is null when libtiff refused the file, and TIFFClose must not be given that.
    if (tif) TIFFClose(tif);
    close(fd);
    return 0;
}
