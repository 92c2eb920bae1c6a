// Internet streams through libcurl, loaded at run time. HTTP reads are served
// from a small cache of blocks fetched with range requests; a server that
// ignores ranges, and every FTP address, is read whole into memory.

#define CURL_DISABLE_TYPECHECK    // calls go through looked-up pointers
#define CURL_DISABLE_DEPRECATION  // the protocol bit masks serve libcurl before 7.85
#include <curl/curl.h>

#include "iolimits.h"
#include "netlibrary.h"
#include "tamnet.h"
#include "zorare.h"

#include <dlfcn.h>
#include <strings.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <vector>

namespace zorare {

namespace {

constexpr char Protocols[] = "http,https,ftp";
constexpr long ProtocolMask = CURLPROTO_HTTP | CURLPROTO_HTTPS | CURLPROTO_FTP;

// Guards dlopen/dlclose with libcurl's global init and cleanup, which older
// libcurl versions do not make thread-safe, and the library name.
std::mutex loadLock;
struct LibraryName {
    char text[NetLibraryNameBytes];
};
constexpr LibraryName DefaultLibraryName() {
    LibraryName name{};
    for (size_t i = 0; DefaultNetLibrary[i] != '\0'; ++i) name.text[i] = DefaultNetLibrary[i];
    return name;
}
LibraryName libraryName = DefaultLibraryName();

} // namespace

struct NetLibrary {
    void *module;
    decltype(&curl_global_init) globalInit;
    decltype(&curl_global_cleanup) globalCleanup;
    decltype(&curl_easy_init) easyInit;
    decltype(&curl_easy_setopt) easySetopt;
    decltype(&curl_easy_perform) easyPerform;
    decltype(&curl_easy_strerror) easyStrerror;
    decltype(&curl_easy_getinfo) easyGetinfo;
    decltype(&curl_easy_cleanup) easyCleanup;
    decltype(&curl_url) urlNew;
    decltype(&curl_url_set) urlSet;
    decltype(&curl_url_get) urlGet;
    decltype(&curl_url_cleanup) urlCleanup;
    decltype(&curl_free) free;
};

// Members of NetStream, and so, like it, outside the anonymous namespace.
struct NetCacheBlock {
    std::unique_ptr<uint8_t[]> bytes; // NetBlockBytes bytes once used
    int64_t start = -1;               // -1: holds nothing
    int32_t length = 0;
    uint64_t lastUse = 0;
};

// What the response being received has said so far.
struct NetAnswer {
    int status = 0;
    bool rangeSeen = false; // Content-Range named first and last byte
    int64_t first = -1;
    int64_t last = -1;
    int64_t total = -1; // -1: not given, or "*"
    int64_t contentLength = -1;
    NetCacheBlock *into = nullptr; // where 206 bytes go
    int64_t received = 0;
};

namespace {

enum class Got { Block, Whole, Empty, NoTotal, Failed };

} // namespace

struct NetStream {
    NetLibrary *library = nullptr;
    CURL *easy = nullptr;
    bool http = false;
    bool whole = false; // the body is held in `body`
    int64_t size = -1;  // unknown until the first answer
    int64_t position = 0;
    std::vector<uint8_t> body;
    NetCacheBlock cache[NetCacheBlocks];
    uint64_t useClock = 0;
    NetAnswer answer;
    char url[NameBufferBytes] = {};
    char error[CURL_ERROR_SIZE] = {}; // libcurl's words for the last request
    CURLcode result = CURLE_OK;       // and its result
};

namespace {

// Why the last NetOpen of this thread failed: libcurl's message or the HTTP
// status; empty when it did not fail, or failed for no reason a host can use.
thread_local char lastFailure[NetFailureBytes];


bool Bind(NetLibrary *l) {
    void *m = l->module;
    return FindSymbol(m, "curl_global_init", l->globalInit) &&
           FindSymbol(m, "curl_global_cleanup", l->globalCleanup) && FindSymbol(m, "curl_easy_init", l->easyInit) &&
           FindSymbol(m, "curl_easy_setopt", l->easySetopt) && FindSymbol(m, "curl_easy_perform", l->easyPerform) &&
           FindSymbol(m, "curl_easy_strerror", l->easyStrerror) &&
           FindSymbol(m, "curl_easy_getinfo", l->easyGetinfo) &&
           FindSymbol(m, "curl_easy_cleanup", l->easyCleanup) && FindSymbol(m, "curl_url", l->urlNew) &&
           FindSymbol(m, "curl_url_set", l->urlSet) && FindSymbol(m, "curl_url_get", l->urlGet) &&
           FindSymbol(m, "curl_url_cleanup", l->urlCleanup) && FindSymbol(m, "curl_free", l->free);
}

bool StartsNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

void SkipSpaces(std::string_view &text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
}

// Takes the decimal number at the start of text; false when there is none
// or it does not fit.
bool TakeNumber(std::string_view &text, int64_t &value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || value < 0) return false;
    text.remove_prefix(size_t(end - text.data()));
    return true;
}

bool TakeChar(std::string_view &text, char c) {
    if (text.empty() || text.front() != c) return false;
    text.remove_prefix(1);
    return true;
}

// "bytes FIRST-LAST/TOTAL", "bytes */TOTAL", "bytes FIRST-LAST/*".
void ParseContentRange(std::string_view value, NetAnswer &a) {
    SkipSpaces(value);
    if (!StartsNoCase(value, "bytes")) return;
    value.remove_prefix(5);
    SkipSpaces(value);
    if (!TakeChar(value, '*')) {
        int64_t first, last;
        if (!TakeNumber(value, first) || !TakeChar(value, '-') || !TakeNumber(value, last) || last < first) return;
        a.first = first;
        a.last = last;
        a.rangeSeen = true;
    }
    if (!TakeChar(value, '/')) return;
    int64_t total;
    if (TakeNumber(value, total)) a.total = total;
}

size_t OnHeader(char *data, size_t size, size_t count, void *user) {
    auto *s = static_cast<NetStream *>(user);
    const size_t bytes = size * count;
    if (!s->http) return bytes;
    std::string_view line(data, bytes);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    NetAnswer &a = s->answer;
    if (StartsNoCase(line, "HTTP/")) {
        // A new response (after a redirect, say): forget the last one's headers.
        a.status = 0;
        a.rangeSeen = false;
        a.first = a.last = a.total = a.contentLength = -1;
        size_t space = line.find(' ');
        if (space != std::string_view::npos) {
            std::string_view rest = line.substr(space + 1);
            int64_t status;
            if (TakeNumber(rest, status) && status < 1000) a.status = int(status);
        }
    } else if (StartsNoCase(line, "content-range:")) {
        ParseContentRange(line.substr(14), a);
    } else if (StartsNoCase(line, "content-length:")) {
        std::string_view value = line.substr(15);
        SkipSpaces(value);
        int64_t length;
        if (TakeNumber(value, length)) a.contentLength = length;
    }
    return bytes;
}

// Appends to the whole body, within the 32-bit positions; false to abort.
bool AppendWhole(NetStream *s, const char *data, size_t bytes) {
    const int64_t expected = s->answer.contentLength;
    if (expected > MaxStreamPosition || bytes > size_t(MaxStreamPosition) - s->body.size()) return false;
    try {
        if (s->body.empty() && expected > 0) s->body.reserve(size_t(expected));
        s->body.insert(s->body.end(), data, data + bytes);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

// Returning fewer bytes than given makes libcurl abort the transfer.
size_t OnBody(char *data, size_t size, size_t count, void *user) {
    auto *s = static_cast<NetStream *>(user);
    const size_t bytes = size * count;
    if (!s->http) return AppendWhole(s, data, bytes) ? bytes : 0;
    NetAnswer &a = s->answer;
    if (a.status == 200) return AppendWhole(s, data, bytes) ? bytes : 0;
    if (a.status == 206) {
        if (!a.into || bytes > size_t(NetBlockBytes - a.received)) return 0;
        std::memcpy(a.into->bytes.get() + a.received, data, bytes);
        a.received += int64_t(bytes);
        return bytes;
    }
    if ((a.status >= 100 && a.status < 200) || (a.status >= 300 && a.status < 400)) return bytes; // not the final answer
    return 0;
}

bool Configure(NetStream *s) {
    NetLibrary *l = s->library;
    CURL *e = s->easy;
    auto set = [&](CURLoption option, auto value) { return l->easySetopt(e, option, value) == CURLE_OK; };
    // Only the protocols the names allow, with HTTPS for redirects; a libcurl
    // that cannot be restricted is not used.
    bool restricted = set(CURLOPT_PROTOCOLS_STR, Protocols) && set(CURLOPT_REDIR_PROTOCOLS_STR, Protocols);
    if (!restricted) restricted = set(CURLOPT_PROTOCOLS, ProtocolMask) && set(CURLOPT_REDIR_PROTOCOLS, ProtocolMask);
    return restricted && set(CURLOPT_URL, s->url) && set(CURLOPT_NOSIGNAL, 1L) &&
           set(CURLOPT_ERRORBUFFER, static_cast<char *>(s->error)) &&
           set(CURLOPT_FOLLOWLOCATION, 1L) && set(CURLOPT_MAXREDIRS, NetMaxRedirects) &&
           set(CURLOPT_CONNECTTIMEOUT, NetConnectSeconds) && set(CURLOPT_LOW_SPEED_LIMIT, 1L) &&
           set(CURLOPT_LOW_SPEED_TIME, NetStallSeconds) && set(CURLOPT_USERAGENT, "TamFile") &&
           set(CURLOPT_HEADERFUNCTION, static_cast<curl_write_callback>(OnHeader)) &&
           set(CURLOPT_HEADERDATA, static_cast<void *>(s)) &&
           set(CURLOPT_WRITEFUNCTION, static_cast<curl_write_callback>(OnBody)) &&
           set(CURLOPT_WRITEDATA, static_cast<void *>(s));
}

// Runs one request for range ("FIRST-LAST"), or for the whole body when
// range is null; 206 bytes go to into. True when libcurl reports success.
bool Perform(NetStream *s, const char *range, NetCacheBlock *into) {
    s->answer = NetAnswer{};
    s->answer.into = into;
    s->body.clear();
    if (s->library->easySetopt(s->easy, CURLOPT_RANGE, range) != CURLE_OK) return false;
    s->error[0] = '\0';
    s->result = s->library->easyPerform(s->easy);
    return s->result == CURLE_OK;
}

// Keeps why the stream's first request failed: an HTTP error status (whose
// body libcurl was told not to keep), else libcurl's message.
void KeepFailure(const NetStream *s) {
    if (s->answer.status >= 400)
        std::snprintf(lastFailure, sizeof lastFailure, "HTTP status %d", s->answer.status);
    else if (s->result != CURLE_OK)
        std::snprintf(lastFailure, sizeof lastFailure, "%s", s->error[0] ? s->error : s->library->easyStrerror(s->result));
}

// Takes a complete 200 body as the whole document.
Got TakeWhole(NetStream *s) {
    const auto length = int64_t(s->body.size());
    if (s->size >= 0 && length != s->size) return Got::Failed; // the document changed under us
    s->size = length;
    s->whole = true;
    for (NetCacheBlock &block : s->cache) block = NetCacheBlock{};
    return Got::Whole;
}

Got FetchWhole(NetStream *s) {
    const bool ok = Perform(s, nullptr, nullptr);
    if (!ok || (s->http && s->answer.status != 200)) return Got::Failed;
    return TakeWhole(s);
}

NetCacheBlock *Victim(NetStream *s) {
    NetCacheBlock *victim = &s->cache[0];
    for (NetCacheBlock &block : s->cache) {
        if (block.start < 0) return &block;
        if (block.lastUse < victim->lastUse) victim = &block;
    }
    return victim;
}

// Fetches the block that begins at start (a multiple of NetBlockBytes).
Got FetchBlock(NetStream *s, int64_t start) {
    NetCacheBlock *slot = Victim(s);
    if (!slot->bytes) slot->bytes.reset(new (std::nothrow) uint8_t[NetBlockBytes]);
    if (!slot->bytes) return Got::Failed;
    slot->start = -1;
    int64_t last = start + NetBlockBytes - 1;
    if (s->size >= 0) last = std::min(last, s->size - 1);
    char range[48];
    std::snprintf(range, sizeof range, "%lld-%lld", static_cast<long long>(start), static_cast<long long>(last));
    const bool ok = Perform(s, range, slot);
    const NetAnswer &a = s->answer;
    if (a.status == 200) return ok ? TakeWhole(s) : Got::Failed;
    if (a.status == 416 && s->size < 0 && start == 0 && a.total == 0) {
        s->size = 0; // an empty document: no byte can be asked for
        return Got::Empty;
    }
    if (!ok || a.status != 206 || !a.rangeSeen || a.first != start || a.received != a.last - a.first + 1)
        return Got::Failed;
    if (a.total < 0) return s->size < 0 ? Got::NoTotal : Got::Failed;
    if (s->size < 0) {
        if (a.total > MaxStreamPosition) return Got::Failed;
        s->size = a.total;
    }
    if (a.total != s->size || a.last != std::min(start + NetBlockBytes, s->size) - 1) return Got::Failed;
    slot->start = start;
    slot->length = int32_t(a.received);
    slot->lastUse = ++s->useClock;
    return Got::Block;
}

NetCacheBlock *Cached(NetStream *s, int64_t at) {
    for (NetCacheBlock &block : s->cache) {
        if (block.start >= 0 && at >= block.start && at < block.start + block.length) {
            block.lastUse = ++s->useClock;
            return &block;
        }
    }
    return nullptr;
}

// Later requests go straight to where redirects led.
void KeepEffectiveUrl(NetStream *s) {
    char *effective = nullptr;
    if (s->library->easyGetinfo(s->easy, CURLINFO_EFFECTIVE_URL, &effective) != CURLE_OK || !effective) return;
    const size_t length = std::strlen(effective);
    if (length >= NameBufferBytes || std::strcmp(effective, s->url) == 0) return;
    std::memcpy(s->url, effective, length + 1);
    s->library->easySetopt(s->easy, CURLOPT_URL, s->url);
}

// The first request: learns the size, and whether the server honours ranges.
// A failure keeps its reason for NetLastFailure.
bool Start(NetStream *s) {
    if (!s->http) return FetchWhole(s) == Got::Whole;
    switch (FetchBlock(s, 0)) {
    case Got::Block:
    case Got::Whole:
    case Got::Empty:
        break;
    case Got::NoTotal:
        // Ranges without a total size: seeks from the end need the size.
        if (FetchWhole(s) != Got::Whole) return false;
        break;
    case Got::Failed:
        return false;
    }
    KeepEffectiveUrl(s);
    return true;
}

} // namespace

bool NetIsInternetName(const char *text) {
    return text && (strncasecmp(text, "http:", 5) == 0 || strncasecmp(text, "ftp:", 4) == 0);
}

bool NetSetLibraryName(const char *name) {
    if (!name) name = DefaultNetLibrary;
    const size_t length = std::strlen(name);
    if (length >= NetLibraryNameBytes) return false;
    std::lock_guard<std::mutex> guard(loadLock);
    std::memcpy(libraryName.text, name, length + 1);
    return true;
}

NetLibrary *NetLibraryLoad() {
    std::lock_guard<std::mutex> guard(loadLock);
    // Never unmapped: libcurl's TLS libraries keep thread-local state and
    // exit handlers that must outlive its last stream (a process that
    // unloads them can crash at exit, as LeakSanitizer's scan showed).
    void *module = dlopen(libraryName.text, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!module) return nullptr;
    auto *library = new (std::nothrow) NetLibrary{};
    if (library) library->module = module;
    if (!library || !Bind(library) || library->globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        delete library;
        dlclose(module);
        return nullptr;
    }
    return library;
}

void NetLibraryUnload(NetLibrary *library) {
    if (!library) return;
    std::lock_guard<std::mutex> guard(loadLock);
    library->globalCleanup(); // counted inside libcurl: the last one cleans up
    dlclose(library->module);
    delete library;
}

bool NetCombine(NetLibrary *library, const char *base, const char *name, char *address, size_t size) {
    if (!library || !name || !address || size == 0) return false;
    CURLU *url = library->urlNew();
    if (!url) return false;
    // Spaces in names are sent encoded.
    const unsigned flags = CURLU_ALLOW_SPACE | CURLU_URLENCODE;
    // Only an internet base serves as one; a relative name resolves against it.
    bool ok = true;
    if (NetIsInternetName(base)) ok = library->urlSet(url, CURLUPART_URL, base, flags) == CURLUE_OK;
    ok = ok && library->urlSet(url, CURLUPART_URL, name, flags) == CURLUE_OK;
    char *combined = nullptr;
    ok = ok && library->urlGet(url, CURLUPART_URL, &combined, 0) == CURLUE_OK && combined;
    if (ok) {
        const size_t length = std::strlen(combined);
        ok = length < size;
        if (ok) std::memcpy(address, combined, length + 1);
    }
    if (combined) library->free(combined);
    library->urlCleanup(url);
    return ok;
}

void NetForgetFailure() { lastFailure[0] = '\0'; }

const char *NetLastFailure() { return lastFailure; }

NetStream *NetOpen(NetLibrary *library, const char *address) {
    if (!library || !address) return nullptr;
    const size_t length = std::strlen(address);
    if (length >= NameBufferBytes) return nullptr;
    auto *s = new (std::nothrow) NetStream;
    if (!s) return nullptr;
    s->library = library;
    s->http = strncasecmp(address, "http:", 5) == 0;
    std::memcpy(s->url, address, length + 1);
    s->easy = library->easyInit();
    if (!s->easy || !Configure(s) || !Start(s)) {
        KeepFailure(s);
        NetClose(s);
        return nullptr;
    }
    return s;
}

int32_t NetRead(NetStream *s, void *buffer, int32_t count) {
    if (!s || count < 0 || (count > 0 && !buffer)) return -1;
    if (count == 0 || s->position >= s->size) return 0;
    const int64_t want = std::min<int64_t>(count, s->size - s->position);
    auto *out = static_cast<uint8_t *>(buffer);
    int64_t done = 0;
    while (done < want) {
        const int64_t at = s->position + done;
        if (s->whole) {
            std::memcpy(out + done, s->body.data() + at, size_t(want - done));
            done = want;
            break;
        }
        NetCacheBlock *block = Cached(s, at);
        if (!block) {
            const Got got = FetchBlock(s, at - at % NetBlockBytes);
            if (got == Got::Whole) continue;
            if (got != Got::Block || !(block = Cached(s, at))) return -1; // the place stays
        }
        const int64_t n = std::min(want - done, block->start + block->length - at);
        std::memcpy(out + done, block->bytes.get() + (at - block->start), size_t(n));
        done += n;
    }
    s->position += done;
    return int32_t(done);
}

int32_t NetSeek(NetStream *s, int32_t offset, int32_t origin) {
    if (!s) return -1;
    // Any other origin counts from the start.
    const int64_t base = origin == ORIGIN_CURRENT ? s->position : origin == ORIGIN_END ? s->size : 0;
    const int64_t target = base + offset;
    if (target < 0 || target > MaxStreamPosition) return -1;
    s->position = target;
    return int32_t(target);
}

void NetClose(NetStream *s) {
    if (!s) return;
    if (s->easy) s->library->easyCleanup(s->easy);
    delete s;
}

} // namespace zorare
