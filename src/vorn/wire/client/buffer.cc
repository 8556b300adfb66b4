// The client's buffer and its mapping, and the entry points that reach it.
#include "vorn/wire/client/buffer.h"

#include <cstdint>

#include "vorn/wire/client/api_objects_autogen.h"
#include "vorn/wire/client/api_procs_autogen.h"
#include "vorn/wire/client/client.h"

namespace vorn::wire::client {

namespace {

// Keeps client-side shadow copies for a buffer that can be mapped and moves their bytes to and
// from the server with commands. Create obtains the read and write handles behind the shadow
// copies and sends their create info with the buffer. MapAsync records one pending request and
// sends it; OnMapAsyncReply matches the answer by future, opens the range and completes the event,
// while Unmap, Destroy and the destructor finish a request still unanswered. CheckMappedRange
// turns offsets into shadow copy pointers, which are handed out only while mapState_ says the
// buffer is mapped.
class MapAsyncEvent final
    : public StatusEvent<EventKind::MapAsync, WGPUBufferMapAsyncStatus, WGPUBufferMapCallback> {
  public:
    explicit MapAsyncEvent(const WGPUBufferMapCallbackInfo& info)
        : StatusEvent(info.mode, info.callback, info.userdata) {}

    void Complete(EventCompletion completion) override {
        // A status recorded through MarkMapReady wins. Without one, teardown reports DeviceLost
        // and any other completion reports Success.
        Call(status_.value_or(completion == EventCompletion::Teardown
                                  ? WGPUBufferMapAsyncStatus_DeviceLost
                                  : WGPUBufferMapAsyncStatus_Success));
    }
};

void MarkMapReady(Client* client, FutureID future, WGPUBufferMapAsyncStatus status) {
    client->GetEventManager().MarkReadyWithStatus<MapAsyncEvent>(future, status);
}

// An error buffer made because the shadow copy could not be had: the device reports the
// out-of-memory error for it.
WGPUBuffer CreateOutOfMemoryBuffer(WGPUDevice device, const WGPUBufferDescriptor* descriptor) {
    WGPUVornBufferDescriptorErrorInfoFromWireClient errorInfo = {};
    errorInfo.chain.sType = WGPUSType_VornBufferDescriptorErrorInfoFromWireClient;
    errorInfo.outOfMemory = true;
    WGPUBufferDescriptor errorDescriptor = *descriptor;
    // Replaces the caller's chain in the copy, so the error info is the only extension that goes
    // along; the caller's own descriptor stays untouched.
    errorDescriptor.nextInChain = &errorInfo.chain;
    return ClientDeviceCreateErrorBuffer(device, &errorDescriptor);
}

}  // namespace

Buffer::Buffer(const ObjectBaseParams& params, const WGPUBufferDescriptor* descriptor)
    : ObjectBase(params), size_(descriptor->size), usage_(descriptor->usage) {}

Buffer::~Buffer() {
    readHandle_.reset();
    writeHandle_.reset();
    mappedData_ = nullptr;
    // The event outlives the buffer in the event manager, so it is given its status here, while
    // GetClient() can still be called.
    FailPendingMap(WGPUBufferMapAsyncStatus_DestroyedBeforeCallback);
}

WGPUBuffer Buffer::Create(WGPUDevice device, const WGPUBufferDescriptor* descriptor) {
    Client* client = FromAPI(device)->GetClient();
    bool mappedAtCreation = descriptor->mappedAtCreation != 0;
    bool readable = (descriptor->usage & WGPUBufferUsage_MapRead) != 0;
    // A mapping at creation is a write mapping whatever the usage says, so it needs a write handle
    // even without MapWrite.
    bool writable = (descriptor->usage & WGPUBufferUsage_MapWrite) != 0 || mappedAtCreation;
    // A caller that asked for a mapping at creation expects to write at once, and without memory
    // there is nothing to write to, hence null. Other callers get an error buffer.
    auto failure = [&]() -> WGPUBuffer {
        return mappedAtCreation ? nullptr : CreateOutOfMemoryBuffer(device, descriptor);
    };
    // Refused before the service is asked for memory. A buffer that is never mapped needs no
    // shadow copy, so its size goes to the server unchecked.
    if ((readable || writable) && descriptor->size == UINT64_MAX) {
        return failure();
    }

    MemoryTransferService* service = client->GetMemoryTransferService();
    std::unique_ptr<MemoryTransferService::ReadHandle> readHandle;
    std::unique_ptr<MemoryTransferService::WriteHandle> writeHandle;
    // Both handles are obtained before the object is made: a failure here leaves no id to give
    // back, and the unique_ptr frees a read handle when the write handle fails.
    if (readable) {
        readHandle.reset(service->CreateReadHandle(descriptor->size));
        if (readHandle == nullptr) {
            return failure();
        }
    }
    if (writable) {
        writeHandle.reset(service->CreateWriteHandle(descriptor->size));
        if (writeHandle == nullptr) {
            return failure();
        }
    }

    Buffer* buffer = client->Make<Buffer>(descriptor);
    buffer->readHandle_ = std::move(readHandle);
    buffer->writeHandle_ = std::move(writeHandle);
    if (mappedAtCreation) {
        buffer->mapState_ = MapState::MappedAtCreation;
        // Without MapWrite the buffer can't be mapped for writing again, so Unmap may drop the
        // write handle after sending its bytes.
        buffer->destroyWriteHandleOnUnmap_ = (descriptor->usage & WGPUBufferUsage_MapWrite) == 0;
        buffer->mapOffset_ = 0;
        buffer->mapSize_ = buffer->size_;
        buffer->mappedData_ = buffer->writeHandle_->GetData();
    }

    // Plain pointers for the writers below; the buffer keeps ownership.
    MemoryTransferService::ReadHandle* read = buffer->readHandle_.get();
    MemoryTransferService::WriteHandle* write = buffer->writeHandle_.get();
    DeviceCreateBufferCmd cmd;
    cmd.deviceId = FromAPI(device)->GetWireId();
    cmd.descriptor = descriptor;
    cmd.result = buffer->GetWireHandle();
    // The lengths must be set before the command is serialized, as they also size the two
    // extension blocks. A missing handle gives length 0 and its writer writes nothing.
    cmd.readHandleCreateInfoLength = read ? read->CreateInfoSize() : 0;
    cmd.writeHandleCreateInfoLength = write ? write->CreateInfoSize() : 0;
    SendResult sent = client->SerializeCommand(
        cmd,
        CommandExtension{static_cast<size_t>(cmd.readHandleCreateInfoLength),
                         [&](char* block) {
                             if (read != nullptr) {
                                 read->WriteCreateInfo(block);
                             }
                         }},
        CommandExtension{static_cast<size_t>(cmd.writeHandleCreateInfoLength), [&](char* block) {
                             if (write != nullptr) {
                                 write->WriteCreateInfo(block);
                             }
                         }});
    // A dropped command on a connected client is the one case left to this method, since the
    // client does not stand in for buffers itself. After a disconnect the application still gets
    // its object, though nothing more is sent for it.
    if (sent != SendResult::kDropped || client->IsDisconnected()) {
        return ToAPI(buffer);
    }
    if (mappedAtCreation) {
        // Nothing reached the server under the buffer's id, so it goes back unused: a mapping
        // that can never reach the server is refused as a mapping without memory is.
        client->FreeObject(ObjectType::Buffer, buffer);
        return nullptr;
    }
    // An error buffer under the same handle, which fails every use as the buffer would have
    // failed. Its chain is dropped: it may be what found no room.
    WGPUBufferDescriptor errorDescriptor = *descriptor;
    errorDescriptor.nextInChain = nullptr;
    DeviceCreateErrorBufferCmd error;
    error.self = device;
    error.descriptor = &errorDescriptor;
    error.result = buffer->GetWireHandle();
    // If even this finds no room the client disconnects. The buffer is returned either way, and
    // its size and usage still answer from the descriptor.
    client->SendStandIn(error);
    return ToAPI(buffer);
}

WGPUFuture Buffer::MapAsync(WGPUMapModeFlags mode,
                            uint64_t offset,
                            uint64_t size,
                            const WGPUBufferMapCallbackInfo& callbackInfo) {
    Client* client = GetClient();
    EventManager::Tracked event =
        client->GetEventManager().TrackEvent(std::make_unique<MapAsyncEvent>(callbackInfo));
    // An untracked event gets no command and leaves pendingMap_ alone; only its id is returned.
    if (!event.tracked) {
        return {event.id};
    }
    // Only the new request fails; the one already pending keeps its place and its future.
    if (pendingMap_.has_value()) {
        MarkMapReady(client, event.id, WGPUBufferMapAsyncStatus_MappingAlreadyPending);
        return {event.id};
    }
    // Resolves the whole-size marker to the rest of the buffer: size_ 256 and offset 64 give 192.
    // An offset past the end is left out because the subtraction would wrap.
    if (size == WGPU_WHOLE_MAP_SIZE && offset <= size_) {
        size = size_ - offset;
    }
    MapRequestType type = (mode & WGPUMapMode_Read) != 0    ? MapRequestType::Read
                          : (mode & WGPUMapMode_Write) != 0 ? MapRequestType::Write
                                                            : MapRequestType::None;
    // Recorded before the command goes out, so the request is in place for whatever sending sets
    // off. A mode with both bits set counts as a read.
    pendingMap_ = PendingMapRequest{event.id, offset, size, type};

    BufferMapAsyncCmd cmd;
    cmd.bufferId = GetWireId();
    cmd.future = event.id;
    cmd.mode = mode;
    cmd.offset = offset;
    cmd.size = size;
    client->SerializeCommand(cmd);
    return {event.id};
}

bool Buffer::OnMapAsyncReply(FutureID future,
                             WGPUBufferMapAsyncStatus status,
                             uint64_t dataLength,
                             const uint8_t* data) {
    // An answer to a request already finished by an unmap or a destroy.
    if (!pendingMap_.has_value() || pendingMap_->future != future) {
        // Accepted, since a late answer is no stream error. If future 5 was ended by Unmap and
        // future 6 is now pending, the answer to 5 must not open the mapping of 6.
        return true;
    }
    // Copied and cleared before any completion, so a callback that runs from MarkMapReady finds no
    // request pending and may map again.
    PendingMapRequest request = *pendingMap_;
    pendingMap_.reset();
    Client* client = GetClient();
    if (status != WGPUBufferMapAsyncStatus_Success) {
        MarkMapReady(client, future, status);
        return true;
    }
    if (request.type == MapRequestType::Read) {
        if (readHandle_ == nullptr ||
            !readHandle_->ApplyDataUpdate(data, static_cast<size_t>(dataLength), request.offset,
                                          request.size)) {
            MarkMapReady(client, future, WGPUBufferMapAsyncStatus_DeviceLost);
            return false;
        }
        mapState_ = MapState::MappedForReading;
        // Points at the start of the shadow copy, not of the range; CheckMappedRange adds an
        // offset counted from the start of the buffer.
        mappedData_ = const_cast<void*>(readHandle_->GetData());
    } else {
        // The server's word alone does not make a range of the shadow copy writable.
        if (writeHandle_ == nullptr || request.offset > size_ ||
            size_ - request.offset < request.size) {
            // The offset is compared first so that the subtraction can't wrap. With size_ 64,
            // offset 48 and size 32, only 16 bytes remain and the answer is refused.
            MarkMapReady(client, future, WGPUBufferMapAsyncStatus_DeviceLost);
            return false;
        }
        mapState_ = MapState::MappedForWriting;
        mappedData_ = writeHandle_->GetData();
    }
    // The range and the state must be complete before the event is marked ready, because the
    // callback may ask for the mapped range straight away.
    mapOffset_ = request.offset;
    mapSize_ = request.size;
    MarkMapReady(client, future, WGPUBufferMapAsyncStatus_Success);
    return true;
}

// Also valid on a buffer that is not mapped: no data is sent then, but the unmap command still
// goes out and a pending request is ended.
void Buffer::Unmap() {
    Client* client = GetClient();
    if ((mapState_ == MapState::MappedForWriting || mapState_ == MapState::MappedAtCreation) &&
        writeHandle_ != nullptr) {
        MemoryTransferService::WriteHandle* write = writeHandle_.get();
        uint64_t offset = mapOffset_;
        uint64_t size = mapSize_;
        // The written bytes go ahead of the unmap command, so the server receives them before it
        // is told to unmap. A read mapping has nothing to send back.
        BufferUpdateMappedDataCmd update;
        update.bufferId = GetWireId();
        update.writeDataUpdateInfoLength = write->SizeOfDataUpdate(offset, size);
        update.offset = offset;
        update.size = size;
        client->SerializeCommand(
            update, CommandExtension{
                        static_cast<size_t>(update.writeDataUpdateInfoLength),
                        [&](char* block) { write->SerializeDataUpdate(block, offset, size); }});
        // Must follow the send, whose writer reads from this handle. mappedData_ moves to the read
        // handle's copy, or to null, so it does not point into the released one.
        if (mapState_ == MapState::MappedAtCreation && destroyWriteHandleOnUnmap_) {
            writeHandle_.reset();
            mappedData_ =
                readHandle_ != nullptr ? const_cast<void*>(readHandle_->GetData()) : nullptr;
        }
    }
    mapState_ = MapState::Unmapped;
    mapOffset_ = 0;
    mapSize_ = 0;

    BufferUnmapCmd cmd;
    cmd.self = ToAPI(this);
    client->SerializeCommand(cmd);
    // Comes last, so that a callback that maps again sends its request after the unmap command.
    FailPendingMap(WGPUBufferMapAsyncStatus_UnmappedBeforeCallback);
}

void Buffer::Destroy() {
    mapOffset_ = 0;
    mapSize_ = 0;
    // Unlike Unmap, this sends no data update: bytes written to a current mapping are discarded
    // with the handles.
    readHandle_.reset();
    writeHandle_.reset();
    mappedData_ = nullptr;
    mapState_ = MapState::Unmapped;

    BufferDestroyCmd cmd;
    cmd.self = ToAPI(this);
    GetClient()->SerializeCommand(cmd);
    FailPendingMap(WGPUBufferMapAsyncStatus_DestroyedBeforeCallback);
}

void Buffer::FailPendingMap(WGPUBufferMapAsyncStatus status) {
    if (!pendingMap_.has_value()) {
        return;
    }
    // The future is saved and the request cleared first, so a callback that calls MapAsync does
    // not meet MappingAlreadyPending, and its new request is not wiped afterwards.
    FutureID future = pendingMap_->future;
    pendingMap_.reset();
    MarkMapReady(GetClient(), future, status);
}

void* Buffer::CheckMappedRange(size_t offset, size_t size) const {
    // Offsets count from the start of the buffer, not of the mapping. The bound by size_ keeps the
    // subtraction below from wrapping.
    if (offset % 8 != 0 || offset < mapOffset_ || offset > size_) {
        return nullptr;
    }
    if (size == WGPU_WHOLE_MAP_SIZE) {
        size = static_cast<size_t>(size_ - offset);
    }
    // Written as subtractions so that no sum can overflow. For a mapping at 16 of 32 bytes, offset
    // 24 with size 24 passes (8 > 8 is false), while size 28 fails (8 > 4). The whole-size marker
    // passes only if the mapping reaches the end of the buffer.
    if (size % 4 != 0 || size > mapSize_ || offset - mapOffset_ > mapSize_ - size) {
        return nullptr;
    }
    return static_cast<char*>(mappedData_) + offset;
}

void* Buffer::GetMappedRange(size_t offset, size_t size) {
    // A read mapping yields null here, since this pointer is writable; GetConstMappedRange serves
    // every mapped state.
    if (mapState_ != MapState::MappedForWriting && mapState_ != MapState::MappedAtCreation) {
        return nullptr;
    }
    return CheckMappedRange(offset, size);
}

const void* Buffer::GetConstMappedRange(size_t offset, size_t size) {
    if (mapState_ == MapState::Unmapped) {
        return nullptr;
    }
    return CheckMappedRange(offset, size);
}

WGPUBufferMapState Buffer::GetMapState() const {
    // Mapped takes precedence over a request that is pending at the same time.
    if (mapState_ != MapState::Unmapped) {
        return WGPUBufferMapState_Mapped;
    }
    return pendingMap_.has_value() ? WGPUBufferMapState_Pending : WGPUBufferMapState_Unmapped;
}

// Entry points.

WGPUBuffer ClientDeviceCreateBuffer(WGPUDevice device, WGPUBufferDescriptor const* descriptor) {
    return Buffer::Create(device, descriptor);
}

void ClientBufferMapAsync(WGPUBuffer buffer,
                          WGPUMapModeFlags mode,
                          size_t offset,
                          size_t size,
                          WGPUBufferMapCallback callback,
                          void* userdata) {
    WGPUBufferMapCallbackInfo info = {};
    // This form returns no future to wait on, so the callback must be allowed to run without one.
    info.mode = WGPUCallbackMode_AllowSpontaneous;
    info.callback = callback;
    info.userdata = userdata;
    FromAPI(buffer)->MapAsync(mode, offset, size, info);
}

void ClientBufferUnmap(WGPUBuffer buffer) {
    FromAPI(buffer)->Unmap();
}

void ClientBufferDestroy(WGPUBuffer buffer) {
    FromAPI(buffer)->Destroy();
}

void* ClientBufferGetMappedRange(WGPUBuffer buffer, size_t offset, size_t size) {
    return FromAPI(buffer)->GetMappedRange(offset, size);
}

void const* ClientBufferGetConstMappedRange(WGPUBuffer buffer, size_t offset, size_t size) {
    return FromAPI(buffer)->GetConstMappedRange(offset, size);
}

WGPUBufferMapState ClientBufferGetMapState(WGPUBuffer buffer) {
    return FromAPI(buffer)->GetMapState();
}

uint64_t ClientBufferGetSize(WGPUBuffer buffer) {
    // Answered from the client's own copy of the descriptor, without asking the server.
    return FromAPI(buffer)->GetSize();
}

WGPUBufferUsageFlags ClientBufferGetUsage(WGPUBuffer buffer) {
    return FromAPI(buffer)->GetUsage();
}

}  // namespace vorn::wire::client
