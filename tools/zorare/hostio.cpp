// The tool's buffered local-file I/O table.

#include "hostio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace {

constexpr size_t BufferSize = size_t(1) << 18;
constexpr int64_t MaxPosition = 0x7FFFFFFF; // the driver's offsets are 32-bit

struct HostStream {
    bool open = false;
    bool writable = false;
    int fd = -1;
    int64_t position = 0;    // where the next transfer goes
    int64_t size = 0;        // the file's size, buffered bytes included
    int64_t bufferStart = 0; // file offset of buffer[0]
    std::vector<uint8_t> buffer;
};

struct HostState {
    std::mutex lock;
    std::vector<HostStream> streams;
    std::map<std::string, std::string> names;
    int nextName = 1;
    int32_t firstError = 0;
};

HostState &State() {
    static HostState *state = new HostState;
    return *state;
}

int32_t StatusFromErrno(int err, int32_t fallback) {
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return ERR_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
        return ERR_ACCESS;
    case ENOSPC:
    case EDQUOT:
        return ERR_DISK_FULL;
    case EBADF:
        return ERR_BAD_HANDLE;
    case EINVAL:
        return ERR_BAD_PARAMETER;
    default:
        return fallback;
    }
}

int32_t Fail(HostState &s, int32_t status) {
    if (s.firstError == 0) s.firstError = status;
    return status;
}

HostStream *Find(HostState &s, int32_t stream) {
    if (stream < 0 || size_t(stream) >= s.streams.size() || !s.streams[size_t(stream)].open) return nullptr;
    return &s.streams[size_t(stream)];
}

int32_t WriteAll(int fd, const uint8_t *bytes, size_t count, int64_t offset) {
    while (count > 0) {
        ssize_t n = pwrite(fd, bytes, count, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return StatusFromErrno(errno, ERR_WRITE);
        if (n == 0) return ERR_DISK_FULL;
        bytes += n;
        count -= size_t(n);
        offset += n;
    }
    return 0;
}

int32_t Flush(HostState &s, HostStream &m) {
    if (m.buffer.empty()) return 0;
    int32_t status = WriteAll(m.fd, m.buffer.data(), m.buffer.size(), m.bufferStart);
    m.buffer.clear();
    return status < 0 ? Fail(s, status) : 0;
}

int32_t AddStream(HostState &s, int fd, bool writable, int64_t size) {
    HostStream m;
    m.open = true;
    m.fd = fd;
    m.writable = writable;
    m.size = size;
    for (size_t i = 0; i < s.streams.size(); ++i) {
        if (!s.streams[i].open) {
            s.streams[i] = std::move(m);
            return int32_t(i);
        }
    }
    s.streams.push_back(std::move(m));
    return int32_t(s.streams.size() - 1);
}

const std::string *Resolve(HostState &s, const char *name) {
    auto it = s.names.find(name ? name : "");
    return it == s.names.end() ? nullptr : &it->second;
}

int32_t HostCreate(const char *name, int32_t, int32_t, const char *, int32_t mode) {
    HostState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    const std::string *path = Resolve(s, name);
    if (!path) return Fail(s, ERR_NOT_FOUND);
    int flags = O_RDWR | O_CREAT | O_CLOEXEC | ((mode & CREATE_NEW_ONLY) ? O_EXCL : O_TRUNC);
    int fd = ::open(path->c_str(), flags, (mode & CREATE_READ_ONLY) ? 0444 : 0666);
    if (fd < 0) return Fail(s, StatusFromErrno(errno, ERR_CREATE));
    return AddStream(s, fd, true, 0);
}

int32_t HostRemove(const char *name, int32_t) {
    HostState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    const std::string *path = Resolve(s, name);
    if (!path) return ERR_NOT_FOUND;
    return ::unlink(path->c_str()) == 0 ? 0 : StatusFromErrno(errno, ERR_DELETE);
}

int32_t HostOpen(const char *name, int32_t, int32_t, const char *, int32_t mode) {
    HostState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    const std::string *path = Resolve(s, name);
    if (!path) return ERR_NOT_FOUND;
    bool writable = (mode & 3) != 0;
    int fd = ::open(path->c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) return StatusFromErrno(errno, ERR_OPEN);
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MaxPosition) {
        ::close(fd);
        return ERR_OPEN;
    }
    return AddStream(s, fd, writable, st.st_size);
}

