// One small request for the first byte of an address, to learn the HTTP
// status or libcurl's reason for a failure.

#include "netreason.h"

#include <curl/curl.h>

namespace {

size_t Discard(char *, size_t size, size_t count, void *) { return size * count; }

} // namespace

std::string InternetReason(const std::string &address) {
    CURL *curl = curl_easy_init();
    if (!curl) return "";
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_RANGE, "0-0");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 20L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
    CURLcode result = curl_easy_perform(curl);
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK) return std::string(": ") + (error[0] ? error : curl_easy_strerror(result));
    if (code >= 400) return ": HTTP status " + std::to_string(code);
    return "";
}
