// TIFF pages: classification, pass-through and recompression.

#include "tiffin.h"

#include <bit>
#include <cstring>

#include "jpegin.h"
#include "jpegjoin.h"
#include "memtiff.h"
#include "pixels.h"

namespace {

// What the current directory says, with libtiff's defaults filled in.
struct Directory {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bits = 1;
    uint16_t samples = 1;
    uint16_t photometric = 0;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t fillOrder = FILLORDER_MSB2LSB;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    uint16_t predictor = 1;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    uint16_t extraSamples = 0;
    uint16_t extraType = EXTRASAMPLE_UNSPECIFIED; // of the first extra sample
    uint16_t inkSet = INKSET_CMYK;
    bool bigEndian = false;
    uint32_t t4Options = 0;
    uint32_t t6Options = 0;
    uint32_t subfileType = 0;
    bool tiled = false;
    uint32_t strips = 0;
    float xResolution = 0;
    float yResolution = 0;
    uint16_t resolutionUnit = RESUNIT_INCH;
    // The three colour pointers are borrowed, not owned: they point into libtiff's current
    // directory or into a PlainDirectory's map, so they must be copied (SetColorMap does) before
    // that directory is left.
    uint16_t *red = nullptr;
    uint16_t *green = nullptr;
    uint16_t *blue = nullptr;
};

void ReadDirectory(TIFF *tif, Directory &d) {
    d = Directory{};
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &d.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &d.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &d.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &d.samples);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &d.photometric))
        d.photometric = d.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &d.compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &d.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &d.fillOrder);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &d.orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PREDICTOR, &d.predictor);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &d.sampleFormat);
    uint16_t *extraTypes = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &d.extraSamples, &extraTypes);
    if (d.extraSamples > 0 && extraTypes) d.extraType = extraTypes[0];
    TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &d.inkSet);
    d.bigEndian = TIFFIsBigEndian(tif);
    if (d.compression == COMPRESSION_CCITTFAX3) TIFFGetFieldDefaulted(tif, TIFFTAG_GROUP3OPTIONS, &d.t4Options);
    if (d.compression == COMPRESSION_CCITTFAX4) TIFFGetFieldDefaulted(tif, TIFFTAG_GROUP4OPTIONS, &d.t6Options);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SUBFILETYPE, &d.subfileType);
    d.tiled = TIFFIsTiled(tif);
    d.strips = TIFFNumberOfStrips(tif);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &d.xResolution);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &d.yResolution);
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &d.resolutionUnit);
    if (d.photometric == PHOTOMETRIC_PALETTE) TIFFGetField(tif, TIFFTAG_COLORMAP, &d.red, &d.green, &d.blue);
}

// Codecs without a name here, LZW among them, come out as their tag number, as in "compression 5".
std::string CompressionText(uint16_t compression) {
    switch (compression) {
    case COMPRESSION_NONE: return "no compression";
    case COMPRESSION_CCITTRLE: return "CCITT RLE (modified Huffman) compression";
    case COMPRESSION_OJPEG: return "old-style JPEG compression";
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return "Deflate compression";
    case COMPRESSION_PACKBITS: return "PackBits compression";
    default: return "compression " + std::to_string(compression);
    }
}

// The colour samples a photometric value has; 0 for values not taken.
int32_t ColourSamples(const Directory &d) {
    switch (d.photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_PALETTE: return 1;
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_YCBCR:
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB: return 3;
    case PHOTOMETRIC_SEPARATED: return d.inkSet == INKSET_CMYK ? 4 : 0;
    default: return 0;
    }
}

bool HasAlpha(const Directory &d) {
    return d.extraSamples == 1 && (d.extraType == EXTRASAMPLE_ASSOCALPHA || d.extraType == EXTRASAMPLE_UNASSALPHA);
}

