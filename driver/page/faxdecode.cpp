// CCITT decoding through libtiff: the data are the one strip of a TIFF whose
// header and directory are made here, with libtiff's messages caught per
// handle.

#include "faxdecode.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

// libtiff's TIFF handle is a struct named tiff, which the driver's tiff
// namespace (tiffnumbers.h) cannot stand beside: this file keeps to
// libtiff's own names and is compiled on its own, outside unity chunks.
#include <tiffio.h>

#include "zorare.h"

namespace zorare {

namespace {


// A variant libtiff's codec reads, and how.
struct FaxCodec {
    int32_t compression = 0;
    int32_t t4Options = 0;
    int faxMode = -1; // a TIFFTAG_FAXMODE to set after opening; -1 keeps the codec's own
    const char *refusal = nullptr;
};

FaxCodec FaxCodecFor(const FaxParams &params, std::string_view data) {
    bool eol = params.endOfLine || FaxBeginsWithEol(data);
    if (params.k < 0) {
        if (params.encodedByteAlign) return {0, 0, -1, "its CCITT Group 4 data aligned to bytes (/EncodedByteAlign) are not read"};
        if (eol) return {0, 0, -1, "its CCITT Group 4 data with end-of-line codes are not read"};
        return {COMPRESSION_CCITTFAX4, 0, -1, nullptr};
    }
    if (eol) // libtiff finds each row's end-of-line code, skipping fill bits
        return {COMPRESSION_CCITTFAX3, (params.k > 0 ? GROUP3OPT_2DENCODING : 0) | (params.encodedByteAlign ? GROUP3OPT_FILLBITS : 0), -1,
                nullptr};
    if (params.k > 0) return {0, 0, -1, "its two-dimensional CCITT Group 3 data without end-of-line codes are not read"};
    // One-dimensional rows without end-of-line codes: TIFF's modified
    // Huffman codec, byte-aligned as it is or without its alignment.
    return {COMPRESSION_CCITTRLE, 0, params.encodedByteAlign ? -1 : FAXMODE_NORTC | FAXMODE_NOEOL, nullptr};
}

bool FaxBool(const Value &parms, std::string_view key, bool fallback) {
    const Value *v = parms.Get(key);
    return v && v->kind == ValueKind::Boolean ? v->boolean : fallback;
}

int64_t FaxInt(const Value &parms, std::string_view key, int64_t fallback) {
    const Value *v = parms.Get(key);
    return v && v->IsNumber() ? int64_t(v->Number()) : fallback;
}

// A little-endian TIFF header and directory for one strip of fax data,
// which follow it in the virtual file libtiff reads.
struct FaxTiffFile {
    std::string head;
    std::string_view data;
    uint64_t position = 0;
};

void PutLe(std::string &out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xFF);
}

void BuildFaxTiff(FaxTiffFile &file, const FaxCodec &codec, uint32_t columns, uint32_t rows) {
    struct Entry {
        uint16_t tag, type;
        uint32_t value;
    };
    constexpr uint16_t Short = TIFF_SHORT, Long = TIFF_LONG;
    std::vector<Entry> entries = {
        {TIFFTAG_IMAGEWIDTH, Long, columns},
        {TIFFTAG_IMAGELENGTH, Long, rows},
        {TIFFTAG_BITSPERSAMPLE, Short, 1},
        {TIFFTAG_COMPRESSION, Short, uint32_t(codec.compression)},
        {TIFFTAG_PHOTOMETRIC, Short, PHOTOMETRIC_MINISWHITE},
        {TIFFTAG_FILLORDER, Short, FILLORDER_MSB2LSB},
        {TIFFTAG_STRIPOFFSETS, Long, 0}, // below, once the directory's size is known
        {TIFFTAG_SAMPLESPERPIXEL, Short, 1},
        {TIFFTAG_ROWSPERSTRIP, Long, rows},
        {TIFFTAG_STRIPBYTECOUNTS, Long, uint32_t(file.data.size())},
    };
    if (codec.compression == COMPRESSION_CCITTFAX3) entries.push_back({TIFFTAG_GROUP3OPTIONS, Long, uint32_t(codec.t4Options)});
    uint32_t dataOffset = uint32_t(8 + 2 + entries.size() * 12 + 4);
    entries[6].value = dataOffset;
    std::string &h = file.head;
    h = "II";
    PutLe(h, 42, 2);
    PutLe(h, 8, 4);
    PutLe(h, uint32_t(entries.size()), 2);
    for (const Entry &e : entries) {
        PutLe(h, e.tag, 2);
        PutLe(h, e.type, 2);
        PutLe(h, 1, 4);
        PutLe(h, e.value, e.type == Short ? 2 : 4);
        if (e.type == Short) PutLe(h, 0, 2);
    }
    PutLe(h, 0, 4); // no next directory
}

tmsize_t FaxRead(thandle_t handle, void *buffer, tmsize_t size) {
    auto *file = static_cast<FaxTiffFile *>(handle);
    uint64_t total = file->head.size() + file->data.size();
    if (size <= 0 || file->position >= total) return 0;
    size_t n = size_t(std::min<uint64_t>(uint64_t(size), total - file->position));
    auto *out = static_cast<char *>(buffer);
    for (size_t done = 0; done < n;) {
        uint64_t at = file->position + done;
        std::string_view part = at < file->head.size() ? std::string_view(file->head).substr(size_t(at))
                                                       : file->data.substr(size_t(at - file->head.size()));
        size_t take = std::min(part.size(), n - done);
        std::memcpy(out + done, part.data(), take);
        done += take;
    }
    file->position += n;
    return tmsize_t(n);
}

tmsize_t FaxWrite(thandle_t, void *, tmsize_t) { return 0; }

toff_t FaxSeek(thandle_t handle, toff_t offset, int whence) {
    auto *file = static_cast<FaxTiffFile *>(handle);
    uint64_t total = file->head.size() + file->data.size();
    uint64_t base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? total : 0;
    file->position = base + offset;
    return file->position;
}

int FaxClose(thandle_t) { return 0; }

toff_t FaxSize(thandle_t handle) {
    auto *file = static_cast<FaxTiffFile *>(handle);
    return file->head.size() + file->data.size();
}

int FaxMap(thandle_t, void **, toff_t *) { return 0; }
void FaxUnmap(thandle_t, void *, toff_t) {}

// libtiff's messages while the strip is decoded: about damaged rows, or
// data that end early.
struct FaxMessages {
    int damaged = 0;
    std::string first;
};

int FaxMessage(TIFF *, void *userData, const char *, const char *format, va_list args) {
    auto *messages = static_cast<FaxMessages *>(userData);
    char text[256];
    std::vsnprintf(text, sizeof text, format, args);
    ++messages->damaged;
    if (messages->first.empty()) messages->first = text;
    return 1; // handled: nothing reaches libtiff's process-wide handlers
}

// The bits of a row's last byte that hold pixels of a row of width pixels.
uint8_t FaxRowMask(int64_t width) { return uint8_t(0xFF00 >> (width % 8 ? width % 8 : 8)); }

struct TiffCloser {
    TIFF *tif = nullptr;
    ~TiffCloser() {
        if (tif) TIFFClose(tif);
    }
};

struct OptionsFree {
    TIFFOpenOptions *options;
    ~OptionsFree() { TIFFOpenOptionsFree(options); }
};

} // namespace

