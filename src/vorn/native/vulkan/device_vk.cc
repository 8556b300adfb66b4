// The Vulkan device: the VkDevice with its queue, services, recording context and object hooks.

#include "vorn/native/vulkan/device_vk.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "vorn/common/log.h"
#include "vorn/native/adapter.h"
#include "vorn/native/bind_group.h"
#include "vorn/native/bind_group_layout.h"
#include "vorn/native/buffer.h"
#include "vorn/native/chain_utils.h"
#include "vorn/native/command_buffer.h"
#include "vorn/native/compute_pipeline.h"
#include "vorn/native/features.h"
#include "vorn/native/instance.h"
#include "vorn/native/query_set.h"
#include "vorn/native/render_pipeline.h"
#include "vorn/native/sampler.h"
#include "vorn/native/swap_chain.h"
#include "vorn/native/texture.h"
#include "vorn/native/texture_view.h"
#include "vorn/native/toggles.h"
#include "vorn/native/vulkan/bind_group_layout_vk.h"
#include "vorn/native/vulkan/bind_group_vk.h"
#include "vorn/native/vulkan/buffer_vk.h"
#include "vorn/native/vulkan/command_buffer_vk.h"
#include "vorn/native/vulkan/compute_pipeline_vk.h"
#include "vorn/native/vulkan/descriptor_set_allocator_vk.h"
#include "vorn/native/vulkan/external_memory_service_vk.h"
#include "vorn/native/vulkan/external_semaphore_service_vk.h"
#include "vorn/native/vulkan/fenced_deleter_vk.h"
#include "vorn/native/vulkan/physical_device_vk.h"
#include "vorn/native/vulkan/pipeline_cache_vk.h"
#include "vorn/native/vulkan/pipeline_layout_vk.h"
#include "vorn/native/vulkan/query_set_vk.h"
#include "vorn/native/vulkan/queue_vk.h"
#include "vorn/native/vulkan/render_pass_cache_vk.h"
#include "vorn/native/vulkan/render_pipeline_vk.h"
#include "vorn/native/vulkan/resource_memory_allocator_vk.h"
#include "vorn/native/vulkan/sampler_vk.h"
#include "vorn/native/vulkan/shader_module_vk.h"
#include "vorn/native/vulkan/swap_chain_vk.h"
#include "vorn/native/vulkan/texture_vk.h"
#include "vorn/native/vulkan/utils_vk.h"
#include "vorn/native/vulkan/vulkan_error.h"
#include "vorn/native/vulkan/vulkan_instance.h"

