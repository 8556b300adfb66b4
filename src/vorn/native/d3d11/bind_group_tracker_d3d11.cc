// BindGroupTracker: binds the bind groups of one pass on the immediate context, view by view, at
// the registers of the pipeline layout, and unbinds them when the pass ends.

#include "vorn/native/d3d11/bind_group_tracker_d3d11.h"

#include <vector>

#include "vorn/native/bind_group.h"
#include "vorn/native/bind_group_layout_internal.h"
#include "vorn/native/d3d11/buffer_d3d11.h"
#include "vorn/native/d3d11/command_recording_context_d3d11.h"
#include "vorn/native/d3d11/device_d3d11.h"
#include "vorn/native/d3d11/pipeline_layout_d3d11.h"
#include "vorn/native/d3d11/sampler_d3d11.h"
#include "vorn/native/d3d11/texture_d3d11.h"
#include "vorn/native/pipeline.h"

namespace vorn::native::d3d11 {
namespace {

// Setting a pipeline or a bind group only records it; Apply does the binding, before a draw or
// dispatch. It compares the pipeline's layout with the last applied one, takes a plan from
// BindGroupDirtyState and binds the planned groups through ApplyBindGroup. Compute passes first
// clear stale registers with UnapplyBindGroup and set UAVs one by one, while render passes set
// their UAVs together through the output merger. Apply reads the layout that OnSetPipeline stores,
// so a pipeline must be set first. The destructor unbinds what the pass leaves on the context,
// which outlives the tracker.
constexpr uint32_t kVertex = WGPUShaderStage_Vertex;
constexpr uint32_t kFragment = WGPUShaderStage_Fragment;
constexpr uint32_t kCompute = WGPUShaderStage_Compute;
// Registers 0 to 12: 13 holds the builtin uniform buffer.
constexpr uint32_t kUserConstantBufferSlots = 13;
// Direct3D 11 has 128 shader resource slots and 16 sampler slots per stage, so clearing these
// counts reaches whatever a layout may have used.
constexpr uint32_t kShaderResourceSlots = 128;
constexpr uint32_t kSamplerSlots = 16;

// Tells which buffers are bound as UAVs. Read-only storage is left out because it is bound as a
// shader resource view.
bool IsStorageBuffer(const BindingInfo& info) {
    return info.buffer.type == WGPUBufferBindingType_Storage ||
           info.buffer.type == kInternalStorageBufferBinding;
}

}  // namespace

// The ranged constant buffer calls count in constants of 16 bytes and take counts in multiples of
// 16 constants. The size is rounded up twice, first to whole constants and then to 16 of them: 20
// bytes make 2 constants and then 16, 260 bytes make 17 and then 32. The offset is only divided,
// so it must already be a multiple of 256 for the first constant to be a multiple of 16: offset
// 512 gives 32.
ConstantBufferRange UniformBindingRange(uint64_t offset, uint64_t size) {
    return {static_cast<uint32_t>(offset / 16),
            static_cast<uint32_t>(((size + 15) / 16 + 15) / 16 * 16)};
}

// Starting from the device's empty layout, not from null, lets the first Apply compare layouts and
// lets the destructor read a mask even if nothing was ever applied. The visible stages later keep
// a binding from touching the registers of stages that the pass does not run.
BindGroupTracker::BindGroupTracker(CommandRecordingContext* context, bool is_render_pass)
    : last_applied_layout_(
          static_cast<PipelineLayout*>(context->GetDevice()->GetEmptyPipelineLayout())),
      context_(context),
      is_render_pass_(is_render_pass),
      visible_stages_(is_render_pass ? kVertex | kFragment : kCompute) {}

// A render pass does not clear registers when groups or layouts change, so leftovers of an earlier
// layout may sit in any slot and whole ranges are cleared here. A compute pass clears as it goes,
// so only the groups of the last applied layout remain.
BindGroupTracker::~BindGroupTracker() {
    ID3D11DeviceContext4* d3d11_context = context_->GetD3D11DeviceContext4();
    if (is_render_pass_) {
        ID3D11Buffer* no_buffers[kUserConstantBufferSlots] = {};
        d3d11_context->VSSetConstantBuffers1(0, kUserConstantBufferSlots, no_buffers, nullptr,
                                             nullptr);
        d3d11_context->PSSetConstantBuffers1(0, kUserConstantBufferSlots, no_buffers, nullptr,
                                             nullptr);
        ID3D11ShaderResourceView* no_views[kShaderResourceSlots] = {};
        d3d11_context->VSSetShaderResources(0, kShaderResourceSlots, no_views);
        d3d11_context->PSSetShaderResources(0, kShaderResourceSlots, no_views);
        ID3D11SamplerState* no_samplers[kSamplerSlots] = {};
        d3d11_context->VSSetSamplers(0, kSamplerSlots, no_samplers);
        d3d11_context->PSSetSamplers(0, kSamplerSlots, no_samplers);
        const uint32_t uav_slots = context_->GetDevice()->GetUAVSlotCount();
        std::vector<ID3D11UnorderedAccessView*> no_uavs(uav_slots, nullptr);
        d3d11_context->OMSetRenderTargetsAndUnorderedAccessViews(
            D3D11_KEEP_RENDER_TARGETS_AND_DEPTH_STENCIL, nullptr, nullptr, 0, uav_slots,
            no_uavs.data(), nullptr);
        return;
    }
    // Groups that earlier layouts had and this one lacks were already cleared in Apply.
    const BindGroupMask mask = last_applied_layout_->GetBindGroupLayoutsMask();
    for (uint32_t index = 0; index < kMaxBindGroups; ++index) {
        if (mask[index]) {
            UnapplyBindGroup(index);
        }
    }
}

// Nothing is bound yet: if several pipelines are set before the next Apply, only the last one
// counts.
void BindGroupTracker::OnSetPipeline(PipelineBase* pipeline) {
    pipeline_layout_ = static_cast<PipelineLayout*>(pipeline->GetLayout());
}

// The group is kept as a bare pointer, so the caller must keep it alive for as long as an Apply
// may still read it.
void BindGroupTracker::OnSetBindGroup(uint32_t index,
                                      BindGroupBase* group,
                                      uint32_t dynamic_offset_count,
                                      const uint32_t* dynamic_offsets) {
    state_.OnSetBindGroup(index, group, dynamic_offset_count, dynamic_offsets);
}

// Brings the context in line with the recorded pipeline and groups. The order matters: the plan is
// taken against the last applied layout, old registers are cleared while that layout is still
// known, and only then does the new layout take its place and get its groups bound.
MaybeError BindGroupTracker::Apply() {
    const bool layout_changed = pipeline_layout_ != last_applied_layout_;
    // Stays empty when the layout is unchanged; TakePlan then does not read it.
    BindGroupMask inherited;
    if (layout_changed) {
        inherited = pipeline_layout_->SharedGroupsMask(last_applied_layout_);
    }
    BindGroupDirtyState::Plan plan =
        state_.TakePlan(layout_changed, pipeline_layout_->GetBindGroupLayoutsMask(), inherited,
                        last_applied_layout_->GetBindGroupLayoutsMask());

    // This part does not look at the plan: the UAV list is built anew on each Apply from the
    // groups that the pipeline layout marks as having UAVs.
    if (is_render_pass_) {
        // Fragment UAVs share the output-merger slots and are all bound in one call, from the top
        // register down, so that each lands where the layout placed it.
        std::vector<ComPtr<ID3D11UnorderedAccessView>> owned;
        std::vector<ID3D11UnorderedAccessView*> uavs;
        const BindGroupMask uav_groups = pipeline_layout_->GetUAVBindGroups();
        for (uint32_t index = 0; index < kMaxBindGroups; ++index) {
            if (!uav_groups[index] || state_.GetBindGroup(index) == nullptr) {
                continue;
            }
            BindGroupBase* group = state_.GetBindGroup(index);
            const BindGroupLayoutInternalBase* layout = group->GetLayout();
            const std::vector<uint64_t>& offsets = state_.GetDynamicOffsets(index);
            for (BindingIndex binding = 0; binding < layout->GetBindingCount(); ++binding) {
                const BindingInfo& info = layout->GetBindingInfo(binding);
                if (info.bindingType == BindingInfoType::StorageTexture &&
                    info.storageTexture.access != WGPUStorageTextureAccess_ReadOnly) {
                    auto* view = static_cast<TextureView*>(group->GetBindingAsTextureView(binding));
                    // The texture view hands out a bare pointer, so this UAV is not added to
                    // `owned`, unlike the buffer UAVs below.
                    VORN_TRY_ASSIGN(ID3D11UnorderedAccessView * uav,
                                    view->GetOrCreateD3D11UnorderedAccessView());
                    // Inserting at the front reverses the walk: UAVs met as A, B, C are stored as
                    // C, B, A, and A ends in the highest slot.
                    uavs.insert(uavs.begin(), uav);
                } else if (info.bindingType == BindingInfoType::Buffer && IsStorageBuffer(info)) {
                    BufferBinding buffer_binding = group->GetBindingAsBufferBinding(binding);
                    uint64_t offset = buffer_binding.offset;
                    // Dynamic offsets are looked up by the binding's own index, which relies on
                    // the layout numbering its dynamic buffers first, in the order of the offsets.
                    if (info.buffer.hasDynamicOffset && binding < offsets.size()) {
                        offset += offsets[binding];
                    }
                    auto* buffer = static_cast<Buffer*>(buffer_binding.buffer);
                    VORN_TRY_ASSIGN(
                        ComPtr<ID3D11UnorderedAccessView1> uav,
                        buffer->CreateD3D11UnorderedAccessView1(offset, buffer_binding.size));
                    // Shader writes through the view do not pass through the buffer's methods, so
                    // the buffer is told that its contents may change.
                    buffer->MarkMutated();
                    uavs.insert(uavs.begin(), uav.Get());
                    // `uavs` holds bare pointers, so the new view needs an owner until the context
                    // takes its own reference in the call below.
                    owned.push_back(std::move(uav));
                }
            }
        }
        const uint32_t uav_slots = context_->GetDevice()->GetUAVSlotCount();
        const UINT count = static_cast<UINT>(uavs.size());
        // The start slot makes the list end at the last slot: with 8 slots and 3 UAVs it starts at
        // 5 and fills 5, 6 and 7. The flag keeps the pass's render targets and depth stencil bound
        // despite the null arguments.
        context_->GetD3D11DeviceContext4()->OMSetRenderTargetsAndUnorderedAccessViews(
            D3D11_KEEP_RENDER_TARGETS_AND_DEPTH_STENCIL, nullptr, nullptr, uav_slots - count, count,
            uavs.data(), nullptr);
    } else {
        // Clearing comes before any binding. Otherwise it could wipe a register that a new group
        // has just taken, and a resource still bound as a UAV could not be bound as a shader
        // resource, since Direct3D 11 puts null in place of such a conflicting view.
        for (uint32_t index = 0; index < kMaxBindGroups; ++index) {
            if (plan.unapply[index]) {
                UnapplyBindGroup(index);
            }
        }
    }
    // Must follow the clearing loop, because UnapplyBindGroup finds the old registers through this
    // field.
    last_applied_layout_ = pipeline_layout_;
    for (uint32_t index = 0; index < kMaxBindGroups; ++index) {
        if (plan.rebind[index]) {
            VORN_TRY(ApplyBindGroup(index));
        }
    }
    return {};
}

// Walks the bindings of the group's own layout but takes the registers from the current pipeline
// layout. A group that was never set is skipped without an error.
MaybeError BindGroupTracker::ApplyBindGroup(uint32_t index) {
    BindGroupBase* group = state_.GetBindGroup(index);
    if (group == nullptr) {
        return {};
    }
    ID3D11DeviceContext4* d3d11_context = context_->GetD3D11DeviceContext4();
    const BindGroupLayoutInternalBase* layout = group->GetLayout();
    const std::vector<uint32_t>& registers = pipeline_layout_->GetBindingIndexInfo()[index];
    const std::vector<uint64_t>& offsets = state_.GetDynamicOffsets(index);
    for (BindingIndex binding = 0; binding < layout->GetBindingCount(); ++binding) {
        const BindingInfo& info = layout->GetBindingInfo(binding);
        // The two lists come from different layouts, so the index is checked before it is used.
        if (binding >= registers.size()) {
            break;
        }
        const UINT slot = registers[binding];
        // A binding visible to vertex, fragment and compute stages keeps only the compute bit in a
        // compute pass, and only the first two in a render pass.
        const WGPUShaderStageFlags stages = info.visibility & visible_stages_;
        auto set_shader_resource = [&](ID3D11ShaderResourceView* view) {
            if (stages & kVertex) {
                d3d11_context->VSSetShaderResources(slot, 1, &view);
            }
            if (stages & kFragment) {
                d3d11_context->PSSetShaderResources(slot, 1, &view);
            }
            if (stages & kCompute) {
                d3d11_context->CSSetShaderResources(slot, 1, &view);
            }
        };
        switch (info.bindingType) {
            case BindingInfoType::Buffer: {
                BufferBinding buffer_binding = group->GetBindingAsBufferBinding(binding);
                auto* buffer = static_cast<Buffer*>(buffer_binding.buffer);
                uint64_t offset = buffer_binding.offset;
                if (info.buffer.hasDynamicOffset && binding < offsets.size()) {
                    offset += offsets[binding];
                }
                if (info.buffer.type == WGPUBufferBindingType_Uniform) {
                    // The constant buffer is fetched and bound only after this step, so that the
                    // shader does not read stale contents.
                    buffer->EnsureConstantBufferIsUpdated(context_);
                    ID3D11Buffer* constant_buffer = buffer->GetD3D11ConstantBuffer();
                    ConstantBufferRange range = UniformBindingRange(offset, buffer_binding.size);
                    if (stages & kVertex) {
                        d3d11_context->VSSetConstantBuffers1(
                            slot, 1, &constant_buffer, &range.firstConstant, &range.constantCount);
                    }
                    if (stages & kFragment) {
                        d3d11_context->PSSetConstantBuffers1(
                            slot, 1, &constant_buffer, &range.firstConstant, &range.constantCount);
                    }
                    if (stages & kCompute) {
                        d3d11_context->CSSetConstantBuffers1(
                            slot, 1, &constant_buffer, &range.firstConstant, &range.constantCount);
                    }
                } else if (IsStorageBuffer(info)) {
                    // Render passes bind nothing here, as Apply has already placed their UAVs in
                    // the output-merger slots.
                    if (stages & kCompute) {
                        VORN_TRY_ASSIGN(
                            ComPtr<ID3D11UnorderedAccessView1> uav,
                            buffer->CreateD3D11UnorderedAccessView1(offset, buffer_binding.size));
                        buffer->MarkMutated();
                        ID3D11UnorderedAccessView* view = uav.Get();
                        // The context takes its own reference, so the local ComPtr may release the
                        // view at the end of the block.
                        d3d11_context->CSSetUnorderedAccessViews(slot, 1, &view, nullptr);
                    }
                } else if (info.buffer.type == WGPUBufferBindingType_ReadOnlyStorage) {
                    VORN_TRY_ASSIGN(
                        ComPtr<ID3D11ShaderResourceView> view,
                        buffer->CreateD3D11ShaderResourceView(offset, buffer_binding.size));
                    set_shader_resource(view.Get());
                }
                break;
            }
            case BindingInfoType::Sampler: {
                ID3D11SamplerState* sampler =
                    static_cast<Sampler*>(group->GetBindingAsSampler(binding))
                        ->GetD3D11SamplerState();
                if (stages & kVertex) {
                    d3d11_context->VSSetSamplers(slot, 1, &sampler);
                }
                if (stages & kFragment) {
                    d3d11_context->PSSetSamplers(slot, 1, &sampler);
                }
                if (stages & kCompute) {
                    d3d11_context->CSSetSamplers(slot, 1, &sampler);
                }
                break;
            }
            case BindingInfoType::Texture: {
                auto* view = static_cast<TextureView*>(group->GetBindingAsTextureView(binding));
                // Only a view of the stencil aspect alone takes this path. Its shader resource
                // view comes from the texture, which needs the recording context for it, and is
                // owned here until it is bound.
                if (view->GetAspects() == Aspect::Stencil) {
                    VORN_TRY_ASSIGN(
                        ComPtr<ID3D11ShaderResourceView> srv,
                        static_cast<Texture*>(view->GetTexture())->GetStencilSRV(context_, view));
                    set_shader_resource(srv.Get());
                } else {
                    VORN_TRY_ASSIGN(ID3D11ShaderResourceView * srv,
                                    view->GetOrCreateD3D11ShaderResourceView());
                    set_shader_resource(srv);
                }
                break;
            }
            case BindingInfoType::StorageTexture: {
                auto* view = static_cast<TextureView*>(group->GetBindingAsTextureView(binding));
                // Read-only access needs no UAV, so such a texture is bound like a sampled one, in
                // whichever of the pass's stages can see it.
                if (info.storageTexture.access == WGPUStorageTextureAccess_ReadOnly) {
                    VORN_TRY_ASSIGN(ID3D11ShaderResourceView * srv,
                                    view->GetOrCreateD3D11ShaderResourceView());
                    set_shader_resource(srv);
                } else if (stages & kCompute) {
                    // For render passes, writable storage textures were already bound in Apply.
                    VORN_TRY_ASSIGN(ID3D11UnorderedAccessView * uav,
                                    view->GetOrCreateD3D11UnorderedAccessView());
                    d3d11_context->CSSetUnorderedAccessViews(slot, 1, &uav, nullptr);
                }
                break;
            }
            case BindingInfoType::ExternalTexture:
                // The layout carries an external texture as its two planes and its parameter
                // buffer, which are bound as the texture and uniform bindings they are.
                break;
        }
    }
    return {};
}

// Works from the last applied layout and not from the recorded group, which may already have been
// replaced by one with other bindings. The cases must mirror ApplyBindGroup: a binding type
// cleared through another kind of register would leave its old view bound.
void BindGroupTracker::UnapplyBindGroup(uint32_t index) {
    const BindGroupLayoutInternalBase* layout = last_applied_layout_->GetBindGroupLayout(index);
    const std::vector<uint32_t>& registers = last_applied_layout_->GetBindingIndexInfo()[index];
    ID3D11DeviceContext4* d3d11_context = context_->GetD3D11DeviceContext4();
    for (BindingIndex binding = 0; binding < layout->GetBindingCount(); ++binding) {
        if (binding >= registers.size()) {
            break;
        }
        const BindingInfo& info = layout->GetBindingInfo(binding);
        const UINT slot = registers[binding];
        // The same filter as when binding, so the stages cleared are those that were set.
        const WGPUShaderStageFlags stages = info.visibility & visible_stages_;
        // The setters take arrays, so each null is passed by address as an array of one empty
        // entry.
        ID3D11ShaderResourceView* no_view = nullptr;
        ID3D11SamplerState* no_sampler = nullptr;
        ID3D11UnorderedAccessView* no_uav = nullptr;
        ID3D11Buffer* no_buffer = nullptr;
        auto clear_shader_resource = [&]() {
            if (stages & kVertex) {
                d3d11_context->VSSetShaderResources(slot, 1, &no_view);
            }
            if (stages & kFragment) {
                d3d11_context->PSSetShaderResources(slot, 1, &no_view);
            }
            if (stages & kCompute) {
                d3d11_context->CSSetShaderResources(slot, 1, &no_view);
            }
        };
        // Compute shaders have UAV slots of their own, while fragment UAVs live in the output
        // merger, where the flag again spares the render targets.
        auto clear_uav = [&]() {
            if (stages & kFragment) {
                d3d11_context->OMSetRenderTargetsAndUnorderedAccessViews(
                    D3D11_KEEP_RENDER_TARGETS_AND_DEPTH_STENCIL, nullptr, nullptr, slot, 1, &no_uav,
                    nullptr);
            }
            if (stages & kCompute) {
                d3d11_context->CSSetUnorderedAccessViews(slot, 1, &no_uav, nullptr);
            }
        };
        switch (info.bindingType) {
            case BindingInfoType::Buffer:
                if (info.buffer.type == WGPUBufferBindingType_Uniform) {
                    if (stages & kVertex) {
                        // With no buffer there is no range to give, so both range arrays are null.
                        d3d11_context->VSSetConstantBuffers1(slot, 1, &no_buffer, nullptr, nullptr);
                    }
                    if (stages & kFragment) {
                        d3d11_context->PSSetConstantBuffers1(slot, 1, &no_buffer, nullptr, nullptr);
                    }
                    if (stages & kCompute) {
                        d3d11_context->CSSetConstantBuffers1(slot, 1, &no_buffer, nullptr, nullptr);
                    }
                } else if (IsStorageBuffer(info)) {
                    clear_uav();
                } else if (info.buffer.type == WGPUBufferBindingType_ReadOnlyStorage) {
                    clear_shader_resource();
                }
                break;
            case BindingInfoType::Sampler:
                if (stages & kVertex) {
                    d3d11_context->VSSetSamplers(slot, 1, &no_sampler);
                }
                if (stages & kFragment) {
                    d3d11_context->PSSetSamplers(slot, 1, &no_sampler);
                }
                if (stages & kCompute) {
                    d3d11_context->CSSetSamplers(slot, 1, &no_sampler);
                }
                break;
            case BindingInfoType::Texture:
                clear_shader_resource();
                break;
            case BindingInfoType::StorageTexture:
                if (info.storageTexture.access == WGPUStorageTextureAccess_ReadOnly) {
                    clear_shader_resource();
                } else {
                    clear_uav();
                }
                break;
            // ApplyBindGroup sets no register for this type, so there is none to clear.
            case BindingInfoType::ExternalTexture:
                break;
        }
    }
}

}  // namespace vorn::native::d3d11
