// The wire server: decodes the client's commands, files the native objects under the client's
// ids, calls the real procedures through its own copy of a procedure table, and answers
// requests and device notifications with return commands.
#ifndef SRC_VORN_WIRE_SERVER_SERVER_H_
#define SRC_VORN_WIRE_SERVER_SERVER_H_

#include <cstddef>
#include <memory>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "vorn/wire/chunked_command_serializer.h"
#include "vorn/wire/deserialize_buffer.h"
#include "vorn/wire/server/memory_transfer_service.h"
#include "vorn/wire/server/object_table.h"
#include "vorn/wire/server/server_base_autogen.h"
#include "vorn/wire/wire_cmd_autogen.h"
#include "vorn/wire/wire_deserialize_allocator.h"
#include "webgpu/vorn_proc_table.h"

namespace vorn::wire::server {

// What every pending native callback of the server holds; the callback frees it exactly once.
// The weak reference tells, without touching the server, whether the server still exists.
struct CallbackContext {
    Server* server = nullptr;
    std::weak_ptr<bool> liveness;
};

// The context of a request on an object: popping an error scope, waiting for submitted work,
// asking for compilation messages.
struct RequestContext : CallbackContext {
    // The object the request was made on, with its record's generation at the time.
    ObjectHandle source;
    // Echoed unchanged in the reply.
    uint64_t requestSerial = 0;
};

// The context of a request that produces an object filed under a reserved id.
struct ReservationContext : RequestContext {
    ObjectId reservedId = 0;
};

// Runs `complete` with the context of a native callback while the server lives, and frees the
// context in every case: each callback fires once.
template <typename Context, typename Complete>
void FireCallback(void* userdata, Complete&& complete) {
    std::unique_ptr<Context> context(static_cast<Context*>(userdata));
    if (!context->liveness.expired()) {
        complete(context.get());
    }
}

// The context of a buffer map request.
struct MapUserdata : CallbackContext {
    ObjectHandle buffer;
    WGPUBuffer bufferHandle = nullptr;
    uint64_t requestSerial = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
    WGPUMapModeFlags mode = 0;
};

class Server final : public ServerBase {
  public:
    // The procedure table is copied; the serializer must outlive the server; so must the
    // memory transfer service when one is given (else the server makes an inline one).
    Server(const CProcedureTable& procs,
           CommandSerializer* serializer,
           MemoryTransferService* memoryTransferService);
    ~Server() override;

    // A call that arrives while the server is already handling commands (a transport that
    // flushes from inside a callback) is kept and handled once the current range is done, so
    // that decoded commands are never reset under a running handler. Once the connection is
    // lost every call fails, and no command of it reaches a procedure.
    const char* HandleCommands(const char* commands, size_t size) override;

    // True once a reply could not be sent whole (the transport refused its grant, or one of its
    // pieces, or it could not be written), or once the transport says a flush of the replies
    // was refused: the client then waits for answers that will never come. From then on the
    // server sends nothing and carries no command out; what its objects' callbacks still
    // complete is kept for its destruction but not sent.
    bool IsConnectionLost() const;

    // File an object the embedder made under an id the client reserved; one reference is taken
    // and owned by the server from then on. Textures and swap chains name their device, which
    // must be filed under that id and generation. A server whose connection is lost files
    // nothing.
    WireResult InjectTexture(WGPUTexture texture, ObjectHandle handle, ObjectHandle device);
    WireResult InjectSwapChain(WGPUSwapChain swapChain, ObjectHandle handle, ObjectHandle device);
    WireResult InjectDevice(WGPUDevice device, ObjectHandle handle);
    WireResult InjectInstance(WGPUInstance instance, ObjectHandle handle);

    // The device filed under the id with that generation, or null.
    WGPUDevice GetDevice(uint32_t id, uint32_t generation);
    bool IsDeviceKnown(WGPUDevice device) const;

    // Completion of the native requests; each sends its reply.
    void OnInstanceRequestAdapterCallback(ReservationContext* context,
                                          WGPURequestAdapterStatus status,
                                          WGPUAdapter adapter,
                                          const char* message);
    void OnAdapterRequestDeviceCallback(ReservationContext* context,
                                        WGPURequestDeviceStatus status,
                                        WGPUDevice device,
                                        const char* message);
    void OnDeviceCreateComputePipelineAsyncCallback(ReservationContext* context,
                                                    WGPUCreatePipelineAsyncStatus status,
                                                    WGPUComputePipeline pipeline,
                                                    const char* message);
    void OnDeviceCreateRenderPipelineAsyncCallback(ReservationContext* context,
                                                   WGPUCreatePipelineAsyncStatus status,
                                                   WGPURenderPipeline pipeline,
                                                   const char* message);
    void OnDevicePopErrorScopeCallback(RequestContext* context,
                                       WGPUErrorType type,
                                       const char* message);
    void OnQueueWorkDoneCallback(RequestContext* context, WGPUQueueWorkDoneStatus status);
    void OnShaderModuleGetCompilationInfoCallback(RequestContext* context,
                                                  WGPUCompilationInfoRequestStatus status,
                                                  const WGPUCompilationInfo* info);
    void OnBufferMapAsyncCallback(MapUserdata* context, WGPUBufferMapAsyncStatus status);

    // The three device notifications, forwarded as they come.
    void OnDeviceUncapturedErrorCallback(ObjectHandle device,
                                         WGPUErrorType type,
                                         const char* message);
    void OnDeviceLoggingCallback(ObjectHandle device, WGPULoggingType type, const char* message);
    void OnDeviceLostCallback(ObjectHandle device,
                              WGPUDeviceLostReason reason,
                              const char* message);

