// The wire server: its life, its tables and the objects the embedder files in them.
#include "vorn/wire/server/server.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

#include "vorn/wire/server/inline_memory_transfer_service.h"

namespace vorn::wire::server {

Server::Server(const CProcedureTable& procs,
               CommandSerializer* serializer,
               MemoryTransferService* memoryTransferService)
    : serializer_(serializer),
      procs_(procs),
      memoryTransferService_(memoryTransferService),
      livenessToken_(std::make_shared<bool>(true)) {
    // Later code goes through the raw pointer in both cases. The owning pointer is filled only
    // here, so a service passed in by the embedder is never deleted by the server.
    if (memoryTransferService_ == nullptr) {
        ownedMemoryTransferService_ = std::make_unique<InlineMemoryTransferService>();
        memoryTransferService_ = ownedMemoryTransferService_.get();
    }
}

Server::~Server() {
    // Devices first stop calling back, then everything is released while the server still
    // answers, and only then do pending callbacks find the server gone.
    ObjectTable<WGPUDevice>& devices = Objects<WGPUDevice>();
    // Entry 0 and ids still reserved by a pending request fail the state test, so only devices
    // that were really filed are touched.
    for (size_t id = 0; id < devices.size(); ++id) {
        if (devices[id].state == RecordState::Allocated && devices[id].handle != nullptr) {
            ClearDeviceCallbacks(devices[id].handle);
        }
    }
    ReleaseAllObjects();
    knownDevices_.clear();
    // Callback contexts hold only weak references to this token, so dropping it expires them all
    // at once. A callback that fires later frees its context in FireCallback and never touches the
    // server.
    livenessToken_.reset();
}

const char* Server::HandleCommands(const char* commands, size_t size) {
    // Tested before the nesting check, so that a nested call on a lost connection also empties the
    // queue and the outer call finds nothing left to replay.
    if (NoteConnectionLoss()) {
        deferredCommands_.clear();
        return nullptr;
    }
    // The bytes are copied, so the nested caller may reuse its buffer as soon as this returns. An
    // error in them shows in the result of the outer call, not here.
    if (handling_) {
        deferredCommands_.insert(deferredCommands_.end(), commands, commands + size);
        return Consumed(commands, size);
    }
    handling_ = true;
    const char* result = ServerBase::HandleCommands(commands, size);
    // Handling a deferred range may defer more, hence the loop. If B and C arrive while A is
    // handled, they run next as one joined range, and a D arriving during that run waits for the
    // following pass.
    while (result != nullptr && !deferredCommands_.empty()) {
        // Moved into a local, because a nested call appends to the member and could otherwise
        // reallocate the bytes being decoded.
        std::vector<char> deferred = std::move(deferredCommands_);
        deferredCommands_.clear();
        result = ServerBase::HandleCommands(deferred.data(), deferred.size());
    }
    // After a failure the rest of the queue is dropped, so that the next call does not start with
    // commands that followed a failed range.
    deferredCommands_.clear();
    handling_ = false;
    return result;
}

bool Server::IsConnectionLost() const {
    // Only asks. Unlike NoteConnectionLoss, it neither records a refused flush nor stops the
    // receiving loop, which lets it be const.
    return connectionLost_ || serializer_.GetSerializer()->FlushFailed();
}

bool Server::HandleCommandWithoutMemory(const char* commands, size_t size) {
    // The fixed record of the creation, which its first piece holds: the module's source is
    // what follows.
    struct ShaderModuleCreation {
        uint64_t commandSize;
        uint32_t commandId;
        ObjectId self;
        ObjectHandle result;
    };
    // The size, the command id and the device id take 8 + 4 + 4 = 16 bytes, and the result handle
    // the last 8. The copy below fills the right fields only while this layout holds.
    static_assert(offsetof(ShaderModuleCreation, result) == 16 &&
                  sizeof(ShaderModuleCreation) == 24);
    ShaderModuleCreation creation;
    if (size < sizeof(creation)) {
        return false;
    }
    // Copied rather than cast, since a char pointer promises no alignment for the 64-bit field.
    std::memcpy(&creation, commands, sizeof(creation));
    if (creation.commandId != static_cast<uint32_t>(ClientCommandId::DeviceCreateShaderModule)) {
        return false;
    }
    ObjectRecord<WGPUDevice>* device = Objects<WGPUDevice>().Get(creation.self);
    ObjectRecord<WGPUShaderModule>* record;
    // The device is checked first, so a creation on an unknown device files no module record.
    // Allocate also refuses an id in use or a generation that is not greater than the last one.
    if (device == nullptr || device->handle == nullptr ||
        Objects<WGPUShaderModule>().Allocate(creation.result, RecordState::Allocated, &record) !=
            WireResult::Success) {
        return false;
    }
    WGPUShaderModuleDescriptor descriptor = {};
    WGPUShaderModule module = procs_.deviceCreateErrorShaderModule(
        device->handle, &descriptor,
        "The wire server had no memory for the command DeviceCreateShaderModule; it was not "
        "carried out.");
    // Looked up again: the procedure may have made the table grow.
    Objects<WGPUShaderModule>()[creation.result.id].handle = module;
    return true;
}

template <typename Context>
Context* Server::MakeContext() {
    // Does not throw when memory runs out: the request helpers turn the null into a FatalError,
    // and a reserving request first gives its id back.
    auto* context = new (std::nothrow) Context();
    if (context != nullptr) {
        context->server = this;
        context->liveness = livenessToken_;
    }
    return context;
}

// The template's body is in this file, so other source files can link only against the context
// types instantiated here. A new context type needs its own line.
template RequestContext* Server::MakeContext<RequestContext>();
template ReservationContext* Server::MakeContext<ReservationContext>();
template MapUserdata* Server::MakeContext<MapUserdata>();

template <typename Handle>
ObjectRecord<Handle>* Server::CompleteReservation(ObjectId id, Handle object, bool succeeded) {
    // Get would find nothing here, since it returns only allocated records and this one is still
    // reserved.
    ObjectRecord<Handle>* record = Objects<Handle>().GetAny(id);
    // The record is left as it is when it no longer waits for a completion. On a null result the
    // table has not taken the object, and the caller still has to release it.
    if (record == nullptr || record->state != RecordState::Reserved) {
        return nullptr;
    }
    if (!succeeded) {
        // The generation stays in the record. If id 5 was reserved with generation 2 and the
        // request failed, the id can be filed again only with generation 3 or more.
        record->state = RecordState::Free;
        return nullptr;
    }
    record->handle = object;
    record->state = RecordState::Allocated;
    return record;
}

template ObjectRecord<WGPUAdapter>* Server::CompleteReservation(ObjectId, WGPUAdapter, bool);
template ObjectRecord<WGPUDevice>* Server::CompleteReservation(ObjectId, WGPUDevice, bool);
template ObjectRecord<WGPUComputePipeline>* Server::CompleteReservation(ObjectId,
                                                                        WGPUComputePipeline,
                                                                        bool);
template ObjectRecord<WGPURenderPipeline>* Server::CompleteReservation(ObjectId,
                                                                       WGPURenderPipeline,
                                                                       bool);

namespace {

// Checks the device an injected texture or swap chain belongs to.
bool NamesAllocatedDevice(const ObjectTable<WGPUDevice>& devices, ObjectHandle device) {
    // Get leaves out free and reserved ids, and the generation test leaves out stale handles: {3,
    // 1} no longer matches once id 3 has been allocated again as {3, 2}.
    const ObjectRecord<WGPUDevice>* record = devices.Get(device.id);
    return record != nullptr && record->handle != nullptr &&
           record->generation == device.generation;
}

template <typename Handle>
WireResult Inject(ObjectTable<Handle>& table, Handle object, ObjectHandle handle) {
    // Tested before the allocation, so that a null object does not use up the id and its
    // generation.
    if (object == nullptr) {
        return WireResult::FatalError;
    }
    ObjectRecord<Handle>* record;
    WIRE_TRY(table.Allocate(handle, RecordState::Allocated, &record));
    record->handle = object;
    return WireResult::Success;
}

}  // namespace

WireResult Server::InjectTexture(WGPUTexture texture, ObjectHandle handle, ObjectHandle device) {
    if (NoteConnectionLoss()) {
        return WireResult::FatalError;
    }
    if (!NamesAllocatedDevice(Objects<WGPUDevice>(), device)) {
        return WireResult::FatalError;
    }
    WIRE_TRY(Inject(Objects<WGPUTexture>(), texture, handle));
    // Taken only once the texture is filed, so a refused injection leaves the embedder's reference
    // count unchanged. The release of the record's object gives this reference back.
    procs_.textureReference(texture);
    return WireResult::Success;
}

WireResult Server::InjectSwapChain(WGPUSwapChain swapChain,
                                   ObjectHandle handle,
                                   ObjectHandle device) {
    if (NoteConnectionLoss()) {
        return WireResult::FatalError;
    }
    if (!NamesAllocatedDevice(Objects<WGPUDevice>(), device)) {
        return WireResult::FatalError;
    }
    WIRE_TRY(Inject(Objects<WGPUSwapChain>(), swapChain, handle));
    procs_.swapChainReference(swapChain);
    return WireResult::Success;
}

WireResult Server::InjectDevice(WGPUDevice device, ObjectHandle handle) {
    if (NoteConnectionLoss()) {
        return WireResult::FatalError;
    }
    WIRE_TRY(Inject(Objects<WGPUDevice>(), device, handle));
    // Known devices are tracked by native pointer, apart from the table. DestroyObjectOf erases
    // the entry only after the release, so callbacks run inside the release still find the device
    // known.
    knownDevices_.insert(device);
    *Objects<WGPUDevice>()[handle.id].callbackContext = {this, handle};
    procs_.deviceReference(device);
    // Comes after the context is filled, since the forwarding callbacks get that context as their
    // user data and need its server and handle.
    SetForwardingDeviceCallbacks(handle.id);
    return WireResult::Success;
}

WireResult Server::InjectInstance(WGPUInstance instance, ObjectHandle handle) {
    if (NoteConnectionLoss()) {
        return WireResult::FatalError;
    }
    WIRE_TRY(Inject(Objects<WGPUInstance>(), instance, handle));
    procs_.instanceReference(instance);
    return WireResult::Success;
}

WGPUDevice Server::GetDevice(uint32_t id, uint32_t generation) {
    // Null covers an id beyond the table, a free or reserved one, and one that now belongs to
    // another generation.
    ObjectRecord<WGPUDevice>* record = Objects<WGPUDevice>().Get(id);
    if (record == nullptr || record->generation != generation) {
        return nullptr;
    }
    return record->handle;
}

bool Server::IsDeviceKnown(WGPUDevice device) const {
    return knownDevices_.count(device) != 0;
}

}  // namespace vorn::wire::server
