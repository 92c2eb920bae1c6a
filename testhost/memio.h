// An in-memory I/O table for tests and fuzzing: named byte files kept in the
// process, every call counted and logged, and faults injected on demand.
// Safe to use from several threads.
#ifndef ZORARE_MEMIO_H
#define ZORARE_MEMIO_H

#include <cstdint>
#include <string>
#include <vector>

#include "zorare.h"

enum class MemCall { Create, Remove, Open, Close, Write, Read, Seek, Any };

struct MemCallRecord {
    MemCall call;
    int32_t stream;
    int32_t a; // write/read: count; seek: offset
    int32_t b; // seek: origin
    int32_t result;
};

// The I/O table over the in-memory files.
IOFns MemIOFns();

// Files.
void MemPut(const std::string &name, const std::vector<uint8_t> &bytes);
void MemPut(const std::string &name, const std::string &bytes);
bool MemExists(const std::string &name);
std::vector<uint8_t> MemGet(const std::string &name);
std::string MemGetText(const std::string &name);
void MemRemoveAll();

// Calls made since the last MemResetLog.
void MemResetLog();
// Turns the call log off (for benchmarks, where it would grow without end)
// or back on; on at the start.
void MemSetLogging(bool on);
std::vector<MemCallRecord> MemLog();
int MemCount(MemCall call);

// Fails the k-th call (1 first, counted from now) of kind call with status;
// a Write fault with shortWrite set writes half the bytes and still fails
// with status. k 0 disarms.
void MemFailAt(MemCall call, int k, int32_t status, bool shortWrite = false);
// Number of streams still open.
int MemOpenStreams();

#endif
