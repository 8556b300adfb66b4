// CommandBuffer: the replay of a frontend command buffer on the Direct3D 11 immediate context.

#include "vorn/native/d3d11/command_buffer_d3d11.h"

#include <string>

#include "vorn/native/commands.h"
#include "vorn/native/d3d/string_conversion_d3d.h"
#include "vorn/native/d3d11/buffer_d3d11.h"
#include "vorn/native/d3d11/command_recording_context_d3d11.h"
#include "vorn/native/d3d11/device_d3d11.h"
#include "vorn/native/d3d11/query_set_d3d11.h"
#include "vorn/native/pass_resource_usage.h"

namespace vorn::native::d3d11 {
namespace {

Buffer* ToD3D11(BufferBase* buffer) {
    return static_cast<Buffer*>(buffer);
}

}  // namespace

void HandleDebugCommands(CommandRecordingContext* context,
                         CommandIterator* commands,
                         Command type) {
    ID3DUserDefinedAnnotation* annotation = context->GetD3DUserDefinedAnnotation();
    switch (type) {
        case Command::InsertDebugMarker:
        case Command::PushDebugGroup: {
            // Both records hold only the label's length.
            auto* cmd = commands->NextCommand<InsertDebugMarkerCmd>();
            const char* label = commands->NextData<char>(cmd->length + 1);
            ResultOrError<std::wstring> wide =
                d3d::ConvertStringToWstring(std::string_view(label, cmd->length));
            std::wstring text = wide.IsSuccess() ? wide.TakeValue() : std::wstring();
            if (type == Command::PushDebugGroup) {
                annotation->BeginEvent(text.c_str());
            } else {
                annotation->SetMarker(text.c_str());
            }
            break;
        }
        case Command::PopDebugGroup:
            commands->NextCommand<PopDebugGroupCmd>();
            annotation->EndEvent();
            break;
        default:
            SkipCommand(commands, type);
            break;
    }
}

Ref<CommandBuffer> CommandBuffer::Create(CommandEncoder* encoder,
                                         const WGPUCommandBufferDescriptor* descriptor) {
    return AcquireRef(new CommandBuffer(encoder, descriptor));
}

CommandBuffer::CommandBuffer(CommandEncoder* encoder, const WGPUCommandBufferDescriptor* descriptor)
    : CommandBufferBase(encoder, descriptor) {}

MaybeError CommandBuffer::LazyInitializeSyncScope(CommandRecordingContext* context,
                                                  const SyncScopeResourceUsage& scope) {
    for (BufferBase* buffer : scope.buffers) {
        VORN_TRY(ToD3D11(buffer)->EnsureDataInitialized(context));
    }
    return {};
}

MaybeError CommandBuffer::Execute() {
    auto* device = static_cast<Device*>(GetDevice());
    VORN_TRY_ASSIGN(CommandRecordingContext * context, device->GetPendingCommandContext());
    ScopedD3D11MultithreadLock lock = context->AcquireMultithreadLock();
    CommandIterator* commands = GetCommands();
    Command type;
    while (commands->NextCommandId(&type)) {
        switch (type) {
            case Command::ClearBuffer: {
                auto* cmd = commands->NextCommand<ClearBufferCmd>();
                if (cmd->size == 0) {
                    break;
                }
                Buffer* buffer = ToD3D11(cmd->buffer.Get());
                VORN_TRY(buffer->Clear(context, 0, cmd->offset, cmd->size));
                buffer->TrackUsage();
                break;
            }
            case Command::CopyBufferToBuffer: {
                auto* cmd = commands->NextCommand<CopyBufferToBufferCmd>();
                if (cmd->size == 0) {
                    break;
                }
                VORN_TRY(Buffer::Copy(context, ToD3D11(cmd->source.Get()), cmd->sourceOffset,
                                      static_cast<size_t>(cmd->size),
                                      ToD3D11(cmd->destination.Get()), cmd->destinationOffset));
                cmd->source->TrackUsage();
                cmd->destination->TrackUsage();
                break;
            }
            case Command::WriteBuffer: {
                auto* cmd = commands->NextCommand<WriteBufferCmd>();
                const uint8_t* data = commands->NextData<uint8_t>(cmd->size);
                if (cmd->size == 0) {
                    break;
                }
                Buffer* buffer = ToD3D11(cmd->buffer.Get());
                VORN_TRY(buffer->Write(context, cmd->offset, data, static_cast<size_t>(cmd->size)));
                buffer->TrackUsage();
                break;
            }
            case Command::ResolveQuerySet: {
                auto* cmd = commands->NextCommand<ResolveQuerySetCmd>();
                Buffer* destination = ToD3D11(cmd->destination.Get());
                VORN_TRY(static_cast<QuerySet*>(cmd->querySet.Get())
                             ->Resolve(context, cmd->firstQuery, cmd->queryCount, destination,
                                       cmd->destinationOffset));
                destination->TrackUsage();
                break;
            }
            case Command::InsertDebugMarker:
            case Command::PushDebugGroup:
            case Command::PopDebugGroup:
                HandleDebugCommands(context, commands, type);
                break;
            case Command::WriteTimestamp:
                SkipCommand(commands, type);
                return VORN_INTERNAL_ERROR("Unimplemented: WriteTimestamp unimplemented");
            default:
                SkipCommand(commands, type);
                return VORN_INTERNAL_ERROR("Unknown command type: %d", static_cast<int>(type));
        }
    }
    return {};
}

}  // namespace vorn::native::d3d11
