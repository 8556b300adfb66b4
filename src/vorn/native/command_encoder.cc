// Command encoders, which finish into command buffers.

#include "vorn/native/command_encoder.h"

#include "vorn/native/chain_utils_autogen.h"
#include "vorn/native/command_buffer.h"
#include "vorn/native/compute_pass_encoder.h"
#include "vorn/native/device.h"
#include "vorn/native/formatters.h"
#include "vorn/native/render_pass_encoder.h"

namespace vorn::native {

MaybeError ValidateCommandEncoderDescriptor(const DeviceBase* device,
                                            const WGPUCommandEncoderDescriptor* descriptor) {
    VORN_TRY(ValidateAndUnpackChain(descriptor));
    return {};
}

CommandEncoder::CommandEncoder(DeviceBase* device, const WGPUCommandEncoderDescriptor* descriptor)
    : ApiObjectBase(device, descriptor != nullptr ? descriptor->label : nullptr) {
    TrackInDevice();
}

CommandEncoder::CommandEncoder(DeviceBase* device, ErrorTag tag, const char* label)
    : ApiObjectBase(device, tag, label) {}

CommandEncoder::~CommandEncoder() = default;

Ref<CommandEncoder> CommandEncoder::Create(DeviceBase* device,
                                           const WGPUCommandEncoderDescriptor* descriptor) {
    return AcquireRef(new CommandEncoder(device, descriptor));
}

Ref<CommandEncoder> CommandEncoder::MakeError(DeviceBase* device, const char* label) {
    return AcquireRef(new CommandEncoder(device, kError, label));
}

ObjectType CommandEncoder::GetType() const {
    return ObjectType::CommandEncoder;
}

void CommandEncoder::DestroyImpl() {}

void CommandEncoder::ReportNotImplemented(const char* entry_point) {
    if (!IsError()) {
        GetDevice()->ConsumeError(VORN_NOT_IMPLEMENTED_ERROR(entry_point));
    }
}

ComputePassEncoder* CommandEncoder::APIBeginComputePass(
    const WGPUComputePassDescriptor* descriptor) {
    ReportNotImplemented("wgpuCommandEncoderBeginComputePass");
    return ComputePassEncoder::MakeError(GetDevice(),
                                         descriptor != nullptr ? descriptor->label : nullptr)
        .Detach();
}

RenderPassEncoder* CommandEncoder::APIBeginRenderPass(const WGPURenderPassDescriptor* descriptor) {
    ReportNotImplemented("wgpuCommandEncoderBeginRenderPass");
    return RenderPassEncoder::MakeError(GetDevice(),
                                        descriptor != nullptr ? descriptor->label : nullptr)
        .Detach();
}

void CommandEncoder::APIClearBuffer(BufferBase* buffer, uint64_t offset, uint64_t size) {
    ReportNotImplemented("wgpuCommandEncoderClearBuffer");
}

void CommandEncoder::APICopyBufferToBuffer(BufferBase* source,
                                           uint64_t source_offset,
                                           BufferBase* destination,
                                           uint64_t destination_offset,
                                           uint64_t size) {
    ReportNotImplemented("wgpuCommandEncoderCopyBufferToBuffer");
}

void CommandEncoder::APICopyBufferToTexture(const WGPUImageCopyBuffer* source,
                                            const WGPUImageCopyTexture* destination,
                                            const WGPUExtent3D* copy_size) {
    ReportNotImplemented("wgpuCommandEncoderCopyBufferToTexture");
}

void CommandEncoder::APICopyTextureToBuffer(const WGPUImageCopyTexture* source,
                                            const WGPUImageCopyBuffer* destination,
                                            const WGPUExtent3D* copy_size) {
    ReportNotImplemented("wgpuCommandEncoderCopyTextureToBuffer");
}

void CommandEncoder::APICopyTextureToTexture(const WGPUImageCopyTexture* source,
                                             const WGPUImageCopyTexture* destination,
                                             const WGPUExtent3D* copy_size) {
    ReportNotImplemented("wgpuCommandEncoderCopyTextureToTexture");
}

CommandBufferBase* CommandEncoder::APIFinish(const WGPUCommandBufferDescriptor* descriptor) {
    DeviceBase* device = GetDevice();
    const char* label = descriptor != nullptr ? descriptor->label : nullptr;
    auto finish = [&]() -> ResultOrError<Ref<CommandBufferBase>> {
        VORN_TRY(device->ValidateIsAlive());
        VORN_TRY(device->ValidateObject(this));
        VORN_INVALID_IF(!IsAlive(), "%s was already finished.", this);
        VORN_TRY(ValidateAndUnpackChain(descriptor));
        return device->CreateCommandBuffer(this, descriptor);
    };
    Ref<CommandBufferBase> command_buffer;
    if (device->ConsumedError(finish(), &command_buffer, InternalErrorType::None,
                              "calling %s.Finish(%s).", this, descriptor)) {
        return CommandBufferBase::MakeError(device, label).Detach();
    }
    // An encoder finishes once.
    Destroy();
    return command_buffer.Detach();
}

void CommandEncoder::APIInjectValidationError(const char* message) {
    GetDevice()->ConsumeError(VORN_VALIDATION_ERROR("%s", message != nullptr ? message : ""));
}

void CommandEncoder::APIInsertDebugMarker(const char* marker_label) {}

void CommandEncoder::APIPopDebugGroup() {}

void CommandEncoder::APIPushDebugGroup(const char* group_label) {}

void CommandEncoder::APIResolveQuerySet(QuerySetBase* query_set,
                                        uint32_t first_query,
                                        uint32_t query_count,
                                        BufferBase* destination,
                                        uint64_t destination_offset) {
    ReportNotImplemented("wgpuCommandEncoderResolveQuerySet");
}

void CommandEncoder::APIWriteBuffer(BufferBase* buffer,
                                    uint64_t buffer_offset,
                                    const uint8_t* data,
                                    uint64_t size) {
    ReportNotImplemented("wgpuCommandEncoderWriteBuffer");
}

void CommandEncoder::APIWriteTimestamp(QuerySetBase* query_set, uint32_t query_index) {
    ReportNotImplemented("wgpuCommandEncoderWriteTimestamp");
}

}  // namespace vorn::native
