// How the Vulkan create-info structures are written into cache keys.

#ifndef SRC_VORN_NATIVE_VULKAN_CACHE_KEY_VK_H_
#define SRC_VORN_NATIVE_VULKAN_CACHE_KEY_VK_H_

#include "vorn/native/stream/stream.h"
#include "vorn/native/vulkan/vulkan_platform.h"

// Each structure writes the fields that change the object made from it, in declaration order:
// 32-bit fields in 4 bytes, element counts in 8, a presence byte before an optional structure,
// texts as their length and bytes. `sType`, `pNext` and object handles are never written; a
// chained extension structure that matters writes the byte 1 and its fields when present and
// nothing when absent.

namespace vorn::native::stream {

#define VORN_VK_STREAM(TYPE)                          \
    template <>                                       \
    class Stream<TYPE> {                              \
      public:                                         \
        static void Write(Sink* sink, const TYPE& t); \
    };
VORN_VK_STREAM(VkDescriptorSetLayoutCreateInfo)
VORN_VK_STREAM(VkPipelineLayoutCreateInfo)
VORN_VK_STREAM(VkPipelineShaderStageCreateInfo)
VORN_VK_STREAM(VkSpecializationInfo)
VORN_VK_STREAM(VkComputePipelineCreateInfo)
VORN_VK_STREAM(VkGraphicsPipelineCreateInfo)
VORN_VK_STREAM(VkPipelineVertexInputStateCreateInfo)
VORN_VK_STREAM(VkPipelineInputAssemblyStateCreateInfo)
VORN_VK_STREAM(VkPipelineTessellationStateCreateInfo)
VORN_VK_STREAM(VkPipelineViewportStateCreateInfo)
VORN_VK_STREAM(VkPipelineRasterizationStateCreateInfo)
VORN_VK_STREAM(VkPipelineMultisampleStateCreateInfo)
VORN_VK_STREAM(VkPipelineDepthStencilStateCreateInfo)
VORN_VK_STREAM(VkStencilOpState)
VORN_VK_STREAM(VkPipelineColorBlendStateCreateInfo)
VORN_VK_STREAM(VkPipelineDynamicStateCreateInfo)
#undef VORN_VK_STREAM

}  // namespace vorn::native::stream

#endif  // SRC_VORN_NATIVE_VULKAN_CACHE_KEY_VK_H_
