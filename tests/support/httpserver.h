// A small HTTP/1.1 server on 127.0.0.1 for tests of internet streams: serves
// named byte files with persistent connections, answers single byte ranges
// (or ignores them, on request), follows a redirect table, counts requests.
#ifndef ZORARE_TEST_HTTPSERVER_H
#define ZORARE_TEST_HTTPSERVER_H

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "loopback.h"

class HttpServer {
public:
    enum class Ranges {
        Honour,        // 206 with "bytes FIRST-LAST/TOTAL"
        Ignore,        // always the whole body with 200
        WithoutTotal,  // 206 with "bytes FIRST-LAST/*"
    };

    // Listens on an ephemeral port of 127.0.0.1 until destroyed.
    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    int port() const { return connections_.port(); }
    // "http://127.0.0.1:PORT" followed by path.
    std::string Url(const std::string &path) const;

    void Put(const std::string &path, const std::string &bytes);
    // Answers path with status and a Location header.
    void Redirect(const std::string &path, const std::string &location, int status = 302);
    void SetRanges(Ranges ranges);

    // Requests answered so far, and how many of them asked for a range.
    int Requests() const { return requests_; }
    int RangeRequests() const { return rangeRequests_; }
    // The request lines and headers of the last request, as received.
    std::string LastRequest();

private:
    void Serve(int fd);
    bool Answer(int fd, const std::string &request);

    std::atomic<int> requests_{0};
    std::atomic<int> rangeRequests_{0};
    std::mutex lock_;
    std::map<std::string, std::string> files_;
    std::map<std::string, std::pair<int, std::string>> redirects_;
    Ranges ranges_ = Ranges::Honour;
    std::string lastRequest_;
    LoopbackServer connections_; // last: stops before the rest goes
};

#endif
