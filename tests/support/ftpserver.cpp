// The test FTP server: one control connection per thread, passive data
// connections (EPSV or PASV), one file per RETR.

#include "ftpserver.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <optional>

namespace {

// Serves stored files to FTP clients by running one command loop for each control connection. Put
// fills a map from absolute path to bytes, and Serve looks names up in it under the same lock.
// EPSV or PASV opens a listening socket that the next RETR uses up, so a client must ask for a new
// data port before each transfer. Replies and file bytes go out through SendAll, and a failed
// reply ends the session.
constexpr size_t LineMax = 4096;
constexpr int DataWaitMs = 10000; // a client that never connects does not hold the thread forever

bool Reply(int fd, const std::string &text) {
    std::string line = text + "\r\n";
    return SendAll(fd, line.data(), line.size());
}

// The next command line without its CRLF; nothing when the client went away.
std::optional<std::string> ReadLine(int fd, std::string &pending) {
    // Bytes after the CRLF stay in pending for the next call, so commands sent together are not
    // lost. The limit is tested before each recv, so pending holds at most 4096 + 1024 bytes.
    size_t end;
    char buffer[1024];
    while ((end = pending.find("\r\n")) == std::string::npos) {
        if (pending.size() > LineMax) return std::nullopt;
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        pending.append(buffer, size_t(n));
    }
    std::string line = pending.substr(0, end);
    pending.erase(0, end + 2);
    return line;
}

// Owns the listening data socket, so leaving Serve by any return closes it. An fd of -1 means no
// port is open, which RETR answers with 425.
struct DataPort {
    int fd = -1;
    ~DataPort() { Close(); }
    void Close() {
        if (fd >= 0) close(fd);
        fd = -1;
    }
};

} // namespace

// connections_ is initialized last, so the map and the lock exist before a connection can call
// Serve.
FtpServer::FtpServer() : connections_([this](int fd) { Serve(fd); }) {}

FtpServer::~FtpServer() = default;

std::string FtpServer::Url(const std::string &path) const {
    return "ftp://127.0.0.1:" + std::to_string(port()) + path;
}

void FtpServer::Put(const std::string &path, const std::string &bytes) {
    std::lock_guard<std::mutex> guard(lock_);
    files_[path] = bytes;
}

void FtpServer::Serve(int fd) {
    std::string pending, folder = "/";
    DataPort data;
    if (!Reply(fd, "220 test server ready")) return;
    // folder always ends in a slash, so a relative name can simply be appended: after CWD dir,
    // doc.pdf becomes /dir/doc.pdf.
    auto resolve = [&](const std::string &name) { return name.rfind('/', 0) == 0 ? name : folder + name; };
    // Returns a copy, so the lock is not held while a slow client takes the bytes.
    auto find = [&](const std::string &name) -> std::optional<std::string> {
        std::lock_guard<std::mutex> guard(lock_);
        auto file = files_.find(resolve(name));
        if (file == files_.end()) return std::nullopt;
        return file->second;
    };
    while (auto line = ReadLine(fd, pending)) {
        std::string command = line->substr(0, line->find(' '));
        std::string argument = command.size() < line->size() ? line->substr(command.size() + 1) : "";
        for (auto &c : command) c = char(std::toupper(static_cast<unsigned char>(c)));
        bool ok = true;
        if (command == "USER") {
            ok = Reply(fd, "331 any password");
        } else if (command == "PASS") {
            ok = Reply(fd, "230 logged in");
        } else if (command == "PWD") {
            ok = Reply(fd, "257 \"" + folder + "\"");
        } else if (command == "CWD") {
            folder = resolve(argument);
            if (folder.back() != '/') folder += '/';
            ok = Reply(fd, "250 ok");
        } else if (command == "TYPE") {
            ok = Reply(fd, "200 ok");
        } else if (command == "EPSV" || command == "PASV") {
            data.Close();
            int port = 0;
            data.fd = ListenLoopback(port);
            // PASV sends the port as two bytes: 50000 goes out as 195,80, since 195 * 256 + 80 =
            // 50000.
            ok = command == "EPSV" ? Reply(fd, "229 Entering Extended Passive Mode (|||" + std::to_string(port) + "|)")
                                   : Reply(fd, "227 Entering Passive Mode (127,0,0,1," + std::to_string(port / 256) +
                                                   "," + std::to_string(port % 256) + ")");
        } else if (command == "SIZE") {
            auto file = find(argument);
            ok = Reply(fd, file ? "213 " + std::to_string(file->size()) : "550 no such file");
        } else if (command == "RETR") {
            auto file = find(argument);
            if (!file) {
                ok = Reply(fd, "550 no such file");
            } else if (data.fd < 0) {
                ok = Reply(fd, "425 no data connection");
            } else {
                ok = Reply(fd, "150 sending");
                pollfd wait{data.fd, POLLIN, 0};
                int peer = poll(&wait, 1, DataWaitMs) == 1 ? accept(data.fd, nullptr, nullptr) : -1;
                // The listener goes after one attempt, even when nobody connected.
                data.Close();
                bool sent = peer >= 0 && SendAll(peer, file->data(), file->size());
                // Closing the data connection tells the client where the file ends, so it comes
                // before the 226.
                if (peer >= 0) close(peer);
                // Counted before the 226, so a client that has read that reply finds its transfer
                // in Retrievals.
                if (sent) ++retrievals_;
                ok = ok && Reply(fd, sent ? "226 done" : "426 transfer failed");
            }
        } else if (command == "QUIT") {
            Reply(fd, "221 bye");
            return;
        } else {
            ok = Reply(fd, "502 not implemented");
        }
        if (!ok) return;
    }
}
