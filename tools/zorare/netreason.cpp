// One small request for the first byte of an address, to learn the HTTP
// status or libcurl's reason for a failure. libcurl is loaded here, at run
// time, as the driver loads it: linked into the tool, its thirty libraries
// would be loaded and relocated at every start of every command (about 12 ms,
// more than a whole make of 200 pages).

#include "netreason.h"

#include <curl/curl.h>

#include "../../fileio/netlibrary.h"

namespace {

size_t Discard(char *, size_t size, size_t count, void *) { return size * count; }

struct Curl {
    decltype(&curl_easy_init) init;
    decltype(&curl_easy_setopt) setopt;
    decltype(&curl_easy_perform) perform;
    decltype(&curl_easy_getinfo) getinfo;
    decltype(&curl_easy_cleanup) cleanup;
    decltype(&curl_easy_strerror) strerror;
};

// libcurl's entries, loaded once and kept for the rest of the run; false when
// the library is missing.
bool LoadCurl(Curl &curl) {
    using zorare::FindSymbol;
    void *module = dlopen(zorare::DefaultNetLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!module) return false;
    return FindSymbol(module, "curl_easy_init", curl.init) && FindSymbol(module, "curl_easy_setopt", curl.setopt) &&
           FindSymbol(module, "curl_easy_perform", curl.perform) &&
           FindSymbol(module, "curl_easy_getinfo", curl.getinfo) &&
           FindSymbol(module, "curl_easy_cleanup", curl.cleanup) &&
           FindSymbol(module, "curl_easy_strerror", curl.strerror);
}

} // namespace

std::string InternetReason(const std::string &address) {
    static Curl api{};
    static const bool loaded = LoadCurl(api);
    if (!loaded) return "";
    CURL *curl = api.init();
    if (!curl) return "";
    char error[CURL_ERROR_SIZE] = {};
    api.setopt(curl, CURLOPT_URL, address.c_str());
    api.setopt(curl, CURLOPT_ERRORBUFFER, error);
    api.setopt(curl, CURLOPT_RANGE, "0-0");
    api.setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    api.setopt(curl, CURLOPT_MAXREDIRS, 10L);
    api.setopt(curl, CURLOPT_CONNECTTIMEOUT, 20L);
    api.setopt(curl, CURLOPT_TIMEOUT, 60L);
    api.setopt(curl, CURLOPT_NOSIGNAL, 1L);
    api.setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
    CURLcode result = api.perform(curl);
    long code = 0;
    api.getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    api.cleanup(curl);
    if (result != CURLE_OK) return std::string(": ") + (error[0] ? error : api.strerror(result));
    if (code >= 400) return ": HTTP status " + std::to_string(code);
    return "";
}
