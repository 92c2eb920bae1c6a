// The whole read path on a document of any bytes: open it (an encrypted one
// with or without a password), open its pages (several at once), read their
// tags, read their data round robin in pieces of varying size, reset and
// read again, fetch tag data, and close. With
// some inputs a page is appended, or an I/O fault is armed.
//
// The reader starts from the trailer and never looks at a document's first
// bytes, so the first 16 input bytes also steer the run: piece sizes, the
// fault, the tag data asked for.
//
// Promises checked beyond the sanitizers': a failure is a negative status
// that ZorAreError also reports; a read never delivers more than asked and
// always makes progress; reading a page twice (before and after a reset, in
// other pieces) gives the same bytes, ended by the same status, which every
// later read repeats; no stream stays open.
//
// The target itself stays lean, so that the memory limit of a run measures
// the driver's: two pages open at a time, and of each page's bytes only
// their count and a hash are kept.

#include <algorithm>
#include <memory>

#include "driver/page/pagedecoder.h"
#include "harness.h"

// The driver's inner parts, linked in directly.
using namespace zorare;

namespace {

constexpr int32_t MaxPages = 2;         // pages opened at once
constexpr int32_t MaxPagesVisited = 24; // pages opened in all
constexpr int MaxFailures = 3;          // failing reads in a row before a page is given up
constexpr int64_t MaxCalls = 2000000;   // reads of one page: more is a hang

struct Controls {
    uint8_t bytes[16] = {};
    explicit Controls(const uint8_t *data, size_t size) { std::memcpy(bytes, data, std::min<size_t>(size, 16)); }
    bool Append() const { return (bytes[2] & 0x01) != 0; }
    bool LeavePagesOpen() const { return (bytes[2] & 0x02) != 0; }
    // An I/O fault at the k-th call of a kind, only for bytes that a document's
    // header does not hold.
    bool Fault() const { return (bytes[3] & 0xE0) == 0xE0; }
    MemCall FaultCall() const {
        static constexpr MemCall Calls[4] = {MemCall::Read, MemCall::Seek, MemCall::Open, MemCall::Any};
        return Calls[(bytes[3] >> 3) & 3];
    }
    int FaultAt() const { return 1 + (bytes[3] & 7) * 5 + bytes[4] % 5; }
    int32_t FaultStatus() const { return (bytes[4] & 0x80) ? ERR_READ : ERR_SEEK; }
    // The password "user" for an encrypted document (its seeds' user
    // password), as a host gives one: the minor version's digit steers it.
    bool Password() const { return (bytes[7] & 0x04) != 0; }
};

// The bytes a page delivered: how many, and their FNV-1a hash.
struct Delivered {
    uint64_t count = 0;
    uint64_t hash = 14695981039346656037ull;
    void Add(const uint8_t *bytes, size_t n) {
        count += n;
        for (size_t i = 0; i < n; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    }
    bool operator==(const Delivered &) const = default;
};

struct OpenPage {
    PdfPage *page = nullptr;
    Delivered data;
    int32_t status = 0; // the status that ended the page's data
    bool ended = false;
    int failures = 0;
    int64_t calls = 0;
};

// The page's stored bytes not yet consumed, and whether its decoders have
// more to give: a read that delivers nothing must change one or the other.
int64_t Remaining(const PdfPage *page) {
    int64_t left = 2 * int64_t(std::max(page->dataLength, 0));
    if (page->decoder && !ChainFinished(page->decoder->chain)) left += 1;
    return left;
}

// Reads every tag's values, as a host that lists a page does.
void ReadTags(PdfPage *page) {
    TagList *tags = ZorArePageTags(page);
    FUZZ_CHECK(tags != nullptr, "an open page has a tag list");
    int32_t n = 0;
    TagListCount(tags, &n);
    for (int32_t i = 0; i < n; ++i) {
        Tag *tag = TagListGet(tags, i);
        int32_t type = 0, count = 0;
        TagGetType(tag, &type);
        TagGetCount(tag, &count);
        FUZZ_CHECK(count >= 0 && count <= 768, "a page tag holds at most a ColorMap's values");
        std::vector<uint32_t> values(size_t(count) * 2 + 1);
        TagGetValues(tag, 0, type, count, values.data());
    }
}

// One read of a page into a buffer of exactly count bytes.
// strict: no fault is armed, so a failure is the data's own.
void ReadPiece(PdfHandle *handle, OpenPage &p, int32_t count, bool strict) {
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[size_t(count)]);
    int64_t before = Remaining(p.page);
    int32_t n = ZorArePageRead(p.page, buffer.get(), count);
    FUZZ_CHECK(++p.calls < MaxCalls, "a page's data do not end");
    if (n < 0) {
        FUZZ_CHECK(n == -1, "a failing read returns -1");
        int32_t status = ZorAreError(handle);
        FUZZ_CHECK(status < 0, "a failing read leaves a negative status");
        if (strict && p.failures > 0) FUZZ_CHECK(status == p.status, "a page fails every later read the same way");
        p.status = status;
        if (status == ERR_END_OF_DATA || ++p.failures >= MaxFailures) p.ended = true;
        return;
    }
    p.failures = 0;
    FUZZ_CHECK(n <= count, "a read delivers no more than asked");
    FUZZ_CHECK(n > 0 || Remaining(p.page) != before || before <= 0, "a read makes progress");
    p.data.Add(buffer.get(), size_t(n));
}

// Reads all open pages to their end, one piece of each in turn.
void ReadAll(PdfHandle *handle, std::vector<OpenPage> &pages, Pieces pieces, bool strict) {
    for (OpenPage &p : pages) {
        p.data = Delivered{};
        p.status = 0;
        p.ended = false;
        p.failures = 0;
        p.calls = 0;
    }
    for (bool more = true; more;) {
        more = false;
        for (OpenPage &p : pages) {
            if (p.ended) continue;
            ReadPiece(handle, p, pieces.Next(), strict);
            more = true;
        }
    }
}

// Tag data: a page tag through ZorArePageGetData, and a tag whose data lie
// in the document at an offset taken from the input.
void GetData(PdfHandle *handle, PdfPage *page, const Controls &c) {
    static constexpr int32_t Types[4] = {TAGTYPE_ASCII, TAGTYPE_SHORT, TAGTYPE_LONG, TAGTYPE_RATIONAL};
    static constexpr size_t Sizes[4] = {1, 2, 4, 8};
    int32_t index = int32_t(int8_t(c.bytes[9])) * 16;
    int32_t count = c.bytes[10] * 4;
    size_t t = c.bytes[11] % 4;
    std::unique_ptr<uint8_t[]> out(new uint8_t[size_t(count) * Sizes[t] + 1]);
    int32_t status = ZorArePageGetData(page, TagListFind(ZorArePageTags(page), 320), index, Types[t], count, out.get());
    FUZZ_CHECK(status <= 0, "a status is 0 or negative");

    Tag *inDocument = TagCreate(33000, TAGTYPE_LONG, 0);
    int32_t offset = int32_t(uint32_t(c.bytes[12]) << 24 | uint32_t(c.bytes[13]) << 16 | uint32_t(c.bytes[14]) << 8 |
                             c.bytes[15]);
    if (c.bytes[12] < 0x80) offset &= 0xFFFF; // mostly offsets inside a small document
    TagSetValue(inDocument, offset);
    TagSetFlags(inDocument, TAGFLAG_IN_DOCUMENT);
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size_t(count) + 1]);
    status = ZorArePageGetData(page, inDocument, index, Types[t], count, bytes.get());
    FUZZ_CHECK(status <= 0, "a status is 0 or negative");
    if (status < 0) FUZZ_CHECK(ZorAreError(handle) == status, "a failing GetData leaves its status");
    TagDestroy(inDocument);
}

