// The assertion failure report and the debugger break point of the runtime.

#include "vorn/common/assert.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "vorn/common/log.h"

namespace vorn {
namespace {

// A debugger (or any tracer) shows up as a non-zero TracerPid in the process status.
bool IsDebuggerAttached() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) {
        return false;
    }
    bool attached = false;
    char line[256];
    while (std::fgets(line, sizeof(line), status) != nullptr) {
        long tracer = 0;
        if (std::sscanf(line, "TracerPid: %ld", &tracer) == 1) {
            attached = tracer != 0;
            break;
        }
    }
    std::fclose(status);
    return attached;
}

}  // namespace

void HandleAssertionFailure(const char* file,
                            const char* function,
                            int32_t line,
                            const char* condition) {
    ErrorLog() << "Assertion failure at " << file << ":" << line << " (" << function
               << "): " << condition;
    // The code after a failed assertion goes on, so that a process without a debugger does not
    // end here.
    if (IsDebuggerAttached()) {
        BreakPoint();
    }
}

void BreakPoint() {
    // The processor's breakpoint trap: a debugger stops here and can resume; without one, the
    // trap signal ends the process.
#if defined(__x86_64__) || defined(__i386__)
    __asm__ volatile("int3");
#else
    std::raise(SIGTRAP);
#endif
}

}  // namespace vorn
