// Small helpers that the Vulkan backend shares: enumeration mappings and debug names.

#ifndef SRC_VORN_NATIVE_VULKAN_UTILS_VK_H_
#define SRC_VORN_NATIVE_VULKAN_UTILS_VK_H_

#include <cstdint>
#include <functional>
#include <string>

#include "vorn/native/error.h"
#include "vorn/native/subresource.h"
#include "vorn/native/vulkan/vulkan_platform.h"
#include "webgpu/webgpu.h"

// Small helpers that the Vulkan backend shares: the mapping of comparison functions, and the
// naming of Vulkan objects for debugging tools with the device debug prefix, through which the
// validation-message callback finds the device an object belongs to.

namespace vorn::native {
struct BufferCopy;
struct TextureCopy;
}  // namespace vorn::native

namespace vorn::native::vulkan {

class Device;

/// The device debug prefix: this text, then the device's number.
constexpr char kDeviceDebugPrefix[] = "VornDbg=";
/// Separates the device debug prefix from the rest of an object's name.
constexpr char kDeviceDebugSeparator = ';';

/// For a compare function from Never (1) to Always (8).
VkCompareOp ToVulkanCompareOp(WGPUCompareFunction function);

/// The Vulkan aspects of a set of aspects; the combined depth-stencil aspect gives both.
VkImageAspectFlags VulkanAspectMask(Aspect aspects);

/// The copy size with its width and height clamped to what remains of the mip level (in texels,
/// not whole blocks) after the origin.
WGPUExtent3D ComputeTextureCopyExtent(const TextureCopy& copy, const WGPUExtent3D& copy_size);

/// The region of a copy between a buffer laid out as given and a texture.
VkBufferImageCopy ComputeBufferImageCopyRegion(const WGPUTextureDataLayout& layout,
                                               const TextureCopy& copy,
                                               const WGPUExtent3D& copy_size);
VkBufferImageCopy ComputeBufferImageCopyRegion(const BufferCopy& buffer_copy,
                                               const TextureCopy& copy,
                                               const WGPUExtent3D& copy_size);

template <typename Handle>
struct VkObjectTypeOf;
#define VORN_VK_OBJECT_TYPE(HANDLE, TYPE)                            \
    template <>                                                      \
    struct VkObjectTypeOf<HANDLE> {                                  \
        static constexpr VkObjectType kType = VK_OBJECT_TYPE_##TYPE; \
    };
VORN_VK_OBJECT_TYPE(VkBuffer, BUFFER)
VORN_VK_OBJECT_TYPE(VkImage, IMAGE)
VORN_VK_OBJECT_TYPE(VkQueryPool, QUERY_POOL)
VORN_VK_OBJECT_TYPE(VkImageView, IMAGE_VIEW)
VORN_VK_OBJECT_TYPE(VkShaderModule, SHADER_MODULE)
VORN_VK_OBJECT_TYPE(VkPipelineLayout, PIPELINE_LAYOUT)
VORN_VK_OBJECT_TYPE(VkPipeline, PIPELINE)
VORN_VK_OBJECT_TYPE(VkDescriptorSetLayout, DESCRIPTOR_SET_LAYOUT)
VORN_VK_OBJECT_TYPE(VkSampler, SAMPLER)
VORN_VK_OBJECT_TYPE(VkDescriptorSet, DESCRIPTOR_SET)
#undef VORN_VK_OBJECT_TYPE

/// Names the object "<device prefix>;<prefix>", with "_<label>" after it when the label is not
/// empty and "use_user_defined_labels_in_backend" is on. Nothing happens for a null handle or
/// without VK_EXT_debug_utils.
void SetDebugNameInternal(Device* device,
                          VkObjectType object_type,
                          uint64_t handle,
                          const char* prefix,
                          std::string label);

template <typename Handle>
void SetDebugName(Device* device, Handle handle, const char* prefix, std::string label) {
    SetDebugNameInternal(device, VkObjectTypeOf<Handle>::kType, reinterpret_cast<uint64_t>(handle),
                         prefix, std::move(label));
}

/// Makes `call`, a driver call that compiles shaders (vkCreateShaderModule, vkCreate*Pipelines),
/// on the shader compiler's stack (`RunShaderCompiler`), and answers its result, for the caller to
/// check on its own thread, where errors and a lost device are handled. A driver may compile as
/// deep as the compiler does, and deeper: lavapipe recurses about once for every four loops in a
/// row. An error when the compiler's stack can't be had, in which case `call` was not made.
ResultOrError<VkResult> CallDriverCompiler(Device* device, const std::function<VkResult()>& call);

/// "VornDbg=" and the next number of a process-wide counter that starts at 1.
std::string MakeDeviceDebugPrefix();

/// The device debug prefix that an object's name begins with ("VornDbg=7" of
/// "VornDbg=7;Vorn_Queue"); empty when the name (which may be null) has none.
std::string DebugPrefixFromObjectName(const char* name);

}  // namespace vorn::native::vulkan

#endif  // SRC_VORN_NATIVE_VULKAN_UTILS_VK_H_
