// Compute pass encoders: pipelines, bind groups, dispatches and timestamps of one compute pass.

#include "vorn/native/compute_pass_encoder.h"

#include <utility>
#include <vector>

#include "vorn/native/bind_group.h"
#include "vorn/native/bind_group_layout.h"
#include "vorn/native/binding_info.h"
#include "vorn/native/buffer.h"
#include "vorn/native/command_encoder.h"
#include "vorn/native/command_validation.h"
#include "vorn/native/commands.h"
#include "vorn/native/compute_pipeline.h"
#include "vorn/native/device.h"
#include "vorn/native/encoding_context.h"
#include "vorn/native/formatters.h"
#include "vorn/native/internal_pipeline_store.h"
#include "vorn/native/pipeline_layout.h"
#include "vorn/native/query_set.h"
#include "vorn/native/scratch_buffer.h"
#include "vorn/native/shader_module.h"
#include "vorn/native/utils/wgpu_helpers.h"

namespace vorn::native {

namespace {

// The three workgroup counts of an indirect dispatch.
constexpr uint64_t kDispatchIndirectSize = 3 * sizeof(uint32_t);

// Copies the three counts of one indirect dispatch from the caller's buffer; when validating, a
// count above the limit becomes 0, so that dimension runs no workgroup; when duplicating, a second
// copy follows the first.
constexpr char kIndirectDispatchValidationShader[] = R"(
struct UniformParams {
    maxComputeWorkgroupsPerDimension: u32,
    clientOffsetInU32: u32,
    enableValidation: u32,
    duplicateNumWorkgroups: u32,
}

struct IndirectParams {
    data: array<u32>,
}

@group(0) @binding(0) var<uniform> params: UniformParams;
@group(0) @binding(1) var<storage, read_write> clientParams: IndirectParams;
@group(0) @binding(2) var<storage, read_write> validatedParams: IndirectParams;

@compute @workgroup_size(1, 1, 1)
fn main() {
    for (var i = 0u; i < 3u; i = i + 1u) {
        var numWorkgroups = clientParams.data[params.clientOffsetInU32 + i];
        if (params.enableValidation > 0u &&
            numWorkgroups > params.maxComputeWorkgroupsPerDimension) {
            numWorkgroups = 0u;
        }
        validatedParams.data[i] = numWorkgroups;
        if (params.duplicateNumWorkgroups > 0u) {
            validatedParams.data[i + 3u] = numWorkgroups;
        }
    }
}
)";

}  // namespace

ComputePassEncoder::ComputePassEncoder(DeviceBase* device,
                                       const WGPUComputePassDescriptor* descriptor,
                                       CommandEncoder* command_encoder,
                                       EncodingContext* encoding_context)
    : ProgrammableEncoder(device, descriptor->label, encoding_context),
      command_encoder_(command_encoder) {
    TrackInDevice();
}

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

void ComputePassEncoder::DestroyImpl() {
    encoding_context_->EnsurePassExited(this);
}

void ComputePassEncoder::APIEnd() {
    if (ended_ && IsValidationEnabled()) {
        auto lock = encoding_context_->LockDevice();
        GetDevice()->HandleError(VORN_VALIDATION_ERROR("%s was already ended.", this));
        return;
    }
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
    if (recorded) {
        encoding_context_->ExitComputePass(this, usage_tracker_.AcquireResourceUsage());
    }
}

MaybeError ComputePassEncoder::ValidateDispatchState() const {
    VORN_INVALID_IF(!command_buffer_state_.HasPipeline(), "No pipeline set.");
    const BindGroupMask& mask =
        command_buffer_state_.GetPipelineLayout()->GetBindGroupLayoutsMask();
    for (uint32_t index = 0; index < kMaxBindGroups; ++index) {
        VORN_INVALID_IF(mask[index] && command_buffer_state_.GetBindGroup(index) == nullptr,
                        "No bind group set at group index %u.", index);
    }
    return {};
}

