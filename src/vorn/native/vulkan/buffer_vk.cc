// The Vulkan buffer: a VkBuffer in allocated or imported host memory, with usage barriers.

#include "vorn/native/vulkan/buffer_vk.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "vorn/common/gpu_info.h"
#include "vorn/common/math.h"
#include "vorn/native/chain_utils.h"
#include "vorn/native/command_buffer.h"
#include "vorn/native/physical_device.h"
#include "vorn/native/queue.h"
#include "vorn/native/toggles.h"
#include "vorn/native/vulkan/device_vk.h"
#include "vorn/native/vulkan/fenced_deleter_vk.h"
#include "vorn/native/vulkan/resource_heap_vk.h"
#include "vorn/native/vulkan/resource_memory_allocator_vk.h"
#include "vorn/native/vulkan/utils_vk.h"
#include "vorn/native/vulkan/vulkan_error.h"

namespace vorn::native::vulkan {
namespace {

// Backs a buffer with a VkBuffer and tracks its last usage so that a pipeline barrier is recorded
// only when a change of usage needs one. Create picks one of two setups: memory from the device's
// allocator, or an import of memory the application already owns. Afterwards, commands reach the
// buffer through ComputeUsageBarrier, which compares the new usage with last_usage_ and updates
// it, so calls must follow the order in which commands are recorded. The lazy clearing methods
// zero the contents before a first use that would expose them. DestroyImpl hands the Vulkan
// handles to the fenced deleter and queues the application's dispose callback.
constexpr WGPUBufferUsageFlags kMapUsages = WGPUBufferUsage_MapRead | WGPUBufferUsage_MapWrite;
// ComputeUsageBarrier skips a barrier only if the previous usage lies wholly within this mask. A
// usage that can write must stay out of it, or a later read could miss that write.
constexpr WGPUBufferUsageFlags kReadOnlyUsages = WGPUBufferUsage_MapRead | WGPUBufferUsage_CopySrc |
                                                 WGPUBufferUsage_Index | WGPUBufferUsage_Vertex |
                                                 WGPUBufferUsage_Uniform |
                                                 WGPUBufferUsage_Indirect | kReadOnlyStorageUsage;
constexpr WGPUBufferUsageFlags kShaderUsages = WGPUBufferUsage_Uniform | WGPUBufferUsage_Storage |
                                               kInternalStorageUsage | kReadOnlyStorageUsage;

/// Calls a host pointer's dispose callback once the work pending at the buffer's destruction
/// has completed, whatever the ending.
class DisposeHostPointerTask : public TrackTaskCallback {
  public:
    DisposeHostPointerTask(platform::Platform* platform, WGPUCallback callback, void* userdata)
        : TrackTaskCallback(platform), callback_(callback), userdata_(userdata) {}

  private:
    // callback_ is called without a null check, so a task may only be made for a non-null
    // callback, as DestroyImpl does.
    void Finish() override { callback_(userdata_); }
    void HandleShutDown() override { callback_(userdata_); }
    void HandleDeviceLoss() override { callback_(userdata_); }

