// zorare-readlog: reads documents through a driver module as a host does and
// prints what it gave, for comparing two builds of the driver line by line:
// each page's tags, a checksum of its data in two readings (whole pieces,
// then small ones after ZorArePageReset), the status that ended them, and
// every call the driver made to the in-memory I/O table, read for read and
// seek for seek.
//   zorare-readlog MODULE FILE...

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "memio.h"
#include "testhost.h"

namespace {

const char *CallName(MemCall call) {
    switch (call) {
    case MemCall::Create: return "create";
    case MemCall::Remove: return "remove";
    case MemCall::Open: return "open";
    case MemCall::Close: return "close";
    case MemCall::Write: return "write";
    case MemCall::Read: return "read";
    case MemCall::Seek: return "seek";
    case MemCall::Any: return "any";
    }
    return "?";
}

// The calls made since the last print.
void PrintCalls(const char *phase) {
    // The log is read here and reset at the end, so each call logged since the previous print
    // appears under exactly one phase.
    std::vector<MemCallRecord> log = MemLog();
    std::printf("  io %s: %zu calls\n", phase, log.size());
    for (const MemCallRecord &r : log)
        std::printf("    %s %d %d -> %d\n", CallName(r.call), r.a, r.b, r.result);
    MemResetLog();
}

// Folds the bytes in order into one 64-bit value: xor with the byte, then multiply modulo 2^64.
// Swapped bytes therefore change the result, and empty data yields the starting constant, not 0.
uint64_t Fnv(const std::vector<uint8_t> &bytes) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

// The two pointers lead into the module that host closes in its destructor, so they must not
// outlive this object. Either stays null when the module does not export the function.
struct Module {
    TestHost host;
    int32_t (*reason)(PdfHandle *, char *, int32_t) = nullptr;
    int32_t (*flags)(PdfHandle *) = nullptr;
};

std::string Reason(const Module &d, PdfHandle *handle) {
    if (!d.reason) return "";
    // Zero-filled, so the text is empty if the driver writes nothing.
    char text[512] = {};
    d.reason(handle, text, int32_t(sizeof text));
    return text;
}

void PrintTags(const DriverOps &ops, PdfPage *page) {
    TagList *tags = ops.ZorArePageTags(page);
    int32_t n = 0;
    TagListCount(tags, &n);
    for (int32_t i = 0; i < n; ++i) {
        Tag *tag = TagListGet(tags, i);
        int32_t id = 0, type = 0, count = 0;
        TagGetId(tag, &id);
        TagGetType(tag, &type);
        TagGetCount(tag, &count);
        std::printf("  tag %d type %d count %d:", id, type, count);
        // Text is fetched whole in one call, while other types are fetched value by value and cut
        // off after 800 values.
        if (type == TAGTYPE_ASCII && count > 0) {
            std::string text(size_t(count), '\0');
            TagGetValues(tag, 0, TAGTYPE_ASCII, count, text.data());
            std::printf(" \"%s\"", text.c_str());
        } else {
            for (int32_t k = 0; k < count && k < 800; ++k) {
                // Two slots, because a rational comes back as a numerator and a denominator.
                uint32_t v[2] = {};
                TagGetValues(tag, k, type, 1, v);
                if (type == TAGTYPE_RATIONAL) std::printf(" %u/%u", v[0], v[1]);
                else std::printf(" %u", v[0]);
            }
        }
        std::printf("\n");
    }
}

// Reads a page's data in pieces of size to the end; the status that ended them.
int32_t ReadData(const DriverOps &ops, PdfHandle *handle, PdfPage *page, int32_t size, std::vector<uint8_t> &out) {
    std::vector<uint8_t> buffer(static_cast<size_t>(size));
    int failures = 0;
    // Bounds the loop should the driver keep returning 0 bytes, which is not treated as the end.
    for (long calls = 0; calls < 4000000; ++calls) {
        int32_t n = ops.ZorArePageRead(page, buffer.data(), size);
        if (n < 0) {
            int32_t status = ops.ZorAreError(handle);
            // Failures are counted over the whole reading, not in a row: the first two are retried
            // and the third ends it with its status. The end of data returns at once.
            if (status == ERR_END_OF_DATA || ++failures >= 3) return status;
            continue;
        }
        out.insert(out.end(), buffer.begin(), buffer.begin() + n);
        // The tool's own stop value for more than 2 GiB. In pieces of 1000 bytes that takes
        // 2,147,484 full reads, well before the call limit, which returns 2.
        if (out.size() > (size_t(1) << 31)) return 1;
    }
    return 2;
}

void ReadDocument(const Module &d, const std::string &path) {
    const DriverOps &ops = d.host.ops;
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened gives no bytes and is handed to the driver as an empty
    // document.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    MemRemoveAll();
    MemPut("doc.pdf", bytes);
    MemResetLog();
    std::printf("document %s\n", path.c_str());
    PdfHandle *handle = nullptr;
    ops.ZorAreNew(&handle);
    IOFns io = MemIOFns();
    ops.ZorAreSetIOFns(handle, &io);
    TagList *docTags = ops.ZorAreDocTags(handle);
    TagSetCount(TagListFind(docTags, TAG_FILE_NAME), 0);
    // The count 8 is the seven characters of the name plus the terminating zero. The name must
    // match the one given to MemPut.
    TagSetValues(TagListFind(docTags, TAG_FILE_NAME), 0, TAGTYPE_ASCII, 8, "doc.pdf");
    TagSetValue(TagListFind(docTags, TAG_ACCESS_MODE), MODE_READ);
    int32_t status = ops.ZorAreDocOpen(handle);
    // Flags print as -1 when the module has no such function.
    std::printf("  open %d flags %d pages %d reason \"%s\"\n", status, d.flags ? d.flags(handle) : -1,
                ops.ZorAreDocPageCount(handle), Reason(d, handle).c_str());
    PrintCalls("open");
    // After a failed open no page is tried, but the handle is still closed and freed below.
    int32_t count = status == 0 ? ops.ZorAreDocPageCount(handle) : 0;
    for (int32_t n = 1; n <= count && n <= 64; ++n) {
        PdfPage *page = nullptr;
        status = ops.ZorArePageOpen(handle, &page, n, 0);
        std::printf(" page %d open %d reason \"%s\"\n", n, status, status ? Reason(d, handle).c_str() : "");
        PrintCalls("page open");
        // A page that fails to open is neither read nor closed, and the next one is still tried.
        if (status != 0) continue;
        PrintTags(ops, page);
        std::vector<uint8_t> whole, pieces;
        int32_t end = ReadData(ops, handle, page, 1 << 16, whole);
        std::printf("  data %zu bytes %016llx end %d\n", whole.size(), static_cast<unsigned long long>(Fnv(whole)), end);
        PrintCalls("read");
        ops.ZorArePageReset(page);
        end = ReadData(ops, handle, page, 1000, pieces);
        std::printf("  again %zu bytes %016llx end %d\n", pieces.size(), static_cast<unsigned long long>(Fnv(pieces)),
                    end);
        PrintCalls("read again");
        // Calls made by this close are printed with the next page's open, or under "close" after
        // the last page.
        ops.ZorArePageClose(page);
    }
    ops.ZorAreDocClose(handle);
    ops.ZorAreFree(handle);
    PrintCalls("close");
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: zorare-readlog MODULE FILE...\n");
        return 2;
    }
    Module d;
    if (!d.host.Load(argv[1])) {
        std::fprintf(stderr, "zorare-readlog: %s\n", d.host.error.c_str());
        return 1;
    }
    // These two are looked up by name because they are reached outside the DriverOps table; a null
    // result is allowed.
    d.reason = reinterpret_cast<int32_t (*)(PdfHandle *, char *, int32_t)>(dlsym(d.host.module, "ZorAreGetReason"));
    d.flags = reinterpret_cast<int32_t (*)(PdfHandle *)>(dlsym(d.host.module, "ZorAreDocFlags"));
    for (int i = 2; i < argc; ++i) ReadDocument(d, argv[i]);
    return 0;
}
