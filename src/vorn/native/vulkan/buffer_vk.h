// The Vulkan buffer: a VkBuffer in allocated or imported host memory, with usage barriers.

#ifndef SRC_VORN_NATIVE_VULKAN_BUFFER_VK_H_
#define SRC_VORN_NATIVE_VULKAN_BUFFER_VK_H_

#include <set>
#include <vector>

#include "vorn/native/buffer.h"
#include "vorn/native/resource_memory_allocation.h"
#include "vorn/native/vulkan/command_recording_context_vk.h"
#include "vorn/native/vulkan/vulkan_platform.h"

namespace vorn::native::vulkan {

class Device;
struct VulkanFunctions;

VkBufferUsageFlags VulkanBufferUsage(WGPUBufferUsageFlags usage);
VkPipelineStageFlags VulkanPipelineStage(WGPUBufferUsageFlags usage);
VkAccessFlags VulkanAccessFlags(WGPUBufferUsageFlags usage);

/// Mappable buffers live in memory mapped for their whole life: mapping needs only a barrier
/// towards the host and unmapping does nothing. Every change of usage records the barrier it
/// needs, computed from the last usage.
class Buffer final : public BufferBase {
  public:
    static ResultOrError<Ref<Buffer>> Create(Device* device,
                                             const WGPUBufferDescriptor* descriptor);

    VkBuffer GetHandle() const { return handle_; }

    /// Fills the barrier and ORs the stages in when the transition to `usage` needs one.
    bool ComputeUsageBarrier(CommandRecordingContext* context,
                             WGPUBufferUsageFlags usage,
                             VkBufferMemoryBarrier* barrier,
                             VkPipelineStageFlags* source_stages,
                             VkPipelineStageFlags* destination_stages);
    /// Records the transition's barrier, if any, now.
    void RecordUsageTransition(CommandRecordingContext* context, WGPUBufferUsageFlags usage);

    /// Fills `size` bytes from `offset` (0: the whole allocated size) with `value`.
    void ClearBuffer(CommandRecordingContext* context,
                     uint32_t value,
                     uint64_t offset = 0,
                     uint64_t size = 0);

    /// Zeroes the buffer when its contents still need initialisation; true when it recorded a
    /// clear.
    bool EnsureDataInitialized(CommandRecordingContext* context);
    /// As above for a buffer about to be written in [offset, offset + size): a write of the whole
    /// buffer initialises it without a clear.
    bool EnsureDataInitializedAsDestination(CommandRecordingContext* context,
                                            uint64_t offset,
                                            uint64_t size);

    /// Brings every buffer of the set back to its map usage, with one barrier.
    static void TransitionMappableBuffers(const VulkanFunctions& functions,
                                          CommandRecordingContext* context,
                                          const std::set<Ref<Buffer>, RefAddressLess>& buffers);

    void* GetMappedPointer() override;

  protected:
    ~Buffer() override;

  private:
    Buffer(Device* device, const WGPUBufferDescriptor* descriptor);

    MaybeError Initialize(bool mapped_at_creation);
    MaybeError InitializeHostMapped(const WGPUBufferHostMappedPointer* host_mapped);
    Device* GetVulkanDevice() const;

    void DestroyImpl() override;
    void SetLabelImpl() override;
    MaybeError MapAtCreationImpl() override;
    MaybeError MapAsyncImpl(WGPUMapModeFlags mode, size_t offset, size_t size) override;
    void UnmapImpl() override;
    bool IsCPUWritableAtCreation() const override;

    VkBuffer handle_ = VK_NULL_HANDLE;
    ResourceMemoryAllocation memory_allocation_;
    VkDeviceMemory host_memory_ = VK_NULL_HANDLE;
    void* host_pointer_ = nullptr;
    WGPUCallback dispose_callback_ = nullptr;
    void* dispose_userdata_ = nullptr;
    WGPUBufferUsageFlags last_usage_ = 0;
};

}  // namespace vorn::native::vulkan

#endif  // SRC_VORN_NATIVE_VULKAN_BUFFER_VK_H_