FaxParams FaxParamsOf(const Value &parms) {
    FaxParams p;
    if (!parms.IsDict()) return p;
    p.k = FaxInt(parms, "K", p.k);
    p.endOfLine = FaxBool(parms, "EndOfLine", p.endOfLine);
    p.encodedByteAlign = FaxBool(parms, "EncodedByteAlign", p.encodedByteAlign);
    p.columns = FaxInt(parms, "Columns", p.columns);
    p.rows = FaxInt(parms, "Rows", p.rows);
    p.endOfBlock = FaxBool(parms, "EndOfBlock", p.endOfBlock);
    p.blackIs1 = FaxBool(parms, "BlackIs1", p.blackIs1);
    p.damagedRowsBeforeError = FaxInt(parms, "DamagedRowsBeforeError", p.damagedRowsBeforeError);
    return p;
}

bool FaxBeginsWithEol(std::string_view data) {
    // Eleven zero bits or more, then a one: the first one bit lies at bit 11 or later.
    for (size_t i = 0; i < data.size(); ++i) {
        auto byte = uint8_t(data[i]);
        if (byte == 0) continue;
        int lead = 0;
        while (!(byte & (0x80 >> lead))) ++lead;
        return i * 8 + size_t(lead) >= 11;
    }
    return false;
}

FaxTiffForm FaxAsTiff(const FaxParams &params, std::string_view data, int32_t width, int32_t height) {
    FaxCodec codec = FaxCodecFor(params, data);
    if (codec.refusal || codec.faxMode != -1 || width <= 0 || height <= 0 || params.columns != width ||
        (params.rows > 0 && params.rows < height && !params.endOfBlock))
        return {};
    return {true, codec.compression, codec.t4Options};
}

