// CommandBuffer: the recording of a frontend command buffer into a Direct3D 12 command list.

#include "vorn/native/d3d12/command_buffer_d3d12.h"

#include <cstring>

#include "vorn/native/commands.h"
#include "vorn/native/d3d12/buffer_d3d12.h"
#include "vorn/native/d3d12/command_recording_context.h"
#include "vorn/native/d3d12/device_d3d12.h"
#include "vorn/native/dynamic_uploader.h"

namespace vorn::native::d3d12 {
namespace {

Buffer* ToD3D12(BufferBase* buffer) {
    return static_cast<Buffer*>(buffer);
}

}  // namespace

Ref<CommandBuffer> CommandBuffer::Create(CommandEncoder* encoder,
                                         const WGPUCommandBufferDescriptor* descriptor) {
    return AcquireRef(new CommandBuffer(encoder, descriptor));
}

CommandBuffer::CommandBuffer(CommandEncoder* encoder, const WGPUCommandBufferDescriptor* descriptor)
    : CommandBufferBase(encoder, descriptor) {}

MaybeError CommandBuffer::RecordCommands(CommandRecordingContext* context) {
    auto* device = static_cast<Device*>(GetDevice());
    ID3D12GraphicsCommandList* list = context->GetCommandList();
    CommandIterator* commands = GetCommands();
    Command type;
    while (commands->NextCommandId(&type)) {
        switch (type) {
            case Command::ClearBuffer: {
                auto* cmd = commands->NextCommand<ClearBufferCmd>();
                if (cmd->size == 0) {
                    break;
                }
                Buffer* buffer = ToD3D12(cmd->buffer.Get());
                VORN_TRY_ASSIGN(bool cleared, buffer->EnsureDataInitializedAsDestination(
                                                  context, cmd->offset, cmd->size));
                if (!cleared) {
                    VORN_TRY(buffer->ClearBuffer(context, 0, cmd->offset, cmd->size));
                }
                break;
            }
            case Command::CopyBufferToBuffer: {
                auto* cmd = commands->NextCommand<CopyBufferToBufferCmd>();
                if (cmd->size == 0) {
                    break;
                }
                Buffer* source = ToD3D12(cmd->source.Get());
                Buffer* destination = ToD3D12(cmd->destination.Get());
                VORN_TRY(source->EnsureDataInitialized(context));
                VORN_TRY_ASSIGN(bool cleared, destination->EnsureDataInitializedAsDestination(
                                                  context, cmd->destinationOffset, cmd->size));
                (void)cleared;
                source->TrackUsageAndTransitionNow(context, WGPUBufferUsage_CopySrc);
                destination->TrackUsageAndTransitionNow(context, WGPUBufferUsage_CopyDst);
                list->CopyBufferRegion(destination->GetD3D12Resource(), cmd->destinationOffset,
                                       source->GetD3D12Resource(), cmd->sourceOffset, cmd->size);
                break;
            }
            case Command::WriteBuffer: {
                auto* cmd = commands->NextCommand<WriteBufferCmd>();
                const uint8_t* data = commands->NextData<uint8_t>(cmd->size);
                if (cmd->size == 0) {
                    break;
                }
                Buffer* destination = ToD3D12(cmd->buffer.Get());
                VORN_TRY_ASSIGN(UploadAllocation upload,
                                device->GetDynamicUploader()->Allocate(
                                    cmd->size, device->GetPendingCommandSerial(), 4));
                std::memcpy(upload.mappedPointer, data, static_cast<size_t>(cmd->size));
                VORN_TRY_ASSIGN(bool cleared, destination->EnsureDataInitializedAsDestination(
                                                  context, cmd->offset, cmd->size));
                (void)cleared;
                auto* staging = ToD3D12(upload.stagingBuffer);
                staging->TrackUsageAndTransitionNow(context, WGPUBufferUsage_CopySrc);
                destination->TrackUsageAndTransitionNow(context, WGPUBufferUsage_CopyDst);
                list->CopyBufferRegion(destination->GetD3D12Resource(), cmd->offset,
                                       staging->GetD3D12Resource(), upload.startOffset, cmd->size);
                break;
            }
            case Command::InsertDebugMarker:
            case Command::PopDebugGroup:
            case Command::PushDebugGroup:
                SkipCommand(commands, type);
                break;
            default:
                SkipCommand(commands, type);
                return VORN_NOT_IMPLEMENTED_ERROR("Recording this command on Direct3D 12");
        }
    }
    return {};
}

}  // namespace vorn::native::d3d12
