// zorare-bench-open: what the open benchmark measures of the driver, as a
// host does it through the test host and the driver's own file I/O: open a
// document, count its pages and read the last page's tags (or, with --all,
// open every page, read its tags and its data to the end), then close.
//
//     zorare-bench-open [--all] FILE
//
// Prints the page count and the last page's size and compression, or the
// driver's reason for a refusal; a refusal is a result, not a failure (exit
// status 0). Exit status 1 only for a wrong command line or a driver that
// does not load.

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "testhost.h"

namespace {

int32_t Scalar(TagList *tags, int32_t number) {
    int32_t value = -1;
    TagGetValue(TagListFind(tags, number), &value);
    return value;
}

std::string Reason(PdfHandle *handle) {
    auto get = reinterpret_cast<decltype(&ZorAreGetReason)>(dlsym(Host().module, "ZorAreGetReason"));
    char text[512] = {};
    if (get) get(handle, text, int32_t(sizeof text));
    return text;
}

} // namespace

int main(int argc, char **argv) {
    bool all = argc == 3 && std::strcmp(argv[1], "--all") == 0;
    if (argc != 2 && !all) {
        std::fprintf(stderr, "usage: zorare-bench-open [--all] FILE\n");
        return 1;
    }
    const char *name = argv[argc - 1];
    const DriverOps &ops = Driver();
    PdfHandle *handle = nullptr;
    if (ops.ZorAreNew(&handle) != 0) return 1;
    TagList *tags = ops.ZorAreDocTags(handle);
    Tag *file = TagListFind(tags, TAG_FILE_NAME);
    int32_t length = int32_t(std::strlen(name)) + 1;
    TagSetCount(file, length);
    TagSetValues(file, 0, TAGTYPE_ASCII, length, name);
    TagSetValue(TagListFind(tags, TAG_ACCESS_MODE), MODE_READ);
    int32_t status = ops.ZorAreDocOpen(handle);
    if (status != 0) {
        std::printf("refused: %d: %s\n", status, Reason(handle).c_str());
        ops.ZorAreFree(handle);
        return 0;
    }
    int32_t count = ops.ZorAreDocPageCount(handle);
    int32_t opened = 0, refused = 0;
    std::string firstRefusal;
    std::vector<uint8_t> buffer(1 << 16);
    for (int32_t n = all ? 1 : count; n <= count; ++n) {
        PdfPage *page = nullptr;
        if (ops.ZorArePageOpen(handle, &page, n, 0) != 0) {
            if (refused++ == 0) firstRefusal = Reason(handle);
            continue;
        }
        ++opened;
        TagList *pageTags = ops.ZorArePageTags(page);
        if (n == count)
            std::printf("last page: %d x %d, compression %d\n", Scalar(pageTags, 256), Scalar(pageTags, 257),
                        Scalar(pageTags, 259));
        if (all)
            while (ops.ZorArePageRead(page, buffer.data(), int32_t(buffer.size())) > 0) {
            }
        ops.ZorArePageClose(page);
    }
    std::printf("pages %d, opened %d, refused %d%s%s\n", count, opened, refused, refused ? ": " : "",
                firstRefusal.c_str());
    ops.ZorAreDocClose(handle);
    ops.ZorAreFree(handle);
    return 0;
}
