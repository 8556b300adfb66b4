// Device: the Direct3D 12 device: native queue and fence, serials, allocators and staging copies.

#ifndef SRC_VORN_NATIVE_D3D12_DEVICE_D3D12_H_
#define SRC_VORN_NATIVE_D3D12_DEVICE_D3D12_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "vorn/common/serial_queue.h"
#include "vorn/native/d3d/device_d3d.h"
#include "vorn/native/d3d/serial_fence_d3d.h"
#include "vorn/native/d3d12/command_recording_context.h"

namespace vorn::native::d3d12 {

class Buffer;
class CommandAllocatorManager;
struct LockedStagingDescriptorAllocator;
class PlatformFunctions;
class ResidencyManager;
class ResourceAllocatorManager;
class ResourceHeapAllocation;
class SamplerHeapCache;
class ShaderVisibleDescriptorAllocator;
struct DeviceInfo;

/// Whether a request for the pending context marks it as needing a submit.
enum class SubmitMode {
    Normal,
    Passive,
};

/// The native fence and its calls: the device fence is signalled on the command queue, and a
/// shared fence is opened as a shared handle.
struct FenceTraits {
    using NativeFence = ID3D12Fence;
    using Signaller = ID3D12CommandQueue;
    using NativeDevice = ID3D12Device;
    using SharedFenceOpener = ID3D12Device;
    static HRESULT OpenSharedFence(ID3D12Device* device,
                                   HANDLE handle,
                                   ComPtr<ID3D12Fence>& fence) {
        return device->OpenSharedHandle(handle, IID_PPV_ARGS(&fence));
    }
    static constexpr const char* kSignalTraceName = "D3D12Device::SignalFence";
    static constexpr const char* kSignalContext = "D3D12 command queue signal fence";
    static constexpr const char* kSetEventContext = "D3D12 set event on completion";
    static constexpr const char* kRemovedReasonContext = "ID3D12Device::GetDeviceRemovedReason";
    static constexpr const char* kDuplicateHandleContext = "D3D12 fence dup handle";
    static constexpr const char* kOpenHandleContext = "D3D12 fence open handle";
};

class Device final : public d3d::Device {
  public:
    static ResultOrError<Ref<DeviceBase>> Create(AdapterBase* adapter,
                                                 const WGPUDeviceDescriptor* descriptor,
                                                 const TogglesState& device_toggles);

    ID3D12Device* GetD3D12Device() const { return d3d12_device_.Get(); }
    /// No new reference: the device keeps its queue until it is destroyed.
    ID3D12CommandQueue* GetCommandQueue() const { return command_queue_.Get(); }
    /// The queue's sharing contract, through which capture tools see presented swap-chain
    /// textures; null when the runtime has none.
    ID3D12SharingContract* GetSharingContract() const { return sharing_contract_.Get(); }
    PlatformFunctions* GetFunctions() const;
    const DeviceInfo& GetDeviceInfo() const;
    CommandAllocatorManager* GetCommandAllocatorManager() const {
        return command_allocator_manager_.get();
    }
    ResultOrError<CommandRecordingContext*> GetPendingCommandContext(
        SubmitMode mode = SubmitMode::Normal);

