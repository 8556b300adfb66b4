// How the Vulkan create-info structures are written into cache keys.

#include "vorn/native/vulkan/cache_key_vk.h"

#include <cstdint>
#include <string_view>

namespace vorn::native::stream {
namespace {

// Turns Vulkan create-info structures into a sequence of bytes in a Sink, for use in cache keys.
// The Write functions send fields in a fixed order, and nested structures reach their own Write
// through StreamIn: a graphics pipeline leads to its stages. Arrays of variable length follow
// their count, widened to 64 bits, which keeps one array apart from the next. Extension chains are
// searched only for the two structures known here. Changing the order or choice of fields changes
// the keys, so entries stored earlier no longer match.
void WriteCount(Sink* sink, uint64_t count) {
    StreamIn(sink, count);
}

// The first structure of the chain with that type, or null.
template <typename T>
const T* FindInChain(const void* chain, VkStructureType type) {
    // Extensible Vulkan structures begin with sType and pNext, so the base type is enough to step
    // along a chain. The caller must pass the tag that belongs to T, as nothing else ties the cast
    // to the type. A null chain gives null.
    for (auto* next = static_cast<const VkBaseInStructure*>(chain); next != nullptr;
         next = next->pNext) {
        if (next->sType == type) {
            return reinterpret_cast<const T*>(next);
        }
    }
    return nullptr;
}

}  // namespace

void Stream<VkDescriptorSetLayoutCreateInfo>::Write(Sink* sink,
                                                    const VkDescriptorSetLayoutCreateInfo& t) {
    StreamIn(sink, t.flags);
    WriteCount(sink, t.bindingCount);
    for (uint32_t i = 0; i < t.bindingCount; ++i) {
        const VkDescriptorSetLayoutBinding& binding = t.pBindings[i];
        StreamIn(sink, binding.binding, binding.descriptorType, binding.descriptorCount,
                 binding.stageFlags);
    }
}

void Stream<VkPipelineLayoutCreateInfo>::Write(Sink* sink, const VkPipelineLayoutCreateInfo& t) {
    StreamIn(sink, t.flags);
    // The set layouts are not streamed: they are handles, whose values say nothing of the layouts'
    // contents and may differ between runs.
    WriteCount(sink, t.pushConstantRangeCount);
    for (uint32_t i = 0; i < t.pushConstantRangeCount; ++i) {
        const VkPushConstantRange& range = t.pPushConstantRanges[i];
        StreamIn(sink, range.stageFlags, range.offset, range.size);
    }
}

void Stream<VkSpecializationInfo>::Write(Sink* sink, const VkSpecializationInfo& t) {
    WriteCount(sink, t.mapEntryCount);
    for (uint32_t i = 0; i < t.mapEntryCount; ++i) {
        const VkSpecializationMapEntry& entry = t.pMapEntries[i];
        // A size_t varies in width with the platform; the cast fixes it at 64 bits.
        StreamIn(sink, entry.constantID, entry.offset, static_cast<uint64_t>(entry.size));
    }
    WriteCount(sink, t.dataSize);
    // The whole block goes in raw, including bytes that no entry refers to. Two 4-byte constants
    // at offsets 0 and 4 give the count 8, then 8 bytes.
    detail::WriteBytes(sink, t.pData, t.dataSize);
}

void Stream<VkPipelineShaderStageCreateInfo>::Write(Sink* sink,
                                                    const VkPipelineShaderStageCreateInfo& t) {
    // The string_view puts the characters of the entry point in the key rather than its address,
    // and needs a non-null pName. The module handle is left out, so these bytes do not represent
    // the shader code.
    StreamIn(sink, t.flags, t.stage, std::string_view(t.pName), t.pSpecializationInfo);
    if (const auto* subgroup_size =
            FindInChain<VkPipelineShaderStageRequiredSubgroupSizeCreateInfo>(
                t.pNext,
                VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_REQUIRED_SUBGROUP_SIZE_CREATE_INFO)) {
        StreamIn(sink, true, subgroup_size->requiredSubgroupSize);
    }
}

void Stream<VkComputePipelineCreateInfo>::Write(Sink* sink, const VkComputePipelineCreateInfo& t) {
    StreamIn(sink, t.flags, t.stage);
}

void Stream<VkPipelineVertexInputStateCreateInfo>::Write(
    Sink* sink,
    const VkPipelineVertexInputStateCreateInfo& t) {
    StreamIn(sink, t.flags);
    WriteCount(sink, t.vertexBindingDescriptionCount);
    for (uint32_t i = 0; i < t.vertexBindingDescriptionCount; ++i) {
        const VkVertexInputBindingDescription& binding = t.pVertexBindingDescriptions[i];
        StreamIn(sink, binding.binding, binding.stride, binding.inputRate);
    }
    // The second count marks where the bindings end: one binding and two attributes give 1, three
    // fields, 2, then twice four fields.
    WriteCount(sink, t.vertexAttributeDescriptionCount);
    for (uint32_t i = 0; i < t.vertexAttributeDescriptionCount; ++i) {
        const VkVertexInputAttributeDescription& attribute = t.pVertexAttributeDescriptions[i];
        StreamIn(sink, attribute.location, attribute.binding, attribute.format, attribute.offset);
    }
}

void Stream<VkPipelineInputAssemblyStateCreateInfo>::Write(
    Sink* sink,
    const VkPipelineInputAssemblyStateCreateInfo& t) {
    StreamIn(sink, t.flags, t.topology, t.primitiveRestartEnable);
}

void Stream<VkPipelineTessellationStateCreateInfo>::Write(
    Sink* sink,
    const VkPipelineTessellationStateCreateInfo& t) {
    StreamIn(sink, t.flags, t.patchControlPoints);
}

void Stream<VkPipelineViewportStateCreateInfo>::Write(Sink* sink,
                                                      const VkPipelineViewportStateCreateInfo& t) {
    StreamIn(sink, t.flags);
    WriteCount(sink, t.viewportCount);
    // With dynamic viewports the array may be null while the count is not zero. The count is still
    // written and the loop is skipped. Scissors follow the same rule.
    for (uint32_t i = 0; t.pViewports != nullptr && i < t.viewportCount; ++i) {
        const VkViewport& viewport = t.pViewports[i];
        StreamIn(sink, viewport.x, viewport.y, viewport.width, viewport.height, viewport.minDepth,
                 viewport.maxDepth);
    }
    WriteCount(sink, t.scissorCount);
    for (uint32_t i = 0; t.pScissors != nullptr && i < t.scissorCount; ++i) {
        const VkRect2D& scissor = t.pScissors[i];
        StreamIn(sink, scissor.offset.x, scissor.offset.y, scissor.extent.width,
                 scissor.extent.height);
    }
}

void Stream<VkPipelineRasterizationStateCreateInfo>::Write(
    Sink* sink,
    const VkPipelineRasterizationStateCreateInfo& t) {
    StreamIn(sink, t.flags, t.depthClampEnable, t.rasterizerDiscardEnable, t.polygonMode,
             t.cullMode, t.frontFace, t.depthBiasEnable, t.depthBiasConstantFactor,
             t.depthBiasClamp, t.depthBiasSlopeFactor, t.lineWidth);
    // Without this structure, Vulkan derives depth clipping from depthClampEnable, so its presence
    // is marked with true ahead of its values.
    if (const auto* depth_clip = FindInChain<VkPipelineRasterizationDepthClipStateCreateInfoEXT>(
            t.pNext, VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_DEPTH_CLIP_STATE_CREATE_INFO_EXT)) {
        StreamIn(sink, true, depth_clip->depthClipEnable, depth_clip->flags);
    }
}

void Stream<VkPipelineMultisampleStateCreateInfo>::Write(
    Sink* sink,
    const VkPipelineMultisampleStateCreateInfo& t) {
    StreamIn(sink, t.flags, t.rasterizationSamples, t.sampleShadingEnable, t.minSampleShading,
             t.pSampleMask, t.alphaToCoverageEnable, t.alphaToOneEnable);
}

void Stream<VkStencilOpState>::Write(Sink* sink, const VkStencilOpState& t) {
    StreamIn(sink, t.failOp, t.passOp, t.depthFailOp, t.compareOp, t.compareMask, t.writeMask,
             t.reference);
}

void Stream<VkPipelineDepthStencilStateCreateInfo>::Write(
    Sink* sink,
    const VkPipelineDepthStencilStateCreateInfo& t) {
    // The front and back faces each go through the stencil Write above, so swapping them changes
    // the key. Values count even when their test is off: a different minDepthBounds gives a
    // different key with depthBoundsTestEnable false.
    StreamIn(sink, t.flags, t.depthTestEnable, t.depthWriteEnable, t.depthCompareOp,
             t.depthBoundsTestEnable, t.stencilTestEnable, t.front, t.back, t.minDepthBounds,
             t.maxDepthBounds);
}

void Stream<VkPipelineColorBlendStateCreateInfo>::Write(
    Sink* sink,
    const VkPipelineColorBlendStateCreateInfo& t) {
    StreamIn(sink, t.flags, t.logicOpEnable, t.logicOp);
    WriteCount(sink, t.attachmentCount);
    for (uint32_t i = 0; i < t.attachmentCount; ++i) {
        const VkPipelineColorBlendAttachmentState& attachment = t.pAttachments[i];
        StreamIn(sink, attachment.blendEnable, attachment.srcColorBlendFactor,
                 attachment.dstColorBlendFactor, attachment.colorBlendOp,
                 attachment.srcAlphaBlendFactor, attachment.dstAlphaBlendFactor,
                 attachment.alphaBlendOp, attachment.colorWriteMask);
    }
    // The array always holds four floats, so no count is needed. Raw bytes tell 0.0 from -0.0.
    detail::WriteBytes(sink, t.blendConstants, sizeof(t.blendConstants));
}

void Stream<VkPipelineDynamicStateCreateInfo>::Write(Sink* sink,
                                                     const VkPipelineDynamicStateCreateInfo& t) {
    StreamIn(sink, t.flags);
    WriteCount(sink, t.dynamicStateCount);
    for (uint32_t i = 0; i < t.dynamicStateCount; ++i) {
        // Order counts: viewport then scissor gives other bytes than scissor then viewport, though
        // Vulkan treats both alike.
        StreamIn(sink, t.pDynamicStates[i]);
    }
}

void Stream<VkGraphicsPipelineCreateInfo>::Write(Sink* sink,
                                                 const VkGraphicsPipelineCreateInfo& t) {
    StreamIn(sink, t.flags);
    WriteCount(sink, t.stageCount);
    for (uint32_t i = 0; i < t.stageCount; ++i) {
        StreamIn(sink, t.pStages[i]);
    }
    // Some of these states may be null, such as tessellation in a pipeline without tessellation
    // shaders, so the pointers are handed to StreamIn and not dereferenced here.
    StreamIn(sink, t.pVertexInputState, t.pInputAssemblyState, t.pTessellationState,
             t.pViewportState, t.pRasterizationState, t.pMultisampleState, t.pDepthStencilState,
             t.pColorBlendState, t.pDynamicState, t.subpass);
}

}  // namespace vorn::native::stream
