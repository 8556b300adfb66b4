// The null backend: a device that accepts every call and draws nothing.

#ifndef SRC_VORN_NATIVE_NULL_DEVICE_NULL_H_
#define SRC_VORN_NATIVE_NULL_DEVICE_NULL_H_

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "vorn/native/backend_connection.h"
#include "vorn/native/bind_group.h"
#include "vorn/native/bind_group_layout_internal.h"
#include "vorn/native/buffer.h"
#include "vorn/native/command_buffer.h"
#include "vorn/native/compute_pipeline.h"
#include "vorn/native/device.h"
#include "vorn/native/physical_device.h"
#include "vorn/native/query_set.h"
#include "vorn/native/queue.h"
#include "vorn/native/render_pipeline.h"
#include "vorn/native/shader_module.h"
#include "vorn/native/swap_chain.h"
#include "vorn/native/texture.h"

// The null backend: a device that accepts every call, keeps buffer bytes in host memory and
// completes all work by the next submit or tick.

namespace vorn::native::null {

class Buffer;
class Device;

/// The connection the instance keeps for the null backend.
std::unique_ptr<BackendConnection> Connect(InstanceBase* instance);

class PhysicalDevice;

/// One physical device, shared by every adapter of the instance until it is cleared.
class Backend : public BackendConnection {
  public:
    explicit Backend(InstanceBase* instance);
    ~Backend() override;

    std::vector<Ref<PhysicalDeviceBase>> DiscoverPhysicalDevices(
        const WGPURequestAdapterOptions& options) override;
    void ClearPhysicalDevices() override;
    size_t GetPhysicalDeviceCountForTesting() const override;

  private:
    Ref<PhysicalDevice> physical_device_;
};

/// "Null backend": a CPU adapter with every feature and the core default limits.
class PhysicalDevice : public PhysicalDeviceBase {
  public:
    explicit PhysicalDevice(InstanceBase* instance);

    bool SupportsExternalImages() const override;
    bool SupportsFeatureLevel(FeatureLevel level) const override;
    void SetupBackendAdapterToggles(TogglesState* adapter_toggles) const override;
    void SetupBackendDeviceToggles(TogglesState* device_toggles) const override;

  protected:
    ~PhysicalDevice() override;

  private:
    ResultOrError<Ref<DeviceBase>> CreateDeviceImpl(AdapterBase* adapter,
                                                    const WGPUDeviceDescriptor* descriptor,
                                                    const TogglesState& device_toggles) override;
    MaybeError InitializeImpl() override;
    void InitializeSupportedFeaturesImpl() override;
    MaybeError InitializeSupportedLimitsImpl(CombinedLimits* limits) override;
    MaybeError ValidateFeatureSupportedWithTogglesImpl(Feature feature,
                                                       const TogglesState& toggles) const override;
};

/// Work the device defers to the next submit or tick.
struct PendingOperation {
    virtual ~PendingOperation() = default;
    virtual void Perform() = 0;
};

struct CopyFromStagingToBufferOperation : PendingOperation {
    CopyFromStagingToBufferOperation(BufferBase* staging,
                                     Ref<Buffer> destination,
                                     uint64_t source_offset,
                                     uint64_t destination_offset,
                                     uint64_t size);
    ~CopyFromStagingToBufferOperation() override;

    void Perform() override;

    // The frontend keeps the staging buffer alive until the operation has run or been dropped.
    BufferBase* staging;
    Ref<Buffer> destination;
    uint64_t sourceOffset;
    uint64_t destinationOffset;
    uint64_t size;
};

class Device : public DeviceBase {
  public:
    /// The most bytes that the device's live buffers may hold together.
    static constexpr uint64_t kMaxMemoryUsage = 512 * 1024 * 1024;

    static ResultOrError<Ref<DeviceBase>> Create(AdapterBase* adapter,
                                                 const WGPUDeviceDescriptor* descriptor,
                                                 const TogglesState& device_toggles);

    ResultOrError<Ref<CommandBufferBase>> CreateCommandBuffer(
        CommandEncoder* encoder,
        const WGPUCommandBufferDescriptor* descriptor) override;
    uint32_t GetCopyBytesPerRowAlignment() const override;
    uint64_t GetCopyOffsetAlignment() const override;
    float GetTimestampPeriod() const override;

