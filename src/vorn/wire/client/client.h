// The wire client of one connection: it stands in for the implementation on the application's
// side, mirrors every object under an id and a generation of its choosing, sends one command per
// call and turns the server's return commands into the application's callbacks.
#ifndef SRC_VORN_WIRE_CLIENT_CLIENT_H_
#define SRC_VORN_WIRE_CLIENT_CLIENT_H_

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "vorn/common/linked_list.h"
#include "vorn/wire/chunked_command_serializer.h"
#include "vorn/wire/client/client_base_autogen.h"
#include "vorn/wire/client/event_manager.h"
#include "vorn/wire/client/memory_transfer_service.h"
#include "vorn/wire/client/object_base.h"
#include "vorn/wire/deserialize_buffer.h"
#include "vorn/wire/wire_client.h"
#include "vorn/wire/wire_cmd_autogen.h"
#include "vorn/wire/wire_deserialize_allocator.h"

namespace vorn::wire::client {

// A command that makes an object under a handle of the client's choosing.
template <typename Cmd>
concept MakesObject = requires(const Cmd& cmd) {
    cmd.result;
};
// Commands whose answer a request waits for (those that request an adapter, a device or a
// pipeline make it too), and those whose answer an event waits for.
template <typename Cmd>
concept AwaitsAnswer = requires(const Cmd& cmd) {
    cmd.requestSerial;
};
template <typename Cmd>
concept AwaitsEvent = requires(const Cmd& cmd) {
    cmd.future;
};

class Client final : public ClientBase {
  public:
    // When no memory transfer service is given, the client makes an inline one.
    Client(CommandSerializer* serializer, MemoryTransferService* memoryTransferService);
    ~Client() override;

    // Return commands that arrive while the client is inside an entry point (a transport that
    // flushes synchronously while a command is being sent) or inside its own return handling
    // are kept and handled at the start of the next call, so that no callback runs in the
    // middle of an entry point and no decoded command is reset under a running callback.
    const char* HandleCommands(const char* commands, size_t size) override;

    // Makes an object of kind T with a new handle, links it at the tail of its kind's list and
    // registers it; the caller then sends the command that creates its twin on the server.
    template <typename T, typename... Args>
    T* Make(Args&&... args) {
        ObjectRegistry& registry = registries_[static_cast<size_t>(T::kType)];
        ObjectHandle handle = registry.AcquireHandle();
        T* object = new T(ObjectBaseParams{this, handle}, std::forward<Args>(args)...);
        liveObjects_[static_cast<size_t>(T::kType)].Append(object);
        registry.Register(object);
        return object;
    }

    // The object of kind T under the handle's id when its generation matches, else null.
    template <typename T>
    T* Find(ObjectHandle handle) const {
        ObjectBase* object = registries_[static_cast<size_t>(T::kType)].Find(handle.id);
        if (object == nullptr || object->GetWireHandle().generation != handle.generation) {
            return nullptr;
        }
        return static_cast<T*>(object);
    }
    template <typename T>
    T* FindById(ObjectId id) const {
        return static_cast<T*>(registries_[static_cast<size_t>(T::kType)].Find(id));
    }

    // Retires the object in its kind's registry, which deletes it; nothing is sent.
    void FreeObject(ObjectType type, ObjectBase* object);
    // The last release of an object: its destroy command, then FreeObject.
    void ReleaseObject(ObjectType type, ObjectBase* object);

    // Sends the command. One the transport has no room for is reported on every device, and
    // then either stood in for (an object the application holds becomes an error object on the
    // server under the same handle) or, when the server would go out of step with the client,
    // the client disconnects. The senders of a few commands stand in for them themselves, when
    // the result is kDropped and the client is still connected.
    template <typename Cmd, typename... Writers>
    SendResult SerializeCommand(const Cmd& cmd, CommandExtension<Writers>... extensions) {
        ++sending_;
        SendResult result = serializer_.SerializeCommand(cmd, *this, extensions...);
        --sending_;
        if (result == SendResult::kDropped || result == SendResult::kCut) [[unlikely]] {
            OnUnsent(cmd, result);
        }
        return result;
    }
    // Sends a command that stands in for one that found no room; a client whose transport has
    // no room even for that gives the connection up.
    template <typename Cmd>
    void SendStandIn(const Cmd& cmd) {
        ++sending_;
        SendResult result = serializer_.SerializeCommand(cmd, *this);
        --sending_;
        if (result != SendResult::kSent) [[unlikely]] {
            Disconnect();
        }
    }

