// VkResult names and the checks that turn a VkResult into the runtime's errors.

#include "vorn/native/vulkan/vulkan_error.h"

#include <string>

namespace vorn::native::vulkan {
namespace {

// Turns a VkResult into text and into the runtime's errors. Both checks return before building a
// string when the result is VK_SUCCESS; otherwise FailureMessage joins the context with the name
// from VkResultName, as in "vkAllocateMemory failed with VK_ERROR_DEVICE_LOST", and the check
// picks the error type. The two checks differ only in the type they give to results that report
// exhausted memory.
std::string FailureMessage(VkResult result, std::string_view context) {
    std::string message(context);
    message += " failed with ";
    message += VkResultName(result);
    return message;
}

}  // namespace

const char* VkResultName(VkResult result) {
    // The switch is over an integer because the fake test results are labels too, and a compiler
    // may warn about a label that is no enumerator of the switched type.
    switch (static_cast<int64_t>(result)) {
        case VK_SUCCESS:
            return "VK_SUCCESS";
        case VK_NOT_READY:
            return "VK_NOT_READY";
        case VK_TIMEOUT:
            return "VK_TIMEOUT";
        case VK_EVENT_SET:
            return "VK_EVENT_SET";
        case VK_EVENT_RESET:
            return "VK_EVENT_RESET";
        case VK_INCOMPLETE:
            return "VK_INCOMPLETE";
        case VK_ERROR_OUT_OF_HOST_MEMORY:
            return "VK_ERROR_OUT_OF_HOST_MEMORY";
        case VK_ERROR_OUT_OF_DEVICE_MEMORY:
            return "VK_ERROR_OUT_OF_DEVICE_MEMORY";
        case VK_ERROR_INITIALIZATION_FAILED:
            return "VK_ERROR_INITIALIZATION_FAILED";
        case VK_ERROR_DEVICE_LOST:
            return "VK_ERROR_DEVICE_LOST";
        case VK_ERROR_MEMORY_MAP_FAILED:
            return "VK_ERROR_MEMORY_MAP_FAILED";
        case VK_ERROR_LAYER_NOT_PRESENT:
            return "VK_ERROR_LAYER_NOT_PRESENT";
        case VK_ERROR_EXTENSION_NOT_PRESENT:
            return "VK_ERROR_EXTENSION_NOT_PRESENT";
        case VK_ERROR_FEATURE_NOT_PRESENT:
            return "VK_ERROR_FEATURE_NOT_PRESENT";
        case VK_ERROR_INCOMPATIBLE_DRIVER:
            return "VK_ERROR_INCOMPATIBLE_DRIVER";
        case VK_ERROR_TOO_MANY_OBJECTS:
            return "VK_ERROR_TOO_MANY_OBJECTS";
        case VK_ERROR_FORMAT_NOT_SUPPORTED:
            return "VK_ERROR_FORMAT_NOT_SUPPORTED";
        case VK_ERROR_FRAGMENTED_POOL:
            return "VK_ERROR_FRAGMENTED_POOL";
        case VK_ERROR_SURFACE_LOST_KHR:
            return "VK_ERROR_SURFACE_LOST_KHR";
        case VK_ERROR_NATIVE_WINDOW_IN_USE_KHR:
            return "VK_ERROR_NATIVE_WINDOW_IN_USE_KHR";
        case VK_FAKE_DEVICE_OOM_FOR_TESTING:
            return "VK_FAKE_DEVICE_OOM_FOR_TESTING";
        case VK_FAKE_ERROR_FOR_TESTING:
            return "VK_FAKE_ERROR_FOR_TESTING";
        // The number itself is not printed, so a result without a case above can't be told from
        // another one in an error message.
        default:
            return "<Unknown VkResult>";
    }
}

MaybeError CheckVkSuccessImpl(VkResult result, std::string_view context) {
    // Status codes that Vulkan doesn't class as errors, such as VK_TIMEOUT or VK_INCOMPLETE, fail
    // here too. A caller that expects one has to handle it before the check.
    if (result == VK_SUCCESS) {
        return {};
    }
    std::string message = FailureMessage(result, context);
    if (result == VK_ERROR_DEVICE_LOST) {
        return VORN_MAKE_ERROR(InternalErrorType::DeviceLost, std::move(message));
    }
    // Exhausted memory also ends up here as an internal error; a call that may run out of memory
    // needs CheckVkOOMThenSuccessImpl to have it reported as such.
    return VORN_MAKE_ERROR(InternalErrorType::Internal, std::move(message));
}

MaybeError CheckVkOOMThenSuccessImpl(VkResult result, std::string_view context) {
    if (result == VK_SUCCESS) {
        return {};
    }
    std::string message = FailureMessage(result, context);
    switch (static_cast<int64_t>(result)) {
        case VK_ERROR_OUT_OF_HOST_MEMORY:
        case VK_ERROR_OUT_OF_DEVICE_MEMORY:
        case VK_FAKE_DEVICE_OOM_FOR_TESTING:
            return VORN_MAKE_ERROR(InternalErrorType::OutOfMemory, std::move(message));
        // Needs its own case, or the default would report a lost device as an internal error.
        case VK_ERROR_DEVICE_LOST:
            return VORN_MAKE_ERROR(InternalErrorType::DeviceLost, std::move(message));
        default:
            return VORN_MAKE_ERROR(InternalErrorType::Internal, std::move(message));
    }
}

}  // namespace vorn::native::vulkan
