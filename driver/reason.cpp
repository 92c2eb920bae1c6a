// Reasons: the one-line cause of a failing document or page open, recorded
// where the failure is found and kept on the handle for ZorAreGetReason.

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "driver.h"
#include "objects.h"

namespace zorare {

namespace {

// A text for a failure that recorded no reason of its own.
const char *StatusText(int32_t status) {
    switch (status) {
    case ERR_BAD_FORMAT: return "the document's structure is not recognised";
    case ERR_NO_MEMORY: return "not enough memory";
    case ERR_SHORT_READ: return "the document ends early";
    case ERR_SEEK: return "data in the document cannot be reached";
    case ERR_NO_PAGE: return "no such page";
    case ERR_OPEN: return "the document cannot be opened";
    case ERR_NOT_FOUND: return "the document is not found";
    case ERR_ACCESS: return "access to the document is denied";
    default: return "reading the document failed";
    }
}

// Keeps text on one line: line ends and other control bytes become spaces.
void OneLine(char *text) {
    for (char *p = text; *p; ++p)
        if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) *p = ' ';
}

} // namespace

void SetReason(PdfHandle *handle, const char *format, ...) {
    if (!handle || handle->pendingReason[0]) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(handle->pendingReason, ReasonBytes, format, args);
    va_end(args);
    OneLine(handle->pendingReason);
}

void ResetReason(PdfHandle *handle) {
    if (handle) handle->pendingReason[0] = '\0';
}

const char *PendingReason(const PdfHandle *handle) { return handle ? handle->pendingReason : ""; }

void CommitReason(PdfHandle *handle, int32_t status, const char *prefix) {
    if (!handle) return;
    const char *why = handle->pendingReason[0] ? handle->pendingReason : StatusText(status);
    std::snprintf(handle->reason, ReasonBytes, "%s%s", prefix ? prefix : "", why);
    OneLine(handle->reason);
    handle->pendingReason[0] = '\0';
}

} // namespace zorare
