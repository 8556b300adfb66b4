// The scratch memory of decoded commands.
#include "vorn/wire/wire_deserialize_allocator.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace vorn::wire {

// Heap blocks form a list through a header in front of their bytes, so that obtaining one
// allocates exactly once and can fail without throwing.
struct WireDeserializeAllocator::HeapBlock {
    HeapBlock* next;
    uint64_t padding;  // keeps the bytes after the header 16-aligned, as malloc returns them
};

WireDeserializeAllocator::WireDeserializeAllocator() : current_(inline_), left_(kInlineSize) {}

WireDeserializeAllocator::~WireDeserializeAllocator() {
    Reset();
}

void* WireDeserializeAllocator::GetSpace(size_t size) {
    if (size <= left_) {
        char* space = current_;
        current_ += size;
        left_ -= size;
        return space;
    }
    size_t blockSize = std::max(size, kInlineSize);
    if (blockSize > SIZE_MAX - sizeof(HeapBlock)) {
        return nullptr;
    }
    auto* block = static_cast<HeapBlock*>(std::malloc(sizeof(HeapBlock) + blockSize));
    if (block == nullptr) {
        return nullptr;
    }
    block->next = heapBlocks_;
    heapBlocks_ = block;
    // What is left of the previous block is abandoned until the reset.
    char* space = reinterpret_cast<char*>(block + 1);
    current_ = space + size;
    left_ = blockSize - size;
    return space;
}

void WireDeserializeAllocator::FreeHeapBlocks() {
    while (heapBlocks_ != nullptr) {
        HeapBlock* next = heapBlocks_->next;
        std::free(heapBlocks_);
        heapBlocks_ = next;
    }
}

}  // namespace vorn::wire