int32_t HostClose(int32_t stream) {
    HostState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    HostStream *m = Find(s, stream);
    if (!m) return ERR_BAD_HANDLE;
    int32_t status = Flush(s, *m);
    if (::close(m->fd) != 0 && status == 0) status = Fail(s, StatusFromErrno(errno, ERR_CLOSE));
    *m = HostStream{};
    return status;
}

int32_t HostWrite(int32_t stream, const void *bytes, int32_t count) {
    HostState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    HostStream *m = Find(s, stream);
    if (!m) return Fail(s, ERR_BAD_HANDLE);
    if (!m->writable) return Fail(s, ERR_ACCESS);
    if (count < 0) return Fail(s, ERR_BAD_PARAMETER);
    if (m->position + count > MaxPosition) return Fail(s, ERR_WRITE); // past what a 32-bit offset reaches
    auto *data = static_cast<const uint8_t *>(bytes);
    bool follows = m->position == m->bufferStart + int64_t(m->buffer.size());
    if (!follows || m->buffer.size() + size_t(count) > BufferSize) {
        int32_t status = Flush(s, *m);
        if (status < 0) return status;
    }
    if (size_t(count) >= BufferSize) {
        int32_t status = WriteAll(m->fd, data, size_t(count), m->position);
        if (status < 0) return Fail(s, status);
    } else {
        if (m->buffer.empty()) {
            m->buffer.reserve(BufferSize);
            m->bufferStart = m->position;
        }
        m->buffer.insert(m->buffer.end(), data, data + count);
    }
    m->position += count;
    m->size = std::max(m->size, m->position);
    return 0;
}

int32_t HostRead(int32_t stream, void *buffer, int32_t count) {
    HostState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    HostStream *m = Find(s, stream);
    if (!m) return ERR_BAD_HANDLE;
    if (count < 0) return ERR_BAD_PARAMETER;
    int32_t status = Flush(s, *m);
    if (status < 0) return status;
    auto *out = static_cast<uint8_t *>(buffer);
    int32_t done = 0;
    while (done < count) {
        ssize_t n = pread(m->fd, out + done, size_t(count - done), m->position);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return StatusFromErrno(errno, ERR_READ);
        if (n == 0) break;
        done += int32_t(n);
        m->position += n;
    }
    return done;
}

int32_t HostSeek(int32_t stream, int32_t offset, int32_t origin) {
    HostState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    HostStream *m = Find(s, stream);
    if (!m) return ERR_BAD_HANDLE;
    int64_t base = origin == 0 ? 0 : origin == 1 ? m->position : origin == 2 ? m->size : -1;
    if (base < 0) return ERR_BAD_PARAMETER;
    int64_t target = base + offset;
    if (target < 0 || target > MaxPosition) return ERR_SEEK;
    m->position = target;
    return int32_t(target);
}

} // namespace

IOFns HostIoTable() {
    IOFns io{};
    io.header = 2;
    io.create = HostCreate;
    io.remove = HostRemove;
    io.open = HostOpen;
    io.close = HostClose;
    io.write = HostWrite;
    io.read = HostRead;
    io.seek = HostSeek;
    return io;
}

std::string HostIoRegister(const std::string &path) {
    HostState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    std::string name = "zorare-file-" + std::to_string(s.nextName++);
    s.names[name] = path;
    return name;
}

void HostIoForget(const std::string &name) {
    HostState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.names.erase(name);
}

int32_t HostIoTakeError() {
    HostState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    int32_t status = s.firstError;
    s.firstError = 0;
    return status;
}
