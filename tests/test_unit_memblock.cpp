// Memory blocks: zero fill, empty blocks, alignment, and release.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fileio/tammem.h"

// The driver's inner parts, linked in directly.
using namespace zorare;

namespace {

const uint32_t sizes[] = {0, 1, 15, 16, 17, 768, 4096, 16384, 65537};

TEST(MemoryBlock, ZeroFillIsHonoured) {
    for (uint32_t size : sizes) {
        // Dirty memory of this size first, so that a reused chunk would show.
        for (int i = 0; i < 4; ++i) {
            void *dirty = BlockAlloc(size, 0);
            ASSERT_NE(dirty, nullptr);
            std::memset(dirty, 0xA5, size);
            EXPECT_EQ(BlockFree(dirty), 0);
        }
        auto *block = static_cast<uint8_t *>(BlockAlloc(size, BLOCK_ZERO_FILL));
        ASSERT_NE(block, nullptr) << size;
        EXPECT_EQ(std::vector<uint8_t>(block, block + size), std::vector<uint8_t>(size, 0)) << size;
        EXPECT_EQ(BlockFree(block), 0);
    }
}

TEST(MemoryBlock, EveryByteIsUsableAndAligned) {
    std::vector<void *> blocks;
    for (uint32_t size : sizes) {
        for (uint32_t flags : {0u, BLOCK_ZERO_FILL, BLOCK_SHAREABLE, BLOCK_ZERO_FILL | BLOCK_SHAREABLE}) {
            void *block = BlockAlloc(size, flags);
            ASSERT_NE(block, nullptr) << "a block of " << size << " bytes, even 0, is valid";
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u);
            std::memset(block, 0x5A, size); // the sanitizer build catches a short block
            blocks.push_back(block);
        }
    }
    for (void *block : blocks) EXPECT_EQ(BlockFree(block), 0);
    EXPECT_EQ(BlockFree(nullptr), 0);
}

} // namespace
