// The writer with page attributes and data taken from the input: a new
// document of up to eight pages, each described by its tags and written in
// pieces, then opened again.
//
// Input: byte 0: the number of pages (low three bits, plus 1), how the last
// page ends (bit 3: left open for the document's close), an I/O fault
// (bit 4: two more bytes choose the call that fails) and the page kinds
// beyond the catalogue's variants (bit 5: each page record has a byte more,
// below); then per page a record of attributes (below) and its data.
//
// Promises checked beyond the sanitizers': writing to memory fails only
// where a fault was armed (with that fault's status), or where a page is
// refused before anything is written; a document whose close reports
// success opens again with every page that was written, each with its size,
// compression and exactly its bytes (a page of the kinds beyond the
// variants: delivered within its bytes, or refused with a reason, as the
// reader takes such pages). A document whose close failed may lack
// its closing objects, and what a reader then finds in it (a page's data may
// hold any text, a trailer among it) is no promise of the writer's: it is
// checked only for what the reader promises of any document, that failures
// are reported and a page's reads stay within the bytes it names as its own.

#include <memory>

#include "driver/base/records.h"
#include "harness.h"

namespace {

constexpr int32_t Compressions[8] = {3, 4, 5, 6, 5, 4, 1, 7}; // the four the driver writes, and others

struct PageInput {
    int32_t width, height, samples, bits, compression, photometric;
    uint32_t resolution[2];
    int32_t colorMapValues; // -1: the driver's own ColorMap
    uint32_t pieceSeed;
    // Beyond the variants: bit 0 exact placement (bits 1-3 the orientation,
    // less 1), bit 4 a predictor (2, or 15 with bit 1), bit 5 alpha (its data
    // the second half), bit 6 an ICC profile, bit 7 Deflate data.
    uint8_t kinds;
    std::vector<uint8_t> data;
};

PageInput TakePage(Taker &in, bool kinds) {
    PageInput p{};
    p.kinds = kinds ? in.Byte() : 0;
    uint8_t shape = in.Byte();
    p.width = (shape & 0x80) ? int32_t(in.Word()) : int32_t(in.Byte());
    p.height = (shape & 0x40) ? int32_t(in.Word()) : int32_t(in.Byte());
    p.samples = (shape & 0x20) ? 3 : 1;
    static constexpr int32_t Bits[4] = {1, 4, 8, 2};
    p.bits = Bits[(shape >> 3) & 3];
    p.compression = Compressions[shape & 7];
    uint8_t more = in.Byte();
    p.photometric = (more & 3) == 3 ? 3 : more & 3;
    p.resolution[0] = (more & 0x04) ? in.Word() : 300;
    p.resolution[1] = (more & 0x08) ? in.Byte() : 1;
    static constexpr int32_t Maps[4] = {-1, 48, 768, 770};
    p.colorMapValues = Maps[(more >> 4) & 3];
    p.pieceSeed = more;
    p.data = in.Bytes((more & 0x40) ? in.Word() : in.Byte());
    if (p.kinds & 0x80) p.compression = 8;
    if (p.kinds & 0x20) ++p.samples; // the alpha
    return p;
}

void AddLong(TagList *tags, int32_t id, int32_t value) {
    Tag *tag = TagCreate(id, TAGTYPE_LONG, 0);
    TagListAdd(tags, tag);
    TagSetValue(tag, value);
}

// The tags of the kinds beyond the variants.
void SetKindTags(TagList *tags, const PageInput &p) {
    if (p.kinds & 0x01) {
        AddLong(tags, TAG_PAGE_PLACEMENT, 1);
        TagSetValue(TagListFind(tags, 274), 1 + ((p.kinds >> 1) & 7));
        uint32_t size[4] = {p.resolution[0], 7, 0, 1};
        Tag *pageSize = TagCreate(TAG_PAGE_SIZE, TAGTYPE_RATIONAL, 0);
        TagListAdd(tags, pageSize);
        TagSetValues(pageSize, 0, TAGTYPE_RATIONAL, 2, size);
        AddLong(tags, TAG_PAGE_FIT, (p.kinds >> 2) % 5);
    }
    if (p.kinds & 0x10) AddLong(tags, 317, (p.kinds & 0x02) ? 15 : 2);
    if (p.kinds & 0x20) {
        AddLong(tags, 338, 2);
        AddLong(tags, TAG_IMAGE_BYTES, int32_t(p.data.size() / 2));
    }
    if (p.kinds & 0x40) {
        // A profile of the image's colour space, the input's bytes after its header.
        std::string profile(128, 'p');
        profile.replace(16, 4, p.samples - ((p.kinds & 0x20) ? 1 : 0) >= 3 ? "RGB " : "GRAY");
        profile.append(p.data.begin(), p.data.end());
        Tag *icc = TagCreate(34675, TAGTYPE_ASCII, 0);
        TagListAdd(tags, icc);
        TagSetValues(icc, 0, TAGTYPE_ASCII, int32_t(profile.size()), profile.data());
    }
}

void SetTags(PdfPage *page, const PageInput &p) {
    TagList *tags = ZorArePageTags(page);
    TagSetValue(TagListFind(tags, 256), p.width);
    TagSetValue(TagListFind(tags, 257), p.height);
    TagSetValue(TagListFind(tags, 277), p.samples);
    TagSetValue(TagListFind(tags, 258), p.bits);
    TagSetValue(TagListFind(tags, 259), p.compression);
    TagSetValue(TagListFind(tags, 262), p.photometric);
    TagSetValues(TagListFind(tags, 282), 0, TAGTYPE_RATIONAL, 1, p.resolution);
    if (p.colorMapValues >= 0) {
        Tag *map = TagListFind(tags, 320);
        TagSetCount(map, p.colorMapValues);
        for (int32_t i = 0; i < p.colorMapValues; ++i) {
            uint16_t value = uint16_t(i * 977u);
            TagSetValues(map, i, TAGTYPE_SHORT, 1, &value);
        }
    }
    SetKindTags(tags, p);
}

// An I/O fault from two input bytes: the call, and which one of its kind.
struct Fault {
    MemCall call = MemCall::Any;
    int at = 0; // 0: none
    int32_t status = 0;
};

Fault TakeFault(Taker &in) {
    static constexpr MemCall Calls[4] = {MemCall::Write, MemCall::Seek, MemCall::Close, MemCall::Any};
    uint8_t kind = in.Byte();
    Fault f{Calls[kind & 3], 1 + in.Byte() % 64, (kind & 4) ? ERR_DISK_FULL : ERR_IO};
    MemFailAt(f.call, f.at, f.status, (kind & 8) != 0);
    return f;
}

enum class Written { Taken, Refused, Failed };

// Writes the page's data in pieces: taken (the page is then in the
// document), refused by the first write, or failed on the armed fault.
Written WriteData(PdfHandle *handle, PdfPage *page, const PageInput &p, const Fault &fault) {
    Pieces pieces(p.pieceSeed);
    size_t at = 0;
    bool first = true;
    do {
        // The first write may bring no data at all.
        size_t n = first && (pieces.Step() & 0x10000) ? 0 : std::min(size_t(pieces.Next()), p.data.size() - at);
        std::unique_ptr<uint8_t[]> piece(new uint8_t[n + 1]);
        std::copy(p.data.begin() + ptrdiff_t(at), p.data.begin() + ptrdiff_t(at + n), piece.get());
        int32_t written = ZorArePageWrite(page, piece.get(), int32_t(n));
        if (written < 0) {
            FUZZ_CHECK(written == -1, "a failing write returns -1");
            if (fault.at > 0 && ZorAreError(handle) == fault.status) return Written::Failed;
            FUZZ_CHECK(first, "only the first write may refuse a page");
            FUZZ_CHECK(ZorAreError(handle) == ERR_BAD_FORMAT, "a refused page is ERR_BAD_FORMAT");
            FUZZ_CHECK(ZorArePageWrite(page, piece.get(), int32_t(n)) == -1, "a refused page stays refused");
            return Written::Refused;
        }
        FUZZ_CHECK(written == int32_t(n), "a write takes all its bytes");
        at += n;
        first = false;
    } while (at < p.data.size());
    return Written::Taken;
}

int64_t Scalar(PdfPage *page, int32_t number) {
    int32_t value = -1;
    TagGetValue(TagListFind(ZorArePageTags(page), number), &value);
    return value;
}

// Reads a page back in pieces of 100 bytes (64 KB for pages of more than a
// megabyte); true when it read to its end.
// Every document read a page read makes (seen in the I/O log) stays within
// the page's stored bytes, as its open found them; a failure is -1 with a
// negative status.
bool ReadBack(PdfHandle *handle, PdfPage *page, std::vector<uint8_t> &data) {
    int64_t start = page->dataStart;
    int64_t end = page->encoding == zorare::EncodingMemory ? start : start + page->startDataLength;
    // A page decoded into memory (a CCITT variant of a damaged document)
    // may rightly deliver its whole size, hundreds of megabytes from a few
    // bytes: such pages are read in larger pieces, and more reads than their
    // size needs is a hang.
    double samples = double(page->width) * double(page->height) * page->bitsPerSample * page->samplesPerPixel / 8;
    std::vector<uint8_t> piece(samples > double(1 << 20) ? 1 << 16 : 100);
    uint8_t *buffer = piece.data();
    const int32_t size = int32_t(piece.size());
    const double most = 1000000 + samples / size;
    for (int64_t calls = 0;; ++calls) {
        FUZZ_CHECK(double(calls) < most, "a page's data do not end");
        MemResetLog();
        int64_t at = handle->position;
        int32_t n = ZorArePageRead(page, buffer, size);
        for (const MemCallRecord &call : MemLog()) {
            if (call.call == MemCall::Seek) at = call.result;
            if (call.call != MemCall::Read || call.result <= 0) continue;
            FUZZ_CHECK(at >= start && at + call.result <= end, "a page's reads stay within its stored bytes");
            at += call.result;
        }
        if (n < 0) {
            FUZZ_CHECK(n == -1, "a failing read returns -1");
            int32_t status = ZorAreError(handle);
            FUZZ_CHECK(status < 0, "a failing read leaves a negative status");
            return status == ERR_END_OF_DATA;
        }
        FUZZ_CHECK(n <= size, "a read delivers no more than asked");
        data.insert(data.end(), buffer, buffer + n);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Taker in(data, size);
    uint8_t head = in.Byte();
    int pages = 1 + (head & 7);
    bool leaveLastOpen = (head & 8) != 0;
    bool kinds = (head & 0x20) != 0;

    MemFresh();
    Fault fault = (head & 0x10) ? TakeFault(in) : Fault{};
    // A failure is the armed fault's, and only then.
    auto failed = [&](int32_t status) {
        FUZZ_CHECK(fault.at > 0 && status == fault.status, "a failure is the fault's, with its status");
    };
    PdfHandle *writer = MemHandle("write.pdf", MODE_CREATE | MODE_NO_OPEN | MODE_READ_WRITE);
    int32_t status = ZorAreDocOpen(writer);
    if (status != 0) {
        failed(status);
        ZorAreFree(writer);
        FUZZ_CHECK(MemOpenStreams() == 0, "a failed create leaves no stream open");
        return 0;
    }
    std::vector<const PageInput *> written; // the pages the document must hold
    std::vector<PageInput> inputs(static_cast<size_t>(pages));
    bool damaged = false;
    for (int i = 0; i < pages; ++i) {
        PageInput &p = inputs[size_t(i)];
        p = TakePage(in, kinds);
        PdfPage *page = nullptr;
        status = ZorArePageOpen(writer, &page, 0, 1);
        if (status != 0) {
            failed(status);
            continue;
        }
        SetTags(page, p);
        Written w = WriteData(writer, page, p, fault);
        damaged = damaged || w == Written::Failed;
        if (leaveLastOpen && i == pages - 1) { // the document's close ends it
            if (w == Written::Taken) written.push_back(&p);
            break;
        }
        status = ZorArePageClose(page);
        if (status != 0) failed(status);
        if (w == Written::Taken && status == 0) written.push_back(&p);
        damaged = damaged || status != 0;
    }
    int32_t closed = ZorAreDocClose(writer);
    if (closed != 0) failed(closed);
    FUZZ_CHECK(closed != 0 || !damaged, "a document whose write failed is not reported as written");
    ZorAreFree(writer);
    MemFailAt(MemCall::Any, 0, 0);
    FUZZ_CHECK(MemOpenStreams() == 0, "the written document's stream is closed");

    // Reported as written: every page there with its bytes.
    PdfHandle *reader = MemHandle("write.pdf", MODE_READ);
    status = ZorAreDocOpen(reader);
    FUZZ_CHECK(status == 0 || closed != 0, "the written document opens");
    int32_t count = status == 0 ? ZorAreDocPageCount(reader) : 0;
    FUZZ_CHECK(closed != 0 || count == int32_t(written.size()), "every written page is in the document");
    for (int32_t i = 0; i < count; ++i) {
        PdfPage *page = nullptr;
        status = ZorArePageOpen(reader, &page, i + 1, 0);
        // A page beyond the variants is read as any producer's page: the
        // reader may refuse its kind (16-bit samples, data Flate cannot decode).
        const bool beyond = closed == 0 && written[size_t(i)]->kinds != 0;
        FUZZ_CHECK(status == 0 || closed != 0 || (beyond && status == ERR_BAD_FORMAT), "a written page opens");
        if (status != 0) {
            FUZZ_CHECK(status < 0 && ZorAreError(reader) == status, "a failed page open leaves its status");
            continue;
        }
        std::vector<uint8_t> back;
        bool whole = ReadBack(reader, page, back);
        FUZZ_CHECK(whole || closed != 0 || beyond, "a written page reads to its end");
        if (closed == 0 && !beyond) {
            const PageInput &p = *written[size_t(i)];
            FUZZ_CHECK(Scalar(page, 256) == p.width && Scalar(page, 257) == p.height, "a page keeps its size");
            FUZZ_CHECK(Scalar(page, 259) == p.compression, "a page keeps its compression");
            FUZZ_CHECK(back == p.data, "a page reads back its bytes");
        }
        ZorArePageClose(page);
    }
    ZorAreFree(reader);
    FUZZ_CHECK(MemOpenStreams() == 0, "the read document's stream is closed");
    return 0;
}
