// Sockets on the loopback address for the test servers.
#ifndef ZORARE_TEST_LOOPBACK_H
#define ZORARE_TEST_LOOPBACK_H

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A listening TCP socket on an ephemeral port of 127.0.0.1; its descriptor,
// with the port stored through port. Throws when it cannot listen.
int ListenLoopback(int &port);
// Sends all size bytes; false when the peer went away.
bool SendAll(int fd, const void *data, size_t size);

// Accepts connections on 127.0.0.1 and serves each on a thread of its own
// with serve(fd), which must not close fd. Destruction stops accepting, shuts
// every open connection down and waits for the threads.
class LoopbackServer {
public:
    explicit LoopbackServer(std::function<void(int fd)> serve);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;
    int port() const { return port_; }

private:
    void AcceptLoop();

    std::function<void(int)> serve_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex lock_;
    std::vector<int> connections_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

#endif