void ComputePassEncoder::RecordDispatchScope(SyncScopeUsageTracker scope) {
    const BindGroupMask& mask =
        command_buffer_state_.GetPipelineLayout()->GetBindGroupLayoutsMask();
    for (uint32_t index = 0; index < kMaxBindGroups; ++index) {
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
                if (x == 0 || y == 0 || z == 0) {
                    device->EmitWarningOnce(absl::StrFormat(
                        "Calling %s.DispatchWorkgroups with a workgroup count of 0 is unusual.",
                        this));
                }
                VORN_TRY(command_buffer_state_.ValidateForDispatch());
                uint32_t max = device->GetLimits().v1.maxComputeWorkgroupsPerDimension;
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
                VORN_TRY(ValidateDispatchState());
            }
            VORN_TRY_ALLOCATE_COMMAND(storage, allocator, DispatchCmd, Command::Dispatch);
            new (storage) DispatchCmd{x, y, z};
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
            scope.BufferUsedAs(indirect_buffer, WGPUBufferUsage_Indirect);
            usage_tracker_.AddReferencedBuffer(indirect_buffer);
            VORN_TRY_ASSIGN(auto transformed,
                            TransformIndirectDispatchBuffer(indirect_buffer, indirect_offset));
            auto& [buffer, offset] = transformed;
            if (buffer.Get() != indirect_buffer) {
                scope.BufferUsedAs(buffer.Get(), WGPUBufferUsage_Indirect);
                usage_tracker_.AddReferencedBuffer(buffer.Get());
            }
            VORN_TRY_ALLOCATE_COMMAND(storage, allocator, DispatchIndirectCmd,
                                      Command::DispatchIndirect);
            new (storage) DispatchIndirectCmd{std::move(buffer), offset};
            RecordDispatchScope(std::move(scope));
            return {};
        },
        "encoding %s.DispatchWorkgroupsIndirect(%s, %u).", this, indirect_buffer, indirect_offset);
}

ResultOrError<Ref<ComputePipelineBase>> GetOrCreateIndirectDispatchValidationPipeline(
    DeviceBase* device) {
    InternalPipelineStore* store = device->GetInternalPipelineStore();
    if (store->dispatchIndirectValidationPipeline != nullptr) {
        return store->dispatchIndirectValidationPipeline;
    }
    VORN_TRY_ASSIGN(Ref<ShaderModuleBase> module,
                    utils::CreateShaderModule(device, kIndirectDispatchValidationShader));
    VORN_TRY_ASSIGN(
        Ref<BindGroupLayoutBase> bind_group_layout,
        utils::MakeBindGroupLayout(device,
                                   {
                                       {0, WGPUShaderStage_Compute, WGPUBufferBindingType_Uniform},
                                       {1, WGPUShaderStage_Compute, kInternalStorageBufferBinding},
                                       {2, WGPUShaderStage_Compute, WGPUBufferBindingType_Storage},
                                   },
                                   /*allow_internal_binding_types=*/true));
    VORN_TRY_ASSIGN(Ref<PipelineLayoutBase> pipeline_layout,
                    utils::MakeBasicPipelineLayout(device, bind_group_layout));
    WGPUComputePipelineDescriptor descriptor = {};
    descriptor.layout = reinterpret_cast<WGPUPipelineLayout>(pipeline_layout.Get());
    descriptor.compute.module = reinterpret_cast<WGPUShaderModule>(module.Get());
    descriptor.compute.entryPoint = "main";
    VORN_TRY_ASSIGN(store->dispatchIndirectValidationPipeline,
                    device->CreateComputePipeline(&descriptor));
    return store->dispatchIndirectValidationPipeline;
}