// Appends a small page to the open document, as a host adding a page does.
void AppendPage(PdfHandle *handle) {
    PdfPage *page = nullptr;
    if (ZorArePageOpen(handle, &page, 0, 1) != 0) return;
    static const uint8_t data[] = {0x26, 0xA0, 0x11, 0x00, 0x10, 0x01};
    TagSetValue(TagListFind(ZorArePageTags(page), 256), 16);
    TagSetValue(TagListFind(ZorArePageTags(page), 257), 16);
    ZorArePageWrite(page, data, sizeof data);
    ZorArePageClose(page);
}

void Run(const uint8_t *data, size_t size) {
    Controls c(data, size);
    MemFresh();
    MemPut("read.pdf", std::vector<uint8_t>(data, data + size));
    PdfHandle *handle = MemHandle("read.pdf", c.Append() ? MODE_READ_WRITE : MODE_READ);
    if (c.Fault()) MemFailAt(c.FaultCall(), c.FaultAt(), c.FaultStatus());

    if (c.Password()) FUZZ_CHECK(ZorAreSetPassword(handle, "user", -1) == 0, "a password not taken");
    int32_t status = ZorAreDocOpen(handle);
    if (status != 0) {
        FUZZ_CHECK(status < 0, "a failed open is a negative status");
        FUZZ_CHECK(ZorAreError(handle) == status, "a failed open leaves its status");
        FUZZ_CHECK(ZorAreDocPageCount(handle) == 0, "a handle without a document has no pages");
        FUZZ_CHECK(MemOpenStreams() == 0, "a failed open leaves no stream open");
        ZorAreFree(handle);
        return;
    }
    int32_t pageCount = ZorAreDocPageCount(handle);
    FUZZ_CHECK(pageCount >= 0 && size_t(pageCount) <= size, "every page of an open document is named in it");

    std::vector<OpenPage> pages;
    for (int32_t n = 1; n <= std::min(pageCount, MaxPagesVisited); ++n) {
        PdfPage *page = nullptr;
        status = ZorArePageOpen(handle, &page, n, 0);
        if (status != 0) {
            FUZZ_CHECK(status < 0 && page == nullptr, "a failed page open is a negative status");
            FUZZ_CHECK(ZorAreError(handle) == status, "a failed page open leaves its status");
            continue;
        }
        ReadTags(page);
        pages.push_back(OpenPage{page, Delivered{}, 0, false, 0, 0});
        if (pages.size() == size_t(MaxPages)) {
            ZorArePageClose(pages.front().page);
            pages.erase(pages.begin());
        }
    }

    ReadAll(handle, pages, Pieces(c.bytes[0]), !c.Fault());
    std::vector<OpenPage> first = pages;
    for (OpenPage &p : pages) FUZZ_CHECK(ZorArePageReset(p.page) == 0, "a reset returns 0");
    ReadAll(handle, pages, Pieces(c.bytes[1] + 0x100), !c.Fault());
    if (!c.Fault()) {
        for (size_t i = 0; i < pages.size(); ++i) {
            FUZZ_CHECK(pages[i].data == first[i].data, "a page's data do not depend on the pieces they are read in");
            FUZZ_CHECK(pages[i].status == first[i].status, "a page's data end the same way in any pieces");
        }
    }
    if (!pages.empty()) GetData(handle, pages.back().page, c);

    if (!c.LeavePagesOpen())
        for (OpenPage &p : pages) ZorArePageClose(p.page);
    if (c.Append()) AppendPage(handle);
    status = ZorAreDocClose(handle);
    FUZZ_CHECK(status <= 0, "a close is 0 or a negative status");
    FUZZ_CHECK(MemOpenStreams() == 0, "a closed document leaves no stream open");
    ZorAreFree(handle);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Run(data, size);
    return 0;
}
