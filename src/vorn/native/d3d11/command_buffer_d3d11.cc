// CommandBuffer: the replay of a frontend command buffer on the Direct3D 11 immediate context.

#include "vorn/native/d3d11/command_buffer_d3d11.h"

#include <string>

#include "vorn/native/command_validation.h"
#include "vorn/native/commands.h"
#include "vorn/native/d3d/string_conversion_d3d.h"
#include "vorn/native/d3d11/buffer_d3d11.h"
#include "vorn/native/d3d11/command_recording_context_d3d11.h"
#include "vorn/native/d3d11/device_d3d11.h"
#include "vorn/native/d3d11/query_set_d3d11.h"
#include "vorn/native/d3d11/texture_d3d11.h"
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
    for (size_t index = 0; index < scope.textures.size(); ++index) {
        auto* texture = static_cast<Texture*>(scope.textures[index]);
        VORN_TRY(scope.textureUsages[index].Iterate(
            [&](const SubresourceRange& range, WGPUTextureUsageFlags usage) -> MaybeError {
                if (usage & ~WGPUTextureUsage_RenderAttachment) {
                    VORN_TRY(texture->EnsureSubresourceContentInitialized(context, range));
                }
                return {};
            }));
    }
    for (BufferBase* buffer : scope.buffers) {
        VORN_TRY(ToD3D11(buffer)->EnsureDataInitialized(context));
    }
    return {};
}

MaybeError CommandBuffer::CopyBufferToTexture(CommandRecordingContext* context,
                                              CopyBufferToTextureCmd* cmd) {
    const WGPUExtent3D& size = cmd->copySize;
    if (size.width == 0 || size.height == 0 || size.depthOrArrayLayers == 0) {
        return {};
    }
    auto* device = static_cast<Device*>(GetDevice());
    auto* texture = static_cast<Texture*>(cmd->destination.texture.Get());
    Buffer* source = ToD3D11(cmd->source.buffer.Get());
    uint64_t offset = cmd->source.offset;
    Ref<BufferBase> staging;
    if ((source->GetUsage() & (WGPUBufferUsage_MapRead | WGPUBufferUsage_MapWrite)) == 0) {
        const AspectInfo& info = texture->GetFormat().GetAspectInfo(cmd->destination.aspect);
        VORN_TRY_ASSIGN(uint64_t required,
                        ComputeRequiredBytesInCopy(info, size, cmd->source.bytesPerRow,
                                                   cmd->source.rowsPerImage));
        WGPUBufferDescriptor descriptor = {};
        descriptor.usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst;
        descriptor.size = required;
        VORN_TRY_ASSIGN(staging, device->CreateBuffer(&descriptor));
        VORN_TRY(Buffer::Copy(context, source, offset, static_cast<size_t>(required),
                              ToD3D11(staging.Get()), 0));
        source = ToD3D11(staging.Get());
        offset = 0;
    }
    VORN_TRY_ASSIGN(Buffer::ScopedMap scoped_map, Buffer::ScopedMap::Create(context, source));
    VORN_TRY(source->EnsureDataInitialized(context));
    if (scoped_map.GetMappedData() == nullptr) {
        return VORN_INTERNAL_ERROR("The source of a buffer-to-texture copy cannot be mapped.");
    }
    VORN_TRY(texture->Write(context, GetSubresourcesAffectedByCopy(cmd->destination, size),
                            cmd->destination.origin, size, scoped_map.GetMappedData() + offset,
                            cmd->source.bytesPerRow, cmd->source.rowsPerImage));
    source->TrackUsage();
    return {};
}

MaybeError CommandBuffer::CopyTextureToBuffer(CommandRecordingContext* context,
                                              CopyTextureToBufferCmd* cmd) {
    const WGPUExtent3D& size = cmd->copySize;
    if (size.width == 0 || size.height == 0 || size.depthOrArrayLayers == 0) {
        return {};
    }
    auto* texture = static_cast<Texture*>(cmd->source.texture.Get());
    SubresourceRange range = GetSubresourcesAffectedByCopy(cmd->source, size);
    VORN_TRY(texture->EnsureSubresourceContentInitialized(context, range));
    Buffer* destination = ToD3D11(cmd->destination.buffer.Get());
    VORN_TRY_ASSIGN(Buffer::ScopedMap scoped_map, Buffer::ScopedMap::Create(context, destination));
    VORN_TRY(destination->EnsureDataInitializedAsDestination(context, cmd));
    const uint64_t base = cmd->destination.offset;
    VORN_TRY(texture->Read(
        context, range, cmd->source.origin, size, cmd->destination.bytesPerRow,
        cmd->destination.rowsPerImage, [&](const uint8_t* data, uint64_t offset, uint64_t count) {
            return destination->Write(context, base + offset, data, static_cast<size_t>(count));
        }));
    destination->TrackUsage();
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
            case Command::CopyBufferToTexture: {
                auto* cmd = commands->NextCommand<CopyBufferToTextureCmd>();
                VORN_TRY(CopyBufferToTexture(context, cmd));
                break;
            }
            case Command::CopyTextureToBuffer: {
                auto* cmd = commands->NextCommand<CopyTextureToBufferCmd>();
                VORN_TRY(CopyTextureToBuffer(context, cmd));
                break;
            }
            case Command::CopyTextureToTexture: {
                auto* cmd = commands->NextCommand<CopyTextureToTextureCmd>();
                if (cmd->copySize.width == 0 || cmd->copySize.height == 0 ||
                    cmd->copySize.depthOrArrayLayers == 0) {
                    break;
                }
                VORN_TRY(Texture::Copy(context, cmd));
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
