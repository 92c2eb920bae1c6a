// A small passive-mode FTP server on 127.0.0.1 for tests of internet streams:
// anonymous login and binary retrieval of named byte files.
#ifndef ZORARE_TEST_FTPSERVER_H
#define ZORARE_TEST_FTPSERVER_H

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "loopback.h"

class FtpServer {
public:
    FtpServer();
    ~FtpServer();
    FtpServer(const FtpServer &) = delete;
    FtpServer &operator=(const FtpServer &) = delete;

    int port() const { return connections_.port(); }
    // "ftp://127.0.0.1:PORT" followed by path.
    std::string Url(const std::string &path) const;
    // path is absolute: "/doc.pdf", "/dir/doc.pdf".
    void Put(const std::string &path, const std::string &bytes);
    // Files sent so far.
    int Retrievals() const { return retrievals_; }

private:
    void Serve(int fd);

    std::atomic<int> retrievals_{0};
    std::mutex lock_;
    std::map<std::string, std::string> files_;
    LoopbackServer connections_; // last: stops before the rest goes
};

#endif
