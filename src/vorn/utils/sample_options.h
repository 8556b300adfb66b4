// The command line of the sample programs: backend, adapter type, command-buffer mode, toggles.
#ifndef SRC_VORN_UTILS_SAMPLE_OPTIONS_H_
#define SRC_VORN_UTILS_SAMPLE_OPTIONS_H_

#include <string>
#include <vector>

#include "webgpu/webgpu_cpp.h"

namespace vorn::utils {

// How the sample's API calls reach the implementation: over the in-process wire ("terrible")
// or straight through the native procedures ("none").
enum class CommandBufferMode {
    Terrible,
    None,
};

// The option state of the process, set by ParseSampleOptions and read by the device set-up.
extern wgpu::BackendType SampleBackendType;
// Whether the command line named the backend. Without a name the set-up takes Vulkan where
// there is no Direct3D 12.
extern bool SampleBackendTypeGiven;
// Unknown stands for any adapter.
extern wgpu::AdapterType SampleAdapterType;
extern CommandBufferMode SampleCommandBufferMode;
extern std::vector<std::string> SampleEnabledToggles;
extern std::vector<std::string> SampleDisabledToggles;

// Parses the arguments after the program's name into the option state, starting from the
// defaults. False when the program must stop with exit code 1: a bad value (its message is on
// the standard error), the help (on the standard output) or a backend samples cannot use.
// Arguments that are no option are ignored.
bool ParseSampleOptions(int argc, const char* const* argv);

}  // namespace vorn::utils

#endif  // SRC_VORN_UTILS_SAMPLE_OPTIONS_H_
