// The in-memory I/O table.

#include "memio.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace {

// Stands in for a file system within the process: the functions of the I/O table work on named
// byte vectors, while the test-side functions fill, inspect and reset the same state. A stream is
// a numbered slot with its own position and a shared hold on a file's bytes, so it keeps working
// after the name is removed or replaced. The I/O calls take the lock, may be made to fail by the
// armed fault, and log their outcome. The small helpers that receive the state expect the lock to
// be held already.
struct MemStream {
    std::shared_ptr<std::vector<uint8_t>> data;
    int64_t position = 0;
    bool open = false;
};

struct MemState {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<std::vector<uint8_t>>> files;
    // A stream's number is its index here. Closed slots stay in place, so the numbers of open
    // streams never shift.
    std::vector<MemStream> streams;
    std::vector<MemCallRecord> log;
    bool logging = true;
    MemCall faultCall = MemCall::Any;
    int faultAt = 0;
    int faultSeen = 0;
    int32_t faultStatus = 0;
    bool faultShort = false;
};

// The state is never destroyed, so calls made while static objects are torn down at exit still
// find it.
MemState &State() {
    static MemState *state = new MemState;
    return *state;
}

// Counts a call against the armed fault; true when this call must fail.
bool Faulted(MemState &s, MemCall call) {
    if (s.faultAt <= 0) return false;
    if (s.faultCall != MemCall::Any && s.faultCall != call) return false;
    // Only calls of the armed kind get this far. With faultAt 3 two of them pass and the third
    // fails; the fault is then disarmed, so the fourth passes again.
    if (++s.faultSeen != s.faultAt) return false;
    s.faultAt = 0;
    return true;
}

// Returns result unchanged, so that a caller can log and return in one statement.
int32_t Log(MemState &s, MemCall call, int32_t stream, int32_t a, int32_t b, int32_t result) {
    if (s.logging) s.log.push_back({call, stream, a, b, result});
    return result;
}

// The pointer leads into the streams vector, so it must not be kept across AddStream, which may
// move the elements.
MemStream *Find(MemState &s, int32_t stream) {
    if (stream < 0 || size_t(stream) >= s.streams.size() || !s.streams[size_t(stream)].open) return nullptr;
    return &s.streams[size_t(stream)];
}

int32_t AddStream(MemState &s, std::shared_ptr<std::vector<uint8_t>> data) {
    // The lowest closed slot is used again: if 0 is closed while 1 is open, the next stream gets
    // number 0.
    for (size_t i = 0; i < s.streams.size(); ++i) {
        if (!s.streams[i].open) {
            s.streams[i] = MemStream{std::move(data), 0, true};
            return int32_t(i);
        }
    }
    s.streams.push_back(MemStream{std::move(data), 0, true});
    return int32_t(s.streams.size() - 1);
}

int32_t MemCreate(const char *name, int32_t, int32_t, const char *, int32_t) {
    MemState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // A failed create returns before the map is touched, so a file of that name keeps its
    // contents.
    if (Faulted(s, MemCall::Create)) return Log(s, MemCall::Create, -1, 0, 0, s.faultStatus);
    auto data = std::make_shared<std::vector<uint8_t>>();
    // The name gets a new, empty vector. Streams open on the former contents go on using the old
    // one.
    s.files[name ? name : ""] = data;
    return Log(s, MemCall::Create, -1, 0, 0, AddStream(s, data));
}

int32_t MemRemove(const char *name, int32_t) {
    MemState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (Faulted(s, MemCall::Remove)) return Log(s, MemCall::Remove, -1, 0, 0, s.faultStatus);
    // Only the name is dropped; the bytes last as long as a stream holds them.
    return Log(s, MemCall::Remove, -1, 0, 0, s.files.erase(name ? name : "") ? 0 : ERR_NOT_FOUND);
}

int32_t MemOpen(const char *name, int32_t, int32_t, const char *, int32_t) {
    MemState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (Faulted(s, MemCall::Open)) return Log(s, MemCall::Open, -1, 0, 0, s.faultStatus);
    auto it = s.files.find(name ? name : "");
    if (it == s.files.end()) return Log(s, MemCall::Open, -1, 0, 0, ERR_OPEN);
    // The stream shares the file's vector, so what one stream writes is seen by others open on the
    // same contents.
    return Log(s, MemCall::Open, -1, 0, 0, AddStream(s, it->second));
}

int32_t MemClose(int32_t stream) {
    MemState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    MemStream *m = Find(s, stream);
    // An unknown stream is refused before Faulted is asked, so such a call does not count towards
    // the fault.
    if (!m) return Log(s, MemCall::Close, stream, 0, 0, ERR_BAD_HANDLE);
    if (Faulted(s, MemCall::Close)) {
        m->open = false; // the stream is gone either way, as with POSIX close
        m->data.reset();
        return Log(s, MemCall::Close, stream, 0, 0, s.faultStatus);
    }
    m->open = false;
    m->data.reset();
    return Log(s, MemCall::Close, stream, 0, 0, 0);
}

