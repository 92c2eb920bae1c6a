// The tool's buffered local-file I/O table.

#include "hostio.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>


namespace {

// Carries out a driver's file calls on local files, through the function table that HostIoTable
// fills. A path must first go through HostIoRegister, since create, open and remove accept only
// the names it hands out. Small writes gather in the stream's buffer until a flush, while large
// ones go to the file at once, copied inside the kernel when their bytes lie in a MappedInput.
// Reads flush that buffer first and serve small requests from a cached block. Streams, names,
// mapped inputs and remembered errors share one HostState behind one lock.
constexpr size_t BufferSize = size_t(1) << 18;
// Writes from this size on go straight to the file: the page data, which
// needs no gathering and would only be copied.
constexpr size_t DirectWrite = size_t(1) << 14;
// Reads below this size are served from one cached block: the driver reads
// its cross-reference entries 20 bytes at a time and its object windows a
// few hundred bytes each, close together.
constexpr size_t ReadBlock = size_t(1) << 12;
constexpr int64_t MaxPosition = 0x7FFFFFFF; // the driver's offsets are 32-bit

// The buffer holds one unbroken run of bytes not yet in the file. It and a valid cache never exist
// together: HostWrite voids the cache before it stores bytes, and HostRead flushes before it fills
// the cache.
struct HostStream {
    bool open = false;
    bool writable = false;
    int fd = -1;
    // Kept here and passed to pread and pwrite, so the descriptor's own offset plays no part.
    int64_t position = 0;    // where the next transfer goes
    int64_t size = 0;        // the file's size, buffered bytes included
    int64_t bufferStart = 0; // file offset of buffer[0]
    std::vector<uint8_t> buffer;
    int64_t cacheStart = 0; // file offset of cache[0]
    size_t cacheLength = 0; // bytes of cache that hold the file's
    std::vector<uint8_t> cache;
};

// A mapped input file (MappedInput).
struct Source {
    const uint8_t *data;
    uint64_t size;
    // Borrowed from the MappedInput, which closes it; copy_file_range needs a descriptor, not an
    // address.
    int fd;
};

struct HostState {
    std::mutex lock;
    std::vector<Source> sources;
    // A stream's handle is its index here, so entries are marked closed and never erased.
    std::vector<HostStream> streams;
    std::map<std::string, std::string> names;
    int nextName = 1;
    int32_t firstError = 0;
    int openErrno = 0; // why the last open or create failed, for the message
};

// The state is never deleted, so static objects destroyed at exit can still use it.
HostState &State() {
    static HostState *state = new HostState;
    return *state;
}

// The default I/O entries' table.
int32_t StatusFromErrno(int err, int32_t fallback) { return ZorAreSystemErrorStatus(err, fallback); }

// Keeps only the first failure until HostIoTakeError collects it, so later errors that follow from
// it do not hide the cause.
int32_t Fail(HostState &s, int32_t status) {
    if (s.firstError == 0) s.firstError = status;
    return status;
}

HostStream *Find(HostState &s, int32_t stream) {
    if (stream < 0 || size_t(stream) >= s.streams.size() || !s.streams[size_t(stream)].open) return nullptr;
    return &s.streams[size_t(stream)];
}

// Repeats pwrite until all bytes are out, since one call may write fewer than asked. The caller
// must hold the offset itself; the descriptor's is left alone.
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

// Fills block with up to size bytes from offset: the bytes read, or a status.
int32_t ReadAt(int fd, std::vector<uint8_t> &block, size_t size, int64_t offset) {
    block.resize(size);
    size_t done = 0;
    while (done < size) {
        ssize_t n = pread(fd, block.data() + done, size - done, offset + int64_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return StatusFromErrno(errno, ERR_READ);
        // The end of the file is no error: the count comes back shorter than size, and the block's
        // remaining bytes are not file data.
        if (n == 0) break;
        done += size_t(n);
    }
    return int32_t(done);
}

// Writes buffer (at bufferStart, ending where data begins, or empty) and
// then count bytes of data at offset.
int32_t WriteGathered(int fd, const std::vector<uint8_t> &buffer, int64_t bufferStart, const uint8_t *data,
                      size_t count, int64_t offset) {
    // Without gathered bytes bufferStart may be stale, so only offset is used.
    if (buffer.empty()) return WriteAll(fd, data, count, offset);
    iovec parts[2] = {{const_cast<uint8_t *>(buffer.data()), buffer.size()}, {const_cast<uint8_t *>(data), count}};
    ssize_t n = pwritev(fd, parts, 2, bufferStart);
    if (n < 0 && errno != EINTR) return StatusFromErrno(errno, ERR_WRITE);
    // An interrupted call wrote nothing, so everything is left to the WriteAll calls below.
    size_t done = n < 0 ? 0 : size_t(n);
    if (done < buffer.size()) {
        int32_t status = WriteAll(fd, buffer.data() + done, buffer.size() - done, bufferStart + int64_t(done));
        if (status < 0) return status;
        done = buffer.size();
    }
    // From here done counts bytes of data alone. With 300 buffered bytes, 20000 of data and 5300
    // written, done becomes 5000, and the last 15000 go to offset + 5000.
    done -= buffer.size();
    return WriteAll(fd, data + done, count - done, offset + int64_t(done));
}

// Copies count bytes of a mapped input (they begin at offset in it) to the
// stream's file at position, in the kernel; pwrite from the mapping where
// the file systems cannot (its pages are then dropped again).
int32_t CopyFromSource(const Source &source, uint64_t offset, int fd, size_t count, int64_t position) {
    size_t done = 0;
    while (done < count) {
        // The offsets are worked out anew from done in each round; passing them explicitly leaves
        // both descriptors' own positions untouched.
        loff_t in = loff_t(offset + done), out = loff_t(position) + loff_t(done);
        ssize_t n = copy_file_range(source.fd, &in, fd, &out, count - done, 0);
        if (n < 0 && errno == EINTR) continue;
        // Falls back only while nothing has been copied, because the fallback writes the whole
        // range from its beginning. The same errors after a partial copy are reported as failures.
        if (n < 0 && done == 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
            int32_t status = WriteAll(fd, source.data + offset, count, position);
            uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
            // madvise needs an address on a page boundary, so the start is rounded down. With
            // 4096-byte pages, 0x5123 becomes 0x5000, and the length grows by 0x123 to match.
            uintptr_t start = uintptr_t(source.data + offset) & ~(page - 1);
            madvise(reinterpret_cast<void *>(start), uintptr_t(source.data + offset + count) - start, MADV_DONTNEED);
            return status;
        }
        if (n < 0) return StatusFromErrno(errno, ERR_WRITE);
        if (n == 0) return ERR_READ; // the input file became shorter
        done += size_t(n);
    }
    return 0;
}

// Finds the mapping that holds the whole range; one that only partly overlaps does not count.
// Testing count against the size first keeps the subtraction from wrapping: in a mapping of 100
// bytes, 30 bytes may begin at 70 at the latest.
const Source *FindSource(const HostState &s, const uint8_t *bytes, size_t count) {
    for (const Source &source : s.sources)
        if (bytes >= source.data && count <= source.size && size_t(bytes - source.data) <= source.size - count)
            return &source;
    return nullptr;
}

// The buffer is emptied even when the write fails, so those bytes are not tried again; the failure
// is returned and also remembered for HostIoTakeError.
int32_t Flush(HostState &s, HostStream &m) {
    if (m.buffer.empty()) return 0;
    int32_t status = WriteAll(m.fd, m.buffer.data(), m.buffer.size(), m.bufferStart);
    m.buffer.clear();
    return status < 0 ? Fail(s, status) : 0;
}

// Takes over fd and reuses the first closed slot: with handles 0, 1 and 2 given out and 1 closed,
// the next stream gets 1. A handle kept after its close may therefore reach another file.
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

// A null name is looked up as an empty one. The pointer leads into the map, so it is good only
// while the caller holds the lock.
const std::string *Resolve(HostState &s, const char *name) {
    auto it = s.names.find(name ? name : "");
    return it == s.names.end() ? nullptr : &it->second;
}

int32_t HostCreate(const char *name, int32_t, int32_t, const char *, int32_t mode) {
    HostState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    const std::string *path = Resolve(s, name);
    if (!path) return Fail(s, ERR_NOT_FOUND);
    // A file already there is emptied only when it holds something: ext4
    // takes the truncation of even an empty file as a replacement and then
    // writes the whole new document out at close.
    int flags = O_RDWR | O_CREAT | O_CLOEXEC | ((mode & CREATE_NEW_ONLY) ? O_EXCL : 0);
    // Opened for reading too, since HostRead may be called on a created stream. The 0444 mode
    // binds later opens, not this descriptor, which stays writable.
    int fd = ::open(path->c_str(), flags, (mode & CREATE_READ_ONLY) ? 0444 : 0666);
    if (fd < 0) {
        s.openErrno = errno;
        return Fail(s, StatusFromErrno(errno, ERR_CREATE));
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || (st.st_size > 0 && ftruncate(fd, 0) != 0)) {
        // The status is taken before close, which may change errno.
        int32_t status = StatusFromErrno(errno, ERR_CREATE);
        ::close(fd);
        return Fail(s, status);
    }
    return AddStream(s, fd, true, 0);
}

int32_t HostRemove(const char *name, int32_t) {
    HostState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    const std::string *path = Resolve(s, name);
    if (!path) return ERR_NOT_FOUND;
    return ::unlink(path->c_str()) == 0 ? 0 : StatusFromErrno(errno, ERR_DELETE);
}

// Failures here go back to the caller without being recorded as the first error, unlike those of
// HostCreate; only errno is kept, for HostIoTakeOpenErrno.
int32_t HostOpen(const char *name, int32_t, int32_t, const char *, int32_t mode) {
    HostState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    const std::string *path = Resolve(s, name);
    if (!path) return ERR_NOT_FOUND;
    bool writable = (mode & MODE_ACCESS_MASK) != 0;
    int fd = ::open(path->c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) {
        s.openErrno = errno;
        return StatusFromErrno(errno, ERR_OPEN);
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MaxPosition) {
        // open itself succeeded, so the reason is made up for the message: EISDIR for a directory,
        // EFBIG for a file past the 32-bit limit.
        s.openErrno = S_ISDIR(st.st_mode) ? EISDIR : st.st_size > MaxPosition ? EFBIG : EINVAL;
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
    // Buffered bytes must go out while the descriptor is still open. The slot is freed whatever
    // happens, and a flush error takes precedence over one from close.
    int32_t status = Flush(s, *m);
    if (::close(m->fd) != 0 && status == 0) status = Fail(s, StatusFromErrno(errno, ERR_CLOSE));
    *m = HostStream{};
    return status;
}

// Chooses between gathering and writing at once. position and size advance only on success, so a
// failed write leaves them as they were.
int32_t HostWrite(int32_t stream, const void *bytes, int32_t count) {
    HostState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    HostStream *m = Find(s, stream);
    if (!m) return Fail(s, ERR_BAD_HANDLE);
    if (!m->writable) return Fail(s, ERR_ACCESS);
    if (count < 0) return Fail(s, ERR_BAD_PARAMETER);
    if (m->position + count > MaxPosition) return Fail(s, ERR_WRITE); // past what a 32-bit offset reaches
    auto *data = static_cast<const uint8_t *>(bytes);
    // The buffer can grow only at its end, so a write elsewhere, as after a seek, first flushes
    // it.
    bool follows = m->position == m->bufferStart + int64_t(m->buffer.size());
    bool direct = size_t(count) >= DirectWrite;
    // A direct write that follows on is not flushed here, so that WriteGathered can send buffer
    // and data together. A small one flushes when it would overfill: 262000 bytes held plus 200
    // exceed 262144.
    if (!follows || (!direct && m->buffer.size() + size_t(count) > BufferSize)) {
        int32_t status = Flush(s, *m);
        if (status < 0) return status;
    }
    m->cacheLength = 0;
    if (direct) {
        int32_t status = 0;
        if (const Source *source = FindSource(s, data, size_t(count))) {
            // The kernel copy bypasses the buffer, so the bytes gathered before it are written
            // first.
            status = Flush(s, *m);
            if (status == 0)
                status = CopyFromSource(*source, uint64_t(data - source->data), m->fd, size_t(count), m->position);
        } else {
            // The gathered texts before the data and the data in one call.
            status = WriteGathered(m->fd, m->buffer, m->bufferStart, data, size_t(count), m->position);
            m->buffer.clear();
        }
        if (status < 0) return Fail(s, status);
    } else {
        if (m->buffer.empty()) {
            m->buffer.reserve(BufferSize);
            // Only an empty buffer may get a new start; bytes already held would otherwise land at
            // the wrong offset.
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
    // pread sees only what is in the file, so gathered writes must reach it first.
    int32_t status = Flush(s, *m);
    if (status < 0) return status;
    auto *out = static_cast<uint8_t *>(buffer);
    if (size_t(count) < ReadBlock) {
        int64_t end = m->cacheStart + int64_t(m->cacheLength);
        // The cache must cover the whole request. With a block at 0 to 4096, 20 bytes at 4090
        // would end at 4110, so a new block is read from 4090.
        if (m->position < m->cacheStart || m->position + count > end) {
            int32_t got = ReadAt(m->fd, m->cache, ReadBlock, m->position);
            if (got < 0) return got;
            m->cacheStart = m->position;
            m->cacheLength = size_t(got);
            end = m->position + got;
        }
        // Near the end of the file fewer bytes come back: 20 asked at 990 of a 1000-byte file give
        // 10, and at or past the end 0.
        int32_t n = int32_t(std::min<int64_t>(count, std::max<int64_t>(0, end - m->position)));
        std::memcpy(out, m->cache.data() + (m->position - m->cacheStart), size_t(n));
        m->position += n;
        return n;
    }
    // Requests of a block or more skip the cache and go right into the caller's memory. position
    // advances with each piece, so it stays right if a later pread fails.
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

// Only moves position; nothing is flushed, as HostWrite and HostRead do that when needed. Seeking
// past the end of the file is allowed, up to MaxPosition.
int32_t HostSeek(int32_t stream, int32_t offset, int32_t origin) {
    HostState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    HostStream *m = Find(s, stream);
    if (!m) return ERR_BAD_HANDLE;
    // The stream's size counts buffered bytes, so a seek from the end is right before a flush. An
    // unknown origin gives -1 and is refused.
    int64_t base = origin == ORIGIN_START     ? 0
                   : origin == ORIGIN_CURRENT ? m->position
                   : origin == ORIGIN_END     ? m->size
                                              : -1;
    if (base < 0) return ERR_BAD_PARAMETER;
    int64_t target = base + offset;
    if (target < 0 || target > MaxPosition) return ERR_SEEK;
    m->position = target;
    return int32_t(target);
}

} // namespace

MappedInput::~MappedInput() {
    if (data_) {
        HostState &s = State();
        {
            std::lock_guard<std::mutex> guard(s.lock);
            // The entry goes before the unmapping. Otherwise new memory at the same address could
            // be taken for this input, and the wrong file's bytes copied.
            std::erase_if(s.sources, [&](const Source &source) { return source.data == data_; });
        }
        munmap(const_cast<uint8_t *>(data_), size_t(size_));
    }
    if (fd_ >= 0) ::close(fd_);
}

bool MappedInput::Open(const std::string &path, std::string &error) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd_ < 0 || fstat(fd_, &st) != 0) {
        error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "not a regular file";
        return false;
    }
    size_ = uint64_t(st.st_size);
    // mmap refuses a length of zero, so an empty file counts as open with no mapping and is never
    // listed as a source.
    if (size_ == 0) return true;
    void *map = mmap(nullptr, size_t(size_), PROT_READ, MAP_SHARED, fd_, 0);
    if (map == MAP_FAILED) {
        error = std::string("cannot map: ") + std::strerror(errno);
        size_ = 0;
        return false;
    }
    data_ = static_cast<const uint8_t *>(map);
    HostState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // Listing the range lets HostWrite recognise data that points into it; the destructor takes it
    // off again.
    s.sources.push_back({data_, size_, fd_});
    return true;
}

// All n bytes or false. The range is tested by subtraction, since offset + n could wrap; a file
// that has become shorter than size ends in false as well.
bool ReadWhole(int fd, uint64_t size, uint64_t offset, void *out, size_t n) {
    if (offset > size || n > size - offset) return false;
    size_t done = 0;
    while (done < n) {
        ssize_t got = pread(fd, static_cast<uint8_t *>(out) + done, n - done, off_t(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += size_t(got);
    }
    return true;
}

bool MappedInput::ReadAt(uint64_t offset, void *out, size_t n) const { return ReadWhole(fd_, size_, offset, out, n); }

// Rounds the start down to its page, so neighbouring bytes on the first and last pages are dropped
// too. The mapping stays valid: a later access reads those pages in again.
void ForgetMappedPages(const uint8_t *bytes, size_t count) {
    if (!bytes || count == 0) return;
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t start = uintptr_t(bytes) & ~(page - 1);
    madvise(reinterpret_cast<void *>(start), uintptr_t(bytes + count) - start, MADV_DONTNEED);
}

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
    // The counter only goes up, so a name that was forgotten is not handed out again for another
    // path.
    std::string name = "zorare-file-" + std::to_string(s.nextName++);
    s.names[name] = path;
    return name;
}

// Streams already open are unaffected, because they work by descriptor and not by name.
void HostIoForget(const std::string &name) {
    HostState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.names.erase(name);
}

// Taking the value also clears it, so an old reason cannot be reported for a later failure; 0
// means none is waiting.
int HostIoTakeOpenErrno() {
    HostState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    int err = s.openErrno;
    s.openErrno = 0;
    return err;
}

// Clearing the status lets Fail record the next first error; without that, an old one would hide
// it.
int32_t HostIoTakeError() {
    HostState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    int32_t status = s.firstError;
    s.firstError = 0;
    return status;
}
