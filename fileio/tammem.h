// Memory blocks: the driver's larger working buffers. A block carries its own
// header, so callers keep only the address.
#ifndef ZORARE_TAMMEM_H
#define ZORARE_TAMMEM_H

#include <cstdint>

namespace zorare {

constexpr uint32_t BLOCK_ZERO_FILL = 0x1; // bytes start as zero
constexpr uint32_t BLOCK_SHAREABLE = 0x2; // no meaning on this platform

// Address of size usable bytes, or nullptr when memory is refused.
void *BlockAlloc(uint32_t size, uint32_t flags);
// Releases a block made by BlockAlloc (nullptr is ignored); 0.
int32_t BlockFree(void *address);

// Owns one memory block, which goes with its owner.
class MemoryBlock {
public:
    MemoryBlock() = default;
    MemoryBlock(const MemoryBlock &) = delete;
    MemoryBlock &operator=(const MemoryBlock &) = delete;
    ~MemoryBlock() { BlockFree(bytes_); }

    // Replaces the block by one of size bytes; false when memory is refused.
    bool Allocate(uint32_t size, uint32_t flags = 0) {
        BlockFree(bytes_);
        bytes_ = static_cast<uint8_t *>(BlockAlloc(size, flags));
        return bytes_ != nullptr;
    }
    uint8_t *get() const { return bytes_; }

private:
    uint8_t *bytes_ = nullptr;
};

} // namespace zorare

#endif
