// Memory blocks: the driver's larger working buffers. A block carries its own
// header, so callers keep only the address.
#ifndef ZORARE_TAMMEM_H
#define ZORARE_TAMMEM_H

#include <cstdint>

constexpr uint32_t BLOCK_ZERO_FILL = 0x1; // bytes start as zero
constexpr uint32_t BLOCK_SHAREABLE = 0x2; // no meaning on this platform

// Address of size usable bytes, or nullptr when memory is refused.
void *BlockAlloc(uint32_t size, uint32_t flags);
// Releases a block made by BlockAlloc (nullptr is ignored); 0.
int32_t BlockFree(void *address);

#endif
