// zorare-testhost: loads the driver as a host does and shows what it offers:
// the set-up result, its name and file pattern, and the document tags of a
// new handle.

#include <cstdio>
#include <cstring>
#include <string>

#include "testhost.h"
#include "zorare_version.h"

namespace {

// Loads the driver module named on the command line, or the default one, and prints its set-up
// results, its name and pattern, and the tags and page count of a new handle. Driver calls go
// through the table that TestHost::Load has the module fill, so they come after a successful load.
// PrintTags then reads the tag list through the tag library's own functions.
const char *TypeName(int32_t type) {
    switch (type) {
    case TAGTYPE_ASCII:
        return "ASCII";
    case TAGTYPE_SHORT:
        return "SHORT";
    case TAGTYPE_LONG:
        return "LONG";
    case TAGTYPE_RATIONAL:
        return "RATIONAL";
    default:
        return "?";
    }
}

void PrintTags(TagList *list) {
    // Stays 0 when the list is null, so nothing is printed then.
    int32_t n = 0;
    TagListCount(list, &n);
    for (int32_t i = 0; i < n; ++i) {
        Tag *tag = TagListGet(list, i);
        int32_t id = 0, type = 0, count = 0;
        TagGetId(tag, &id);
        TagGetType(tag, &type);
        TagGetCount(tag, &count);
        std::printf("  tag %4d  %-8s  %d value(s)", id, TypeName(type), count);
        if (type == TAGTYPE_ASCII) {
            // The string adds its own terminator after the copied bytes, so text stored without a
            // NUL still ends; printing stops at the first NUL.
            std::string text(size_t(count), '\0');
            if (count > 0) TagGetValues(tag, 0, TAGTYPE_ASCII, count, text.data());
            std::printf("  \"%s\"", text.c_str());
        } else if (count > 0) {
            int32_t value = 0;
            // Only the first value is shown. One that cannot be read as an integer, such as a
            // rational with denominator 0, prints as 0.
            TagGetValue(tag, &value);
            std::printf("  0x%X (%d)", unsigned(value), value);
        }
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("zorare-testhost %s\n", ZORARE_VERSION);
        return 0;
    }
    std::string path = argc > 1 ? argv[1] : DefaultModulePath();
    TestHost host;
    if (!host.Load(path)) {
        std::fprintf(stderr, "zorare-testhost: %s\n", host.error.c_str());
        return 1;
    }
    std::printf("TamIFSetup(%s) returned %d and reported %d\n", path.c_str(), host.setupResult, host.setupOut);
    char name[DRIVER_NAME_BYTES];
    host.ops.ZorAreGetName(name);
    // The buffer holds two strings back to back. For a name of 6 characters the pattern starts at
    // offset 7, just after the terminator.
    std::printf("driver: \"%s\", pattern \"%s\"\n", name, name + std::strlen(name) + 1);
    PdfHandle *handle = nullptr;
    int32_t status = host.ops.ZorAreNew(&handle);
    if (status != 0) {
        std::fprintf(stderr, "zorare-testhost: ZorAreNew failed with %d\n", status);
        return 1;
    }
    std::printf("document tags of a new handle:\n");
    PrintTags(host.ops.ZorAreDocTags(handle));
    std::printf("pages: %d\n", host.ops.ZorAreDocPageCount(handle));
    // The handle goes before host is destroyed, since that unloads the module whose code frees it.
    host.ops.ZorAreFree(handle);
    return 0;
}