// Why PDF cannot hold the page (empty when it can).
std::string Unholdable(const Directory &d) {
    if (d.width == 0 || d.height == 0) return "an empty image (" + std::to_string(d.width) + "x" +
                                               std::to_string(d.height) + " pixels)";
    if (d.width > 0x7FFFFFFF || d.height > 0x7FFFFFFF) return "an image too large for the driver";
    if (d.sampleFormat != SAMPLEFORMAT_UINT) return "signed or floating-point samples";
    if (d.extraSamples > 0 && !HasAlpha(d))
        return d.extraSamples > 1 ? std::to_string(d.extraSamples) + " extra samples"
                                  : "an extra sample that is not alpha (ExtraSamples " + std::to_string(d.extraType) + ")";
    switch (d.photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_PALETTE:
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_YCBCR:
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
        break;
    case PHOTOMETRIC_SEPARATED:
        if (d.inkSet != INKSET_CMYK) return "separated colour of inks other than CMYK";
        break;
    case PHOTOMETRIC_MASK: return "a transparency mask";
    case PHOTOMETRIC_ITULAB: return "ITU L*a*b* colour";
    default: return "photometric interpretation " + std::to_string(d.photometric);
    }
    if (d.bits != 1 && d.bits != 2 && d.bits != 4 && d.bits != 8 && d.bits != 16)
        return std::to_string(d.bits) + "-bit samples";
    const int32_t colours = ColourSamples(d);
    if (d.samples != colours + d.extraSamples) return std::to_string(d.samples) + " samples per pixel";
    if ((colours > 1 || d.extraSamples) && d.bits < 8) return std::to_string(d.bits) + "-bit colour samples";
    if (d.photometric == PHOTOMETRIC_YCBCR && d.bits != 8) return std::to_string(d.bits) + "-bit YCbCr samples";
    if (d.photometric == PHOTOMETRIC_PALETTE && d.bits > 8) return "a palette of 16-bit indices";
    if (d.photometric == PHOTOMETRIC_PALETTE && !(d.red && d.green && d.blue)) return "a palette image without a colour map";
    if (!TIFFIsCODECConfigured(d.compression)) return CompressionText(d.compression) + ", which libtiff here cannot decode";
    return "";
}

// Why the page's stored data cannot go to the driver unchanged (empty when
// it can, as far as the tags tell).
std::string NotPassable(const Directory &d) {
    const bool deflate = d.compression == COMPRESSION_ADOBE_DEFLATE || d.compression == COMPRESSION_DEFLATE;
    if (d.compression != COMPRESSION_CCITTFAX3 && d.compression != COMPRESSION_CCITTFAX4 &&
        d.compression != COMPRESSION_LZW && d.compression != COMPRESSION_JPEG && !deflate)
        return CompressionText(d.compression);
    if (d.tiled) return "tiles";
    if (d.planar == PLANARCONFIG_SEPARATE && d.samples > 1) return "separate colour planes";
    if (d.strips != 1) return std::to_string(d.strips) + " strips";
    if (d.fillOrder != FILLORDER_MSB2LSB) return "bits in reverse order (FillOrder 2)";
    if (d.extraSamples) return "alpha beside the colour";
    switch (d.compression) {
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
        if (d.compression == COMPRESSION_CCITTFAX3) {
            if (d.t4Options & GROUP3OPT_2DENCODING) return "2-D CCITT G3 coding";
            if (d.t4Options & GROUP3OPT_FILLBITS) return "CCITT G3 rows with fill bits";
            if (d.t4Options & GROUP3OPT_UNCOMPRESSED) return "CCITT G3 uncompressed mode";
        } else if (d.t6Options & GROUP4OPT_UNCOMPRESSED) {
            return "CCITT G4 uncompressed mode";
        }
        if (d.bits != 1 || d.samples != 1) return "CCITT data of more than one bit";
        return "";
    case COMPRESSION_JPEG:
        if (d.photometric == PHOTOMETRIC_RGB) return "JPEG data in RGB, which PDF readers would take for YCbCr";
        if (d.photometric != PHOTOMETRIC_MINISWHITE && d.photometric != PHOTOMETRIC_MINISBLACK &&
            d.photometric != PHOTOMETRIC_YCBCR && d.photometric != PHOTOMETRIC_SEPARATED)
            return "JPEG data of photometric interpretation " + std::to_string(d.photometric);
        return "";
    default: // LZW and Deflate
        if (d.predictor != 1 && (d.predictor != 2 || d.bits < 8)) return "predictor " + std::to_string(d.predictor);
        if (d.photometric == PHOTOMETRIC_YCBCR) return "YCbCr samples";
        if (d.photometric == PHOTOMETRIC_CIELAB) return "L*a*b* with signed a* and b*";
        // PDF's 16-bit samples are big-endian.
        if (d.bits == 16 && !d.bigEndian) return "little-endian 16-bit samples";
        // The driver writes 1-bit LZW pages as grey, as it always has.
        if (d.compression == COMPRESSION_LZW && d.bits == 1 && d.photometric == PHOTOMETRIC_PALETTE)
            return "a 1-bit palette";
        return "";
    }
}

// Keeps the order of the TIFF ColorMap tag: all reds, then all greens, then all blues. With 4-bit
// samples there are 16 entries and 48 values, and the green of colour 2 is at index 18.
void SetColorMap(PageTags &tags, const uint16_t *red, const uint16_t *green, const uint16_t *blue, size_t entries) {
    tags.colorMap.assign(3 * entries, 0);
    for (size_t i = 0; i < entries; ++i) {
        tags.colorMap[i] = red[i];
        tags.colorMap[entries + i] = green[i];
        tags.colorMap[2 * entries + i] = blue[i];
    }
}

