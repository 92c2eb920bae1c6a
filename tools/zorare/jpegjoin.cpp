// Joining the JPEG streams of a page's strips or tiles into one, without
// decoding. Strips that each hold whole rows of MCUs are put one after the
// other as the restart intervals of one scan: the entropy-coded bytes stay
// exactly as stored (a restart resets the DC predictions, as a new scan
// does). Tiles, and strips that do not fit that form, are joined at the
// level of the quantised DCT coefficients with libjpeg (a lossless
// transcode: the coefficients of every block stay as stored, only their
// Huffman coding is made anew).

#include "jpegjoin.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>


namespace {

constexpr uint8_t Marker = 0xFF;
constexpr uint8_t Soi = 0xD8, Eoi = 0xD9, Sos = 0xDA, Dri = 0xDD, Rst0 = 0xD0;

// One block's stream split at the end of its scan header.
struct Split {
    size_t sofAt = 0;     // the SOF segment's marker
    size_t headerEnd = 0; // just past the SOS segment
    size_t dataEnd = 0;   // the EOI marker
    uint32_t height = 0;  // of the SOF
    uint32_t width = 0;
    int hMax = 1, vMax = 1;
};

uint32_t Be16(const uint8_t *p) { return uint32_t(p[0]) << 8 | p[1]; }

// Finds the segments of a baseline or extended-sequential stream with one
// scan and no restart interval, and checks that its entropy-coded data holds
// no marker before its EOI. False for anything else.
bool SplitStream(const std::vector<uint8_t> &s, Split &out) {
    size_t at = 2;
    if (s.size() < 4 || s[0] != Marker || s[1] != Soi) return false;
    bool sof = false;
    while (at + 4 <= s.size()) {
        if (s[at] != Marker) return false;
        uint8_t code = s[at + 1];
        size_t length = Be16(&s[at + 2]);
        if (length < 2 || at + 2 + length > s.size()) return false;
        if (code == 0xC0 || code == 0xC1) {
            const uint8_t *f = &s[at + 4];
            if (length < 8 || f[0] != 8 || sof) return false;
            out.sofAt = at;
            out.height = Be16(f + 1);
            out.width = Be16(f + 3);
            int components = f[5];
            if (length != size_t(8 + 3 * components)) return false;
            for (int c = 0; c < components; ++c) {
                out.hMax = std::max(out.hMax, f[6 + 3 * c + 1] >> 4);
                out.vMax = std::max(out.vMax, f[6 + 3 * c + 1] & 15);
            }
            sof = true;
        } else if ((code >= 0xC2 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC) || code == Dri) {
            return false; // progressive, lossless, arithmetic, or restarts already
        } else if (code == Sos) {
            if (!sof) return false;
            out.headerEnd = at + 2 + length;
            // The entropy-coded data: 0xFF is followed by a stuffed 0x00
            // except at the EOI that ends it (fill bytes 0xFF may come first).
            size_t p = out.headerEnd;
            while (p + 1 < s.size()) {
                if (s[p] == Marker) {
                    if (s[p + 1] == 0x00) {
                        p += 2;
                        continue;
                    }
                    size_t q = p;
                    while (q + 1 < s.size() && s[q + 1] == Marker) ++q; // fill bytes
                    if (s[q + 1] == Eoi) {
                        out.dataEnd = q;
                        return true;
                    }
                    return false;
                }
                ++p;
            }
            return false;
        }
        at += 2 + length;
    }
    return false;
}

// The block's header with its SOF height field set to zero, for comparing
// the headers of all blocks.
std::vector<uint8_t> HeaderWithoutHeight(const std::vector<uint8_t> &s, const Split &split) {
    std::vector<uint8_t> h(s.begin(), s.begin() + std::ptrdiff_t(split.headerEnd));
    h[split.sofAt + 5] = h[split.sofAt + 6] = 0;
    return h;
}

// Strips of whole MCU rows as restart intervals; false when they are not
// of that form (the caller then joins coefficients).
bool JoinAsRestarts(const std::vector<std::vector<uint8_t>> &strips, uint32_t width, uint32_t height,
                    uint32_t rowsPerStrip, std::vector<uint8_t> &out) {
    std::vector<Split> splits(strips.size());
    for (size_t i = 0; i < strips.size(); ++i)
        if (!SplitStream(strips[i], splits[i])) return false;
    const Split &first = splits[0];
    const uint32_t mcuWidth = 8 * uint32_t(first.hMax), mcuHeight = 8 * uint32_t(first.vMax);
    if (rowsPerStrip % mcuHeight != 0) return false;
    const uint64_t interval = uint64_t((width + mcuWidth - 1) / mcuWidth) * (rowsPerStrip / mcuHeight);
    if (interval == 0 || interval > 0xFFFF || height > 0xFFFF) return false;
    const std::vector<uint8_t> header = HeaderWithoutHeight(strips[0], first);
    for (size_t i = 0; i < strips.size(); ++i) {
        const bool last = i + 1 == strips.size();
        const uint32_t rows = last ? height - rowsPerStrip * uint32_t(i) : rowsPerStrip;
        if (splits[i].width != width || splits[i].height != rows) return false;
        if (HeaderWithoutHeight(strips[i], splits[i]) != header) return false;
    }
    // The first header up to its SOS, a DRI, the SOS, then each strip's
    // data with a restart marker between them.
    size_t sos = 2;
    for (size_t at = 2; at < first.headerEnd; at += 2 + Be16(&strips[0][at + 2]))
        if (strips[0][at + 1] == Sos) sos = at;
    out.assign(strips[0].begin(), strips[0].begin() + std::ptrdiff_t(sos));
    out[first.sofAt + 5] = uint8_t(height >> 8);
    out[first.sofAt + 6] = uint8_t(height);
    const uint8_t dri[] = {Marker, Dri, 0, 4, uint8_t(interval >> 8), uint8_t(interval)};
    out.insert(out.end(), dri, dri + sizeof dri);
    out.insert(out.end(), strips[0].begin() + std::ptrdiff_t(sos), strips[0].begin() + std::ptrdiff_t(first.headerEnd));
    for (size_t i = 0; i < strips.size(); ++i) {
        if (i > 0) out.insert(out.end(), {Marker, uint8_t(Rst0 + (i - 1) % 8)});
        out.insert(out.end(), strips[i].begin() + std::ptrdiff_t(splits[i].headerEnd),
                   strips[i].begin() + std::ptrdiff_t(splits[i].dataEnd));
    }
    out.insert(out.end(), {Marker, Eoi});
    return true;
}

// libjpeg's errors as a jump back, with the message kept.
struct JpegError {
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

extern "C" void JpegFail(j_common_ptr info) {
    auto *e = reinterpret_cast<JpegError *>(info->err);
    (*info->err->format_message)(info, e->message);
    longjmp(e->jump, 1);
}

// A corrupt-data warning of libjpeg means a block was not read whole.
extern "C" void JpegWarn(j_common_ptr info, int level) {
    if (level < 0) JpegFail(info);
}

// Where each block lies on the page, in pixels.
struct Place {
    uint32_t x = 0, y = 0;
};

// Joins the blocks' coefficients into one image of width × height. Every
// C++ object this touches is made before the setjmp.
bool JoinCoefficients(const std::vector<std::vector<uint8_t>> &blocks, const std::vector<Place> &places,
                      uint32_t width, uint32_t height, std::vector<uint8_t> &out, char *message) {
    jpeg_decompress_struct src{};
    jpeg_decompress_struct first{};
    jpeg_compress_struct dst{};
    JpegError error{};
    src.err = first.err = dst.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegFail;
    error.manager.emit_message = JpegWarn;
    // Both live in memory (their addresses are taken), so that they hold
    // their last values after a jump.
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    volatile bool created = false;
    if (setjmp(error.jump)) {
        if (created) {
            jpeg_destroy_decompress(&src);
            jpeg_destroy_decompress(&first);
            jpeg_destroy_compress(&dst);
        }
        std::free(buffer);
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", error.message);
        return false;
    }
    jpeg_create_decompress(&src);
    jpeg_create_decompress(&first);
    jpeg_create_compress(&dst);
    created = true;
    // The first block sets the frame: components, sampling, quantisation.
    jpeg_mem_src(&first, blocks[0].data(), (unsigned long)blocks[0].size());
    jpeg_read_header(&first, TRUE);
    jvirt_barray_ptr *firstCoefficients = jpeg_read_coefficients(&first);
    (void)firstCoefficients;
    jpeg_copy_critical_parameters(&first, &dst);
    dst.image_width = width;
    dst.image_height = height;
    dst.optimize_coding = TRUE;
    const int components = dst.num_components;
    const int hMax = first.max_h_samp_factor, vMax = first.max_v_samp_factor;
    jvirt_barray_ptr arrays[MAX_COMPONENTS] = {};
    JDIMENSION widthBlocks[MAX_COMPONENTS] = {}, heightBlocks[MAX_COMPONENTS] = {};
    for (int c = 0; c < components; ++c) {
        const jpeg_component_info &ci = first.comp_info[c];
        const JDIMENSION wb = JDIMENSION((uint64_t(width) * ci.h_samp_factor + 8 * hMax - 1) / (8 * hMax));
        const JDIMENSION hb = JDIMENSION((uint64_t(height) * ci.v_samp_factor + 8 * vMax - 1) / (8 * vMax));
        // Rounded up to whole MCUs, as the encoder reads them.
        widthBlocks[c] = (wb + JDIMENSION(ci.h_samp_factor) - 1) / JDIMENSION(ci.h_samp_factor) * JDIMENSION(ci.h_samp_factor);
        heightBlocks[c] = (hb + JDIMENSION(ci.v_samp_factor) - 1) / JDIMENSION(ci.v_samp_factor) * JDIMENSION(ci.v_samp_factor);
        arrays[c] = (*dst.mem->request_virt_barray)(reinterpret_cast<j_common_ptr>(&dst), JPOOL_IMAGE, TRUE,
                                                    widthBlocks[c], heightBlocks[c], JDIMENSION(ci.v_samp_factor));
    }
    jpeg_mem_dest(&dst, &buffer, &size);
    jpeg_write_coefficients(&dst, arrays);
    for (size_t b = 0; b < blocks.size(); ++b) {
        jpeg_mem_src(&src, blocks[b].data(), (unsigned long)blocks[b].size());
        jpeg_read_header(&src, TRUE);
        jvirt_barray_ptr *coefficients = jpeg_read_coefficients(&src);
        if (src.num_components != components || src.max_h_samp_factor != hMax || src.max_v_samp_factor != vMax) {
            std::snprintf(error.message, sizeof error.message, "blocks of different frames");
            longjmp(error.jump, 1);
        }
        for (int c = 0; c < components; ++c) {
            const jpeg_component_info &ci = src.comp_info[c];
            const jpeg_component_info &fi = first.comp_info[c];
            if (ci.h_samp_factor != fi.h_samp_factor || ci.v_samp_factor != fi.v_samp_factor || !ci.quant_table ||
                !fi.quant_table ||
                std::memcmp(ci.quant_table->quantval, fi.quant_table->quantval, sizeof ci.quant_table->quantval) != 0) {
                std::snprintf(error.message, sizeof error.message, "blocks with different sampling or quantisation");
                longjmp(error.jump, 1);
            }
            const JDIMENSION x0 = JDIMENSION(uint64_t(places[b].x) * JDIMENSION(ci.h_samp_factor) / JDIMENSION(8 * hMax));
            const JDIMENSION y0 = JDIMENSION(uint64_t(places[b].y) * JDIMENSION(ci.v_samp_factor) / JDIMENSION(8 * vMax));
            for (JDIMENSION row = 0; row < ci.height_in_blocks && y0 + row < heightBlocks[c]; ++row) {
                JBLOCKARRAY from = (*src.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&src), coefficients[c],
                                                                  row, 1, FALSE);
                JBLOCKARRAY to = (*dst.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&dst), arrays[c],
                                                                y0 + row, 1, TRUE);
                JDIMENSION n = std::min<JDIMENSION>(ci.width_in_blocks, widthBlocks[c] - std::min(x0, widthBlocks[c]));
                std::memcpy(to[0] + x0, from[0], size_t(n) * sizeof(JBLOCK));
            }
        }
        jpeg_finish_decompress(&src);
    }
    jpeg_finish_compress(&dst);
    jpeg_finish_decompress(&first);
    out.assign(buffer, buffer + size);
    jpeg_destroy_decompress(&src);
    jpeg_destroy_decompress(&first);
    jpeg_destroy_compress(&dst);
    std::free(buffer);
    return true;
}

} // namespace

