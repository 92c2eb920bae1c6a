// Passed-through data read whole by their codec.

#include "checkdata.h"

#include <tiffio.h>

#include "jpegin.h"
#include "memtiff.h"

namespace {

// A strip decoded by libtiff from a TIFF made in memory around it.
bool CheckStrip(const PageImage &page, const uint8_t *data, size_t size, std::string &why) {
    const PageTags &t = page.tags;
    const int32_t samples = t.samplesPerPixel - (page.extras.extraSamples ? 1 : 0);
    MemTiff file;
    TiffClearError();
    TIFF *out = MemTiffOpenWrite(file);
    if (!out) {
        why = "cannot check it: " + TiffLastError();
        return false;
    }
    // How the samples look matters not to the codec: only their layout.
    uint16_t photometric = samples == 3 ? PHOTOMETRIC_RGB : samples == 4 ? PHOTOMETRIC_SEPARATED : PHOTOMETRIC_MINISBLACK;
    if (t.compression == COMPRESSION_CCITTFAX3 || t.compression == COMPRESSION_CCITTFAX4) photometric = PHOTOMETRIC_MINISWHITE;
    bool ok = SetImageFields(out, {.width = uint32_t(t.width),
                                   .height = uint32_t(t.height),
                                   .bits = uint16_t(t.bitsPerSample),
                                   .samples = uint16_t(samples),
                                   .compression = uint16_t(t.compression),
                                   .photometric = photometric});
    if (ok && samples != 1 && samples != 3 && samples != 4) {
        std::vector<uint16_t> extra(size_t(samples - 1), EXTRASAMPLE_UNSPECIFIED);
        ok = TIFFSetField(out, TIFFTAG_EXTRASAMPLES, uint16_t(extra.size()), extra.data());
    }
    if (ok && page.extras.predictor == 2) ok = TIFFSetField(out, TIFFTAG_PREDICTOR, uint16_t(2));
    if (ok && t.compression == COMPRESSION_CCITTFAX3) ok = TIFFSetField(out, TIFFTAG_GROUP3OPTIONS, page.t4Options);
    ok = ok && TIFFWriteRawStrip(out, 0, const_cast<uint8_t *>(data), tmsize_t(size)) >= 0;
    TIFFClose(out);
    if (!ok) {
        why = "cannot check it: " + TiffLastError();
        return false;
    }
    TiffClearError();
    TIFF *in = MemTiffOpenRead(file);
    if (!in) {
        why = "cannot check it: " + TiffLastError();
        return false;
    }
    // Row by row: one row's memory, whatever the page's size.
    const tmsize_t rowBytes = TIFFScanlineSize(in);
    std::vector<uint8_t> row(rowBytes > 0 ? size_t(rowBytes) : 0);
    bool read = rowBytes > 0;
    for (uint32_t y = 0; read && y < uint32_t(t.height); ++y) read = TIFFReadScanline(in, row.data(), y, 0) >= 0;
    std::string warning = TiffLastWarning();
    std::string error = read ? std::string() : TiffLastError();
    TIFFClose(in);
    if (read && warning.empty()) return true;
    why = !read ? error : warning;
    return false;
}

// Whether 1-D Group 3 data begin with an EOL code (eleven 0 bits, after any
// fill, then a 1): libtiff's decoder finds its rows only by them, while PDF
// readers also take rows without (which it cannot check).
bool BeginsWithEol(const uint8_t *data, size_t size) {
    size_t zeros = 0;
    for (size_t i = 0; i < size && i < 64; ++i)
        for (int bit = 7; bit >= 0; --bit) {
            if ((data[i] >> bit) & 1) return zeros >= 11;
            ++zeros;
        }
    return false;
}

} // namespace

bool CheckPageData(const PageImage &page, std::string &why) {
    const uint8_t *data = page.Bytes();
    size_t size = page.extras.extraSamples ? size_t(page.extras.imageBytes) : page.Size();
    switch (page.tags.compression) {
    case COMPRESSION_OJPEG: // the page tags' JPEG value, 6
        return JpegScan(data, size, why);
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        // PNG's predictors are libpng's to check, which decoded the file whole.
        if (page.extras.predictor >= 10) return true;
        if (page.tags.compression == COMPRESSION_CCITTFAX3 && !BeginsWithEol(data, size)) return true;
        return CheckStrip(page, data, size, why);
    default:
        return true;
    }
}