// Copies rows of one decoded strip or tile into the raster: bytes from a
// chunky source, or one sample of a separate plane.
void PlaceBlock(Raster &r, const uint8_t *block, size_t blockRowBytes, uint32_t x, uint32_t y, uint32_t columns,
                uint32_t rows, int32_t plane, bool separate) {
    const size_t rowBytes = r.RowBytes();
    for (uint32_t k = 0; k < rows && y + k < uint32_t(r.height); ++k) {
        const uint8_t *src = block + size_t(k) * blockRowBytes;
        uint8_t *dst = r.pixels.data() + size_t(y + k) * rowBytes;
        uint32_t n = std::min<uint32_t>(columns, uint32_t(r.width) - x);
        if (separate) {
            // Whole-byte samples (8 or 16 bits): colour images are no narrower.
            const size_t sample = size_t(r.bits / 8);
            for (uint32_t i = 0; i < n; ++i)
                std::memcpy(dst + ((size_t(x) + i) * size_t(r.samples) + size_t(plane)) * sample, src + i * sample, sample);
        } else {
            size_t start = size_t(x) * size_t(r.bits) * size_t(r.samples) / 8;
            size_t count = std::min(blockRowBytes, rowBytes - start);
            std::memcpy(dst + start, src, count);
        }
    }
}

// Whether a strip or tile was decoded whole: libtiff gave every byte of it
// and warned of nothing on the way (a codec that meets damaged data, such as
// a premature end of line of CCITT data or a truncated JPEG, fills in the
// rest and only warns). why names libtiff's own message.
bool ReadWhole(const char *kind, uint32_t index, tmsize_t got, tmsize_t expected, std::string &why) {
    std::string warning = TiffLastWarning();
    if (got >= expected && warning.empty()) return true;
    why = std::string(kind) + " " + std::to_string(index) + " cannot be read whole: ";
    // The most telling cause is chosen first: libtiff's error when the call failed, then its
    // warning, then the plain shortage of bytes.
    if (got < 0)
        why += TiffLastError();
    else if (!warning.empty())
        why += warning;
    else
        why += "libtiff gave " + std::to_string(got) + " of its " + std::to_string(expected) + " bytes";
    return false;
}

// Whether every strip or tile lies in the file and holds data: libtiff,
// reading a file it does not map, takes a strip of no bytes at offset 0 for
// the file's first bytes (its header as a colour plane), and one cut short as
// what it holds. An uncompressed one must hold all its rows.
bool BlocksInFile(TIFF *tif, const Directory &d, std::string &why) {
    const uint32_t n = d.tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    uint64_t *offsets = nullptr, *counts = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets) || !TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) ||
        !offsets || !counts) {
        why = "no strip or tile offsets";
        return false;
    }
    const uint64_t size = uint64_t(TIFFGetSizeProc(tif)(TIFFClientdata(tif)));
    const uint64_t whole = uint64_t(d.tiled ? TIFFTileSize64(tif) : TIFFStripSize64(tif));
    uint32_t rowsPerStrip = d.height;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::max<uint32_t>(1, std::min(rowsPerStrip, d.height));
    const uint64_t stripsPerPlane = (uint64_t(d.height) + rowsPerStrip - 1) / rowsPerStrip;
    const char *kind = d.tiled ? "tile" : "strip";
    for (uint32_t i = 0; i < n; ++i) {
        if (counts[i] == 0 || offsets[i] > size || counts[i] > size - offsets[i]) {
            why = std::string(kind) + " " + std::to_string(i) + " lies outside the file or holds no data (" +
                  std::to_string(counts[i]) + " bytes at " + std::to_string(offsets[i]) + ")";
            return false;
        }
        // The last strip of a plane may hold fewer rows.
        uint64_t rows = d.tiled ? 0 : std::min<uint64_t>(rowsPerStrip, d.height - (i % stripsPerPlane) * rowsPerStrip);
        uint64_t need = d.tiled ? whole : whole / std::min<uint64_t>(rowsPerStrip, d.height) * rows;
        if (d.compression == COMPRESSION_NONE && counts[i] < need) {
            why = std::string(kind) + " " + std::to_string(i) + " holds " + std::to_string(counts[i]) + " of its " +
                  std::to_string(need) + " bytes";
            return false;
        }
    }
    return true;
}

