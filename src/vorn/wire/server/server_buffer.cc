// The server side of buffers: creation with their memory transfer handles, mapping, the
// client's updates of mapped memory, unmapping and destruction.
#include "vorn/wire/server/server.h"

namespace vorn::wire::server {

namespace {

// Two paths lead here: the native side when a mapping completes, and DoBufferMapAsync when it
// answers a request itself. Both pass the MapUserdata context as userdata, so both end in
// OnBufferMapAsyncCallback and the client is answered the same way.
void ForwardBufferMapAsync(WGPUBufferMapAsyncStatus status, void* userdata) {
    FireCallback<MapUserdata>(userdata, [&](MapUserdata* context) {
        context->server->OnBufferMapAsyncCallback(context, status);
    });
}

}  // namespace

// Files the native buffer under the id the client chose, then opens the transfer handles its usage
// calls for. Map-write usage or a mapping at creation needs a write handle, and map-read usage a
// read handle. A copy-source buffer mapped at creation thus gets a write handle only.
WireResult Server::DoDeviceCreateBuffer(KnownObject<WGPUDevice> device,
                                        WGPUBufferDescriptor const* descriptor,
                                        ObjectHandle result,
                                        uint64_t readHandleCreateInfoLength,
                                        uint8_t const* readHandleCreateInfo,
                                        uint64_t writeHandleCreateInfoLength,
                                        uint8_t const* writeHandleCreateInfo) {
    ObjectRecord<WGPUBuffer>* record;
    // The id is claimed before the procedure runs, so an id that breaks the allocation rules ends
    // the command before a native buffer exists that no record would hold.
    WIRE_TRY(Objects<WGPUBuffer>().Allocate(result, RecordState::Allocated, &record));
    WGPUBuffer buffer = procs_.deviceCreateBuffer(device.handle, descriptor);
    // Looked up again: the procedure may have made the table grow.
    record = &Objects<WGPUBuffer>()[result.id];
    // Stored ahead of the fatal returns below, so the record already holds the native buffer if
    // one of the handles fails to open.
    record->handle = buffer;
    record->usage = descriptor->usage;
    record->mappedAtCreation = descriptor->mappedAtCreation != 0;
    // Written as a subtraction because the sum itself could wrap. With both lengths at 2^63 the
    // right side is 2^63 - 1, the left side is greater, and the command fails.
    if (readHandleCreateInfoLength > UINT64_MAX - writeHandleCreateInfoLength) {
        return WireResult::FatalError;
    }
    if (buffer == nullptr) {
        // No command can name this buffer; nothing will be mapped.
        return WireResult::Success;
    }

    if ((record->usage & WGPUBufferUsage_MapWrite) != 0 || record->mappedAtCreation) {
        MemoryTransferService::WriteHandle* writeHandle = nullptr;
        if (!memoryTransferService_->OpenWriteHandle(
                writeHandleCreateInfo, static_cast<size_t>(writeHandleCreateInfoLength),
                &writeHandle)) {
            return WireResult::FatalError;
        }
        record->writeHandle.reset(writeHandle);
        if (record->mappedAtCreation) {
            void* mapping = procs_.bufferGetMappedRange(buffer, 0, descriptor->size);
            if (mapping == nullptr) {
                // MappingFailed is kept apart from NotMapped because the client may still send
                // updates for the creation mapping. DoBufferUpdateMappedData ignores them in this
                // state, while NotMapped would make them fatal.
                record->writeMapState = BufferWriteMapState::MappingFailed;
                return WireResult::Success;
            }
            record->writeHandle->SetTarget(mapping, 0, descriptor->size);
            record->writeMapState = BufferWriteMapState::Mapped;
        }
    }
    if ((record->usage & WGPUBufferUsage_MapRead) != 0) {
        MemoryTransferService::ReadHandle* readHandle = nullptr;
        if (!memoryTransferService_->OpenReadHandle(readHandleCreateInfo,
                                                    static_cast<size_t>(readHandleCreateInfoLength),
                                                    &readHandle)) {
            return WireResult::FatalError;
        }
        record->readHandle.reset(readHandle);
    }
    return WireResult::Success;
}

WireResult Server::DoBufferMapAsync(KnownObject<WGPUBuffer> buffer,
                                    uint64_t future,
                                    WGPUMapModeFlags mode,
                                    uint64_t offset,
                                    uint64_t size) {
    auto* context = MakeContext<MapUserdata>();
    if (context == nullptr) {
        return WireResult::FatalError;
    }
    // Id and generation together tell this buffer from a later one under the same id. If id 1 is
    // freed and filled again with generation 1, a context holding generation 0 no longer matches.
    context->buffer = {buffer.id, buffer.generation};
    context->bufferHandle = buffer.handle;
    context->requestSerial = future;
    context->mode = mode;
    // The client asks for the whole-map size only for a range that starts beyond the buffer.
    if (size == WGPU_WHOLE_MAP_SIZE) {
        // The context has no offset or size yet. That does no harm, since the callback reads them
        // only when the status is success.
        ForwardBufferMapAsync(WGPUBufferMapAsyncStatus_SizeOutOfRange, context);
        return WireResult::Success;
    }
    // Both must be stored before the procedure is called, because the native side may call back
    // from inside bufferMapAsync, as the tests' ExpectMapSucceeds does.
    context->offset = offset;
    context->size = size;
    procs_.bufferMapAsync(buffer.handle, mode, static_cast<size_t>(offset),
                          static_cast<size_t>(size), ForwardBufferMapAsync, context);
    return WireResult::Success;
}

void Server::OnBufferMapAsyncCallback(MapUserdata* context, WGPUBufferMapAsyncStatus status) {
    // The buffer was destroyed, or its id reused, before the mapping completed.
    ObjectRecord<WGPUBuffer>* record = Objects<WGPUBuffer>().Get(context->buffer.id);
    if (record == nullptr || record->generation != context->buffer.generation) {
        return;
    }

    BufferMapAsyncCallbackCmd reply;
    reply.buffer = context->buffer;
    reply.requestSerial = context->requestSerial;
    reply.status = status;

    bool succeeded = status == WGPUBufferMapAsyncStatus_Success;
    bool forReading = (context->mode & WGPUMapMode_Read) != 0;
    const void* readData = nullptr;
    if (succeeded && forReading) {
        readData = procs_.bufferGetConstMappedRange(context->bufferHandle,
                                                    static_cast<size_t>(context->offset),
                                                    static_cast<size_t>(context->size));
        // The read handle is null for a buffer without map-read usage, after a failed creation
        // mapping, and once PreHandleBufferDestroy has run.
        if (readData == nullptr || record->readHandle == nullptr) {
            // A mapping the client cannot be given; it must not take it for one.
            reply.status = WGPUBufferMapAsyncStatus_Unknown;
            SerializeCommand(reply);
            return;
        }
        reply.readDataUpdateInfoLength =
            record->readHandle->SizeOfDataUpdate(context->offset, context->size);
    } else if (succeeded) {
        // The write state changes only for a successful write request. A failed one leaves it as
        // it was, so a buffer that was NotMapped goes on refusing updates.
        void* mapping =
            procs_.bufferGetMappedRange(context->bufferHandle, static_cast<size_t>(context->offset),
                                        static_cast<size_t>(context->size));
        if (record->writeHandle != nullptr && mapping != nullptr) {
            // Updates may write exactly the range that was mapped.
            record->writeHandle->SetTarget(mapping, context->offset, context->size);
            record->writeMapState = BufferWriteMapState::Mapped;
        } else {
            record->writeMapState = BufferWriteMapState::MappingFailed;
        }
    }

    MemoryTransferService::ReadHandle* readHandle = record->readHandle.get();
    // The length was set above because the extension's space is sized by it. For write mappings
    // and failures no length is set, so the writer touches neither readData nor readHandle, which
    // may both be null then.
    SerializeCommand(
        reply,
        CommandExtension{static_cast<size_t>(reply.readDataUpdateInfoLength), [&](char* block) {
                             if (reply.readDataUpdateInfoLength != 0) {
                                 readHandle->SerializeDataUpdate(readData, context->offset,
                                                                 context->size, block);
                             }
                         }});
}

WireResult Server::DoBufferUpdateMappedData(KnownObject<WGPUBuffer> buffer,
                                            uint64_t writeDataUpdateInfoLength,
                                            uint8_t const* writeDataUpdateInfo,
                                            uint64_t offset,
                                            uint64_t size) {
    // Needs no null test: the buffer arrives as a KnownObject, already looked up before this
    // handler is called.
    ObjectRecord<WGPUBuffer>* record = Objects<WGPUBuffer>().Get(buffer.id);
    switch (record->writeMapState) {
        case BufferWriteMapState::NotMapped:
            return WireResult::FatalError;
        case BufferWriteMapState::MappingFailed:
            return WireResult::Success;
        case BufferWriteMapState::Mapped:
            break;
    }
    // The range is passed on as the client sent it. The write handle holds it against the target
    // given to SetTarget, and an update it turns down is fatal.
    if (record->writeHandle == nullptr ||
        !record->writeHandle->ApplyDataUpdate(
            writeDataUpdateInfo, static_cast<size_t>(writeDataUpdateInfoLength), offset, size)) {
        return WireResult::FatalError;
    }
    return WireResult::Success;
}

WireResult Server::PreHandleBufferUnmap(const BufferUnmapCmd& cmd) {
    ObjectRecord<WGPUBuffer>* record = Objects<WGPUBuffer>().Get(cmd.selfId);
    if (record == nullptr) {
        return WireResult::FatalError;
    }
    // The write handle of a buffer mapped at creation without map-write usage served only that
    // first mapping.
    if (record->mappedAtCreation && (record->usage & WGPUBufferUsage_MapWrite) == 0) {
        record->writeHandle.reset();
    }
    // A map-write buffer keeps its write handle, and with it the old target pointer. This state
    // stops that pointer from being used until the next successful mapping calls SetTarget again.
    record->writeMapState = BufferWriteMapState::NotMapped;
    return WireResult::Success;
}

WireResult Server::PreHandleBufferDestroy(const BufferDestroyCmd& cmd) {
    ObjectRecord<WGPUBuffer>* record = Objects<WGPUBuffer>().Get(cmd.selfId);
    if (record == nullptr) {
        return WireResult::FatalError;
    }
    // The record itself stays, so a mapping that completes later still finds it. With the read
    // handle gone, a successful read mapping is then answered with the Unknown status.
    record->readHandle.reset();
    record->writeHandle.reset();
    record->writeMapState = BufferWriteMapState::NotMapped;
    return WireResult::Success;
}

}  // namespace vorn::wire::server
