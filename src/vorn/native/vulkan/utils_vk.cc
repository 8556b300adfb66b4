// Small helpers that the Vulkan backend shares: enumeration mappings and debug names.

#include "vorn/native/vulkan/utils_vk.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>
#include <utility>

#include "vorn/native/commands.h"
#include "vorn/native/format.h"
#include "vorn/native/kest_utils.h"
#include "vorn/native/texture.h"
#include "vorn/native/toggles.h"
#include "vorn/native/vulkan/device_vk.h"
#include "vorn/native/vulkan/vulkan_functions.h"

namespace vorn::native::vulkan {

// Builds the mask by OR-ing one Vulkan bit per aspect found, so several aspects can be passed at
// once and an input that matches none gives 0.
VkImageAspectFlags VulkanAspectMask(Aspect aspects) {
    VkImageAspectFlags flags = 0;
    if (HasAny(aspects, Aspect::Color)) {
        flags |= VK_IMAGE_ASPECT_COLOR_BIT;
    }
    if (HasAny(aspects, Aspect::Depth)) {
        flags |= VK_IMAGE_ASPECT_DEPTH_BIT;
    }
    if (HasAny(aspects, Aspect::Stencil)) {
        flags |= VK_IMAGE_ASPECT_STENCIL_BIT;
    }
    if (HasAny(aspects, Aspect::Plane0)) {
        flags |= VK_IMAGE_ASPECT_PLANE_0_BIT;
    }
    if (HasAny(aspects, Aspect::Plane1)) {
        flags |= VK_IMAGE_ASPECT_PLANE_1_BIT;
    }
    // The combined aspect has no single Vulkan bit, so it expands to both depth and stencil.
    // Setting a bit twice does no harm.
    if (HasAny(aspects, Aspect::CombinedDepthStencil)) {
        flags |= VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT;
    }
    return flags;
}

// Trims a copy so that it ends at the edge of the mip level, as a copy rounded up to whole blocks
// can reach past it. With a level width of 10, an origin of 8 and a copy width of 4, the result is
// 2. Depth or layer count passes through unchanged.
WGPUExtent3D ComputeTextureCopyExtent(const TextureCopy& copy, const WGPUExtent3D& copy_size) {
    WGPUExtent3D level = copy.texture->GetMipLevelSize(copy.mipLevel);
    WGPUExtent3D extent = copy_size;
    // The sizes are unsigned, so this test keeps the subtraction from wrapping. An origin at or
    // past the edge leaves the width as it was given.
    if (copy.origin.x < level.width) {
        extent.width = std::min(extent.width, level.width - copy.origin.x);
    }
    if (copy.origin.y < level.height) {
        extent.height = std::min(extent.height, level.height - copy.origin.y);
    }
    return extent;
}

VkBufferImageCopy ComputeBufferImageCopyRegion(const WGPUTextureDataLayout& layout,
                                               const TextureCopy& copy,
                                               const WGPUExtent3D& copy_size) {
    const TextureBase* texture = copy.texture.Get();
    const AspectInfo& info = texture->GetFormat().GetAspectInfo(copy.aspect);
    VkBufferImageCopy region = {};
    region.bufferOffset = layout.offset;
    // Vulkan counts row length in texels, not bytes. For 4x4 blocks of 8 bytes, 256 bytes per row
    // is 32 blocks, or 128 texels. The division comes first, so a partial block at the end of a
    // row is dropped.
    region.bufferRowLength = layout.bytesPerRow / info.block.byteSize * info.block.width;
    // Rows are counted in blocks here and in texels by Vulkan: 16 rows of 4x4 blocks become 64.
    region.bufferImageHeight = layout.rowsPerImage * info.block.height;
    region.imageSubresource.aspectMask = VulkanAspectMask(copy.aspect);
    region.imageSubresource.mipLevel = copy.mipLevel;
    switch (texture->GetDimension()) {
        case WGPUTextureDimension_1D:
            region.imageOffset = {static_cast<int32_t>(copy.origin.x), 0, 0};
            region.imageSubresource.baseArrayLayer = 0;
            region.imageSubresource.layerCount = 1;
            region.imageExtent = {copy_size.width, 1, 1};
            break;
        case WGPUTextureDimension_3D:
            region.imageOffset = {static_cast<int32_t>(copy.origin.x),
                                  static_cast<int32_t>(copy.origin.y),
                                  static_cast<int32_t>(copy.origin.z)};
            // A 3D image has a single array layer, so depth goes in the offset and extent instead.
            region.imageSubresource.baseArrayLayer = 0;
            region.imageSubresource.layerCount = 1;
            region.imageExtent = {copy_size.width, copy_size.height, copy_size.depthOrArrayLayers};
            break;
        default: {
            // Only this case trims the extent to the mip level; the buffer row length and image
            // height above still describe whole blocks.
            WGPUExtent3D extent = ComputeTextureCopyExtent(copy, copy_size);
            region.imageOffset = {static_cast<int32_t>(copy.origin.x),
                                  static_cast<int32_t>(copy.origin.y), 0};
            // For layered images z selects layers, not depth: an origin z of 3 with a count of 2
            // covers layers 3 and 4.
            region.imageSubresource.baseArrayLayer = copy.origin.z;
            region.imageSubresource.layerCount = copy_size.depthOrArrayLayers;
            region.imageExtent = {extent.width, extent.height, 1};
            break;
        }
    }
    return region;
}

// Repacks the buffer side as a data layout so that both overloads share one set of conversions.
VkBufferImageCopy ComputeBufferImageCopyRegion(const BufferCopy& buffer_copy,
                                               const TextureCopy& copy,
                                               const WGPUExtent3D& copy_size) {
    WGPUTextureDataLayout layout = {};
    layout.offset = buffer_copy.offset;
    layout.bytesPerRow = buffer_copy.bytesPerRow;
    layout.rowsPerImage = buffer_copy.rowsPerImage;
    return ComputeBufferImageCopyRegion(layout, copy, copy_size);
}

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
    // The table starts at enum value 1, so its order must follow the enum. Zero must not be
    // passed: the unsigned subtraction would wrap far out of bounds.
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
    // The device prefix and separator come first because DebugPrefixFromObjectName reads a name
    // from its start.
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
    // The struct borrows this pointer, so the string must stay alive and unmodified until the call
    // below returns.
    info.pObjectName = name.c_str();
    // A name is only an aid for tools: a failure to set it changes nothing.
    (void)device->GetFunctions().SetDebugUtilsObjectNameEXT(device->GetVkDevice(), &info);
}

