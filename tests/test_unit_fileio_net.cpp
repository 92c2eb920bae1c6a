// Internet streams of the default I/O entries, against an HTTP/1.1 server on
// 127.0.0.1: reads and seeks as the PDF reader makes them, with and without
// range support, combined addresses, refusals, and the missing library.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fileio/tamfilen.h"
#include "fileio/tamnet.h"
#include "ftpserver.h"
#include "httpserver.h"
#include "support.h"

// The driver's inner parts, linked in directly.
using namespace zorare;

namespace {

// Bytes that differ at every place, so a read from the wrong offset shows.
std::string DocumentBytes(size_t size, uint32_t seed = 1) {
    std::string bytes(size, '\0');
    for (auto &c : bytes) {
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 23);
    }
    return bytes;
}

class InternetStream : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("no_proxy", "127.0.0.1", 1); // the test server is never behind a proxy
        setenv("NO_PROXY", "127.0.0.1", 1);
        TamFileDefaults(&io);
    }

    int32_t Open(const std::string &name, const char *base = nullptr) {
        return io.open(name.c_str(), FORMAT_PDF, 0, base, MODE_READ);
    }

    // Reads count bytes at offset (from origin 0) and compares them with doc.
    void ExpectRead(int32_t s, const std::string &doc, int64_t offset, int32_t count) {
        ASSERT_EQ(io.seek(s, int32_t(offset), 0), offset);
        std::string got(size_t(count), '\0');
        int32_t n = io.read(s, got.data(), count);
        const size_t expected = offset >= int64_t(doc.size()) ? 0 : std::min(size_t(count), doc.size() - size_t(offset));
        ASSERT_EQ(n, int32_t(expected)) << "read of " << count << " at " << offset;
        if (expected > 0) {
            EXPECT_TRUE(got.compare(0, expected, doc, size_t(offset), expected) == 0) << "bytes at " << offset;
        }
    }

    IOFns io{};
    HttpServer server;
};

TEST_F(InternetStream, ReadsAndSeeksAsTheReaderMakesThem) {
    struct Case {
        const char *scheme;
        HttpServer::Ranges ranges;
        int maxRequests; // the reads below must not cost one request each
    };
    const Case cases[] = {
        {"http://", HttpServer::Ranges::Honour, 10},       // blocks fetched by range
        {"HTTP://", HttpServer::Ranges::Honour, 10},       // the name in capitals
        {"Http://", HttpServer::Ranges::Ignore, 1},        // the whole body, held in memory
        {"hTTp://", HttpServer::Ranges::WithoutTotal, 2},  // no size in the range answer: whole body
    };
    const std::string doc = DocumentBytes(300000);
    server.Put("/doc.pdf", doc);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scheme);
        server.SetRanges(c.ranges);
        const int before = server.Requests();
        const std::string name = c.scheme + server.Url("/doc.pdf").substr(7);
        int32_t s = Open(name);
        ASSERT_GE(s, 0);
        // The reader's way: the end, the last 100 bytes, cross-reference
        // entries near the end, then windows at objects from the start on.
        EXPECT_EQ(io.seek(s, 0, 2), int32_t(doc.size()));
        EXPECT_EQ(io.seek(s, -100, 2), int32_t(doc.size()) - 100);
        ExpectRead(s, doc, int64_t(doc.size()) - 100, 100);
        for (int i = 0; i < 40; ++i) ExpectRead(s, doc, 299000 + 20 * i, 20);
        for (int64_t at = 9; at < int64_t(doc.size()) - 300; at += 4099) ExpectRead(s, doc, at, 255);
        ExpectRead(s, doc, 65536 - 10, 255);          // across a block boundary
        ExpectRead(s, doc, int64_t(doc.size()) - 10, 255); // a short read at the end
        ExpectRead(s, doc, int64_t(doc.size()), 255);  // at the end: 0
        ExpectRead(s, doc, int64_t(doc.size()) + 5, 1); // beyond it: 0
        EXPECT_LE(server.Requests() - before, c.maxRequests);

        // Seeks from the current place, and failed seeks that leave the place.
        EXPECT_EQ(io.seek(s, 1000, 0), 1000);
        EXPECT_EQ(io.seek(s, 24, 1), 1024);
        EXPECT_EQ(io.seek(s, -2000, 1), -1);
        EXPECT_EQ(io.seek(s, -1, 0), -1);
        EXPECT_EQ(io.seek(s, -300001, 2), -1);
        std::string four(4, '\0');
        EXPECT_EQ(io.read(s, four.data(), 4), 4);
        EXPECT_EQ(four, doc.substr(1024, 4));
        EXPECT_EQ(io.close(s), 0);
    }
}