    // A command the transport had no room for is reported to the application as an error on
    // every device, rather than lost without a word.
    void ReportDroppedCommand(ClientCommandId id);
    static std::string DroppedCommandMessage(ClientCommandId id);

    EventManager& GetEventManager() { return eventManager_; }
    MemoryTransferService* GetMemoryTransferService() const { return memoryTransferService_; }

    bool IsDisconnected() const { return disconnected_; }
    // Stops sending for good, answers every pending request and event at once, and tells
    // every device it is lost.
    void Disconnect();

    ReservedTexture ReserveTexture(WGPUDevice device, const WGPUTextureDescriptor* descriptor);
    ReservedSwapChain ReserveSwapChain(WGPUDevice device,
                                       const WGPUSwapChainDescriptor* descriptor);
    ReservedDevice ReserveDevice();
    ReservedInstance ReserveInstance();

  protected:
    const char* HandleCommandsImpl(const char* commands, size_t size) override;

  private:
#include "vorn/wire/client/client_prototypes_autogen.inc"

    // Calls `visit` on every live object of the kind, in creation order, as the list was when
    // the walk began: objects that the visits release are skipped, objects they make are not
    // visited.
    template <typename Visit>
    void ForEachLiveObject(ObjectType type, Visit&& visit) {
        std::vector<ObjectHandle> handles;
        LinkedList<ObjectBase>& list = liveObjects_[static_cast<size_t>(type)];
        for (LinkNode<ObjectBase>* node = list.head(); node != list.end(); node = node->next()) {
            handles.push_back(node->value()->GetWireHandle());
        }
        ObjectRegistry& registry = registries_[static_cast<size_t>(type)];
        for (const ObjectHandle& handle : handles) {
            ObjectBase* object = registry.Find(handle.id);
            if (object != nullptr && object->GetWireHandle() == handle && !object->IsRetired()) {
                visit(object);
            }
        }
    }

    void DestroyAllObjects();

    // A buffer is stood in for by its sender, since it may already be mapped on the client;
    // an asynchronous pipeline is answered by its sender, through its callback.
    template <typename Cmd>
    static constexpr bool kStoodInBySender = std::is_same_v<Cmd, DeviceCreateBufferCmd>;
    template <typename Cmd>
    static constexpr bool kAnsweredBySender =
        std::is_same_v<Cmd, DeviceCreateComputePipelineAsyncCmd> ||
        std::is_same_v<Cmd, DeviceCreateRenderPipelineAsyncCmd>;
    // The commands whose loss puts the server out of step with the client: those that make an
    // object under a handle of the client's, free one, or await an answer.
    template <typename Cmd>
    static constexpr bool kLossPutsServerOutOfStep =
        std::is_same_v<Cmd, DestroyObjectCmd> || MakesObject<Cmd> || AwaitsAnswer<Cmd> ||
        AwaitsEvent<Cmd>;

    template <typename Cmd>
    void OnUnsent(const Cmd& cmd, SendResult result) {
        if (disconnected_ || destroying_) {
            return;
        }
        // Part of a command in the stream, or a flush the server refused: what the server holds
        // is no longer what the client sent.
        if (result == SendResult::kCut || serializer_.GetSerializer()->FlushFailed()) {
            Disconnect();
            return;
        }
        if constexpr (!kAnsweredBySender<Cmd>) {
            ReportDroppedCommand(Cmd::kId);
            if constexpr (requires { StandIn(cmd); }) {
                StandIn(cmd);
            } else if constexpr (!kStoodInBySender<Cmd> && kLossPutsServerOutOfStep<Cmd>) {
                Disconnect();
            }
        }
    }
    // The error objects that stand in, on the server, for objects the application holds.
    void StandIn(const DeviceCreateShaderModuleCmd& cmd);
    void StandIn(const DeviceCreateTextureCmd& cmd);
    void StandIn(const DeviceCreateExternalTextureCmd& cmd);

    ChunkedCommandSerializer serializer_;
    WireDeserializeAllocator deserializeAllocator_;
    MemoryTransferService* memoryTransferService_;
    std::unique_ptr<MemoryTransferService> ownedMemoryTransferService_;
    std::array<LinkedList<ObjectBase>, kObjectTypeCount> liveObjects_;
    EventManager eventManager_;
    bool disconnected_ = false;
    bool destroying_ = false;

    uint32_t sending_ = 0;
    bool handling_ = false;
    std::vector<char> deferredCommands_;
};

}  // namespace vorn::wire::client

#endif  // SRC_VORN_WIRE_CLIENT_CLIENT_H_