// Decodes strips or tiles of any layout into chunky rows.
bool DecodeBlocks(TIFF *tif, const Directory &d, Raster &r, std::string &why) {
    if (!BlocksInFile(tif, d, why)) return false;
    const bool separate = d.planar == PLANARCONFIG_SEPARATE && d.samples > 1;
    const int32_t planes = separate ? d.samples : 1;
    std::vector<uint8_t> block;
    if (d.tiled) {
        uint32_t tw = 0, th = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
        tmsize_t size = TIFFTileSize(tif), rowBytes = TIFFTileRowSize(tif);
        const uint64_t tileRow = (uint64_t(tw) * d.bits * (separate ? 1 : d.samples) + 7) / 8;
        if (tw == 0 || th == 0 || size <= 0 || rowBytes <= 0 || uint64_t(rowBytes) != tileRow ||
            uint64_t(size) != tileRow * th) {
            why = "tiles that cannot be decoded: " + TiffLastError();
            return false;
        }
        block.resize(size_t(size));
        for (int32_t p = 0; p < planes; ++p)
            for (uint32_t y = 0; y < d.height; y += th)
                for (uint32_t x = 0; x < d.width; x += tw) {
                    ttile_t tile = TIFFComputeTile(tif, x, y, 0, uint16_t(p));
                    tmsize_t got = TIFFReadEncodedTile(tif, tile, block.data(), size);
                    if (!ReadWhole("tile", tile, got, size, why)) return false;
                    PlaceBlock(r, block.data(), size_t(rowBytes), x, y, tw, th, p, separate);
                }
        return true;
    }
    uint32_t rowsPerStrip = d.height;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::max<uint32_t>(1, std::min(rowsPerStrip, d.height));
    tmsize_t size = TIFFStripSize(tif), rowBytes = TIFFScanlineSize(tif);
    // A strip holds rowsPerStrip rows of one plane's (or all samples') bytes:
    // what libtiff sizes otherwise (its strip count or size worked out from
    // other tags) would put rows or planes where they do not belong.
    const uint64_t planeRow = (uint64_t(d.width) * d.bits * (separate ? 1 : d.samples) + 7) / 8;
    const uint64_t stripsPerPlane = (uint64_t(d.height) + rowsPerStrip - 1) / rowsPerStrip;
    if (size <= 0 || rowBytes <= 0 || uint64_t(rowBytes) != planeRow ||
        uint64_t(size) != planeRow * std::min<uint64_t>(rowsPerStrip, d.height) ||
        uint64_t(TIFFNumberOfStrips(tif)) != stripsPerPlane * uint64_t(planes)) {
        why = "strips whose sizes do not fit the image (" + std::to_string(TIFFNumberOfStrips(tif)) +
              " strips of " + std::to_string(size) + " bytes, rows of " + std::to_string(rowBytes) + " bytes, for " +
              std::to_string(rowsPerStrip) + " rows a strip)" +
              (TiffLastError() != "libtiff reported no reason" ? ": " + TiffLastError() : std::string());
        return false;
    }
    block.resize(size_t(size));
    for (int32_t p = 0; p < planes; ++p)
        for (uint32_t y = 0; y < d.height; y += rowsPerStrip) {
            tstrip_t strip = TIFFComputeStrip(tif, y, uint16_t(p));
            if (uint64_t(strip) != uint64_t(p) * stripsPerPlane + y / rowsPerStrip) {
                why = "strip " + std::to_string(strip) + " lies where another belongs";
                return false;
            }
            const tmsize_t expected = tmsize_t(std::min(rowsPerStrip, d.height - y)) * rowBytes;
            tmsize_t got = TIFFReadEncodedStrip(tif, strip, block.data(), size);
            if (!ReadWhole("strip", strip, got, expected, why)) return false;
            PlaceBlock(r, block.data(), size_t(rowBytes), 0, y, d.width, rowsPerStrip, p, separate);
        }
    return true;
}

// Decodes through libtiff's RGBA reader (YCbCr without new-style JPEG, and
// old-style JPEG), in the stored row order.
bool DecodeRgba(TIFF *tif, const Directory &d, Raster &r, std::string &why) {
    // Old-style JPEG finds its data through its own tags as often as through strips.
    if (d.compression != COMPRESSION_OJPEG && !BlocksInFile(tif, d, why)) return false;
    std::vector<uint32_t> rgba(size_t(d.width) * d.height);
    // The reader's own view of the image must be the directory's.
    char message[1024] = {};
    TIFFRGBAImage image{};
    if (!TIFFRGBAImageOK(tif, message) || !TIFFRGBAImageBegin(&image, tif, 0, message)) {
        why = std::string("an image that cannot be read whole: ") + (message[0] ? message : TiffLastError().c_str());
        return false;
    }
    bool fits = image.width == d.width && image.height == d.height;
    TIFFRGBAImageEnd(&image);
    if (!fits) {
        why = "an image whose size libtiff's reader does not take as the directory's";
        return false;
    }
    // Stops at the first error. Its warnings are not taken as failures:
    // old-style JPEG warns about tags it corrects on many files it reads whole.
    if (!TIFFReadRGBAImageOriented(tif, d.width, d.height, rgba.data(), d.orientation, 1)) {
        why = "an image that cannot be read whole: " + TiffLastError();
        return false;
    }
    const bool grey = d.samples == 1 && d.photometric != PHOTOMETRIC_YCBCR;
    r.samples = grey ? 1 : 3;
    r.bits = 8;
    r.photometric = grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB;
    r.colorMap.clear();
    r.pixels.resize(r.RowBytes() * size_t(r.height));
    uint8_t *out = r.pixels.data();
    for (uint32_t v : rgba) {
        *out++ = uint8_t(TIFFGetR(v));
        if (!grey) {
            *out++ = uint8_t(TIFFGetG(v));
            *out++ = uint8_t(TIFFGetB(v));
        }
    }
    return true;
}