ResultOrError<std::pair<Ref<BufferBase>, uint64_t>>
ComputePassEncoder::TransformIndirectDispatchBuffer(Ref<BufferBase> indirect_buffer,
                                                    uint64_t indirect_offset) {
    DeviceBase* device = GetDevice();
    auto lock = encoding_context_->LockDevice();
    const auto* pipeline =
        static_cast<const ComputePipelineBase*>(command_buffer_state_.GetPipeline());
    const bool duplicate = device->NeedsNumWorkgroupsCopyForDispatchIndirect(pipeline);
    const bool validate = IsValidationEnabled();
    if (!duplicate && !validate) {
        return std::make_pair(std::move(indirect_buffer), indirect_offset);
    }
    // The internal dispatch replaces the caller's pipeline and group 0; they are put back after.
    const CommandBufferStateTracker saved_state = command_buffer_state_;

    VORN_TRY_ASSIGN(Ref<ComputePipelineBase> validation_pipeline,
                    GetOrCreateIndirectDispatchValidationPipeline(device));
    VORN_TRY_ASSIGN(Ref<BindGroupLayoutBase> layout, validation_pipeline->GetBindGroupLayout(0));

    const auto& limits = device->GetLimits().v1;
    const uint64_t client_offset = indirect_offset % limits.minStorageBufferOffsetAlignment;
    VORN_TRY_ASSIGN(Ref<BufferBase> uniform, utils::CreateBufferFromData<uint32_t>(
                                                 device, WGPUBufferUsage_Uniform,
                                                 {limits.maxComputeWorkgroupsPerDimension,
                                                  static_cast<uint32_t>(client_offset / 4),
                                                  validate ? 1u : 0u, duplicate ? 1u : 0u}));

    const uint64_t validated_size = duplicate ? 2 * kDispatchIndirectSize : kDispatchIndirectSize;
    ScratchBuffer& scratch = device->GetInternalPipelineStore()->scratchIndirectStorage;
    VORN_TRY(scratch.EnsureCapacity(validated_size));
    Ref<BufferBase> validated(scratch.GetBuffer());

    VORN_TRY_ASSIGN(Ref<BindGroupBase> bind_group,
                    utils::MakeBindGroup(device, layout,
                                         {
                                             {0, uniform},
                                             {1, indirect_buffer, indirect_offset - client_offset,
                                              client_offset + kDispatchIndirectSize},
                                             {2, validated, 0, validated_size},
                                         },
                                         UsageValidationMode::Internal));

    APISetPipeline(validation_pipeline.Get());
    APISetBindGroup(0, bind_group.Get(), 0, nullptr);
    APIDispatchWorkgroups(1, 1, 1);

    if (saved_state.HasPipeline()) {
        APISetPipeline(static_cast<ComputePipelineBase*>(saved_state.GetPipeline()));
    }
    for (uint32_t index = 0; index < kMaxBindGroups; ++index) {
        if (BindGroupBase* group = saved_state.GetBindGroup(index)) {
            const std::vector<uint32_t>& offsets = saved_state.GetDynamicOffsets(index);
            APISetBindGroup(index, group, offsets.size(),
                            offsets.empty() ? nullptr : offsets.data());
        }
    }
    command_buffer_state_ = saved_state;
    return std::make_pair(std::move(validated), uint64_t{0});
}

void ComputePassEncoder::APISetPipeline(ComputePipelineBase* pipeline) {
    encoding_context_->TryEncode(
        this,
        [&](CommandAllocator* allocator) -> MaybeError {
            VORN_TRY(GetDevice()->ValidateObject(pipeline));
            VORN_TRY_ALLOCATE_COMMAND(storage, allocator, SetComputePipelineCmd,
                                      Command::SetComputePipeline);
            new (storage) SetComputePipelineCmd{allocator->ReferenceForRecord(pipeline)};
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
                VORN_TRY(ValidateBindGroupIndexAndObject(group_index, group));
                VORN_TRY(ValidateDynamicOffsetsPresent(count, dynamic_offsets));
            }
            if (group == nullptr) {
                command_buffer_state_.ClearBindGroup(group_index);
                return {};
            }
            VORN_TRY(RecordSetBindGroup(allocator, group_index, group, count, dynamic_offsets));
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
                VORN_TRY(ValidateTimestampQuery(GetDevice(), query_set, query_index,
                                                Feature::TimestampQueryInsidePasses));
            } else {
                VORN_TRY(GetDevice()->ValidateObject(query_set));
            }
            VORN_TRY_ALLOCATE_COMMAND(storage, allocator, WriteTimestampCmd,
                                      Command::WriteTimestamp);
            new (storage) WriteTimestampCmd{query_set, query_index};
            command_encoder_->TrackQueryAvailability(query_set, query_index);
            return {};
        },
        "encoding %s.WriteTimestamp(%s, %u).", this, query_set, query_index);
}

}  // namespace vorn::native
