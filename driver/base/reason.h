// Reasons: the one-line cause of a failing document or page open, recorded
// where the failure is found and kept on the handle for ZorAreGetReason.
#ifndef ZORARE_REASON_H
#define ZORARE_REASON_H

#include <cstdint>

#include "records.h"

namespace zorare {

// Records why the operation under way fails. The first reason recorded since
// ResetReason stands (the innermost cause); later ones are ignored.
void SetReason(PdfHandle *handle, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Forgets the pending reason (at the start of an operation, or when a
// fallback recovered from the failure it described).
void ResetReason(PdfHandle *handle);
// The pending reason ("" when none).
const char *PendingReason(const PdfHandle *handle);
// The operation failed with status: keeps the pending reason as the handle's
// reason, after prefix (for pages "page N: "), for ZorAreGetReason. A refusal
// (ERR_BAD_FORMAT) without one gets a general text; another failure without
// one leaves no reason (its status is all the driver knows).
void CommitReason(PdfHandle *handle, int32_t status, const char *prefix = "");

} // namespace zorare

#endif
