// Fault injection: fails exactly one chosen call, for tests of failure handling.

#ifndef SRC_VORN_NATIVE_FAULT_INJECTION_H_
#define SRC_VORN_NATIVE_FAULT_INJECTION_H_

#include <cstdint>

namespace vorn::native {

// A process-wide facility that fails exactly one chosen call: every call of ShouldInjectFault
// is numbered from 0, and the one whose number was armed is answered true, once. A separate
// switch tells the device's loss handling that faults are being injected.
//
// The state is plain process-wide data without a lock: use it from one thread at a time, and
// serialise the counted calls with whatever arms it.

void EnableFaultInjection();
// Leaves the count and the arming as they are.
void DisableFaultInjection();
// Restarts the numbering at 0 and disarms; the switch and the armed number stay.
void ResetFaultInjection();
bool IsFaultInjectionEnabled();

// The number of calls counted since the last reset; resets.
uint64_t TakeFaultInjectionCallCount();

// Counts one call; true when it is the armed one. It does not look at the switch.
bool ShouldInjectFault();

// Arms the call with the given number, replacing an arming that has not fired. A number that
// the count has already passed never fires; since a reset also disarms, arm again after it.
void InjectFaultAtCall(uint64_t index);

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_FAULT_INJECTION_H_
