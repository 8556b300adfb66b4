// The process-wide fault injection counter, its arming and its switch.

#include "vorn/native/fault_injection.h"

namespace vorn::native {

namespace {

// Zero-initialised at load, so the facility starts inert.
bool gEnabled = false;
uint64_t gNextCallIndex = 0;
bool gArmed = false;
uint64_t gArmedIndex = 0;

}  // namespace

void EnableFaultInjection() {
    gEnabled = true;
}

void DisableFaultInjection() {
    gEnabled = false;
}

void ResetFaultInjection() {
    gNextCallIndex = 0;
    gArmed = false;
}

bool IsFaultInjectionEnabled() {
    return gEnabled;
}

uint64_t TakeFaultInjectionCallCount() {
    uint64_t count = gNextCallIndex;
    ResetFaultInjection();
    return count;
}

bool ShouldInjectFault() {
    uint64_t index = gNextCallIndex++;
    if (gArmed && index == gArmedIndex) {
        gArmed = false;
        return true;
    }
    return false;
}

void InjectFaultAtCall(uint64_t index) {
    gArmedIndex = index;
    gArmed = true;
}

}  // namespace vorn::native
