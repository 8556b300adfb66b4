// Compute pass encoders: pipelines, bind groups, dispatches and timestamps of one compute pass.

#include "vorn/native/compute_pass_encoder.h"

#include <utility>

#include "vorn/native/bind_group.h"
#include "vorn/native/buffer.h"
#include "vorn/native/command_encoder.h"
#include "vorn/native/command_validation.h"
#include "vorn/native/commands.h"
#include "vorn/native/compute_pipeline.h"
#include "vorn/native/device.h"
#include "vorn/native/encoding_context.h"
#include "vorn/native/formatters.h"
#include "vorn/native/pipeline_layout.h"
#include "vorn/native/query_set.h"

namespace vorn::native {

namespace {

// The three workgroup counts of an indirect dispatch.
constexpr uint64_t kDispatchIndirectSize = 3 * sizeof(uint32_t);

}  // namespace

// Builds a working encoder. The pass label comes from the descriptor, which is read without a null
// check, so callers must pass a real one.
ComputePassEncoder::ComputePassEncoder(DeviceBase* device,
                                       const WGPUComputePassDescriptor* descriptor,
                                       CommandEncoder* command_encoder,
                                       EncodingContext* encoding_context)
    : ProgrammableEncoder(device, descriptor->label, encoding_context),
      command_encoder_(command_encoder) {
    // Registers the encoder with the device. The error constructor below does not do this, so only
    // encoders from Create are tracked here.
    TrackInDevice();
}

// Builds an error encoder: the tag selects the base class's error path, and the label arrives as a
// plain string because there is no descriptor to read it from.
ComputePassEncoder::ComputePassEncoder(DeviceBase* device,
                                       CommandEncoder* command_encoder,
                                       EncodingContext* encoding_context,
                                       ErrorTag tag,
                                       const char* label)
    : ProgrammableEncoder(device, encoding_context, tag, label),
      command_encoder_(command_encoder) {}

ComputePassEncoder::~ComputePassEncoder() = default;

Ref<ComputePassEncoder> ComputePassEncoder::Create(DeviceBase* device,
                                                   const WGPUComputePassDescriptor* descriptor,
                                                   CommandEncoder* command_encoder,
                                                   EncodingContext* encoding_context) {
    // AcquireRef takes over the reference that the new object starts with instead of adding
    // another, so the returned Ref is the sole owner.
    return AcquireRef(
        new ComputePassEncoder(device, descriptor, command_encoder, encoding_context));
}

Ref<ComputePassEncoder> ComputePassEncoder::MakeError(DeviceBase* device,
                                                      CommandEncoder* command_encoder,
                                                      EncodingContext* encoding_context,
                                                      const char* label) {
    return AcquireRef(
        new ComputePassEncoder(device, command_encoder, encoding_context, kError, label));
}

ObjectType ComputePassEncoder::GetType() const {
    return ObjectType::ComputePassEncoder;
}

// Destroying an encoder whose pass is still open must not leave the encoding context inside that
// pass, so the context is told to make sure it has been left.
void ComputePassEncoder::DestroyImpl() {
    encoding_context_->EnsurePassExited(this);
}

// Ends the pass in two steps: it records the end command, then hands the resource usage gathered
// by the dispatch and bind group calls to the encoding context.
void ComputePassEncoder::APIEnd() {
    if (ended_ && IsValidationEnabled()) {
        // A repeated End is reported straight to the device rather than through TryEncode, so the
        // device lock is taken here and held until the return.
        auto lock = encoding_context_->LockDevice();
        GetDevice()->HandleError(VORN_VALIDATION_ERROR("%s was already ended.", this));
        return;
    }
    // Set before encoding is attempted, so an End that fails to encode still counts as the one
    // End; with validation on, the next call reports "already ended".
    ended_ = true;
    bool recorded = encoding_context_->TryEncode(
        this,
        [&](CommandAllocator* allocator) -> MaybeError {
            if (IsValidationEnabled()) {
                VORN_TRY(ValidateProgrammableEncoderEnd());
            }
            VORN_TRY_ALLOCATE_COMMAND(storage, allocator, EndComputePassCmd,
                                      Command::EndComputePass);
            new (storage) EndComputePassCmd;
            return {};
        },
        "encoding %s.End().", this);
    // The pass is exited only if the end command was recorded. The usage is acquired from the
    // tracker at this point, so nothing may be added to it afterwards.
    if (recorded) {
        encoding_context_->ExitComputePass(this, usage_tracker_.AcquireResourceUsage());
    }
}

// Minimal check used when validation is off. It guarantees what RecordDispatchScope relies on
// without testing: a pipeline to take the layout from, and a bind group in each slot that layout
// uses.
MaybeError ComputePassEncoder::ValidateDispatchState() const {
    VORN_INVALID_IF(!command_buffer_state_.HasPipeline(), "No pipeline set.");
    const BindGroupMask& mask =
        command_buffer_state_.GetPipelineLayout()->GetBindGroupLayoutsMask();
    for (uint32_t index = 0; index < kMaxBindGroups; ++index) {
        // Only slots in the pipeline layout's mask matter. If the layout uses groups 0 and 2, an
        // empty slot 1 passes, while an empty slot 2 gives an error naming index 2.
        VORN_INVALID_IF(mask[index] && command_buffer_state_.GetBindGroup(index) == nullptr,
                        "No bind group set at group index %u.", index);
    }
    return {};
}

// Completes the usage scope of one dispatch and appends it to the pass. In WebGPU each dispatch in
// a compute pass is its own usage scope, so a buffer may be written by one dispatch and read as a
// uniform by the next. A pipeline and its bind groups must already have been checked.
void ComputePassEncoder::RecordDispatchScope(SyncScopeUsageTracker scope) {
    const BindGroupMask& mask =
        command_buffer_state_.GetPipelineLayout()->GetBindGroupLayoutsMask();
    for (uint32_t index = 0; index < kMaxBindGroups; ++index) {
        // Groups that are set but not used by the current layout stay out of the scope. With
        // groups 0, 1 and 2 set and a layout using 0 and 2, group 1 cannot cause a usage conflict
        // for this dispatch.
        if (mask[index]) {
            scope.AddBindGroup(command_buffer_state_.GetBindGroup(index));
        }
    }
    usage_tracker_.AddDispatch(scope.AcquireSyncScopeUsage());
}

void ComputePassEncoder::APIDispatchWorkgroups(uint32_t x, uint32_t y, uint32_t z) {
    encoding_context_->TryEncode(
        this,
        [&](CommandAllocator* allocator) -> MaybeError {
            DeviceBase* device = GetDevice();
            if (IsValidationEnabled()) {
                // A zero count is legal: it only raises a warning, and the dispatch is still
                // recorded.
                if (x == 0 || y == 0 || z == 0) {
                    device->EmitWarningOnce(absl::StrFormat(
                        "Calling %s.DispatchWorkgroups with a workgroup count of 0 is unusual.",
                        this));
                }
                VORN_TRY(command_buffer_state_.ValidateForDispatch());
                uint32_t max = device->GetLimits().v1.maxComputeWorkgroupsPerDimension;
                // The limit applies to each dimension separately and is inclusive. With a limit of
                // 100, counts of (100, 100, 100) pass and (101, 1, 1) fails on X.
                VORN_INVALID_IF(x > max,
                                "Dispatch workgroup count X (%u) exceeds max compute workgroups "
                                "per dimension (%u).",
                                x, max);
                VORN_INVALID_IF(y > max,
                                "Dispatch workgroup count Y (%u) exceeds max compute workgroups "
                                "per dimension (%u).",
                                y, max);
                VORN_INVALID_IF(z > max,
                                "Dispatch workgroup count Z (%u) exceeds max compute workgroups "
                                "per dimension (%u).",
                                z, max);
                if (device->IsCompatibilityMode()) {
                    VORN_TRY(command_buffer_state_.ValidateNoDifferentTextureViewsOnSameTexture());
                }
            } else {
                // This check stays even with validation off, because RecordDispatchScope uses the
                // pipeline layout and bind groups unconditionally.
                VORN_TRY(ValidateDispatchState());
            }
            VORN_TRY_ALLOCATE_COMMAND(storage, allocator, DispatchCmd, Command::Dispatch);
            new (storage) DispatchCmd{x, y, z};
            // A direct dispatch uses no resources besides its bind groups, so it starts from an
            // empty scope. Recording comes after the command allocation, so a failed dispatch adds
            // no scope.
            RecordDispatchScope(SyncScopeUsageTracker());
            return {};
        },
        "encoding %s.DispatchWorkgroups(%u, %u, %u).", this, x, y, z);
}

void ComputePassEncoder::APIDispatchWorkgroupsIndirect(BufferBase* indirect_buffer,
                                                       uint64_t indirect_offset) {
    encoding_context_->TryEncode(
        this,
        [&](CommandAllocator* allocator) -> MaybeError {
            DeviceBase* device = GetDevice();
            if (IsValidationEnabled()) {
                VORN_TRY(device->ValidateObject(indirect_buffer));
                VORN_TRY(ValidateCanUseAs(indirect_buffer, WGPUBufferUsage_Indirect));
                VORN_TRY(command_buffer_state_.ValidateForDispatch());
                VORN_INVALID_IF(indirect_offset % 4 != 0,
                                "Indirect offset (%u) is not a multiple of 4.", indirect_offset);
                uint64_t size = indirect_buffer->GetSize();
                // The first test keeps the subtraction from wrapping below zero, and subtracting
                // avoids the overflow that offset plus size could cause. The arguments take 12
                // bytes: in a 16-byte buffer, offset 4 leaves 12 and passes, while offset 8 leaves
                // only 8 and fails.
                VORN_INVALID_IF(
                    indirect_offset >= size || kDispatchIndirectSize > size - indirect_offset,
                    "Indirect offset (%u) and dispatch size (%u) exceeds the indirect buffer size "
                    "(%u).",
                    indirect_offset, kDispatchIndirectSize, size);
                if (device->IsCompatibilityMode()) {
                    VORN_TRY(command_buffer_state_.ValidateNoDifferentTextureViewsOnSameTexture());
                }
            } else {
                VORN_TRY(device->ValidateObject(indirect_buffer));
                VORN_TRY(ValidateDispatchState());
            }
            SyncScopeUsageTracker scope;
            // The indirect buffer goes into the same scope as the bind groups added later, so
            // using it both as indirect arguments and as writable storage in one dispatch shows up
            // as a conflict.
            scope.BufferUsedAs(indirect_buffer, WGPUBufferUsage_Indirect);
            usage_tracker_.AddReferencedBuffer(indirect_buffer);
            VORN_TRY_ASSIGN(auto transformed,
                            TransformIndirectDispatchBuffer(indirect_buffer, indirect_offset));
            auto& [buffer, offset] = transformed;
            // Skipped when the transform returned the caller's own buffer, which is already
            // tracked above. A different buffer is the one the command will read, so it needs its
            // own entry.
            if (buffer.Get() != indirect_buffer) {
                scope.BufferUsedAs(buffer.Get(), WGPUBufferUsage_Indirect);
                usage_tracker_.AddReferencedBuffer(buffer.Get());
            }
            VORN_TRY_ALLOCATE_COMMAND(storage, allocator, DispatchIndirectCmd,
                                      Command::DispatchIndirect);
            // Moving the Ref gives the command ownership of the buffer. The local is empty
            // afterwards, so the tracking above has to come first.
            new (storage) DispatchIndirectCmd{std::move(buffer), offset};
            RecordDispatchScope(std::move(scope));
            return {};
        },
        "encoding %s.DispatchWorkgroupsIndirect(%s, %u).", this, indirect_buffer, indirect_offset);
}

ResultOrError<std::pair<Ref<BufferBase>, uint64_t>>
ComputePassEncoder::TransformIndirectDispatchBuffer(Ref<BufferBase> indirect_buffer,
                                                    uint64_t indirect_offset) {
    DeviceBase* device = GetDevice();
    auto lock = encoding_context_->LockDevice();
    const auto* pipeline =
        static_cast<const ComputePipelineBase*>(command_buffer_state_.GetPipeline());
    bool duplicate = device->NeedsNumWorkgroupsCopyForDispatchIndirect(pipeline);
    if (!duplicate && !IsValidationEnabled()) {
        // Returns the inputs unchanged, which the caller recognises by comparing buffer pointers.
        return std::make_pair(std::move(indirect_buffer), indirect_offset);
    }
    return VORN_NOT_IMPLEMENTED_ERROR("the validation of indirect dispatches");
}

void ComputePassEncoder::APISetPipeline(ComputePipelineBase* pipeline) {
    encoding_context_->TryEncode(
        this,
        [&](CommandAllocator* allocator) -> MaybeError {
            // Runs whether or not validation is on, since the pipeline is stored and its layout is
            // used by later dispatches.
            VORN_TRY(GetDevice()->ValidateObject(pipeline));
            VORN_TRY_ALLOCATE_COMMAND(storage, allocator, SetComputePipelineCmd,
                                      Command::SetComputePipeline);
            new (storage) SetComputePipelineCmd{pipeline};
            // Tracked only once the command has storage, so the state matches the recorded
            // commands. Dispatches read the layout from here when they are encoded, so SetPipeline
            // and SetBindGroup may come in either order.
            command_buffer_state_.TrackPipeline(pipeline);
            return {};
        },
        "encoding %s.SetPipeline(%s).", this, pipeline);
}

void ComputePassEncoder::APISetBindGroup(uint32_t group_index,
                                         BindGroupBase* group,
                                         size_t dynamic_offset_count,
                                         const uint32_t* dynamic_offsets) {
    uint32_t count = static_cast<uint32_t>(dynamic_offset_count);
    encoding_context_->TryEncode(
        this,
        [&](CommandAllocator* allocator) -> MaybeError {
            if (IsValidationEnabled()) {
                VORN_INVALID_IF(dynamic_offset_count > UINT32_MAX,
                                "The number of dynamic offsets (%u) is too large.",
                                dynamic_offset_count);
                VORN_TRY(ValidateSetBindGroup(group_index, group, count, dynamic_offsets));
            } else {
                // With validation off, the index, the group object and the offsets pointer are
                // still checked, as all of them are used below.
                VORN_TRY(ValidateBindGroupIndexAndObject(group_index, group));
                VORN_TRY(ValidateDynamicOffsetsPresent(count, dynamic_offsets));
            }
            // A null group empties the slot and records no command. A later dispatch fails only if
            // its pipeline layout uses that slot.
            if (group == nullptr) {
                command_buffer_state_.ClearBindGroup(group_index);
                return {};
            }
            VORN_TRY(RecordSetBindGroup(allocator, group_index, group, count, dynamic_offsets));
            // Counts the group's resources as referenced by the pass even if no dispatch ever uses
            // the group; the per-dispatch scopes are built separately in RecordDispatchScope.
            usage_tracker_.AddResourcesReferencedByBindGroup(group);
            command_buffer_state_.TrackBindGroup(group_index, group, count, dynamic_offsets);
            return {};
        },
        "encoding %s.SetBindGroup(%u, %s, %u, ...).", this, group_index, group, count);
}

void ComputePassEncoder::APIWriteTimestamp(QuerySetBase* query_set, uint32_t query_index) {
    encoding_context_->TryEncode(
        this,
        [&](CommandAllocator* allocator) -> MaybeError {
            if (IsValidationEnabled()) {
                // Writing a timestamp in the middle of a pass depends on a feature of its own,
                // which is passed in for the check.
                VORN_TRY(ValidateTimestampQuery(GetDevice(), query_set, query_index,
                                                Feature::TimestampQueryInsidePasses));
            } else {
                VORN_TRY(GetDevice()->ValidateObject(query_set));
            }
            VORN_TRY_ALLOCATE_COMMAND(storage, allocator, WriteTimestampCmd,
                                      Command::WriteTimestamp);
            new (storage) WriteTimestampCmd{query_set, query_index};
            // Written queries are reported to the command encoder, not to this pass's usage
            // tracker, so the record outlives the pass. It happens only after the command has been
            // stored.
            command_encoder_->TrackQueryAvailability(query_set, query_index);
            return {};
        },
        "encoding %s.WriteTimestamp(%s, %u).", this, query_set, query_index);
}

}  // namespace vorn::native
