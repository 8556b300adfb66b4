// The client's buffer: its size and usage, and the shadow copy through which it is mapped.
#ifndef SRC_VORN_WIRE_CLIENT_BUFFER_H_
#define SRC_VORN_WIRE_CLIENT_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "vorn/wire/client/event_manager.h"
#include "vorn/wire/client/memory_transfer_service.h"
#include "vorn/wire/client/object_base.h"
#include "vorn/wire/wire_cmd_autogen.h"

namespace vorn::wire::client {

class Buffer final : public ObjectBase {
  public:
    static constexpr ObjectType kType = ObjectType::Buffer;

    enum class MapState : uint32_t {
        Unmapped = 0,
        MappedForReading = 1,
        MappedForWriting = 2,
        MappedAtCreation = 3,
    };

    // Size and usage of the descriptor; unmapped, without handles.
    Buffer(const ObjectBaseParams& params, const WGPUBufferDescriptor* descriptor);
    // A pending mapping gets DestroyedBeforeCallback.
    ~Buffer() override;

    // Behind wgpuDeviceCreateBuffer: null, or an error buffer, when the shadow copy cannot be
    // had.
    static WGPUBuffer Create(WGPUDevice device, const WGPUBufferDescriptor* descriptor);

    WGPUFuture MapAsync(WGPUMapModeFlags mode,
                        uint64_t offset,
                        uint64_t size,
                        const WGPUBufferMapCallbackInfo& callbackInfo);
    // False when the answer cannot be applied: the reply stream is then broken.
    bool OnMapAsyncReply(FutureID future,
                         WGPUBufferMapAsyncStatus status,
                         uint64_t dataLength,
                         const uint8_t* data);
    void Unmap();
    void Destroy();

    void* GetMappedRange(size_t offset, size_t size);
    const void* GetConstMappedRange(size_t offset, size_t size);
    WGPUBufferMapState GetMapState() const;
    uint64_t GetSize() const { return size_; }
    WGPUBufferUsageFlags GetUsage() const { return usage_; }

  private:
    enum class MapRequestType : uint32_t { None = 0, Read = 1, Write = 2 };
    struct PendingMapRequest {
        FutureID future;
        uint64_t offset;
        uint64_t size;
        MapRequestType type;
    };

    // The start of the mapped range in the shadow copy, or null.
    void* CheckMappedRange(size_t offset, size_t size) const;
    void FailPendingMap(WGPUBufferMapAsyncStatus status);

    std::optional<PendingMapRequest> pendingMap_;
    uint64_t size_;
    WGPUBufferUsageFlags usage_;
    std::unique_ptr<MemoryTransferService::ReadHandle> readHandle_;
    std::unique_ptr<MemoryTransferService::WriteHandle> writeHandle_;
    MapState mapState_ = MapState::Unmapped;
    // The write handle exists only for the mapping at creation and goes at the first unmap.
    bool destroyWriteHandleOnUnmap_ = false;
    // The shadow copy of the handle in use; it spans the whole buffer.
    void* mappedData_ = nullptr;
    uint64_t mapOffset_ = 0;
    uint64_t mapSize_ = 0;
};

}  // namespace vorn::wire::client

#endif  // SRC_VORN_WIRE_CLIENT_BUFFER_H_
