// Under AddressSanitizer, programs keep Mesa's Vulkan driver and the validation layer loaded until
// they exit, so that LeakSanitizer can name what those libraries still hold (see
// cmake/lsan_suppressions.txt) instead of reporting it from an unloaded, unknown module.
#include <dlfcn.h>

namespace {

const char* const kKeptLibraries[] = {"libvulkan_lvp.so", "libVkLayer_khronos_validation.so"};

[[maybe_unused]] const bool kVulkanLibrariesKept = [] {
    for (const char* library : kKeptLibraries) {
        // Local binding: the layer's exported entry points must not stand in for the loader's.
        dlopen(library, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    }
    return true;
}();

}  // namespace
