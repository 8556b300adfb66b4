// GetInstanceFeatures: the instance features this implementation supports.

#include "vorn/native/free_functions.h"

namespace vorn::native {

namespace {

// The most futures one timed wait may name, as the instance's event manager supports.
constexpr size_t kTimedWaitAnyMaxCount = 64;

}  // namespace

bool GetInstanceFeatures(WGPUInstanceFeatures* features) {
    if (features == nullptr || features->nextInChain != nullptr) {
        return false;
    }
    features->timedWaitAnyEnable = 1;
    features->timedWaitAnyMaxCount = kTimedWaitAnyMaxCount;
    return true;
}

}  // namespace vorn::native
