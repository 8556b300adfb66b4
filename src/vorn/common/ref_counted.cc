// RefCount's guarded increment and the deletion paths of RefCounted.

#include "vorn/common/ref_counted.h"

namespace vorn {

RefCount::RefCount(uint64_t payload) : word_(kReferenceIncrement + payload) {}

bool RefCount::TryIncrement() {
    uint64_t current = word_.load(std::memory_order_relaxed);
    while (current >= kReferenceIncrement) {
        // On failure `current` holds the word the exchange saw, and the loop tests it again.
        if (word_.compare_exchange_weak(current, current + kReferenceIncrement,
                                        std::memory_order_relaxed)) {
            return true;
        }
    }
    return false;
}

RefCounted::RefCounted(uint64_t payload) : ref_count_(payload) {}

RefCounted::~RefCounted() = default;

void RefCounted::DeleteThis() {
    delete this;
}

void RefCounted::LockAndDeleteThis() {
    DeleteThis();
}

}  // namespace vorn
