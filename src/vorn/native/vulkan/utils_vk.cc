// Small helpers that the Vulkan backend shares: enumeration mappings and debug names.

#include "vorn/native/vulkan/utils_vk.h"

#include <atomic>
#include <cstring>
#include <string_view>
#include <utility>

#include "vorn/native/toggles.h"
#include "vorn/native/vulkan/device_vk.h"
#include "vorn/native/vulkan/vulkan_functions.h"

namespace vorn::native::vulkan {

VkCompareOp ToVulkanCompareOp(WGPUCompareFunction function) {
    static constexpr VkCompareOp kCompareOps[] = {
        VK_COMPARE_OP_NEVER,
        VK_COMPARE_OP_LESS,
        VK_COMPARE_OP_LESS_OR_EQUAL,
        VK_COMPARE_OP_GREATER,
        VK_COMPARE_OP_GREATER_OR_EQUAL,
        VK_COMPARE_OP_EQUAL,
        VK_COMPARE_OP_NOT_EQUAL,
        VK_COMPARE_OP_ALWAYS,
    };
    return kCompareOps[static_cast<uint32_t>(function) - 1];
}

void SetDebugNameInternal(Device* device,
                          VkObjectType object_type,
                          uint64_t handle,
                          const char* prefix,
                          std::string label) {
    if (handle == 0 || !device->GetGlobalInfo().HasExtension(InstanceExtension::DebugUtils)) {
        return;
    }
    std::string name = device->GetDebugPrefix();
    name += kDeviceDebugSeparator;
    name += prefix;
    if (!label.empty() && device->IsToggleEnabled(Toggle::UseUserDefinedLabelsInBackend)) {
        name += "_";
        name += label;
    }
    VkDebugUtilsObjectNameInfoEXT info = {};
    info.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT;
    info.objectType = object_type;
    info.objectHandle = handle;
    info.pObjectName = name.c_str();
    // A name is only an aid for tools: a failure to set it changes nothing.
    (void)device->GetFunctions().SetDebugUtilsObjectNameEXT(device->GetVkDevice(), &info);
}

std::string MakeDeviceDebugPrefix() {
    // Devices are made on any thread.
    static std::atomic<uint64_t> next_device_number{1};
    return kDeviceDebugPrefix + std::to_string(next_device_number.fetch_add(1));
}

std::string DebugPrefixFromObjectName(const char* name) {
    constexpr size_t kPrefixLength = sizeof(kDeviceDebugPrefix) - 1;
    if (name == nullptr || std::strncmp(name, kDeviceDebugPrefix, kPrefixLength) != 0) {
        return {};
    }
    // The prefix is followed by at least one digit before the separator.
    std::string_view text = name;
    size_t separator = text.find(kDeviceDebugSeparator, kPrefixLength + 1);
    if (separator == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(0, separator));
}

}  // namespace vorn::native::vulkan
