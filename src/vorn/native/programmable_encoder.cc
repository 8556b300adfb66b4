// What every pass encoder and the render bundle encoder share: debug groups and bind groups.

#include "vorn/native/programmable_encoder.h"

#include <algorithm>
#include <cstring>

#include "vorn/common/constants.h"
#include "vorn/native/bind_group.h"
#include "vorn/native/bind_group_layout.h"
#include "vorn/native/bind_group_layout_internal.h"
#include "vorn/native/buffer.h"
#include "vorn/native/command_allocator.h"
#include "vorn/native/commands.h"
#include "vorn/native/device.h"
#include "vorn/native/encoding_context.h"
#include "vorn/native/formatters.h"

namespace vorn::native {

ProgrammableEncoder::ProgrammableEncoder(DeviceBase* device,
                                         const char* label,
                                         EncodingContext* encoding_context)
    : ApiObjectBase(device, label),
      encoding_context_(encoding_context),
      validation_enabled_(device->IsValidationEnabled()) {}

// Makes the encoder as an error object. It still needs an encoding context, because the debug
// group calls go through the pointer without testing it for null.
ProgrammableEncoder::ProgrammableEncoder(DeviceBase* device,
                                         EncodingContext* encoding_context,
                                         ErrorTag tag,
                                         const char* label)
    : ApiObjectBase(device, tag, label),
      encoding_context_(encoding_context),
      validation_enabled_(device->IsValidationEnabled()) {}

ProgrammableEncoder::~ProgrammableEncoder() = default;

// A marker stands alone: it changes neither the depth nor the label stack, so it needs no matching
// call.
void ProgrammableEncoder::APIInsertDebugMarker(const char* marker_label) {
    encoding_context_->TryEncode(
        this,
        [&](CommandAllocator* allocator) -> MaybeError {
            return RecordDebugLabel(allocator, Command::InsertDebugMarker, marker_label);
        },
        "encoding %s.InsertDebugMarker(\"%s\").", this, marker_label);
}

void ProgrammableEncoder::APIPushDebugGroup(const char* group_label) {
    encoding_context_->TryEncode(
        this,
        [&](CommandAllocator* allocator) -> MaybeError {
            // Recording comes first. If it fails, the macro returns before the depth and the label
            // stack change, so both still match the commands that were recorded.
            VORN_TRY(RecordDebugLabel(allocator, Command::PushDebugGroup, group_label));
            ++debug_group_depth_;
            // A null label is pushed as an empty string, so that each counted group has exactly
            // one entry for its pop to remove.
            encoding_context_->PushDebugGroupLabel(group_label != nullptr ? group_label : "");
            return {};
        },
        "encoding %s.PushDebugGroup(\"%s\").", this, group_label);
}

void ProgrammableEncoder::APIPopDebugGroup() {
    encoding_context_->TryEncode(
        this,
        [&](CommandAllocator* allocator) -> MaybeError {
            if (IsValidationEnabled()) {
                VORN_INVALID_IF(debug_group_depth_ == 0,
                                "PopDebugGroup called when no debug groups are currently pushed.");
            }
            // Without validation an unmatched pop records nothing, so that the depth and the
            // label stack never go below empty.
            if (debug_group_depth_ == 0) {
                return {};
            }
            // As in the push, a failure here leaves the group open in both the depth and the label
            // stack.
            VORN_TRY(RecordPopDebugGroup(allocator));
            --debug_group_depth_;
            encoding_context_->PopDebugGroupLabel();
            return {};
        },
        "encoding %s.PopDebugGroup().", this);
}

MaybeError ProgrammableEncoder::ValidateProgrammableEncoderEnd() const {
    // Only groups left open can be found here, since a pop never takes the depth below zero. Two
    // pushes and one pop leave a depth of 1, which is an error.
    VORN_INVALID_IF(debug_group_depth_ != 0,
                    "PushDebugGroup called %u time(s) without a corresponding PopDebugGroup.",
                    debug_group_depth_);
    return {};
}

MaybeError ProgrammableEncoder::ValidateBindGroupIndexAndObject(uint32_t index,
                                                                const BindGroupBase* group) const {
    VORN_INVALID_IF(index >= kMaxBindGroups, "Bind group index (%u) exceeds the maximum (%u).",
                    index, kMaxBindGroups);
    // A null group is accepted; only the index is checked for it.
    if (group != nullptr) {
        VORN_TRY(GetDevice()->ValidateObject(group));
    }
    return {};
}

// A null pointer is fine while the count is zero. With any other count it has to be refused before
// recording, because RecordSetBindGroupWithOffsets copies from the pointer without testing it.
MaybeError ValidateDynamicOffsetsPresent(uint32_t dynamic_offset_count,
                                         const uint32_t* dynamic_offsets) {
    VORN_INVALID_IF(dynamic_offset_count > 0 && dynamic_offsets == nullptr,
                    "The %u dynamic offsets are missing.", dynamic_offset_count);
    return {};
}

MaybeError ProgrammableEncoder::ValidateSetBindGroup(uint32_t index,
                                                     BindGroupBase* group,
                                                     uint32_t dynamic_offset_count,
                                                     const uint32_t* dynamic_offsets) const {
    VORN_INVALID_IF(index >= kMaxBindGroups, "Bind group index (%u) exceeds the maximum (%u).",
                    index, kMaxBindGroups);
    if (group == nullptr) {
        VORN_INVALID_IF(dynamic_offset_count != 0, "The number of dynamic offsets (%u) is not zero",
                        dynamic_offset_count);
        return {};
    }
    // Must pass before the checks below, which read the group's layout and its buffers.
    VORN_TRY(GetDevice()->ValidateObject(group));
    const BindGroupLayoutInternalBase* layout = group->GetLayout();
    // The loop below relies on this match: it uses one index for the offsets and for the layout's
    // bindings, and equal counts keep it within the dynamic ones.
    VORN_INVALID_IF(
        dynamic_offset_count != layout->GetDynamicBufferCount(),
        "The number of dynamic offsets (%u) does not match the number of dynamic buffers (%u) in "
        "%s.",
        dynamic_offset_count, layout->GetDynamicBufferCount(), group->GetFrontendLayout());
    VORN_TRY(ValidateDynamicOffsetsPresent(dynamic_offset_count, dynamic_offsets));
    const WGPULimits& limits = GetDevice()->GetLimits().v1;
    for (uint32_t i = 0; i < dynamic_offset_count; ++i) {
        // Offset i belongs to binding i, which requires the layout to number its dynamic buffers
        // from 0, ahead of its other bindings.
        const BindingInfo& info = layout->GetBindingInfo(i);
        // Every buffer type other than uniform is held to the storage alignment.
        uint64_t alignment = info.buffer.type == WGPUBufferBindingType_Uniform
                                 ? limits.minUniformBufferOffsetAlignment
                                 : limits.minStorageBufferOffsetAlignment;
        uint32_t offset = dynamic_offsets[i];
        // The mask works only for an alignment that is a power of two. With 256 the mask is 255:
        // an offset of 512 gives 0 and passes, while 300 gives 44 and is refused.
        VORN_INVALID_IF((offset & (alignment - 1)) != 0,
                        "Dynamic Offset[%u] (%u) is not %u byte aligned.", i, offset, alignment);
        BufferBinding binding = group->GetBindingAsBufferBinding(i);
        uint64_t buffer_size = binding.buffer->GetSize();
        // The right side is the room left behind the bound range. In a buffer of 1024 bytes with a
        // range of 256 bytes at 256 it is 512, so an offset of 512 still fits and 768 does not.
        // The values are unsigned, so the range itself must lie within the buffer or the
        // subtraction would wrap.
        if (offset > buffer_size - (binding.offset + binding.size)) {
            // A range that reaches the end of the buffer leaves no room, so every offset but 0
            // fails; this case gets a message that points to the binding's size.
            VORN_INVALID_IF(buffer_size - binding.offset == binding.size,
                            "Dynamic Offset[%u] (%u) is out of bounds of %s with a size of %u and "
                            "a bound range of (offset: %u, size: %u). The binding goes to the end "
                            "of the buffer even with a dynamic offset of 0. Did you forget to "
                            "specify the binding's size?",
                            i, offset, binding.buffer, buffer_size, binding.offset, binding.size);
            return VORN_VALIDATION_ERROR(
                "Dynamic Offset[%u] (%u) is out of bounds of %s with a size of %u and a bound "
                "range of (offset: %u, size: %u).",
                i, offset, binding.buffer, buffer_size, binding.offset, binding.size);
        }
    }
    return {};
}

MaybeError ProgrammableEncoder::RecordSetBindGroup(CommandAllocator* allocator,
                                                   uint32_t index,
                                                   BindGroupBase* group,
                                                   uint32_t dynamic_offset_count,
                                                   const uint32_t* dynamic_offsets) const {
    // With a count of zero the offsets pointer is never read, so it may be null.
    if (dynamic_offset_count != 0) {
        return RecordSetBindGroupWithOffsets(allocator, index, group, dynamic_offset_count,
                                             dynamic_offsets);
    }
    VORN_TRY_ALLOCATE_COMMAND(storage, allocator, SetBindGroupCmd, Command::SetBindGroup);
    // Builds the command in place in the allocator's memory; the final 0 records that no offsets
    // belong to it.
    new (storage) SetBindGroupCmd{index, allocator->ReferenceForRecord(group), 0};
    return {};
}

// Apart from the common case: the checkpoint it takes would make the common case read the
// allocator's cursor in a way that waits for its last write.
MaybeError ProgrammableEncoder::RecordSetBindGroupWithOffsets(
    CommandAllocator* allocator,
    uint32_t index,
    BindGroupBase* group,
    uint32_t dynamic_offset_count,
    const uint32_t* dynamic_offsets) const {
    // Reserves the command and room for its offsets in one call, so a failure leaves neither to be
    // filled in.
    auto [storage, offsets] = allocator->AllocateWithData<SetBindGroupCmd, uint32_t>(
        Command::SetBindGroup, dynamic_offset_count);
    if (storage == nullptr) [[unlikely]] {
        return VORN_OUT_OF_MEMORY_ERROR("Not enough memory to record the command.");
    }
    // The count is stored in the command because the offsets array carries no length of its own.
    new (storage)
        SetBindGroupCmd{index, allocator->ReferenceForRecord(group), dynamic_offset_count};
    // The values are copied, so the recorded command does not depend on the caller's array after
    // this call.
    std::copy(dynamic_offsets, dynamic_offsets + dynamic_offset_count, offsets);
    return {};
}

}  // namespace vorn::native
