// Default I/O entries over local files (POSIX) and internet addresses. A
// stream value is an index into a process-wide table of stream records; the
// table is guarded, a record is used by one thread at a time.

#include "tamfilen.h"

#include "iolimits.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "tamnet.h"

namespace zorare {

namespace {


// The values are bits: AccessBoth is 1 | 2, so testing for AccessWrite matches both write only and
// read-write.
enum Access : int { AccessRead = 1, AccessWrite = 2, AccessBoth = 3 };

// One open stream, either local with fileHandle set or internet with urlHandle and its library
// set. The record is allocated by create or open, held by its table slot, and deleted by close.
struct StreamRecord {
    int fileHandle = -1;
    NetLibrary *internetLibrary = nullptr;
    NetStream *urlHandle = nullptr; // set exactly for internet streams
    // True while the descriptor is still the read-only one from TamFileOpen; the first write
    // replaces it and clears this once all bytes are stored.
    bool reopenForWrite = false;
    // Kept because the first write opens the file again by name.
    char path[NameBufferBytes] = {};
    int access = AccessRead;
};

std::mutex tableLock;
std::vector<StreamRecord *> streamTable;

// Stores a record in the table; its index, or -1 when the table cannot grow.
int32_t TableAdd(StreamRecord *record) {
    std::lock_guard<std::mutex> guard(tableLock);
    // Slots of closed streams are used again first: with 0, 1 and 2 open, closing 1 makes the next
    // stream 1 again. A stale stream value may therefore reach a different file.
    for (size_t i = 0; i < streamTable.size(); ++i) {
        if (!streamTable[i]) {
            streamTable[i] = record;
            return static_cast<int32_t>(i);
        }
    }
    // An index has to fit a non-negative int32_t, since negative values are error statuses.
    if (streamTable.size() >= 0x7FFFFFFF) return -1;
    // The exception ends here as -1, so that callers can still release the record and its
    // descriptor.
    try {
        streamTable.push_back(record);
    } catch (const std::bad_alloc &) {
        return -1;
    }
    return static_cast<int32_t>(streamTable.size() - 1);
}

// Null for a negative or too large value and for a closed stream alike. The lock covers only the
// lookup; the record is used after it is released.
StreamRecord *TableGet(int32_t stream) {
    std::lock_guard<std::mutex> guard(tableLock);
    if (stream < 0 || size_t(stream) >= streamTable.size()) return nullptr;
    return streamTable[size_t(stream)];
}

// Empties the slot without deleting the record or shrinking the table, so the other streams keep
// their indexes.
void TableRemove(int32_t stream) {
    std::lock_guard<std::mutex> guard(tableLock);
    if (stream >= 0 && size_t(stream) < streamTable.size()) streamTable[size_t(stream)] = nullptr;
}

// The stream is closed before its library is unloaded, as closing still needs the library. A local
// descriptor is not closed here; callers do that themselves.
void ReleaseResources(StreamRecord *record) {
    if (record->urlHandle) NetClose(record->urlHandle);
    if (record->internetLibrary) NetLibraryUnload(record->internetLibrary);
    delete record;
}

bool StartsWithNoCase(const char *text, const char *prefix) {
    return strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

// O_CLOEXEC keeps the descriptor out of programs the host starts.
int OpenFlags(int access) {
    int flags = O_CLOEXEC;
    if (access == AccessBoth) return flags | O_RDWR;
    return flags | (access == AccessWrite ? O_WRONLY : O_RDONLY);
}

// Opens an existing regular file; a descriptor, or -1 with errno set. The
// open does not wait (a FIFO would block it until a writer comes); only
// regular files are kept.
int OpenExisting(const char *path, int access) {
    int fd;
    do {
        fd = ::open(path, OpenFlags(access) | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat st;
    // A directory is reported as EISDIR, and a pipe, socket or device as EINVAL. For a regular
    // file O_NONBLOCK is taken off again, as it was only wanted for the open.
    int err = 0;
    if (fstat(fd, &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        err = errno;
    if (err != 0) {
        ::close(fd);
        // close() may change errno, so the first error is put back for the caller.
        errno = err;
        return -1;
    }
    return fd;
}


} // namespace

// Points the table at the functions of this file. NewHandleOver calls it for each new handle, and
// the host may replace the table later.
void TamFileDefaults(IOFns *io) {
    *io = IOFns{};
    io->header = 2;
    io->create = TamFileCreate;
    io->remove = TamFileRemove;
    io->open = TamFileOpen;
    io->close = TamFileClose;
    io->write = TamFileWrite;
    io->read = TamFileRead;
    io->seek = TamFileSeek;
    io->reserved = nullptr;
}

// Creates a local file and returns its stream. Unlike TamFileOpen it opens with the final access
// at once, so the first write has nothing to reopen.
int32_t TamFileCreate(const char *name, int32_t, int32_t, const char *, int32_t mode) {
    if (!name || std::strlen(name) >= NameBufferBytes) return ERR_OPEN;
    auto *record = new (std::nothrow) StreamRecord;
    if (!record) return ZorAreSystemErrorStatus(ENOMEM, ERR_NO_MEMORY);
    const bool readOnly = (mode & CREATE_READ_ONLY) != 0;
    record->access = readOnly ? AccessRead : AccessBoth;
    std::memcpy(record->path, name, std::strlen(name) + 1);
    // With CREATE_NEW_ONLY an existing file makes the call fail; otherwise its content is cut to
    // nothing.
    int flags = OpenFlags(record->access) | O_CREAT | ((mode & CREATE_NEW_ONLY) ? O_EXCL : O_TRUNC);
    int fd;
    do {
        fd = ::open(name, flags, readOnly ? 0444 : 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Saved first, because deleting the record may change errno.
        int err = errno;
        delete record;
        return ZorAreSystemErrorStatus(err, ERR_CREATE);
    }
    record->fileHandle = fd;
    int32_t stream = TableAdd(record);
    if (stream < 0) {
        ::close(fd);
        ::unlink(name);
        delete record;
        return ERR_NO_MEMORY;
    }
    return stream;
}

int32_t TamFileRemove(const char *name, int32_t) {
    if (!name) return ERR_DELETE;
    if (::unlink(name) != 0) return ZorAreSystemErrorStatus(errno, ERR_DELETE);
    return 0;
}

int32_t TamFileOpen(const char *name, int32_t, int32_t, const char *baseName, int32_t mode) {
    // Done before any return, so that a reason left by an earlier address is not taken for this
    // call's.
    NetForgetFailure();
    if (!name) return ERR_OPEN;
    if (!baseName) baseName = "";
    auto *record = new (std::nothrow) StreamRecord;
    if (!record) return ZorAreSystemErrorStatus(ENOMEM, ERR_NO_MEMORY);
    switch (mode & MODE_ACCESS_MASK) {
    case MODE_READ:
        record->access = AccessRead;
        break;
    case MODE_WRITE:
        record->access = AccessWrite;
        break;
    default:
        record->access = AccessBoth;
        break;
    }
    // The share bits (MODE_SHARE_MASK) have no effect on this platform.
    int openAccess = record->access;
    // Write access is not tried yet, so a file that may only be read still opens in read-write
    // mode; a refusal shows at the first write.
    if (record->access & AccessWrite) {
        // Opened for reading until the first write, which reopens it.
        record->reopenForWrite = true;
        openAccess = AccessRead;
    }
    // Releases the record with its internet parts and gives ERR_OPEN for every cause. It does not
    // close a local descriptor.
    auto fail = [&] {
        ReleaseResources(record);
        return ERR_OPEN;
    };

    char address[NameBufferBytes];
    const char *chosen = name;
    // Either name being an internet address is enough, since a relative name may belong to an
    // internet base. If the library does not load, the name is tried as a local path.
    if (NetIsInternetName(baseName) || NetIsInternetName(name)) {
        record->internetLibrary = NetLibraryLoad();
        if (record->internetLibrary) {
            if (!NetCombine(record->internetLibrary, baseName, name, address, sizeof address)) return fail();
            chosen = address;
        }
    }
    // Tested again because the combined address need not be an internet one. When NetOpen gives no
    // stream, control goes on to the local branch below.
    if (record->internetLibrary && NetIsInternetName(chosen)) {
        record->urlHandle = NetOpen(record->internetLibrary, chosen);
        if (record->urlHandle) {
            if (std::strlen(chosen) >= sizeof record->path) return fail();
            std::memcpy(record->path, chosen, std::strlen(chosen) + 1);
            int32_t stream = TableAdd(record);
            // The record already holds the internet stream, so fail() closes that as well.
            return stream < 0 ? fail() : stream;
        }
    }

    // A local file: the library was only needed for the address.
    NetLibraryUnload(record->internetLibrary);
    // Cleared so that a later fail() or close does not unload the library a second time.
    record->internetLibrary = nullptr;
    // Skips the 7 characters of the prefix, in any letter case, and uses the rest as it stands,
    // without decoding escapes.
    if (StartsWithNoCase(chosen, "file://")) chosen += 7;
    if (!*chosen || std::strlen(chosen) >= sizeof record->path) return fail();
    std::memcpy(record->path, chosen, std::strlen(chosen) + 1);
    record->fileHandle = OpenExisting(record->path, openAccess);
    if (record->fileHandle < 0) return fail();
    int32_t stream = TableAdd(record);
    // fail() leaves the local descriptor alone, so it has to be closed before.
    if (stream < 0) {
        ::close(record->fileHandle);
        return fail();
    }
    return stream;
}

int32_t TamFileClose(int32_t stream) {
    StreamRecord *record = TableGet(stream);
    if (!record) return ERR_BAD_HANDLE;
    if (!record->urlHandle && record->fileHandle >= 0) {
        // close() releases the descriptor even when it reports an error, so
        // the record goes too; the error is still reported.
        int result = ::close(record->fileHandle);
        // Saved before the table and the record are touched, as either step may change errno.
        int err = errno;
        record->fileHandle = -1;
        TableRemove(stream);
        ReleaseResources(record);
        return result == 0 ? 0 : ZorAreSystemErrorStatus(err, ERR_CLOSE);
    }
    // An internet stream: ReleaseResources closes it. The slot is emptied first, so no lookup can
    // return a deleted record.
    TableRemove(stream);
    ReleaseResources(record);
    return 0;
}

// Stores all the bytes or fails: success is 0, not a byte count. Internet streams refuse every
// write.
int32_t TamFileWrite(int32_t stream, const void *bytes, int32_t count) {
    StreamRecord *record = TableGet(stream);
    if (!record) return ERR_BAD_HANDLE;
    if (record->urlHandle) return ERR_ACCESS;
    if (count < 0 || (count > 0 && !bytes)) return ERR_BAD_PARAMETER;
    if (record->reopenForWrite) {
        // The new descriptor would start at 0, so the position is carried over: after reading 100
        // bytes, the first write lands at offset 100.
        off_t position = ::lseek(record->fileHandle, 0, SEEK_CUR);
        if (position < 0) return ZorAreSystemErrorStatus(errno, ERR_SEEK);
        // The old descriptor stays open until a new one exists, so if both attempts fail the
        // stream can still be read.
        int fd = OpenExisting(record->path, record->access);
        bool fellBack = false;
        if (fd < 0) {
            // Keep reading possible: the saved access becomes read only.
            record->access = AccessRead;
            fd = OpenExisting(record->path, AccessRead);
            if (fd < 0) return ZorAreSystemErrorStatus(errno, ERR_OPEN);
            fellBack = true;
        }
        ::close(record->fileHandle);
        record->fileHandle = fd;
        if (::lseek(fd, position, SEEK_SET) < 0) return ZorAreSystemErrorStatus(errno, ERR_SEEK);
        // Reported only after the position is restored, so reading can go on from the same place.
        if (fellBack) return ERR_WRITE;
    }
    const auto *p = static_cast<const unsigned char *>(bytes);
    int32_t done = 0;
    while (done < count) {
        ssize_t n = ::write(record->fileHandle, p + done, size_t(count - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            // Any error after part of the data was stored counts as a full disk: 1000 of 4096
            // bytes written and then a failure gives ERR_DISK_FULL, with the file position already
            // 1000 further.
            if (done > 0) return ERR_DISK_FULL;
            // A descriptor opened for reading refuses writes with EBADF: that is access denied.
            return ZorAreSystemErrorStatus(errno == EBADF ? EACCES : errno, ERR_WRITE);
        }
        if (n == 0) return ERR_DISK_FULL;
        done += static_cast<int32_t>(n);
    }
    record->reopenForWrite = false;
    return 0;
}

// Repeats until count bytes are there or the file ends, so a short result is no error: asking for
// 4096 with 1000 left returns 1000, and the next call returns 0.
int32_t TamFileRead(int32_t stream, void *buffer, int32_t count) {
    StreamRecord *record = TableGet(stream);
    if (!record) return ERR_BAD_HANDLE;
    if (count < 0 || (count > 0 && !buffer)) return ERR_BAD_PARAMETER;
    if (record->urlHandle) return NetRead(record->urlHandle, buffer, count);
    auto *p = static_cast<unsigned char *>(buffer);
    int32_t done = 0;
    while (done < count) {
        ssize_t n = ::read(record->fileHandle, p + done, size_t(count - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            // Bytes already read are handed over first; an error that persists shows up in the
            // next call, which has nothing to return.
            if (done > 0) break;
            return ZorAreSystemErrorStatus(errno == EBADF ? EACCES : errno, ERR_READ);
        }
        if (n == 0) break;
        done += static_cast<int32_t>(n);
    }
    return done;
}

// Works out the target position itself and then moves with SEEK_SET, so the range is checked
// before anything moves. Returns the new position.
int32_t TamFileSeek(int32_t stream, int32_t offset, int32_t origin) {
    StreamRecord *record = TableGet(stream);
    if (!record) return ERR_BAD_HANDLE;
    if (record->urlHandle) return NetSeek(record->urlHandle, offset, origin);
    int whence;
    switch (origin) {
    case ORIGIN_START:
        whence = SEEK_SET;
        break;
    case ORIGIN_CURRENT:
        whence = SEEK_CUR;
        break;
    case ORIGIN_END:
        whence = SEEK_END;
        break;
    default:
        return ERR_BAD_PARAMETER;
    }
    // A move before the start, or beyond what a 32-bit position can tell, is
    // a failed seek that leaves the file position where it was.
    off_t base = 0;
    if (whence == SEEK_CUR) {
        base = ::lseek(record->fileHandle, 0, SEEK_CUR);
        if (base < 0) return ZorAreSystemErrorStatus(errno, ERR_SEEK);
    } else if (whence == SEEK_END) {
        struct stat st;
        if (fstat(record->fileHandle, &st) != 0) return ZorAreSystemErrorStatus(errno, ERR_SEEK);
        base = st.st_size;
    }
    // In a file of 1000 bytes, -200 from the end gives 800; -200 from position 100 gives -100 and
    // is refused.
    const off_t target = base + offset;
    // A target past the end of the file is allowed. The upper limit keeps the returned position a
    // non-negative int32_t, distinct from the error statuses.
    if (target < 0 || target > MaxStreamPosition) return ERR_SEEK;
    off_t result = ::lseek(record->fileHandle, target, SEEK_SET);
    if (result < 0) return ZorAreSystemErrorStatus(errno, ERR_SEEK);
    return static_cast<int32_t>(result);
}

} // namespace zorare