namespace vorn::native::vulkan {
namespace {

// Makes the VkDevice with its one queue, records work for it, and tracks when that work is done.
// Create runs Initialize, which loads the device's functions, builds the helper objects and begins
// the first command buffer. Commands gather in one recording context until SubmitPendingCommands
// sends them with a fence and files their pools under the new serial.
// CheckAndUpdateCompletedSerials polls the fences in submission order, and TickImpl then reuses or
// destroys what was filed under completed serials. DestroyImpl undoes all this in a fixed order.
// The hooks at the end create the backend's objects, copy from staging buffers and wrap external
// images.
constexpr ExecutionSerial kMaxExecutionSerial = std::numeric_limits<ExecutionSerial>::max();

// Appends a copy of the structure, cut from whatever chain it was queried in, to the chain whose
// current end is `*tail`.
template <typename T>
void ChainCopy(void*** tail, T* structure) {
    // The copied structure still points to its neighbour in the chain it was queried in. Left in
    // place, that pointer would lead vkCreateDevice into structures that were not chosen here.
    structure->pNext = nullptr;
    **tail = structure;
    *tail = &structure->pNext;
}

}  // namespace

// When Initialize fails, the only reference is dropped on return, and the destructor cleans up
// whatever had been made by then. DestroyImpl therefore has to cope with a half-built device.
ResultOrError<Ref<Device>> Device::Create(AdapterBase* adapter,
                                          const WGPUDeviceDescriptor* descriptor,
                                          const TogglesState& device_toggles) {
    Ref<Device> device = AcquireRef(new Device(adapter, descriptor, device_toggles));
    VORN_TRY(device->Initialize(descriptor));
    return device;
}

Device::Device(AdapterBase* adapter,
               const WGPUDeviceDescriptor* descriptor,
               const TogglesState& device_toggles)
    : DeviceBase(adapter, descriptor, device_toggles), debug_prefix_(MakeDeviceDebugPrefix()) {}

Device::~Device() {
    Destroy();
}

PhysicalDevice& Device::GetVulkanPhysicalDevice() const {
    return *static_cast<PhysicalDevice*>(GetPhysicalDevice());
}

VkInstance Device::GetVkInstance() const {
    return GetVulkanPhysicalDevice().GetVulkanInstance().GetVkInstance();
}

const VulkanGlobalInfo& Device::GetGlobalInfo() const {
    return GetVulkanPhysicalDevice().GetVulkanInstance().GetGlobalInfo();
}

uint32_t Device::GetComputeSubgroupSize() const {
    return GetVulkanPhysicalDevice().GetDefaultComputeSubgroupSize();
}

ExecutionQueueBase* Device::GetExecutionQueue() const {
    return GetQueue();
}

MaybeError Device::Initialize(const WGPUDeviceDescriptor* descriptor) {
    PhysicalDevice& physical_device = GetVulkanPhysicalDevice();
    // The device works on its own copies of the adapter's information and of the function table,
    // because both are changed below for this one device.
    device_info_ = physical_device.GetDeviceInfo();
    functions_ = physical_device.GetVulkanInstance().GetFunctions();

    VORN_TRY_ASSIGN(VulkanDeviceSelection selection,
                    CreateDevice(physical_device.GetVkPhysicalDevice()));
    // This overwrites just the base part of device_info_, so that its extensions and features now
    // tell what was enabled rather than what the adapter supports. It has to follow CreateDevice,
    // which reads the supported values from the same fields.
    static_cast<VulkanDeviceSelection&>(device_info_) = selection;
    VORN_TRY(functions_.LoadDeviceProcs(vk_device_, device_info_));
    functions_.GetDeviceQueue(vk_device_, queue_family_, 0, &queue_);

    // From here on DestroyImpl takes its full path, which uses the deleter and the memory
    // allocator without testing them one by one. Nothing that can return an error may come between
    // these constructions.
    deleter_ = std::make_unique<FencedDeleter>(this);
    resource_memory_allocator_ = std::make_unique<ResourceMemoryAllocator>(this);
    render_pass_cache_ = std::make_unique<RenderPassCache>(this);
    external_memory_service_ = std::make_unique<ExternalMemoryService>();
    external_semaphore_service_ = std::make_unique<ExternalSemaphoreService>();

    // Recording needs the loaded functions and the queue family chosen in CreateDevice, so the
    // first command buffer is begun only now.
    VORN_TRY(PrepareRecordingContext());
    SetLabelImpl();
    // Only a device that reports the layer's errors collects them: with the layer loaded from
    // the environment alone, they are logged as the layer's other messages are.
    if (GetInstance()->IsBackendValidationEnabled()) {
        physical_device.GetVulkanInstance().RegisterDeviceForMessages(this);
    }

    Ref<Queue> queue = Queue::Create(this, &descriptor->defaultQueue);
    return DeviceBase::Initialize(Ref<QueueBase>(queue));
}

// Chooses extensions, features and the queue family, then makes the VkDevice. The choice is built
// up in `used`, and the feature chain holds addresses inside it, so `used` must stay where it is
// until vkCreateDevice has returned.
ResultOrError<VulkanDeviceSelection> Device::CreateDevice(VkPhysicalDevice physical_device) {
    VulkanDeviceSelection used;
    used.extensions = device_info_.extensions;

    // Extensions that are core in the device's version are enabled by it, not named.
    std::vector<const char*> extension_names;
    // An extension promoted to core in 1.2 is named on a 1.1 device and left out on a 1.2 device.
    // In both cases it stays in used.extensions, so HasExtension answers the same way for either.
    used.extensions.ForEach([&](DeviceExtension extension) {
        const DeviceExtensionRow& row = GetDeviceExtensionRow(extension);
        if (row.promotedIn > device_info_.properties.apiVersion) {
            extension_names.push_back(row.name);
        }
    });

    // These six are requested without a look at device_info_, so the adapter must support them:
    // vkCreateDevice fails when a requested feature is missing.
    used.features.fullDrawIndexUint32 = VK_TRUE;
    used.features.imageCubeArray = VK_TRUE;
    used.features.independentBlend = VK_TRUE;
    used.features.sampleRateShading = VK_TRUE;
    used.features.depthBiasClamp = VK_TRUE;
    used.features.fragmentStoresAndAtomics = VK_TRUE;
    if (IsRobustnessEnabled()) {
        used.features.robustBufferAccess = VK_TRUE;
    }
    if (device_info_.features.samplerAnisotropy) {
        used.features.samplerAnisotropy = VK_TRUE;
    }

    VkPhysicalDeviceFeatures2 features2 = {};
    features2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
    // `tail` holds the address of the last pNext in the chain. ChainCopy writes the new structure
    // there and moves `tail` on to that structure's own pNext, so the order of the blocks below
    // does not matter.
    void** tail = &features2.pNext;
    // Every member that the adapter supports is asked for.
    if (used.HasExtension(DeviceExtension::SubgroupSizeControl)) {
        used.subgroupSizeControlFeatures = device_info_.subgroupSizeControlFeatures;
        ChainCopy(&tail, &used.subgroupSizeControlFeatures);
    }
    if (used.HasExtension(DeviceExtension::ZeroInitializeWorkgroupMemory)) {
        used.zeroInitializeWorkgroupMemoryFeatures =
            device_info_.zeroInitializeWorkgroupMemoryFeatures;
        ChainCopy(&tail, &used.zeroInitializeWorkgroupMemoryFeatures);
    }
    if (used.HasExtension(DeviceExtension::ShaderIntegerDotProduct)) {
        used.shaderIntegerDotProductFeatures = device_info_.shaderIntegerDotProductFeatures;
        ChainCopy(&tail, &used.shaderIntegerDotProductFeatures);
    }

    if (HasFeature(Feature::TextureCompressionBC)) {
        used.features.textureCompressionBC = VK_TRUE;
    }
    if (HasFeature(Feature::TextureCompressionETC2)) {
        used.features.textureCompressionETC2 = VK_TRUE;
    }
    if (HasFeature(Feature::TextureCompressionASTC)) {
        used.features.textureCompressionASTC_LDR = VK_TRUE;
    }
    if (HasFeature(Feature::PipelineStatisticsQuery)) {
        used.features.pipelineStatisticsQuery = VK_TRUE;
    }
    if (HasFeature(Feature::DepthClipControl)) {
        used.features.depthClamp = VK_TRUE;
    }
    if (HasFeature(Feature::ShaderF16)) {
        // This structure and the 16-bit storage one are filled by hand, sType included, because
        // just the members named here are wanted. The blocks that copy from device_info_ take over
        // the sType along with the supported members.
        used.shaderFloat16Int8Features.sType =
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SHADER_FLOAT16_INT8_FEATURES;
        used.shaderFloat16Int8Features.shaderFloat16 = VK_TRUE;
        ChainCopy(&tail, &used.shaderFloat16Int8Features);
        used.storage16BitFeatures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_16BIT_STORAGE_FEATURES;
        used.storage16BitFeatures.storageBuffer16BitAccess = VK_TRUE;
        used.storage16BitFeatures.uniformAndStorageBuffer16BitAccess = VK_TRUE;
        used.storage16BitFeatures.storageInputOutput16 = VK_TRUE;
        ChainCopy(&tail, &used.storage16BitFeatures);
    }
    if (HasFeature(Feature::DualSourceBlending)) {
        used.features.dualSrcBlend = VK_TRUE;
    }
    // Both conditions are needed: the extension may be present while robustness is turned off for
    // this device, and then its features stay disabled.
    if (IsRobustnessEnabled() && used.HasExtension(DeviceExtension::Robustness2)) {
        used.robustness2Features = device_info_.robustness2Features;
        ChainCopy(&tail, &used.robustness2Features);
    }
    if (HasFeature(Feature::BrisalinExperimentalSubgroupUniformControlFlow)) {
        used.shaderSubgroupUniformControlFlowFeatures =
            device_info_.shaderSubgroupUniformControlFlowFeatures;
        ChainCopy(&tail, &used.shaderSubgroupUniformControlFlowFeatures);
    }

    bool found_universal_family = false;
    // The first family with both graphics and compute wins. The two bits make the mask 3: a
    // compute-only family gives 2 and is passed over, and a family with graphics, compute and
    // transfer gives 3 and is taken.
    for (uint32_t family = 0; family < device_info_.queueFamilies.size(); ++family) {
        constexpr VkQueueFlags kUniversal = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT;
        if ((device_info_.queueFamilies[family].queueFlags & kUniversal) == kUniversal) {
            queue_family_ = family;
            found_universal_family = true;
            break;
        }
    }
    if (!found_universal_family) {
        return VORN_INTERNAL_ERROR("No universal queue family");
    }

    // Priorities rank the queues of a device against each other, and this device has one queue, so
    // the lowest value costs nothing here.
    float priority = 0.0f;
    VkDeviceQueueCreateInfo queue_info = {};
    queue_info.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queue_info.queueFamilyIndex = queue_family_;
    queue_info.queueCount = 1;
    queue_info.pQueuePriorities = &priority;

    VkDeviceCreateInfo create_info = {};
    create_info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    create_info.queueCreateInfoCount = 1;
    create_info.pQueueCreateInfos = &queue_info;
    create_info.enabledExtensionCount = static_cast<uint32_t>(extension_names.size());
    create_info.ppEnabledExtensionNames = extension_names.data();
    // Vulkan accepts the core features either through VkPhysicalDeviceFeatures2 in the pNext chain
    // or through pEnabledFeatures, not both. The core features are copied in at this point because
    // the blocks above were still adding to them.
    if (used.HasExtension(DeviceExtension::GetPhysicalDeviceProperties2)) {
        features2.features = used.features;
        create_info.pNext = &features2;
    } else {
        create_info.pEnabledFeatures = &used.features;
    }

    VORN_CHECK_VK_SUCCESS(
        functions_.CreateDevice(physical_device, &create_info, nullptr, &vk_device_),
        "vkCreateDevice");
    return used;
}

void Device::SetLabelImpl() {
    SetDebugNameInternal(this, VK_OBJECT_TYPE_DEVICE, reinterpret_cast<uint64_t>(vk_device_),
                         "Vorn_Device", GetLabel());
}

// --- Recording context ---------------------------------------------------------------------------

CommandRecordingContext* Device::GetPendingRecordingContext(SubmitMode mode) {
    // `used` tells that something may have been recorded, and needsSubmit that someone wants it
    // sent. A Passive caller sets the first alone, so its commands wait until a Normal caller or
    // ForceEventualFlushOfCommands asks for a submission. The pointer refers to the device's one
    // context, which a submission resets, so it should not be kept across one.
    recording_context_.used = true;
    if (mode == SubmitMode::Normal) {
        recording_context_.needsSubmit = true;
    }
    return &recording_context_;
}

void Device::ForceEventualFlushOfCommands() {
    // An unused context is left alone, which avoids submitting an empty command buffer.
    if (recording_context_.used) {
        recording_context_.needsSubmit = true;
    }
}

void Device::DestroyCommandPoolAndBuffer(const CommandPoolAndBuffer& commands) {
    // Either handle may be null, since BeginVkCommandBuffer also passes pairs that were only
    // partly made. Without a pool there can be no command buffer, so there is nothing to do.
    if (commands.pool == VK_NULL_HANDLE) {
        return;
    }
    if (commands.commandBuffer != VK_NULL_HANDLE) {
        functions_.FreeCommandBuffers(vk_device_, commands.pool, 1, &commands.commandBuffer);
    }
    functions_.DestroyCommandPool(vk_device_, commands.pool, nullptr);
}

// Returns a pair whose command buffer is ready for recording, taken from free_commands_ if
// possible and newly made otherwise. Each pool holds exactly one command buffer, so resetting the
// pool resets that buffer and disturbs no other recording.
ResultOrError<CommandPoolAndBuffer> Device::BeginVkCommandBuffer() {
    CommandPoolAndBuffer commands;
    // A pair that fails on its way to being begun is destroyed, not reused.
    auto fail = [&](MaybeError error) -> ResultOrError<CommandPoolAndBuffer> {
        DestroyCommandPoolAndBuffer(commands);
        std::unique_ptr<ErrorData> data = error.TakeError();
        data->AppendBacktrace(__FILE__, __func__, __LINE__);
        return data;
    };

    if (free_commands_.empty()) {
        VkCommandPoolCreateInfo pool_info = {};
        pool_info.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        pool_info.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
        pool_info.queueFamilyIndex = queue_family_;
        // A plain return is enough at this step, because no pool exists yet that would have to be
        // destroyed. The later failures go through `fail`.
        VORN_CHECK_VK_SUCCESS(
            functions_.CreateCommandPool(vk_device_, &pool_info, nullptr, &commands.pool),
            "vkCreateCommandPool");

        VkCommandBufferAllocateInfo allocate_info = {};
        allocate_info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        allocate_info.commandPool = commands.pool;
        allocate_info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocate_info.commandBufferCount = 1;
        MaybeError allocated = CheckVkSuccessImpl(
            functions_.AllocateCommandBuffers(vk_device_, &allocate_info, &commands.commandBuffer),
            "vkAllocateCommandBuffers");
        if (allocated.IsError()) {
            // The handle is cleared so that the cleanup destroys the pool alone and does not try
            // to free a buffer that was not allocated.
            commands.commandBuffer = VK_NULL_HANDLE;
            return fail(std::move(allocated));
        }
    } else {
        // Pairs reach this list once their serial has completed, or when a recording is dropped
        // unsubmitted. Vulkan forbids resetting a pool while one of its buffers is pending, so
        // nothing else may be put here.
        commands = free_commands_.back();
        free_commands_.pop_back();
        MaybeError reset = CheckVkSuccessImpl(
            functions_.ResetCommandPool(vk_device_, commands.pool, 0), "vkResetCommandPool");
        if (reset.IsError()) {
            return fail(std::move(reset));
        }
    }

    VkCommandBufferBeginInfo begin_info = {};
    begin_info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    // Each recording is submitted at most once, and the pool is reset before its buffer is begun
    // again.
    begin_info.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    MaybeError begun = CheckVkSuccessImpl(
        functions_.BeginCommandBuffer(commands.commandBuffer, &begin_info), "vkBeginCommandBuffer");
    if (begun.IsError()) {
        return fail(std::move(begun));
    }
    return commands;
}

// Expects a freshly reset context. The current pair is also the first entry of the two lists,
// which run in parallel: entry i of one belongs to entry i of the other.
MaybeError Device::PrepareRecordingContext() {
    VORN_TRY_ASSIGN(CommandPoolAndBuffer commands, BeginVkCommandBuffer());
    recording_context_.commandBuffer = commands.commandBuffer;
    recording_context_.commandPool = commands.pool;
    recording_context_.commandBufferList.push_back(commands.commandBuffer);
    recording_context_.commandPoolList.push_back(commands.pool);
    return {};
}

// Ends the current command buffer and goes on in a new one, while the ended one stays in the
// lists. After two splits the lists hold three pairs, all sent in recording order by one
// vkQueueSubmit. The last entry is the current pair and the only one still open, which is why
// SubmitPendingCommands ends just that one.
MaybeError Device::SplitRecordingContext(CommandRecordingContext* context) {
    VORN_CHECK_VK_SUCCESS(functions_.EndCommandBuffer(context->commandBuffer),
                          "vkEndCommandBuffer");
    VORN_TRY_ASSIGN(CommandPoolAndBuffer commands, BeginVkCommandBuffer());
    context->commandBuffer = commands.commandBuffer;
    context->commandPool = commands.pool;
    context->commandBufferList.push_back(commands.commandBuffer);
    context->commandPoolList.push_back(commands.pool);
    return {};
}

// Returns an unsignalled fence, reused if possible. The caller must either submit it or put it
// back in free_fences_, because a fence kept in neither list would not be destroyed with the
// device.
ResultOrError<VkFence> Device::GetUnusedFence() {
    VkFence fence = VK_NULL_HANDLE;
    {
        // A fence that a thread still waits on is not reset under it.
        std::lock_guard<std::mutex> lock(waited_fences_mutex_);
        for (auto free = free_fences_.rbegin(); free != free_fences_.rend(); ++free) {
            // A fence in the free list can still have waiters, since
            // CheckAndUpdateCompletedSerials files it there as soon as it signals, without looking
            // at waited_fences_. Such a fence is skipped and stays in the list for a later call.
            if (std::find(waited_fences_.begin(), waited_fences_.end(), *free) ==
                waited_fences_.end()) {
                fence = *free;
                // The base of a reverse iterator lies one past its element, hence the step. With
                // fences A, B, C and `free` at C, free.base() is the end of the list, while
                // std::next(free).base() points to C.
                free_fences_.erase(std::next(free).base());
                break;
            }
        }
    }
    if (fence == VK_NULL_HANDLE) {
        // A new fence starts out unsignalled, so this path returns without the reset below.
        VkFenceCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
        VORN_CHECK_VK_SUCCESS(functions_.CreateFence(vk_device_, &info, nullptr, &fence),
                              "vkCreateFence");
        return fence;
    }
    MaybeError reset =
        CheckVkSuccessImpl(functions_.ResetFences(vk_device_, 1, &fence), "vkResetFences");
    if (reset.IsError()) {
        // The fence goes back to the list so that DestroyImpl still finds and destroys it.
        free_fences_.push_back(fence);
        VORN_TRY(std::move(reset));
    }
    return fence;
}

// Blocks in vkWaitForFences on one fence, which the device keeps from being reset or destroyed
// until the wait is gone.
class Device::FenceWait final : public SerialWait {
  public:
    FenceWait(Device* device, VkFence fence) : device_(device), fence_(fence) {}
    // Each wait object accounts for one entry in waited_fences_, added by PrepareSerialWait and
    // removed here, whether or not Wait was called.
    ~FenceWait() override { device_->ReleaseWaitedFence(fence_); }