int32_t DecodeFax(std::string_view data, const FaxParams &params, int32_t width, int32_t height, size_t cap,
                  BilevelImage &out, std::string &reason) {
    FaxCodec codec = FaxCodecFor(params, data);
    if (codec.refusal) {
        reason = codec.refusal;
        return ERR_BAD_FORMAT;
    }
    if (params.columns <= 0 || params.columns > INT32_MAX - 7 || !BilevelAllocate(out, width, height, cap)) {
        reason = "its CCITT image of " + std::to_string(params.columns) + " columns and " + std::to_string(width) +
                 " x " + std::to_string(height) + " pixels is larger than can be decoded";
        return ERR_BAD_FORMAT;
    }
    if (data.size() > UINT32_MAX - 4096) {
        reason = "its CCITT data are larger than can be decoded";
        return ERR_BAD_FORMAT;
    }
    // Rows of /Columns pixels enough to fill the image. /Rows ends the data
    // only where no end-of-block code does, as poppler and pdf.js take it.
    size_t rowBytes = (size_t(params.columns) + 7) / 8;
    size_t wanted = (out.rows.size() + rowBytes - 1) / rowBytes;
    if (params.rows > 0 && !params.endOfBlock) wanted = std::min(wanted, size_t(params.rows));
    if (wanted > UINT32_MAX) wanted = UINT32_MAX;

    FaxTiffFile file;
    file.data = data;
    BuildFaxTiff(file, codec, uint32_t(params.columns), uint32_t(wanted));
    FaxMessages messages;
    OptionsFree options{TIFFOpenOptionsAlloc()};
    if (!options.options) {
        reason = "no memory to decode its CCITT data";
        return ERR_NO_MEMORY;
    }
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.options, tmsize_t(std::min<size_t>(cap, INT32_MAX)));
    TIFFOpenOptionsSetErrorHandlerExtR(options.options, FaxMessage, &messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options.options, FaxMessage, &messages);
    TiffCloser tif{TIFFClientOpenExt("fax", "r", &file, FaxRead, FaxWrite, FaxSeek, FaxClose, FaxSize, FaxMap,
                                     FaxUnmap, options.options)};
    if (!tif.tif || (codec.faxMode != -1 && !TIFFSetField(tif.tif, TIFFTAG_FAXMODE, codec.faxMode))) {
        reason = "its CCITT data cannot be decoded (" + (messages.first.empty() ? std::string("libtiff refused them") : messages.first) + ")";
        return ERR_BAD_FORMAT;
    }

    // The strip is decoded twice, into rows all black and rows all white
    // first: libtiff's codec writes each row it decodes and leaves the rows
    // after the data's end as they were, so the rows that differ between the
    // two are the ones the data do not hold.
    size_t stripBytes = wanted * rowBytes;
    std::string dark(stripBytes, '\xFF'), light(stripBytes, '\0');
    int32_t status = int32_t(TIFFReadEncodedStrip(tif.tif, 0, dark.data(), tmsize_t(stripBytes)));
    int messagesOnce = messages.damaged;
    std::string first = messages.first;
    if (status >= 0 || messagesOnce > 0) TIFFReadEncodedStrip(tif.tif, 0, light.data(), tmsize_t(stripBytes));
    // The bits past /Columns in a row's last byte are not the codec's.
    auto same = [&, last = FaxRowMask(params.columns)](size_t row) {
        const char *a = dark.data() + row * rowBytes, *b = light.data() + row * rowBytes;
        return std::memcmp(a, b, rowBytes - 1) == 0 && ((uint8_t(a[rowBytes - 1]) ^ uint8_t(b[rowBytes - 1])) & last) == 0;
    };
    size_t decoded = 0;
    while (decoded < wanted && same(decoded)) ++decoded;
    // Bits past /Columns are white, as a filter delivers them.
    for (size_t row = 0; row < decoded; ++row) light[row * rowBytes + rowBytes - 1] &= char(FaxRowMask(params.columns));
    // Group 4 data end with an end-of-block code, which libtiff decodes as
    // one more row, white and reported short: not a row of the image.
    if (params.k < 0 && decoded > 0 && decoded < wanted && messagesOnce > 0 &&
        light.find_first_not_of('\0', (decoded - 1) * rowBytes) >= decoded * rowBytes)
        --decoded;
    out.warnings = messagesOnce;
    out.firstWarning = first;
    if (decoded == 0) {
        reason = "its CCITT data hold no row that can be decoded" + (first.empty() ? std::string() : " (" + first + ")");
        return ERR_BAD_FORMAT;
    }
    // The decoded rows as the stream of bytes a PDF filter delivers, read as
    // rows of the image's width.
    size_t at = std::min(decoded * rowBytes, out.rows.size());
    std::memcpy(out.rows.data(), light.data(), at);
    out.rowsDecoded = int32_t((at + size_t(out.stride) - 1) / size_t(out.stride));
    // Bits past the image's width in each row's last byte are white.
    for (int32_t y = 0; y < out.height; ++y) out.rows[size_t(y) * size_t(out.stride) + size_t(out.stride) - 1] &= char(FaxRowMask(width));
    return 0;
}

} // namespace zorare
