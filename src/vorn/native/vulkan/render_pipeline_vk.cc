// The Vulkan render pipeline: one VkPipeline made from the compiled vertex and fragment stages and
// the translated fixed-function state.

#include "vorn/native/vulkan/render_pipeline_vk.h"

#include <array>
#include <memory>
#include <vector>

#include "vorn/native/create_pipeline_async_task.h"
#include "vorn/native/vulkan/cache_key_vk.h"
#include "vorn/native/vulkan/device_vk.h"
#include "vorn/native/vulkan/fenced_deleter_vk.h"
#include "vorn/native/vulkan/pipeline_cache_vk.h"
#include "vorn/native/vulkan/pipeline_layout_vk.h"
#include "vorn/native/vulkan/render_pass_cache_vk.h"
#include "vorn/native/vulkan/shader_module_vk.h"
#include "vorn/native/vulkan/texture_vk.h"
#include "vorn/native/vulkan/utils_vk.h"
#include "vorn/native/vulkan/vulkan_error.h"

namespace vorn::native::vulkan {

// --- Mappings ------------------------------------------------------------------------------------

VkPrimitiveTopology VulkanPrimitiveTopology(WGPUPrimitiveTopology topology) {
    // Line strips and triangle strips map one to one. A value outside the listed cases falls
    // through to a triangle list rather than failing, so a new topology needs its own case here.
    switch (topology) {
        case WGPUPrimitiveTopology_PointList:
            return VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
        case WGPUPrimitiveTopology_LineList:
            return VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
        case WGPUPrimitiveTopology_LineStrip:
            return VK_PRIMITIVE_TOPOLOGY_LINE_STRIP;
        case WGPUPrimitiveTopology_TriangleStrip:
            return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
        case WGPUPrimitiveTopology_TriangleList:
        default:
            return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    }
}

// True for the two strip topologies alone. A restart index ends the current strip and begins
// another, which means nothing for lists, and plain Vulkan does not allow restart on list
// topologies. Keep this in step with VulkanPrimitiveTopology: Initialize passes the same topology
// to both.
bool ShouldEnablePrimitiveRestart(WGPUPrimitiveTopology topology) {
    return topology == WGPUPrimitiveTopology_LineStrip ||
           topology == WGPUPrimitiveTopology_TriangleStrip;
}

// Which side counts as front is decided by VulkanFrontFace, so the two results only make sense
// together in RasterizationState. Values outside the listed cases cull nothing.
VkCullModeFlags VulkanCullMode(WGPUCullMode mode) {
    switch (mode) {
        case WGPUCullMode_Front:
            return VK_CULL_MODE_FRONT_BIT;
        case WGPUCullMode_Back:
            return VK_CULL_MODE_BACK_BIT;
        case WGPUCullMode_None:
        default:
            return VK_CULL_MODE_NONE;
    }
}

// Any value other than CW, an unset one included, is taken as counter-clockwise.
VkFrontFace VulkanFrontFace(WGPUFrontFace face) {
    return face == WGPUFrontFace_CW ? VK_FRONT_FACE_CLOCKWISE : VK_FRONT_FACE_COUNTER_CLOCKWISE;
}

// Any value other than Instance advances the buffer once per vertex.
VkVertexInputRate VulkanInputRate(WGPUVertexStepMode mode) {
    return mode == WGPUVertexStepMode_Instance ? VK_VERTEX_INPUT_RATE_INSTANCE
                                               : VK_VERTEX_INPUT_RATE_VERTEX;
}

// Component count, width and numeric kind all carry over, so Float32x3 becomes three 32-bit signed
// floats. A format without a case becomes VK_FORMAT_UNDEFINED, which is not a usable attribute
// format, so callers must pass a listed one.
VkFormat VulkanVertexFormat(WGPUVertexFormat format) {
    switch (format) {
        case WGPUVertexFormat_Uint8x2:
            return VK_FORMAT_R8G8_UINT;
        case WGPUVertexFormat_Uint8x4:
            return VK_FORMAT_R8G8B8A8_UINT;
        case WGPUVertexFormat_Sint8x2:
            return VK_FORMAT_R8G8_SINT;
        case WGPUVertexFormat_Sint8x4:
            return VK_FORMAT_R8G8B8A8_SINT;
        case WGPUVertexFormat_Unorm8x2:
            return VK_FORMAT_R8G8_UNORM;
        case WGPUVertexFormat_Unorm8x4:
            return VK_FORMAT_R8G8B8A8_UNORM;
        case WGPUVertexFormat_Snorm8x2:
            return VK_FORMAT_R8G8_SNORM;
        case WGPUVertexFormat_Snorm8x4:
            return VK_FORMAT_R8G8B8A8_SNORM;
        case WGPUVertexFormat_Uint16x2:
            return VK_FORMAT_R16G16_UINT;
        case WGPUVertexFormat_Uint16x4:
            return VK_FORMAT_R16G16B16A16_UINT;
        case WGPUVertexFormat_Sint16x2:
            return VK_FORMAT_R16G16_SINT;
        case WGPUVertexFormat_Sint16x4:
            return VK_FORMAT_R16G16B16A16_SINT;
        case WGPUVertexFormat_Unorm16x2:
            return VK_FORMAT_R16G16_UNORM;
        case WGPUVertexFormat_Unorm16x4:
            return VK_FORMAT_R16G16B16A16_UNORM;
        case WGPUVertexFormat_Snorm16x2:
            return VK_FORMAT_R16G16_SNORM;
        case WGPUVertexFormat_Snorm16x4:
            return VK_FORMAT_R16G16B16A16_SNORM;
        case WGPUVertexFormat_Float16x2:
            return VK_FORMAT_R16G16_SFLOAT;
        case WGPUVertexFormat_Float16x4:
            return VK_FORMAT_R16G16B16A16_SFLOAT;
        case WGPUVertexFormat_Float32:
            return VK_FORMAT_R32_SFLOAT;
        case WGPUVertexFormat_Float32x2:
            return VK_FORMAT_R32G32_SFLOAT;
        case WGPUVertexFormat_Float32x3:
            return VK_FORMAT_R32G32B32_SFLOAT;
        case WGPUVertexFormat_Float32x4:
            return VK_FORMAT_R32G32B32A32_SFLOAT;
        case WGPUVertexFormat_Uint32:
            return VK_FORMAT_R32_UINT;
        case WGPUVertexFormat_Uint32x2:
            return VK_FORMAT_R32G32_UINT;
        case WGPUVertexFormat_Uint32x3:
            return VK_FORMAT_R32G32B32_UINT;
        case WGPUVertexFormat_Uint32x4:
            return VK_FORMAT_R32G32B32A32_UINT;
        case WGPUVertexFormat_Sint32:
            return VK_FORMAT_R32_SINT;
        case WGPUVertexFormat_Sint32x2:
            return VK_FORMAT_R32G32_SINT;
        case WGPUVertexFormat_Sint32x3:
            return VK_FORMAT_R32G32B32_SINT;
        case WGPUVertexFormat_Sint32x4:
            return VK_FORMAT_R32G32B32A32_SINT;
        // Packed Vulkan formats are named from the highest bit down, which is why the order looks
        // reversed: red sits in bits 0 to 9, green in 10 to 19, blue in 20 to 29 and alpha in 30
        // and 31.
        case WGPUVertexFormat_Unorm10_10_10_2:
            return VK_FORMAT_A2B10G10R10_UNORM_PACK32;
        default:
            return VK_FORMAT_UNDEFINED;
    }
}

// One table serves both colour and alpha factors. In an alpha slot the colour factors read the
// alpha component, so Src and SrcAlpha then give the same result. An unlisted value becomes zero,
// which drops that side of the blend.
VkBlendFactor VulkanBlendFactor(WGPUBlendFactor factor) {
    switch (factor) {
        case WGPUBlendFactor_Zero:
            return VK_BLEND_FACTOR_ZERO;
        case WGPUBlendFactor_One:
            return VK_BLEND_FACTOR_ONE;
        case WGPUBlendFactor_Src:
            return VK_BLEND_FACTOR_SRC_COLOR;
        case WGPUBlendFactor_OneMinusSrc:
            return VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR;
        case WGPUBlendFactor_SrcAlpha:
            return VK_BLEND_FACTOR_SRC_ALPHA;
        case WGPUBlendFactor_OneMinusSrcAlpha:
            return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        case WGPUBlendFactor_Dst:
            return VK_BLEND_FACTOR_DST_COLOR;
        case WGPUBlendFactor_OneMinusDst:
            return VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR;
        case WGPUBlendFactor_DstAlpha:
            return VK_BLEND_FACTOR_DST_ALPHA;
        case WGPUBlendFactor_OneMinusDstAlpha:
            return VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA;
        case WGPUBlendFactor_SrcAlphaSaturated:
            return VK_BLEND_FACTOR_SRC_ALPHA_SATURATE;
        case WGPUBlendFactor_Constant:
            return VK_BLEND_FACTOR_CONSTANT_COLOR;
        case WGPUBlendFactor_OneMinusConstant:
            return VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR;
        // The Src1 factors read a second fragment output for the same target and need the device's
        // dual-source blending feature.
        case WGPUBlendFactor_Src1:
            return VK_BLEND_FACTOR_SRC1_COLOR;
        case WGPUBlendFactor_OneMinusSrc1:
            return VK_BLEND_FACTOR_ONE_MINUS_SRC1_COLOR;
        case WGPUBlendFactor_Src1Alpha:
            return VK_BLEND_FACTOR_SRC1_ALPHA;
        case WGPUBlendFactor_OneMinusSrc1Alpha:
            return VK_BLEND_FACTOR_ONE_MINUS_SRC1_ALPHA;
        default:
            return VK_BLEND_FACTOR_ZERO;
    }
}

// Min and Max compare the raw source and destination values and ignore the blend factors. Subtract
// is source minus destination and ReverseSubtract is destination minus source, so swapping the two
// inverts the result. Unlisted values add.
VkBlendOp VulkanBlendOperation(WGPUBlendOperation operation) {
    switch (operation) {
        case WGPUBlendOperation_Subtract:
            return VK_BLEND_OP_SUBTRACT;
        case WGPUBlendOperation_ReverseSubtract:
            return VK_BLEND_OP_REVERSE_SUBTRACT;
        case WGPUBlendOperation_Min:
            return VK_BLEND_OP_MIN;
        case WGPUBlendOperation_Max:
            return VK_BLEND_OP_MAX;
        case WGPUBlendOperation_Add:
        default:
            return VK_BLEND_OP_ADD;
    }
}

// Passes the mask through without a table, which holds only while the four bits agree, so the
// assertions stop the build if either header changes. Red with alpha, 1 | 8, stays 9. The final
// AND drops bits beyond the four channels, which Vulkan would not accept.
VkColorComponentFlags VulkanColorWriteMask(WGPUColorWriteMaskFlags mask) {
    // The bits have the same values.
    static_assert(uint32_t{VK_COLOR_COMPONENT_R_BIT} == uint32_t{WGPUColorWriteMask_Red});
    static_assert(uint32_t{VK_COLOR_COMPONENT_G_BIT} == uint32_t{WGPUColorWriteMask_Green});
    static_assert(uint32_t{VK_COLOR_COMPONENT_B_BIT} == uint32_t{WGPUColorWriteMask_Blue});
    static_assert(uint32_t{VK_COLOR_COMPONENT_A_BIT} == uint32_t{WGPUColorWriteMask_Alpha});
    return static_cast<VkColorComponentFlags>(mask & WGPUColorWriteMask_All);
}

// Clamp and wrap differ only at the ends of the range: in an 8-bit stencil buffer, incrementing
// 255 leaves 255 with clamp and gives 0 with wrap. Unlisted values keep the stored stencil value.
VkStencilOp VulkanStencilOp(WGPUStencilOperation operation) {
    switch (operation) {
        case WGPUStencilOperation_Zero:
            return VK_STENCIL_OP_ZERO;
        case WGPUStencilOperation_Replace:
            return VK_STENCIL_OP_REPLACE;
        case WGPUStencilOperation_Invert:
            return VK_STENCIL_OP_INVERT;
        case WGPUStencilOperation_IncrementClamp:
            return VK_STENCIL_OP_INCREMENT_AND_CLAMP;
        case WGPUStencilOperation_DecrementClamp:
            return VK_STENCIL_OP_DECREMENT_AND_CLAMP;
        case WGPUStencilOperation_IncrementWrap:
            return VK_STENCIL_OP_INCREMENT_AND_WRAP;
        case WGPUStencilOperation_DecrementWrap:
            return VK_STENCIL_OP_DECREMENT_AND_WRAP;
        case WGPUStencilOperation_Keep:
        default:
            return VK_STENCIL_OP_KEEP;
    }
}

namespace {

// Builds the state for one face. The masks are parameters because the WebGPU state holds one pair
// for both faces while Vulkan wants a pair in each.
VkStencilOpState VulkanStencilFace(const WGPUStencilFaceState& face,
                                   uint32_t read_mask,
                                   uint32_t write_mask) {
    VkStencilOpState state = {};
    state.failOp = VulkanStencilOp(face.failOp);
    state.passOp = VulkanStencilOp(face.passOp);
    state.depthFailOp = VulkanStencilOp(face.depthFailOp);
    state.compareOp = ToVulkanCompareOp(face.compare);
    state.compareMask = read_mask;
    state.writeMask = write_mask;
    // Ignored, because Initialize lists the stencil reference as dynamic. The compare and write
    // masks are not in that list, so they are fixed in the pipeline.
    state.reference = 0;
    return state;
}

// Translates one colour target. Blending is on exactly when the target has a blend state. When
// output_written is false the blend fields are still filled in, but the write mask is zero, so
// nothing reaches the attachment.
VkPipelineColorBlendAttachmentState VulkanColorBlendAttachment(const WGPUColorTargetState& target,
                                                               bool output_written) {
    VkPipelineColorBlendAttachmentState attachment = {};
    attachment.blendEnable = target.blend != nullptr ? VK_TRUE : VK_FALSE;
    if (target.blend != nullptr) {
        attachment.srcColorBlendFactor = VulkanBlendFactor(target.blend->color.srcFactor);
        attachment.dstColorBlendFactor = VulkanBlendFactor(target.blend->color.dstFactor);
        attachment.colorBlendOp = VulkanBlendOperation(target.blend->color.operation);
        attachment.srcAlphaBlendFactor = VulkanBlendFactor(target.blend->alpha.srcFactor);
        attachment.dstAlphaBlendFactor = VulkanBlendFactor(target.blend->alpha.dstFactor);
        attachment.alphaBlendOp = VulkanBlendOperation(target.blend->alpha.operation);
    } else {
        // Source times one plus destination times zero is a plain overwrite. Vulkan ignores these
        // fields while blendEnable is false; they match the defaults that Initialize gives to
        // unused slots.
        attachment.srcColorBlendFactor = VK_BLEND_FACTOR_ONE;
        attachment.dstColorBlendFactor = VK_BLEND_FACTOR_ZERO;
        attachment.colorBlendOp = VK_BLEND_OP_ADD;
        attachment.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
        attachment.dstAlphaBlendFactor = VK_BLEND_FACTOR_ZERO;
        attachment.alphaBlendOp = VK_BLEND_OP_ADD;
    }
    // A target that the shader leaves alone must keep its contents.
    attachment.colorWriteMask = output_written ? VulkanColorWriteMask(target.writeMask) : 0;
    return attachment;
}

// Collects the rasterizer settings that come from the pipeline; the rest are constants. The result
// holds no pointers, so it can be returned by value and outlive the call.
VkPipelineRasterizationStateCreateInfo RasterizationState(const RenderPipelineBase& pipeline) {
    VkPipelineRasterizationStateCreateInfo rasterization = {};
    rasterization.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    // Turning on depth clamping also turns off clipping against the near and far planes in Vulkan,
    // which is what unclipped depth asks for. Initialize reads the same flag when it decides
    // whether the fragment shader must clamp its own depth.
    rasterization.depthClampEnable = pipeline.HasUnclippedDepth() ? VK_TRUE : VK_FALSE;
    rasterization.rasterizerDiscardEnable = VK_FALSE;
    rasterization.polygonMode = VK_POLYGON_MODE_FILL;
    rasterization.cullMode = VulkanCullMode(pipeline.GetCullMode());
    rasterization.frontFace = VulkanFrontFace(pipeline.GetFrontFace());
    rasterization.depthBiasEnable = pipeline.HasDepthBias() ? VK_TRUE : VK_FALSE;
    // The three bias values are filled in whether or not bias is enabled; Vulkan reads them only
    // when depthBiasEnable is set. Depth bias is not a dynamic state here, so they are fixed in
    // the pipeline.
    rasterization.depthBiasConstantFactor = static_cast<float>(pipeline.GetDepthBias());
    rasterization.depthBiasClamp = pipeline.GetDepthBiasClamp();
    rasterization.depthBiasSlopeFactor = pipeline.GetDepthBiasSlopeScale();
    rasterization.lineWidth = 1.0f;
    return rasterization;
}

// Depth writes without a test would not happen: Always with writes keeps the test on.
VkPipelineDepthStencilStateCreateInfo DepthStencilState(const RenderPipelineBase& pipeline) {
    const WGPUDepthStencilState& depth_stencil_state = pipeline.GetDepthStencilState();
    VkPipelineDepthStencilStateCreateInfo depth_stencil = {};
    depth_stencil.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    // The test goes off only when it could neither reject a fragment nor store a depth. Always
    // without writes gives VK_FALSE; Always with writes and Less without writes both give VK_TRUE.
    depth_stencil.depthTestEnable =
        depth_stencil_state.depthCompare == WGPUCompareFunction_Always && !pipeline.IsDepthWriting()
            ? VK_FALSE
            : VK_TRUE;
    depth_stencil.depthWriteEnable = pipeline.IsDepthWriting() ? VK_TRUE : VK_FALSE;
    depth_stencil.depthCompareOp = ToVulkanCompareOp(depth_stencil_state.depthCompare);
    depth_stencil.depthBoundsTestEnable = VK_FALSE;
    depth_stencil.stencilTestEnable = StencilTestEnabled(&depth_stencil_state) ? VK_TRUE : VK_FALSE;
    // Both faces receive the same read and write masks; only their operations and compare function
    // can differ.
    depth_stencil.front =
        VulkanStencilFace(depth_stencil_state.stencilFront, depth_stencil_state.stencilReadMask,
                          depth_stencil_state.stencilWriteMask);
    depth_stencil.back =
        VulkanStencilFace(depth_stencil_state.stencilBack, depth_stencil_state.stencilReadMask,
                          depth_stencil_state.stencilWriteMask);
    // Not used: the bounds test is off, and the bounds are in Initialize's dynamic list as well.
    depth_stencil.minDepthBounds = 0.0f;
    depth_stencil.maxDepthBounds = 1.0f;
    return depth_stencil;
}

// Describes a render pass that exists to create the pipeline against. The load and store
// operations are fixed, so pipelines with the same attachment formats, slots and sample count
// produce the same query. Initialize uses the result both to get the pass and as part of the cache
// key.
RenderPassCacheQuery CompatibleRenderPassQuery(const RenderPipelineBase& pipeline) {
    // A pass of the same formats and sample count is compatible whatever its operations.
    RenderPassCacheQuery query;
    // Slot numbers are kept and gaps are left alone: with targets in slots 0 and 2, SetColor is
    // called for 0 and 2 and slot 1 stays unset.
    for (uint8_t slot = 0; slot < kMaxColorAttachments; ++slot) {
        if (pipeline.GetColorAttachmentsMask()[slot]) {
            query.SetColor(slot, pipeline.GetTargetFormat(slot), WGPULoadOp_Load, WGPUStoreOp_Store,
                           /*has_resolve_target=*/false);
        }
    }
    if (pipeline.HasDepthStencilAttachment()) {
        query.SetDepthStencil(pipeline.GetDepthStencilFormat(), WGPULoadOp_Load, WGPUStoreOp_Store,
                              WGPULoadOp_Load, WGPUStoreOp_Store, /*read_only=*/false);
    }
    query.SetSampleCount(pipeline.GetSampleCount());
    return query;
}

// Makes one pipeline and writes it to handle. Failure can come from two places: CallDriverCompiler
// itself may return an error, which leaves before there is a result to look at, and the driver's
// VkResult is checked after that.
MaybeError CreateGraphicsPipeline(Device* device,
                                  const VkGraphicsPipelineCreateInfo& create_info,
                                  VkPipelineCache cache,
                                  VkPipeline* handle) {
    VORN_TRY_ASSIGN(VkResult result, CallDriverCompiler(device, [&] {
                        return device->GetFunctions().CreateGraphicsPipelines(
                            device->GetVkDevice(), cache, 1, &create_info, nullptr, handle);
                    }));
    VORN_CHECK_VK_SUCCESS(result, "CreateGraphicsPipelines");
    return {};
}

}  // namespace

// --- The pipeline --------------------------------------------------------------------------------

Ref<RenderPipeline> RenderPipeline::Create(Device* device,
                                           const WGPURenderPipelineDescriptor* descriptor) {
    // The new object has no VkPipeline yet. Initialize must succeed before the handle can be used.
    return AcquireRef(new RenderPipeline(device, descriptor));
}

// Moves the reference into the task, so the pipeline stays alive for as long as the task holds it,
// even if the caller lets go of its own reference.
void RenderPipeline::InitializeAsync(Ref<RenderPipelineBase> pipeline,
                                     WGPUCreateRenderPipelineAsyncCallback callback,
                                     void* userdata) {
    CreateRenderPipelineAsyncTask::RunAsync(
        std::make_unique<CreateRenderPipelineAsyncTask>(std::move(pipeline), callback, userdata));
}

RenderPipeline::RenderPipeline(Device* device, const WGPURenderPipelineDescriptor* descriptor)
    : RenderPipelineBase(device, descriptor) {}

// Does not release the Vulkan handle; DestroyImpl does that.
RenderPipeline::~RenderPipeline() = default;

// Translates the whole descriptor into Vulkan structs on this stack frame and feeds the cache key
// along the way: device identity, shader code, render pass query, then the create info with the
// layout's key. The key must be complete before the cache lookup near the end. Any step that fails
// returns its error at once, before a pipeline is made.
MaybeError RenderPipeline::Initialize() {
    Device* device = static_cast<Device*>(GetDevice());
    const PipelineLayout* layout = static_cast<const PipelineLayout*>(GetLayout());
    CacheKey* key = GetMutableCacheKey();
    const VkPhysicalDeviceProperties& properties = device->GetDeviceInfo().properties;
    // Drivers change this UUID when their cache data stops being compatible. Putting it in the key
    // keeps data made by one driver from being looked up under another.
    stream::detail::WriteBytes(key, properties.pipelineCacheUUID,
                               sizeof(properties.pipelineCacheUUID));

    // The vertex stage, then the fragment stage when there is one.
    std::array<VkPipelineShaderStageCreateInfo, 2> stages = {};
    // Counts the filled entries and also picks the next one: the vertex stage takes index 0 and
    // leaves the count at 1, and a fragment stage takes index 1 and leaves it at 2. Without a
    // fragment stage, entry 1 is never passed to Vulkan.
    uint32_t stage_count = 0;
    VORN_TRY(AddStage(SingleShaderStage::Vertex, VK_SHADER_STAGE_VERTEX_BIT,
                      /*clamp_frag_depth=*/false, &stages[stage_count++]));
    const bool has_fragment = HasStage(SingleShaderStage::Fragment);
    if (has_fragment) {
        // The shader is asked to clamp only when it writes its own depth and unclipped depth is
        // off. With unclipped depth on, the rasterization state's depth clamp does that work, and
        // a shader that writes no depth has nothing to clamp.
        VORN_TRY(AddStage(SingleShaderStage::Fragment, VK_SHADER_STAGE_FRAGMENT_BIT,
                          IsFragDepthWritten() && !HasUnclippedDepth(), &stages[stage_count++]));
    }

    // The list is packed but each entry keeps its slot as the binding number. Slots 0 and 2 in use
    // give two entries with bindings 0 and 2, which is what lets an attribute's bufferSlot name
    // its binding directly.
    std::vector<VkVertexInputBindingDescription> bindings;
    for (uint32_t slot = 0; slot < kMaxVertexBuffers; ++slot) {
        if (GetVertexBuffersUsed()[slot]) {
            const VertexBufferInfo& buffer = GetVertexBuffer(slot);
            bindings.push_back({slot, static_cast<uint32_t>(buffer.arrayStride),
                                VulkanInputRate(buffer.stepMode)});
        }
    }
    std::vector<VkVertexInputAttributeDescription> attributes;
    // Packed in the same way, by shader location. The offset counts from the start of the element
    // in the buffer, not from the start of the buffer.
    for (uint32_t location = 0; location < kMaxVertexAttributes; ++location) {
        if (GetAttributeLocationsUsed()[location]) {
            const VertexAttributeInfo& attribute = GetAttribute(location);
            attributes.push_back({location, attribute.bufferSlot,
                                  VulkanVertexFormat(attribute.format),
                                  static_cast<uint32_t>(attribute.offset)});
        }
    }
    VkPipelineVertexInputStateCreateInfo vertex_input = {};
    vertex_input.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    vertex_input.vertexBindingDescriptionCount = static_cast<uint32_t>(bindings.size());
    // Points into the vectors, so nothing may be added to bindings or attributes from here until
    // the pipeline is created. When no vertex buffers are used the counts are zero and the
    // pointers are not read.
    vertex_input.pVertexBindingDescriptions = bindings.data();
    vertex_input.vertexAttributeDescriptionCount = static_cast<uint32_t>(attributes.size());
    vertex_input.pVertexAttributeDescriptions = attributes.data();

    VkPipelineInputAssemblyStateCreateInfo input_assembly = {};
    input_assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    input_assembly.topology = VulkanPrimitiveTopology(GetPrimitiveTopology());
    input_assembly.primitiveRestartEnable =
        ShouldEnablePrimitiveRestart(GetPrimitiveTopology()) ? VK_TRUE : VK_FALSE;

    // Placeholders: viewport and scissor are dynamic.
    VkViewport viewport = {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
    VkRect2D scissor = {{0, 0}, {1, 1}};
    VkPipelineViewportStateCreateInfo viewport_state = {};
    viewport_state.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    // Only the rectangles are dynamic. The counts are still read from this struct and must be 1.
    viewport_state.viewportCount = 1;
    viewport_state.pViewports = &viewport;
    viewport_state.scissorCount = 1;
    viewport_state.pScissors = &scissor;

    const VkPipelineRasterizationStateCreateInfo rasterization = RasterizationState(*this);

    // Kept in a local because pSampleMask needs an address that stays valid until creation. One
    // 32-bit word covers every sample count up to 32.
    const uint32_t sample_mask = GetSampleMask();
    VkPipelineMultisampleStateCreateInfo multisample = {};
    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    multisample.rasterizationSamples = ToVkSampleCount(GetSampleCount());
    multisample.sampleShadingEnable = VK_FALSE;
    multisample.minSampleShading = 0.0f;
    multisample.pSampleMask = &sample_mask;
    multisample.alphaToCoverageEnable = IsAlphaToCoverageEnabled() ? VK_TRUE : VK_FALSE;
    multisample.alphaToOneEnable = VK_FALSE;

    const VkPipelineDepthStencilStateCreateInfo depth_stencil = DepthStencilState(*this);

    const ColorAttachmentMask color_mask = GetColorAttachmentsMask();
    // One past the highest slot in use, not the number of targets. It stays zero when there are
    // none.
    uint32_t color_count = 0;
    std::array<VkPipelineColorBlendAttachmentState, kMaxColorAttachments> blend_attachments;
    // Every slot starts as a valid entry that writes nothing. Slots below color_count that have no
    // target are still handed to Vulkan, so they cannot be left uninitialized.
    for (VkPipelineColorBlendAttachmentState& attachment : blend_attachments) {
        attachment = {VK_FALSE,
                      VK_BLEND_FACTOR_ONE,
                      VK_BLEND_FACTOR_ZERO,
                      VK_BLEND_OP_ADD,
                      VK_BLEND_FACTOR_ONE,
                      VK_BLEND_FACTOR_ZERO,
                      VK_BLEND_OP_ADD,
                      0};
    }
    VkPipelineColorBlendStateCreateInfo color_blend = {};
    if (has_fragment) {
        // Tells which outputs the fragment shader really writes. A target whose bit is clear gets
        // a zero write mask from VulkanColorBlendAttachment.
        const std::bitset<kMaxColorAttachments>& written =
            GetStage(SingleShaderStage::Fragment).metadata->fragmentOutputsWritten;
        for (uint32_t slot = 0; slot < kMaxColorAttachments; ++slot) {
            if (color_mask[slot]) {
                blend_attachments[slot] =
                    VulkanColorBlendAttachment(GetColorTargetState(slot), written[slot]);
                // Slots are visited in rising order, so the last one in use wins. Targets in slots
                // 0 and 2 give a count of 3, with slot 1 keeping its write-nothing default, so
                // that array positions still match attachment numbers.
                color_count = slot + 1;
            }
        }
        color_blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
        color_blend.logicOpEnable = VK_FALSE;
        // Ignored while logicOpEnable is false.
        color_blend.logicOp = VK_LOGIC_OP_CLEAR;
        color_blend.attachmentCount = color_count;
        color_blend.pAttachments = blend_attachments.data();
    }

    // Vulkan ignores the values given in the structs above for these states and takes them from
    // commands recorded before the draw. Adding a state here means that the code recording draws
    // must set it; removing one makes the fixed value above take effect.
    constexpr std::array<VkDynamicState, 6> kDynamicStates = {
        VK_DYNAMIC_STATE_VIEWPORT,     VK_DYNAMIC_STATE_SCISSOR,
        VK_DYNAMIC_STATE_LINE_WIDTH,   VK_DYNAMIC_STATE_BLEND_CONSTANTS,
        VK_DYNAMIC_STATE_DEPTH_BOUNDS, VK_DYNAMIC_STATE_STENCIL_REFERENCE,
    };
    VkPipelineDynamicStateCreateInfo dynamic = {};
    dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    dynamic.dynamicStateCount = static_cast<uint32_t>(kDynamicStates.size());
    dynamic.pDynamicStates = kDynamicStates.data();

    // The same query goes into the key and to the render pass cache. The key therefore describes
    // the attachments by their contents, not by a VkRenderPass handle, whose value means nothing
    // in another run.
    const RenderPassCacheQuery query = CompatibleRenderPassQuery(*this);
    stream::StreamIn(key, query);
    VORN_TRY_ASSIGN(VkRenderPass render_pass, device->GetRenderPassCache()->GetRenderPass(query));

    VkGraphicsPipelineCreateInfo create_info = {};
    create_info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    create_info.stageCount = stage_count;
    create_info.pStages = stages.data();
    create_info.pVertexInputState = &vertex_input;
    create_info.pInputAssemblyState = &input_assembly;
    create_info.pTessellationState = nullptr;
    create_info.pViewportState = &viewport_state;
    create_info.pRasterizationState = &rasterization;
    create_info.pMultisampleState = &multisample;
    create_info.pDepthStencilState = &depth_stencil;
    // A pipeline without a fragment stage has no colour output to blend, and color_blend was left
    // zeroed without its sType in that case, so it must not be passed.
    create_info.pColorBlendState = has_fragment ? &color_blend : nullptr;
    create_info.pDynamicState = &dynamic;
    create_info.layout = layout->GetHandle();
    create_info.renderPass = render_pass;
    create_info.subpass = 0;
    // No base pipeline: a null handle and index -1 mean that this one is not derived from another.
    create_info.basePipelineHandle = VK_NULL_HANDLE;
    create_info.basePipelineIndex = -1;

    // Must come after the last change to create_info, or the key would describe a different
    // pipeline from the one built. The layout's own key goes in too, since the layout handle in
    // create_info is not a lasting description of it.
    stream::StreamIn(key, create_info, layout->GetCacheKey());

    // The lambda captures by reference, and create_info points at locals of this function, so it
    // has to run before Initialize returns. It writes the new pipeline straight into handle_.
    VORN_TRY(CreatePipelineThroughCache(
        device, *key, "Vulkan.CreateGraphicsPipelines.CacheHit",
        "Vulkan.CreateGraphicsPipelines.CacheMiss", [&](VkPipelineCache cache) {
            return CreateGraphicsPipeline(device, create_info, cache, &handle_);
        }));
    // Comes last because it names handle_, which exists only once creation has succeeded.
    SetLabelImpl();
    return {};
}

// Compiles one stage, adds its code to the cache key and fills in info for the create call.
// Initialize calls it for the vertex stage first, and that order is part of the key. On failure
// info is left untouched.
MaybeError RenderPipeline::AddStage(SingleShaderStage stage,
                                    VkShaderStageFlagBits vk_stage,
                                    bool clamp_frag_depth,
                                    VkPipelineShaderStageCreateInfo* info) {
    const ProgrammableStage& programmable = GetStage(stage);
    const PipelineLayout* layout = static_cast<const PipelineLayout*>(GetLayout());
    VORN_TRY_ASSIGN(HandleAndSpirv compiled,
                    static_cast<ShaderModule*>(programmable.module.Get())
                        ->GetHandleAndSpirv(stage, programmable, layout, clamp_frag_depth));
    CacheKey* key = GetMutableCacheKey();
    // The word count goes in first so that two stages cannot run together in the key. Without it,
    // a 3-word stage followed by a 2-word one could give the same words as a 2-word stage followed
    // by a 3-word one.
    stream::StreamIn(key, static_cast<uint64_t>(compiled.wordCount));
    // The compiled words are used, not the source, so whatever changes the code during
    // compilation, such as the depth clamp, changes the key as well.
    for (size_t i = 0; i < compiled.wordCount; ++i) {
        stream::StreamIn(key, compiled.spirv[i]);
    }
    info->sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    info->stage = vk_stage;
    info->module = compiled.module;
    // The name comes from the compiled result, because it has to match the entry point inside this
    // module.
    info->pName = compiled.remappedEntryPoint->c_str();
    return {};
}

void RenderPipeline::DestroyImpl() {
    RenderPipelineBase::DestroyImpl();
    // The handle is null if no pipeline was created or if it was already handed over, and then
    // there is nothing to release.
    if (handle_ != VK_NULL_HANDLE) {
        // Vulkan forbids destroying a pipeline while submitted commands still use it, so the
        // handle goes to the fenced deleter instead of being destroyed here. Clearing handle_
        // afterwards keeps it from being queued twice.
        static_cast<Device*>(GetDevice())->GetFencedDeleter()->DeleteWhenUnused(handle_);
        handle_ = VK_NULL_HANDLE;
    }
}

// Applies the current label to handle_ under a fixed prefix, which tells render pipelines apart
// from other objects in debugging tools.
void RenderPipeline::SetLabelImpl() {
    SetDebugName(static_cast<Device*>(GetDevice()), handle_, "Vorn_RenderPipeline", GetLabel());
}

}  // namespace vorn::native::vulkan