int32_t MemWrite(int32_t stream, const void *bytes, int32_t count) {
    MemState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    MemStream *m = Find(s, stream);
    if (!m) return Log(s, MemCall::Write, stream, count, 0, ERR_BAD_HANDLE);
    if (count < 0) return Log(s, MemCall::Write, stream, count, 0, ERR_BAD_PARAMETER);
    int32_t n = count;
    int32_t result = 0;
    if (Faulted(s, MemCall::Write)) {
        result = s.faultStatus;
        // A short write of 7 bytes stores 3 and moves the position by 3, though the call reports
        // failure.
        n = s.faultShort ? count / 2 : 0;
    }
    auto &data = *m->data;
    // The position may lie past the end after a seek. Writing 2 bytes at position 10 of a 4-byte
    // file makes it 12 bytes long, with bytes 4 to 9 zero.
    if (size_t(m->position) + size_t(n) > data.size()) data.resize(size_t(m->position) + size_t(n));
    if (n > 0) std::copy_n(static_cast<const uint8_t *>(bytes), n, data.begin() + m->position);
    m->position += n;
    // Success is 0, not the number of bytes as in MemRead.
    return Log(s, MemCall::Write, stream, count, 0, result);
}

int32_t MemRead(int32_t stream, void *buffer, int32_t count) {
    MemState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    MemStream *m = Find(s, stream);
    if (!m) return Log(s, MemCall::Read, stream, count, 0, ERR_BAD_HANDLE);
    if (Faulted(s, MemCall::Read)) return Log(s, MemCall::Read, stream, count, 0, s.faultStatus);
    if (count < 0) return Log(s, MemCall::Read, stream, count, 0, ERR_BAD_PARAMETER);
    auto &data = *m->data;
    int64_t left = int64_t(data.size()) - m->position;
    // Reading stops at the end of the file: at position 8 of 10 bytes, a request for 5 gives 2. At
    // or past the end it gives 0.
    int32_t n = left <= 0 ? 0 : int32_t(std::min<int64_t>(left, count));
    if (n > 0) std::copy_n(data.begin() + m->position, n, static_cast<uint8_t *>(buffer));
    m->position += n;
    return Log(s, MemCall::Read, stream, count, 0, n);
}

int32_t MemSeek(int32_t stream, int32_t offset, int32_t origin) {
    MemState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    MemStream *m = Find(s, stream);
    if (!m) return Log(s, MemCall::Seek, stream, offset, origin, ERR_BAD_HANDLE);
    if (Faulted(s, MemCall::Seek)) return Log(s, MemCall::Seek, stream, offset, origin, s.faultStatus);
    // An unknown origin gets the file size as base here, but the next check rejects it before the
    // base is used.
    int64_t base = origin == ORIGIN_START ? 0 : origin == ORIGIN_CURRENT ? m->position : int64_t(m->data->size());
    if (origin != ORIGIN_START && origin != ORIGIN_CURRENT && origin != ORIGIN_END)
        return Log(s, MemCall::Seek, stream, offset, origin, ERR_BAD_PARAMETER);
    int64_t target = base + offset;
    // The new position is also the return value, so it must fit in a non-negative int32_t.
    // Positions past the end of the file are allowed.
    if (target < 0 || target > 0x7FFFFFFF) return Log(s, MemCall::Seek, stream, offset, origin, ERR_SEEK);
    m->position = target;
    return Log(s, MemCall::Seek, stream, offset, origin, int32_t(target));
}

} // namespace

// The table carries no state of its own: tables from separate calls reach the same files and
// streams.
IOFns MemIOFns() {
    IOFns io{};
    io.header = 2;
    io.create = MemCreate;
    io.remove = MemRemove;
    io.open = MemOpen;
    io.close = MemClose;
    io.write = MemWrite;
    io.read = MemRead;
    io.seek = MemSeek;
    return io;
}

void MemPut(const std::string &name, const std::vector<uint8_t> &bytes) {
    MemState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // The bytes go into a new vector, so streams already open on this name keep the former
    // contents.
    s.files[name] = std::make_shared<std::vector<uint8_t>>(bytes);
}

void MemPut(const std::string &name, const std::string &bytes) {
    // No lock is taken here, because the other overload takes it and the mutex is not recursive.
    MemPut(name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

bool MemExists(const std::string &name) {
    MemState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.files.count(name) != 0;
}

std::vector<uint8_t> MemGet(const std::string &name) {
    MemState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.files.find(name);
    // A missing file gives the same empty result as an empty one; MemExists tells them apart.
    return it == s.files.end() ? std::vector<uint8_t>{} : *it->second;
}

std::string MemGetText(const std::string &name) {
    auto bytes = MemGet(name);
    return std::string(bytes.begin(), bytes.end());
}

void MemRemoveAll() {
    MemState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // Open streams are not closed and still hold their bytes.
    s.files.clear();
}

void MemSetLogging(bool on) {
    MemState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.logging = on;
}

void MemResetLog() {
    MemState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.log.clear();
}

std::vector<MemCallRecord> MemLog() {
    MemState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.log;
}

int MemCount(MemCall call) {
    MemState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // Counts logged records, so failed calls are included and calls made with logging off are not.
    int n = 0;
    for (const auto &r : s.log)
        if (call == MemCall::Any || r.call == call) ++n;
    return n;
}

void MemFailAt(MemCall call, int k, int32_t status, bool shortWrite) {
    MemState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.faultCall = call;
    s.faultAt = k;
    // Counting restarts, so k is relative to this call, and any fault armed earlier is replaced.
    s.faultSeen = 0;
    s.faultStatus = status;
    s.faultShort = shortWrite;
}

int MemOpenStreams() {
    MemState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    int n = 0;
    for (const auto &m : s.streams)
        if (m.open) ++n;
    return n;
}
