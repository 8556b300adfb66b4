// VkResult names and the checks that turn a VkResult into the runtime's errors.

#ifndef SRC_VORN_NATIVE_VULKAN_VULKAN_ERROR_H_
#define SRC_VORN_NATIVE_VULKAN_VULKAN_ERROR_H_

#include <string_view>

#include "vorn/native/error.h"
#include "vorn/native/vulkan/vulkan_platform.h"

namespace vorn::native::vulkan {

/// Results of the runtime's own, outside Vulkan's range, that tests inject: the first counts as
/// running out of device memory.
constexpr VkResult VK_FAKE_DEVICE_OOM_FOR_TESTING = static_cast<VkResult>(0x7FFFFFFE);
constexpr VkResult VK_FAKE_ERROR_FOR_TESTING = static_cast<VkResult>(0x7FFFFFFF);

/// "VK_SUCCESS", "VK_ERROR_DEVICE_LOST", ...; "<Unknown VkResult>" for a value not in the table.
const char* VkResultName(VkResult result);

/// Success only for VK_SUCCESS. Otherwise an error whose message is the context, " failed with "
/// and the result's name: device lost for VK_ERROR_DEVICE_LOST, internal for the rest.
MaybeError CheckVkSuccessImpl(VkResult result, std::string_view context);
/// As `CheckVkSuccessImpl`, with out-of-memory errors for the results that report running out of
/// host or device memory.
MaybeError CheckVkOOMThenSuccessImpl(VkResult result, std::string_view context);

}  // namespace vorn::native::vulkan

/// Returns the error of a failed Vulkan call from the enclosing function, with a backtrace
/// record of this place.
#define VORN_CHECK_VK_SUCCESS(RESULT, CONTEXT) \
    VORN_TRY(::vorn::native::vulkan::CheckVkSuccessImpl(RESULT, CONTEXT))
#define VORN_CHECK_VK_OOM_THEN_SUCCESS(RESULT, CONTEXT) \
    VORN_TRY(::vorn::native::vulkan::CheckVkOOMThenSuccessImpl(RESULT, CONTEXT))

#endif  // SRC_VORN_NATIVE_VULKAN_VULKAN_ERROR_H_
