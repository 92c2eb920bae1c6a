// The test HTTP server: requests of one connection answered in turn.

#include "httpserver.h"

#include "loopback.h"

#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>

namespace {

// Answers HTTP requests from a table of files and a table of redirects. Serve gathers bytes until
// a blank line ends the headers, then hands that block to Answer and goes on with whatever is left
// in pending. Answer picks the status and body under the lock and sends them after releasing it.
// The setters take the same lock, so tests can change files, redirects and range handling while
// connections are open.
constexpr size_t RequestMax = 16 * 1024;

// The value of header name (without regard to case), if present.
std::optional<std::string> Header(const std::string &request, const std::string &name) {
    // Starting at the first CRLF skips the request line. Each header line must still have its own
    // CRLF, which Serve keeps when it cuts the request.
    size_t at = request.find("\r\n");
    while (at != std::string::npos && at + 2 < request.size()) {
        size_t start = at + 2;
        size_t end = request.find("\r\n", start);
        if (end == std::string::npos) break;
        std::string line = request.substr(start, end - start);
        // The colon must stand right after the name, so looking for Range does not match a longer
        // name that begins with it.
        if (line.size() > name.size() && line[name.size()] == ':' &&
            strncasecmp(line.c_str(), name.c_str(), name.size()) == 0) {
            size_t value = line.find_first_not_of(' ', name.size() + 1);
            return value == std::string::npos ? std::string() : line.substr(value);
        }
        at = end;
    }
    return std::nullopt;
}

bool ToNumber(const std::string &text, size_t &value) {
    if (text.empty()) return false;
    // from_chars takes no sign or leading space for an unsigned value and reports overflow;
    // comparing end rejects trailing characters.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// A single range "bytes=A-B", "bytes=A-" or "bytes=-N" over size bytes:
// false when it does not parse; first > last when it cannot be satisfied.
bool ParseRange(const std::string &value, size_t size, size_t &first, size_t &last) {
    if (value.rfind("bytes=", 0) != 0 || value.find(',') != std::string::npos) return false;
    std::string rangeText = value.substr(6);
    size_t dash = rangeText.find('-');
    if (dash == std::string::npos) return false;
    std::string a = rangeText.substr(0, dash), b = rangeText.substr(dash + 1);
    size_t n;
    // A suffix range counts from the end: over 100 bytes, bytes=-10 gives 90 to 99. The min makes
    // a suffix longer than the file cover all of it.
    if (a.empty()) {
        if (!ToNumber(b, n)) return false;
        first = size - std::min(n, size);
        last = size - 1;
    } else {
        if (!ToNumber(a, first)) return false;
        last = size - 1;
        if (!b.empty()) {
            // A reversed range such as 50-20 counts as not parsed, so Answer sends the whole file
            // with 200, not a 416.
            if (!ToNumber(b, n) || n < first) return false;
            last = std::min(n, size - 1);
        }
    }
    // For an empty file size - 1 has wrapped around above; this replaces both bounds before they
    // are used. Over 100 bytes, bytes=100- also ends here as 1 and 0.
    if (size == 0 || first >= size) {
        first = 1;
        last = 0;
    }
    return true;
}

} // namespace

HttpServer::HttpServer() : connections_([this](int fd) { Serve(fd); }) {}

HttpServer::~HttpServer() = default;

std::string HttpServer::Url(const std::string &path) const {
    return "http://127.0.0.1:" + std::to_string(port()) + path;
}

void HttpServer::Put(const std::string &path, const std::string &bytes) {
    std::lock_guard<std::mutex> guard(lock_);
    files_[path] = bytes;
}

void HttpServer::Redirect(const std::string &path, const std::string &location, int status) {
    std::lock_guard<std::mutex> guard(lock_);
    redirects_[path] = {status, location};
}

void HttpServer::SetRanges(Ranges ranges) {
    std::lock_guard<std::mutex> guard(lock_);
    ranges_ = ranges;
}

std::string HttpServer::LastRequest() {
    std::lock_guard<std::mutex> guard(lock_);
    return lastRequest_;
}

void HttpServer::Serve(int fd) {
    std::string pending;
    char buffer[4096];
    for (;;) {
        size_t end;
        while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
            if (pending.size() > RequestMax) return;
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            pending.append(buffer, size_t(n));
        }
        // Keeps the CRLF of the last header line, which Header needs to find its end, and drops
        // only the blank line.
        std::string request = pending.substr(0, end + 2);
        pending.erase(0, end + 4);
        if (!Answer(fd, request)) return;
    }
}

bool HttpServer::Answer(int fd, const std::string &request) {
    // Counted before anything is sent, so a client holding the reply already sees it in Requests.
    ++requests_;
    std::string line = request.substr(0, request.find("\r\n"));
    // The path lies between the first and last space: GET /a.pdf HTTP/1.1 has them at 3 and 10,
    // giving six characters from 4. With fewer than two spaces the path is empty.
    size_t s1 = line.find(' '), s2 = line.rfind(' ');
    std::string method = line.substr(0, s1);
    std::string path = (s1 != std::string::npos && s2 > s1) ? line.substr(s1 + 1, s2 - s1 - 1) : "";
    auto range = Header(request, "Range");
    if (range) ++rangeRequests_;
    const bool keepAlive = Header(request, "Connection").value_or("") != "close";

    std::string status, headers, body;
    {
        // The body is copied within this block, so sending below needs no lock. A redirect wins
        // over a file stored under the same path.
        std::lock_guard<std::mutex> guard(lock_);
        lastRequest_ = request;
        auto redirect = redirects_.find(path);
        auto file = files_.find(path);
        if (redirect != redirects_.end()) {
            status = std::to_string(redirect->second.first) + " Moved";
            headers = "Location: " + redirect->second.second + "\r\n";
        } else if (file == files_.end()) {
            status = "404 Not Found";
            body = "not found\n";
        } else {
            const std::string &bytes = file->second;
            size_t first, last;
            // first and last are set only when ParseRange returns true, so they must not be read
            // in the 200 branch.
            if (range && ranges_ != Ranges::Ignore && ParseRange(*range, bytes.size(), first, last)) {
                if (first > last) {
                    status = "416 Range Not Satisfiable";
                    headers = "Content-Range: bytes */" + std::to_string(bytes.size()) + "\r\n";
                } else {
                    status = "206 Partial Content";
                    std::string total = ranges_ == Ranges::WithoutTotal ? "*" : std::to_string(bytes.size());
                    headers = "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                              total + "\r\n";
                    body = bytes.substr(first, last - first + 1);
                }
            } else {
                status = "200 OK";
                body = bytes;
            }
            if (ranges_ != Ranges::Ignore) headers += "Accept-Ranges: bytes\r\n";
        }
    }
    // Content-Length is written even for an empty body, as a client on a persistent connection
    // needs it to find the next response. HEAD gets the length of the body it is not sent.
    std::string head = "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
                       "\r\nContent-Type: application/pdf\r\n" + (keepAlive ? "" : "Connection: close\r\n") + "\r\n";
    if (!SendAll(fd, head.data(), head.size())) return false;
    if (method != "HEAD" && !SendAll(fd, body.data(), body.size())) return false;
    return keepAlive;
}
