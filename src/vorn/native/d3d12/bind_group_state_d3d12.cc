// The bind groups and pipeline layouts of a command buffer's recording, applied to the root.

#include "vorn/native/d3d12/bind_group_state_d3d12.h"

#include <mutex>

#include "vorn/native/bind_group.h"
#include "vorn/native/bind_group_layout_internal.h"
#include "vorn/native/d3d12/bind_group_d3d12.h"
#include "vorn/native/d3d12/bind_group_layout_d3d12.h"
#include "vorn/native/d3d12/buffer_d3d12.h"
#include "vorn/native/d3d12/command_recording_context.h"
#include "vorn/native/d3d12/device_d3d12.h"
#include "vorn/native/d3d12/pipeline_layout_d3d12.h"
#include "vorn/native/d3d12/shader_visible_descriptor_allocator.h"
#include "vorn/native/pipeline.h"

namespace vorn::native::d3d12 {
namespace {

// Records pipeline and bind group changes cheaply and writes them to the command list's root
// arguments only when Apply runs. Two trackers, one for compute and one for graphics, belong to a
// DescriptorHeapBinding, which sets the heaps that both rely on. Apply first makes sure that the
// changed groups are in the current heaps, switches heaps if they do not fit, and only then sets
// root arguments. Two masks steer the work: one for groups whose tables must be set again, and a
// wider one that also covers groups with new dynamic offsets.
constexpr uint32_t kInternalStorageBufferBinding = 0xFFFFFFFF;

}  // namespace

RootBindingTracker::RootBindingTracker(Device* device,
                                       DescriptorHeapBinding* binding,
                                       bool in_compute)
    : device_(device),
      binding_(binding),
      in_compute_(in_compute),
      view_allocator_(device->GetViewShaderVisibleDescriptorAllocator()),
      sampler_allocator_(device->GetSamplerShaderVisibleDescriptorAllocator()) {}

// Only remembers the layout; Apply compares it with the last applied one, so switching between
// pipelines that share a layout costs nothing.
void RootBindingTracker::OnSetPipeline(PipelineBase* pipeline) {
    current_layout_ = static_cast<const PipelineLayout*>(pipeline->GetLayout());
}

void RootBindingTracker::OnSetBindGroup(uint32_t index,
                                        BindGroupBase* group,
                                        uint32_t dynamic_offset_count,
                                        const uint32_t* dynamic_offsets) {
    // The mask is that of the last applied layout. A group outside it needs no mark, because Apply
    // marks all groups of a new layout when the layout changes.
    if (group_layouts_mask_[index]) {
        if (bound_groups_[index] != group) {
            dirty_groups_.set(index);
            dirty_or_dynamic_groups_.set(index);
        }
        // Binding the same group with new offsets marks only the wider mask, so its root
        // descriptors are written again while its descriptor tables are left alone.
        if (dynamic_offset_count != 0) {
            dirty_or_dynamic_groups_.set(index);
        }
    }
    bound_groups_[index] = group;
    dynamic_offsets_[index].assign(dynamic_offsets, dynamic_offsets + dynamic_offset_count);
}

// Must run after the setters and before the work that uses the bindings. If it returns an error,
// the dirty masks are not cleared and the layout is not recorded as applied.
MaybeError RootBindingTracker::Apply(CommandRecordingContext* context) {
    ID3D12GraphicsCommandList* list = context->GetCommandList();
    if (current_layout_ == nullptr) {
        return {};
    }
    // Setting a different root signature invalidates the root arguments already set, so every
    // group the new layout uses must be applied again.
    if (current_layout_ != last_applied_layout_) {
        group_layouts_mask_ = current_layout_->GetBindGroupLayoutsMask();
        dirty_groups_ = group_layouts_mask_;
        dirty_or_dynamic_groups_ = group_layouts_mask_;
        if (in_compute_) {
            list->SetComputeRootSignature(current_layout_->GetRootSignature());
        } else {
            list->SetGraphicsRootSignature(current_layout_->GetRootSignature());
        }
        // The remembered sampler tables belonged to the old root signature; keeping them could
        // make ApplyGroupToRoot skip a table that is no longer set.
        ResetSamplerTables();
    }
    // A group of the layout that was never set cannot be applied; validation keeps draws from
    // reaching here without one.
    dirty_groups_ &= group_layouts_mask_;
    dirty_or_dynamic_groups_ &= group_layouts_mask_;

    bool views_failed = false;
    bool samplers_failed = false;
    // Goes on after one heap has failed to learn whether the other is full too, so that both can
    // be switched in one step. It stops early only when both have failed.
    for (uint32_t index = 0; index < kMaxBindGroups && !(views_failed && samplers_failed);
         ++index) {
        if (!dirty_groups_[index] || bound_groups_[index] == nullptr) {
            continue;
        }
        auto* group = static_cast<BindGroup*>(bound_groups_[index]);
        // The call stands before the earlier result in the expression, so short-circuiting cannot
        // skip it.
        views_failed = !group->EnsureViewsInShaderVisibleHeap(view_allocator_) || views_failed;
        samplers_failed = !group->EnsureSamplersInShaderVisibleHeap(device_, sampler_allocator_) ||
                          samplers_failed;
    }
    if (views_failed || samplers_failed) {
        if (views_failed) {
            // Released before BindHeaps, which locks this mutex itself.
            std::lock_guard<std::mutex> lock(view_allocator_->mutex);
            VORN_TRY(view_allocator_->AllocateAndSwitchShaderVisibleHeap());
        }
        if (samplers_failed) {
            std::lock_guard<std::mutex> lock(sampler_allocator_->mutex);
            VORN_TRY(sampler_allocator_->AllocateAndSwitchShaderVisibleHeap());
        }
        // Tables set earlier point into the replaced heap, so unchanged groups have to be set
        // again as well.
        dirty_groups_ |= group_layouts_mask_;
        dirty_or_dynamic_groups_ |= group_layouts_mask_;
        binding_->BindHeaps(list);
        // Covers all bound groups of the layout, not just the changed ones, since a switch leaves
        // their old spans behind. A group still in a current heap returns at once. A second
        // failure is an error rather than another switch, which bounds the work.
        for (uint32_t index = 0; index < kMaxBindGroups; ++index) {
            if (!group_layouts_mask_[index] || bound_groups_[index] == nullptr) {
                continue;
            }
            auto* group = static_cast<BindGroup*>(bound_groups_[index]);
            if (!group->EnsureViewsInShaderVisibleHeap(view_allocator_) ||
                !group->EnsureSamplersInShaderVisibleHeap(device_, sampler_allocator_)) {
                return VORN_OUT_OF_MEMORY_ERROR(
                    "A bind group does not fit in a fresh shader-visible descriptor heap.");
            }
        }
    }
    // Runs after any heap switch, so the table starts read here belong to the heaps now set on the
    // list.
    for (uint32_t index = 0; index < kMaxBindGroups; ++index) {
        if (dirty_or_dynamic_groups_[index] && bound_groups_[index] != nullptr) {
            ApplyGroupToRoot(list, index);
        }
    }
    dirty_groups_.reset();
    dirty_or_dynamic_groups_.reset();
    last_applied_layout_ = current_layout_;
    return {};
}

// Sets root descriptors for dynamic buffers whenever it is called, but tables and buffer lengths
// only when the group itself is dirty.
void RootBindingTracker::ApplyGroupToRoot(ID3D12GraphicsCommandList* list, uint32_t index) {
    BindGroupBase* group = bound_groups_[index];
    const BindGroupLayoutInternalBase* layout = group->GetLayout();
    const std::vector<uint64_t>& offsets = dynamic_offsets_[index];
    // Dynamic buffers occupy the first binding indices, so offset number i belongs to binding i.
    for (BindingIndex binding = 0; binding < offsets.size(); ++binding) {
        const BindingInfo& info = layout->GetBindingInfo(binding);
        if (info.visibility == WGPUShaderStage_None) {
            continue;
        }
        uint32_t parameter = current_layout_->GetDynamicRootParameterIndex(index, binding);
        BufferBinding buffer = group->GetBindingAsBufferBinding(binding);
        // The dynamic offset is added to the binding's own: a buffer at 0x10000 with binding
        // offset 256 and dynamic offset 512 gives 0x10300.
        D3D12_GPU_VIRTUAL_ADDRESS address =
            static_cast<Buffer*>(buffer.buffer)->GetD3D12Resource()->GetGPUVirtualAddress() +
            buffer.offset + offsets[binding];
        // Switching on the integer value allows a case for the internal storage type, which is not
        // one of the public enum's values. It is bound as a UAV, like writable storage.
        switch (static_cast<uint32_t>(info.buffer.type)) {
            case WGPUBufferBindingType_Uniform:
                if (in_compute_) {
                    list->SetComputeRootConstantBufferView(parameter, address);
                } else {
                    list->SetGraphicsRootConstantBufferView(parameter, address);
                }
                break;
            case WGPUBufferBindingType_Storage:
            case kInternalStorageBufferBinding:
                if (in_compute_) {
                    list->SetComputeRootUnorderedAccessView(parameter, address);
                } else {
                    list->SetGraphicsRootUnorderedAccessView(parameter, address);
                }
                break;
            case WGPUBufferBindingType_ReadOnlyStorage:
                if (in_compute_) {
                    list->SetComputeRootShaderResourceView(parameter, address);
                } else {
                    list->SetGraphicsRootShaderResourceView(parameter, address);
                }
                break;
            default:
                break;
        }
    }
    // Only the offsets changed. Neither the tables nor the lengths depend on them, so what the
    // list already has still holds.
    if (!dirty_groups_[index]) {
        return;
    }
    auto* d3d12_group = static_cast<BindGroup*>(group);
    const auto* d3d12_layout = static_cast<const BindGroupLayout*>(layout);
    if (d3d12_layout->GetViewDescriptorCount() > 0) {
        uint32_t parameter = current_layout_->GetResourceTableParameterIndex(index);
        if (in_compute_) {
            list->SetComputeRootDescriptorTable(parameter, d3d12_group->GetViewTableStart());
        } else {
            list->SetGraphicsRootDescriptorTable(parameter, d3d12_group->GetViewTableStart());
        }
    }
    if (d3d12_layout->GetSamplerDescriptorCount() > 0) {
        D3D12_GPU_DESCRIPTOR_HANDLE table = d3d12_group->GetSamplerTableStart();
        // Sampler entries come from a cache, so different groups may share a table; setting it
        // again is skipped when the start is the same.
        if (table.ptr != bound_sampler_tables_[index].ptr) {
            uint32_t parameter = current_layout_->GetSamplerTableParameterIndex(index);
            if (in_compute_) {
                list->SetComputeRootDescriptorTable(parameter, table);
            } else {
                list->SetGraphicsRootDescriptorTable(parameter, table);
            }
            bound_sampler_tables_[index] = table;
        }
    }
    const std::vector<uint32_t>& lengths = d3d12_group->GetDynamicStorageBufferLengths();
    if (!lengths.empty()) {
        uint32_t parameter = current_layout_->GetStorageBufferLengthsParameterIndex();
        // The lengths of all groups share one root parameter, and this is the group's first 32-bit
        // slot in it. Lengths 64 and 256 with a first slot of 3 fill slots 3 and 4.
        uint32_t first = current_layout_->GetStorageBufferLengthInfo()[index].firstRegisterOffset;
        if (in_compute_) {
            list->SetComputeRoot32BitConstants(parameter, static_cast<UINT>(lengths.size()),
                                               lengths.data(), first);
        } else {
            list->SetGraphicsRoot32BitConstants(parameter, static_cast<UINT>(lengths.size()),
                                                lengths.data(), first);
        }
    }
}

// The trackers receive this before construction is finished, which works because their constructor
// only stores the pointer.
DescriptorHeapBinding::DescriptorHeapBinding(Device* device)
    : device_(device), compute_(device, this, true), graphics_(device, this, false) {}

// Sets both heaps in one call, because SetDescriptorHeaps replaces the whole set and a heap left
// out would be unbound.
void DescriptorHeapBinding::BindHeaps(ID3D12GraphicsCommandList* list) {
    ShaderVisibleDescriptorAllocator* views = device_->GetViewShaderVisibleDescriptorAllocator();
    ShaderVisibleDescriptorAllocator* samplers =
        device_->GetSamplerShaderVisibleDescriptorAllocator();
    ID3D12DescriptorHeap* heaps[2];
    {
        // The view mutex is taken before the sampler mutex; code that needs both has to keep this
        // order to avoid a deadlock.
        std::lock_guard<std::mutex> view_lock(views->mutex);
        std::lock_guard<std::mutex> sampler_lock(samplers->mutex);
        heaps[0] = views->GetCurrentHeap();
        heaps[1] = samplers->GetCurrentHeap();
    }
    list->SetDescriptorHeaps(2, heaps);
    // Changing heaps invalidates descriptor tables for compute and graphics alike, so both
    // trackers forget their sampler tables, whichever one asked for the change.
    compute_.ResetSamplerTables();
    graphics_.ResetSamplerTables();
}

}  // namespace vorn::native::d3d12