TEST_F(InternetStream, ScatteredReadsMatchTheDocument) {
    const std::string doc = DocumentBytes(5 * 65536 + 333, 7);
    server.Put("/big.pdf", doc);
    int32_t s = Open(server.Url("/big.pdf"));
    ASSERT_GE(s, 0);
    uint32_t seed = 3;
    for (int i = 0; i < 300; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const int64_t at = int64_t(seed % (doc.size() + 100));
        const int32_t count = int32_t(1 + (seed >> 8) % 70000); // also reads longer than a block
        ExpectRead(s, doc, at, count);
    }
    EXPECT_EQ(io.close(s), 0);
}

TEST_F(InternetStream, BaseAddressCombinesWithTheName) {
    server.Put("/dir/doc.pdf", "in dir");
    server.Put("/top.pdf", "at top");
    server.Put("/dir/my%20doc.pdf", "with space");
    struct Case {
        const char *base; // "@" stands for the server
        const char *name;
        const char *content;
    };
    const Case cases[] = {
        {"@/dir/base.pdf", "doc.pdf", "in dir"},       // relative to the base's folder
        {"@/dir/", "../top.pdf", "at top"},            // up a folder
        {"@/dir/base.pdf", "my doc.pdf", "with space"}, // a space is sent encoded
        {"@/elsewhere/", "@/dir/doc.pdf", "in dir"},   // an absolute name wins
        {"/local/folder", "@/top.pdf", "at top"},      // a local base does not combine
        {"", "@/dir/doc.pdf", "in dir"},               // an empty base
    };
    const std::string here = server.Url("");
    auto expand = [&](const std::string &text) { return text[0] == '@' ? here + text.substr(1) : text; };
    for (const Case &c : cases) {
        const std::string base = expand(c.base), name = expand(c.name);
        int32_t s = Open(name, base.c_str());
        ASSERT_GE(s, 0) << base << " + " << name;
        char bytes[32] = {};
        EXPECT_EQ(io.read(s, bytes, sizeof bytes), int32_t(std::strlen(c.content)));
        EXPECT_STREQ(bytes, c.content) << base << " + " << name;
        EXPECT_EQ(io.close(s), 0);
    }
}

TEST_F(InternetStream, WriteIsRefused) {
    server.Put("/doc.pdf", "%PDF-1.1\n");
    for (int32_t mode : {MODE_READ, MODE_WRITE, MODE_READ_WRITE}) {
        int32_t s = io.open(server.Url("/doc.pdf").c_str(), 0, 0, nullptr, mode);
        ASSERT_GE(s, 0) << "mode " << mode;
        EXPECT_EQ(io.write(s, "x", 1), ERR_ACCESS);
        char bytes[9];
        EXPECT_EQ(io.read(s, bytes, 9), 9) << "reads still work";
        EXPECT_EQ(io.close(s), 0);
    }
}

TEST_F(InternetStream, RedirectsAreFollowedWithinLimits) {
    server.Put("/doc.pdf", DocumentBytes(70000));
    server.Redirect("/old.pdf", "/doc.pdf", 301);
    server.Redirect("/loop", "/loop", 302);
    server.Redirect("/secret", "file:///etc/passwd", 302);
    int32_t s = Open(server.Url("/old.pdf"));
    ASSERT_GE(s, 0);
    EXPECT_EQ(io.seek(s, -10, 2), 70000 - 10);
    char bytes[10];
    EXPECT_EQ(io.read(s, bytes, 10), 10);
    EXPECT_NE(server.LastRequest().find("GET /doc.pdf "), std::string::npos) << "later requests go where it led";
    EXPECT_EQ(io.close(s), 0);
    EXPECT_EQ(Open(server.Url("/loop")), ERR_OPEN) << "a redirect loop ends";
    EXPECT_EQ(Open(server.Url("/secret")), ERR_OPEN) << "no redirect to a local file";
}

