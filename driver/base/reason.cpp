// Reasons: the one-line cause of a failing document or page open, recorded
// where the failure is found and kept on the handle for ZorAreGetReason.

#include "reason.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>


namespace zorare {

namespace {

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
    // A document or page the driver refuses always says why; a failure of
    // the I/O entries (status other than ERR_BAD_FORMAT) carries its status
    // alone, which the host can describe better than the driver.
    if (status == ERR_BAD_FORMAT && !handle->pendingReason[0])
        SetReason(handle, "%s", prefix && *prefix ? "its description is not recognised"
                                                   : "the document's structure is not recognised");
    if (handle->pendingReason[0])
        std::snprintf(handle->reason, ReasonBytes, "%s%s", prefix ? prefix : "", handle->pendingReason);
    else
        handle->reason[0] = '\0'; // no reason: none of an earlier failure is left to mislead
    OneLine(handle->reason);
    handle->pendingReason[0] = '\0';
}

} // namespace zorare
