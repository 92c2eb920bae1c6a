// Every limit of the default I/O entries in one place: how long a name
// they take, how far a stream reaches, and what an internet transfer may
// cost before it is given up.
#ifndef ZORARE_IOLIMITS_H
#define ZORARE_IOLIMITS_H

#include <cstddef>
#include <cstdint>

#include "zorare.h"

namespace zorare {

// A document name (local path, internet address, base name) with its NUL.
constexpr size_t NameBufferBytes = ZORARE_NAME_MAX + 1;
// Stream positions are 32-bit.
constexpr int64_t MaxStreamPosition = 0x7FFFFFFF;

// Internet streams: blocks fetched with one range request, blocks kept.
constexpr int32_t NetBlockBytes = 64 * 1024;
constexpr int NetCacheBlocks = 4;
// The name of the libcurl shared object, with its NUL.
constexpr size_t NetLibraryNameBytes = 256;
// Connecting; a transfer below 1 byte a second for this long ends.
constexpr long NetConnectSeconds = 30;
constexpr long NetStallSeconds = 60;
// Redirects followed for one address.
constexpr long NetMaxRedirects = 8;
// Why an address did not open, one line with its NUL.
constexpr size_t NetFailureBytes = 256;

} // namespace zorare

#endif