// The page's tags from the directory, the resolution warnings among them.
void Describe(const Directory &d, const InputOptions &options, PageImage &page) {
    page.tags = PageTags{};
    page.warnings.clear();
    page.recompressed = false;
    page.Own();
    page.tags.width = int32_t(d.width);
    page.tags.height = int32_t(d.height);
    page.tags.bitsPerSample = d.bits;
    page.tags.samplesPerPixel = d.samples;
    page.tags.photometric = d.photometric;
    page.tags.compression = d.compression;
    // The page keeps its orientation: the driver turns it (recompression
    // turns the pixels upright instead).
    page.tags.orientation = d.orientation >= 1 && d.orientation <= 8 ? d.orientation : 1;
    SetResolution(page.tags, ChooseResolution(d.xResolution, d.yResolution,
                                              d.resolutionUnit == RESUNIT_INCH         ? 1
                                              : d.resolutionUnit == RESUNIT_CENTIMETER ? 2
                                                                                       : 0,
                                              options, page.warnings));
    if (d.photometric == PHOTOMETRIC_PALETTE) SetColorMap(page.tags, d.red, d.green, d.blue, size_t(1) << d.bits);
}

// What ReadDirectory would find in a directory the plain reader read; the
// colour map points into p's.
Directory FromPlain(const PlainDirectory &p) {
    Directory d;
    d.width = p.width;
    d.height = p.height;
    d.bits = p.bits;
    d.samples = p.samples;
    d.photometric = p.photometric;
    d.compression = p.compression;
    d.planar = p.planar;
    d.fillOrder = p.fillOrder;
    d.orientation = p.orientation;
    d.predictor = p.predictor;
    d.sampleFormat = p.sampleFormat;
    d.t4Options = p.compression == COMPRESSION_CCITTFAX3 ? p.t4Options : 0;
    d.t6Options = p.compression == COMPRESSION_CCITTFAX4 ? p.t6Options : 0;
    d.subfileType = p.subfileType;
    d.bigEndian = p.bigEndian;
    const uint64_t rows = std::min<uint64_t>(p.rowsPerStrip, p.height);
    const uint64_t strips = (uint64_t(p.height) + rows - 1) / rows;
    const uint64_t planes = p.planar == PLANARCONFIG_SEPARATE ? p.samples : 1;
    d.strips = uint32_t(std::min<uint64_t>(strips * planes, 0xFFFFFFFF));
    d.xResolution = p.xResolution;
    d.yResolution = p.yResolution;
    d.resolutionUnit = p.resolutionUnit;
    if (!p.colorMap.empty()) {
        const size_t entries = p.colorMap.size() / 3;
        d.red = const_cast<uint16_t *>(p.colorMap.data());
        d.green = d.red + entries;
        d.blue = d.green + entries;
    }
    return d;
}

// JPEG-in-TIFF in several strips or tiles that JoinJpegBlocks may make one
// stream of: what a single strip of it would need to pass through.
bool JoinableJpeg(const Directory &d) {
    return d.compression == COMPRESSION_JPEG && (d.tiled || d.strips > 1) &&
           (d.planar == PLANARCONFIG_CONTIG || d.samples == 1) && d.fillOrder == FILLORDER_MSB2LSB &&
           d.orientation == ORIENTATION_TOPLEFT &&
           (d.photometric == PHOTOMETRIC_MINISBLACK || (d.photometric == PHOTOMETRIC_YCBCR && d.samples == 3));
}