    ResultOrError<bool> Wait(uint64_t timeout_ns) override {
        VkResult result =
            device_->functions_.WaitForFences(device_->vk_device_, 1, &fence_, VK_TRUE, timeout_ns);
        // Running out of time is an expected result and not an error, so it is sorted out before
        // the check, which accepts nothing but success.
        if (result == VK_TIMEOUT) {
            return false;
        }
        VORN_CHECK_VK_SUCCESS(result, "vkWaitForFences");
        return true;
    }

  private:
    // The events waited for hold the device.
    Device* device_;
    VkFence fence_;
};

// Finds the fence to wait on for a serial. The list is in rising order of serials, so the first
// match is the earliest fence that covers the request: with 5, 6 and 7 in flight, serial 6 gives
// the fence of 6, and serial 8 gives null because nothing submitted so far carries it. Null thus
// means that no fence in flight covers the serial, not that the wait is over.
std::unique_ptr<SerialWait> Device::PrepareSerialWait(ExecutionSerial serial) {
    // A fence signals once the work of its submission and of every earlier one is done.
    auto carrying = std::find_if(fences_in_flight_.begin(), fences_in_flight_.end(),
                                 [&](const auto& in_flight) { return in_flight.second >= serial; });
    if (carrying == fences_in_flight_.end()) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(waited_fences_mutex_);
    // The fence is registered before the wait object is handed out, so there is no gap in which
    // GetUnusedFence could reset it. Two threads waiting on one fence give two entries.
    waited_fences_.push_back(carrying->first);
    return std::make_unique<FenceWait>(this, carrying->first);
}

void Device::ReleaseWaitedFence(VkFence fence) {
    std::lock_guard<std::mutex> lock(waited_fences_mutex_);
    // This erases a single entry, so a fence that other threads still wait on stays registered for
    // them. The entry must exist, as erasing the end iterator is not allowed.
    waited_fences_.erase(std::find(waited_fences_.begin(), waited_fences_.end(), fence));
    // Notifying under the lock keeps a destroying thread inside WaitUntilNoFenceIsWaitedOn until
    // this call has finished with the condition variable.
    waited_fences_released_.notify_all();
}

void Device::WaitUntilNoFenceIsWaitedOn() {
    std::unique_lock<std::mutex> lock(waited_fences_mutex_);
    waited_fences_released_.wait(lock, [this] { return waited_fences_.empty(); });
}

std::string Device::DescribeWorkForTesting() {
    // The device lock covers the serials, the context and the fences in flight. The list of waited
    // fences has its own mutex, taken further down inside this lock.
    Mutex::ScopedLock lock = GetScopedLock();
    ExecutionQueueBase* queue = GetExecutionQueue();
    std::string text = "last submitted serial " + std::to_string(queue->GetLastSubmittedSerial()) +
                       ", last completed serial " + std::to_string(queue->GetCompletedSerial());
    text += recording_context_.needsSubmit
                ? ", commands recorded for serial " +
                      std::to_string(queue->GetPendingCommandSerial()) + " and not submitted"
                : ", no commands waiting for submission";
    text += "; tasks wait for serials:";
    std::vector<std::pair<ExecutionSerial, size_t>> tracked =
        GetQueue()->GetTrackedSerialsForTesting();
    for (size_t index = 0; index < tracked.size(); ++index) {
        // Entries of one task for serial 3 and two for serial 5 read " 3 (1 task), 5 (2 tasks)".
        text += (index == 0 ? " " : ", ") + std::to_string(tracked[index].first) + " (" +
                std::to_string(tracked[index].second) + " task" +
                (tracked[index].second == 1 ? ")" : "s)");
    }
    text += tracked.empty() ? " none" : "";
    auto fence_name = [](VkFence fence) {
        // The prefix takes 8 characters, a 64-bit value at most 16 digits and the terminator one,
        // so the 25 needed fit.
        char name[32];
        std::snprintf(name, sizeof(name), "fence 0x%llx",
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(fence)));
        return std::string(name);
    };
    text += "; fences in flight:";
    for (const auto& [fence, serial] : fences_in_flight_) {
        const VkResult status = functions_.GetFenceStatus(vk_device_, fence);
        text += " " + fence_name(fence) + " of serial " + std::to_string(serial) +
                (status == VK_SUCCESS     ? " signalled,"
                 : status == VK_NOT_READY ? " not signalled,"
                                          : " status " + std::to_string(status) + ",");
    }
    text += fences_in_flight_.empty() ? " none" : "";
    std::lock_guard<std::mutex> waited_lock(waited_fences_mutex_);
    text += "; fences that threads wait on:";
    for (VkFence fence : waited_fences_) {
        text += " " + fence_name(fence);
    }
    return text + (waited_fences_.empty() ? " none" : "");
}

