// Queue: the Direct3D 11 queue: submits and writes run at once on the immediate context.

#include "vorn/native/d3d11/queue_d3d11.h"

#include "vorn/native/command_buffer.h"
#include "vorn/native/d3d11/buffer_d3d11.h"
#include "vorn/native/d3d11/command_buffer_d3d11.h"
#include "vorn/native/d3d11/device_d3d11.h"
#include "vorn/native/d3d11/texture_d3d11.h"
#include "vorn/native/subresource.h"

namespace vorn::native::d3d11 {

// Forwards queue operations to the device, which holds the pending command context and the
// serials; the queue adds no state of its own. A submit runs its command buffers in order, then
// has the device execute the pending context, then advances the serial. Writes fetch their context
// from the same device and leave the serial as it is.
Ref<Queue> Queue::Create(Device* device, const WGPUQueueDescriptor* descriptor) {
    return AcquireRef(new Queue(device, descriptor));
}

Queue::Queue(Device* device, const WGPUQueueDescriptor* descriptor)
    : QueueBase(device, descriptor) {}

Queue::~Queue() = default;

Device* Queue::GetD3D11Device() const {
    return static_cast<Device*>(GetDevice());
}

// Work on the immediate context is never deferred.
void Queue::ForceEventualFlushOfCommands() {}

MaybeError Queue::WaitForIdleForDestruction() {
    return GetD3D11Device()->WaitForIdleForDestruction();
}

bool Queue::HasPendingCommands() const {
    return GetD3D11Device()->HasPendingCommands();
}

ResultOrError<ExecutionSerial> Queue::CheckAndUpdateCompletedSerials() {
    return GetD3D11Device()->CheckAndUpdateCompletedSerials();
}

MaybeError Queue::SubmitImpl(uint32_t command_count, CommandBufferBase* const* commands) {
    Device* device = GetD3D11Device();
    for (uint32_t index = 0; index < command_count; ++index) {
        // An error leaves the function at once: if the second of three command buffers fails, the
        // first has already run, the third never starts, and neither the pending context nor the
        // serial is touched here.
        VORN_TRY(static_cast<CommandBuffer*>(commands[index])->Execute());
    }
    VORN_TRY(device->ExecutePendingCommandContext());
    // The serial moves only after the pending work has been executed, so the serial being closed
    // covers this submit.
    VORN_TRY(device->NextSerial());
    return {};
}

MaybeError Queue::WriteBufferImpl(BufferBase* buffer,
                                  uint64_t buffer_offset,
                                  const void* data,
                                  size_t size) {
    // An empty write returns before a pending context is requested from the device.
    if (size == 0) {
        return {};
    }
    VORN_TRY_ASSIGN(CommandRecordingContext * context,
                    GetD3D11Device()->GetPendingCommandContext());
    return static_cast<Buffer*>(buffer)->Write(context, buffer_offset, data, size);
}

MaybeError Queue::WriteTextureImpl(const WGPUImageCopyTexture& destination,
                                   const void* data,
                                   const WGPUTextureDataLayout& data_layout,
                                   const WGPUExtent3D& write_size) {
    // One zero extent is enough to make the copy empty, so 16x0x1 also returns before the context
    // is fetched or the texture synchronised.
    if (write_size.width == 0 || write_size.height == 0 || write_size.depthOrArrayLayers == 0) {
        return {};
    }
    VORN_TRY_ASSIGN(CommandRecordingContext * context,
                    GetD3D11Device()->GetPendingCommandContext());
    auto* texture = static_cast<Texture*>(reinterpret_cast<TextureBase*>(destination.texture));
    // A write is a use like any other: it waits on the fences of shared texture memory.
    VORN_TRY(CommandBuffer::SynchronizeTextureBeforeUse(texture, context));
    // Only the destination half of a copy is described here; together with the write size it
    // yields the subresources to update.
    TextureCopy copy;
    copy.texture = texture;
    copy.mipLevel = destination.mipLevel;
    copy.origin = destination.origin;
    copy.aspect = SelectFormatAspects(texture->GetFormat(), destination.aspect);
    // The layout's offset is applied to the pointer here, so Write receives the first texel: with
    // an offset of 256 it starts at data + 256.
    return texture->Write(context, GetSubresourcesAffectedByCopy(copy, write_size),
                          destination.origin, write_size,
                          static_cast<const uint8_t*>(data) + data_layout.offset,
                          data_layout.bytesPerRow, data_layout.rowsPerImage);
}

}  // namespace vorn::native::d3d11