// Whether a complete JPEG stream in page.data is what the tags say and what
// PDF readers show right; sets the page's JPEG tags.
bool CheckJpegPage(PageImage &page, std::string &why) {
    JpegInfo info;
    std::string error;
    if (!JpegReadInfo(page.data.data(), page.data.size(), info, error)) {
        why = "a JPEG stream that libjpeg cannot read (" + error + ")";
        return false;
    }
    if (info.width != page.tags.width || info.height != page.tags.height ||
        info.components != page.tags.samplesPerPixel || info.precision != 8) {
        why = "a JPEG stream that does not match the TIFF tags";
        return false;
    }
    if (info.rgbWithoutTransform && !info.adobeMarker) {
        why = "JPEG data in RGB, which PDF readers would take for YCbCr";
        return false;
    }
    const bool minIsWhite = page.tags.photometric == PHOTOMETRIC_MINISWHITE;
    page.tags.compression = CompressionJpeg;
    page.tags.photometric = page.tags.samplesPerPixel == 3   ? PhotometricColourJpeg
                            : page.tags.samplesPerPixel == 4 ? PHOTOMETRIC_SEPARATED
                                                             : PHOTOMETRIC_MINISBLACK;
    // Grey stored MinIsWhite, and Adobe's CMYK, show turned over.
    if (minIsWhite && page.tags.samplesPerPixel == 1) page.extras.decode = {1, 1, 0, 1};
    if (page.tags.samplesPerPixel == 4 && info.adobeMarker)
        page.extras.decode = {1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1};
    page.checkData = true;
    return true;
}

// The directory's ICC profile, when it has one of its colour space.
void ReadIccProfile(TIFF *tif, PageImage &page) {
    uint32_t count = 0;
    uint8_t *profile = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_ICCPROFILE, &count, &profile) || !profile || count == 0) return;
    const int32_t colours = page.tags.samplesPerPixel - (page.extras.extraSamples ? 1 : 0);
    const uint16_t photometric = uint16_t(page.tags.photometric);
    const char *space = photometric == PHOTOMETRIC_PALETTE ? "RGB "
                        : colours == 4                     ? "CMYK"
                        : colours == 3                     ? "RGB "
                                                           : "GRAY";
    if (photometric == PHOTOMETRIC_CIELAB || photometric == PHOTOMETRIC_ICCLAB) return; // L*a*b* says it all
    if (count >= 128 && std::memcmp(profile + 16, space, 4) == 0)
        page.extras.icc.assign(reinterpret_cast<const char *>(profile), count);
    else
        page.warnings.push_back("its ICC profile is not of its colour space: left out");
}

// The bytes of all strips or tiles of the current directory.
uint64_t StoredBytes(TIFF *tif) {
    uint64_t *counts = nullptr, total = 0;
    if (!TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) || !counts) return 0;
    // libtiff keeps the byte counts of tiles in the same array as those of strips, so the one tag
    // serves both and only the number of entries differs.
    const uint32_t n = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    for (uint32_t i = 0; i < n; ++i) total += counts[i];
    return total;
}

} // namespace

TiffInput::~TiffInput() {
    if (tif_) TIFFClose(tif_);
}

bool TiffInput::Open(const std::string &path, std::string &error) {
    path_ = path;
    // Clears old messages so that the text reported below comes from this file.
    TiffClearError();
    tif_ = CachedTiffOpen(path, file_);
    if (!tif_) {
        error = file_.openError ? std::string("cannot open: ") + std::strerror(file_.openError)
                                : "cannot read as TIFF: " + TiffLastError();
        return false;
    }
    if (!map_.Open(path, error)) return false;
    // A failure here is no error: plainOpen_ stays false and Next reads the whole file through
    // libtiff.
    plainOpen_ = plain_.Open(file_.fd, file_.size);
    return true;
}

int32_t TiffInput::Directories() { return tif_ ? int32_t(TIFFNumberOfDirectories(tif_)) : 0; }

TiffInput::Result TiffInput::Next(const InputOptions &options, PageImage &page, int32_t &directory, std::string &why) {
    if (plainOpen_)
        if (std::optional<Result> result = NextPlain(options, page, directory, why)) return *result;
    if (started_) {
        if (TIFFLastDirectory(tif_)) {
            why.clear();
            return Result::End;
        }
        TiffClearError();
        if (!TIFFReadDirectory(tif_)) {
            directory = directory_ + 1;
            const std::string message = TiffLastError();
            // A chain of directories that leads back to an earlier one: the
            // pages before the loop are all the file holds, as tiffcp keeps them.
            if (message.find("loop") != std::string::npos) {
                why = "its directory chain loops back after page " + std::to_string(directory_) + " (" + message +
                      "); the pages before the loop are kept";
                return Result::End;
            }
            why = "its directory cannot be read: " + message;
            return Result::Broken;
        }
    }
    started_ = true;
    directory = ++directory_;

    Directory d;
    ReadDirectory(tif_, d);
    if (d.subfileType & (FILETYPE_REDUCEDIMAGE | FILETYPE_MASK)) {
        why = (d.subfileType & FILETYPE_MASK) ? "a transparency mask" : "a reduced-resolution copy";
        return Result::Skipped;
    }
    why = Unholdable(d);
    if (!why.empty()) return Result::Refused;

    Describe(d, options, page);
    ReadIccProfile(tif_, page);
    std::string reason = NotPassable(d);
    if (reason.empty() && PassThrough(page, d.t4Options, d.predictor, reason)) return Result::Page;
    if (JoinableJpeg(d) && JoinBlocks(page, reason)) return Result::Page;
    if (!Recompress(page, options, why)) return Result::Refused;
    page.how += " (" + reason + ")";
    if (page.Size() * 2 > StoredBytes(tif_) * 3)
        page.warnings.push_back("the page grows to more than one and a half times its stored size, " +
                                page.how.substr(0, page.how.find(" (")));
    return Result::Page;
}

