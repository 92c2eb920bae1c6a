// The names and meanings of the statuses a host may get from the driver: its
// own and those of the tag library, which it passes on unchanged.

#include <cstdint>

#include "zorare.h"

namespace zorare {

namespace {

struct StatusEntry {
    int32_t code;
    const char *name;
    const char *meaning;
};

constexpr StatusEntry Statuses[] = {
    {ERR_NO_PAGE, "ERR_NO_PAGE", "page number outside 1 to the page count"},
    {ERR_SHORT_READ, "ERR_SHORT_READ", "fewer bytes read than asked"},
    {ERR_BAD_FORMAT, "ERR_BAD_FORMAT", "document structure not recognised, or refused"},
    {ERR_NO_MEMORY, "ERR_NO_MEMORY", "memory allocation failed"},
    {ERR_BAD_PARAMETER, "ERR_BAD_PARAMETER", "invalid function or parameter"},
    {ERR_WRITE, "ERR_WRITE", "write failed"},
    {ERR_CLOSE, "ERR_CLOSE", "close failed"},
    {ERR_CREATE, "ERR_CREATE", "creating the file failed"},
    {ERR_DISK_FULL, "ERR_DISK_FULL", "fewer bytes written than asked: the disk is full"},
    {ERR_BAD_HANDLE, "ERR_BAD_HANDLE", "invalid handle"},
    {ERR_ACCESS, "ERR_ACCESS", "access denied, or the stream cannot be written"},
    {ERR_NOT_FOUND, "ERR_NOT_FOUND", "file or path not found"},
    {ERR_OPEN, "ERR_OPEN", "opening the file failed"},
    {ERR_SEEK, "ERR_SEEK", "seek failed, or data in the document out of reach"},
    {ERR_END_OF_DATA, "ERR_END_OF_DATA", "no page data left to read"},
    {ERR_IO, "ERR_IO", "other input or output failure"},
    {ERR_DELETE, "ERR_DELETE", "deleting the file failed"},
    {ERR_LOCKED, "ERR_LOCKED", "lock violation"},
    {ERR_SHARING, "ERR_SHARING", "sharing buffer exceeded"},
    {ERR_READ, "ERR_READ", "read failed"},
    {ERR_OLD_LIBRARY, "ERR_OLD_LIBRARY", "host tag library older than required"},
    {TAGERR_MISSING, "TAGERR_MISSING", "no tag or tag list given"},
    {TAGERR_RANGE, "TAGERR_RANGE", "tag index or count outside the values held"},
    {TAGERR_TYPE, "TAGERR_TYPE", "tag type unknown or not convertible"},
    {TAGERR_VALUE, "TAGERR_VALUE", "value does not fit the tag's type"},
    {TAGERR_NO_MEMORY, "TAGERR_NO_MEMORY", "tag library allocation failed"},
    {TAGERR_PARAMETER, "TAGERR_PARAMETER", "invalid argument to the tag library"},
    {TAGERR_NOT_FOUND, "TAGERR_NOT_FOUND", "no such format table entry"},
};

const StatusEntry *FindStatus(int32_t status) {
    for (const StatusEntry &e : Statuses)
        if (e.code == status) return &e;
    return nullptr;
}

} // namespace

} // namespace zorare

extern "C" {

ZORARE_API const char *ZorAreStatusName(int32_t status) {
    const zorare::StatusEntry *e = zorare::FindStatus(status);
    return e ? e->name : nullptr;
}

ZORARE_API const char *ZorAreStatusText(int32_t status) {
    const zorare::StatusEntry *e = zorare::FindStatus(status);
    return e ? e->meaning : nullptr;
}

} // extern "C"
