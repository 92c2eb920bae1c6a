// Sockets on the loopback address for the test servers.

#include "loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

int ListenLoopback(int &port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(fd, 64) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        close(fd);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port = ntohs(address.sin_port);
    return fd;
}

bool SendAll(int fd, const void *data, size_t size) {
    auto *p = static_cast<const char *>(data);
    while (size > 0) {
        // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising SIGPIPE,
        // which would end the process.
        ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

LoopbackServer::LoopbackServer(std::function<void(int fd)> serve) : serve_(std::move(serve)) {
    listenFd_ = ListenLoopback(port_);
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

LoopbackServer::~LoopbackServer() {
    stopping_ = true;
    shutdown(listenFd_, SHUT_RDWR); // wakes accept
    acceptor_.join();
    {
        // With the acceptor joined, no connection can be added. The guard ends before the joins
        // below, because a serving thread needs the lock to finish.
        std::lock_guard<std::mutex> guard(lock_);
        for (int fd : connections_) shutdown(fd, SHUT_RDWR);
    }
    for (auto &thread : threads_) thread.join();
    close(listenFd_);
}

void LoopbackServer::AcceptLoop() {
    while (!stopping_) {
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        std::lock_guard<std::mutex> guard(lock_);
        if (stopping_) {
            close(fd);
            return;
        }
        connections_.push_back(fd);
        threads_.emplace_back([this, fd] {
            serve_(fd);
            std::lock_guard<std::mutex> inner(lock_);
            // Leaving the list before the close, under one lock, keeps the destructor from
            // shutting down a descriptor number already reused.
            connections_.erase(std::remove(connections_.begin(), connections_.end(), fd), connections_.end());
            close(fd);
        });
    }
}