std::optional<TiffInput::Result> TiffInput::NextPlain(const InputOptions &options, PageImage &page,
                                                       int32_t &directory, std::string &why) {
    PlainDirectory plain;
    PlainTiffReader::Step step = plain_.Next(plain);
    if (step == PlainTiffReader::Step::End) {
        why.clear();
        return Result::End;
    }
    if (step == PlainTiffReader::Step::Directory) {
        // Only a page passed through as it is; all else is libtiff's.
        Directory d = FromPlain(plain);
        std::string reason;
        if (!(d.subfileType & (FILETYPE_REDUCEDIMAGE | FILETYPE_MASK)) && Unholdable(d).empty() &&
            NotPassable(d).empty() && d.compression != COMPRESSION_JPEG) {
            Describe(d, options, page);
            if (PassStrip(page, plain.stripOffset, plain.stripBytes, d.t4Options, d.predictor, reason)) {
                directory = ++directory_;
                return Result::Page;
            }
        }
    }
    // libtiff reads this directory and the rest: it is set on the one before,
    // which the plain reader read (it holds the first already), and goes on
    // from there as it does through any file.
    plainOpen_ = false;
    if (directory_ > 0) {
        TiffClearError();
        if (!TIFFSetDirectory(tif_, tdir_t(directory_ - 1))) {
            directory = directory_;
            why = "its directory cannot be read: " + TiffLastError();
            return Result::Broken;
        }
        started_ = true;
    }
    return std::nullopt;
}

bool TiffInput::PassThrough(PageImage &page, uint32_t t4Options, uint16_t predictor, std::string &why) {
    uint64_t *offsets = nullptr, *counts = nullptr;
    if (!TIFFGetField(tif_, TIFFTAG_STRIPOFFSETS, &offsets) || !TIFFGetField(tif_, TIFFTAG_STRIPBYTECOUNTS, &counts) ||
        !offsets || !counts) {
        why = "no strip offsets";
        return false;
    }
    return PassStrip(page, offsets[0], counts[0], t4Options, predictor, why);
}

bool TiffInput::PassStrip(PageImage &page, uint64_t offset, uint64_t count, uint32_t t4Options, uint16_t predictor,
                          std::string &why) {
    if (count == 0 || offset > file_.size || count > file_.size - offset || count > 0x7FFFFFFF) {
        why = "a strip that lies outside the file";
        return false;
    }
    if (map_.size() != file_.size) {
        why = "a file that changed while it was read";
        return false;
    }
    const int32_t compression = page.tags.compression;
    page.t4Options = compression == COMPRESSION_CCITTFAX3 ? t4Options : 0;
    if (compression == COMPRESSION_LZW) {
        // Old-style LZW (before TIFF 5) packs codes from the low bit: its
        // first code, the clear code 256, begins 0x00 with bit 0 of the
        // next byte set. PDF readers decode only the new style.
        uint8_t head[2] = {0xFF, 0};
        if (count >= 2 && (!map_.ReadAt(offset, head, 2) || (head[0] == 0 && (head[1] & 1)))) {
            why = "old-style LZW";
            return false;
        }
    }
    if (compression != COMPRESSION_JPEG) {
        page.view = map_.data() + offset;
        page.viewSize = size_t(count);
        page.checkData = true;
        const bool ccitt = compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4;
        // A predictor is a field of the LZW and Deflate codecs only.
        page.extras.predictor = !ccitt && predictor == 2 ? 2 : 1;
        // Grey stored MinIsWhite shows turned over (CCITT data say it themselves).
        if (!ccitt && page.tags.photometric == PHOTOMETRIC_MINISWHITE) page.extras.decode = {1, 1, 0, 1};
        page.how = std::string(compression == COMPRESSION_LZW         ? "LZW"
                               : compression == COMPRESSION_CCITTFAX3 ? "CCITT G3"
                               : compression == COMPRESSION_CCITTFAX4 ? "CCITT G4"
                                                                      : "Deflate") +
                   ", passed through";
        return true;
    }
    page.Own();
    page.data.resize(size_t(count));
    if (!map_.ReadAt(offset, page.data.data(), size_t(count))) {
        why = "a strip that cannot be read";
        return false;
    }
    if (!JoinJpegTables(tif_, page.data, why) || !CheckJpegPage(page, why)) return false;
    page.how = "JPEG, passed through";
    return true;
}

