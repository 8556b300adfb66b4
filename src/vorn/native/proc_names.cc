// FindNativeProcSlot and GetNativeProcNames: lookups of native procedures by name.

#include "vorn/native/proc_names.h"

#include <cstring>

namespace vorn::native {

int FindNativeProcSlot(const char* procName) {
    if (procName == nullptr) {
        return -1;
    }

    // Lower bound: the first row whose name does not compare below procName.
    size_t first = 0;
    size_t count = kNativeProcNameCount;
    while (count > 0) {
        size_t half = count / 2;
        if (std::strcmp(kNativeProcNames[first + half].name, procName) < 0) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    if (first < kNativeProcNameCount && std::strcmp(kNativeProcNames[first].name, procName) == 0) {
        return kNativeProcNames[first].slot;
    }

    // The free functions fill the first slots of the table, in the order they are checked.
    for (size_t slot = 0; slot < kFreeFunctionCount; ++slot) {
        if (std::strcmp(kCProcedureSlots[slot].name, procName) == 0) {
            return static_cast<int>(slot);
        }
    }
    return -1;
}

std::vector<const char*> GetNativeProcNames() {
    std::vector<const char*> names;
    names.reserve(kNativeProcNameCount);
    for (const NativeProcName& row : kNativeProcNames) {
        names.push_back(row.name);
    }
    return names;
}

}  // namespace vorn::native