    MaybeError IncrementMemoryUsage(uint64_t bytes);
    void ReleaseMemoryUsage(uint64_t bytes);
    uint64_t GetMemoryUsageForTesting() const { return memory_usage_; }

    void EnqueuePendingOperation(std::unique_ptr<PendingOperation> operation);
    bool HasPendingOperations() const { return !pending_operations_.empty(); }
    void DiscardPendingOperations();
    MaybeError SubmitPendingOperations();

  protected:
    ~Device() override;

  private:
    using DeviceBase::DeviceBase;

    ResultOrError<Ref<BindGroupBase>> CreateBindGroupImpl(
        const WGPUBindGroupDescriptor* descriptor) override;
    ResultOrError<Ref<BindGroupLayoutInternalBase>> CreateBindGroupLayoutImpl(
        const WGPUBindGroupLayoutDescriptor* descriptor) override;
    ResultOrError<Ref<BufferBase>> CreateBufferImpl(
        const WGPUBufferDescriptor* descriptor) override;
    ResultOrError<Ref<PipelineLayoutBase>> CreatePipelineLayoutImpl(
        const WGPUPipelineLayoutDescriptor* descriptor) override;
    ResultOrError<Ref<QuerySetBase>> CreateQuerySetImpl(
        const WGPUQuerySetDescriptor* descriptor) override;
    ResultOrError<Ref<SamplerBase>> CreateSamplerImpl(
        const WGPUSamplerDescriptor* descriptor) override;
    ResultOrError<Ref<ShaderModuleBase>> CreateShaderModuleImpl(
        const WGPUShaderModuleDescriptor* descriptor,
        ShaderParseOutput* parse_result,
        CompilationMessages* compilation_messages) override;
    ResultOrError<Ref<SwapChainBase>> CreateSwapChainImpl(
        Surface* surface,
        SwapChainBase* previous,
        const WGPUSwapChainDescriptor* descriptor) override;
    ResultOrError<Ref<TextureBase>> CreateTextureImpl(
        const WGPUTextureDescriptor* descriptor) override;
    ResultOrError<Ref<TextureViewBase>> CreateTextureViewImpl(
        TextureBase* texture,
        const WGPUTextureViewDescriptor* descriptor) override;
    ResultOrError<Ref<ComputePipelineBase>> CreateUninitializedComputePipelineImpl(
        const WGPUComputePipelineDescriptor* descriptor) override;
    ResultOrError<Ref<RenderPipelineBase>> CreateUninitializedRenderPipelineImpl(
        const WGPURenderPipelineDescriptor* descriptor) override;
    ResultOrError<WGPUTextureUsageFlags> GetSupportedSurfaceUsageImpl(
        const Surface* surface) override;
    MaybeError TickImpl() override;
    void DestroyImpl() override;
    MaybeError CopyFromStagingToBufferImpl(BufferBase* source,
                                           uint64_t source_offset,
                                           BufferBase* destination,
                                           uint64_t destination_offset,
                                           uint64_t size) override;
    MaybeError CopyFromStagingToTextureImpl(const BufferBase* source,
                                            const WGPUTextureDataLayout& source_layout,
                                            const TextureCopy& destination,
                                            const WGPUExtent3D& copy_size) override;

    std::vector<std::unique_ptr<PendingOperation>> pending_operations_;
    uint64_t memory_usage_ = 0;
};

class Queue : public QueueBase {
  public:
    Queue(Device* device, const WGPUQueueDescriptor* descriptor);

    void ForceEventualFlushOfCommands() override;
    MaybeError WaitForIdleForDestruction() override;
    bool HasPendingCommands() const override;
    /// A wait that ends as soon as the serial is within the completion limit.
    std::unique_ptr<SerialWait> PrepareSerialWait(ExecutionSerial serial) override;

    /// For tests: a serial completes once it is submitted and not beyond `serial`, so that work
    /// stays in flight until the limit is raised (from any thread). Without a limit, and once
    /// the queue is idled for destruction, every submitted serial is complete.
    void SetCompletionLimitForTesting(ExecutionSerial serial);
    /// How many blocking waits for a serial have begun.
    uint64_t GetSerialWaitCountForTesting();

  protected:
    ~Queue() override;

  private:
    class LimitWait;