bool JoinJpegBlocks(TIFF *tif, const MappedInput &file, std::vector<uint8_t> &out, std::string &why) {
    uint32_t width = 0, height = 0, tileWidth = 0, tileHeight = 0, rowsPerStrip = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    const bool tiled = TIFFIsTiled(tif);
    if (tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight);
    } else {
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        rowsPerStrip = std::min(rowsPerStrip, height);
    }
    const uint32_t count = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    uint64_t *offsets = nullptr, *counts = nullptr;
    if (width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF || count == 0 ||
        (tiled ? tileWidth == 0 || tileHeight == 0 : rowsPerStrip == 0) ||
        !TIFFGetField(tif, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets) ||
        !TIFFGetField(tif, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts) || !offsets || !counts) {
        why = "a layout the JPEG data cannot be joined in";
        return false;
    }
    const uint32_t across = tiled ? (width + tileWidth - 1) / tileWidth : 1;
    const uint32_t down = tiled ? (height + tileHeight - 1) / tileHeight : (height + rowsPerStrip - 1) / rowsPerStrip;
    if (uint64_t(across) * down != count) {
        why = "a count of JPEG blocks that does not match the page";
        return false;
    }
    std::vector<std::vector<uint8_t>> blocks(count);
    std::vector<Place> places(count);
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        total += counts[i];
        if (counts[i] == 0 || offsets[i] > file.size() || counts[i] > file.size() - offsets[i] || total > 0x7FFF0000) {
            why = "a JPEG block that lies outside the file";
            return false;
        }
        blocks[i].resize(size_t(counts[i]));
        if (!file.ReadAt(offsets[i], blocks[i].data(), blocks[i].size()) || !JoinJpegTables(tif, blocks[i], why))
            return why.empty() ? (why = "a JPEG block that cannot be read", false) : false;
        places[i] = tiled ? Place{i % across * tileWidth, i / across * tileHeight} : Place{0, i * rowsPerStrip};
    }
    if (!tiled && JoinAsRestarts(blocks, width, height, rowsPerStrip, out)) return true;
    char message[JMSG_LENGTH_MAX] = {};
    if (!JoinCoefficients(blocks, places, width, height, out, message)) {
        why = std::string("JPEG data that libjpeg cannot read whole (") + message + ")";
        return false;
    }
    return true;
}

bool JoinJpegTables(TIFF *tif, std::vector<uint8_t> &strip, std::string &why) {
    uint8_t *tables = nullptr;
    uint32_t tableBytes = 0;
    if (!TIFFGetField(tif, TIFFTAG_JPEGTABLES, &tableBytes, &tables) || !tables || tableBytes == 0) return true;
    if (tableBytes < 4 || tables[0] != 0xFF || tables[1] != 0xD8 || tables[tableBytes - 2] != 0xFF ||
        tables[tableBytes - 1] != 0xD9 || strip.size() < 2 || strip[0] != 0xFF || strip[1] != 0xD8) {
        why = "JPEG tables and strip that do not join into one stream";
        return false;
    }
    std::vector<uint8_t> joined;
    joined.reserve(tableBytes - 2 + strip.size() - 2);
    joined.assign(tables, tables + tableBytes - 2);
    joined.insert(joined.end(), strip.begin() + 2, strip.end());
    strip.swap(joined);
    return true;
}
