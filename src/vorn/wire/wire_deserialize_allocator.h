// The scratch memory of decoded commands, reset after every command.
#ifndef SRC_VORN_WIRE_WIRE_DESERIALIZE_ALLOCATOR_H_
#define SRC_VORN_WIRE_WIRE_DESERIALIZE_ALLOCATOR_H_

#include <cstddef>

#include "vorn/common/non_copyable.h"
#include "vorn/wire/deserialize_allocator.h"

namespace vorn::wire {

// Hands out memory from an inline block first; a command whose decoded data does not fit takes
// heap blocks, all freed by the next Reset.
class WireDeserializeAllocator final : public DeserializeAllocator, NonCopyable, NonMovable {
  public:
    static constexpr size_t kInlineSize = 2048;

    WireDeserializeAllocator();
    ~WireDeserializeAllocator() override;

    void* GetSpace(size_t size) override;
    // Frees every heap block and makes the inline block current again. Inline: it runs after
    // every command, and most commands take no heap block.
    void Reset() {
        if (heapBlocks_ != nullptr) {
            FreeHeapBlocks();
        }
        current_ = inline_;
        left_ = kInlineSize;
    }

  private:
    struct HeapBlock;

    void FreeHeapBlocks();

    char* current_;
    size_t left_;
    HeapBlock* heapBlocks_ = nullptr;
    alignas(8) char inline_[kInlineSize];
};

}  // namespace vorn::wire

#endif  // SRC_VORN_WIRE_WIRE_DESERIALIZE_ALLOCATOR_H_
