// How an entry point meets its pipeline: compatibility with the layout, the buffer sizes it
// needs, the shader transforms of a compilation and the limits on its workgroup.

#include "vorn/native/entry_point_compatibility.h"

#include <utility>

#include "kest/lang/wgsl/ast/transform/data_map.h"
#include "kest/lang/wgsl/ast/transform/manager.h"
#include "kest/lang/wgsl/inspector/inspector.h"
#include "kest/lang/wgsl/program/program.h"
#include "vorn/native/bind_group_layout.h"
#include "vorn/native/bind_group_layout_internal.h"
#include "vorn/native/compilation_messages.h"
#include "vorn/native/device.h"
#include "vorn/native/formatters.h"
#include "vorn/native/pipeline_layout.h"
#include "webgpu/webgpu_cpp.h"

namespace vorn::native {

namespace {

// Checks a reflected entry point against a pipeline layout and derives what later stages need from
// the pair. The pipeline check goes group by group, then binding by binding, and afterwards looks
// at what a single binding cannot show: missing groups, sampler and texture pairs, and pixel local
// storage. Buffers whose layout gives no minimum size pass that check unmeasured, and their sizes
// are collected separately. Two more functions work on the shader program itself: one runs
// transforms and reports their diagnostics, the other holds a compute workgroup to the limits.
// Failures return as validation errors at the first mismatch.
wgpu::TextureViewDimension W(WGPUTextureViewDimension dimension) {
    return static_cast<wgpu::TextureViewDimension>(dimension);
}

MaybeError ValidateStageVisibility(const BindingInfo& layout, SingleShaderStage stage) {
    // Both sides are bit masks. A layout visible to vertex (1) and fragment (2) has mask 3, and a
    // compute stage (4) gives 3 & 4 = 0, which is refused.
    VORN_INVALID_IF((layout.visibility & StageBit(stage)) == 0,
                    "Entry point's stage (%s) is not in the binding visibility in the layout (%s).",
                    static_cast<wgpu::ShaderStage>(StageBit(stage)),
                    static_cast<wgpu::ShaderStage>(layout.visibility));
    return {};
}

MaybeError ValidateCompatibilityWithBindGroupLayout(const DeviceBase* device,
                                                    uint32_t group,
                                                    const EntryPointMetadata& entry_point,
                                                    const BindGroupLayoutBase* api_layout) {
    const BindGroupLayoutInternalBase* layout = api_layout->GetInternalBindGroupLayout();
    // Walks the shader's bindings and not the layout's, so layout entries that the entry point
    // does not use are accepted. The checks read the internal layout, while the message names the
    // API object.
    for (const auto& [binding, shader] : entry_point.bindings[group]) {
        VORN_TRY_CONTEXT(ValidateCompatibilityOfSingleBindingWithLayout(
                             device, layout, entry_point.stage, binding, shader),
                         "validating that the entry-point's declaration for @group(%u) "
                         "@binding(%u) matches %s",
                         group, binding, api_layout);
    }
    return {};
}

PixelLocalMemberType ExpectedMemberType(WGPUTextureFormat format) {
    switch (format) {
        case WGPUTextureFormat_R32Float:
            return PixelLocalMemberType::F32;
        case WGPUTextureFormat_R32Sint:
            return PixelLocalMemberType::I32;
        // Every format other than the two above expects `u32`, so a storage format with another
        // member type needs a case of its own.
        default:
            return PixelLocalMemberType::U32;
    }
}

}  // namespace

MaybeError ValidateCompatibilityOfSingleBindingWithLayout(const DeviceBase* device,
                                                          const BindGroupLayoutInternalBase* layout,
                                                          SingleShaderStage stage,
                                                          BindingNumber binding,
                                                          const ShaderBindingReflection& shader) {
    // The expansion map is keyed by the binding number of an external texture, which the layout
    // holds as several plain bindings. A shader's external texture is therefore looked up here
    // instead of being compared by kind. Its first plane answers for the visibility of the whole,
    // and `at` cannot fail there because the count was checked before.
    const auto& expansions = layout->GetExternalTextureBindingExpansionMap();
    const bool layout_is_external = expansions.count(binding) != 0;
    const auto& binding_map = layout->GetBindingMap();
    if (shader.kind == BindingInfoType::ExternalTexture) {
        VORN_INVALID_IF(!layout_is_external,
                        "Binding type in the shader (texture_external) doesn't match the type in "
                        "the layout.");
        // The layout's external texture is checked for its stages like any other binding.
        VORN_TRY(ValidateStageVisibility(
            layout->GetBindingInfo(layout->GetBindingIndex(expansions.at(binding).plane0)), stage));
        return {};
    }
    auto found = binding_map.find(binding);
    VORN_INVALID_IF(found == binding_map.end(), "Binding doesn't exist in %s.", layout);
    const BindingInfo& info = layout->GetBindingInfo(found->second);
    // The kinds must agree before the switch, since each case reads the fields of `info` that
    // belong to the shader's kind.
    VORN_INVALID_IF(info.bindingType != shader.kind,
                    "Binding type in the shader (%s) doesn't match the type in the layout (%s).",
                    shader.kind, info.bindingType);
    // Catches a shader that declares an ordinary binding where the layout has an external texture,
    // even when the entry found under that number has the same kind.
    VORN_INVALID_IF(layout_is_external,
                    "Binding type (buffer vs. texture vs. sampler vs. external) doesn't match the "
                    "type in the layout.");
    VORN_TRY(ValidateStageVisibility(info, stage));

    switch (shader.kind) {
        case BindingInfoType::Buffer: {
            // The exception goes one way: an internal storage layout accepts a shader's writable
            // storage buffer, but not a read-only one, which needs an equal type.
            const bool compatible = info.buffer.type == shader.buffer.type ||
                                    (info.buffer.type == kInternalStorageBufferBinding &&
                                     shader.buffer.type == WGPUBufferBindingType_Storage);
            VORN_INVALID_IF(!compatible,
                            "The buffer type in the shader (%s) is not compatible with the type in "
                            "the layout (%s).",
                            static_cast<wgpu::BufferBindingType>(shader.buffer.type),
                            static_cast<wgpu::BufferBindingType>(info.buffer.type));
            // A layout minimum of 0 means that no size was promised, so the check is left to the
            // sizes that ComputeRequiredBufferSizes gathers. Otherwise the shader must fit: with a
            // layout minimum of 16, a shader that needs 32 bytes is refused and one that needs 16
            // passes.
            VORN_INVALID_IF(info.buffer.minBindingSize != 0 &&
                                shader.buffer.minBindingSize > info.buffer.minBindingSize,
                            "The shader uses more bytes of the buffer (%u) than the layout's "
                            "minBindingSize (%u).",
                            shader.buffer.minBindingSize, info.buffer.minBindingSize);
            break;
        }
        case BindingInfoType::Sampler: {
            // Only comparison against non-comparison is decided here. Whether a filtering sampler
            // suits its texture depends on a second binding and is checked in
            // ValidateCompatibilityWithPipelineLayout.
            const bool layout_comparison = info.sampler.type == WGPUSamplerBindingType_Comparison;
            VORN_INVALID_IF(shader.sampler.isComparison != layout_comparison,
                            "The sampler type in the shader (comparison: %u) doesn't match the "
                            "type in the layout (comparison: %u).",
                            shader.sampler.isComparison ? 1 : 0, layout_comparison ? 1 : 0);
            break;
        }
        case BindingInfoType::Texture: {
            const bool layout_multisampled = info.texture.multisampled != 0;
            VORN_INVALID_IF(shader.texture.multisampled != layout_multisampled,
                            "Binding multisampled flag (%u) doesn't match the layout's "
                            "multisampled flag (%u)",
                            shader.texture.multisampled ? 1 : 0, layout_multisampled ? 1 : 0);
            // The shader side is a set and the layout side a single type, which must be a member
            // of that set. If the set holds float and unfilterable float, a layout with either one
            // passes and a layout with depth is refused.
            VORN_INVALID_IF(!HasAny(shader.texture.compatibleSampleTypes,
                                    SampleTypeToSampleTypeBit(info.texture.sampleType)),
                            "The sample type in the shader is not compatible with the sample type "
                            "of the layout.");
            VORN_INVALID_IF(
                info.texture.viewDimension != shader.texture.viewDimension,
                "The layout's binding dimension (%s) doesn't match the shader's binding "
                "dimension (%s).",
                W(info.texture.viewDimension), W(shader.texture.viewDimension));
            break;
        }
        case BindingInfoType::StorageTexture: {
            // A read-write layout also serves a shader that only writes. The reverse is refused,
            // and so is a read-only shader on a read-write layout, because any other pair must be
            // equal.
            const bool compatible =
                info.storageTexture.access == shader.storageTexture.access ||
                (info.storageTexture.access == WGPUStorageTextureAccess_ReadWrite &&
                 shader.storageTexture.access == WGPUStorageTextureAccess_WriteOnly);
            VORN_INVALID_IF(!compatible,
                            "The layout's binding access (%s) isn't compatible with the shader's "
                            "binding access (%s).",
                            static_cast<wgpu::StorageTextureAccess>(info.storageTexture.access),
                            static_cast<wgpu::StorageTextureAccess>(shader.storageTexture.access));
            // The format has no such leeway: layout and shader must name the same one.
            VORN_INVALID_IF(info.storageTexture.format != shader.storageTexture.format,
                            "The layout's binding format (%s) doesn't match the shader's binding "
                            "format (%s).",
                            static_cast<wgpu::TextureFormat>(info.storageTexture.format),
                            static_cast<wgpu::TextureFormat>(shader.storageTexture.format));
            VORN_INVALID_IF(
                info.storageTexture.viewDimension != shader.storageTexture.viewDimension,
                "The layout's binding dimension (%s) doesn't match the shader's binding "
                "dimension (%s).",
                W(info.storageTexture.viewDimension), W(shader.storageTexture.viewDimension));
            break;
        }
        // External textures returned before the switch, so no check is left for them here.
        case BindingInfoType::ExternalTexture:
            break;
    }
    return {};
}

MaybeError ValidateCompatibilityWithPipelineLayout(const DeviceBase* device,
                                                   const EntryPointMetadata& entry_point,
                                                   const PipelineLayoutBase* layout) {
    const auto mask = layout->GetBindGroupLayoutsMask();
    for (uint32_t group = 0; group < kMaxBindGroups; ++group) {
        // Groups absent from the layout have no object to compare with; the next loop judges them.
        if (!mask[group]) {
            continue;
        }
        const BindGroupLayoutBase* api_layout = layout->GetApiBindGroupLayout(group);
        VORN_TRY_CONTEXT(
            ValidateCompatibilityWithBindGroupLayout(device, group, entry_point, api_layout),
            "validating the entry-point's compatibility for group %u with %s", group, api_layout);
    }
    for (uint32_t group = 0; group < kMaxBindGroups; ++group) {
        // An absent group is an error only when the entry point declares something in it. Since
        // this loop runs second, a mismatch inside a present group is reported first.
        VORN_INVALID_IF(!mask[group] && !entry_point.bindings[group].empty(),
                        "The entry-point uses bindings in group %u but %s doesn't have a "
                        "BindGroupLayout for this index",
                        group, layout);
    }
    // Filterability is a property of two layout entries used together, possibly from different
    // groups, so it cannot be found by the per-binding checks above.
    for (const SamplerTextureUse& use : entry_point.samplerTexturePairs) {
        // The range tests must stay ahead of the mask lookups, which use these group numbers as
        // indexes. A pair with a group outside the layout has nothing to compare and is skipped.
        if (use.samplerGroup >= kMaxBindGroups || use.textureGroup >= kMaxBindGroups ||
            !mask[use.samplerGroup] || !mask[use.textureGroup]) {
            continue;
        }
        const BindGroupLayoutInternalBase* sampler_layout =
            layout->GetBindGroupLayout(use.samplerGroup);
        const BindGroupLayoutInternalBase* texture_layout =
            layout->GetBindGroupLayout(use.textureGroup);
        auto sampler = sampler_layout->GetBindingMap().find(use.samplerBinding);
        auto texture = texture_layout->GetBindingMap().find(use.textureBinding);
        // The iterators are dereferenced below, so both must be valid. A binding without an entry
        // in the map leaves the pair unchecked.
        if (sampler == sampler_layout->GetBindingMap().end() ||
            texture == texture_layout->GetBindingMap().end()) {
            continue;
        }
        const BindingInfo& sampler_info = sampler_layout->GetBindingInfo(sampler->second);
        const BindingInfo& texture_info = texture_layout->GetBindingInfo(texture->second);
        // All three conditions are needed for a refusal. A filtering sampler with a float texture
        // passes, and so does a non-filtering sampler with an unfilterable float texture.
        VORN_INVALID_IF(
            sampler_info.sampler.type == WGPUSamplerBindingType_Filtering &&
                texture_info.bindingType == BindingInfoType::Texture &&
                texture_info.texture.sampleType == WGPUTextureSampleType_UnfilterableFloat,
            "Texture binding (group:%u, binding:%u) is %s but used statically with a "
            "sampler (group:%u, binding:%u) that's %s",
            use.textureGroup, use.textureBinding, wgpu::TextureSampleType::UnfilterableFloat,
            use.samplerGroup, use.samplerBinding, wgpu::SamplerBindingType::Filtering);
    }

    const std::vector<WGPUTextureFormat>& slots = layout->GetStorageAttachmentFormats();
    if (entry_point.usesPixelLocal) {
        VORN_INVALID_IF(!layout->UsesPixelLocalStorage(),
                        "The entry-point uses `pixel_local` block but the pipeline layout doesn't "
                        "contain a pixel local storage.");
        // Each slot counts 4 bytes, whatever its format: a layout with 3 slots requires a block of
        // exactly 12 bytes, and a block of 8 or 16 is refused.
        VORN_INVALID_IF(entry_point.pixelLocalBlockSize != 4 * uint64_t{slots.size()},
                        "The entry-point's pixel local block size (%u) is different from the "
                        "layout's total pixel local size (%u).",
                        entry_point.pixelLocalBlockSize, 4 * slots.size());
        // The size check above compares bytes and not the number of members, so the loop is
        // bounded by both lists before it indexes them. Member `i` is matched with slot `i`, which
        // makes the declaration order significant.
        for (size_t i = 0; i < entry_point.pixelLocalMembers.size() && i < slots.size(); ++i) {
            const PixelLocalMemberType expected = ExpectedMemberType(slots[i]);
            VORN_INVALID_IF(entry_point.pixelLocalMembers[i] != expected,
                            "The `pixel_local` block's member at index %u has a type (%s) that's "
                            "not compatible with the layout's storage format (%s), the expected "
                            "type is %s.",
                            i, entry_point.pixelLocalMembers[i],
                            static_cast<wgpu::TextureFormat>(slots[i]), expected);
        }
    } else if (entry_point.stage == SingleShaderStage::Fragment && !slots.empty()) {
        // Only the fragment stage is held to this. An entry point of another stage may share the
        // layout without declaring the block.
        return VORN_VALIDATION_ERROR(
            "The layout contains a (non-empty) pixel local storage but the entry-point doesn't "
            "use a `pixel local` block.");
    }
    return {};
}

RequiredBufferSizes ComputeRequiredBufferSizes(const EntryPointMetadata& entry_point,
                                               const PipelineLayoutBase* layout) {
    // Each group gets a packed list with only the buffers that have no layout minimum, in binding
    // index order. A reader must count the same way: with layout minimums of 0, 16 and 0, and a
    // shader that needs 64 bytes for the first buffer and does not declare the third, the list is
    // {64, 0}.
    RequiredBufferSizes sizes;
    const auto mask = layout->GetBindGroupLayoutsMask();
    for (uint32_t group = 0; group < kMaxBindGroups; ++group) {
        if (!mask[group]) {
            continue;
        }
        const BindGroupLayoutInternalBase* bind_group_layout = layout->GetBindGroupLayout(group);
        std::vector<uint64_t>& group_sizes = sizes[group];
        group_sizes.reserve(bind_group_layout->GetUnverifiedBufferCount());
        // The loop relies on the layout placing its buffers at the lowest indexes, ahead of the
        // other kinds of binding, so that the buffer count is also the end of their range.
        for (BindingIndex index = 0; index < bind_group_layout->GetBufferCount(); ++index) {
            const BindingInfo& info = bind_group_layout->GetBindingInfo(index);
            // A nonzero minimum was already compared with the shader's need when the layout was
            // validated, so the buffer takes no place in the list.
            if (info.buffer.minBindingSize != 0) {
                continue;
            }
            auto declared = entry_point.bindings[group].find(info.binding);
            // A buffer that the shader does not declare still gets an entry of 0. Leaving it out
            // would shift the following sizes onto the wrong buffers.
            group_sizes.push_back(declared != entry_point.bindings[group].end()
                                      ? declared->second.buffer.minBindingSize
                                      : 0);
        }
    }
    return sizes;
}

ResultOrError<std::unique_ptr<kest::Program>> RunTransforms(
    kest::ast::transform::Manager* manager,
    const kest::Program& program,
    const kest::ast::transform::DataMap& inputs,
    kest::ast::transform::DataMap* outputs,
    CompilationMessages* messages) {
    // The transforms write into a local map, so `outputs` keeps its old content when the result
    // turns out invalid, and a caller that wants no outputs can pass null.
    kest::ast::transform::DataMap transform_outputs;
    auto result = std::make_unique<kest::Program>(manager->Run(program, inputs, transform_outputs));
    // Must run before the validity check below, which returns early: the diagnostics of a failed
    // program would otherwise not reach the caller's messages. Warnings of a valid program are
    // added here as well.
    if (messages != nullptr) {
        messages->AddMessages(result->Diagnostics());
    }
    VORN_INVALID_IF(!result->IsValid(), "Kest program failure: %s\n", result->Diagnostics().Str());
    // Reached only with a valid program, so outputs that were handed over belong to a successful
    // run.
    if (outputs != nullptr) {
        *outputs = std::move(transform_outputs);
    }
    return result;
}

ResultOrError<WGPUExtent3D> ValidateComputeStageWorkgroupSize(
    const kest::Program& program,
    const std::string& entry_point,
    const LimitsForCompilationRequest& limits) {
    kest::wgsl::inspector::Inspector inspector(program);
    kest::wgsl::inspector::EntryPoint reflected = inspector.GetEntryPoint(entry_point);
    // An entry point whose size the inspector cannot tell (an override left in place) is
    // outside what callers pass; it reads as a size of 0, which is refused.
    const kest::wgsl::inspector::WorkgroupSize size =
        reflected.workgroup_size.value_or(kest::wgsl::inspector::WorkgroupSize{});
    // One zero dimension is enough to refuse the size; (8, 0, 1) fails although the other two are
    // fine. Without this check the product below would be 0 and pass its limit.
    VORN_INVALID_IF(size.x == 0 || size.y == 0 || size.z == 0,
                    "Entry-point uses workgroup_size(%u, %u, %u) that are below the minimum "
                    "allowed (1, 1, 1).",
                    size.x, size.y, size.z);
    // The limits are inclusive: with a limit of 256 for x, a size of 256 passes and 257 is
    // refused. Each dimension is compared on its own, before the product is formed.
    VORN_INVALID_IF(size.x > limits.maxComputeWorkgroupSizeX ||
                        size.y > limits.maxComputeWorkgroupSizeY ||
                        size.z > limits.maxComputeWorkgroupSizeZ,
                    "Entry-point uses workgroup_size(%u, %u, %u) that exceeds the maximum allowed "
                    "(%u, %u, %u).",
                    size.x, size.y, size.z, limits.maxComputeWorkgroupSizeX,
                    limits.maxComputeWorkgroupSizeY, limits.maxComputeWorkgroupSizeZ);
    // The first factor is widened so that the whole product is computed in 64 bits. In 32 bits,
    // 65536 * 65536 * 1 would wrap to 0 and slip under the limit.
    const uint64_t invocations = uint64_t{size.x} * size.y * size.z;
    // This can fail when each dimension passed: (16, 16, 2) makes 512 invocations, too many for a
    // limit of 256.
    VORN_INVALID_IF(invocations > limits.maxComputeInvocationsPerWorkgroup,
                    "The total number of workgroup invocations (%u) exceeds the maximum allowed "
                    "(%u).",
                    invocations, limits.maxComputeInvocationsPerWorkgroup);
    // Storage is judged by the total that the inspector reports for the entry point, independent
    // of the workgroup's dimensions.
    VORN_INVALID_IF(reflected.workgroup_storage_size > limits.maxComputeWorkgroupStorageSize,
                    "The total use of workgroup storage (%u bytes) is larger than the maximum "
                    "allowed (%u bytes).",
                    reflected.workgroup_storage_size, limits.maxComputeWorkgroupStorageSize);
    // The checked size is returned so that the caller does not have to inspect the program again.
    return WGPUExtent3D{size.x, size.y, size.z};
}

}  // namespace vorn::native
