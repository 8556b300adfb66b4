// What render pass encoders and render bundle encoders share: draws and the state they use.

#include "vorn/native/render_encoder_base.h"

#include <utility>

#include "vorn/native/attachment_state.h"
#include "vorn/native/bind_group.h"
#include "vorn/native/buffer.h"
#include "vorn/native/command_validation.h"
#include "vorn/native/commands.h"
#include "vorn/native/device.h"
#include "vorn/native/encoding_context.h"
#include "vorn/native/formatters.h"
#include "vorn/native/render_pipeline.h"
#include "vorn/native/validation_utils_autogen.h"
#include "webgpu/webgpu_cpp.h"

namespace vorn::native {

namespace {

constexpr uint64_t kDrawIndirectSize = 4 * sizeof(uint32_t);
constexpr uint64_t kDrawIndexedIndirectSize = 5 * sizeof(uint32_t);

// What remains of the buffer after the offset, for a whole-size range; 0 past its end, where
// only skipped validation lets an offset go.
uint64_t RemainingSize(const BufferBase* buffer, uint64_t offset) {
    uint64_t size = buffer->GetSize();
    return offset <= size ? size - offset : 0;
}

}  // namespace

RenderEncoderBase::RenderEncoderBase(DeviceBase* device,
                                     const char* label,
                                     EncodingContext* encoding_context,
                                     Ref<AttachmentState> attachment_state,
                                     bool depth_read_only,
                                     bool stencil_read_only)
    : ProgrammableEncoder(device, label, encoding_context),
      indirect_draw_metadata_(device->GetLimits()),
      attachment_state_(std::move(attachment_state)),
      disable_base_vertex_(device->IsToggleEnabled(Toggle::DisableBaseVertex)),
      disable_base_instance_(device->IsToggleEnabled(Toggle::DisableBaseInstance)),
      compatibility_mode_(device->IsCompatibilityMode()),
      depth_read_only_(depth_read_only),
      stencil_read_only_(stencil_read_only) {}

RenderEncoderBase::RenderEncoderBase(DeviceBase* device,
                                     EncodingContext* encoding_context,
                                     ErrorTag tag,
                                     const char* label)
    : ProgrammableEncoder(device, encoding_context, tag, label),
      indirect_draw_metadata_(device->GetLimits()),
      disable_base_vertex_(device->IsToggleEnabled(Toggle::DisableBaseVertex)),
      disable_base_instance_(device->IsToggleEnabled(Toggle::DisableBaseInstance)),
      compatibility_mode_(device->IsCompatibilityMode()) {}

RenderEncoderBase::~RenderEncoderBase() = default;

void RenderEncoderBase::DestroyImpl() {
    attachment_state_ = nullptr;
}

Ref<AttachmentState> RenderEncoderBase::AcquireAttachmentState() {
    return std::move(attachment_state_);
}

MaybeError RenderEncoderBase::ValidateDrawState(bool indexed) const {
    VORN_INVALID_IF(!command_buffer_state_.HasPipeline(), "No pipeline set.");
    return {};
}

inline bool RenderEncoderBase::TryDrawWithCheckedState(uint32_t vertex_count,
                                                       uint32_t instance_count,
                                                       uint32_t first_vertex,
                                                       uint32_t first_instance) {
    if (!encoding_context_->IsCurrentEncoder(this)) {
        return false;
    }
    if (IsValidationEnabled()) {
        // Counts of 0 warn; base instances and compatibility mode have rules of their own.
        if (vertex_count == 0 || instance_count == 0 || compatibility_mode_ ||
            (disable_base_instance_ && first_instance != 0) ||
            !command_buffer_state_.IsReadyForDrawWithoutRangeChecks()) {
            return false;
        }
    } else if (!command_buffer_state_.HasPipeline()) {
        return false;
    }
    DrawCmd* storage = encoding_context_->GetPendingCommands()->Allocate<DrawCmd>(Command::Draw);
    if (storage == nullptr) [[unlikely]] {
        return false;
    }
    new (storage) DrawCmd{vertex_count, instance_count, first_vertex, first_instance};
    ++draw_count_;
    return true;
}

void RenderEncoderBase::APIDraw(uint32_t vertex_count,
                                uint32_t instance_count,
                                uint32_t first_vertex,
                                uint32_t first_instance) {
    if (TryDrawWithCheckedState(vertex_count, instance_count, first_vertex, first_instance))
        [[likely]] {
        return;
    }
    EncodeDraw(vertex_count, instance_count, first_vertex, first_instance);
}

void RenderEncoderBase::EncodeDraw(uint32_t vertex_count,
                                   uint32_t instance_count,
                                   uint32_t first_vertex,
                                   uint32_t first_instance) {
    encoding_context_->TryEncode(
        this,
        [&](CommandAllocator* allocator) -> MaybeError {
            if (IsValidationEnabled()) {
                if (vertex_count == 0) [[unlikely]] {
                    GetDevice()->EmitWarningOnce(absl::StrFormat(
                        "Calling %s.Draw with a vertex count of 0 is unusual.", this));
                }
                if (instance_count == 0) [[unlikely]] {
                    GetDevice()->EmitWarningOnce(absl::StrFormat(
                        "Calling %s.Draw with an instance count of 0 is unusual.", this));
                }
                VORN_TRY(command_buffer_state_.ValidateForDraw());
                if (compatibility_mode_) {
                    VORN_TRY(command_buffer_state_.ValidateNoDifferentTextureViewsOnSameTexture());
                }
                VORN_INVALID_IF(disable_base_instance_ && first_instance != 0,
                                "First instance (%u) must be zero.", first_instance);
                VORN_TRY(command_buffer_state_.ValidateBufferInRangeForVertexBuffer(vertex_count,
                                                                                    first_vertex));
                VORN_TRY(command_buffer_state_.ValidateBufferInRangeForInstanceBuffer(
                    instance_count, first_instance));
            } else {
                VORN_TRY(ValidateDrawState(false));
            }
            VORN_TRY_ALLOCATE_COMMAND(storage, allocator, DrawCmd, Command::Draw);
            new (storage) DrawCmd{vertex_count, instance_count, first_vertex, first_instance};
            ++draw_count_;
            return {};
        },
        "encoding %s.Draw(%u, %u, %u, %u).", this, vertex_count, instance_count, first_vertex,
        first_instance);
}

void RenderEncoderBase::APIDrawIndexed(uint32_t index_count,
                                       uint32_t instance_count,
                                       uint32_t first_index,
                                       int32_t base_vertex,
                                       uint32_t first_instance) {
    encoding_context_->TryEncode(
        this,
        [&](CommandAllocator* allocator) -> MaybeError {
            if (IsValidationEnabled()) {
                if (index_count == 0) [[unlikely]] {
                    GetDevice()->EmitWarningOnce(absl::StrFormat(
                        "Calling %s.Draw with an index count of 0 is unusual.", this));
                }
                if (instance_count == 0) [[unlikely]] {
                    GetDevice()->EmitWarningOnce(absl::StrFormat(
                        "Calling %s.Draw with an instance count of 0 is unusual.", this));
                }
                VORN_TRY(command_buffer_state_.ValidateForDrawIndexed());
                if (compatibility_mode_) {
                    VORN_TRY(command_buffer_state_.ValidateNoDifferentTextureViewsOnSameTexture());
                }
                VORN_INVALID_IF(disable_base_instance_ && first_instance != 0,
                                "First instance (%u) must be zero.", first_instance);
                VORN_INVALID_IF(disable_base_vertex_ && base_vertex != 0,
                                "Base vertex (%u) must be zero.", base_vertex);
                VORN_TRY(
                    command_buffer_state_.ValidateIndexBufferInRange(index_count, first_index));
                VORN_TRY(command_buffer_state_.ValidateBufferInRangeForInstanceBuffer(
                    instance_count, first_instance));
            } else {
                VORN_TRY(ValidateDrawState(true));
            }
            VORN_TRY_ALLOCATE_COMMAND(storage, allocator, DrawIndexedCmd, Command::DrawIndexed);
            new (storage) DrawIndexedCmd{index_count, instance_count, first_index, base_vertex,
                                         first_instance};
            ++draw_count_;
            return {};
        },
        "encoding %s.DrawIndexed(%u, %u, %u, %i, %u).", this, index_count, instance_count,
        first_index, base_vertex, first_instance);
}

void RenderEncoderBase::APIDrawIndirect(BufferBase* indirect_buffer, uint64_t indirect_offset) {
    encoding_context_->TryEncode(
        this,
        [&](CommandAllocator* allocator) -> MaybeError {
            DeviceBase* device = GetDevice();
            VORN_TRY(device->ValidateObject(indirect_buffer));
            if (IsValidationEnabled()) {
                VORN_TRY(ValidateCanUseAs(indirect_buffer, WGPUBufferUsage_Indirect));
                VORN_TRY(command_buffer_state_.ValidateForDraw());
                if (compatibility_mode_) {
                    VORN_TRY(command_buffer_state_.ValidateNoDifferentTextureViewsOnSameTexture());
                }
                VORN_INVALID_IF(indirect_offset % 4 != 0,
                                "Indirect offset (%u) is not a multiple of 4.", indirect_offset);
                uint64_t size = indirect_buffer->GetSize();
                VORN_INVALID_IF(
                    indirect_offset >= size || size - indirect_offset < kDrawIndirectSize,
                    "Indirect offset (%u) is out of bounds of indirect buffer %s size (%u).",
                    indirect_offset, indirect_buffer, size);
            } else {
                VORN_TRY(ValidateDrawState(false));
            }
            VORN_TRY_ALLOCATE_COMMAND(storage, allocator, DrawIndirectCmd, Command::DrawIndirect);
            bool duplicate = device->NeedsDrawParametersCopyForDrawIndirect(
                command_buffer_state_.GetRenderPipeline());
            if (duplicate || IsValidationEnabled()) {
                auto* cmd = new (storage) DrawIndirectCmd{nullptr, 0};
                indirect_draw_metadata_.RecordIndirectDraw(indirect_buffer, indirect_offset,
                                                           duplicate, cmd);
            } else {
                new (storage) DrawIndirectCmd{indirect_buffer, indirect_offset};
            }
            usage_tracker_.BufferUsedAs(indirect_buffer, WGPUBufferUsage_Indirect);
            ++draw_count_;
            return {};
        },
        "encoding %s.DrawIndirect(%s, %u).", this, indirect_buffer, indirect_offset);
}

void RenderEncoderBase::APIDrawIndexedIndirect(BufferBase* indirect_buffer,
                                               uint64_t indirect_offset) {
    encoding_context_->TryEncode(
        this,
        [&](CommandAllocator* allocator) -> MaybeError {
            DeviceBase* device = GetDevice();
            VORN_TRY(device->ValidateObject(indirect_buffer));
            if (IsValidationEnabled()) {
                VORN_TRY(ValidateCanUseAs(indirect_buffer, WGPUBufferUsage_Indirect));
                VORN_TRY(command_buffer_state_.ValidateForDrawIndexed());
                if (compatibility_mode_) {
                    VORN_TRY(command_buffer_state_.ValidateNoDifferentTextureViewsOnSameTexture());
                }
                VORN_INVALID_IF(indirect_offset % 4 != 0,
                                "Indirect offset (%u) is not a multiple of 4.", indirect_offset);
                uint64_t size = indirect_buffer->GetSize();
                VORN_INVALID_IF(
                    indirect_offset >= size || size - indirect_offset < kDrawIndexedIndirectSize,
                    "Indirect offset (%u) is out of bounds of indirect buffer %s size (%u).",
                    indirect_offset, indirect_buffer, size);
            } else {
                VORN_TRY(ValidateDrawState(true));
            }
            VORN_TRY_ALLOCATE_COMMAND(storage, allocator, DrawIndexedIndirectCmd,
                                      Command::DrawIndexedIndirect);
            bool duplicate = device->NeedsDrawParametersCopyForDrawIndirect(
                command_buffer_state_.GetRenderPipeline());
            if (duplicate || IsValidationEnabled()) {
                auto* cmd = new (storage) DrawIndexedIndirectCmd{nullptr, 0};
                indirect_draw_metadata_.RecordIndexedIndirectDraw(
                    command_buffer_state_.GetIndexFormat(),
                    command_buffer_state_.GetIndexBufferSize(), indirect_buffer, indirect_offset,
                    duplicate, cmd);
            } else {
                new (storage) DrawIndexedIndirectCmd{indirect_buffer, indirect_offset};
            }
            usage_tracker_.BufferUsedAs(indirect_buffer, WGPUBufferUsage_Indirect);
            ++draw_count_;
            return {};
        },
        "encoding %s.DrawIndexedIndirect(%s, %u).", this, indirect_buffer, indirect_offset);
}

MaybeError RenderEncoderBase::ValidateSetPipeline(RenderPipelineBase* pipeline) const {
    VORN_TRY(GetDevice()->ValidateObject(pipeline));
    if (IsValidationEnabled()) {
        AttachmentState* state = attachment_state_.Get();
        VORN_INVALID_IF(pipeline->GetAttachmentState() != state,
                        "Attachment state of %s is not compatible with %s.\n%s expects an "
                        "attachment state of %s.\n%s has an attachment state of %s.",
                        pipeline, this, this, state, pipeline, pipeline->GetAttachmentState());
        VORN_INVALID_IF(pipeline->IsDepthWriting() && depth_read_only_,
                        "%s writes depth while %s's depthReadOnly is true", pipeline, this);
        VORN_INVALID_IF(pipeline->IsStencilWriting() && stencil_read_only_,
                        "%s writes stencil while %s's stencilReadOnly is true", pipeline, this);
    }
    return {};
}

inline bool RenderEncoderBase::TrySetSamePipeline(RenderPipelineBase* pipeline) {
    // The pipeline set last passed every check, which depend on nothing but the pipeline and this
    // encoder, and setting it again changes no state.
    if (!encoding_context_->IsCurrentEncoder(this) || pipeline == nullptr ||
        command_buffer_state_.GetPipeline() != pipeline) {
        return false;
    }
    CommandAllocator* allocator = encoding_context_->GetPendingCommands();
    auto* storage = allocator->Allocate<SetRenderPipelineCmd>(Command::SetRenderPipeline);
    if (storage == nullptr) [[unlikely]] {
        return false;
    }
    new (storage) SetRenderPipelineCmd{allocator->ReferenceForRecord(pipeline)};
    return true;
}

void RenderEncoderBase::APISetPipeline(RenderPipelineBase* pipeline) {
    if (TrySetSamePipeline(pipeline)) [[likely]] {
        return;
    }
    EncodeSetPipeline(pipeline);
}

void RenderEncoderBase::EncodeSetPipeline(RenderPipelineBase* pipeline) {
    encoding_context_->TryEncode(
        this,
        [&](CommandAllocator* allocator) -> MaybeError {
            VORN_TRY(ValidateSetPipeline(pipeline));
            VORN_TRY_ALLOCATE_COMMAND(storage, allocator, SetRenderPipelineCmd,
                                      Command::SetRenderPipeline);
            new (storage) SetRenderPipelineCmd{allocator->ReferenceForRecord(pipeline)};
            command_buffer_state_.TrackPipeline(pipeline);
            return {};
        },
        "encoding %s.SetPipeline(%s).", this, pipeline);
}

void RenderEncoderBase::APISetIndexBuffer(BufferBase* buffer,
                                          WGPUIndexFormat format,
                                          uint64_t offset,
                                          uint64_t size) {
    encoding_context_->TryEncode(
        this,
        [&](CommandAllocator* allocator) -> MaybeError {
            VORN_TRY(GetDevice()->ValidateObject(buffer));
            if (IsValidationEnabled()) {
                VORN_TRY(ValidateCanUseAs(buffer, WGPUBufferUsage_Index));
                VORN_TRY(ValidateIndexFormat(format));
                VORN_INVALID_IF(format == WGPUIndexFormat_Undefined,
                                "Index format must be specified");
                uint64_t index_size = IndexFormatSize(format);
                VORN_INVALID_IF(
                    offset % index_size != 0,
                    "Index buffer offset (%u) is not a multiple of the size (%u) of %s.", offset,
                    index_size, static_cast<wgpu::IndexFormat>(format));
                uint64_t buffer_size = buffer->GetSize();
                VORN_INVALID_IF(offset > buffer_size,
                                "Index buffer offset (%u) is larger than the size (%u) of %s.",
                                offset, buffer_size, buffer);
                uint64_t remaining = buffer_size - offset;
                if (size == WGPU_WHOLE_SIZE) {
                    size = remaining;
                } else {
                    VORN_INVALID_IF(
                        size > remaining,
                        "Index buffer range (offset: %u, size: %u) doesn't fit in the size (%u) of "
                        "%s.",
                        offset, size, buffer_size, buffer);
                }
            } else if (size == WGPU_WHOLE_SIZE) {
                size = RemainingSize(buffer, offset);
            }
            VORN_TRY_ALLOCATE_COMMAND(storage, allocator, SetIndexBufferCmd,
                                      Command::SetIndexBuffer);
            new (storage) SetIndexBufferCmd{allocator->ReferenceForRecord(buffer),
                                            static_cast<uint32_t>(format), offset, size};
            command_buffer_state_.TrackIndexBuffer(format, size);
            usage_tracker_.BufferUsedAs(buffer, WGPUBufferUsage_Index);
            return {};
        },
        "encoding %s.SetIndexBuffer(%s, %s, %u, %u).", this, buffer,
        static_cast<wgpu::IndexFormat>(format), offset, size);
}

void RenderEncoderBase::APISetVertexBuffer(uint32_t slot,
                                           BufferBase* buffer,
                                           uint64_t offset,
                                           uint64_t size) {
    encoding_context_->TryEncode(
        this,
        [&](CommandAllocator* allocator) -> MaybeError {
            // The slot indexes fixed arrays: it is checked even when validation is skipped.
            VORN_INVALID_IF(slot >= kMaxVertexBuffers,
                            "Vertex buffer slot (%u) is larger the maximum (%u)", slot,
                            kMaxVertexBuffers - 1);
            if (buffer == nullptr) {
                if (IsValidationEnabled()) {
                    VORN_INVALID_IF(offset != 0, "Offset (%u) must be 0 if buffer is null", offset);
                    VORN_INVALID_IF(size != 0 && size != WGPU_WHOLE_SIZE,
                                    "Size (%u) must be either 0 or wgpu::kWholeSize if buffer is "
                                    "null",
                                    size);
                }
                command_buffer_state_.ClearVertexBuffer(slot);
                return {};
            }
            VORN_TRY(GetDevice()->ValidateObject(buffer));
            if (IsValidationEnabled()) {
                VORN_TRY(ValidateCanUseAs(buffer, WGPUBufferUsage_Vertex));
                VORN_INVALID_IF(offset % 4 != 0, "Vertex buffer offset (%u) is not a multiple of 4",
                                offset);
                uint64_t buffer_size = buffer->GetSize();
                VORN_INVALID_IF(offset > buffer_size,
                                "Vertex buffer offset (%u) is larger than the size (%u) of %s.",
                                offset, buffer_size, buffer);
                uint64_t remaining = buffer_size - offset;
                if (size == WGPU_WHOLE_SIZE) {
                    size = remaining;
                } else {
                    VORN_INVALID_IF(
                        size > remaining,
                        "Vertex buffer range (offset: %u, size: %u) doesn't fit in the size (%u) "
                        "of %s.",
                        offset, size, buffer_size, buffer);
                }
            } else if (size == WGPU_WHOLE_SIZE) {
                size = RemainingSize(buffer, offset);
            }
            VORN_TRY_ALLOCATE_COMMAND(storage, allocator, SetVertexBufferCmd,
                                      Command::SetVertexBuffer);
            new (storage)
                SetVertexBufferCmd{slot, allocator->ReferenceForRecord(buffer), offset, size};
            command_buffer_state_.TrackVertexBuffer(slot, size);
            usage_tracker_.BufferUsedAs(buffer, WGPUBufferUsage_Vertex);
            return {};
        },
        "encoding %s.SetVertexBuffer(%u, %s, %u, %u).", this, slot, buffer, offset, size);
}

inline bool RenderEncoderBase::TrySetSameBindGroup(uint32_t group_index,
                                                   BindGroupBase* group,
                                                   size_t dynamic_offset_count) {
    // The group set at this index last without offsets passed every check, which depend on
    // nothing but the call's arguments, and setting it again changes no state.
    if (!encoding_context_->IsCurrentEncoder(this) || dynamic_offset_count != 0 ||
        !command_buffer_state_.HasBindGroupWithoutOffsets(group_index, group)) {
        return false;
    }
    CommandAllocator* allocator = encoding_context_->GetPendingCommands();
    auto* storage = allocator->Allocate<SetBindGroupCmd>(Command::SetBindGroup);
    if (storage == nullptr) [[unlikely]] {
        return false;
    }
    new (storage) SetBindGroupCmd{group_index, allocator->ReferenceForRecord(group), 0};
    usage_tracker_.AddBindGroup(group);
    return true;
}

void RenderEncoderBase::APISetBindGroup(uint32_t group_index,
                                        BindGroupBase* group,
                                        size_t dynamic_offset_count,
                                        const uint32_t* dynamic_offsets) {
    if (TrySetSameBindGroup(group_index, group, dynamic_offset_count)) [[likely]] {
        return;
    }
    EncodeSetBindGroup(group_index, group, dynamic_offset_count, dynamic_offsets);
}

void RenderEncoderBase::EncodeSetBindGroup(uint32_t group_index,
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
            command_buffer_state_.TrackBindGroup(group_index, group, count, dynamic_offsets);
            usage_tracker_.AddBindGroup(group);
            return {};
        },
        "encoding %s.SetBindGroup(%u, [BindGroup], %u, ...).", this, group_index, count);
}

}  // namespace vorn::native
