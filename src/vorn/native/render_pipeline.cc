// Render pipelines: the validation of their descriptors, and the fixed-function state they keep
// for encoders and backends, shared by content through the device's cache.

#include "vorn/native/render_pipeline.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "vorn/native/chain_utils.h"
#include "vorn/native/device.h"
#include "vorn/native/formatters.h"
#include "vorn/native/internal_pipeline_store.h"
#include "vorn/native/object_content_hasher.h"
#include "vorn/native/pipeline_layout.h"
#include "vorn/native/shader_module.h"
#include "vorn/native/stream/byte_vector_sink.h"
#include "vorn/native/stream/stream.h"
#include "vorn/native/texture.h"
#include "vorn/native/validation_utils_autogen.h"
#include "webgpu/webgpu_cpp.h"

namespace vorn::native {

namespace {

// Casts the opaque C handle to the class behind it without a check, so the result can only be used
// once ValidateProgrammableStage has accepted the module; the callers below keep that order.
const ShaderModuleBase* Module(WGPUShaderModule module) {
    return reinterpret_cast<const ShaderModuleBase*>(module);
}

// A null handle stays null through the cast, and the descriptor checks rely on this to recognize a
// pipeline that names no layout.
const PipelineLayoutBase* Layout(WGPUPipelineLayout layout) {
    return reinterpret_cast<const PipelineLayoutBase*>(layout);
}

// Turns a null entry point into an empty string, because building a std::string from a null
// pointer is undefined behavior. Validation and CollectRenderStages both go through it, so a null
// name is treated the same way in both.
std::string Name(const char* entry_point) {
    return entry_point != nullptr ? entry_point : "";
}

// The C and C++ enums share their values, so a plain cast is enough. It is used to get the format
// printed in error messages.
wgpu::TextureFormat W(WGPUTextureFormat format) {
    return static_cast<wgpu::TextureFormat>(format);
}

// --- Vertex state --------------------------------------------------------------------------------

MaybeError ValidateVertexAttribute(const DeviceBase* device,
                                   const WGPUVertexAttribute& attribute,
                                   const EntryPointMetadata& metadata,
                                   uint64_t array_stride,
                                   VertexAttributeMask* supplied) {
    // The format must be known to be valid before it is used to look up its size and base type in
    // the next statement.
    VORN_TRY(ValidateVertexFormat(attribute.format));
    const VertexFormatInfo& info = GetVertexFormatInfo(attribute.format);
    const auto format = static_cast<wgpu::VertexFormat>(attribute.format);
    // This bound also protects the later indexing of usedVertexInputs, vertexInputBaseTypes and
    // the supplied mask, which all use the location as an index.
    VORN_INVALID_IF(attribute.shaderLocation >= kMaxVertexAttributes,
                    "Attribute shader location (%u) exceeds the maximum number of vertex "
                    "attributes (%u).",
                    attribute.shaderLocation, kMaxVertexAttributes);
    // Written as a subtraction so that a huge 64-bit offset cannot wrap around and pass. Once it
    // holds, offset + byteSize in the next check cannot overflow either.
    VORN_INVALID_IF(attribute.offset > kMaxVertexBufferArrayStride - info.byteSize,
                    "Attribute offset (%u) with format %s (size: %u) doesn't fit in the maximum "
                    "vertex buffer stride (%u).",
                    attribute.offset, format, info.byteSize, kMaxVertexBufferArrayStride);
    // An arrayStride of 0 skips this check, since every element then reads the same bytes and no
    // next element can be overlapped. Otherwise an 8-byte format at offset 12 needs a stride of at
    // least 20.
    VORN_INVALID_IF(array_stride != 0 && attribute.offset + info.byteSize > array_stride,
                    "Attribute offset (%u) with format %s (size: %u) doesn't fit in the vertex "
                    "buffer stride (%u).",
                    attribute.offset, format, info.byteSize, array_stride);
    // Small formats align to their own size and larger ones to 4 bytes: a 2-byte format may sit at
    // offset 6, while a 16-byte format may not, as 6 is not a multiple of 4.
    const uint32_t alignment = std::min<uint32_t>(4, info.byteSize);
    VORN_INVALID_IF(attribute.offset % alignment != 0,
                    "Attribute offset (%u) in not a multiple of %u.", attribute.offset, alignment);
    const uint32_t location = attribute.shaderLocation;
    // The base type matters only for a location that the shader reads. An attribute the shader
    // ignores may have any valid format.
    VORN_INVALID_IF(metadata.usedVertexInputs[location] &&
                        metadata.vertexInputBaseTypes[location] != info.baseType,
                    "Attribute base type (%s) does not match the shader's base type (%s) in "
                    "location (%u).",
                    info.baseType, metadata.vertexInputBaseTypes[location], location);
    // The mask is shared by all the vertex buffers of the pipeline, so this catches a location
    // repeated in another buffer as well as in the same one.
    VORN_INVALID_IF((*supplied)[location], "Attribute shader location (%u) is used more than once.",
                    location);
    supplied->set(location);
    return {};
}

// Checks one buffer slot and adds the locations of its attributes to supplied. The caller passes
// the same mask for each slot and compares it with the shader's inputs after the last one.
MaybeError ValidateVertexBufferLayout(const DeviceBase* device,
                                      const WGPUVertexBufferLayout& buffer,
                                      const EntryPointMetadata& metadata,
                                      VertexAttributeMask* supplied) {
    VORN_TRY(ValidateVertexStepMode(buffer.stepMode));
    // The stride rules come before the early return for unused slots, so a slot marked as not used
    // must still carry a stride that is in range and a multiple of 4.
    VORN_INVALID_IF(buffer.arrayStride > kMaxVertexBufferArrayStride,
                    "Vertex buffer arrayStride (%u) is larger than the maximum array stride (%u).",
                    buffer.arrayStride, kMaxVertexBufferArrayStride);
    VORN_INVALID_IF(buffer.arrayStride % 4 != 0,
                    "Vertex buffer arrayStride (%u) is not a multiple of 4.", buffer.arrayStride);
    // An unused slot is a hole in the buffer list: it keeps its index but must bring no
    // attributes, and so adds nothing to the supplied mask.
    if (buffer.stepMode == WGPUVertexStepMode_VertexBufferNotUsed) {
        VORN_INVALID_IF(buffer.attributeCount != 0,
                        "attributeCount (%u) is not zero although vertex buffer stepMode is %s.",
                        buffer.attributeCount, wgpu::VertexStepMode::VertexBufferNotUsed);
        return {};
    }
    // The loop below dereferences the array, so a null pointer is accepted only together with a
    // count of 0.
    VORN_INVALID_IF(buffer.attributeCount > 0 && buffer.attributes == nullptr,
                    "attributes is null while attributeCount (%u) is not 0.",
                    buffer.attributeCount);
    for (size_t j = 0; j < buffer.attributeCount; ++j) {
        VORN_TRY_CONTEXT(ValidateVertexAttribute(device, buffer.attributes[j], metadata,
                                                 buffer.arrayStride, supplied),
                         "validating attributes[%u].", j);
    }
    return {};
}

// Validates the vertex stage first, then the buffers, then compares what the buffers supply with
// what the shader reads. The topology is passed in because point lists leave less room for vertex
// outputs.
MaybeError ValidateVertexState(DeviceBase* device,
                               const WGPUVertexState& vertex,
                               const PipelineLayoutBase* layout,
                               WGPUPrimitiveTopology topology) {
    VORN_INVALID_IF(vertex.nextInChain != nullptr, "nextInChain must be nullptr.");
    const auto& limits = device->GetLimits().v1;
    VORN_INVALID_IF(vertex.bufferCount > limits.maxVertexBuffers,
                    "Vertex buffer count (%u) exceeds the maximum number of vertex buffers (%u).",
                    vertex.bufferCount, limits.maxVertexBuffers);
    // Must come before GetEntryPoint below, which dereferences the module and looks up an entry
    // point that has to exist in it.
    VORN_TRY_CONTEXT(ValidateProgrammableStage(device, Module(vertex.module), vertex.entryPoint,
                                               vertex.constantCount, vertex.constants, layout,
                                               SingleShaderStage::Vertex),
                     "validating vertex stage (%s, entryPoint: %s).", Module(vertex.module),
                     Name(vertex.entryPoint));
    const EntryPointMetadata& metadata =
        Module(vertex.module)->GetEntryPoint(Name(vertex.entryPoint));

    // Drawing points uses up one more inter-stage component. With a limit of 60, a point list may
    // have 59 components, and 60 fails because 60 + 1 > 60. The sum is made in 64 bits so that
    // adding 1 cannot wrap.
    VORN_INVALID_IF(topology == WGPUPrimitiveTopology_PointList &&
                        uint64_t{metadata.totalInterStageShaderComponents} + 1 >
                            limits.maxInterStageShaderComponents,
                    "Total vertex output components count (%u) exceeds the maximum (%u) when "
                    "primitive topology is %s as another component is implicitly used for the "
                    "point size.",
                    metadata.totalInterStageShaderComponents,
                    limits.maxInterStageShaderComponents - 1, wgpu::PrimitiveTopology::PointList);

    VORN_INVALID_IF(vertex.bufferCount > 0 && vertex.buffers == nullptr,
                    "buffers is null while bufferCount (%u) is not 0.", vertex.bufferCount);
    // Collects the locations over all buffers. It serves both to find duplicates while the buffers
    // are checked and to find missing inputs afterwards.
    VertexAttributeMask supplied;
    uint64_t total_attributes = 0;
    for (size_t i = 0; i < vertex.bufferCount; ++i) {
        VORN_TRY_CONTEXT(ValidateVertexBufferLayout(device, vertex.buffers[i], metadata, &supplied),
                         "validating buffers[%u].", i);
        // Unused slots add 0 here, as ValidateVertexBufferLayout has already rejected any that
        // have attributes.
        total_attributes += vertex.buffers[i].attributeCount;
    }

    // In compatibility mode each of the two index builtins takes an attribute of its own. With a
    // limit of 16, a shader that uses both can have at most 14 real attributes: 15 + 1 + 1 = 17
    // fails.
    if (device->IsCompatibilityMode() && (metadata.usesVertexIndex || metadata.usesInstanceIndex)) {
        const uint64_t count = total_attributes + (metadata.usesVertexIndex ? 1 : 0) +
                               (metadata.usesInstanceIndex ? 1 : 0);
        VORN_INVALID_IF(count > limits.maxVertexAttributes,
                        "Attribute count (%u) exceeds the maximum number of attributes (%u) as "
                        "@builtin(vertex_index) and @builtin(instance_index) each use an "
                        "attribute in compatibility mode.",
                        count, limits.maxVertexAttributes);
    }

    // Only inputs that the shader reads and no buffer supplies are errors; supplying more than the
    // shader reads is allowed. With inputs 0, 1 and 3 read and only 0 supplied, locations 1 and 3
    // are missing.
    const VertexAttributeMask missing = metadata.usedVertexInputs & ~supplied;
    if (missing.any()) {
        uint32_t highest = 0;
        // The scan runs through all locations and keeps the last hit, so the message names the
        // highest missing one: 3 in the case of 1 and 3.
        for (uint32_t location = 0; location < kMaxVertexAttributes; ++location) {
            if (missing[location]) {
                highest = location;
            }
        }
        return VORN_VALIDATION_ERROR(
            "Vertex attribute slot %u used in (%s, entryPoint: %s) is not present in the "
            "VertexState.",
            highest, Module(vertex.module), Name(vertex.entryPoint));
    }
    return {};
}

// --- Primitive, depth-stencil and multisample state ----------------------------------------------

MaybeError ValidatePrimitiveState(const DeviceBase* device, const WGPUPrimitiveState& primitive) {
    // The depth clip control struct is the one extension accepted on this chain. Its presence
    // alone needs the feature, even when its unclippedDepth is 0.
    VORN_TRY(ValidateSingleSType(primitive.nextInChain, WGPUSType_PrimitiveDepthClipControl));
    VORN_INVALID_IF(FindChainedStruct<WGPUPrimitiveDepthClipControl>(
                        primitive.nextInChain, WGPUSType_PrimitiveDepthClipControl) != nullptr &&
                        !device->HasFeature(Feature::DepthClipControl),
                    "%s is not supported", wgpu::FeatureName::DepthClipControl);
    VORN_TRY(ValidatePrimitiveTopology(primitive.topology));
    VORN_TRY(ValidateIndexFormat(primitive.stripIndexFormat));
    VORN_TRY(ValidateFrontFace(primitive.frontFace));
    VORN_TRY(ValidateCullMode(primitive.cullMode));
    // A strip index format tells which index value restarts a strip, so it has no meaning for
    // lists and must be left undefined there. A strip topology may leave it undefined too, as far
    // as this check goes.
    VORN_INVALID_IF(!IsStripPrimitiveTopology(primitive.topology) &&
                        primitive.stripIndexFormat != WGPUIndexFormat_Undefined,
                    "StripIndexFormat (%s) is not undefined when using a non-strip primitive "
                    "topology (%s).",
                    static_cast<wgpu::IndexFormat>(primitive.stripIndexFormat),
                    static_cast<wgpu::PrimitiveTopology>(primitive.topology));
    return {};
}

// The caller must pass a non-null pointer. The enums are checked before the format, so the later
// tests that compare them against Always or Keep see known values.
MaybeError ValidateDepthStencilState(const DeviceBase* device,
                                     const WGPUDepthStencilState* depth_stencil) {
    VORN_INVALID_IF(depth_stencil->nextInChain != nullptr, "nextInChain is not nullptr.");
    VORN_TRY_CONTEXT(ValidateCompareFunction(depth_stencil->depthCompare),
                     "validating depth compare function");
    const WGPUStencilFaceState& front = depth_stencil->stencilFront;
    const WGPUStencilFaceState& back = depth_stencil->stencilBack;
    VORN_TRY_CONTEXT(ValidateCompareFunction(front.compare),
                     "validating stencil front compare function");
    VORN_TRY_CONTEXT(ValidateStencilOperation(front.failOp),
                     "validating stencil front fail operation");
    VORN_TRY_CONTEXT(ValidateStencilOperation(front.depthFailOp),
                     "validating stencil front depth fail operation");
    VORN_TRY_CONTEXT(ValidateStencilOperation(front.passOp),
                     "validating stencil front pass operation");
    VORN_TRY_CONTEXT(ValidateCompareFunction(back.compare),
                     "validating stencil back compare function");
    VORN_TRY_CONTEXT(ValidateStencilOperation(back.failOp),
                     "validating stencil back fail operation");
    VORN_TRY_CONTEXT(ValidateStencilOperation(back.depthFailOp),
                     "validating stencil back depth fail operation");
    VORN_TRY_CONTEXT(ValidateStencilOperation(back.passOp),
                     "validating stencil back pass operation");

    // The lookup returns an error for a format that the device cannot resolve, and that error is
    // passed on. The aspect checks below need the resolved format.
    VORN_TRY_ASSIGN(const Format* format, device->GetInternalFormat(depth_stencil->format));
    VORN_INVALID_IF(!format->HasDepthOrStencil() || !format->isRenderable,
                    "Depth stencil format (%s) is not depth-stencil renderable.",
                    W(depth_stencil->format));
    // NaN compares unequal to everything, itself included, so a pipeline holding one could never
    // match an identical pipeline in EqualForCache. Infinite values are not rejected here.
    VORN_INVALID_IF(
        std::isnan(depth_stencil->depthBiasSlopeScale) || std::isnan(depth_stencil->depthBiasClamp),
        "Either depthBiasSlopeScale (%f) or depthBiasClamp (%f) is NaN.",
        depth_stencil->depthBiasSlopeScale, depth_stencil->depthBiasClamp);
    // Without a depth aspect the depth state must be the neutral one, a compare function of Always
    // and no writes. A stencil-only format with depthCompare Less is therefore an error.
    VORN_INVALID_IF(
        !format->HasDepth() && (depth_stencil->depthCompare != WGPUCompareFunction_Always ||
                                depth_stencil->depthWriteEnabled),
        "Depth stencil format (%s) doesn't have depth aspect while depthCompare (%s) is "
        "not %s or depthWriteEnabled (%u) is true.",
        W(depth_stencil->format), static_cast<wgpu::CompareFunction>(depth_stencil->depthCompare),
        wgpu::CompareFunction::Always, depth_stencil->depthWriteEnabled ? 1 : 0);
    // The stencil counterpart of the depth rule. StencilTestEnabled looks at the compare functions
    // and operations of both faces but not at the masks, so nonzero masks alone do not trigger it.
    VORN_INVALID_IF(!format->HasStencil() && StencilTestEnabled(depth_stencil),
                    "Depth stencil format (%s) doesn't have stencil aspect while stencil test or "
                    "stencil write is enabled.",
                    W(depth_stencil->format));
    return {};
}

// Called before the fragment state is looked at, so it covers only what the multisample state can
// tell alone. The alpha-to-coverage rules that concern shader outputs and targets are in
// ValidateFragmentState.
MaybeError ValidateMultisampleState(const DeviceBase* device,
                                    const WGPUMultisampleState& multisample) {
    if (FindChainedStruct<WGPUVornMultisampleStateRenderToSingleSampled>(
            multisample.nextInChain, WGPUSType_VornMultisampleStateRenderToSingleSampled) !=
        nullptr) {
        VORN_INVALID_IF(!device->HasFeature(Feature::MSAARenderToSingleSampled),
                        "The msaaRenderToSingleSampledDesc is not empty while the "
                        "msaa-render-to-single-sampled feature is not enabled.");
        // Rendering to a single-sampled attachment through an implicit multisampled one makes
        // sense only with more than one sample, so a count of 1 is refused when the struct is
        // chained.
        VORN_INVALID_IF(multisample.count <= 1,
                        "The msaaRenderToSingleSampledDesc is not empty while multisample count "
                        "(%u) is not > 1.",
                        multisample.count);
    }
    VORN_INVALID_IF(!IsValidSampleCount(multisample.count),
                    "Multisample count (%u) is not supported.", multisample.count);
    // Alpha-to-coverage turns alpha into a mask over the samples of a pixel, which needs several
    // samples to choose from.
    VORN_INVALID_IF(multisample.alphaToCoverageEnabled && multisample.count <= 1,
                    "Multisample count (%u) must be > 1 when alphaToCoverage is enabled.",
                    multisample.count);
    return {};
}

// --- Fragment state ------------------------------------------------------------------------------

bool IsDualSourceFactor(WGPUBlendFactor factor) {
    // These four factors read the second color output of the fragment shader, which exists only
    // with dual source blending. ValidateBlendComponent rejects them when the feature is off.
    return factor == WGPUBlendFactor_Src1 || factor == WGPUBlendFactor_OneMinusSrc1 ||
           factor == WGPUBlendFactor_Src1Alpha || factor == WGPUBlendFactor_OneMinusSrc1Alpha;
}

// SrcAlphaSaturated belongs here because it is the minimum of the source alpha and one minus the
// destination alpha. The Src1 factors are not counted, as they read the other source.
bool ReadsSourceAlpha(WGPUBlendFactor factor) {
    return factor == WGPUBlendFactor_SrcAlpha || factor == WGPUBlendFactor_OneMinusSrcAlpha ||
           factor == WGPUBlendFactor_SrcAlphaSaturated;
}

// Run once for the color part and once for the alpha part of a blend state, after the enums have
// been checked.
MaybeError ValidateBlendComponent(const WGPUBlendComponent& component, bool dual_source) {
    if (!dual_source) {
        VORN_INVALID_IF(IsDualSourceFactor(component.srcFactor),
                        "Source blend factor is %s while dualSourceBlending is not enabled.",
                        static_cast<wgpu::BlendFactor>(component.srcFactor));
        VORN_INVALID_IF(IsDualSourceFactor(component.dstFactor),
                        "Destination blend factor is %s while dualSourceBlending is not enabled.",
                        static_cast<wgpu::BlendFactor>(component.dstFactor));
    }
    // Min and max do not apply the factors, so both must be One instead of holding values that
    // would be silently ignored. Max with One and One passes; Max with One and Zero fails.
    const bool min_max = component.operation == WGPUBlendOperation_Min ||
                         component.operation == WGPUBlendOperation_Max;
    VORN_INVALID_IF(min_max && (component.srcFactor != WGPUBlendFactor_One ||
                                component.dstFactor != WGPUBlendFactor_One),
                    "Blend factor is not %s when blend operation is %s.", wgpu::BlendFactor::One,
                    static_cast<wgpu::BlendOperation>(component.operation));
    return {};
}

// All six enums of both parts are checked first, so that the rules in ValidateBlendComponent
// compare only known values. The feature is looked up once and handed to both calls.
MaybeError ValidateBlendState(const DeviceBase* device, const WGPUBlendState* blend) {
    VORN_TRY(ValidateBlendOperation(blend->alpha.operation));
    VORN_TRY(ValidateBlendFactor(blend->alpha.srcFactor));
    VORN_TRY(ValidateBlendFactor(blend->alpha.dstFactor));
    VORN_TRY(ValidateBlendOperation(blend->color.operation));
    VORN_TRY(ValidateBlendFactor(blend->color.srcFactor));
    VORN_TRY(ValidateBlendFactor(blend->color.dstFactor));
    const bool dual_source = device->HasFeature(Feature::DualSourceBlending);
    VORN_TRY(ValidateBlendComponent(blend->alpha, dual_source));
    VORN_TRY(ValidateBlendComponent(blend->color, dual_source));
    return {};
}

// Checks one target whose format is not undefined; the caller skips undefined ones. The output
// entry is read only when fragment_written is true, since it describes nothing otherwise.
MaybeError ValidateColorTargetState(const DeviceBase* device,
                                    const WGPUColorTargetState& target,
                                    bool fragment_written,
                                    const EntryPointMetadata::FragmentOutput& output) {
    VORN_INVALID_IF(target.nextInChain != nullptr, "nextInChain must be nullptr.");
    if (target.blend != nullptr) {
        VORN_TRY_CONTEXT(ValidateBlendState(device, target.blend), "validating blend state.");
    }
    VORN_TRY(ValidateColorWriteMask(target.writeMask));
    // The resolved format gives the component count and the color aspect's base type, against
    // which the shader output is compared below.
    VORN_TRY_ASSIGN(const Format* format, device->GetInternalFormat(target.format));
    VORN_INVALID_IF(!format->IsColor() || !format->isRenderable,
                    "Color format (%s) is not color renderable.", W(target.format));
    const AspectInfo& color = format->GetAspectInfo(Aspect::Color);
    // Blending needs a format that can be sampled as filterable float, so integer formats are
    // refused whenever a blend state is present, even one that would just replace the destination.
    VORN_INVALID_IF(
        target.blend != nullptr && !HasAny(color.supportedSampleTypes, SampleTypeBit::Float),
        "Blending is enabled but color format (%s) is not blendable.", W(target.format));
    if (fragment_written) {
        // There is no conversion between float, signed and unsigned integer outputs, so the base
        // types must match exactly.
        VORN_INVALID_IF(output.baseType != color.baseType,
                        "Color format (%s) base type (%s) doesn't match the fragment module output "
                        "type (%s).",
                        W(target.format), color.baseType, output.baseType);
        // The shader may write more components than the format stores, the extra ones being
        // dropped, but not fewer. A three-component output fits a two-component format and fails
        // for a four-component one.
        VORN_INVALID_IF(output.componentCount < format->componentCount,
                        "The fragment stage has fewer output components (%u) than the color format "
                        "(%s) component count (%u).",
                        output.componentCount, W(target.format), format->componentCount);
        // A shader output with three components or fewer can pass the count check for a format
        // without alpha, yet a color factor such as SrcAlpha would then read a fourth component
        // that was never written.
        VORN_INVALID_IF(
            target.blend != nullptr && output.componentCount <= 3 &&
                (ReadsSourceAlpha(target.blend->color.srcFactor) ||
                 ReadsSourceAlpha(target.blend->color.dstFactor)),
            "Color blending srcfactor (%s) or dstFactor (%s) is reading alpha but it is "
            "missing from fragment output.",
            static_cast<wgpu::BlendFactor>(target.blend->color.srcFactor),
            static_cast<wgpu::BlendFactor>(target.blend->color.dstFactor));
    } else {
        // With no shader output for this target there is no defined value to store, so the target
        // is allowed only if its write mask disables all channels.
        VORN_INVALID_IF(
            target.writeMask != WGPUColorWriteMask_None,
            "Color target has no corresponding fragment stage output but writeMask (%s) "
            "is not zero.",
            static_cast<wgpu::ColorWriteMask>(target.writeMask));
    }
    return {};
}

// In compatibility mode all targets must share one write mask and one blend state. Each later
// target is compared with the first defined one, which is enough to make them all equal to each
// other. Formats are not compared and may differ.
MaybeError ValidateCompatibilityColorTargetState(uint32_t first_index,
                                                 const WGPUColorTargetState& first,
                                                 uint32_t index,
                                                 const WGPUColorTargetState& target) {
    VORN_INVALID_IF(first.writeMask != target.writeMask,
                    "targets[%u].writeMask (%s) does not match targets[%u].writeMask (%s).", index,
                    static_cast<wgpu::ColorWriteMask>(target.writeMask), first_index,
                    static_cast<wgpu::ColorWriteMask>(first.writeMask));
    VORN_INVALID_IF(first.blend != nullptr && target.blend == nullptr,
                    "targets[%u].blend has a blend state but targets[%u].blend does not.",
                    first_index, index);
    VORN_INVALID_IF(first.blend == nullptr && target.blend != nullptr,
                    "targets[%u].blend has a blend state but targets[%u].blend does not.", index,
                    first_index);
    // The two checks above leave only two cases, both blend pointers null or both set. Testing the
    // first one therefore makes both dereferences below valid.
    if (first.blend == nullptr) {
        return {};
    }
    const WGPUBlendState& a = *first.blend;
    const WGPUBlendState& b = *target.blend;
    // These casts only give the messages the C++ enum types for printing; the comparisons use the
    // C values directly.
    auto op = [](WGPUBlendOperation value) { return static_cast<wgpu::BlendOperation>(value); };
    auto factor = [](WGPUBlendFactor value) { return static_cast<wgpu::BlendFactor>(value); };
    // The six blend fields are compared one by one, so the error names the field that differs. The
    // first mismatch ends the check and later ones are not reported.
    VORN_INVALID_IF(a.color.operation != b.color.operation,
                    "targets[%u].color.operation (%s) does not match targets[%u].color.operation "
                    "(%s).",
                    first_index, op(a.color.operation), index, op(b.color.operation));
    VORN_INVALID_IF(a.color.srcFactor != b.color.srcFactor,
                    "targets[%u].color.srcFactor (%s) does not match targets[%u].color.srcFactor "
                    "(%s).",
                    first_index, factor(a.color.srcFactor), index, factor(b.color.srcFactor));
    VORN_INVALID_IF(a.color.dstFactor != b.color.dstFactor,
                    "targets[%u].color.dstFactor (%s) does not match targets[%u].color.dstFactor "
                    "(%s).",
                    first_index, factor(a.color.dstFactor), index, factor(b.color.dstFactor));
    VORN_INVALID_IF(a.alpha.operation != b.alpha.operation,
                    "targets[%u].alpha.operation (%s) does not match targets[%u].alpha.operation "
                    "(%s).",
                    first_index, op(a.alpha.operation), index, op(b.alpha.operation));
    VORN_INVALID_IF(a.alpha.srcFactor != b.alpha.srcFactor,
                    "targets[%u].alpha.srcFactor (%s) does not match targets[%u].alpha.srcFactor "
                    "(%s).",
                    first_index, factor(a.alpha.srcFactor), index, factor(b.alpha.srcFactor));
    VORN_INVALID_IF(a.alpha.dstFactor != b.alpha.dstFactor,
                    "targets[%u].alpha.dstFactor (%s) does not match targets[%u].alpha.dstFactor "
                    "(%s).",
                    first_index, factor(a.alpha.dstFactor), index, factor(b.alpha.dstFactor));
    return {};
}

// Requires a non-null fragment and a depth-stencil state that, if present, has already been
// validated. The shader stage is checked first because all later rules depend on the metadata of
// its entry point.
MaybeError ValidateFragmentState(DeviceBase* device,
                                 const WGPUFragmentState* fragment,
                                 const PipelineLayoutBase* layout,
                                 const WGPUDepthStencilState* depth_stencil,
                                 bool alpha_to_coverage) {
    VORN_INVALID_IF(fragment->nextInChain != nullptr, "nextInChain must be nullptr.");
    const ShaderModuleBase* module = Module(fragment->module);
    const std::string name = Name(fragment->entryPoint);
    // As for the vertex stage, this must succeed before the module is dereferenced for its
    // metadata further down.
    VORN_TRY_CONTEXT(
        ValidateProgrammableStage(device, module, fragment->entryPoint, fragment->constantCount,
                                  fragment->constants, layout, SingleShaderStage::Fragment),
        "validating fragment stage (%s, entryPoint: %s).", module, name);
    const uint32_t max_targets = device->GetLimits().v1.maxColorAttachments;
    VORN_INVALID_IF(fragment->targetCount > max_targets,
                    "Number of targets (%u) exceeds the maximum (%u).", fragment->targetCount,
                    max_targets);
    // From here on a targetCount above 0 implies a usable array, which both the loop and the
    // alpha-to-coverage check on target 0 depend on.
    VORN_INVALID_IF(fragment->targetCount > 0 && fragment->targets == nullptr,
                    "targets is null while targetCount (%u) is not 0.", fragment->targetCount);
    const EntryPointMetadata& metadata = module->GetEntryPoint(name);

    // A shader that writes frag_depth needs somewhere for that depth to go, so a missing
    // depth-stencil state and a stencil-only format are both errors.
    if (metadata.usesFragDepth) {
        VORN_INVALID_IF(depth_stencil == nullptr,
                        "Depth stencil state is not present when fragment stage (%s, entryPoint: "
                        "%s) is writing to frag_depth.",
                        module, name);
        VORN_TRY_ASSIGN(const Format* format, device->GetInternalFormat(depth_stencil->format));
        VORN_INVALID_IF(!format->HasDepth(),
                        "Depth stencil state format (%s) has no depth aspect when fragment stage "
                        "(%s, entryPoint: %s) is writing to frag_depth.",
                        W(depth_stencil->format), module, name);
    }

    // Holds the defined targets in slot order, without the holes. The order matters, because the
    // byte count computed from it includes alignment padding between neighbors.
    std::vector<const Format*> formats;
    const bool compatibility = device->IsCompatibilityMode();
    // The first defined target need not be target 0, so its index is remembered: with targets
    // undefined, A, B, the reference for B is target 1.
    bool have_first = false;
    uint32_t first_index = 0;
    // The targets count is at most the limit, which is at most the fixed bound of 8.
    for (uint32_t i = 0; i < fragment->targetCount && i < kMaxColorAttachments; ++i) {
        const WGPUColorTargetState& target = fragment->targets[i];
        // An undefined format marks a hole in the target list. It keeps its index, so later
        // targets still line up with the shader's outputs, but it may not carry a blend state and
        // counts for nothing in the byte limit.
        if (target.format == WGPUTextureFormat_Undefined) {
            VORN_INVALID_IF(target.blend != nullptr,
                            "Color target[%u] blend state is set when the format is undefined.", i);
            continue;
        }
        VORN_TRY_CONTEXT(
            ValidateColorTargetState(device, target, metadata.fragmentOutputsWritten[i],
                                     metadata.fragmentOutputVariables[i]),
            "validating targets[%u].", i);
        // GetValidInternalFormat returns no error, so it may be called only after
        // ValidateColorTargetState has resolved the same format successfully.
        formats.push_back(&device->GetValidInternalFormat(target.format));
        if (compatibility) {
            if (!have_first) {
                have_first = true;
                first_index = i;
            } else {
                VORN_TRY_CONTEXT(ValidateCompatibilityColorTargetState(
                                     first_index, fragment->targets[first_index], i, target),
                                 "validating targets[%u] in compatibility mode.", i);
            }
        }
    }
    VORN_TRY(ValidateColorAttachmentBytesPerSample(device, formats));

    // Alpha-to-coverage derives the sample mask from the alpha of target 0. The shader must
    // therefore not write a sample mask itself, and target 0 must exist and have an alpha channel.
    if (alpha_to_coverage) {
        VORN_INVALID_IF(metadata.usesSampleMaskOutput,
                        "alphaToCoverageEnabled is true when the sample_mask builtin is a pipeline "
                        "output of fragment stage of %s.",
                        module);
        // The count is tested first, so targets[0] is not read when the list is empty.
        VORN_INVALID_IF(fragment->targetCount == 0 ||
                            fragment->targets[0].format == WGPUTextureFormat_Undefined,
                        "alphaToCoverageEnabled is true when color target[0] is not present.");
        VORN_TRY_ASSIGN(const Format* format,
                        device->GetInternalFormat(fragment->targets[0].format));
        VORN_INVALID_IF(!format->HasAlphaChannel(),
                        "alphaToCoverageEnabled is true when target[0].format (%s) has no alpha "
                        "channel.",
                        W(fragment->targets[0].format));
    }
    // This applies with or without alpha-to-coverage: in compatibility mode the fragment shader
    // may not write the sample mask at all.
    VORN_INVALID_IF(compatibility && metadata.usesSampleMaskOutput,
                    "sample_mask is not supported in compatibility mode in the fragment stage (%s, "
                    "entryPoint: %s)",
                    module, name);
    return {};
}

// Compares the vertex outputs with the fragment inputs, location by location. Both stages must
// have been validated already, since both modules are dereferenced without any check.
MaybeError ValidateInterStageMatching(const ShaderModuleBase* vertex_module,
                                      const char* vertex_entry_point,
                                      const WGPUFragmentState* fragment) {
    const EntryPointMetadata& vertex = vertex_module->GetEntryPoint(Name(vertex_entry_point));
    const EntryPointMetadata& fragment_metadata =
        Module(fragment->module)->GetEntryPoint(Name(fragment->entryPoint));
    // Only fragment inputs without a vertex output count as missing. If the vertex stage writes 0
    // and 1 and the fragment stage reads 0 and 2, location 2 is reported, while the unread output
    // 1 is accepted.
    const auto missing =
        fragment_metadata.usedInterStageVariables & ~vertex.usedInterStageVariables;
    if (missing.any()) {
        uint32_t lowest = 0;
        // The loop needs no bound, because missing.any() guarantees that a set bit is found. The
        // message names the lowest missing location.
        while (!missing[lowest]) {
            ++lowest;
        }
        return VORN_VALIDATION_ERROR(
            "The fragment input at location %u doesn't have a corresponding vertex output.",
            lowest);
    }
    for (uint32_t l = 0; l < kMaxInterStageShaderVariables; ++l) {
        // A location used by only one stage has nothing to compare. After the check above it can
        // only be an output that the fragment stage does not read.
        if (!vertex.usedInterStageVariables[l] || !fragment_metadata.usedInterStageVariables[l]) {
            continue;
        }
        const EntryPointMetadata::InterStageVariable& out = vertex.interStageVariables[l];
        const EntryPointMetadata::InterStageVariable& in = fragment_metadata.interStageVariables[l];
        VORN_INVALID_IF(out.baseType != in.baseType,
                        "The base type (%s) of the vertex output at location %u is different from "
                        "the base type (%s) of the fragment input at location %u.",
                        out.baseType, l, in.baseType, l);
        // The counts must be equal. This is stricter than the rule for color targets, where the
        // shader may write more components than are stored.
        VORN_INVALID_IF(out.componentCount != in.componentCount,
                        "The component count (%u) of the vertex output at location %u is different "
                        "from the component count (%u) of the fragment input at location %u.",
                        out.componentCount, l, in.componentCount, l);
        // Interpolation type and sampling must be declared the same way on both sides, as the
        // rasterizer applies a single mode to the value it passes between the stages.
        VORN_INVALID_IF(out.interpolationType != in.interpolationType,
                        "The interpolation type (%s) of the vertex output at location %u is "
                        "different from the interpolation type (%s) of the fragment input at "
                        "location %u.",
                        out.interpolationType, l, in.interpolationType, l);
        VORN_INVALID_IF(out.interpolationSampling != in.interpolationSampling,
                        "The interpolation sampling (%s) of the vertex output at location %u is "
                        "different from the interpolation sampling (%s) of the fragment input at "
                        "location %u.",
                        out.interpolationSampling, l, in.interpolationSampling, l);
    }
    return {};
}

// An operation other than Keep may change the stored stencil value. The write mask and culling are
// left out here; the constructor combines them with this result to set stencil_write_.
bool StencilFaceWrites(const WGPUStencilFaceState& face) {
    return face.failOp != WGPUStencilOperation_Keep ||
           face.depthFailOp != WGPUStencilOperation_Keep ||
           face.passOp != WGPUStencilOperation_Keep;
}

}  // namespace

// Stencil is off only if both faces always pass and keep the stored value. A face with compare
// Less and all operations Keep counts as enabled: it writes nothing but can still reject
// fragments.
bool StencilTestEnabled(const WGPUDepthStencilState* depth_stencil) {
    auto disabled = [](const WGPUStencilFaceState& face) {
        return face.compare == WGPUCompareFunction_Always && !StencilFaceWrites(face);
    };
    return !(disabled(depth_stencil->stencilFront) && disabled(depth_stencil->stencilBack));
}

// Adds up the cost of the formats in the order given, padding the running total to each format's
// alignment first. A format with cost 1 and alignment 1 followed by one with cost 16 and alignment
// 4 gives 1, then 4, then 20; the other way around gives 17.
MaybeError ValidateColorAttachmentBytesPerSample(const DeviceBase* device,
                                                 const std::vector<const Format*>& formats) {
    uint32_t total = 0;
    for (const Format* format : formats) {
        // At least 1, so that an alignment of 0 cannot cause a division by zero in the rounding
        // below.
        const uint32_t alignment = std::max<uint32_t>(format->renderTargetComponentAlignment, 1);
        // Rounds up to the next multiple of the alignment: a total of 1 with alignment 4 gives (1
        // + 3) / 4 * 4 = 4, while a total of 4 stays 4.
        total = (total + alignment - 1) / alignment * alignment;
        total += format->renderTargetPixelByteCost;
    }
    const uint32_t limit = device->GetLimits().v1.maxColorAttachmentBytesPerSample;
    if (total > limit) {
        // The list of names is built only when the limit is exceeded, so valid descriptors do not
        // pay for the string formatting.
        std::string names = "[ ";
        for (const Format* format : formats) {
            names += absl::StrFormat("%s ", W(format->format));
        }
        names += "]";
        return VORN_VALIDATION_ERROR(
            "Total color attachment bytes per sample (%u) exceeds maximum (%u) with formats (%s).",
            total, limit, names);
    }
    return {};
}

// Validates each part of the descriptor alone, then the rules that span several parts. The order
// matters at the end, where the comparison of the stages depends on both modules having passed
// their own checks. The first error ends the validation.
MaybeError ValidateRenderPipelineDescriptor(DeviceBase* device,
                                            const WGPURenderPipelineDescriptor* descriptor) {
    VORN_INVALID_IF(descriptor->nextInChain != nullptr, "nextInChain must be nullptr.");
    const PipelineLayoutBase* layout = Layout(descriptor->layout);
    // A null layout is allowed and is passed on as null to the stage checks, so only a layout that
    // was given is validated as an object.
    if (layout != nullptr) {
        VORN_TRY(device->ValidateObject(layout));
    }
    // The topology is handed over before ValidatePrimitiveState has checked it. That works because
    // it is only compared with PointList there, and an unknown value simply does not match.
    VORN_TRY_CONTEXT(
        ValidateVertexState(device, descriptor->vertex, layout, descriptor->primitive.topology),
        "validating vertex state.");
    VORN_TRY_CONTEXT(ValidatePrimitiveState(device, descriptor->primitive),
                     "validating primitive state.");
    if (descriptor->depthStencil != nullptr) {
        VORN_TRY_CONTEXT(ValidateDepthStencilState(device, descriptor->depthStencil),
                         "validating depthStencil state.");
    }
    VORN_TRY_CONTEXT(ValidateMultisampleState(device, descriptor->multisample),
                     "validating multisample state.");
    // Coverage is computed from a fragment output, so it cannot be enabled without a fragment
    // stage. This has to be tested before the early return for vertex-only pipelines.
    VORN_INVALID_IF(
        descriptor->multisample.alphaToCoverageEnabled && descriptor->fragment == nullptr,
        "alphaToCoverageEnabled is true when fragment state is not present.");
    // A vertex-only pipeline ends here: it has no color targets to check and no fragment inputs to
    // match with the vertex outputs.
    if (descriptor->fragment == nullptr) {
        return {};
    }
    VORN_TRY_CONTEXT(
        ValidateFragmentState(device, descriptor->fragment, layout, descriptor->depthStencil,
                              descriptor->multisample.alphaToCoverageEnabled != 0),
        "validating fragment state.");
    // A fragment stage needs at least one attachment to render to. Storage attachments of the
    // layout count as well, but they can only be seen when a layout was given.
    VORN_INVALID_IF(descriptor->fragment->targetCount == 0 && descriptor->depthStencil == nullptr &&
                        (layout == nullptr || !layout->HasStorageAttachments()),
                    "No attachment was specified (color, depth-stencil or other).");
    VORN_TRY(ValidateInterStageMatching(Module(descriptor->vertex.module),
                                        descriptor->vertex.entryPoint, descriptor->fragment));
    return {};
}

// Builds the stage list that the constructor passes to PipelineBase, with the vertex stage first.
// The entries point to the modules and constants of the descriptor, so the descriptor must stay
// alive while the list is in use.
std::vector<PipelineStageInput> CollectRenderStages(
    const DeviceBase* device,
    const WGPURenderPipelineDescriptor* descriptor) {
    std::vector<PipelineStageInput> stages;
    PipelineStageInput vertex;
    vertex.stage = SingleShaderStage::Vertex;
    vertex.module = reinterpret_cast<ShaderModuleBase*>(descriptor->vertex.module);
    vertex.entryPoint = Name(descriptor->vertex.entryPoint);
    vertex.constantCount = static_cast<uint32_t>(descriptor->vertex.constantCount);
    vertex.constants = descriptor->vertex.constants;
    stages.push_back(vertex);
    if (descriptor->fragment != nullptr) {
        PipelineStageInput fragment;
        fragment.stage = SingleShaderStage::Fragment;
        fragment.module = reinterpret_cast<ShaderModuleBase*>(descriptor->fragment->module);
        fragment.entryPoint = Name(descriptor->fragment->entryPoint);
        fragment.constantCount = static_cast<uint32_t>(descriptor->fragment->constantCount);
        fragment.constants = descriptor->fragment->constants;
        stages.push_back(fragment);
    } else if (device->IsToggleEnabled(Toggle::UsePlaceholderFragmentInVertexOnlyPipeline)) {
        PipelineStageInput fragment;
        fragment.stage = SingleShaderStage::Fragment;
        // The shader is taken from the device's internal store and not created here, so it has to
        // be in the store before such a pipeline is built.
        fragment.module = device->GetInternalPipelineStore()->placeholderFragmentShader.Get();
        fragment.entryPoint = "fs_empty_main";
        stages.push_back(fragment);
    }
    return stages;
}

// Copies all that the pipeline needs out of the descriptor, whose memory belongs to the caller.
// Chain pointers are cleared and blend states are copied, so that no stored state points back into
// it. The hash comes after all the state, because it is computed from the copied members.
RenderPipelineBase::RenderPipelineBase(DeviceBase* device,
                                       const WGPURenderPipelineDescriptor* descriptor)
    : PipelineBase(device,
                   reinterpret_cast<PipelineLayoutBase*>(descriptor->layout),
                   descriptor->label,
                   CollectRenderStages(device, descriptor)) {
    // Slots without a color attachment keep these defaults, so reading them gives defined values.
    // Add with factors One and Zero is the blend that simply replaces the destination with the
    // source.
    for (WGPUColorTargetState& target : targets_) {
        target = {};
        target.writeMask = WGPUColorWriteMask_All;
    }
    for (WGPUBlendState& blend : target_blends_) {
        blend.color = {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_Zero};
        blend.alpha = blend.color;
    }

    // Needs the layout, which the base class has set by now. The depth-stencil, color and hash
    // steps below all read the attachment state, so it must be created before them.
    attachment_state_ = device->GetOrCreateAttachmentState(descriptor, GetLayout());

    // With validation skipped the counts may be anything; the fixed arrays bound them.
    vertex_buffer_count_ = static_cast<uint32_t>(descriptor->vertex.bufferCount);
    const size_t buffer_count = std::min<size_t>(descriptor->vertex.bufferCount, kMaxVertexBuffers);
    for (uint8_t slot = 0; slot < buffer_count && descriptor->vertex.buffers != nullptr; ++slot) {
        const WGPUVertexBufferLayout& buffer = descriptor->vertex.buffers[slot];
        // A hole sets no bit in vertex_buffers_used_, and its slot info keeps its initial values.
        // The slots after it keep their own numbers.
        if (buffer.stepMode == WGPUVertexStepMode_VertexBufferNotUsed) {
            continue;
        }
        vertex_buffers_used_.set(slot);
        VertexBufferInfo& info = vertex_buffer_infos_[slot];
        info.arrayStride = buffer.arrayStride;
        info.stepMode = buffer.stepMode;
        // Each used slot enters at most one of the two step masks, so code can pick out the
        // buffers that advance per vertex or per instance without looking at the slot infos.
        if (buffer.stepMode == WGPUVertexStepMode_Vertex) {
            vertex_step_buffers_.set(slot);
        } else if (buffer.stepMode == WGPUVertexStepMode_Instance) {
            instance_step_buffers_.set(slot);
        }
        for (size_t j = 0; j < buffer.attributeCount && buffer.attributes != nullptr; ++j) {
            const WGPUVertexAttribute& attribute = buffer.attributes[j];
            // Guards the arrays indexed by location when validation was skipped; a validated
            // descriptor never takes this branch.
            if (attribute.shaderLocation >= kMaxVertexAttributes) {
                continue;
            }
            const uint8_t location = static_cast<uint8_t>(attribute.shaderLocation);
            attribute_locations_used_.set(location);
            VertexAttributeInfo& attribute_info = attribute_infos_[location];
            attribute_info.format = attribute.format;
            attribute_info.offset = attribute.offset;
            attribute_info.shaderLocation = location;
            attribute_info.bufferSlot = slot;
            // The end of the furthest attribute, as seen from the start of an element. Attributes
            // of 12 bytes at offset 0 and 8 bytes at offset 12 end at 12 and 20, so the slot
            // records 20, whatever its stride is.
            const uint64_t end = attribute.offset + GetVertexFormatInfo(attribute.format).byteSize;
            info.strideBytesUsed = std::max(info.strideBytesUsed, static_cast<uint16_t>(end));
            info.lastElementBytes = std::max(info.lastElementBytes, end);
        }
    }

    primitive_ = descriptor->primitive;
    // The chained struct has to be read before nextInChain is cleared below. Its value lives on in
    // unclipped_depth_, which the hash and the comparison use in its place.
    if (const auto* clip = FindChainedStruct<WGPUPrimitiveDepthClipControl>(
            descriptor->primitive.nextInChain, WGPUSType_PrimitiveDepthClipControl)) {
        unclipped_depth_ = clip->unclippedDepth != 0;
    }
    primitive_.nextInChain = nullptr;
    multisample_ = descriptor->multisample;
    // The chain belongs to the caller's descriptor and may be gone once the constructor returns,
    // so the stored copy must not point to it.
    multisample_.nextInChain = nullptr;

    if (attachment_state_->HasDepthStencilAttachment() && descriptor->depthStencil != nullptr) {
        depth_stencil_ = *descriptor->depthStencil;
        depth_stencil_.nextInChain = nullptr;
        depth_write_ = depth_stencil_.depthWriteEnabled != 0;
        // The operations of a culled face never run. With cullMode Back and only the back face
        // writing, both values are false, so the pipeline does not count as writing stencil; a
        // write mask of 0 has the same effect.
        const bool front = primitive_.cullMode != WGPUCullMode_Front &&
                           StencilFaceWrites(depth_stencil_.stencilFront);
        const bool back = primitive_.cullMode != WGPUCullMode_Back &&
                          StencilFaceWrites(depth_stencil_.stencilBack);
        stencil_write_ = depth_stencil_.stencilWriteMask != 0 && (front || back);
    } else {
        // Without a depth-stencil attachment the state is neutral: the tests always pass and
        // nothing is written. HasDepthBias also gives false, as the value initialization sets the
        // bias fields to 0.
        depth_stencil_ = {};
        depth_stencil_.format = WGPUTextureFormat_Undefined;
        depth_stencil_.depthCompare = WGPUCompareFunction_Always;
        depth_stencil_.stencilFront = {WGPUCompareFunction_Always, WGPUStencilOperation_Keep,
                                       WGPUStencilOperation_Keep, WGPUStencilOperation_Keep};
        depth_stencil_.stencilBack = depth_stencil_.stencilFront;
        depth_stencil_.stencilReadMask = 0xFF;
        depth_stencil_.stencilWriteMask = 0xFF;
    }

    const ColorAttachmentMask colors = attachment_state_->GetColorAttachmentsMask();
    for (uint32_t i = 0; i < kMaxColorAttachments; ++i) {
        // The fragment pointer is tested in addition to the mask, because a placeholder fragment
        // stage brings no targets with it.
        if (!colors[i] || descriptor->fragment == nullptr) {
            continue;
        }
        targets_[i] = descriptor->fragment->targets[i];
        targets_[i].nextInChain = nullptr;
        if (targets_[i].blend != nullptr) {
            // The copied target still points to the caller's blend state, so the state is copied
            // into the pipeline and the pointer redirected to that copy. Since the pointer now
            // leads into this very object, a member-by-member copy of a pipeline would refer to
            // the wrong one.
            target_blends_[i] = *targets_[i].blend;
            targets_[i].blend = &target_blends_[i];
        }
    }

    // Asks for the stage and not for descriptor->fragment, so the metadata of a placeholder shader
    // is covered in the same way.
    if (HasStage(SingleShaderStage::Fragment)) {
        frag_depth_written_ = GetStage(SingleShaderStage::Fragment).metadata->usesFragDepth;
    }

    // Must follow the last assignment to any hashed member. Changing one of them later would leave
    // the pipeline in the cache under a hash that no longer fits its content.
    SetContentHash(ComputeContentHash());
    stream::StreamIn(GetMutableCacheKey(), uint32_t{1},
                     static_cast<const stream::ByteVectorSink&>(device->GetCacheKey()));
    // Last: an allocation that fails ends the construction, and the device must not keep it.
    TrackInDevice();
}

// Leaves the attachment state unset and computes no hash. The getters below that depend on the
// attachment state test it for null for this reason.
RenderPipelineBase::RenderPipelineBase(DeviceBase* device, ErrorTag tag, const char* label)
    : PipelineBase(device, tag, label) {}

RenderPipelineBase::~RenderPipelineBase() = default;

Ref<RenderPipelineBase> RenderPipelineBase::MakeError(DeviceBase* device, const char* label) {
    // A local class is enough, since callers only see the base type. It exists to supply an
    // Initialize that fails.
    class ErrorRenderPipeline final : public RenderPipelineBase {
      public:
        ErrorRenderPipeline(DeviceBase* device, const char* label)
            : RenderPipelineBase(device, kError, label) {}
        MaybeError Initialize() override {
            return VORN_INTERNAL_ERROR("An error render pipeline is never initialized.");
        }
    };
    return AcquireRef(new ErrorRenderPipeline(device, label));
}

ObjectType RenderPipelineBase::GetType() const {
    return ObjectType::RenderPipeline;
}

void RenderPipelineBase::DestroyImpl() {
    // The pipeline leaves the cache while its attachment state is still set, because both
    // ComputeContentHash and EqualForCache dereference it. Reversing the two steps would let a
    // cache lookup meet a null pointer.
    Uncache();
    attachment_state_ = nullptr;
}

// The clamp is left out on purpose of the test: it only limits a bias, so with a constant and a
// slope of 0 it has nothing to act on. Negative values count as a bias too.
bool RenderPipelineBase::HasDepthBias() const {
    return depth_stencil_.depthBias != 0 || depth_stencil_.depthBiasSlopeScale != 0;
}

ColorAttachmentMask RenderPipelineBase::GetColorAttachmentsMask() const {
    // An error or destroyed pipeline has no attachment state and reports an empty mask here.
    return attachment_state_ != nullptr ? attachment_state_->GetColorAttachmentsMask()
                                        : ColorAttachmentMask();
}

bool RenderPipelineBase::HasDepthStencilAttachment() const {
    return attachment_state_ != nullptr && attachment_state_->HasDepthStencilAttachment();
}

uint32_t RenderPipelineBase::GetSampleCount() const {
    // The count comes from the attachment state and not from multisample_. The 0 returned without
    // one is not a usable sample count, so it cannot be mistaken for a real pipeline's.
    return attachment_state_ != nullptr ? attachment_state_->GetSampleCount() : 0;
}

// Covers the same state as EqualForCache, since two pipelines that compare equal must have the
// same hash. A new field that affects the pipeline has to be added to both. The attachment state
// must be set, so this cannot run on an error pipeline or after DestroyImpl.
uint64_t RenderPipelineBase::ComputeContentHash() const {
    ObjectContentHasher hasher;
    hasher.Record(PipelineBase::ComputeContentHash());
    hasher.Record(attachment_state_->GetContentHash());
    const ColorAttachmentMask colors = attachment_state_->GetColorAttachmentsMask();
    for (uint32_t i = 0; i < kMaxColorAttachments; ++i) {
        // Slots without an attachment hold only defaults and cannot affect rendering, so they are
        // skipped here and in the comparison.
        if (!colors[i]) {
            continue;
        }
        const WGPUColorTargetState& target = targets_[i];
        hasher.Record(target.writeMask);
        // The values behind the pointer are recorded and never the pointer, which leads into the
        // pipeline itself and so differs between two pipelines with equal content.
        if (target.blend != nullptr) {
            hasher.Record(target.blend->color.operation);
            hasher.Record(target.blend->color.srcFactor);
            hasher.Record(target.blend->color.dstFactor);
            hasher.Record(target.blend->alpha.operation);
            hasher.Record(target.blend->alpha.srcFactor);
            hasher.Record(target.blend->alpha.dstFactor);
        }
    }
    if (attachment_state_->HasDepthStencilAttachment()) {
        const WGPUDepthStencilState& ds = depth_stencil_;
        // Reduced to a bool because the C type is an integer: 1 and 2 both mean enabled and must
        // give the same hash. EqualForCache reduces it in the same way.
        hasher.Record(ds.depthWriteEnabled != 0);
        hasher.Record(ds.depthCompare);
        hasher.Record(ds.stencilReadMask);
        hasher.Record(ds.stencilWriteMask);
        for (const WGPUStencilFaceState* face : {&ds.stencilFront, &ds.stencilBack}) {
            hasher.Record(face->compare);
            hasher.Record(face->failOp);
            hasher.Record(face->depthFailOp);
            hasher.Record(face->passOp);
        }
        hasher.Record(ds.depthBias);
        hasher.Record(ds.depthBiasSlopeScale);
        hasher.Record(ds.depthBiasClamp);
    }
    // The mask goes in before the entries, so the hash depends on which locations are used as well
    // as on their contents.
    hasher.Record(static_cast<uint32_t>(attribute_locations_used_.to_ulong()));
    for (uint32_t location = 0; location < kMaxVertexAttributes; ++location) {
        if (attribute_locations_used_[location]) {
            const VertexAttributeInfo& info = attribute_infos_[location];
            hasher.Record(info.shaderLocation);
            hasher.Record(info.bufferSlot);
            hasher.Record(info.offset);
            hasher.Record(info.format);
        }
    }
    hasher.Record(static_cast<uint32_t>(vertex_buffers_used_.to_ulong()));
    for (uint32_t slot = 0; slot < kMaxVertexBuffers; ++slot) {
        if (vertex_buffers_used_[slot]) {
            // The byte extents of the slot are not recorded, since they follow from the offsets,
            // formats and slots of the attributes recorded above.
            hasher.Record(vertex_buffer_infos_[slot].arrayStride);
            hasher.Record(vertex_buffer_infos_[slot].stepMode);
        }
    }
    hasher.Record(primitive_.topology);
    hasher.Record(primitive_.stripIndexFormat);
    hasher.Record(primitive_.frontFace);
    hasher.Record(primitive_.cullMode);
    hasher.Record(unclipped_depth_);
    // The sample count is absent here because it belongs to the attachment state, whose hash was
    // recorded at the start.
    hasher.Record(multisample_.mask);
    hasher.Record(multisample_.alphaToCoverageEnabled != 0);
    return hasher.GetContentHash();
}

// Decides whether two pipelines can share one cache entry, after their hashes have brought them
// together. It ignores labels and compares only state that changes what the pipeline does, with
// the base class covering its own part.
bool RenderPipelineBase::EqualForCache(const RenderPipelineBase* a, const RenderPipelineBase* b) {
    // From here on both pipelines have the same attachment state, so the masks and the
    // depth-stencil test taken from a hold for b as well.
    if (!PipelineBase::EqualForCache(a, b) || a->attachment_state_ != b->attachment_state_) {
        return false;
    }
    const ColorAttachmentMask colors = a->attachment_state_->GetColorAttachmentsMask();
    for (uint32_t i = 0; i < kMaxColorAttachments; ++i) {
        if (!colors[i]) {
            continue;
        }
        const WGPUColorTargetState& x = a->targets_[i];
        const WGPUColorTargetState& y = b->targets_[i];
        // Requires both blend pointers to be null or both to be set, so testing x.blend alone is
        // enough before both are dereferenced.
        if (x.writeMask != y.writeMask || (x.blend == nullptr) != (y.blend == nullptr)) {
            return false;
        }
        if (x.blend != nullptr) {
            const WGPUBlendState& p = *x.blend;
            const WGPUBlendState& q = *y.blend;
            if (p.color.operation != q.color.operation || p.color.srcFactor != q.color.srcFactor ||
                p.color.dstFactor != q.color.dstFactor || p.alpha.operation != q.alpha.operation ||
                p.alpha.srcFactor != q.alpha.srcFactor || p.alpha.dstFactor != q.alpha.dstFactor) {
                return false;
            }
        }
    }
    if (a->attachment_state_->HasDepthStencilAttachment()) {
        const WGPUDepthStencilState& x = a->depth_stencil_;
        const WGPUDepthStencilState& y = b->depth_stencil_;
        auto same_face = [](const WGPUStencilFaceState& p, const WGPUStencilFaceState& q) {
            return p.compare == q.compare && p.failOp == q.failOp &&
                   p.depthFailOp == q.depthFailOp && p.passOp == q.passOp;
        };
        // The floats are tested for equality and then negated, which makes a NaN count as
        // different. Such pipelines are kept apart and never merged.
        if ((x.depthWriteEnabled != 0) != (y.depthWriteEnabled != 0) ||
            x.depthCompare != y.depthCompare || x.depthBias != y.depthBias ||
            !(x.depthBiasSlopeScale == y.depthBiasSlopeScale) ||
            !(x.depthBiasClamp == y.depthBiasClamp) || !same_face(x.stencilFront, y.stencilFront) ||
            !same_face(x.stencilBack, y.stencilBack) || x.stencilReadMask != y.stencilReadMask ||
            x.stencilWriteMask != y.stencilWriteMask) {
            return false;
        }
    }
    // Once the masks are equal, a bit set in a is also set in b, so the loop needs to test only
    // one of them.
    if (a->attribute_locations_used_ != b->attribute_locations_used_) {
        return false;
    }
    for (uint32_t location = 0; location < kMaxVertexAttributes; ++location) {
        if (!a->attribute_locations_used_[location]) {
            continue;
        }
        const VertexAttributeInfo& x = a->attribute_infos_[location];
        const VertexAttributeInfo& y = b->attribute_infos_[location];
        if (x.shaderLocation != y.shaderLocation || x.bufferSlot != y.bufferSlot ||
            x.offset != y.offset || x.format != y.format) {
            return false;
        }
    }
    if (a->vertex_buffers_used_ != b->vertex_buffers_used_) {
        return false;
    }
    for (uint32_t slot = 0; slot < kMaxVertexBuffers; ++slot) {
        // The used bit is tested first, so differences in unused slots do not keep two pipelines
        // apart.
        if (a->vertex_buffers_used_[slot] &&
            (a->vertex_buffer_infos_[slot].arrayStride !=
                 b->vertex_buffer_infos_[slot].arrayStride ||
             a->vertex_buffer_infos_[slot].stepMode != b->vertex_buffer_infos_[slot].stepMode)) {
            return false;
        }
    }
    // Compares single fields and not whole structs, leaving out the cleared chain pointers and the
    // sample count, which the shared attachment state already settles.
    return a->primitive_.topology == b->primitive_.topology &&
           a->primitive_.stripIndexFormat == b->primitive_.stripIndexFormat &&
           a->primitive_.frontFace == b->primitive_.frontFace &&
           a->primitive_.cullMode == b->primitive_.cullMode &&
           a->unclipped_depth_ == b->unclipped_depth_ &&
           a->multisample_.mask == b->multisample_.mask &&
           (a->multisample_.alphaToCoverageEnabled != 0) ==
               (b->multisample_.alphaToCoverageEnabled != 0);
}

}  // namespace vorn::native
