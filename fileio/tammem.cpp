// Memory blocks over the heap, with a small header recording the request.

#include "tammem.h"

#include <cstdlib>
#include <cstring>

namespace zorare {

namespace {

constexpr uint32_t BlockMagic = 0x4B4C4254; // "TBLK"

// Keeps the usable bytes aligned for any type.
struct alignas(16) BlockHeader {
    uint32_t magic;
    uint32_t size;
};

} // namespace

void *BlockAlloc(uint32_t size, uint32_t flags) {
    size_t total = sizeof(BlockHeader) + size_t{size};
    void *raw = (flags & BLOCK_ZERO_FILL) ? std::calloc(1, total) : std::malloc(total);
    if (!raw) return nullptr;
    auto *header = static_cast<BlockHeader *>(raw);
    header->magic = BlockMagic;
    header->size = size;
    return header + 1;
}

int32_t BlockFree(void *address) {
    if (!address) return 0;
    auto *header = static_cast<BlockHeader *>(address) - 1;
    header->magic = 0;
    std::free(header);
    return 0;
}

} // namespace zorare