    WGPUCallback callback_;
    void* userdata_;
};

}  // namespace

// The map usages add no flag, because Vulkan has no buffer usage bit for host access. A buffer
// with MapRead alone therefore yields 0, which Vulkan does not accept as a buffer usage;
// Initialize adds the transfer destination bit on top.
VkBufferUsageFlags VulkanBufferUsage(WGPUBufferUsageFlags usage) {
    VkBufferUsageFlags flags = 0;
    if (usage & WGPUBufferUsage_CopySrc) {
        flags |= VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    }
    if (usage & (WGPUBufferUsage_CopyDst | WGPUBufferUsage_QueryResolve)) {
        flags |= VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    }
    if (usage & WGPUBufferUsage_Index) {
        flags |= VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
    }
    if (usage & WGPUBufferUsage_Vertex) {
        flags |= VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    }
    if (usage & WGPUBufferUsage_Uniform) {
        flags |= VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
    }
    // Vulkan has one storage bit for both read-only and writable storage; the difference shows up
    // only in VulkanAccessFlags.
    if (usage & (WGPUBufferUsage_Storage | kInternalStorageUsage | kReadOnlyStorageUsage)) {
        flags |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    }
    if (usage & WGPUBufferUsage_Indirect) {
        flags |= VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT;
    }
    return flags;
}

// Gives the stages that touch the buffer under a usage, for either side of a barrier. CopyDst |
// Index gives TRANSFER | VERTEX_INPUT, and a usage of 0 gives 0, which is why ComputeUsageBarrier
// returns early when there is no previous usage.
VkPipelineStageFlags VulkanPipelineStage(WGPUBufferUsageFlags usage) {
    VkPipelineStageFlags flags = 0;
    if (usage & kMapUsages) {
        flags |= VK_PIPELINE_STAGE_HOST_BIT;
    }
    if (usage &
        (WGPUBufferUsage_CopySrc | WGPUBufferUsage_CopyDst | WGPUBufferUsage_QueryResolve)) {
        flags |= VK_PIPELINE_STAGE_TRANSFER_BIT;
    }
    if (usage & (WGPUBufferUsage_Index | WGPUBufferUsage_Vertex)) {
        flags |= VK_PIPELINE_STAGE_VERTEX_INPUT_BIT;
    }
    if (usage & kShaderUsages) {
        // The usage does not say which shader stage binds the buffer, so all three are named.
        flags |= VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT |
                 VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
    }
    if (usage & WGPUBufferUsage_Indirect) {
        flags |= VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT;
    }
    return flags;
}

// Must be kept in step with VulkanPipelineStage: Vulkan requires each access bit in a barrier to
// be supported by one of the stages named on the same side. A usage added to one function needs
// its counterpart in the other.
VkAccessFlags VulkanAccessFlags(WGPUBufferUsageFlags usage) {
    VkAccessFlags flags = 0;
    if (usage & WGPUBufferUsage_MapRead) {
        flags |= VK_ACCESS_HOST_READ_BIT;
    }
    if (usage & WGPUBufferUsage_MapWrite) {
        flags |= VK_ACCESS_HOST_WRITE_BIT;
    }
    if (usage & WGPUBufferUsage_CopySrc) {
        flags |= VK_ACCESS_TRANSFER_READ_BIT;
    }
    if (usage & (WGPUBufferUsage_CopyDst | WGPUBufferUsage_QueryResolve)) {
        flags |= VK_ACCESS_TRANSFER_WRITE_BIT;
    }
    if (usage & WGPUBufferUsage_Index) {
        flags |= VK_ACCESS_INDEX_READ_BIT;
    }
    if (usage & WGPUBufferUsage_Vertex) {
        flags |= VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT;
    }
    if (usage & WGPUBufferUsage_Uniform) {
        flags |= VK_ACCESS_UNIFORM_READ_BIT;
    }
    if (usage & (WGPUBufferUsage_Storage | kInternalStorageUsage)) {
        flags |= VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
    }
    // Leaves out the write bit, which matches the place of this usage in kReadOnlyUsages.
    if (usage & kReadOnlyStorageUsage) {
        flags |= VK_ACCESS_SHADER_READ_BIT;
    }
    if (usage & WGPUBufferUsage_Indirect) {
        flags |= VK_ACCESS_INDIRECT_COMMAND_READ_BIT;
    }
    return flags;
}

ResultOrError<Ref<Buffer>> Buffer::Create(Device* device, const WGPUBufferDescriptor* descriptor) {
    Ref<Buffer> buffer = AcquireRef(new Buffer(device, descriptor));
    // A chained host pointer selects the import path, and mappedAtCreation is then not consulted.
    // A failure in either path returns its error in place of the buffer.
    if (const auto* host_mapped = FindChainedStruct<WGPUBufferHostMappedPointer>(
            descriptor->nextInChain, WGPUSType_BufferHostMappedPointer)) {
        VORN_TRY(buffer->InitializeHostMapped(host_mapped));
    } else {
        VORN_TRY(buffer->Initialize(descriptor->mappedAtCreation));
    }
    return buffer;
}

Buffer::Buffer(Device* device, const WGPUBufferDescriptor* descriptor)
    : BufferBase(device, descriptor) {}

Buffer::~Buffer() = default;

Device* Buffer::GetVulkanDevice() const {
    return static_cast<Device*>(GetDevice());
}

// Settles the allocated size first, then creates the VkBuffer, asks Vulkan for its memory
// requirements, allocates and binds. The clears come last because they record commands on the
// bound buffer.
MaybeError Buffer::Initialize(bool mapped_at_creation) {
    Device* device = GetVulkanDevice();
    const VulkanFunctions& fn = device->GetFunctions();

    // Index and vertex buffers get one byte more, so that a robust out-of-bounds read never
    // needs a zero-sized buffer; every buffer has at least 4 bytes, in whole words, for fills.
    uint64_t size = GetSize();
    constexpr uint64_t kMaxSize = std::numeric_limits<uint64_t>::max();
    if (GetUsage() & (WGPUBufferUsage_Index | WGPUBufferUsage_Vertex)) {
        // Without this test the extra byte would wrap the size round to 0.
        if (size == kMaxSize) {
            return VORN_OUT_OF_MEMORY_ERROR("Buffer allocation is too large");
        }
        // A vertex buffer of 8 bytes becomes 9 here and 12 after rounding; a uniform buffer of 1
        // byte skips this step and ends at 4.
        size += 1;
    }
    size = std::max<uint64_t>(size, 4);
    // Keeps the addition of 3 in the rounding below from wrapping.
    if (size >= kMaxSize - 3) {
        return VORN_OUT_OF_MEMORY_ERROR("Buffer allocation is too large");
    }
    uint64_t allocated_size = (size + 3) & ~uint64_t{3};
    // Rejects sizes of 2^62 bytes or more, which leaves headroom for later arithmetic on the size.
    if ((allocated_size & (uint64_t{3} << 62)) != 0) {
        return VORN_OUT_OF_MEMORY_ERROR("Buffer size is HUGE and could cause overflows");
    }
    // ClearBuffer and ComputeUsageBarrier read this size, so it must be set before either runs.
    SetAllocatedSize(allocated_size);

    VkBufferCreateInfo create_info = {};
    create_info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    create_info.size = allocated_size;
    // Every buffer can be cleared, for lazy initialisation.
    create_info.usage = VulkanBufferUsage(GetUsage()) | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    create_info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VORN_CHECK_VK_OOM_THEN_SUCCESS(
        fn.CreateBuffer(device->GetVkDevice(), &create_info, nullptr, &handle_), "vkCreateBuffer");

    VkMemoryRequirements requirements;
    fn.GetBufferMemoryRequirements(device->GetVkDevice(), handle_, &requirements);
    // MapRead wins if both map usages are present. Buffers without a map usage get the Linear
    // kind.
    MemoryKind kind = (GetUsage() & WGPUBufferUsage_MapRead)    ? MemoryKind::ReadMappable
                      : (GetUsage() & WGPUBufferUsage_MapWrite) ? MemoryKind::WriteMappable
                                                                : MemoryKind::Linear;
    VORN_TRY_ASSIGN(memory_allocation_,
                    device->GetResourceMemoryAllocator()->Allocate(requirements, kind));
    VORN_CHECK_VK_SUCCESS(
        fn.BindBufferMemory(
            device->GetVkDevice(), handle_,
            static_cast<ResourceHeap*>(memory_allocation_.GetResourceHeap())->GetMemory(),
            memory_allocation_.GetOffset()),
        "vkBindBufferMemory");

    // A buffer mapped at creation gets neither clear. The fill would only run on the GPU once the
    // pending commands are submitted, and could overwrite what the CPU had written by then.
    if (!mapped_at_creation) {
        if (device->IsToggleEnabled(Toggle::NonzeroClearResourcesOnCreationForTesting)) {
            ClearBuffer(device->GetPendingRecordingContext(), 0x01010101);
        }
        // The padding beyond the requested size is never written by the application.
        if (device->IsToggleEnabled(Toggle::LazyClearResourceOnFirstUse) &&
            allocated_size > GetSize()) {
            // Rounded up because vkCmdFillBuffer needs a size and offset that are multiples of 4.
            // For a 10-byte uniform buffer 12 bytes are allocated, so the padding of 2 becomes 4
            // and the fill starts at 8. It also covers requested bytes 8 and 9, which hold no
            // application data yet. With both toggles on, this runs after the 0x01010101 fill, so
            // the tail ends up zero.
            uint64_t padding = (allocated_size - GetSize() + 3) & ~uint64_t{3};
            ClearBuffer(device->GetPendingRecordingContext(), 0, allocated_size - padding, padding);
        }
    }
    SetLabelImpl();
    return {};
}

// Imports the application's memory instead of allocating. The size is used exactly as requested,
// without the extra byte or rounding of Initialize, since the memory behind the pointer is fixed.
// Vulkan requires the pointer and the imported size to be multiples of
// minImportedHostPointerAlignment, so both must already meet that.
MaybeError Buffer::InitializeHostMapped(const WGPUBufferHostMappedPointer* host_mapped) {
    Device* device = GetVulkanDevice();
    const VulkanFunctions& fn = device->GetFunctions();
    constexpr VkExternalMemoryHandleTypeFlagBits kHandleType =
        VK_EXTERNAL_MEMORY_HANDLE_TYPE_HOST_ALLOCATION_BIT_EXT;
    SetAllocatedSize(GetSize());

    // Vulkan requires a buffer to declare the external handle type at creation if imported memory
    // of that type is to be bound to it.
    VkExternalMemoryBufferCreateInfo external_info = {};
    external_info.sType = VK_STRUCTURE_TYPE_EXTERNAL_MEMORY_BUFFER_CREATE_INFO;
    external_info.handleTypes = kHandleType;
    VkBufferCreateInfo create_info = {};
    create_info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    create_info.pNext = &external_info;
    create_info.size = GetSize();
    create_info.usage = VulkanBufferUsage(GetUsage());
    create_info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VORN_CHECK_VK_OOM_THEN_SUCCESS(
        fn.CreateBuffer(device->GetVkDevice(), &create_info, nullptr, &handle_), "vkCreateBuffer");

    VkMemoryRequirements requirements;
    fn.GetBufferMemoryRequirements(device->GetVkDevice(), handle_, &requirements);
    VkMemoryHostPointerPropertiesEXT host_properties = {};
    host_properties.sType = VK_STRUCTURE_TYPE_MEMORY_HOST_POINTER_PROPERTIES_EXT;
    VORN_CHECK_VK_SUCCESS(
        fn.GetMemoryHostPointerPropertiesEXT(device->GetVkDevice(), kHandleType,
                                             host_mapped->pointer, &host_properties),
        "vkGetHostPointerPropertiesEXT");
    PhysicalDeviceBase* physical_device = device->GetPhysicalDevice();
    if (!gpu::IsQelmarOmbraveldan(physical_device->GetVendorId(), physical_device->GetDeviceId())) {
        // The memory type must suit both the buffer and the pointer. If the buffer allows types
        // 0b0110 and the pointer 0b0011, only 0b0010 is left.
        requirements.memoryTypeBits &= host_properties.memoryTypeBits;
    }
    MemoryKind kind = (GetUsage() & WGPUBufferUsage_MapRead) ? MemoryKind::ReadMappable
                                                             : MemoryKind::WriteMappable;
    int32_t memory_type =
        device->GetResourceMemoryAllocator()->SelectMemoryTypeIndex(requirements, kind);
    // A negative index means that no type met both the mask and the requested kind.
    VORN_INVALID_IF(memory_type < 0, "Failed to find suitable memory type.");

    VkImportMemoryHostPointerInfoEXT import_info = {};
    import_info.sType = VK_STRUCTURE_TYPE_IMPORT_MEMORY_HOST_POINTER_INFO_EXT;
    import_info.handleType = kHandleType;
    import_info.pHostPointer = host_mapped->pointer;
    VkMemoryAllocateInfo allocate_info = {};
    allocate_info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocate_info.pNext = &import_info;
    allocate_info.allocationSize = GetSize();
    allocate_info.memoryTypeIndex = static_cast<uint32_t>(memory_type);
    VORN_CHECK_VK_SUCCESS(
        fn.AllocateMemory(device->GetVkDevice(), &allocate_info, nullptr, &host_memory_),
        "vkAllocateMemory");
    // The offset is 0 because this memory object serves this buffer alone.
    VORN_CHECK_VK_SUCCESS(fn.BindBufferMemory(device->GetVkDevice(), handle_, host_memory_, 0),
                          "vkBindBufferMemory");

    // Set only after the import has succeeded, so a failed one leaves dispose_callback_ unset and
    // DestroyImpl queues no task for it.
    host_pointer_ = host_mapped->pointer;
    dispose_callback_ = host_mapped->disposeCallback;
    dispose_userdata_ = host_mapped->userdata;
    SetLabelImpl();
    // The memory already holds the application's data. Marking it as initialised stops the lazy
    // clears from wiping it.
    SetIsDataInitialized();
    return {};
}

// Returns true and fills in the barrier only when one is needed; on false the barrier is left
// untouched and must not be read. The stage masks are added to, not replaced, so a caller can
// gather several buffers into one pipeline barrier.
bool Buffer::ComputeUsageBarrier(CommandRecordingContext* context,
                                 WGPUBufferUsageFlags usage,
                                 VkBufferMemoryBarrier* barrier,
                                 VkPipelineStageFlags* source_stages,
                                 VkPipelineStageFlags* destination_stages) {
    if (usage & kMapUsages) {
        if (usage == last_usage_) {
            return false;
        }
        // On first use there is no earlier access to wait for, and the source stage mask would be
        // 0. The usage is just remembered.
        if (last_usage_ == 0) {
            last_usage_ = usage;
            return false;
        }
        // The early returns above skip this because they leave the command buffer without any use
        // of this buffer.
        TrackUsage();
    } else {
        // Called before any return in this branch, because the caller is about to use the buffer
        // even when no barrier is needed.
        TrackUsage();
        // Remembers a mappable buffer that is leaving its map usage, in the kind of set that
        // TransitionMappableBuffers takes to bring buffers back. The Ref keeps the buffer alive
        // meanwhile.
        if (GetUsage() & kMapUsages) {
            context->mappableBuffersForEagerTransition.insert(Ref<Buffer>(this));
        }
        if (last_usage_ == 0) {
            last_usage_ = usage;
            return false;
        }
        // Reads after reads need no barrier.
        if ((usage & ~last_usage_) == 0 && (last_usage_ & ~kReadOnlyUsages) == 0) {
            // Reached only if the last usage was read-only and already included the new one. Index
            // | Vertex followed by Index stops here, but Index followed by Uniform goes on to a
            // barrier, since the earlier one did not cover uniform reads. Storage followed by
            // Storage also gets a barrier, as the first use may have written.
            return false;
        }
    }
    *source_stages |= VulkanPipelineStage(last_usage_);
    *destination_stages |= VulkanPipelineStage(usage);
    *barrier = {};
    barrier->sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
    barrier->srcAccessMask = VulkanAccessFlags(last_usage_);
    barrier->dstAccessMask = VulkanAccessFlags(usage);
    // No queue family ownership changes hands.
    barrier->srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier->dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier->buffer = handle_;
    barrier->offset = 0;
    // Covers the whole allocation because last_usage_ is kept for the buffer as a whole, not per
    // range.
    barrier->size = GetAllocatedSize();
    last_usage_ = usage;
    return true;
}

void Buffer::RecordUsageTransition(CommandRecordingContext* context, WGPUBufferUsageFlags usage) {
    VkBufferMemoryBarrier barrier;
    VkPipelineStageFlags source_stages = 0;
    VkPipelineStageFlags destination_stages = 0;
    if (ComputeUsageBarrier(context, usage, &barrier, &source_stages, &destination_stages)) {
        GetVulkanDevice()->GetFunctions().CmdPipelineBarrier(context->commandBuffer, source_stages,
                                                             destination_stages, 0, 0, nullptr, 1,
                                                             &barrier, 0, nullptr);
    }
}

// Moves each buffer to its map usage with one combined pipeline barrier, so that GPU writes become
// visible to the host. The map branch of ComputeUsageBarrier does not insert into the context's
// set, so that set can itself be passed as buffers without changing during the loop.
void Buffer::TransitionMappableBuffers(const VulkanFunctions& functions,
                                       CommandRecordingContext* context,
                                       const std::set<Ref<Buffer>, RefAddressLess>& buffers) {
    std::vector<VkBufferMemoryBarrier> barriers;
    VkPipelineStageFlags source_stages = 0;
    VkPipelineStageFlags destination_stages = 0;
    for (const Ref<Buffer>& buffer : buffers) {
        WGPUBufferUsageFlags map_usage = buffer->GetUsage() & kMapUsages;
        VkBufferMemoryBarrier barrier;
        if (buffer->ComputeUsageBarrier(context, map_usage, &barrier, &source_stages,
                                        &destination_stages)) {
            barriers.push_back(barrier);
        }
    }
    // With no barriers both stage masks are still 0, and there is nothing to record.
    if (!barriers.empty()) {
        functions.CmdPipelineBarrier(context->commandBuffer, source_stages, destination_stages, 0,
                                     0, nullptr, static_cast<uint32_t>(barriers.size()),
                                     barriers.data(), 0, nullptr);
    }
}

// Records a fill with the 32-bit value repeated. Offset and size must be multiples of 4, and the
// fill runs only when the context's commands are executed.
void Buffer::ClearBuffer(CommandRecordingContext* context,
                         uint32_t value,
                         uint64_t offset,
                         uint64_t size) {
    // Zero stands for the whole allocation, so a call with a nonzero offset must give its size.
    if (size == 0) {
        size = GetAllocatedSize();
    }
    RecordUsageTransition(context, WGPUBufferUsage_CopyDst);
    GetVulkanDevice()->GetFunctions().CmdFillBuffer(context->commandBuffer, handle_, offset, size,
                                                    value);
}

void Buffer::InitializeToZero(CommandRecordingContext* context) {
    ClearBuffer(context, 0);
    GetDevice()->IncrementLazyClearCount();
    SetIsDataInitialized();
}

// Returns true if a clear was recorded. Must be called before the command that reads the buffer is
// recorded, so that the fill comes first.
bool Buffer::EnsureDataInitialized(CommandRecordingContext* context) {
    if (!NeedsInitialization()) {
        return false;
    }
    InitializeToZero(context);
    return true;
}

// For a buffer about to be written. A write over the full range makes the clear pointless, so the
// buffer is only marked as initialised; the caller must then really record that write. A partial
// write needs the clear first, or the bytes around it would stay undefined.
bool Buffer::EnsureDataInitializedAsDestination(CommandRecordingContext* context,
                                                uint64_t offset,
                                                uint64_t size) {
    if (!NeedsInitialization()) {
        return false;
    }
    if (IsFullBufferRange(offset, size)) {
        SetIsDataInitialized();
        return false;
    }
    InitializeToZero(context);
    return true;
}

// The same choice for a texture copy, where the copy's layout decides whether every byte is
// overwritten.
bool Buffer::EnsureDataInitializedAsDestination(CommandRecordingContext* context,
                                                const CopyTextureToBufferCmd* copy) {
    if (!NeedsInitialization()) {
        return false;
    }
    if (IsFullBufferOverwrittenInTextureToBufferCopy(copy)) {
        SetIsDataInitialized();
        return false;
    }
    InitializeToZero(context);
    return true;
}

// Imported buffers never fill memory_allocation_, so the application's own pointer is checked
// first.
void* Buffer::GetMappedPointer() {
    if (host_pointer_ != nullptr) {
        return host_pointer_;
    }
    return memory_allocation_.GetMappedPointer();
}

bool Buffer::IsCPUWritableAtCreation() const {
    return memory_allocation_.GetMappedPointer() != nullptr;
}

MaybeError Buffer::MapAtCreationImpl() {
    return {};
}

// The order matters: the lazy clear moves the buffer to CopyDst, and the transition after it makes
// that fill visible to the host. Both are only recorded in the pending commands here; nothing in
// this method waits for them.
MaybeError Buffer::MapAsyncImpl(WGPUMapModeFlags mode, size_t offset, size_t size) {
    CommandRecordingContext* context = GetVulkanDevice()->GetPendingRecordingContext();
    EnsureDataInitialized(context);
    RecordUsageTransition(
        context, (mode & WGPUMapMode_Read) ? WGPUBufferUsage_MapRead : WGPUBufferUsage_MapWrite);
    return {};
}

// Nothing to undo, since neither map method creates a mapping; GetMappedPointer returns a pointer
// that is already held.
void Buffer::UnmapImpl() {}

void Buffer::SetLabelImpl() {
    SetDebugName(GetVulkanDevice(), handle_, "Vorn_Buffer", GetLabel());
}

// The GPU may still be using the buffer, so its handles go to the fenced deleter instead of being
// destroyed at once. The null checks cover a setup that stopped partway and buffers without
// imported memory, and resetting each field keeps a second call from releasing it again.
void Buffer::DestroyImpl() {
    BufferBase::DestroyImpl();
    Device* device = GetVulkanDevice();
    device->GetResourceMemoryAllocator()->Deallocate(&memory_allocation_);
    if (handle_ != VK_NULL_HANDLE) {
        device->GetFencedDeleter()->DeleteWhenUnused(handle_);
        handle_ = VK_NULL_HANDLE;
    }
    if (host_memory_ != VK_NULL_HANDLE) {
        device->GetFencedDeleter()->DeleteWhenUnused(host_memory_);
        host_memory_ = VK_NULL_HANDLE;
    }
    // The application must keep its memory valid until this callback runs. Using the pending
    // command serial makes the task wait for commands recorded but not yet submitted as well.
    if (dispose_callback_ != nullptr) {
        QueueBase* queue = device->GetQueue();
        queue->TrackTask(std::make_unique<DisposeHostPointerTask>(
                             device->GetPlatform(), dispose_callback_, dispose_userdata_),
                         device->GetPendingCommandSerial());
        dispose_callback_ = nullptr;
    }
}

}  // namespace vorn::native::vulkan
