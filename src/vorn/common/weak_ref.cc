// WeakRefData: binding, promotion to a strong reference and invalidation.

#include "vorn/common/weak_ref.h"

#include <utility>

namespace vorn::detail {

WeakRefData::WeakRefData(RefCounted* target) : RefCounted(0), target_(target) {}

Ref<RefCounted> WeakRefData::TryGetRef() {
    std::lock_guard<std::mutex> lock(mutex_);
    RefCounted* target = target_.load(std::memory_order_relaxed);
    // The target may already be inside its last release even though the record has not been
    // cleared yet: its count is then below one reference and the promotion fails.
    if (target == nullptr || !target->ref_count_.TryIncrement()) {
        return nullptr;
    }
    return AcquireRef(target);
}

void WeakRefData::Invalidate() {
    std::lock_guard<std::mutex> lock(mutex_);
    target_.store(nullptr, std::memory_order_relaxed);
}

void WeakRefData::Bind(RefCounted* target) {
    std::lock_guard<std::mutex> lock(mutex_);
    target_.store(target, std::memory_order_relaxed);
}

WeakRefSupportBase::WeakRefSupportBase(Ref<WeakRefData> data) : data_(std::move(data)) {}

WeakRefSupportBase::~WeakRefSupportBase() {
    data_->Invalidate();
}

}  // namespace vorn::detail
