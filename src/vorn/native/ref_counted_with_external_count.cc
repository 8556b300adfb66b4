// Reference counting with a second count of the references that the application holds.

#include "vorn/native/ref_counted_with_external_count.h"

namespace vorn::native {

RefCountedWithExternalCount::RefCountedWithExternalCount() : RefCounted(0), external_count_(0) {}

RefCountedWithExternalCount::~RefCountedWithExternalCount() = default;

void RefCountedWithExternalCount::APIReference() {
    external_count_.Increment();
    Reference();
}

void RefCountedWithExternalCount::APIRelease() {
    if (external_count_.Decrement()) {
        OnLastExternalRelease();
    }
    RefCounted::APIRelease();
}

}  // namespace vorn::native