TEST_F(InternetStream, FtpAddressesAreReadWhole) {
    FtpServer ftp;
    const std::string doc = DocumentBytes(200000, 11);
    ftp.Put("/dir/doc.pdf", doc);
    struct Case {
        std::string name, base;
    };
    const Case cases[] = {
        {"FtP" + ftp.Url("/dir/doc.pdf").substr(3), ""}, // mixed letter case
        {"doc.pdf", ftp.Url("/dir/")},                   // relative to an FTP base
    };
    int retrievals = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int32_t s = Open(c.name, c.base.c_str());
        ASSERT_GE(s, 0);
        EXPECT_EQ(ftp.Retrievals(), ++retrievals) << "one transfer per stream";
        EXPECT_EQ(io.seek(s, -100, 2), 200000 - 100);
        ExpectRead(s, doc, 200000 - 100, 100);
        for (int64_t at = 5; at < 200000; at += 33333) ExpectRead(s, doc, at, 255);
        EXPECT_EQ(io.seek(s, 10, 0), 10);
        EXPECT_EQ(io.seek(s, 10, 1), 20);
        ExpectRead(s, doc, 20, 20);
        ExpectRead(s, doc, 200000, 20);
        EXPECT_EQ(io.write(s, "x", 1), ERR_ACCESS);
        EXPECT_EQ(io.close(s), 0);
    }
    EXPECT_EQ(ftp.Retrievals(), retrievals) << "reads are served from memory";
    EXPECT_EQ(Open(ftp.Url("/dir/missing.pdf")), ERR_OPEN);
}

TEST_F(InternetStream, UnreachableAddressesFailToOpen) {
    // A port that nothing listens on: bound, then released.
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length), 0);
    const int closedPort = ntohs(address.sin_port);
    close(probe);

    server.Put("/doc.pdf", "x");
    const std::string cases[] = {
        server.Url("/missing.pdf"),                                   // 404
        "http://127.0.0.1:" + std::to_string(closedPort) + "/doc.pdf", // connection refused
        "ftp://127.0.0.1:" + std::to_string(closedPort) + "/doc.pdf",  // likewise over FTP
        "http:",                                                      // no address at all
    };
    for (const std::string &name : cases) EXPECT_EQ(Open(name), ERR_OPEN) << name;
}

TEST_F(InternetStream, EmptyDocument) {
    server.Put("/empty.pdf", "");
    for (auto ranges : {HttpServer::Ranges::Honour, HttpServer::Ranges::Ignore}) {
        server.SetRanges(ranges);
        int32_t s = Open(server.Url("/empty.pdf"));
        ASSERT_GE(s, 0);
        EXPECT_EQ(io.seek(s, 0, 2), 0);
        char byte;
        EXPECT_EQ(io.read(s, &byte, 1), 0);
        EXPECT_EQ(io.close(s), 0);
    }
}

// Without libcurl an "http:" name is just a local name.
TEST_F(InternetStream, WithoutTheLibraryTheNameIsTriedAsALocalFile) {
    struct Restore {
        ~Restore() { NetSetLibraryName(nullptr); }
    } restore;
    ASSERT_TRUE(NetSetLibraryName("libzorare-no-such-curl.so.4"));
    server.Put("/doc.pdf", "remote");
    EXPECT_EQ(Open(server.Url("/doc.pdf")), ERR_OPEN);
    EXPECT_EQ(Open("doc.pdf", server.Url("/").c_str()), ERR_OPEN) << "an internet base alone likewise";
    EXPECT_EQ(server.Requests(), 0);

    // A local file whose name begins with "http:" opens as such.
    TempDir dir;
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    std::filesystem::create_directory("HTTP:");
    WriteText("HTTP:/doc.pdf", "local");
    int32_t s = Open("HTTP:/doc.pdf");
    EXPECT_GE(s, 0);
    if (s >= 0) {
        char bytes[8] = {};
        EXPECT_EQ(io.read(s, bytes, 7), 5);
        EXPECT_STREQ(bytes, "local");
        EXPECT_EQ(io.write(s, "x", 1), ERR_ACCESS) << "a local stream opened for reading";
        EXPECT_EQ(io.close(s), 0);
    }
    std::filesystem::current_path(previous);
}

TEST_F(InternetStream, ManyThreadsOpenReadAndClose) {
    constexpr int Threads = 8, Rounds = 15;
    for (int t = 0; t < Threads; ++t) server.Put("/doc" + std::to_string(t), DocumentBytes(100000, uint32_t(t + 1)));
    std::vector<std::thread> threads;
    std::vector<int> failures(Threads, 0);
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            const std::string doc = DocumentBytes(100000, uint32_t(t + 1));
            const std::string name = server.Url("/doc" + std::to_string(t));
            for (int r = 0; r < Rounds; ++r) {
                int32_t s = io.open(name.c_str(), 0, 0, nullptr, MODE_READ);
                std::string tail(100, '\0');
                bool ok = s >= 0 && io.seek(s, -100, 2) == 99900 && io.read(s, tail.data(), 100) == 100 &&
                          tail == doc.substr(99900) && io.close(s) == 0;
                if (!ok) ++failures[size_t(t)];
            }
        });
    }
    for (auto &thread : threads) thread.join();
    for (int t = 0; t < Threads; ++t) EXPECT_EQ(failures[size_t(t)], 0) << "thread " << t;
}

} // namespace