    ResultOrError<ExecutionSerial> CheckAndUpdateCompletedSerials() override;
    MaybeError SubmitImpl(uint32_t command_count, CommandBufferBase* const* commands) override;
    MaybeError WriteBufferImpl(BufferBase* buffer,
                               uint64_t buffer_offset,
                               const void* data,
                               size_t size) override;

    // Set from any thread; guarded by its own mutex.
    std::mutex completion_mutex_;
    std::condition_variable completion_raised_;
    ExecutionSerial completion_limit_ = ~ExecutionSerial{0};
    uint64_t serial_waits_ = 0;
};

/// The recorded commands are never replayed.
class CommandBuffer : public CommandBufferBase {
  public:
    CommandBuffer(CommandEncoder* encoder, const WGPUCommandBufferDescriptor* descriptor);
};

/// Holds its bytes on the host heap, zeroed when they are allocated.
class Buffer : public BufferBase {
  public:
    struct FreeStorage {
        void operator()(uint8_t* storage) const;
    };
    using Storage = std::unique_ptr<uint8_t[], FreeStorage>;

    /// Zeroed storage of `size` bytes, or null when the host has not that much; size 0 has none.
    static Storage AllocateStorage(uint64_t size);

    Buffer(Device* device, const WGPUBufferDescriptor* descriptor, Storage storage);

    void* GetMappedPointer() override;
    uint8_t* GetStorage() { return storage_.get(); }

  protected:
    ~Buffer() override;

  private:
    void DestroyImpl() override;
    bool IsCPUWritableAtCreation() const override;
    MaybeError MapAtCreationImpl() override;
    MaybeError MapAsyncImpl(WGPUMapModeFlags mode, size_t offset, size_t size) override;
    void UnmapImpl() override;

    Storage storage_;
};

/// Keeps no texels.
class Texture : public TextureBase {
  public:
    Texture(Device* device, const WGPUTextureDescriptor* descriptor);
};

/// The block of a bind group's binding data, allocated before the group is constructed over it.
class BindGroupDataHolder {
  protected:
    explicit BindGroupDataHolder(size_t size);
    ~BindGroupDataHolder();

    void* GetBindingDataStorage() { return storage_.get(); }

  private:
    std::unique_ptr<uint64_t[]> storage_;
};

class BindGroup : private BindGroupDataHolder, public BindGroupBase {
  public:
    BindGroup(Device* device, const WGPUBindGroupDescriptor* descriptor);

  protected:
    ~BindGroup() override;
};

class BindGroupLayout : public BindGroupLayoutInternalBase {
  public:
    BindGroupLayout(Device* device, const WGPUBindGroupLayoutDescriptor* descriptor);
};

/// No query result is ever written.
class QuerySet : public QuerySetBase {
  public:
    QuerySet(Device* device, const WGPUQuerySetDescriptor* descriptor);
};

class ShaderModule : public ShaderModuleBase {
  public:
    ShaderModule(Device* device, const WGPUShaderModuleDescriptor* descriptor);
};

/// Runs the compilation's frontend part: override substitution and the workgroup limits.
class ComputePipeline : public ComputePipelineBase {
  public:
    ComputePipeline(Device* device, const WGPUComputePipelineDescriptor* descriptor);

    MaybeError Initialize() override;
};

class RenderPipeline : public RenderPipelineBase {
  public:
    RenderPipeline(Device* device, const WGPURenderPipelineDescriptor* descriptor);

    MaybeError Initialize() override;
};

/// Hands out a new texture for every frame and destroys it when the frame is presented.
class SwapChain : public SwapChainBase {
  public:
    static ResultOrError<Ref<SwapChainBase>> Create(Device* device,
                                                    Surface* surface,
                                                    SwapChainBase* previous,
                                                    const WGPUSwapChainDescriptor* descriptor);

  protected:
    ~SwapChain() override;

  private:
    SwapChain(Device* device, Surface* surface, const WGPUSwapChainDescriptor* descriptor);

    MaybeError Initialize(SwapChainBase* previous);
    ResultOrError<Ref<TextureBase>> GetCurrentTextureImpl() override;
    MaybeError PresentImpl() override;
    void DetachFromSurfaceImpl() override;

    Ref<Texture> texture_;
};

}  // namespace vorn::native::null

#endif  // SRC_VORN_NATIVE_NULL_DEVICE_NULL_H_
