// The Vulkan device: the VkDevice with its queue, services, recording context and object hooks.

#ifndef SRC_VORN_NATIVE_VULKAN_DEVICE_VK_H_
#define SRC_VORN_NATIVE_VULKAN_DEVICE_VK_H_

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "vorn/common/serial_queue.h"
#include "vorn/native/device.h"
#include "vorn/native/execution_queue.h"
#include "vorn/native/vulkan/command_recording_context_vk.h"
#include "vorn/native/vulkan/external_memory_service_vk.h"
#include "vorn/native/vulkan/external_semaphore_service_vk.h"
#include "vorn/native/vulkan/vulkan_functions.h"
#include "vorn/native/vulkan/vulkan_info.h"
#include "vorn/native/vulkan/vulkan_platform.h"

namespace vorn::native::vulkan {

class DescriptorSetAllocator;
class ExternalMemoryService;
struct ExternalImageDescriptorVk;
struct ExternalImageExportInfoVk;
class Texture;
class ExternalSemaphoreService;
class FencedDeleter;
class PhysicalDevice;
class RenderPassCache;
class ResourceMemoryAllocator;

/// Whether the commands recorded into the context must reach the GPU with the next submission
/// (`Normal`) or only may (`Passive`).
enum class SubmitMode {
    Normal,
    Passive,
};

class Device final : public DeviceBase {
  public:
    static ResultOrError<Ref<Device>> Create(AdapterBase* adapter,
                                             const WGPUDeviceDescriptor* descriptor,
                                             const TogglesState& device_toggles);

    VkDevice GetVkDevice() const { return vk_device_; }
    uint32_t GetGraphicsQueueFamily() const { return queue_family_; }
    VkQueue GetVkQueue() const { return queue_; }
    const VulkanFunctions& GetFunctions() const { return functions_; }
    const VulkanDeviceInfo& GetDeviceInfo() const { return device_info_; }
    FencedDeleter* GetFencedDeleter() const { return deleter_.get(); }
    ResourceMemoryAllocator* GetResourceMemoryAllocator() const {
        return resource_memory_allocator_.get();
    }
    RenderPassCache* GetRenderPassCache() const { return render_pass_cache_.get(); }
    ExternalSemaphoreService* GetExternalSemaphoreService() const {
        return external_semaphore_service_.get();
    }
    PhysicalDevice& GetVulkanPhysicalDevice() const;
    VkInstance GetVkInstance() const;
    const VulkanGlobalInfo& GetGlobalInfo() const;
    const std::string& GetDebugPrefix() const { return debug_prefix_; }
    uint32_t GetComputeSubgroupSize() const;

    // Recording and submission.
    CommandRecordingContext* GetPendingRecordingContext(SubmitMode mode = SubmitMode::Normal);
    /// Ends the context's command buffer and goes on in a new one that the same submission
    /// carries after it.
    MaybeError SplitRecordingContext(CommandRecordingContext* context);
    MaybeError SubmitPendingCommands();
    /// The newest serial whose fence this call found signalled; 0 when none.
    ResultOrError<ExecutionSerial> CheckAndUpdateCompletedSerials();
    bool HasPendingCommands() const { return recording_context_.needsSubmit; }
    void ForceEventualFlushOfCommands();
    MaybeError WaitForIdleForDestruction();
    /// A wait on the fence of the submission that carries `serial` (submitted, not seen
    /// completed). The fence is neither reset nor destroyed while the wait exists.
    std::unique_ptr<SerialWait> PrepareSerialWait(ExecutionSerial serial);

    /// What the device's work waits on, for the message of a test whose wait for it failed: the
    /// last submitted and completed serials, commands recorded and not submitted, the serials
    /// that tracked tasks wait for, each fence in flight with its serial and whether it has
    /// signalled, and the fences that threads block on. Takes the device lock.
    std::string DescribeWorkForTesting();

    /// The allocator recycles the sets it released under the pending serial once it completes.
    void EnqueueDeferredDeallocation(DescriptorSetAllocator* allocator);

    /// A validation message caused by this device; reported with its next tick. Reached from the
    /// Vulkan call's thread, under the instance's listener mutex.
    void OnDebugMessage(std::string message);
    /// An internal error that carries the messages routed here since the last check; success
    /// when there are none or backend validation is off.
    MaybeError CheckDebugLayerAndGenerateErrors();

