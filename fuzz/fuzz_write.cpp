// The writer with page attributes and data taken from the input: a new
// document of up to eight pages, each described by its tags and written in
// pieces, then opened again.
//
// Input: byte 0: the number of pages (low three bits, plus 1) and how the
// last page ends (bit 3: left open for the document's close); then per page
// a record of attributes (below) and its data.
//
// Promises checked beyond the sanitizers': writing to memory never fails
// unless a page is refused before anything is written; the document opens
// again with every page that got data, each with its size, compression and
// exactly its bytes.

#include <memory>

#include "harness.h"

namespace {

constexpr int32_t Compressions[8] = {3, 4, 5, 6, 5, 4, 1, 7}; // the four the driver writes, and others

struct PageInput {
    int32_t width, height, samples, bits, compression, photometric;
    uint32_t resolution[2];
    int32_t colorMapValues; // -1: the driver's own ColorMap
    uint32_t pieceSeed;
    std::vector<uint8_t> data;
};

PageInput TakePage(Taker &in) {
    PageInput p{};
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
    return p;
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
}

// Writes the page's data in pieces; true when the page took it (it is then
// in the document), false when the first write refused the page.
bool WriteData(PdfHandle *handle, PdfPage *page, const PageInput &p) {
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
            FUZZ_CHECK(written == -1 && first, "only the first write may refuse a page");
            FUZZ_CHECK(ZorAreError(handle) == ERR_BAD_FORMAT, "a refused page is ERR_BAD_FORMAT");
            FUZZ_CHECK(ZorArePageWrite(page, piece.get(), int32_t(n)) == -1, "a refused page stays refused");
            return false;
        }
        FUZZ_CHECK(written == int32_t(n), "a write takes all its bytes");
        at += n;
        first = false;
    } while (at < p.data.size());
    return true;
}

int64_t Scalar(PdfPage *page, int32_t number) {
    int32_t value = -1;
    TagGetValue(TagListFind(ZorArePageTags(page), number), &value);
    return value;
}

// Reads a page back whole, in pieces of 100 bytes.
std::vector<uint8_t> ReadBack(PdfHandle *handle, PdfPage *page) {
    std::vector<uint8_t> data;
    uint8_t buffer[100];
    for (int calls = 0;; ++calls) {
        FUZZ_CHECK(calls < 1000000, "a page's data do not end");
        int32_t n = ZorArePageRead(page, buffer, sizeof buffer);
        if (n < 0) {
            FUZZ_CHECK(ZorAreError(handle) == ERR_END_OF_DATA, "a written page reads to its end");
            return data;
        }
        data.insert(data.end(), buffer, buffer + n);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Taker in(data, size);
    uint8_t head = in.Byte();
    int pages = 1 + (head & 7);
    bool leaveLastOpen = (head & 8) != 0;

    MemFresh();
    PdfHandle *writer = MemHandle("write.pdf", MODE_CREATE | MODE_NO_OPEN | MODE_READ_WRITE);
    FUZZ_CHECK(ZorAreDocOpen(writer) == 0, "a new document is created");
    std::vector<PageInput> written;
    for (int i = 0; i < pages; ++i) {
        PageInput p = TakePage(in);
        PdfPage *page = nullptr;
        FUZZ_CHECK(ZorArePageOpen(writer, &page, 0, 1) == 0, "a new page opens");
        SetTags(page, p);
        bool took = WriteData(writer, page, p);
        if (took) written.push_back(p);
        if (leaveLastOpen && i == pages - 1) break; // the document's close ends it
        FUZZ_CHECK(ZorArePageClose(page) == 0, "a page closes");
    }
    FUZZ_CHECK(ZorAreDocClose(writer) == 0, "the document is finished");
    ZorAreFree(writer);
    FUZZ_CHECK(MemOpenStreams() == 0, "the written document's stream is closed");

    PdfHandle *reader = MemHandle("write.pdf", MODE_READ);
    FUZZ_CHECK(ZorAreDocOpen(reader) == 0, "the written document opens");
    FUZZ_CHECK(ZorAreDocPageCount(reader) == int32_t(written.size()), "every written page is in the document");
    for (size_t i = 0; i < written.size(); ++i) {
        const PageInput &p = written[i];
        PdfPage *page = nullptr;
        FUZZ_CHECK(ZorArePageOpen(reader, &page, int32_t(i + 1), 0) == 0, "a written page opens");
        FUZZ_CHECK(Scalar(page, 256) == p.width && Scalar(page, 257) == p.height, "a page keeps its size");
        FUZZ_CHECK(Scalar(page, 259) == p.compression, "a page keeps its compression");
        FUZZ_CHECK(ReadBack(reader, page) == p.data, "a page reads back its bytes");
        ZorArePageClose(page);
    }
    ZorAreFree(reader);
    FUZZ_CHECK(MemOpenStreams() == 0, "the read document's stream is closed");
    return 0;
}
