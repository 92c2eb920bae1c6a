// Host library version check: the tag library's version, read once per
// process, and the warning when it is older than the driver needs.

#include "tmicom.h"

#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "zidezezn.h"
#include "zorare.h"

namespace zorare {

namespace {

constexpr char VersionSymbol[] = "ZidezeznFileVersion";
// Longest version text read when the symbol's size is not recorded.
constexpr size_t VersionTextMax = 64;

constexpr LibraryVersion NotRead{-1, -1};
constexpr LibraryVersion NotFoundVersion{0, -1};
constexpr LibraryVersion NoVersionInfo{0, 0};

constexpr char WarningCaption[] = "Can't load file driver";

bool Same(LibraryVersion x, LibraryVersion y) {
    return x.libraryMajor == y.libraryMajor && x.libraryMinor == y.libraryMinor;
}

// Finds the tag library this module is linked against among the loaded
// objects (never loading it) and copies its version text.
VersionSource FindLoadedText(std::string *text) {
    Dl_info where{};
    if (!dladdr(reinterpret_cast<void *>(&TagListCreate), &where) || !where.dli_fname || !*where.dli_fname)
        return VersionSource::Missing;
    void *library = dlopen(where.dli_fname, RTLD_NOLOAD | RTLD_LAZY);
    if (!library) return VersionSource::Missing;
    VersionSource found = VersionSource::NoText;
    if (auto *symbol = static_cast<const char *>(dlsym(library, VersionSymbol))) {
        // The symbol's recorded size bounds the text, so a text without its
        // NUL is never read past.
        size_t limit = VersionTextMax;
        Dl_info at{};
        void *info = nullptr;
        if (dladdr1(symbol, &at, &info, RTLD_DL_SYMENT) && info && at.dli_saddr == symbol) {
            const auto *entry = static_cast<const ElfW(Sym) *>(info);
            if (entry->st_size > 0) limit = entry->st_size;
        }
        text->assign(symbol, strnlen(symbol, limit));
        if (!text->empty()) found = VersionSource::Text;
    }
    dlclose(library);
    return found;
}

void WarnOnStandardError(const char *caption, const char *message) {
    std::fprintf(stderr, "%s\n%s\n", caption, message);
    std::fflush(stderr);
}

std::atomic<VersionSource (*)(std::string *)> findText{FindLoadedText};
std::atomic<void (*)(const char *, const char *)> warn{WarnOnStandardError};

// The process-wide version, both numbers in one word: readers load it whole,
// so the pair is never seen half written. The first read is made under the
// lock, once.
constexpr uint64_t Pack(LibraryVersion v) {
    return uint64_t(uint32_t(v.libraryMajor)) << 32 | uint32_t(v.libraryMinor);
}
constexpr LibraryVersion Unpack(uint64_t word) {
    return {int32_t(uint32_t(word >> 32)), int32_t(uint32_t(word))};
}
std::atomic<uint64_t> libraryVersion{Pack(NotRead)};
static_assert(std::atomic<uint64_t>::is_always_lock_free);
std::mutex readLock;

// The number the run of decimal digits at text[at] forms (0 for none),
// saturating at INT32_MAX.
int32_t ReadDigits(std::string_view text, size_t at) {
    int64_t value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        value = value * 10 + (text[at] - '0');
        if (value > INT32_MAX) value = INT32_MAX;
        ++at;
    }
    return static_cast<int32_t>(value);
}

// The version, read first when it has not been.
LibraryVersion VersionKnown() {
    LibraryVersion version = Unpack(libraryVersion.load());
    if (!Same(version, NotRead)) return version;
    std::lock_guard<std::mutex> lock(readLock);
    if (Same(Unpack(libraryVersion.load()), NotRead)) VersionRead();
    return Unpack(libraryVersion.load());
}

} // namespace

void VersionSeamSet(const VersionSeam &seam) {
    findText.store(seam.findText ? seam.findText : FindLoadedText);
    warn.store(seam.warn ? seam.warn : WarnOnStandardError);
}

void VersionReset() {
    std::lock_guard<std::mutex> lock(readLock);
    findText.store(FindLoadedText);
    warn.store(WarnOnStandardError);
    libraryVersion.store(Pack(NotRead));
}

LibraryVersion VersionCurrent() { return Unpack(libraryVersion.load()); }

LibraryVersion VersionParse(std::string_view text) {
    LibraryVersion version{0, 0};
    size_t dot = text.find('.');
    version.libraryMajor = ReadDigits(text, 0);
    if (dot != std::string_view::npos) version.libraryMinor = ReadDigits(text, dot + 1);
    return version;
}

void VersionRead() {
    std::string text;
    LibraryVersion version = NoVersionInfo;
    switch (findText.load()(&text)) {
    case VersionSource::Missing:
        version = NotFoundVersion;
        break;
    case VersionSource::NoText:
        break;
    case VersionSource::Text:
        version = VersionParse(text);
        break;
    }
    libraryVersion.store(Pack(version));
}

int32_t VersionCheck(int32_t requiredMajor, int32_t requiredMinor, const char *formatName) {
    const LibraryVersion v = VersionKnown();
    if (Same(v, NotRead) || Same(v, NotFoundVersion)) return 0;
    const bool noInfo = Same(v, NoVersionInfo);
    const bool tooOld = noInfo || v.libraryMajor < requiredMajor ||
                        (v.libraryMajor == requiredMajor && v.libraryMinor < requiredMinor);
    if (!tooOld) return 0;

    char phrase[64];
    if (noInfo)
        std::snprintf(phrase, sizeof phrase, "has no version information");
    else
        std::snprintf(phrase, sizeof phrase, "is version %d.%d", v.libraryMajor, v.libraryMinor);
    char message[1024];
    std::snprintf(message, sizeof message,
                  "Couldn't load file driver for %s files.\n"
                  "It requires a ZIDEZEZ library of version %d.%d or newer.\n"
                  "The loaded version of ZIDEZEZ %s.\n"
                  "You may receive this warning for other file drivers also.",
                  formatName ? formatName : "", requiredMajor, requiredMinor, phrase);
    warn.load()(WarningCaption, message);
    return ERR_OLD_LIBRARY;
}

} // namespace zorare