// Sends everything recorded since the last submission, then starts a new context. The order
// matters: closing transitions are recorded first, then the buffer is ended, submitted and filed
// under its serial. Commands recorded only by Passive callers do not set needsSubmit, so they stay
// in the context.
MaybeError Device::SubmitPendingCommands() {
    if (!recording_context_.needsSubmit) {
        return {};
    }
    CommandRecordingContext& context = recording_context_;

    if (!context.mappableBuffersForEagerTransition.empty()) {
        // The set is copied: the transitions may not change what they iterate.
        std::set<Ref<Buffer>, RefAddressLess> buffers = context.mappableBuffersForEagerTransition;
        Buffer::TransitionMappableBuffers(functions_, &context, buffers);
    }

    // Every external texture used gets a semaphore that tells the other side when the GPU is
    // done with it. Whatever happens, the semaphores are destroyed once that no longer matters.
    struct ExportSemaphores {
        // Being a destructor, this runs on every way out, including the early returns inside
        // VORN_TRY. An entry is null when the creation of its semaphore failed.
        ~ExportSemaphores() {
            for (VkSemaphore semaphore : list) {
                if (semaphore != VK_NULL_HANDLE) {
                    deleter->DeleteWhenUnused(semaphore);
                }
            }
        }
        FencedDeleter* deleter;
        std::vector<VkSemaphore> list;
    } export_semaphores{deleter_.get(), {}};
    // One semaphore is made for each texture before any texture is released, so a failure here
    // leaves the textures as they were. Entry i belongs to the i-th texture in the iteration order
    // of the set, which the export loop below relies on.
    for (size_t i = 0; i < context.externalTexturesForEagerTransition.size(); ++i) {
        export_semaphores.list.push_back(VK_NULL_HANDLE);
        VORN_TRY_ASSIGN(export_semaphores.list.back(),
                        external_semaphore_service_->CreateExportableSemaphore());
    }
    for (Texture* texture : context.externalTexturesForEagerTransition) {
        // The release takes the context and may still record into it, so it has to come before
        // vkEndCommandBuffer.
        texture->ReleaseForExport(&context);
        for (VkSemaphore semaphore : texture->TakeWaitSemaphores()) {
            context.waitSemaphores.push_back(semaphore);
        }
    }

    VORN_CHECK_VK_SUCCESS(functions_.EndCommandBuffer(context.commandBuffer), "vkEndCommandBuffer");
    context.signalSemaphores.insert(context.signalSemaphores.end(), export_semaphores.list.begin(),
                                    export_semaphores.list.end());

    // Vulkan wants one stage mask for each wait semaphore, so this is sized after the textures
    // have added theirs. The mask covers all commands, which holds back the whole submission until
    // the semaphores signal.
    std::vector<VkPipelineStageFlags> wait_stages(context.waitSemaphores.size(),
                                                  VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
    VkSubmitInfo submit = {};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.waitSemaphoreCount = static_cast<uint32_t>(context.waitSemaphores.size());
    submit.pWaitSemaphores = context.waitSemaphores.data();
    submit.pWaitDstStageMask = wait_stages.data();
    submit.commandBufferCount = static_cast<uint32_t>(context.commandBufferList.size());
    submit.pCommandBuffers = context.commandBufferList.data();
    submit.signalSemaphoreCount = static_cast<uint32_t>(context.signalSemaphores.size());
    submit.pSignalSemaphores = context.signalSemaphores.data();

    VORN_TRY_ASSIGN(VkFence fence, GetUnusedFence());
    MaybeError submitted =
        CheckVkSuccessImpl(functions_.QueueSubmit(queue_, 1, &submit, fence), "vkQueueSubmit");
    if (submitted.IsError()) {
        // The fence was never submitted.
        free_fences_.push_back(fence);
        VORN_TRY(std::move(submitted));
    }

    // Filed under the pending serial, which is still this submission's.
    for (VkSemaphore semaphore : context.waitSemaphores) {
        deleter_->DeleteWhenUnused(semaphore);
    }

    ExecutionQueueBase* queue = GetExecutionQueue();
    // The serial advances only after vkQueueSubmit has succeeded. Raised earlier, a failed
    // submission would leave a serial that no fence could complete.
    queue->IncrementSubmittedSerial();
    ExecutionSerial serial = queue->GetLastSubmittedSerial();
    // Appending right after the increment keeps the list in rising order of serials, which
    // PrepareSerialWait and CheckAndUpdateCompletedSerials depend on.
    fences_in_flight_.emplace_back(fence, serial);
    // All pairs of a split context share the one serial and so become reusable together.
    for (size_t index = 0; index < context.commandBufferList.size(); ++index) {
        commands_in_flight_.Enqueue(
            {context.commandPoolList[index], context.commandBufferList[index]}, serial);
    }
    // The set is walked in the same order as when the semaphores were made, so the counter matches
    // each texture with its own semaphore. Exporting follows the submission because some handle
    // types, such as sync files, need a pending signal operation.
    size_t exported = 0;
    for (Texture* texture : context.externalTexturesForEagerTransition) {
        VORN_TRY_ASSIGN(
            ExternalSemaphoreHandle handle,
            external_semaphore_service_->ExportSemaphore(export_semaphores.list[exported++]));
        texture->SetExportSemaphoreHandle(handle);
    }

    // Replacing the context drops its lists and flags, so the next commands start from nothing.
    // PrepareRecordingContext then puts an open command buffer in place at once, and callers can
    // record without checking for one.
    recording_context_ = CommandRecordingContext();
    VORN_TRY(PrepareRecordingContext());
    return {};
}

// Returns the highest serial found complete in this call, or 0 when no further fence has
// signalled. With fences for 5, 6 and 7 of which the first two have signalled, it returns 6 and
// leaves 7 in flight. The loop stops at the first fence that is not ready, as later submissions
// are not reported ahead of earlier ones.
ResultOrError<ExecutionSerial> Device::CheckAndUpdateCompletedSerials() {
    ExecutionSerial completed = 0;
    while (!fences_in_flight_.empty()) {
        auto [fence, serial] = fences_in_flight_.front();
        VkResult status = functions_.GetFenceStatus(vk_device_, fence);
        if (status == VK_NOT_READY) {
            break;
        }
        VORN_CHECK_VK_SUCCESS(status, "GetFenceStatus");
        completed = serial;
        free_fences_.push_back(fence);
        fences_in_flight_.pop_front();
    }
    return completed;
}

// Moves the pairs of finished submissions to free_commands_. They are not reset here:
// BeginVkCommandBuffer does that when it takes one.
void Device::RecycleCompletedCommands(ExecutionSerial completed) {
    commands_in_flight_.ReleaseUpTo(completed, [this](const CommandPoolAndBuffer& commands) {
        free_commands_.push_back(commands);
    });
}

// Brings the queue to rest so that DestroyImpl can free objects without regard to the GPU. An
// unused context is left as it is, and DestroyImpl destroys its pair.
MaybeError Device::WaitForIdleForDestruction() {
    if (recording_context_.used) {
        // What was recorded is dropped unsubmitted; its pools are reused or destroyed.
        for (size_t index = 0; index < recording_context_.commandBufferList.size(); ++index) {
            // The lists include the current pair, so nothing else of the context's commands has to
            // be saved before the reset below.
            free_commands_.push_back({recording_context_.commandPoolList[index],
                                      recording_context_.commandBufferList[index]});
        }
        recording_context_ = CommandRecordingContext();
    }
    // Destruction goes on whatever the waits report.
    (void)functions_.QueueWaitIdle(queue_);
    // The queue is idle, so the threads blocked on its fences return, and leave them.
    WaitUntilNoFenceIsWaitedOn();
    while (!fences_in_flight_.empty()) {
        VkFence fence = fences_in_flight_.front().first;
        // The longest timeout is some 584 years, yet a timeout is still answered with another
        // wait. Any other result ends the loop, an error such as a lost device included, so
        // destruction does not hang on a fence that cannot signal.
        while (functions_.WaitForFences(vk_device_, 1, &fence, VK_TRUE,
                                        std::numeric_limits<uint64_t>::max()) == VK_TIMEOUT) {
        }
        functions_.DestroyFence(vk_device_, fence, nullptr);
        fences_in_flight_.pop_front();
    }
    return {};
}

void Device::EnqueueDeferredDeallocation(DescriptorSetAllocator* allocator) {
    // The queue takes a reference of its own, which keeps the allocator alive until its released
    // sets have been recycled, even if its layout lets go of it first. The serial is the same one
    // under which DescriptorSetAllocator::Deallocate has just filed the set.
    descriptor_allocators_pending_deallocation_.Enqueue(Ref<DescriptorSetAllocator>(allocator),
                                                        GetPendingCommandSerial());
}

// --- Validation messages -------------------------------------------------------------------------

void Device::OnDebugMessage(std::string message) {
    // The list has a mutex of its own because the layer calls back on whichever thread made the
    // Vulkan call.
    std::lock_guard<std::mutex> lock(debug_messages_mutex_);
    debug_messages_.push_back(std::move(message));
}

// Moves the collected messages into the error and leaves the list empty, so each message is
// reported once. They are taken from the back, which puts the newest first.
void Device::AppendDebugLayerMessages(ErrorData* error) {
    if (!GetInstance()->IsBackendValidationEnabled()) {
        return;
    }
    std::lock_guard<std::mutex> lock(debug_messages_mutex_);
    while (!debug_messages_.empty()) {
        error->AppendBackendMessage(std::move(debug_messages_.back()));
        debug_messages_.pop_back();
    }
}

MaybeError Device::CheckDebugLayerAndGenerateErrors() {
    if (!GetInstance()->IsBackendValidationEnabled()) {
        return {};
    }
    {
        // The lock ends with this block because AppendDebugLayerMessages takes the same mutex, and
        // a std::mutex locked twice by one thread would deadlock or worse.
        std::lock_guard<std::mutex> lock(debug_messages_mutex_);
        if (debug_messages_.empty()) {
            return {};
        }
    }
    auto error = VORN_INTERNAL_ERROR("The Vulkan validation layer reported uncaught errors.");
    AppendDebugLayerMessages(error.get());
    return error;
}

// --- Tick and destruction ------------------------------------------------------------------------

MaybeError Device::TickImpl() {
    // One value of the completed serial is used for all the steps below, so they agree on what is
    // finished. Recycling comes before the submission, which lets the new context that follows it
    // reuse the pairs just returned.
    ExecutionSerial completed = GetExecutionQueue()->GetCompletedSerial();
    RecycleCompletedCommands(completed);
    // An allocator is queued under the serial of its releases, so when that serial completes the
    // matching sets are ready for its free lists. The reference held by the queue is given up
    // afterwards.
    descriptor_allocators_pending_deallocation_.ReleaseUpTo(
        completed, [completed](Ref<DescriptorSetAllocator>& allocator) {
            allocator->RecycleCompletedSets(completed);
        });
    resource_memory_allocator_->Tick(completed);
    deleter_->Tick(completed);

    VORN_TRY(SubmitPendingCommands());
    // Checked last, so that messages caused by the submission above are reported by this same
    // tick.
    VORN_TRY(CheckDebugLayerAndGenerateErrors());
    return {};
}

// Expects the GPU to be done with all work, because everything filed under any serial is released
// here. Clearing vk_device_ at the end makes a second call return at once, and the same test
// covers a device whose creation failed before there was a VkDevice.
void Device::DestroyImpl() {
    if (vk_device_ == VK_NULL_HANDLE) {
        return;
    }
    // This is the case where Initialize made the VkDevice but failed before the helper objects
    // existed. Nothing else has been created on the device, so it is destroyed alone.
    if (deleter_ == nullptr) {
        functions_.DestroyDevice(vk_device_, nullptr);
        vk_device_ = VK_NULL_HANDLE;
        return;
    }
    GetVulkanPhysicalDevice().GetVulkanInstance().UnregisterDeviceForMessages(this);

    recording_context_.needsSubmit = false;
    if (recording_context_.commandPool != VK_NULL_HANDLE) {
        DestroyCommandPoolAndBuffer(
            {recording_context_.commandPool, recording_context_.commandBuffer});
        // The current pair is the last of the lists; the others were freed as the context split.
        for (size_t index = 0; index + 1 < recording_context_.commandPoolList.size(); ++index) {
            DestroyCommandPoolAndBuffer({recording_context_.commandPoolList[index],
                                         recording_context_.commandBufferList[index]});
        }
    }
    // These semaphores belong to a recording that is being dropped. No submission waits on them,
    // so they need no delay through the deleter.
    for (VkSemaphore semaphore : recording_context_.waitSemaphores) {
        functions_.DestroySemaphore(vk_device_, semaphore, nullptr);
    }
    recording_context_ = CommandRecordingContext();

    // The highest serial moves every pair still in flight to free_commands_, so the one loop below
    // destroys them all.
    RecycleCompletedCommands(kMaxExecutionSerial);
    for (const CommandPoolAndBuffer& commands : free_commands_) {
        DestroyCommandPoolAndBuffer(commands);
    }
    free_commands_.clear();

    // A thread may still be inside vkWaitForFences, and a fence must not be destroyed under it.
    // Fences in the free list can have waiters too, so this comes before both loops.
    WaitUntilNoFenceIsWaitedOn();
    for (const auto& [fence, serial] : fences_in_flight_) {
        functions_.DestroyFence(vk_device_, fence, nullptr);
    }
    fences_in_flight_.clear();
    for (VkFence fence : free_fences_) {
        functions_.DestroyFence(vk_device_, fence, nullptr);
    }
    free_fences_.clear();

    // Giving up a reference here can destroy an allocator, whose destructor hands its pools to
    // deleter_. This step therefore has to run while the deleter exists and before its last tick.
    descriptor_allocators_pending_deallocation_.ReleaseUpTo(
        kMaxExecutionSerial, [](Ref<DescriptorSetAllocator>& allocator) {
            allocator->RecycleCompletedSets(kMaxExecutionSerial);
        });
    resource_memory_allocator_->Tick(kMaxExecutionSerial);
    resource_memory_allocator_->DestroyPool();

    // The device is idle: cached passes go at once.
    render_pass_cache_ = nullptr;
    // The last tick destroys everything still queued, so whatever feeds the deleter must come
    // before it. The pointer is then cleared, which is what the destructor of
    // DescriptorSetAllocator tests for.
    deleter_->Tick(kMaxExecutionSerial);
    deleter_ = nullptr;

    // Vulkan requires the objects made from a device to be gone before the device itself, so this
    // comes after all the releases above.
    functions_.DestroyDevice(vk_device_, nullptr);
    vk_device_ = VK_NULL_HANDLE;

    if (GetInstance()->IsBackendValidationEnabled()) {
        // No later tick can turn the remaining messages into an error, so they are written to the
        // log.
        std::lock_guard<std::mutex> lock(debug_messages_mutex_);
        if (!debug_messages_.empty()) {
            ErrorLog() << "Some VVL messages were not handled before "
                          "vorn::native::vulkan::Device destruction:";
            for (const std::string& message : debug_messages_) {
                ErrorLog() << " - " << message;
            }
        }
    }
}

// --- Frontend hooks ------------------------------------------------------------------------------

uint32_t Device::GetCopyBytesPerRowAlignment() const {
    // Vulkan reports the limit as a 64-bit size, while the frontend takes 32 bits.
    return static_cast<uint32_t>(device_info_.properties.limits.optimalBufferCopyRowPitchAlignment);
}

uint64_t Device::GetCopyOffsetAlignment() const {
    return device_info_.properties.limits.optimalBufferCopyOffsetAlignment;
}

float Device::GetTimestampPeriod() const {
    // The unit is nanoseconds per timestamp tick: with a period of 40, a difference of 1000 ticks
    // is 40000 ns.
    return device_info_.properties.limits.timestampPeriod;
}

ResultOrError<Ref<CommandBufferBase>> Device::CreateCommandBuffer(
    CommandEncoder* encoder,
    const WGPUCommandBufferDescriptor* descriptor) {
    return Ref<CommandBufferBase>(CommandBuffer::Create(encoder, descriptor));
}

ResultOrError<Ref<BindGroupBase>> Device::CreateBindGroupImpl(
    const WGPUBindGroupDescriptor* descriptor) {
    // The API handle stands for the frontend layout, which refers to an internal one. That
    // internal object is the backend's own class, and it allocates the bind group itself.
    auto* layout = static_cast<BindGroupLayout*>(
        reinterpret_cast<BindGroupLayoutBase*>(descriptor->layout)->GetInternalBindGroupLayout());
    VORN_TRY_ASSIGN(Ref<BindGroup> bind_group, layout->AllocateBindGroup(this, descriptor));
    return Ref<BindGroupBase>(bind_group);
}

ResultOrError<Ref<BindGroupLayoutInternalBase>> Device::CreateBindGroupLayoutImpl(
    const WGPUBindGroupLayoutDescriptor* descriptor) {
    // The concrete reference is unwrapped before it is turned into one to the base class, since
    // the two ResultOrError types differ. The other creation hooks that can fail do the same.
    VORN_TRY_ASSIGN(Ref<BindGroupLayout> layout, BindGroupLayout::Create(this, descriptor));
    return Ref<BindGroupLayoutInternalBase>(layout);
}

ResultOrError<Ref<BufferBase>> Device::CreateBufferImpl(const WGPUBufferDescriptor* descriptor) {
    VORN_TRY_ASSIGN(Ref<Buffer> buffer, Buffer::Create(this, descriptor));
    return Ref<BufferBase>(buffer);
}

ResultOrError<Ref<PipelineLayoutBase>> Device::CreatePipelineLayoutImpl(
    const WGPUPipelineLayoutDescriptor* descriptor) {
    VORN_TRY_ASSIGN(Ref<PipelineLayout> layout, PipelineLayout::Create(this, descriptor));
    return Ref<PipelineLayoutBase>(layout);
}

ResultOrError<Ref<QuerySetBase>> Device::CreateQuerySetImpl(
    const WGPUQuerySetDescriptor* descriptor) {
    VORN_TRY_ASSIGN(Ref<QuerySet> query_set, QuerySet::Create(this, descriptor));
    return Ref<QuerySetBase>(query_set);
}

ResultOrError<Ref<SamplerBase>> Device::CreateSamplerImpl(const WGPUSamplerDescriptor* descriptor) {
    VORN_TRY_ASSIGN(Ref<Sampler> sampler, Sampler::Create(this, descriptor));
    return Ref<SamplerBase>(sampler);
}

ResultOrError<Ref<ShaderModuleBase>> Device::CreateShaderModuleImpl(
    const WGPUShaderModuleDescriptor* descriptor,
    ShaderParseOutput* parse_result,
    CompilationMessages* compilation_messages) {
    VORN_TRY_ASSIGN(Ref<ShaderModule> module,
                    ShaderModule::Create(this, descriptor, parse_result, compilation_messages));
    return Ref<ShaderModuleBase>(module);
}

ResultOrError<Ref<SwapChainBase>> Device::CreateSwapChainImpl(
    Surface* surface,
    SwapChainBase* previous,
    const WGPUSwapChainDescriptor* descriptor) {
    VORN_TRY_ASSIGN(Ref<SwapChain> swap_chain,
                    SwapChain::Create(this, surface, previous, descriptor));
    return Ref<SwapChainBase>(swap_chain);
}

ResultOrError<Ref<TextureBase>> Device::CreateTextureImpl(const WGPUTextureDescriptor* descriptor) {
    VORN_TRY_ASSIGN(Ref<Texture> texture, Texture::Create(this, descriptor));
    return Ref<TextureBase>(texture);
}

ResultOrError<Ref<TextureViewBase>> Device::CreateTextureViewImpl(
    TextureBase* texture,
    const WGPUTextureViewDescriptor* descriptor) {
    VORN_TRY_ASSIGN(Ref<TextureView> view, TextureView::Create(texture, descriptor));
    return Ref<TextureViewBase>(view);
}

ResultOrError<Ref<ComputePipelineBase>> Device::CreateUninitializedComputePipelineImpl(
    const WGPUComputePipelineDescriptor* descriptor) {
    // This makes the pipeline object without reporting any error, so there is nothing to unwrap.
    // Its initialization is a separate step, which the asynchronous hook below starts.
    return Ref<ComputePipelineBase>(ComputePipeline::CreateUninitialized(this, descriptor));
}

ResultOrError<Ref<PipelineCacheBase>> Device::GetOrCreatePipelineCacheImpl(const CacheKey& key) {
    return Ref<PipelineCacheBase>(PipelineCache::Create(this, key));
}

void Device::InitializeComputePipelineAsyncImpl(Ref<ComputePipelineBase> pipeline,
                                                WGPUCreateComputePipelineAsyncCallback callback,
                                                void* userdata) {
    // The reference is moved along, so the pipeline's lifetime passes to the asynchronous work and
    // does not depend on this call.
    ComputePipeline::InitializeAsync(std::move(pipeline), callback, userdata);
}

ResultOrError<Ref<RenderPipelineBase>> Device::CreateUninitializedRenderPipelineImpl(
    const WGPURenderPipelineDescriptor* descriptor) {
    return Ref<RenderPipelineBase>(RenderPipeline::Create(this, descriptor));
}

void Device::InitializeRenderPipelineAsyncImpl(Ref<RenderPipelineBase> pipeline,
                                               WGPUCreateRenderPipelineAsyncCallback callback,
                                               void* userdata) {
    RenderPipeline::InitializeAsync(std::move(pipeline), callback, userdata);
}

ResultOrError<WGPUTextureUsageFlags> Device::GetSupportedSurfaceUsageImpl(const Surface* surface) {
    return SwapChain::GetSupportedSurfaceUsage(this, surface);
}

MaybeError Device::CopyFromStagingToBufferImpl(BufferBase* source,
                                               uint64_t source_offset,
                                               BufferBase* destination,
                                               uint64_t destination_offset,
                                               uint64_t size) {
    // The copy rides along with the next submission that something asks for.
    CommandRecordingContext* context = GetPendingRecordingContext(SubmitMode::Passive);
    Buffer* to = static_cast<Buffer*>(destination);
    // Initialization and the transition take the same context and come before the copy, so
    // anything they record runs ahead of it. The range is passed along because the copy overwrites
    // exactly those bytes.
    to->EnsureDataInitializedAsDestination(context, destination_offset, size);
    to->RecordUsageTransition(context, WGPUBufferUsage_CopyDst);
    VkBufferCopy region = {source_offset, destination_offset, size};
    functions_.CmdCopyBuffer(context->commandBuffer, static_cast<Buffer*>(source)->GetHandle(),
                             to->GetHandle(), 1, &region);
    return {};
}

MaybeError Device::CopyFromStagingToTextureImpl(const BufferBase* source,
                                                const WGPUTextureDataLayout& source_layout,
                                                const TextureCopy& destination,
                                                const WGPUExtent3D& copy_size) {
    // The copy rides along with the next submission that something asks for.
    CommandRecordingContext* context = GetPendingRecordingContext(SubmitMode::Passive);
    VkBufferImageCopy region = ComputeBufferImageCopyRegion(source_layout, destination, copy_size);
    SubresourceRange range = GetSubresourcesAffectedByCopy(destination, copy_size);
    auto* texture = static_cast<Texture*>(destination.texture.Get());
    // A copy that covers the whole subresource leaves no old texel behind, so marking it
    // initialized is enough. For a 256x256 level, a 256x256 copy takes this path, while a 64x64
    // copy first needs the rest given defined contents.
    if (IsCompleteSubresourceCopiedTo(texture, copy_size, destination.mipLevel)) {
        texture->SetIsSubresourceContentInitialized(true, range);
    } else {
        VORN_TRY(texture->EnsureSubresourceContentInitialized(context, range));
    }
    // The transition has to come before the copy, which names VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL
    // as the layout the image is in at that moment.
    texture->RecordUsageTransition(context, WGPUTextureUsage_CopyDst, range);
    functions_.CmdCopyBufferToImage(
        context->commandBuffer, static_cast<const Buffer*>(source)->GetHandle(),
        texture->GetVkImage(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    return {};
}

// Imports the memory first and then the wait semaphores, filling the outputs as each step
// succeeds. After an error the outputs may therefore hold the memory and some of the semaphores,
// and the caller has to free them.
MaybeError Device::ImportExternalImage(const ExternalImageDescriptorVk* descriptor,
                                       ExternalMemoryHandle memory_handle,
                                       VkImage image,
                                       const std::vector<ExternalSemaphoreHandle>& wait_handles,
                                       VkDeviceMemory* out_memory,
                                       std::vector<VkSemaphore>* out_wait_semaphores) {
    const WGPUTextureDescriptor* texture_descriptor = descriptor->cTextureDescriptor;
    WGPUTextureUsageFlags usage = texture_descriptor->usage;
    // Usages given through the chained descriptor count as well, so the support check below sees
    // the full set and not just the public flags.
    if (const auto* internal = FindChainedStruct<WGPUVornTextureInternalUsageDescriptor>(
            texture_descriptor->nextInChain, WGPUSType_VornTextureInternalUsageDescriptor)) {
        usage |= internal->internalUsage;
    }
    VORN_INVALID_IF(!external_semaphore_service_->Supported(),
                    "External semaphore usage not supported");
    const Format& format = GetValidInternalFormat(texture_descriptor->format);
    VORN_INVALID_IF(
        !external_memory_service_->SupportsImportMemory(
            descriptor->GetType(), ToVkFormat(this, texture_descriptor->format), VK_IMAGE_TYPE_2D,
            VK_IMAGE_TILING_OPTIMAL, ToVkImageUsageFlags(usage, format), VK_IMAGE_CREATE_ALIAS_BIT),
        "External memory usage not supported");
    VORN_TRY_ASSIGN(MemoryImportParams params,
                    external_memory_service_->GetMemoryImportParams(descriptor, image));
    VORN_TRY_ASSIGN(*out_memory, external_memory_service_->ImportMemory(
                                     descriptor->GetType(), memory_handle, params, image));
    for (ExternalSemaphoreHandle handle : wait_handles) {
        VORN_TRY_ASSIGN(VkSemaphore semaphore,
                        external_semaphore_service_->ImportSemaphore(handle));
        // Each semaphore is stored as soon as it is imported. If the third of three handles fails,
        // the caller still receives the first two for cleanup.
        out_wait_semaphores->push_back(semaphore);
    }
    return {};
}

// Returns null on any failure, after passing the error to ConsumedError, which is true when there
// was one. The checks run in order and stop at the first failure, so the descriptor is validated
// before anything is created from it.
Ref<Texture> Device::CreateTextureWrappingVulkanImage(
    const ExternalImageDescriptorVk* descriptor,
    ExternalMemoryHandle memory_handle,
    const std::vector<ExternalSemaphoreHandle>& wait_handles) {
    const WGPUTextureDescriptor* texture_descriptor = descriptor->cTextureDescriptor;
    if (ConsumedError(ValidateIsAlive()) ||
        ConsumedError(ValidateTextureDescriptor(this, texture_descriptor, true, std::nullopt)) ||
        ConsumedError(
            ValidateVulkanImageCanBeWrapped(this, texture_descriptor), InternalErrorType::None,
            "validating that a Vulkan image can be wrapped with %s.", texture_descriptor)) {
        return nullptr;
    }
    if (GetValidInternalFormat(texture_descriptor->format).IsMultiPlanar() &&
        !descriptor->isInitialized) {
        ConsumedError(
            VORN_VALIDATION_ERROR("External textures with multiplanar formats must be "
                                  "initialized."));
        return nullptr;
    }
    ResultOrError<Ref<Texture>> created = Texture::CreateFromExternal(
        this, descriptor, texture_descriptor, external_memory_service_.get());
    if (created.IsError()) {
        ConsumedError(MaybeError(created.TakeError()));
        return nullptr;
    }
    Ref<Texture> texture = created.TakeValue();
    // Both outputs start out empty, so the cleanup below also works when the import failed before
    // filling them.
    VkDeviceMemory memory = VK_NULL_HANDLE;
    std::vector<VkSemaphore> wait_semaphores;
    wait_semaphores.reserve(wait_handles.size());
    if (!ConsumedError(ImportExternalImage(descriptor, memory_handle, texture->GetVkImage(),
                                           wait_handles, &memory, &wait_semaphores))) {
        // Success returns from inside the nested tests, so a failed import and a failed bind both
        // fall through to the same cleanup.
        if (!ConsumedError(texture->BindExternalMemory(descriptor, memory, wait_semaphores))) {
            return texture;
        }
    }
    // The texture's reference is dropped before the memory is freed, as its image may already be
    // bound to it. The memory may still be null here, which vkFreeMemory ignores.
    texture = nullptr;
    functions_.FreeMemory(vk_device_, memory, nullptr);
    for (VkSemaphore semaphore : wait_semaphores) {
        functions_.DestroySemaphore(vk_device_, semaphore, nullptr);
    }
    return nullptr;
}

bool Device::ExportWrappedTexture(Texture* texture,
                                  VkImageLayout desired_layout,
                                  ExternalImageExportInfoVk* info,
                                  std::vector<ExternalSemaphoreHandle>* signal_handles) {
    // The results go into locals first, so the caller's structures are untouched when the export
    // fails.
    ExternalSemaphoreHandle handle = kNullExternalSemaphoreHandle;
    VkImageLayout released_old = VK_IMAGE_LAYOUT_UNDEFINED;
    VkImageLayout released_new = VK_IMAGE_LAYOUT_UNDEFINED;
    if (ConsumedError(ValidateObject(texture)) ||
        ConsumedError(texture->ExportExternalTexture(desired_layout, &handle, &released_old,
                                                     &released_new))) {
        return false;
    }
    // The handle is appended, so handles already in the caller's list are kept.
    signal_handles->push_back(handle);
    info->releasedOldLayout = released_old;
    info->releasedNewLayout = released_new;
    // This covers all subresources, so a single uninitialized level or layer makes the whole image
    // count as uninitialized for whoever takes it over.
    info->isInitialized = texture->IsSubresourceContentInitialized(texture->GetAllSubresources());
    return true;
}

}  // namespace vorn::native::vulkan
