// libjpeg with an error manager that returns instead of exiting.

#include "jpegin.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include "exif.h"

namespace {

// Wraps libjpeg so that a fatal error comes back to the caller as false plus a message. Each
// public function zeroes a libjpeg object, installs the error manager and calls a helper
// (ReadHeader, Scan, Decode or Encode) that sets the jump target before its first libjpeg call. An
// error inside libjpeg formats its message and jumps back into that helper, which returns false.
// The public function then turns the message into its error text, copies results into vectors
// outside the jumping frame, and destroys the libjpeg object on success and failure alike.
struct ErrorManager {
    // Must stay the first member: libjpeg holds only a pointer to this part, and ErrorExit casts
    // it back to the whole struct.
    jpeg_error_mgr base;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit never return. The message is formatted before the jump, while
// info is still in the state that raised the error.
void ErrorExit(j_common_ptr info) {
    auto *e = reinterpret_cast<ErrorManager *>(info->err);
    (*info->err->format_message)(info, e->message);
    longjmp(e->jump, 1);
}

void NoOutput(j_common_ptr) {}

void InitErrors(ErrorManager &e) {
    jpeg_std_error(&e.base);
    e.base.error_exit = ErrorExit;
    e.base.output_message = NoOutput;
    // An empty message after a failure tells JpegScan and JpegDecode that the helper gave up by
    // itself, without a libjpeg error.
    e.message[0] = '\0';
}

// The parts of JpegReadInfo that may jump back: nothing with a destructor
// lives in this frame.
bool ReadHeader(jpeg_decompress_struct &cinfo, ErrorManager &e, const uint8_t *data, size_t size, JpegInfo &info) {
    if (setjmp(e.jump)) return false;
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    // Must come before jpeg_read_header, which otherwise skips these segments: APP1 carries EXIF,
    // APP2 the ICC profile. 0xFFFF keeps a segment of any length whole.
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    info.width = int32_t(cinfo.image_width);
    info.height = int32_t(cinfo.image_height);
    info.components = cinfo.num_components;
    info.precision = cinfo.data_precision;
    info.progressive = cinfo.progressive_mode;
    info.arithmetic = cinfo.arith_code;
    info.adobeMarker = cinfo.saw_Adobe_marker;
    info.rgbWithoutTransform = cinfo.num_components == 3 && cinfo.jpeg_color_space == JCS_RGB;
    info.jfif = cinfo.saw_JFIF_marker;
    info.densityUnit = cinfo.density_unit;
    info.xDensity = cinfo.X_density;
    info.yDensity = cinfo.Y_density;
    info.adobeTransform = cinfo.saw_Adobe_marker ? cinfo.Adobe_transform : 0;
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        ExifFields exif;
        // The six identifying bytes are stripped before ReadExif. Once an orientation other than 0
        // is stored, later EXIF segments are passed over.
        if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0 &&
            info.exifOrientation == 0 && ReadExif(m->data + 6, m->data_length - 6, exif)) {
            info.exifOrientation = exif.orientation;
            info.exifXResolution = exif.xResolution;
            info.exifYResolution = exif.yResolution;
            info.exifResolutionUnit = exif.resolutionUnit;
        }
    }
    JOCTET *profile = nullptr;
    unsigned int profileBytes = 0;
    // libjpeg joins the APP2 pieces into a malloc'ed buffer that the caller owns, hence the copy
    // and the free.
    if (jpeg_read_icc_profile(&cinfo, &profile, &profileBytes) && profile) {
        info.icc.assign(profile, profile + profileBytes);
        std::free(profile);
    }
    return true;
}

// The scan of JpegScan; warnings are kept as the first message.
struct ScanErrors {
    // First member, so that one err pointer serves both casts: ErrorExit sees an ErrorManager,
    // KeepWarning a ScanErrors.
    ErrorManager manager;
    char warning[JMSG_LENGTH_MAX];
};

void KeepWarning(j_common_ptr info, int level) {
    auto *e = reinterpret_cast<ScanErrors *>(info->err);
    // Level -1 marks a corrupt-data warning; levels from 0 up are trace messages and are dropped.
    if (level < 0 && e->warning[0] == '\0') (*info->err->format_message)(info, e->warning);
}

bool Scan(jpeg_decompress_struct &cinfo, ScanErrors &e, const uint8_t *data, size_t size, JSAMPARRAY rows,
          size_t rowCapacity) {
    if (setjmp(e.manager.jump)) return false;
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.scale_num = 1;
    cinfo.scale_denom = 8;
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_fancy_upsampling = FALSE;
    cinfo.do_block_smoothing = FALSE;
    cinfo.out_color_space = cinfo.jpeg_color_space; // no colour conversion
    jpeg_start_decompress(&cinfo);
    // The output size is known only after jpeg_start_decompress. Five components at 8192 pixels
    // need 40960 samples, more than the 32768 the row holds, so this returns false with no message
    // set.
    if (size_t(cinfo.output_width) * size_t(cinfo.output_components) > rowCapacity) return false;
    while (cinfo.output_scanline < cinfo.output_height) jpeg_read_scanlines(&cinfo, rows, 1);
    // Reads on to the end of the stream, so trouble after the last row can still raise a warning.
    jpeg_finish_decompress(&cinfo);
    return true;
}

