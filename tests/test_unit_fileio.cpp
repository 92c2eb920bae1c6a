// The default I/O entries on local files in a temporary folder: create,
// write, read, seek, close, remove, the reopen for writing, the error map and
// the stream table under many threads.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fileio/tamfilen.h"
#include "support.h"

// The driver's inner parts, linked in directly.
using namespace zorare;

namespace {

// Returns the table by value, because TamFileDefaults fills it through a pointer and the shared
// constant below could not be const otherwise.
IOFns Defaults() {
    IOFns io;
    TamFileDefaults(&io);
    return io;
}

// The tests in this file call the entries through this one table. Being const, it can be read by
// many threads without a lock. It is filled during static initialisation, before main, so
// TamFileDefaults must not rely on globals of other source files that need code run to set them
// up.
const IOFns io = Defaults();

// Makes a single read call and turns the outcome into text, so one string comparison covers both
// bytes and errors: a status of -4513 becomes "<error -4513>". Despite the name, it returns at
// most count bytes, and the stream moves on by what was read. The count must not be negative,
// since it sizes the buffer.
std::string ReadAll(int32_t stream, int32_t count = 4096) {
    std::string bytes(size_t(count), '\0');
    int32_t n = io.read(stream, bytes.data(), count);
    if (n < 0) return "<error " + std::to_string(n) + ">";
    bytes.resize(size_t(n));
    return bytes;
}

// Runs body where file permissions bind. As root that is a thread whose
// effective capabilities lack the permission overrides (capabilities are per
// thread on Linux); false when that cannot be arranged.
bool WithPermissionsEnforced(const std::string &readOnlyFile, const std::function<void()> &body) {
    // Permission bits already bind an ordinary user, so the body runs on the calling thread and
    // the file is not probed.
    if (geteuid() != 0) {
        body();
        return true;
    }
    // Written by the worker and read only after the join, so it needs no atomic.
    bool ran = false;
    std::thread worker([&] {
        // A pid of 0 means the calling thread. Version 3 of the interface passes 64 capability
        // bits as two 32-bit words, which is why data has two elements; a single one would be
        // overrun.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (syscall(SYS_capget, &header, data) != 0) return;
        // The number divided by 32 picks the word, the remainder the bit: CAP_FOWNER is 3, so bit
        // 3 of word 0 is cleared. Only the effective set changes, which a thread may always lower.
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            data[cap / 32].effective &= ~(1u << (cap % 32));
        if (syscall(SYS_capset, &header, data) != 0) return;
        // Tests the outcome instead of trusting the capability change: if the open for writing
        // succeeds, the body would check the wrong behaviour, so it is not run.
        int fd = ::open(readOnlyFile.c_str(), O_WRONLY);
        if (fd >= 0) { // still writable: this system grants it some other way
            ::close(fd);
            return;
        }
        // A failed ASSERT inside the body returns from the body alone, so ran still becomes true
        // and the caller reports a failure, not a skip.
        body();
        ran = true;
    });
    // The lowered capabilities end with the thread, so the tests that follow keep theirs. The join
    // also lets the body capture the caller's locals by reference.
    worker.join();
    return ran;
}

// Compares the slots by address, so a slot holding the wrong entry shows up here and not as a
// puzzling failure in the tests that call through the table.
TEST(DefaultEntries, TableHoldsTheLocalEntries) {
    EXPECT_EQ(io.header, 2);
    EXPECT_EQ(io.zero, 0);
    EXPECT_EQ(io.create, &TamFileCreate);
    EXPECT_EQ(io.remove, &TamFileRemove);
    EXPECT_EQ(io.open, &TamFileOpen);
    EXPECT_EQ(io.close, &TamFileClose);
    EXPECT_EQ(io.write, &TamFileWrite);
    EXPECT_EQ(io.read, &TamFileRead);
    EXPECT_EQ(io.seek, &TamFileSeek);
    EXPECT_EQ(io.reserved, nullptr);
}

TEST(LocalFile, CreateWriteSeekReadCloseRemove) {
    TempDir dir;
    const std::string path = dir / "doc.pdf";
    int32_t s = io.create(path.c_str(), 0, 0, nullptr, 0);
    ASSERT_GE(s, 0);
    // Success is 0, not the number of bytes written. The writes leave 16 bytes in all, the length
    // that the seeks from the end count on.
    EXPECT_EQ(io.write(s, "0123456789", 10), 0);
    EXPECT_EQ(io.write(s, "abcdef", 6), 0);
    EXPECT_EQ(io.write(s, "", 0), 0);

    struct Move {
        int32_t offset, origin, position;
        const char *then; // the next four bytes read from there
    };
    // The order of the rows matters, as each read moves the place for the next row: seek to 0 and
    // read 4 gives 4, then 4 + 3 = 7, the read ends at 11, and 11 - 2 = 9.
    const Move moves[] = {
        {0, 0, 0, "0123"},   // from the start
        {3, 1, 7, "789a"},   // from the current place (4 after the read)
        {-2, 1, 9, "9abc"},  // backwards from the current place
        {-6, 2, 10, "abcd"}, // from the end
        {0, 2, 16, ""},      // the end itself: a read there delivers nothing
        {20, 0, 20, ""},     // beyond the end, as files allow
    };
    for (const Move &m : moves) {
        EXPECT_EQ(io.seek(s, m.offset, m.origin), m.position) << m.offset << " from " << m.origin;
        EXPECT_EQ(ReadAll(s, 4), m.then) << m.offset << " from " << m.origin;
    }
    EXPECT_EQ(io.seek(s, 14, 0), 14);
    EXPECT_EQ(ReadAll(s, 100), "ef") << "a read near the end delivers what is there";
    EXPECT_EQ(ReadAll(s, 100), "") << "a read at the end returns 0";
    EXPECT_EQ(io.close(s), 0);
    // With no buffer and a count of 0, only the handle is left to object to. The check comes
    // before another stream is opened, so the number cannot belong to a new one.
    EXPECT_EQ(io.read(s, nullptr, 0), ERR_BAD_HANDLE) << "a closed stream is gone";
    EXPECT_EQ(ReadText(path), "0123456789abcdef");

    s = io.open(path.c_str(), 0, 0, nullptr, MODE_READ);
    ASSERT_GE(s, 0);
    EXPECT_EQ(ReadAll(s), "0123456789abcdef");
    EXPECT_EQ(io.write(s, "x", 1), ERR_ACCESS) << "opened for reading only";
    EXPECT_EQ(io.close(s), 0);

    EXPECT_EQ(io.remove(path.c_str(), 0), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    // A missing file has its own status in remove, whereas open reports the general ERR_OPEN for
    // it.
    EXPECT_EQ(io.remove(path.c_str(), 0), ERR_NOT_FOUND);
    EXPECT_EQ(io.open(path.c_str(), 0, 0, nullptr, MODE_READ), ERR_OPEN);
}

TEST(LocalFile, FailedSeekLeavesThePlace) {
    TempDir dir;
    WriteText(dir / "ten", "0123456789");
    int32_t s = io.open((dir / "ten").c_str(), 0, 0, nullptr, MODE_READ);
    ASSERT_GE(s, 0);
    EXPECT_EQ(io.seek(s, 5, 0), 5);
    // The end is 10, so the target is 10 - 11 = -1.
    EXPECT_EQ(io.seek(s, -11, 2), ERR_SEEK) << "before the start, from the end";
    EXPECT_EQ(io.seek(s, -6, 1), ERR_SEEK) << "before the start, from the current place";
    EXPECT_EQ(io.seek(s, -1, 0), ERR_SEEK);
    // From 5 the target would be 2147483652, while the largest 32-bit position is 2147483647; the
    // sum must not wrap to a negative number.
    EXPECT_EQ(io.seek(s, 0x7FFFFFFF, 1), ERR_SEEK) << "beyond a 32-bit position";
    // A move of 0 from the current place reports the position without changing it, which shows
    // that the four failures above left it at 5.
    EXPECT_EQ(io.seek(s, 0, 1), 5);
    EXPECT_EQ(ReadAll(s, 2), "56");
    EXPECT_EQ(io.seek(s, 0, 7), ERR_BAD_PARAMETER) << "no such origin";
    EXPECT_EQ(io.close(s), 0);
}

TEST(LocalFile, OpenFailsWithErrOpen) {
    TempDir dir;
    std::filesystem::create_directory(dir / "folder");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    const std::string cases[] = {
        dir / "missing.pdf",          // no such file
        dir / "no-folder/doc.pdf",    // no such folder
        dir / "folder",               // a folder is no document
        dir / "fifo",                 // nor a FIFO (and the open must not wait for a writer)
        "",                           // no name at all
        "file://",                    // nothing after the prefix
    };
    for (const std::string &name : cases)
        for (int32_t mode : {MODE_READ, MODE_READ_WRITE})
            EXPECT_EQ(io.open(name.c_str(), 0, 0, nullptr, mode), ERR_OPEN) << name << " mode " << mode;
    EXPECT_EQ(io.open(nullptr, 0, 0, nullptr, 0), ERR_OPEN);
}

TEST(LocalFile, FileUrlPrefixOpensTheLocalPath) {
    TempDir dir;
    WriteText(dir / "doc.pdf", "%PDF-1.1\n");
    for (const char *prefix : {"file://", "FILE://", "File://"}) {
        const std::string name = prefix + (dir / "doc.pdf");
        int32_t s = io.open(name.c_str(), 0, 0, nullptr, MODE_READ);
        ASSERT_GE(s, 0) << name;
        EXPECT_EQ(ReadAll(s), "%PDF-1.1\n") << name;
        EXPECT_EQ(io.close(s), 0);
    }
}

TEST(LocalFile, NamesThatOnlyLookLikeAddressesAreLocal) {
    TempDir dir;
    const auto previous = std::filesystem::current_path();
    // The current folder belongs to the whole process, so it has to be put back before the test
    // ends. Relative names are needed because the check concerns how the name begins.
    std::filesystem::current_path(dir.path());
    for (const char *name : {"http", "httpdoc.pdf", "ftp.pdf", "HTTPS.pdf"}) {
        // Each file holds its own name, so the read below proves that the right file was opened.
        WriteText(dir / name, name);
        int32_t s = io.open(name, 0, 0, nullptr, MODE_READ);
        // An EXPECT and not an ASSERT: returning early would skip the restore below and leave
        // later tests in this folder.
        EXPECT_GE(s, 0) << name;
        if (s >= 0) {
            EXPECT_EQ(ReadAll(s), name);
            EXPECT_EQ(io.close(s), 0);
        }
    }
    std::filesystem::current_path(previous);
}

TEST(LocalFile, FirstWriteReopensAtTheSamePlace) {
    struct Case {
        int32_t mode;
        const char *readAfter; // what a read after the write gives
    };
    const Case cases[] = {
        {MODE_READ_WRITE, "gh"},            // reading and writing
        {MODE_WRITE, "<error -4513>"},      // writing only: reads are refused once reopened
    };
    for (const Case &c : cases) {
        TempDir dir;
        const std::string path = dir / "doc";
        WriteText(path, "abcdefghij");
        int32_t s = io.open(path.c_str(), 0, 0, nullptr, c.mode);
        ASSERT_GE(s, 0);
        EXPECT_EQ(ReadAll(s, 4), "abcd") << "opened for reading until the first write";
        EXPECT_EQ(io.write(s, "XY", 2), 0);
        // Four bytes read plus two written give 6. A reopen that lost the place would write at 0
        // and leave 2.
        EXPECT_EQ(io.seek(s, 0, 1), 6) << "the write went where the stream stood";
        EXPECT_EQ(ReadAll(s, 2), c.readAfter);
        EXPECT_EQ(io.seek(s, 10, 0), 10);
        EXPECT_EQ(io.write(s, "!", 1), 0) << "later writes need no reopen";
        EXPECT_EQ(io.close(s), 0);
        EXPECT_EQ(ReadText(path), "abcdXYghij!") << "mode " << c.mode;
    }
}

TEST(LocalFile, ReadOnlyFileRefusesWritesAndKeepsReading) {
    TempDir dir;
    const std::string path = dir / "locked.pdf";
    WriteText(path, "0123456789");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    // The body may run on another thread, and its ASSERT returns only from the lambda.
    const bool ran = WithPermissionsEnforced(path, [&] {
        int32_t s = io.open(path.c_str(), 0, 0, nullptr, MODE_READ_WRITE);
        ASSERT_GE(s, 0) << "a read-only file opens: writing waits for the first write";
        EXPECT_EQ(ReadAll(s, 3), "012");
        EXPECT_EQ(io.write(s, "X", 1), ERR_WRITE) << "the reopen fell back to reading";
        EXPECT_EQ(ReadAll(s, 3), "345") << "reads go on from the same place";
        EXPECT_EQ(io.write(s, "X", 1), ERR_ACCESS) << "later writes: access denied";
        EXPECT_EQ(ReadAll(s, 3), "678");
        EXPECT_EQ(io.close(s), 0);
    });
    if (!ran) GTEST_SKIP() << "running as root and cannot drop the permission override, so no file is read-only";
    EXPECT_EQ(ReadText(path), "0123456789");
}

TEST(LocalFile, CreateModes) {
    TempDir dir;
    const std::string path = dir / "doc.pdf";
    WriteText(path, "old contents");

    EXPECT_EQ(io.create(path.c_str(), 0, 0, nullptr, CREATE_NEW_ONLY), ERR_CREATE) << "the file exists";
    EXPECT_EQ(ReadText(path), "old contents");

    int32_t s = io.create(path.c_str(), 0, 0, nullptr, 0);
    ASSERT_GE(s, 0) << "without the bit an existing file is replaced";
    EXPECT_EQ(ReadAll(s), "");
    EXPECT_EQ(io.write(s, "new", 3), 0);
    EXPECT_EQ(io.seek(s, 0, 0), 0);
    EXPECT_EQ(ReadAll(s), "new") << "created for reading and writing";
    EXPECT_EQ(io.close(s), 0);
    EXPECT_EQ(ReadText(path), "new");

    const std::string fresh = dir / "fresh.pdf";
    s = io.create(fresh.c_str(), 0, 0, nullptr, CREATE_NEW_ONLY | CREATE_HIDDEN | CREATE_SYSTEM);
    ASSERT_GE(s, 0) << "a new name with the bit, hidden and system having no effect";
    EXPECT_EQ(io.close(s), 0);

    const std::string locked = dir / "locked.pdf";
    s = io.create(locked.c_str(), 0, 0, nullptr, CREATE_READ_ONLY);
    ASSERT_GE(s, 0);
    EXPECT_EQ(io.write(s, "x", 1), ERR_ACCESS) << "a read-only file is created for reading";
    EXPECT_EQ(io.close(s), 0);
    // Masks out all but the three write bits; none may be set, whatever the read bits are.
    EXPECT_EQ(std::filesystem::status(locked).permissions() &
                  (std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                   std::filesystem::perms::others_write),
              std::filesystem::perms::none);

    EXPECT_EQ(io.create((dir / "no-folder/x.pdf").c_str(), 0, 0, nullptr, 0), ERR_NOT_FOUND);
    EXPECT_EQ(io.create("", 0, 0, nullptr, 0), ERR_NOT_FOUND) << "an empty name names no file";
    std::filesystem::create_directory(dir / "folder");
    EXPECT_EQ(io.create((dir / "folder").c_str(), 0, 0, nullptr, 0), ERR_ACCESS) << "a folder cannot be replaced by a file";
}

TEST(LocalFile, NamesOverTheLimitAreRefused) {
    TempDir dir;
    // Folder, slash and filler add up to 4095: a folder path of 20 characters gets 4074 letters.
    // The last component is far beyond what Linux file systems allow, hence ENAMETOOLONG, which
    // the error map turns into ERR_IO.
    const std::string longest = dir.path() + "/" + std::string(4095 - dir.path().size() - 1, 'n');
    ASSERT_EQ(longest.size(), 4095u);
    const std::string over = longest + "n";
    // 4095 characters reach the system, which finds the name too long.
    EXPECT_EQ(io.create(longest.c_str(), 0, 0, nullptr, 0), ERR_IO);
    // ERR_OPEN instead of ERR_IO shows that 4096 characters are refused before the system sees the
    // name.
    EXPECT_EQ(io.create(over.c_str(), 0, 0, nullptr, 0), ERR_OPEN);
    EXPECT_EQ(io.open(over.c_str(), 0, 0, nullptr, 0), ERR_OPEN);
    EXPECT_EQ(io.open(("file://" + over).c_str(), 0, 0, nullptr, 0), ERR_OPEN);
    const std::string address = "http://127.0.0.1:9/" + std::string(5000, 'a');
    EXPECT_EQ(io.open(address.c_str(), 0, 0, nullptr, 0), ERR_OPEN) << "a combined address over the limit";
}

TEST(ErrorMap, SystemErrorsMapByMeaning) {
    struct Case {
        int err;
        int32_t status;
    };
    const Case cases[] = {
        {ENOENT, ERR_NOT_FOUND},    {ENOTDIR, ERR_NOT_FOUND},     {EACCES, ERR_ACCESS},
        {EPERM, ERR_ACCESS},        {EMFILE, ERR_IO},             {EBADF, ERR_BAD_HANDLE},
        {ENOMEM, ERR_IO},           {EINVAL, ERR_BAD_PARAMETER},  {EPIPE, ERR_IO},
        {ENAMETOOLONG, ERR_IO},     {EEXIST, -1},                 {ENOSPC, ERR_DISK_FULL},
        {0, -1},                    // no error at all: the caller's default
    };
    // The second argument is the status handed back for an error without a mapping of its own, as
    // with EEXIST and 0.
    for (const Case &c : cases) EXPECT_EQ(ZorAreSystemErrorStatus(c.err, -1), c.status) << "errno " << c.err;
}

TEST(StreamTable, ManyThreadsOpenReadAndClose) {
    TempDir dir;
    constexpr int Threads = 16, Rounds = 100;
    std::vector<std::thread> threads;
    // One counter per thread, sized before any thread starts, so the threads write to separate
    // elements and nothing is reallocated.
    std::vector<int> failures(Threads, 0);
    for (int t = 0; t < Threads; ++t) {
        // The index t is captured by value, because the loop changes it while the threads run.
        threads.emplace_back([&, t] {
            const std::string path = dir / ("doc" + std::to_string(t));
            const std::string text = "thread " + std::to_string(t) + " owns this file";
            for (int r = 0; r < Rounds; ++r) {
                int32_t s = io.create(path.c_str(), 0, 0, nullptr, 0);
                bool ok = s >= 0 && io.write(s, text.data(), int32_t(text.size())) == 0 && io.close(s) == 0;
                s = io.open(path.c_str(), 0, 0, nullptr, MODE_READ);
                // "thread " has 7 characters, so thread 3 must read "3 owns this file". A mix-up
                // of streams between threads would show as another number.
                ok = ok && s >= 0 && io.seek(s, 7, 0) == 7 && ReadAll(s) == text.substr(7) && io.close(s) == 0;
                if (!ok) ++failures[size_t(t)];
            }
        });
    }
    for (auto &thread : threads) thread.join();
    for (int t = 0; t < Threads; ++t) EXPECT_EQ(failures[size_t(t)], 0) << "thread " << t;
    EXPECT_EQ(io.close(-1), ERR_BAD_HANDLE);
    EXPECT_EQ(io.read(0x7FFFFFFF, nullptr, 0), ERR_BAD_HANDLE);
}

} // namespace
