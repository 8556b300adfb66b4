// The wire client of one connection: its life, its objects, disconnection and the routing of
// return commands to the objects they concern.
#include "vorn/wire/client/client.h"

#include <string>

#include "vorn/wire/client/api_objects_autogen.h"
#include "vorn/wire/client/inline_memory_transfer_service.h"

namespace vorn::wire::client {

namespace {

// The serializer of a disconnected client: it grants nothing, so every command is dropped.
class NoopCommandSerializer final : public CommandSerializer {
  public:
    void* GetCmdSpace(size_t size) override { return nullptr; }
    bool Flush() override { return false; }
    size_t GetMaximumAllocationSize() const override { return 0; }
};

CommandSerializer* GetNoopCommandSerializer() {
    static NoopCommandSerializer serializer;
    return &serializer;
}

}  // namespace

Client::Client(CommandSerializer* serializer, MemoryTransferService* memoryTransferService)
    : serializer_(serializer), memoryTransferService_(memoryTransferService), eventManager_(this) {
    if (memoryTransferService_ == nullptr) {
        ownedMemoryTransferService_ = std::make_unique<InlineMemoryTransferService>();
        memoryTransferService_ = ownedMemoryTransferService_.get();
    }
}

Client::~Client() {
    destroying_ = true;
    DestroyAllObjects();
    eventManager_.ShutDown();
}

const char* Client::HandleCommands(const char* commands, size_t size) {
    // A client that gave the connection up has answered everything itself: what the server
    // still sends it (answers that were on their way) concerns nothing it waits for.
    if (disconnected_) {
        return Consumed(commands, size);
    }
    if (sending_ != 0 || handling_) {
        deferredCommands_.insert(deferredCommands_.end(), commands, commands + size);
        return Consumed(commands, size);
    }
    handling_ = true;
    const char* result = Consumed(commands, size);
    // What arrived while an entry point ran goes first, then these bytes, then whatever
    // arrives while they are handled.
    std::vector<char> deferred = std::move(deferredCommands_);
    deferredCommands_.clear();
    if (!deferred.empty()) {
        result = ClientBase::HandleCommands(deferred.data(), deferred.size());
    }
    if (result != nullptr) {
        result = ClientBase::HandleCommands(commands, size);
    }
    while (result != nullptr && !deferredCommands_.empty()) {
        deferred = std::move(deferredCommands_);
        deferredCommands_.clear();
        result = ClientBase::HandleCommands(deferred.data(), deferred.size());
    }
    if (result == nullptr) {
        deferredCommands_.clear();
    }
    handling_ = false;
    return result;
}

void Client::FreeObject(ObjectType type, ObjectBase* object) {
    registries_[static_cast<size_t>(type)].Retire(object);
}

void Client::ReleaseObject(ObjectType type, ObjectBase* object) {
    if (!object->Release() || object->IsRetired()) {
        return;
    }
    // The destroy command goes before the id can be handed out again.
    DestroyObjectCmd cmd;
    cmd.objectType = type;
    cmd.objectId = object->GetWireId();
    SerializeCommand(cmd);
    FreeObject(type, object);
}

void Client::ReportDroppedCommand(ClientCommandId id) {
    // A disconnected client drops every command by design; one being destroyed has no one left
    // to tell.
    if (disconnected_ || destroying_) {
        return;
    }
    std::string message = DroppedCommandMessage(id);
    ForEachLiveObject(ObjectType::Device, [&](ObjectBase* device) {
        static_cast<Device*>(device)->HandleError(WGPUErrorType_Internal, message.c_str());
    });
}

std::string Client::DroppedCommandMessage(ClientCommandId id) {
    return std::string("The wire transport had no room for the command ") + ClientCommandName(id) +
           "; it was not sent.";
}

void Client::StandIn(const DeviceCreateShaderModuleCmd& cmd) {
    // Only the label goes with it: the source may be what found no room. The module's
    // compilation messages say why it is an error.
    WGPUShaderModuleDescriptor descriptor = {};
    descriptor.label = cmd.descriptor->label;
    std::string message = DroppedCommandMessage(cmd.kId);
    DeviceCreateErrorShaderModuleCmd error;
    error.self = cmd.self;
    error.descriptor = &descriptor;
    error.errorMessage = message.c_str();
    error.result = cmd.result;
    SendStandIn(error);
}

void Client::StandIn(const DeviceCreateTextureCmd& cmd) {
    // The texture's getters are the client's own; the server needs only what it reports.
    WGPUTextureDescriptor descriptor = *cmd.descriptor;
    descriptor.nextInChain = nullptr;
    descriptor.viewFormatCount = 0;
    descriptor.viewFormats = nullptr;
    DeviceCreateErrorTextureCmd error;
    error.self = cmd.self;
    error.descriptor = &descriptor;
    error.result = cmd.result;
    SendStandIn(error);
}

void Client::StandIn(const DeviceCreateExternalTextureCmd& cmd) {
    DeviceCreateErrorExternalTextureCmd error;
    error.self = cmd.self;
    error.result = cmd.result;
    SendStandIn(error);
}

void Client::Disconnect() {
    if (disconnected_) {
        return;
    }
    disconnected_ = true;
    serializer_ = ChunkedCommandSerializer(GetNoopCommandSerializer());
    ForEachLiveObject(ObjectType::Device, [](ObjectBase* device) {
        static_cast<Device*>(device)->HandleDeviceLost(WGPUDeviceLostReason_Undefined,
                                                       "GPU connection lost");
    });
    for (uint32_t type = 0; type < kObjectTypeCount; ++type) {
        ForEachLiveObject(static_cast<ObjectType>(type),
                          [](ObjectBase* object) { object->OnDisconnect(); });
    }
    eventManager_.ShutDown();
}

void Client::DestroyAllObjects() {
    // Devices first, before the queues, buffers and others their destructors may still
    // release. Destructors run callbacks that may make objects, so the walk repeats until every
    // list is empty; each step reads the list again, so callbacks that release objects leave it
    // intact.
    auto destroyKind = [this](ObjectType type) {
        LinkedList<ObjectBase>& list = liveObjects_[static_cast<size_t>(type)];
        bool any = false;
        while (!list.empty()) {
            ObjectBase* object = list.head()->value();
            any = true;
            DestroyObjectCmd cmd;
            cmd.objectType = type;
            cmd.objectId = object->GetWireId();
            SerializeCommand(cmd);
            object->RemoveFromList();
            FreeObject(type, object);
        }
        return any;
    };
    bool any = true;
    while (any) {
        any = destroyKind(ObjectType::Device);
        for (uint32_t type = 0; type < kObjectTypeCount; ++type) {
            if (static_cast<ObjectType>(type) != ObjectType::Device) {
                any = destroyKind(static_cast<ObjectType>(type)) || any;
            }
        }
    }
}

ReservedTexture Client::ReserveTexture(WGPUDevice device, const WGPUTextureDescriptor* descriptor) {
    Texture* texture = Make<Texture>(descriptor);
    const ObjectHandle& deviceHandle = FromAPI(device)->GetWireHandle();
    return {ToAPI(texture), texture->GetWireId(), texture->GetWireHandle().generation,
            deviceHandle.id, deviceHandle.generation};
}

ReservedSwapChain Client::ReserveSwapChain(WGPUDevice device,
                                           const WGPUSwapChainDescriptor* descriptor) {
    SwapChain* swapChain = Make<SwapChain>(nullptr, descriptor);
    const ObjectHandle& deviceHandle = FromAPI(device)->GetWireHandle();
    return {ToAPI(swapChain), swapChain->GetWireId(), swapChain->GetWireHandle().generation,
            deviceHandle.id, deviceHandle.generation};
}

ReservedDevice Client::ReserveDevice() {
    Device* device = Make<Device>();
    return {ToAPI(device), device->GetWireId(), device->GetWireHandle().generation};
}

ReservedInstance Client::ReserveInstance() {
    Instance* instance = Make<Instance>();
    return {ToAPI(instance), instance->GetWireId(), instance->GetWireHandle().generation};
}

// Return commands. A command whose target is gone is accepted and dropped.

WireResult Client::DoAdapterRequestDeviceCallback(Adapter* target,
                                                  const AdapterRequestDeviceCallbackCmd& cmd) {
    if (target == nullptr) {
        return WireResult::Success;
    }
    return target->OnRequestDeviceReply(cmd.requestSerial, cmd.status, cmd.message, cmd.limits,
                                        cmd.featuresCount, cmd.features)
               ? WireResult::Success
               : WireResult::FatalError;
}

WireResult Client::DoBufferMapAsyncCallback(Buffer* target, const BufferMapAsyncCallbackCmd& cmd) {
    if (target == nullptr) {
        return WireResult::Success;
    }
    return target->OnMapAsyncReply(cmd.requestSerial, cmd.status, cmd.readDataUpdateInfoLength,
                                   cmd.readDataUpdateInfo)
               ? WireResult::Success
               : WireResult::FatalError;
}

WireResult Client::DoDeviceCreateComputePipelineAsyncCallback(
    Device* target,
    const DeviceCreateComputePipelineAsyncCallbackCmd& cmd) {
    if (target == nullptr) {
        return WireResult::Success;
    }
    return target->OnCreateComputePipelineAsyncReply(cmd.requestSerial, cmd.status, cmd.message)
               ? WireResult::Success
               : WireResult::FatalError;
}

WireResult Client::DoDeviceCreateRenderPipelineAsyncCallback(
    Device* target,
    const DeviceCreateRenderPipelineAsyncCallbackCmd& cmd) {
    if (target == nullptr) {
        return WireResult::Success;
    }
    return target->OnCreateRenderPipelineAsyncReply(cmd.requestSerial, cmd.status, cmd.message)
               ? WireResult::Success
               : WireResult::FatalError;
}

WireResult Client::DoDeviceLoggingCallback(Device* target, const DeviceLoggingCallbackCmd& cmd) {
    if (target != nullptr) {
        target->HandleLogging(cmd.type, cmd.message);
    }
    return WireResult::Success;
}

WireResult Client::DoDeviceLostCallback(Device* target, const DeviceLostCallbackCmd& cmd) {
    if (target != nullptr) {
        target->HandleDeviceLost(cmd.reason, cmd.message);
    }
    return WireResult::Success;
}

WireResult Client::DoDevicePopErrorScopeCallback(Device* target,
                                                 const DevicePopErrorScopeCallbackCmd& cmd) {
    if (target == nullptr) {
        return WireResult::Success;
    }
    return target->OnPopErrorScopeReply(cmd.requestSerial, cmd.type, cmd.message)
               ? WireResult::Success
               : WireResult::FatalError;
}

WireResult Client::DoDeviceUncapturedErrorCallback(Device* target,
                                                   const DeviceUncapturedErrorCallbackCmd& cmd) {
    // No error type is greater than DeviceLost; such a reply breaks the stream even when the
    // device is gone.
    if (cmd.type > WGPUErrorType_DeviceLost) {
        return WireResult::FatalError;
    }
    if (target != nullptr) {
        target->HandleError(cmd.type, cmd.message);
    }
    return WireResult::Success;
}

WireResult Client::DoInstanceRequestAdapterCallback(Instance* target,
                                                    const InstanceRequestAdapterCallbackCmd& cmd) {
    if (target == nullptr) {
        return WireResult::Success;
    }
    return target->OnRequestAdapterReply(cmd.requestSerial, cmd.status, cmd.message, cmd.properties,
                                         cmd.limits, cmd.featuresCount, cmd.features)
               ? WireResult::Success
               : WireResult::FatalError;
}

WireResult Client::DoQueueWorkDoneCallback(Queue* target, const QueueWorkDoneCallbackCmd& cmd) {
    if (target != nullptr) {
        target->OnWorkDoneReply(cmd.requestSerial, cmd.status);
    }
    return WireResult::Success;
}

WireResult Client::DoShaderModuleGetCompilationInfoCallback(
    ShaderModule* target,
    const ShaderModuleGetCompilationInfoCallbackCmd& cmd) {
    if (target == nullptr) {
        return WireResult::Success;
    }
    return target->OnCompilationInfoReply(cmd.requestSerial, cmd.status, cmd.info)
               ? WireResult::Success
               : WireResult::FatalError;
}

}  // namespace vorn::wire::client
