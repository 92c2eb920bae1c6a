// PNM through libnetpbm's PAM reader: 1 to 16 bits, grey or RGB, with PAM's
// alpha. libnetpbm reports errors by calling
// its error function and then exiting, unless a jump buffer is set: every
// call into it runs under setjmp, with no C++ object created after it.

#include "pnmin.h"

#include <tiffio.h>

#include <csetjmp>
#include <cstring>

extern "C" {
#include <netpbm/pam.h>
#include <netpbm/pnm.h>
}

namespace {

// Turns each image of a PNM file into a page. PnmInput::Open opens the file and installs the
// message hooks once per process; each call of Next then looks for a further image, reads its
// header, refuses what it cannot store, reads the rows and encodes them. The helpers that read
// each set their own jump buffer and put the previous one back on every way out. The library's
// message reaches Next through this per-thread string, which is read after a helper has failed.
thread_local std::string pnmMessage;

// Trailing newlines and full stops go, since Next puts the text at the end of its own message:
// "bad magic.\n" becomes "bad magic".
extern "C" void KeepPnmMessage(const char *message) {
    pnmMessage = message ? message : "";
    while (!pnmMessage.empty() && (pnmMessage.back() == '\n' || pnmMessage.back() == '.')) pnmMessage.pop_back();
}

// Reads the header of the next image; false with pnmMessage.
bool ReadPamHeader(FILE *file, pam *header) {
    jmp_buf jump;
    jmp_buf *previous = nullptr;
    pm_setjmpbufsave(&jump, &previous);
    if (setjmp(jump) != 0) {
        // The buffer lives in this stack frame. Left registered, it would send a later error into
        // a function that has returned, so both ways out restore the old one.
        pm_setjmpbuf(previous);
        return false;
    }
    // The size tells the library which members this program's pam structure has, here up to
    // tuple_type.
    pnm_readpaminit(file, header, PAM_STRUCT_SIZE(tuple_type));
    pm_setjmpbuf(previous);
    return true;
}

// Reads every row into out (one sample per byte, two big-endian for 16
// bits, or packed 1-bit for bilevel); false with pnmMessage.
bool ReadRows(pam *header, uint8_t *out, size_t rowBytes, bool bilevel, bool wide, sample maxval) {
    tuple *row = pnm_allocpamrow(header);
    jmp_buf jump;
    jmp_buf *previous = nullptr;
    pm_setjmpbufsave(&jump, &previous);
    if (setjmp(jump) != 0) {
        pm_setjmpbuf(previous);
        pnm_freepamrow(row);
        return false;
    }
    const unsigned depth = header->depth;
    for (int y = 0; y < header->height; ++y) {
        pnm_readpamrow(header, row);
        uint8_t *dst = out + size_t(y) * rowBytes;
        for (int x = 0; x < header->width; ++x)
            for (unsigned s = 0; s < depth; ++s) {
                sample v = row[x][s];
                if (bilevel) {
                    if (v) dst[x / 8] |= uint8_t(0x80 >> (x % 8));
                } else if (wide) {
                    // Other maxvals spread over 0..65535: distinct values stay distinct.
                    uint32_t w = maxval == 65535 ? uint32_t(v) : uint32_t((uint64_t(v) * 65535 + maxval / 2) / maxval);
                    dst[2 * (size_t(x) * depth + s)] = uint8_t(w >> 8);
                    dst[2 * (size_t(x) * depth + s) + 1] = uint8_t(w);
                } else {
                    // Other maxvals spread over 0..255: distinct values stay distinct.
                    dst[size_t(x) * depth + s] = uint8_t(maxval == 255 ? v : (v * 255 + maxval / 2) / maxval);
                }
            }
    }
    pm_setjmpbuf(previous);
    pnm_freepamrow(row);
    return true;
}

// An error while looking for another image counts as the end as well, so Next then returns 0 and
// not -1.
bool AtEnd(FILE *file) {
    int eof = 0;
    jmp_buf jump;
    jmp_buf *previous = nullptr;
    pm_setjmpbufsave(&jump, &previous);
    if (setjmp(jump) != 0) {
        pm_setjmpbuf(previous);
        return true;
    }
    pnm_nextimage(file, &eof);
    pm_setjmpbuf(previous);
    return eof != 0;
}

} // namespace

bool LooksLikePnm(const uint8_t *head, size_t size) {
    return size >= 2 && head[0] == 'P' && head[1] >= '1' && head[1] <= '7';
}

PnmInput::~PnmInput() {
    if (file_) std::fclose(file_);
}

bool PnmInput::Open(const std::string &path, std::string &error) {
    // A static initialiser runs once, even with several threads, and so the hooks are in place
    // before the first read.
    static const bool ready = [] {
        pm_init("zorare", 0);
        pm_setusererrormsgfn(KeepPnmMessage);
        pm_setusermessagefn(KeepPnmMessage);
        return true;
    }();
    (void)ready;
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) {
        error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    return true;
}

int PnmInput::Next(const InputOptions &options, PageImage &page, std::string &why) {
    if (started_ && AtEnd(file_)) return 0;
    started_ = true;
    pam header;
    std::memset(&header, 0, sizeof header);
    pnmMessage.clear();
    if (!ReadPamHeader(file_, &header)) {
        why = "a PNM image that libnetpbm cannot read: " + pnmMessage;
        return -1;
    }
    const bool bilevel = header.format == PBM_FORMAT || header.format == RPBM_FORMAT ||
                         (header.depth == 1 && header.maxval == 1 && header.format == PAM_FORMAT);
    const bool wide = header.maxval > 255;
    if (header.depth < 1 || header.depth > 4) {
        why = std::to_string(header.depth) + " samples per pixel";
        return -1;
    }
    // PAM's depths 2 and 4 are grey and RGB with alpha (GRAYSCALE_ALPHA, RGB_ALPHA).
    const bool alpha = header.depth == 2 || header.depth == 4;
    Raster r;
    r.width = header.width;
    r.height = header.height;
    r.bits = bilevel ? 1 : wide ? 16 : 8;
    r.samples = int32_t(header.depth);
    r.photometric = header.depth >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    size_t bytes = RasterBytes(r.width, r.height, r.bits, r.samples);
    if (bytes == 0 || r.width <= 0 || r.height <= 0) {
        why = "an image too large to recompress";
        return -1;
    }
    r.pixels.assign(bytes, 0);
    if (!ReadRows(&header, r.pixels.data(), r.RowBytes(), bilevel, wide, header.maxval)) {
        why = "a PNM image that cannot be read whole: " + pnmMessage;
        return -1;
    }
    page = PageImage{};
    SetResolution(page.tags, ChooseResolution(0, 0, 0, options, page.warnings));
    Raster mask;
    const bool masked = alpha && SplitAlpha(r, mask);
    if (alpha && !masked) page.warnings.push_back("its alpha is opaque everywhere: left out, which changes no pixel");
    if (!EncodePage(r, page, options, why, masked ? &mask : nullptr)) return -1;
    page.how = "PNM, " + page.how;
    return 1;
}
