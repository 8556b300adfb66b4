// The C procedure slots and the native procedure names, with the lookup by name.

#ifndef SRC_VORN_NATIVE_PROC_NAMES_H_
#define SRC_VORN_NATIVE_PROC_NAMES_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vorn/native/proc_counts_autogen.h"

namespace vorn::native {

inline constexpr size_t kNativeProcNameCount = kCProcedureSlotCount - kFreeFunctionCount;

// One slot of the C procedure table: the name of its C function and whether its native
// procedure takes the device lock.
struct CProcedureSlotInfo {
    const char* name;
    bool takesDeviceLock;
};

// A row of the native name table: an operation's name and the slot of its procedure.
struct NativeProcName {
    const char* name;
    uint16_t slot;
};

// Every slot in table order; the free functions come first.
extern const CProcedureSlotInfo kCProcedureSlots[kCProcedureSlotCount];

// The object operations, sorted by name in byte order; the free functions are not in it.
extern const NativeProcName kNativeProcNames[kNativeProcNameCount];

// The slot of the native procedure named procName (an operation or one of the free
// functions), or -1 for null and for every other name. The comparison is exact.
int FindNativeProcSlot(const char* procName);

// The names of the object operations in the order of the name table.
std::vector<const char*> GetNativeProcNames();

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_PROC_NAMES_H_