  protected:
    const char* HandleCommandsImpl(const char* commands, size_t size) override;
    // A shader module whose source there is no memory to take is made an error module under its
    // handle, as the client makes one for a module the transport has no room for.
    bool HandleCommandWithoutMemory(const char* commands, size_t size) override;

  private:
#include "vorn/wire/server/server_prototypes_autogen.inc"

    // A command's plain id naming an allocated object of the kind.
    template <typename Handle>
    WireResult GetKnownObject(ObjectId id, KnownObject<Handle>* out) {
        ObjectRecord<Handle>* record = Objects<Handle>().Get(id);
        if (record == nullptr || record->handle == nullptr) {
            return WireResult::FatalError;
        }
        *out = {id, record->generation, record->handle};
        return WireResult::Success;
    }

    // A free record, or one a pending request still reserves, cannot be destroyed; a creation
    // whose procedure gave nothing leaves nothing to release. A device stops calling back
    // before it is released.
    template <typename Handle>
    WireResult DestroyObjectOf(ObjectId id, void (*release)(Handle)) {
        ObjectRecord<Handle>* record = Objects<Handle>().Get(id);
        if (record == nullptr) {
            return WireResult::FatalError;
        }
        Handle object = record->handle;
        if (object != nullptr) {
            if constexpr (std::is_same_v<Handle, WGPUDevice>) {
                ClearDeviceCallbacks(object);
            }
            release(object);
            if constexpr (std::is_same_v<Handle, WGPUDevice>) {
                knownDevices_.erase(object);
            }
        }
        Objects<Handle>().Free(id);
        return WireResult::Success;
    }

    // Frees every record before it releases anything, so that callbacks a release runs find no
    // live record and send nothing.
    template <typename Handle>
    void ReleaseAllOf(void (*release)(Handle)) {
        for (Handle object : Objects<Handle>().TakeAllocatedObjects()) {
            release(object);
        }
    }

    // Sends a reply, unless the connection is lost; a reply that does not go whole loses it.
    template <typename Cmd, typename... Writers>
    void SerializeCommand(const Cmd& cmd, CommandExtension<Writers>... extensions) {
        if (NoteConnectionLoss()) {
            return;
        }
        if (serializer_.SerializeCommand(cmd, ErrorObjectIdProvider(), extensions...) !=
            SendResult::kSent) [[unlikely]] {
            connectionLost_ = true;
            StopReceiving();
        }
    }
    // Whether the connection is lost, noting a refused flush of the transport's.
    bool NoteConnectionLoss() {
        if (!connectionLost_ && serializer_.GetSerializer()->FlushFailed()) [[unlikely]] {
            connectionLost_ = true;
            StopReceiving();
        }
        return connectionLost_;
    }

    // Files a request's object under the id the client chose, until the request completes.
    template <typename Handle>
    WireResult Reserve(ObjectHandle handle) {
        ObjectRecord<Handle>* record;
        return Objects<Handle>().Allocate(handle, RecordState::Reserved, &record);
    }
    // Completes a reservation: the record gets the object, or becomes free again.
    template <typename Handle>
    ObjectRecord<Handle>* CompleteReservation(ObjectId id, Handle object, bool succeeded);

    template <typename Context>
    Context* MakeContext();

    // Hands a request on `source` to the native side: `issue` calls the procedure with the
    // callback's context, which the callback then owns.
    template <typename Issue>
    WireResult IssueRequest(ObjectHandle source, uint64_t requestSerial, Issue&& issue) {
        auto* context = MakeContext<RequestContext>();
        if (context == nullptr) {
            return WireResult::FatalError;
        }
        context->source = source;
        context->requestSerial = requestSerial;
        issue(context);
        return WireResult::Success;
    }

    // The same for a request whose object is filed under `reserved` until it completes.
    template <typename Handle, typename Issue>
    WireResult IssueReservingRequest(ObjectHandle source,
                                     uint64_t requestSerial,
                                     ObjectHandle reserved,
                                     Issue&& issue) {
        WIRE_TRY(Reserve<Handle>(reserved));
        auto* context = MakeContext<ReservationContext>();
        if (context == nullptr) {
            CompleteReservation<Handle>(reserved.id, nullptr, false);
            return WireResult::FatalError;
        }
        context->source = source;
        context->requestSerial = requestSerial;
        context->reservedId = reserved.id;
        issue(context);
        return WireResult::Success;
    }

    // Completes an asynchronous pipeline creation and sends its reply.
    template <typename Reply, typename Handle>
    void CompletePipelineAsync(ReservationContext* context,
                               WGPUCreatePipelineAsyncStatus status,
                               Handle pipeline,
                               const char* message,
                               void (*release)(Handle));

    void SetForwardingDeviceCallbacks(ObjectId id);
    void ClearDeviceCallbacks(WGPUDevice device);

    WireResult PreHandleBufferDestroy(const BufferDestroyCmd& cmd);
    WireResult PreHandleBufferUnmap(const BufferUnmapCmd& cmd);

    WireDeserializeAllocator allocator_;
    ChunkedCommandSerializer serializer_;
    CProcedureTable procs_;
    std::unique_ptr<MemoryTransferService> ownedMemoryTransferService_;
    MemoryTransferService* memoryTransferService_;
    std::shared_ptr<bool> livenessToken_;
    std::unordered_set<WGPUDevice> knownDevices_;

    bool handling_ = false;
    std::vector<char> deferredCommands_;
    // Set with the receiving loop stopped, which then fails its range.
    bool connectionLost_ = false;
};

}  // namespace vorn::wire::server

#endif  // SRC_VORN_WIRE_SERVER_SERVER_H_
