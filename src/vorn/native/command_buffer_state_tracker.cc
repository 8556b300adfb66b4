// The state of one pass being encoded that decides whether a draw or a dispatch may be recorded.

#include "vorn/native/command_buffer_state_tracker.h"

#include <algorithm>
#include <bit>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "vorn/native/bind_group.h"
#include "vorn/native/bind_group_layout.h"
#include "vorn/native/bind_group_layout_internal.h"
#include "vorn/native/buffer.h"
#include "vorn/native/formatters.h"
#include "vorn/native/pipeline_layout.h"
#include "vorn/native/render_pipeline.h"
#include "vorn/native/texture.h"
#include "vorn/native/texture_view.h"
#include "webgpu/webgpu_cpp.h"

namespace vorn::native {

namespace {

// The bound group at `index` has the layout that the pipeline layout expects there: the same
// internal layout under the same compatibility token.
bool IsGroupLayoutCompatible(const PipelineLayoutBase* layout,
                             uint32_t index,
                             const BindGroupBase* group) {
    // Both lookups dereference their results, so the caller must already know that the pipeline
    // uses `index` and that `group` is not null. Matching internal layouts alone is not enough:
    // when the tokens differ, two otherwise identical layouts are still rejected.
    const BindGroupLayoutBase* expected = layout->GetApiBindGroupLayout(index);
    const BindGroupLayoutBase* actual = group->GetFrontendLayout();
    return expected->GetInternalBindGroupLayout() == actual->GetInternalBindGroupLayout() &&
           expected->GetPipelineCompatibilityToken() == actual->GetPipelineCompatibilityToken();
}

// The first buffer binding of the group smaller than the pipeline needs, as its position among
// the bindings without a minimum size.
std::optional<uint32_t> FindUndersizedBinding(const BindGroupBase* group,
                                              const std::vector<uint64_t>& required) {
    std::span<const uint64_t> bound = group->GetUnverifiedBufferSizes();
    // Both lists must describe the same bindings in the same order. The comparison stops at the
    // shorter list, so a mismatch in length is not reported here. With bound sizes {64, 16} and
    // required sizes {64, 32} the result is 1.
    size_t count = std::min(bound.size(), required.size());
    for (size_t i = 0; i < count; ++i) {
        if (bound[i] < required[i]) {
            return static_cast<uint32_t>(i);
        }
    }
    return std::nullopt;
}

// One writable storage buffer binding as the shader would see it. `offset` already includes the
// dynamic offset, while `group` and `binding` are kept only so that an error can say where the
// range came from. `binding` is the index in the internal layout, not the number in
// `BindingInfo::binding`.
struct StorageBufferEntry {
    BufferBase* buffer;
    uint64_t offset;
    uint64_t size;
    uint32_t group;
    BindingIndex binding;
};

// The texture counterpart keeps the view rather than a range, because its mip levels and array
// layers are compared separately.
struct StorageTextureEntry {
    const TextureViewBase* view;
    uint32_t group;
    BindingIndex binding;
};

// At most one of the two members is set, since the search stops at the first conflict. Both empty
// means that no writable bindings overlap.
struct Aliasing {
    std::optional<std::pair<StorageBufferEntry, StorageBufferEntry>> buffers;
    std::optional<std::pair<StorageTextureEntry, StorageTextureEntry>> textures;
};

bool RangesOverlapInclusive(uint64_t start0, uint64_t count0, uint64_t start1, uint64_t count1) {
    // Compares the last element of each range with the start of the other. Ranges (0, 256) and
    // (256, 256) end at 255 and 511 and don't overlap, while (0, 256) and (128, 256) do. Counts
    // must not be zero: for start 0 and count 0 the unsigned subtraction wraps to the largest
    // value and reports a false overlap.
    return start0 + count0 - 1 >= start1 && start1 + count1 - 1 >= start0;
}

// The first pair of writable storage bindings of the bound groups that touch the same memory.
Aliasing FindStorageBufferBindingAliasing(
    const PipelineLayoutBase* layout,
    const std::array<BindGroupBase*, kMaxBindGroups>& groups,
    const std::array<std::vector<uint32_t>, kMaxBindGroups>& dynamic_offsets) {
    std::vector<StorageBufferEntry> buffers;
    std::vector<StorageTextureEntry> textures;
    buffers.reserve(8);
    textures.reserve(8);
    const BindGroupMask& mask = layout->GetBindGroupLayoutsMask();
    for (uint32_t group_index = 0; group_index < kMaxBindGroups; ++group_index) {
        if (!mask[group_index]) {
            continue;
        }
        // Not checked for null. `RefreshLazyAspects` gets here only after each group the layout
        // uses passed its test, and `CheckMissingAspects` only after its loop found no group
        // missing.
        const BindGroupBase* group = groups[group_index];
        const BindGroupLayoutInternalBase* group_layout = group->GetLayout();
        uint32_t dynamic_index = 0;
        // Buffer bindings fill the indices below `GetBufferCount()`, so `info.buffer` is read only
        // in this loop, and the texture loop starts where it ends.
        for (BindingIndex binding = 0; binding < group_layout->GetBufferCount(); ++binding) {
            const BindingInfo& info = group_layout->GetBindingInfo(binding);
            uint32_t dynamic_offset = 0;
            if (info.buffer.hasDynamicOffset) {
                const std::vector<uint32_t>& offsets = dynamic_offsets[group_index];
                // A binding without a recorded offset counts as offset 0 instead of reading past
                // the end of the vector.
                dynamic_offset = dynamic_index < offsets.size() ? offsets[dynamic_index] : 0;
                // Has to advance for every dynamic binding, before the filter on the type. With
                // offsets {256, 512} for a dynamic uniform buffer followed by a dynamic storage
                // buffer, counting storage buffers alone would give the storage buffer 256 instead
                // of 512.
                ++dynamic_index;
            }
            // Only writable storage buffers can conflict here, so uniform and read-only storage
            // bindings may overlap each other freely in this check.
            if (info.buffer.type != WGPUBufferBindingType_Storage) {
                continue;
            }
            BufferBinding bound = group->GetBindingAsBufferBinding(binding);
            // An empty binding touches no memory, and `RangesOverlapInclusive` can't take a count
            // of zero.
            if (bound.size == 0) {
                continue;
            }
            buffers.push_back(
                {bound.buffer, bound.offset + dynamic_offset, bound.size, group_index, binding});
        }
        for (BindingIndex binding = group_layout->GetBufferCount();
             binding < group_layout->GetBindingCount(); ++binding) {
            const BindingInfo& info = group_layout->GetBindingInfo(binding);
            if (info.bindingType != BindingInfoType::StorageTexture ||
                info.storageTexture.access == WGPUStorageTextureAccess_ReadOnly) {
                continue;
            }
            textures.push_back({group->GetBindingAsTextureView(binding), group_index, binding});
        }
    }
    Aliasing result;
    // Compares each pair once. The work is quadratic, but only in the number of writable bindings,
    // and buffers are searched before textures, so a buffer conflict hides a texture conflict.
    for (size_t i = 0; i < buffers.size(); ++i) {
        for (size_t j = i + 1; j < buffers.size(); ++j) {
            const StorageBufferEntry& a = buffers[i];
            const StorageBufferEntry& b = buffers[j];
            if (a.buffer == b.buffer &&
                RangesOverlapInclusive(a.offset, a.size, b.offset, b.size)) {
                // Stores copies of the entries, because the vectors they live in are gone once the
                // function returns.
                result.buffers = {a, b};
                return result;
            }
        }
    }
    for (size_t i = 0; i < textures.size(); ++i) {
        for (size_t j = i + 1; j < textures.size(); ++j) {
            const TextureViewBase* a = textures[i].view;
            const TextureViewBase* b = textures[j].view;
            // Two views conflict only if both their mip ranges and their layer ranges meet. A view
            // of mips 0 to 1 on layer 0 and a view of mip 1 on layer 1 share a mip level but no
            // layer, so they pass.
            if (a->GetTexture() == b->GetTexture() &&
                RangesOverlapInclusive(a->GetBaseMipLevel(), a->GetLevelCount(),
                                       b->GetBaseMipLevel(), b->GetLevelCount()) &&
                RangesOverlapInclusive(a->GetBaseArrayLayer(), a->GetLayerCount(),
                                       b->GetBaseArrayLayer(), b->GetLayerCount())) {
                result.textures = {textures[i], textures[j]};
                return result;
            }
        }
    }
    return result;
}

}  // namespace

CommandBufferStateTracker::CommandBufferStateTracker() = default;
CommandBufferStateTracker::~CommandBufferStateTracker() = default;
// A copy gets its own dynamic offsets but shares the raw pointers to the bind groups, the pipeline
// and its layout. The tracker holds no reference to them, so they must outlive each copy that
// still uses them.
CommandBufferStateTracker::CommandBufferStateTracker(const CommandBufferStateTracker&) = default;
CommandBufferStateTracker& CommandBufferStateTracker::operator=(const CommandBufferStateTracker&) =
    default;
// A move takes the offset vectors but merely copies the pointers and the aspect mask. The source
// can therefore still claim valid bind groups whose dynamic offsets are gone, and should not be
// used for validation until it is assigned again.
CommandBufferStateTracker::CommandBufferStateTracker(CommandBufferStateTracker&&) = default;
CommandBufferStateTracker& CommandBufferStateTracker::operator=(CommandBufferStateTracker&&) =
    default;

RenderPipelineBase* CommandBufferStateTracker::GetRenderPipeline() const {
    // The cast is unchecked, so the tracked pipeline must really be a render pipeline, or null,
    // which stays null.
    return static_cast<RenderPipelineBase*>(last_pipeline_);
}

MaybeError CommandBufferStateTracker::ValidateOperationSlow(Aspects required) {
    // A draw requires pipeline, bind groups and vertex buffers, which is 1 | 2 | 4 = 7. With only
    // the pipeline known (1), 6 is missing.
    Aspects missing = required & ~aspects_;
    if ((missing & kPipeline) != 0) {
        // Without a pipeline this returns the error at once. The refresh below depends on that, as
        // it dereferences the pipeline and its layout.
        VORN_TRY(CheckMissingAspects(kPipeline));
    }
    RefreshLazyAspects(missing);
    // The mask is computed again because the refresh may have set some of the missing aspects. If
    // it set them all, the argument is 0 and the operation is accepted.
    VORN_TRY(CheckMissingAspects(required & ~aspects_));
    return {};
}

// Sets the bit of each requested aspect that now holds and leaves the others clear, without
// reporting why. `CheckMissingAspects` repeats the tests to find the message, so a rule changed in
// one must be changed in the other.
void CommandBufferStateTracker::RefreshLazyAspects(Aspects aspects) {
    if ((aspects & kBindGroups) != 0) {
        bool valid = true;
        const BindGroupMask& mask = last_pipeline_layout_->GetBindGroupLayoutsMask();
        const RequiredBufferSizes& required = last_pipeline_->GetMinBufferSizes();
        for (uint32_t index = 0; index < kMaxBindGroups && valid; ++index) {
            if (!mask[index]) {
                continue;
            }
            BindGroupBase* group = bind_groups_[index];
            // The order matters: the null test protects the two calls after it, and sizes are
            // compared only once the layouts match, so that positions in both size lists mean the
            // same bindings.
            valid = group != nullptr &&
                    IsGroupLayoutCompatible(last_pipeline_layout_, index, group) &&
                    !FindUndersizedBinding(group, required[index]).has_value();
        }
        // The alias search dereferences each group in use, so it must not run after a failed loop.
        if (valid) {
            Aliasing aliasing = FindStorageBufferBindingAliasing(last_pipeline_layout_,
                                                                 bind_groups_, dynamic_offsets_);
            valid = !aliasing.buffers.has_value() && !aliasing.textures.has_value();
        }
        if (valid) {
            aspects_ |= kBindGroups;
        }
    }
    if ((aspects & kVertexBuffers) != 0) {
        uint8_t used = static_cast<uint8_t>(GetRenderPipeline()->GetVertexBuffersUsed().to_ulong());
        // The slots the pipeline uses must be a subset of those set; extra buffers do no harm.
        // With slots 0 and 2 used (0b101) and only slot 0 set (0b001), 0b100 remains and the
        // aspect stays missing. Sizes play no part here, as the range checks compare them for each
        // draw.
        if ((used & ~vertex_buffer_slots_used_) == 0) {
            aspects_ |= kVertexBuffers;
        }
    }
    if ((aspects & kIndexBuffer) != 0 && index_buffer_set_) {
        const RenderPipelineBase* pipeline = GetRenderPipeline();
        // List and point topologies work with either index format. A strip topology has its index
        // format fixed in the pipeline, so the bound buffer must use the same one.
        if (!IsStripPrimitiveTopology(pipeline->GetPrimitiveTopology()) ||
            pipeline->GetStripIndexFormat() == index_format_) {
            aspects_ |= kIndexBuffer;
        }
    }
}

// Turns missing aspects into an error, looking in a fixed order: pipeline, index buffer, vertex
// buffers, bind groups. If several are missing, only the first problem found is reported.
MaybeError CommandBufferStateTracker::CheckMissingAspects(Aspects aspects) {
    if (aspects == 0) {
        return {};
    }
    VORN_INVALID_IF((aspects & kPipeline) != 0, "No pipeline set.");
    if ((aspects & kIndexBuffer) != 0) {
        VORN_INVALID_IF(!index_buffer_set_, "Index buffer was not set.");
        const RenderPipelineBase* pipeline = GetRenderPipeline();
        WGPUIndexFormat strip_format = pipeline->GetStripIndexFormat();
        if (IsStripPrimitiveTopology(pipeline->GetPrimitiveTopology()) &&
            strip_format != index_format_) {
            // A strip pipeline without an index format can't be used with any index buffer, so it
            // gets its own message instead of the one about mismatched formats.
            VORN_INVALID_IF(strip_format == WGPUIndexFormat_Undefined,
                            "%s has a strip primitive topology (%s) but a strip index format of "
                            "%s, which prevents it for being used for indexed draw calls.",
                            pipeline,
                            static_cast<wgpu::PrimitiveTopology>(pipeline->GetPrimitiveTopology()),
                            static_cast<wgpu::IndexFormat>(strip_format));
            return VORN_VALIDATION_ERROR(
                "Strip index format (%s) of %s does not match index buffer format (%s).",
                static_cast<wgpu::IndexFormat>(strip_format), pipeline,
                static_cast<wgpu::IndexFormat>(index_format_));
        }
    }
    if ((aspects & kVertexBuffers) != 0) {
        const RenderPipelineBase* pipeline = GetRenderPipeline();
        uint8_t missing = static_cast<uint8_t>(pipeline->GetVertexBuffersUsed().to_ulong()) &
                          static_cast<uint8_t>(~vertex_buffer_slots_used_);
        if (missing != 0) {
            // Picks the highest missing slot. For slots 1 and 2 missing, `missing` is 0b00000110
            // with 5 leading zeros, giving slot 2. The test for zero above is needed, since 8
            // leading zeros would make the subtraction wrap.
            uint32_t slot = 7 - static_cast<uint32_t>(std::countl_zero(missing));
            return VORN_VALIDATION_ERROR("Vertex buffer slot %u required by %s was not set.", slot,
                                         pipeline);
        }
    }
    if ((aspects & kBindGroups) != 0) {
        const BindGroupMask& mask = last_pipeline_layout_->GetBindGroupLayoutsMask();
        const RequiredBufferSizes& required = last_pipeline_->GetMinBufferSizes();
        for (uint32_t index = 0; index < kMaxBindGroups; ++index) {
            if (!mask[index]) {
                continue;
            }
            BindGroupBase* group = bind_groups_[index];
            VORN_INVALID_IF(group == nullptr, "No bind group set at group index %u.", index);
            const BindGroupLayoutBase* expected =
                last_pipeline_layout_->GetApiBindGroupLayout(index);
            const BindGroupLayoutBase* actual = group->GetFrontendLayout();
            uint64_t expected_token = expected->GetPipelineCompatibilityToken();
            uint64_t actual_token = actual->GetPipelineCompatibilityToken();
            // A nonzero token ties a layout to the pipeline whose default layout created it, and 0
            // stands for an explicit layout. This test covers a pipeline with a default layout,
            // the next one an explicit pipeline given a group from some default layout. Past both,
            // the tokens are equal.
            VORN_INVALID_IF(
                expected_token != 0 && actual_token != expected_token,
                "The current pipeline (%s) was created with a default layout, and is not "
                "compatible with the %s set at group index %u which uses a %s that was not created "
                "by the pipeline. Either use the bind group layout returned by calling "
                "getBindGroupLayout(%u) on the pipeline when creating the bind group, or provide "
                "an explicit pipeline layout when creating the pipeline.",
                last_pipeline_, group, index, actual, index);
            VORN_INVALID_IF(
                expected_token == 0 && actual_token != 0,
                "%s set at group index %u uses a %s which was created as part of the default "
                "layout for a different pipeline than the current one (%s), and as a result is "
                "not compatible. Use an explicit bind group layout when creating bind groups and "
                "an explicit pipeline layout when creating pipelines to share bind groups between "
                "pipelines.",
                group, index, actual, last_pipeline_);
            VORN_INVALID_IF(
                expected->GetInternalBindGroupLayout() != actual->GetInternalBindGroupLayout(),
                "Bind group layout %s of pipeline layout %s does not match layout %s of bind "
                "group %s set at group index %u.",
                expected, last_pipeline_layout_, actual, group, index);
            if (std::optional<uint32_t> undersized =
                    FindUndersizedBinding(group, required[index])) {
                // `undersized` is a position among the bindings without a minimum size, not a
                // binding index. The group's own enumeration translates it, so that the message
                // can name the binding number, buffer and type.
                BindingIndex binding_index = 0;
                group->ForEachUnverifiedBufferBindingIndex(
                    [&](BindingIndex index_of_binding, uint32_t position) {
                        if (position == *undersized) {
                            binding_index = index_of_binding;
                        }
                    });
                const BindGroupLayoutInternalBase* group_layout = group->GetLayout();
                const BindingInfo& info = group_layout->GetBindingInfo(binding_index);
                BufferBinding bound = group->GetBindingAsBufferBinding(binding_index);
                return VORN_VALIDATION_ERROR(
                    "%s bound with size %u at group %u, binding %u is too small. The pipeline "
                    "(%s) requires a buffer binding which is at least %u bytes.%s",
                    bound.buffer, group->GetUnverifiedBufferSizes()[*undersized], index,
                    info.binding, last_pipeline_, required[index][*undersized],
                    info.buffer.type == WGPUBufferBindingType_Uniform
                        ? " This binding is a uniform buffer binding. It is padded to a multiple "
                          "of 16 bytes, and as a result may be larger than the associated data in "
                          "the shader source."
                        : "");
            }
        }
        // The refresh keeps only a yes or no, so the conflicting pair is searched for again. By
        // now the loop has shown that each group in use is set and compatible.
        Aliasing aliasing =
            FindStorageBufferBindingAliasing(last_pipeline_layout_, bind_groups_, dynamic_offsets_);
        if (aliasing.buffers.has_value()) {
            const auto& [a, b] = *aliasing.buffers;
            return VORN_VALIDATION_ERROR(
                "Writable storage buffer binding aliasing found between %s set at bind group "
                "index %u, binding index %u, and %s set at bind group index %u, binding index %u, "
                "with overlapping ranges (offset: %u, size: %u) and (offset: %u, size: %u) in %s.",
                bind_groups_[a.group], a.group, a.binding, bind_groups_[b.group], b.group,
                b.binding, a.offset, a.size, b.offset, b.size, a.buffer);
        }
        if (aliasing.textures.has_value()) {
            const auto& [a, b] = *aliasing.textures;
            return VORN_VALIDATION_ERROR(
                "Writable storage texture binding aliasing found between %s set at bind group "
                "index %u, binding index %u, and %s set at bind group index %u, binding index %u, "
                "with subresources (base mipmap level: %u, mip level count: %u, base array layer: "
                "%u, array layer count: %u) and (base mipmap level: %u, mip level count: %u, base "
                "array layer: %u, array layer count: %u) in %s.",
                bind_groups_[a.group], a.group, a.binding, bind_groups_[b.group], b.group,
                b.binding, a.view->GetBaseMipLevel(), a.view->GetLevelCount(),
                a.view->GetBaseArrayLayer(), a.view->GetLayerCount(), b.view->GetBaseMipLevel(),
                b.view->GetLevelCount(), b.view->GetBaseArrayLayer(), b.view->GetLayerCount(),
                a.view->GetTexture());
        }
    }
    // With a nonzero mask this is reached only if none of the tests above found a problem, and the
    // operation then counts as valid. A condition that only `RefreshLazyAspects` knew about would
    // be let through here.
    return {};
}

namespace {

// One rule for the vertex-step and the instance-step slots.
MaybeError ValidateBufferInRange(const RenderPipelineBase* pipeline,
                                 const VertexBufferMask& slots,
                                 const std::array<uint64_t, kMaxVertexBuffers>& bound_sizes,
                                 uint32_t count,
                                 uint32_t first,
                                 const char* kind) {
    // Widened before adding, because first 4294967295 with count 1 would wrap to 0 in 32 bits and
    // skip the check.
    uint64_t end = uint64_t{first} + count;
    // Nothing is addressed, and `end - 1` below would wrap. A count of 0 with a nonzero first does
    // not stop here: first 5, count 0 still needs room for five elements.
    if (end == 0) {
        return {};
    }
    for (uint32_t slot = 0; slot < kMaxVertexBuffers; ++slot) {
        if (!slots[slot]) {
            continue;
        }
        const VertexBufferInfo& info = pipeline->GetVertexBuffer(slot);
        uint64_t bound = bound_sizes[slot];
        // With stride 0 every element reads the same bytes, so the size needed does not depend on
        // the count.
        if (info.arrayStride == 0) {
            VORN_INVALID_IF(bound < info.lastElementBytes,
                            "Bound vertex buffer size (%u) at slot %u with an arrayStride of 0 is "
                            "smaller than the required size for all attributes (%u)",
                            bound, slot, info.lastElementBytes);
            continue;
        }
        // The largest stride and vertex count keep this within 64 bits.
        uint64_t required = (end - 1) * info.arrayStride + info.lastElementBytes;
        // The last element needs only the bytes its attributes reach, not a full stride. For first
        // 2, count 3, stride 16 and `lastElementBytes` 12, `end` is 5 and 4 * 16 + 12 = 76 bytes
        // are enough, although five full strides take 80.
        VORN_INVALID_IF(required > bound,
                        "%s range (first: %u, count: %u) requires a larger buffer (%u) than the "
                        "bound buffer size (%u) of the vertex buffer at slot %u with stride %u.",
                        kind, first, count, required, bound, slot, info.arrayStride);
    }
    return {};
}

}  // namespace

MaybeError CommandBufferStateTracker::ValidateBufferInRangeForVertexBuffer(uint32_t vertex_count,
                                                                           uint32_t first_vertex) {
    const RenderPipelineBase* pipeline = GetRenderPipeline();
    return ValidateBufferInRange(pipeline, pipeline->GetVertexStepBuffers(), vertex_buffer_sizes_,
                                 vertex_count, first_vertex, "Vertex");
}

MaybeError CommandBufferStateTracker::ValidateBufferInRangeForInstanceBuffer(
    uint32_t instance_count,
    uint32_t first_instance) {
    const RenderPipelineBase* pipeline = GetRenderPipeline();
    // Instance-step slots advance once per instance, so their range depends on the instance
    // arguments alone and can be checked even when the vertex range is not known.
    return ValidateBufferInRange(pipeline, pipeline->GetInstanceStepBuffers(), vertex_buffer_sizes_,
                                 instance_count, first_instance, "Instance");
}

MaybeError CommandBufferStateTracker::ValidateIndexBufferInRange(uint32_t index_count,
                                                                 uint32_t first_index) {
    uint64_t index_size = IndexFormatSize(index_format_);
    // The sum is done in 64 bits, so large arguments can't wrap around the limit. With first 4,
    // count 6 and 16-bit indices, (4 + 6) * 2 = 20 bytes are needed, and a buffer of exactly 20
    // passes.
    VORN_INVALID_IF((uint64_t{first_index} + index_count) * index_size > index_buffer_size_,
                    "Index range (first: %u, count: %u, format: %s) does not fit in index buffer "
                    "size (%u).",
                    first_index, index_count, static_cast<wgpu::IndexFormat>(index_format_),
                    index_buffer_size_);
    return {};
}

MaybeError CommandBufferStateTracker::ValidateNoDifferentTextureViewsOnSameTexture() {
    // Collects the sampled and storage views of all groups in use by texture, so views bound in
    // different groups are compared too. The map is ordered by pointer, so which of several
    // offending textures is reported first is not fixed.
    std::map<const TextureBase*, std::vector<const TextureViewBase*>> views_of_texture;
    const BindGroupMask& mask = last_pipeline_layout_->GetBindGroupLayoutsMask();
    for (uint32_t index = 0; index < kMaxBindGroups; ++index) {
        if (!mask[index]) {
            continue;
        }
        // Relies on the bind group aspect having been validated, because a missing group would be
        // dereferenced here.
        const BindGroupBase* group = bind_groups_[index];
        const BindGroupLayoutInternalBase* layout = group->GetLayout();
        for (BindingIndex binding = 0; binding < layout->GetBindingCount(); ++binding) {
            BindingInfoType type = layout->GetBindingInfo(binding).bindingType;
            if (type != BindingInfoType::Texture && type != BindingInfoType::StorageTexture) {
                continue;
            }
            const TextureViewBase* view = group->GetBindingAsTextureView(binding);
            views_of_texture[view->GetTexture()].push_back(view);
        }
    }
    for (const auto& [texture, views] : views_of_texture) {
        // A map entry is created only together with its first view, so the list is never empty.
        // Comparing against that view alone is enough: if all equal it, they equal each other.
        const TextureViewBase* first = views[0];
        for (size_t i = 1; i < views.size(); ++i) {
            const TextureViewBase* view = views[i];
            // Compares what the views select, not their addresses, so two separate view objects
            // with the same format, dimension and ranges are accepted.
            bool same = view->GetFormat().format == first->GetFormat().format &&
                        view->GetDimension() == first->GetDimension() &&
                        view->GetBaseMipLevel() == first->GetBaseMipLevel() &&
                        view->GetLevelCount() == first->GetLevelCount() &&
                        view->GetBaseArrayLayer() == first->GetBaseArrayLayer() &&
                        view->GetLayerCount() == first->GetLayerCount();
            if (!same) {
                std::string list = "[";
                for (size_t k = 0; k < views.size(); ++k) {
                    absl::StrAppendFormat(&list, "%s%s", k == 0 ? "" : ", ", views[k]);
                }
                list += "]";
                return VORN_VALIDATION_ERROR(
                    "In compatibility mode, %s must not have different views in a single "
                    "draw/dispatch command. texture views: %s",
                    texture, list);
            }
        }
    }
    return {};
}

void CommandBufferStateTracker::TrackPipeline(PipelineBase* pipeline) {
    last_pipeline_ = pipeline;
    last_pipeline_layout_ = pipeline != nullptr ? pipeline->GetLayout() : nullptr;
    // Drops all other aspects, since each was judged against the previous pipeline. The bound
    // groups and buffers stay recorded and are tested against the new pipeline at the next draw or
    // dispatch, so they need not be set again.
    aspects_ = pipeline != nullptr ? kPipeline : 0;
}

void CommandBufferStateTracker::TrackBindGroup(uint32_t index,
                                               BindGroupBase* group,
                                               uint32_t dynamic_offset_count,
                                               const uint32_t* dynamic_offsets) {
    bind_groups_[index] = group;
    // Copies the offsets, so the caller's array may go away afterwards. A count of 0 leaves the
    // list empty. `index` is not checked here and must be below `kMaxBindGroups`.
    dynamic_offsets_[index].assign(dynamic_offsets, dynamic_offsets + dynamic_offset_count);
    // New offsets alone also require this, even for the same group, because they move the ranges
    // that the alias search compares.
    aspects_ &= ~kBindGroups;
}

void CommandBufferStateTracker::ClearBindGroup(uint32_t index) {
    bind_groups_[index] = nullptr;
    dynamic_offsets_[index].clear();
    aspects_ &= ~kBindGroups;
}

void CommandBufferStateTracker::TrackVertexBuffer(uint32_t slot, uint64_t size) {
    // No aspect is cleared, because setting one more slot can't make a satisfied pipeline
    // unsatisfied. If the aspect was missing, the next draw tests it again. `slot` must be below
    // `kMaxVertexBuffers`, as it indexes the array unchecked.
    vertex_buffer_slots_used_ |= static_cast<uint8_t>(1u << slot);
    vertex_buffer_sizes_[slot] = size;
}

void CommandBufferStateTracker::ClearVertexBuffer(uint32_t slot) {
    // Clears just this slot's bit: for slot 2 the mask is 0b11111011. Unlike setting a buffer,
    // this can take away one the pipeline needs, so the aspect is dropped as well.
    vertex_buffer_slots_used_ &= static_cast<uint8_t>(~(1u << slot));
    vertex_buffer_sizes_[slot] = 0;
    aspects_ &= ~kVertexBuffers;
}

void CommandBufferStateTracker::TrackIndexBuffer(WGPUIndexFormat format, uint64_t size) {
    index_buffer_set_ = true;
    index_format_ = format;
    index_buffer_size_ = size;
    // The new format may differ from the strip format of the pipeline, so the aspect has to be
    // established again. The size is not part of it and is read for each indexed range check.
    aspects_ &= ~kIndexBuffer;
}

}  // namespace vorn::native