bool TiffInput::JoinBlocks(PageImage &page, std::string &why) {
    // Made up front because both the success text and the failure text name the number of blocks.
    const std::string blocks = TIFFIsTiled(tif_) ? std::to_string(TIFFNumberOfTiles(tif_)) + " tiles"
                                                  : std::to_string(TIFFNumberOfStrips(tif_)) + " strips";
    page.Own();
    std::string error;
    if (!JoinJpegBlocks(tif_, map_, page.data, error) || !CheckJpegPage(page, error)) {
        why = blocks + ", not joinable: " + error;
        return false;
    }
    page.how = "JPEG in " + blocks + ", joined without decoding";
    return true;
}

bool DecodeTiffImage(TIFF *tif, Raster &r, std::string &why) {
    Directory d;
    ReadDirectory(tif, d);
    r = Raster{};
    r.width = int32_t(d.width);
    r.height = int32_t(d.height);
    r.bits = d.bits;
    r.samples = d.samples;
    r.photometric = d.photometric;
    if (d.photometric == PHOTOMETRIC_PALETTE && d.red && d.green && d.blue) {
        const size_t entries = size_t(1) << std::min<uint16_t>(d.bits, 8);
        r.colorMap.insert(r.colorMap.end(), d.red, d.red + entries);
        r.colorMap.insert(r.colorMap.end(), d.green, d.green + entries);
        r.colorMap.insert(r.colorMap.end(), d.blue, d.blue + entries);
    }
    bool viaRgba = d.compression == COMPRESSION_OJPEG ||
                   (d.photometric == PHOTOMETRIC_YCBCR && d.compression != COMPRESSION_JPEG);
    if (viaRgba && d.extraSamples) {
        why = "alpha beside YCbCr or old-style JPEG samples, which libtiff's reader leaves out";
        return false;
    }
    if (viaRgba && d.samples == 1) r.bits = 8;
    int32_t outSamples = viaRgba && d.photometric == PHOTOMETRIC_YCBCR ? 3 : r.samples;
    size_t bytes = RasterBytes(r.width, r.height, r.bits, outSamples);
    if (bytes == 0) {
        why = "an image too large to decode";
        return false;
    }
    TiffClearError();
    bool ok = false;
    if (viaRgba) {
        ok = DecodeRgba(tif, d, r, why);
    } else {
        if (d.photometric == PHOTOMETRIC_YCBCR) {
            TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
            r.photometric = PHOTOMETRIC_RGB;
        }
        r.pixels.assign(bytes, 0);
        ok = DecodeBlocks(tif, d, r, why);
    }
    if (!ok) return false;
    // libtiff gives 16-bit samples in this machine's order; PDF's are big-endian.
    if (r.bits == 16 && !viaRgba && std::endian::native == std::endian::little)
        for (size_t i = 0; i + 1 < r.pixels.size(); i += 2) std::swap(r.pixels[i], r.pixels[i + 1]);
    return true;
}

bool TiffInput::Recompress(PageImage &page, const InputOptions &options, std::string &why) {
    Directory d;
    ReadDirectory(tif_, d);
    Raster r;
    if (!DecodeTiffImage(tif_, r, why)) return false;
    if (d.photometric == PHOTOMETRIC_PALETTE) r.colorMap = page.tags.colorMap;
    // CIE L*a*b* with signed a* and b* as ICC stores them: offset by half the range.
    if (r.photometric == PHOTOMETRIC_CIELAB) {
        const size_t sample = size_t(r.bits / 8), pixel = sample * size_t(r.samples);
        for (size_t at = 0; at + pixel <= r.pixels.size(); at += pixel) {
            r.pixels[at + sample] ^= 0x80;
            r.pixels[at + 2 * sample] ^= 0x80;
        }
        r.photometric = PHOTOMETRIC_ICCLAB;
    }
    if (d.orientation >= 2 && d.orientation <= 8) {
        OrientRaster(r, d.orientation);
        // Upright now: the resolutions go with the axes they now measure.
        if (d.orientation >= 5) std::swap(page.tags.xResolution, page.tags.yResolution);
        page.tags.orientation = 1;
    }
    Raster alpha;
    const bool masked = HasAlpha(d) && SplitAlpha(r, alpha);
    if (HasAlpha(d) && !masked) page.warnings.push_back("its alpha is opaque everywhere: left out, which changes no pixel");
    if (!EncodePage(r, page, options, why, masked ? &alpha : nullptr, d.extraType)) return false;
    if (r.photometric == PHOTOMETRIC_ICCLAB) page.how += " (L*a*b*)";
    return true;
}