    /// The allocator whose blocks hold the smallest power of two of descriptors that is at least
    /// `count`; null for 0. Counts past the device's tables (256 views, 64 samplers) get an
    /// allocator of their own size, made on first need.
    LockedStagingDescriptorAllocator* GetViewStagingDescriptorAllocator(uint32_t count);
    LockedStagingDescriptorAllocator* GetSamplerStagingDescriptorAllocator(uint32_t count);
    ShaderVisibleDescriptorAllocator* GetViewShaderVisibleDescriptorAllocator() const {
        return view_shader_visible_allocator_.get();
    }
    ShaderVisibleDescriptorAllocator* GetSamplerShaderVisibleDescriptorAllocator() const {
        return sampler_shader_visible_allocator_.get();
    }
    SamplerHeapCache* GetSamplerHeapCache() const { return sampler_heap_cache_.get(); }
    ResidencyManager* GetResidencyManager() const { return residency_manager_.get(); }
    ResourceAllocatorManager* GetResourceAllocatorManager() const {
        return resource_allocator_manager_.get();
    }
    ResultOrError<ResourceHeapAllocation> AllocateMemory(D3D12_HEAP_TYPE heap_type,
                                                         const D3D12_RESOURCE_DESC& descriptor,
                                                         D3D12_RESOURCE_STATES initial_state,
                                                         uint32_t bytes_per_block,
                                                         bool force_committed);
    /// Nothing once the device is destroyed: its memory went with it.
    void DeallocateMemory(ResourceHeapAllocation& allocation);
    LockedStagingDescriptorAllocator* GetRenderTargetViewAllocator() const {
        return render_target_view_allocator_.get();
    }
    LockedStagingDescriptorAllocator* GetDepthStencilViewAllocator() const {
        return depth_stencil_view_allocator_.get();
    }

    /// Advances the last submitted serial and has the queue signal it on the fence.
    MaybeError NextSerial();
    /// Returns once the fence has reached `serial`.
    MaybeError WaitForSerial(ExecutionSerial serial);
    /// The fence's value when it moved on since the last reading, else 0.
    ResultOrError<ExecutionSerial> CheckAndUpdateCompletedSerials();
    /// Zeroes the range with copies from the device's zero buffer, which the first use fills.
    MaybeError ClearBufferToZero(CommandRecordingContext* context,
                                 Buffer* destination,
                                 uint64_t offset,
                                 uint64_t size);
    void RecordStagingBufferCopy(CommandRecordingContext* context,
                                 Buffer* source,
                                 uint64_t source_offset,
                                 Buffer* destination,
                                 uint64_t destination_offset,
                                 uint64_t size);
    ID3D12CommandSignature* GetDispatchIndirectSignature() const {
        return dispatch_indirect_signature_.Get();
    }
    ID3D12CommandSignature* GetDrawIndirectSignature() const {
        return draw_indirect_signature_.Get();
    }
    ID3D12CommandSignature* GetDrawIndexedIndirectSignature() const {
        return draw_indexed_indirect_signature_.Get();
    }

    /// Keeps a native object alive until the work being recorded now has completed.
    void KeepUntilCompleted(ComPtr<IUnknown> object);
    MaybeError WaitForIdleForDestruction();
    bool HasPendingCommands() const;
    /// Whether commands were recorded into the pending context since it last executed.
    bool HasOpenPendingCommands() const { return pending_commands_.IsOpen(); }
    void ForceEventualFlushOfCommands();
    MaybeError SubmitPendingCommands();
    /// Public for the swap chain, which releases what old buffers' work kept before a resize.
    MaybeError TickImpl() override;
    /// With backend validation on, the debug layer's stored messages as an internal error.
    MaybeError CheckDebugLayerAndGenerateErrors();
    void AppendDebugLayerMessages(ErrorData* error) override;

    ResultOrError<Ref<CommandBufferBase>> CreateCommandBuffer(
        CommandEncoder* encoder,
        const WGPUCommandBufferDescriptor* descriptor) override;
    uint32_t GetCopyBytesPerRowAlignment() const override;
    uint64_t GetCopyOffsetAlignment() const override;
    uint64_t GetDepthStencilCopyOffsetAlignment() const override;
    float GetTimestampPeriod() const override;
    bool NeedsPassResourceUsage() const override { return true; }
    // Shaders that read the workgroup count, or the vertex or instance index, take them from
    // root constants that an indirect command writes ahead of its native arguments: the
    // frontend then copies each argument record behind such a duplicate.
    bool NeedsNumWorkgroupsCopyForDispatchIndirect(
        const ComputePipelineBase* pipeline) const override;
    bool NeedsDrawParametersCopyForDrawIndirect(const RenderPipelineBase* pipeline) const override;
    bool MayNeedDrawParametersCopyForDrawIndirect() const override { return true; }

