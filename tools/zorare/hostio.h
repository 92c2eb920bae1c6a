// The tool's own I/O table over local files, which a host may give the driver
// in place of its defaults: names of any length (registered here, since the
// driver takes at most ZORARE_NAME_MAX characters of a name), writes gathered in a buffer
// so that the many small object texts cost few system calls, and a failure
// that surfaces only when the buffer is flushed at close (whose result the
// driver does not examine) kept for the tool to see.
#ifndef ZORARE_TOOL_HOSTIO_H
#define ZORARE_TOOL_HOSTIO_H

#include <cstdint>
#include <string>

#include "zorare.h"

// The I/O table.
IOFns HostIoTable();
// A short name that the table's open and create resolve to path.
std::string HostIoRegister(const std::string &path);
void HostIoForget(const std::string &name);
// The first failure of any stream since the last call, or 0; clears it.
int32_t HostIoTakeError();
// The errno of the last open or create that failed (EISDIR for a folder,
// EFBIG for a file past 32-bit offsets), or 0; clears it.
int HostIoTakeOpenErrno();

// Reads n bytes at offset of the file fd, whose size is size, retrying
// interrupted and partial reads; false when they lie past the end or a read
// fails.
bool ReadWhole(int fd, uint64_t size, uint64_t offset, void *out, size_t n);

// Drops the pages of a range of a mapped input file from this process's
// memory (the file keeps its bytes; a later read maps them again).
void ForgetMappedPages(const uint8_t *bytes, size_t count);

// A local input file mapped read-only, whose bytes the tool hands to the
// driver as they are. When the driver passes such bytes on to the table's
// write entry, they go from file to file inside the kernel
// (copy_file_range), as cat copies: they are never read into the process,
// and the mapping's pages are not touched (nor counted as resident).
class MappedInput {
public:
    MappedInput() = default;
    ~MappedInput();
    MappedInput(const MappedInput &) = delete;
    MappedInput &operator=(const MappedInput &) = delete;

    bool Open(const std::string &path, std::string &error);
    const uint8_t *data() const { return data_; }
    uint64_t size() const { return size_; }
    // Copies n bytes at offset into out without touching the mapping.
    bool ReadAt(uint64_t offset, void *out, size_t n) const;

private:
    int fd_ = -1;
    const uint8_t *data_ = nullptr;
    uint64_t size_ = 0;
};

#endif