// The buffer goes out through the caller's pointer, so that JpegDecode can free it even when an
// error jumps out halfway through the rows.
bool Decode(jpeg_decompress_struct &cinfo, ErrorManager &e, const uint8_t *data, size_t size, uint8_t **pixels,
            size_t *bytes) {
    if (setjmp(e.jump)) return false;
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    // Set after the header, which fills in the defaults, and before decompression starts. Other
    // component counts keep libjpeg's default.
    if (cinfo.num_components == 3) cinfo.out_color_space = JCS_RGB;
    if (cinfo.num_components == 4) cinfo.out_color_space = JCS_CMYK; // from YCCK too
    jpeg_start_decompress(&cinfo);
    size_t row = size_t(cinfo.output_width) * size_t(cinfo.output_components);
    *bytes = row * cinfo.output_height;
    *pixels = static_cast<uint8_t *>(std::malloc(*bytes ? *bytes : 1));
    if (!*pixels) return false;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW line = *pixels + row * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &line, 1);
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

bool Encode(jpeg_compress_struct &cinfo, ErrorManager &e, const uint8_t *pixels, int32_t width, int32_t height,
            int32_t components, int32_t quality, int32_t dpi, unsigned char **out, unsigned long *outSize) {
    if (setjmp(e.jump)) return false;
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, outSize);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // Derives its defaults from in_color_space, so that is set first; quality and density follow
    // because this call would overwrite them.
    jpeg_set_defaults(&cinfo);
    // TRUE limits the quantisation values to 255, as baseline JPEG demands, even at very low
    // quality.
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.density_unit = 1;
    cinfo.X_density = UINT16(dpi);
    cinfo.Y_density = UINT16(dpi);
    jpeg_start_compress(&cinfo, TRUE);
    size_t row = size_t(width) * size_t(components);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW line = const_cast<uint8_t *>(pixels) + row * cinfo.next_scanline;
        jpeg_write_scanlines(&cinfo, &line, 1);
    }
    // Flushes the last bytes and stores the final buffer address and size, which JpegEncode reads
    // only after success.
    jpeg_finish_compress(&cinfo);
    return true;
}

} // namespace

bool LooksLikeJpeg(const uint8_t *data, size_t size) {
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

bool JpegScan(const uint8_t *data, size_t size, std::string &why) {
    jpeg_decompress_struct cinfo{};
    ScanErrors e{};
    InitErrors(e.manager);
    // Set after InitErrors, since jpeg_std_error fills in every handler.
    e.manager.base.emit_message = KeepWarning;
    cinfo.err = &e.manager.base;
    // One output row at an eighth of the size: JPEG's 65535 pixels across
    // give 8192, of at most 4 components.
    static thread_local std::vector<JSAMPLE> row(8192 * 4);
    JSAMPROW line = row.data();
    bool ok = Scan(cinfo, e, data, size, &line, row.size());
    jpeg_destroy_decompress(&cinfo);
    // A scan can fail outright, or reach the end with a warning kept; both count as damage.
    if (!ok) {
        why = e.manager.message[0] ? e.manager.message : "an image too wide to scan";
        return false;
    }
    if (e.warning[0]) {
        why = e.warning;
        return false;
    }
    return true;
}

bool JpegReadInfo(const uint8_t *data, size_t size, JpegInfo &info, std::string &error) {
    jpeg_decompress_struct cinfo{};
    ErrorManager e;
    InitErrors(e);
    cinfo.err = &e.base;
    // Clears what an earlier call left: ReadHeader takes EXIF fields only while the orientation is
    // 0.
    info = JpegInfo{};
    bool ok = ReadHeader(cinfo, e, data, size, info);
    jpeg_destroy_decompress(&cinfo);
    if (!ok) error = std::string("not a readable JPEG stream: ") + e.message;
    return ok;
}

bool JpegDecode(const uint8_t *data, size_t size, std::vector<uint8_t> &pixels, int32_t &width, int32_t &height,
                int32_t &components, std::string &error) {
    jpeg_decompress_struct cinfo{};
    ErrorManager e;
    InitErrors(e);
    cinfo.err = &e.base;
    uint8_t *decoded = nullptr;
    size_t bytes = 0;
    bool ok = Decode(cinfo, e, data, size, &decoded, &bytes);
    if (ok) {
        width = int32_t(cinfo.output_width);
        height = int32_t(cinfo.output_height);
        components = cinfo.output_components;
        // Rows are packed without padding: 100 by 50 pixels of RGB give 15000 bytes.
        pixels.assign(decoded, decoded + bytes);
    } else {
        error = std::string("cannot decode the JPEG stream: ") + (e.message[0] ? e.message : "out of memory");
    }
    std::free(decoded);
    jpeg_destroy_decompress(&cinfo);
    return ok;
}

bool JpegEncode(const uint8_t *pixels, int32_t width, int32_t height, int32_t components, int32_t quality,
                int32_t dpi, std::vector<uint8_t> &out, std::string &error) {
    jpeg_compress_struct cinfo{};
    ErrorManager e;
    InitErrors(e);
    cinfo.err = &e.base;
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    bool ok = Encode(cinfo, e, pixels, width, height, components, quality, dpi, &buffer, &size);
    if (ok)
        out.assign(buffer, buffer + size);
    else
        error = std::string("cannot encode JPEG: ") + e.message;
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return ok;
}
