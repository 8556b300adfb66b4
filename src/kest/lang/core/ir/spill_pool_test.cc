// Tests of ir::SpillPool: blocks handed out again hold what they are asked for, apart.

#include "kest/lang/core/ir/spill_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace kest::core::ir {
namespace {

struct Held {
    unsigned char* bytes;
    size_t size;
    unsigned char fill;
};

void Fill(Held& held) {
    std::memset(held.bytes, held.fill, held.size);
}

bool Intact(const Held& held) {
    for (size_t i = 0; i < held.size; i++) {
        if (held.bytes[i] != held.fill) {
            return false;
        }
    }
    return true;
}

TEST(SpillPoolTest, ReusedBlocksHoldTheirWholeSizeApartFromEachOther) {
    // Sizes on both sides of each kept class, and past the largest.
    const size_t sizes[] = {1,   24,  32,  33,  40,   64,   65,   100,  128,  129,  200,
                            256, 257, 384, 385, 1000, 1536, 3072, 4095, 4096, 4097, 10000};
    std::vector<Held> held;
    unsigned char fill = 1;
    for (int round = 0; round < 3; round++) {
        for (size_t size : sizes) {
            held.push_back({static_cast<unsigned char*>(SpillPool::Allocate(size)), size, fill++});
            Fill(held.back());
        }
        // Give every other block back, so that the next round takes them again in other sizes.
        std::vector<Held> kept;
        for (size_t i = 0; i < held.size(); i++) {
            if (i % 2 == 0) {
                SpillPool::Free(held[i].bytes, held[i].size);
            } else {
                kept.push_back(held[i]);
            }
        }
        held = kept;
    }
    for (const Held& block : held) {
        EXPECT_TRUE(Intact(block)) << block.size << " bytes";
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block.bytes) % alignof(std::max_align_t), 0u);
        SpillPool::Free(block.bytes, block.size);
    }
    SpillPool::Free(nullptr, 32);
}

}  // namespace
}  // namespace kest::core::ir