    ResultOrError<Ref<d3d::Fence>> CreateFence(
        const d3d::ExternalImageFenceDesc& descriptor) override;
    Ref<d3d::Texture> CreateD3DExternalTexture(const WGPUTextureDescriptor* descriptor,
                                               ComPtr<IUnknown> native_texture,
                                               std::vector<Ref<d3d::Fence>> wait_fences,
                                               bool is_swap_chain_texture,
                                               bool is_initialized) override;
    ResultOrError<std::unique_ptr<d3d::ExternalImageDXGIImpl>> CreateExternalImageDXGIImplImpl(
        const ExternalImageDescriptor* descriptor) override;

  protected:
    ~Device() override;

  private:
    Device(AdapterBase* adapter,
           const WGPUDeviceDescriptor* descriptor,
           const TogglesState& device_toggles);

    MaybeError Initialize(const WGPUDeviceDescriptor* descriptor);
    MaybeError CreateCommandSignature(D3D12_INDIRECT_ARGUMENT_TYPE type,
                                      uint32_t stride,
                                      ComPtr<ID3D12CommandSignature>* signature);
    MaybeError EnsureDXCIfRequired();
    MaybeError CreateZeroBuffer();
    void SetLabelImpl() override;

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
    void InitializeComputePipelineAsyncImpl(Ref<ComputePipelineBase> pipeline,
                                            WGPUCreateComputePipelineAsyncCallback callback,
                                            void* userdata) override;
    void InitializeRenderPipelineAsyncImpl(Ref<RenderPipelineBase> pipeline,
                                           WGPUCreateRenderPipelineAsyncCallback callback,
                                           void* userdata) override;
    ResultOrError<Ref<SharedTextureMemoryBase>> ImportSharedTextureMemoryImpl(
        const WGPUSharedTextureMemoryDescriptor* descriptor) override;
    ResultOrError<Ref<SharedFenceBase>> CreateSharedFence(
        const char* label,
        const WGPUSharedFenceDXGISharedHandleDescriptor* descriptor) override;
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

    ComPtr<ID3D12Device> d3d12_device_;
    ComPtr<ID3D12CommandQueue> command_queue_;
    ComPtr<ID3D12SharingContract> sharing_contract_;
    d3d::SerialFence<FenceTraits> fence_;
    std::unique_ptr<CommandAllocatorManager> command_allocator_manager_;
    std::unique_ptr<ResourceAllocatorManager> resource_allocator_manager_;
    std::unique_ptr<ResidencyManager> residency_manager_;
    CommandRecordingContext pending_commands_;
    SerialQueue<ComPtr<IUnknown>, ExecutionSerial> used_com_objects_;
    // Index i holds blocks of 2^i descriptors; past the tables' sizes, on first need.
    std::vector<std::unique_ptr<LockedStagingDescriptorAllocator>> view_allocators_;
    std::vector<std::unique_ptr<LockedStagingDescriptorAllocator>> sampler_allocators_;
    std::mutex larger_allocators_mutex_;
    std::unique_ptr<LockedStagingDescriptorAllocator> render_target_view_allocator_;
    std::unique_ptr<LockedStagingDescriptorAllocator> depth_stencil_view_allocator_;
    std::unique_ptr<ShaderVisibleDescriptorAllocator> view_shader_visible_allocator_;
    std::unique_ptr<ShaderVisibleDescriptorAllocator> sampler_shader_visible_allocator_;
    std::unique_ptr<SamplerHeapCache> sampler_heap_cache_;
    ComPtr<ID3D12CommandSignature> dispatch_indirect_signature_;
    ComPtr<ID3D12CommandSignature> draw_indirect_signature_;
    ComPtr<ID3D12CommandSignature> draw_indexed_indirect_signature_;
    Ref<Buffer> zero_buffer_;
    float timestamp_period_ = 1.0f;
};

}  // namespace vorn::native::d3d12

#endif  // SRC_VORN_NATIVE_D3D12_DEVICE_D3D12_H_