    // Images shared with another API or process.
    /// A texture over an image in imported memory, or null (the error is the device's).
    Ref<Texture> CreateTextureWrappingVulkanImage(
        const ExternalImageDescriptorVk* descriptor,
        ExternalMemoryHandle memory_handle,
        const std::vector<ExternalSemaphoreHandle>& wait_handles);
    /// Imports the memory and the wait semaphores for an image; what was imported stays in the
    /// outputs on failure.
    MaybeError ImportExternalImage(const ExternalImageDescriptorVk* descriptor,
                                   ExternalMemoryHandle memory_handle,
                                   VkImage image,
                                   const std::vector<ExternalSemaphoreHandle>& wait_handles,
                                   VkDeviceMemory* out_memory,
                                   std::vector<VkSemaphore>* out_wait_semaphores);
    /// Hands a wrapped texture back to the other side; false (the error is the device's) when
    /// it cannot be.
    bool ExportWrappedTexture(Texture* texture,
                              VkImageLayout desired_layout,
                              ExternalImageExportInfoVk* info,
                              std::vector<ExternalSemaphoreHandle>* signal_handles);

    // Frontend hooks.
    ResultOrError<Ref<CommandBufferBase>> CreateCommandBuffer(
        CommandEncoder* encoder,
        const WGPUCommandBufferDescriptor* descriptor) override;
    uint32_t GetCopyBytesPerRowAlignment() const override;
    uint64_t GetCopyOffsetAlignment() const override;
    float GetTimestampPeriod() const override;

  protected:
    ~Device() override;

    void AppendDebugLayerMessages(ErrorData* error) override;

  private:
    Device(AdapterBase* adapter,
           const WGPUDeviceDescriptor* descriptor,
           const TogglesState& device_toggles);

    MaybeError Initialize(const WGPUDeviceDescriptor* descriptor);
    ResultOrError<VulkanDeviceSelection> CreateDevice(VkPhysicalDevice physical_device);

    MaybeError PrepareRecordingContext();
    ResultOrError<CommandPoolAndBuffer> BeginVkCommandBuffer();
    void DestroyCommandPoolAndBuffer(const CommandPoolAndBuffer& commands);
    ResultOrError<VkFence> GetUnusedFence();
    class FenceWait;
    void ReleaseWaitedFence(VkFence fence);
    /// Returns once no thread waits on a fence any more.
    void WaitUntilNoFenceIsWaitedOn();
    void RecycleCompletedCommands(ExecutionSerial completed);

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
    void SetLabelImpl() override;
    ResultOrError<Ref<PipelineCacheBase>> GetOrCreatePipelineCacheImpl(
        const CacheKey& key) override;
    void InitializeComputePipelineAsyncImpl(Ref<ComputePipelineBase> pipeline,
                                            WGPUCreateComputePipelineAsyncCallback callback,
                                            void* userdata) override;
    void InitializeRenderPipelineAsyncImpl(Ref<RenderPipelineBase> pipeline,
                                           WGPUCreateRenderPipelineAsyncCallback callback,
                                           void* userdata) override;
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

    ExecutionQueueBase* GetExecutionQueue() const;

    VulkanFunctions functions_;
    VulkanDeviceInfo device_info_;
    VkDevice vk_device_ = VK_NULL_HANDLE;
    uint32_t queue_family_ = 0;
    VkQueue queue_ = VK_NULL_HANDLE;
    SerialQueue<Ref<DescriptorSetAllocator>> descriptor_allocators_pending_deallocation_;
    std::unique_ptr<FencedDeleter> deleter_;
    std::unique_ptr<ResourceMemoryAllocator> resource_memory_allocator_;
    std::unique_ptr<RenderPassCache> render_pass_cache_;
    std::unique_ptr<ExternalMemoryService> external_memory_service_;
    std::unique_ptr<ExternalSemaphoreService> external_semaphore_service_;
    std::deque<std::pair<VkFence, ExecutionSerial>> fences_in_flight_;
    std::vector<VkFence> free_fences_;
    // The fences that threads wait on without the device lock, once per wait. Guarded by its own
    // mutex, so that a wait ends without the device lock.
    std::mutex waited_fences_mutex_;
    std::condition_variable waited_fences_released_;
    std::vector<VkFence> waited_fences_;
    std::string debug_prefix_;
    // Appended to from the thread of the Vulkan call that raised a message, read and emptied on
    // the device's own.
    std::mutex debug_messages_mutex_;
    std::vector<std::string> debug_messages_;
    SerialQueue<CommandPoolAndBuffer> commands_in_flight_;
    std::vector<CommandPoolAndBuffer> free_commands_;
    CommandRecordingContext recording_context_;
};

}  // namespace vorn::native::vulkan

#endif  // SRC_VORN_NATIVE_VULKAN_DEVICE_VK_H_
