// The status a system error (errno) stands for, by meaning: the one table of
// the default I/O entries, which hosts built with this tree compile too.
#ifndef ZORARE_ERRORMAP_H
#define ZORARE_ERRORMAP_H

#include <cerrno>
#include <cstdint>

#include "zorare.h"

namespace zorare {

struct SystemErrorStatus {
    int err;
    int32_t status;
};

// A full disk is told apart from other write failures: ERR_DISK_FULL is the
// status of a write that could not store all its bytes.
constexpr SystemErrorStatus SystemErrorTable[] = {
    {ENOENT, ERR_NOT_FOUND},  {ENOTDIR, ERR_NOT_FOUND},
    {EACCES, ERR_ACCESS},     {EPERM, ERR_ACCESS},        {EROFS, ERR_ACCESS}, {EISDIR, ERR_ACCESS},
    {EBADF, ERR_BAD_HANDLE},  {EINVAL, ERR_BAD_PARAMETER},
    {EMFILE, ERR_IO},         {ENFILE, ERR_IO},           {ENOMEM, ERR_IO},    {EPIPE, ERR_IO},
    {ENAMETOOLONG, ERR_IO},
    {ENOSPC, ERR_DISK_FULL},  {EDQUOT, ERR_DISK_FULL},
};

// The status for the system error err (0 for none), or deflt when the table
// does not list it.
constexpr int32_t MapSystemError(int err, int32_t deflt) {
    for (const SystemErrorStatus &entry : SystemErrorTable)
        if (entry.err == err) return entry.status;
    return deflt;
}

} // namespace zorare

#endif
