// The driver alone: N pages written through the in-memory I/O table and read
// back, so that the cost per page can be seen to stay flat from 10 to 10,000
// pages. Reaches the driver through the test host, as a host does.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "memio.h"
#include "testhost.h"

namespace {

// The data of one page: the driver copies it unchanged, so its content does
// not matter, only that its size is that of a small G4 page.
const std::vector<uint8_t> &PageData() {
    static const std::vector<uint8_t> data(2 * 1024, 0x5A);
    return data;
}

void Check(int32_t status, const char *what) {
    if (status == 0) return;
    std::fprintf(stderr, "bench_driver: %s failed with %d\n", what, status);
    std::exit(1);
}

PdfHandle *OpenDocument(const std::string &name, int32_t mode) {
    const DriverOps &ops = Driver();
    PdfHandle *handle = nullptr;
    Check(ops.ZorAreNew(&handle), "ZorAreNew");
    IOFns io = MemIOFns();
    ops.ZorAreSetIOFns(handle, &io);
    TagList *tags = ops.ZorAreDocTags(handle);
    Tag *file = TagListFind(tags, TAG_FILE_NAME);
    int32_t length = int32_t(name.size()) + 1;
    Check(TagSetCount(file, length), "TagSetCount");
    Check(TagSetValues(file, 0, TAGTYPE_ASCII, length, name.c_str()), "TagSetValues");
    Check(TagSetValue(TagListFind(tags, TAG_ACCESS_MODE), mode), "TagSetValue");
    Check(ops.ZorAreDocOpen(handle), "ZorAreDocOpen");
    return handle;
}

// Pages with the defaults of a new page: 2550 x 3300 CCITT G4 at 300.
void WritePages(const std::string &name, int64_t pages) {
    const DriverOps &ops = Driver();
    PdfHandle *handle = OpenDocument(name, MODE_CREATE | MODE_NO_OPEN | MODE_READ_WRITE);
    const std::vector<uint8_t> &data = PageData();
    for (int64_t i = 0; i < pages; ++i) {
        PdfPage *page = nullptr;
        Check(ops.ZorArePageOpen(handle, &page, 0, PAGE_CREATE), "ZorArePageOpen");
        if (ops.ZorArePageWrite(page, data.data(), int32_t(data.size())) != int32_t(data.size()))
            Check(ops.ZorAreError(handle), "ZorArePageWrite");
        Check(ops.ZorArePageClose(page), "ZorArePageClose");
    }
    Check(ops.ZorAreDocClose(handle), "ZorAreDocClose");
    ops.ZorAreFree(handle);
}

void ReadPages(const std::string &name, int64_t pages) {
    const DriverOps &ops = Driver();
    PdfHandle *handle = OpenDocument(name, MODE_READ);
    if (ops.ZorAreDocPageCount(handle) != pages) Check(-1, "ZorAreDocPageCount");
    static std::vector<uint8_t> buffer(64 * 1024);
    for (int32_t n = 1; n <= pages; ++n) {
        PdfPage *page = nullptr;
        Check(ops.ZorArePageOpen(handle, &page, n, 0), "ZorArePageOpen");
        int64_t total = 0;
        for (int32_t got; (got = ops.ZorArePageRead(page, buffer.data(), int32_t(buffer.size()))) >= 0;) total += got;
        if (total != int64_t(PageData().size())) Check(-1, "ZorArePageRead");
        ops.ZorArePageClose(page);
    }
    ops.ZorAreDocClose(handle);
    ops.ZorAreFree(handle);
}

void PerPage(benchmark::State &state, int64_t pages) {
    state.SetItemsProcessed(state.iterations() * pages);
    state.counters["per_page"] =
        benchmark::Counter(double(state.iterations() * pages), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_WritePages(benchmark::State &state) {
    MemSetLogging(false);
    const int64_t pages = state.range(0);
    for (auto _ : state) WritePages("write.pdf", pages);
    PerPage(state, pages);
}

void BM_ReadPages(benchmark::State &state) {
    MemSetLogging(false);
    const int64_t pages = state.range(0);
    const std::string name = "read-" + std::to_string(pages) + ".pdf";
    WritePages(name, pages);
    for (auto _ : state) ReadPages(name, pages);
    PerPage(state, pages);
}

BENCHMARK(BM_WritePages)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPages)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