std::string MakeDeviceDebugPrefix() {
    // Devices are made on any thread.
    static std::atomic<uint64_t> next_device_number{1};
    // fetch_add returns the value before the increment, so the first prefix ends in 1 and
    // concurrent callers get different numbers.
    return kDeviceDebugPrefix + std::to_string(next_device_number.fetch_add(1));
}

// Recovers the device part of a name laid out by SetDebugNameInternal. A null name, a foreign
// prefix or a missing separator gives an empty string.
std::string DebugPrefixFromObjectName(const char* name) {
    constexpr size_t kPrefixLength = sizeof(kDeviceDebugPrefix) - 1;
    if (name == nullptr || std::strncmp(name, kDeviceDebugPrefix, kPrefixLength) != 0) {
        return {};
    }
    // The prefix is followed by at least one digit before the separator.
    std::string_view text = name;
    // Starting one character past the prefix keeps a separator directly after it from matching,
    // which would yield a prefix with no number.
    size_t separator = text.find(kDeviceDebugSeparator, kPrefixLength + 1);
    if (separator == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(0, separator));
}

// The result has two layers: an error from the wrapper, or the VkResult, which can itself be a
// failure code.
ResultOrError<VkResult> CallDriverCompiler(Device* device, const std::function<VkResult()>& call) {
    return RunShaderCompiler(device, call);
}

}  // namespace vorn::native::vulkan
