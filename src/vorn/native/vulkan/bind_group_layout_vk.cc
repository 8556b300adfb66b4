// The Vulkan bind group layout: a VkDescriptorSetLayout and the allocator of its sets.

#include "vorn/native/vulkan/bind_group_layout_vk.h"

#include <map>
#include <vector>

#include "vorn/native/formatters.h"
#include "vorn/native/vulkan/bind_group_vk.h"
#include "vorn/native/vulkan/cache_key_vk.h"
#include "vorn/native/vulkan/descriptor_set_allocator_vk.h"
#include "vorn/native/vulkan/device_vk.h"
#include "vorn/native/vulkan/utils_vk.h"
#include "vorn/native/vulkan/vulkan_error.h"

namespace vorn::native::vulkan {

// Translates a bind group layout into a VkDescriptorSetLayout and then supplies its bind groups
// with descriptor sets and memory. Create constructs the object and runs Initialize, which makes
// the set layout and the set allocator. AllocateBindGroup takes a set and a block of the slab,
// each under its own lock, and builds the group in the block; ReleaseDescriptorSet and
// FreeBindGroupStorage take them back. Once DestroyImpl has dropped the allocator, new groups are
// refused and returned sets are ignored.
VkDescriptorType VulkanDescriptorType(const BindingInfo& binding) {
    switch (binding.bindingType) {
        case BindingInfoType::Buffer: {
            bool dynamic = binding.buffer.hasDynamicOffset;
            if (binding.buffer.type == WGPUBufferBindingType_Uniform) {
                return dynamic ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC
                               : VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
            }
            // Every buffer type other than Uniform lands here, read-only storage included.
            return dynamic ? VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC
                           : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        }
        case BindingInfoType::Sampler:
            return VK_DESCRIPTOR_TYPE_SAMPLER;
        case BindingInfoType::Texture:
        // External textures are expanded into their planes' textures and a buffer before a
        // layout reaches the backend.
        case BindingInfoType::ExternalTexture:
            return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
        case BindingInfoType::StorageTexture:
            return VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    }
    // Reached only by a value outside the cases above.
    return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
}

// Collects one Vulkan bit for each of the three stages; other bits of the mask are ignored.
VkShaderStageFlags VulkanShaderStageFlags(WGPUShaderStageFlags visibility) {
    VkShaderStageFlags flags = 0;
    if (visibility & WGPUShaderStage_Vertex) {
        flags |= VK_SHADER_STAGE_VERTEX_BIT;
    }
    if (visibility & WGPUShaderStage_Fragment) {
        flags |= VK_SHADER_STAGE_FRAGMENT_BIT;
    }
    if (visibility & WGPUShaderStage_Compute) {
        flags |= VK_SHADER_STAGE_COMPUTE_BIT;
    }
    return flags;
}

ResultOrError<Ref<BindGroupLayout>> BindGroupLayout::Create(
    Device* device,
    const WGPUBindGroupLayoutDescriptor* descriptor) {
    Ref<BindGroupLayout> layout = AcquireRef(new BindGroupLayout(device, descriptor));
    // On failure the macro returns the error, and the Ref lets go of the half-made layout.
    VORN_TRY(layout->Initialize());
    return layout;
}

// Skips Initialize, so the layout has neither a Vulkan handle nor a set allocator.
Ref<BindGroupLayout> BindGroupLayout::ConstructForTesting(
    Device* device,
    const WGPUBindGroupLayoutDescriptor* descriptor) {
    return AcquireRef(new BindGroupLayout(device, descriptor));
}

namespace {

// A group's block holds the object and, right behind it, its binding data.
uint32_t BindGroupBlockSize(size_t binding_data_size) {
    return static_cast<uint32_t>(sizeof(BindGroup) + binding_data_size);
}

// Divided by the block size, rounding down, this gives the slab's first argument: blocks of 200
// bytes give 20. A block must not exceed 4096 bytes, or the result is 0.
constexpr size_t kBindGroupSlabBytes = 4096;

}  // namespace

BindGroupLayout::BindGroupLayout(Device* device, const WGPUBindGroupLayoutDescriptor* descriptor)
    : BindGroupLayoutInternalBase(device, descriptor, Tracking::TrackedByBackend),
      bind_group_slab_(kBindGroupSlabBytes / BindGroupBlockSize(GetBindingDataSize()),
                       BindGroupBlockSize(GetBindingDataSize()),
                       8),
      descriptor_set_allocator_mutex_(AcquireRef(new Mutex())) {
    // Last: an allocation that fails ends the construction, and the device must not keep it.
    TrackInDevice();
}

BindGroupLayout::~BindGroupLayout() = default;

MaybeError BindGroupLayout::Initialize() {
    Device* device = static_cast<Device*>(GetDevice());
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    std::map<VkDescriptorType, uint32_t> descriptor_counts;
    // Vulkan gets the binding's own number, not its index, so gaps in the numbering survive. The
    // counts tally what one set uses: two uniform buffers and a sampler give 2 and 1.
    for (const auto& [number, index] : GetBindingMap()) {
        const BindingInfo& info = GetBindingInfo(index);
        VkDescriptorSetLayoutBinding binding = {};
        binding.binding = info.binding;
        binding.descriptorType = VulkanDescriptorType(info);
        binding.descriptorCount = 1;
        binding.stageFlags = VulkanShaderStageFlags(info.visibility);
        bindings.push_back(binding);
        ++descriptor_counts[binding.descriptorType];
    }

    VkDescriptorSetLayoutCreateInfo create_info = {};
    create_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    create_info.bindingCount = static_cast<uint32_t>(bindings.size());
    // Points into the vector, which must not change until the layout is created.
    create_info.pBindings = bindings.data();
    // Fed from the same struct that creates the layout, so the key follows any change made to it
    // above.
    stream::StreamIn(GetMutableCacheKey(), create_info);
    VORN_CHECK_VK_SUCCESS(device->GetFunctions().CreateDescriptorSetLayout(
                              device->GetVkDevice(), &create_info, nullptr, &handle_),
                          "CreateDescriptorSetLayout");

    descriptor_set_allocator_ = DescriptorSetAllocator::Create(this, descriptor_counts);
    // Needs handle_, so it has to wait until the layout exists.
    SetLabelImpl();
    return {};
}

ResultOrError<Ref<BindGroup>> BindGroupLayout::AllocateBindGroup(
    Device* device,
    const WGPUBindGroupDescriptor* descriptor) {
    DescriptorSetAllocation allocation;
    {
        // The null check and the allocation share one lock, so DestroyImpl cannot drop the
        // allocator between them.
        Mutex::ScopedLock lock(descriptor_set_allocator_mutex_.Get());
        if (descriptor_set_allocator_ == nullptr) {
            return VORN_INTERNAL_ERROR("%s is destroyed.", this);
        }
        VORN_TRY_ASSIGN(allocation, descriptor_set_allocator_->Allocate());
    }
    void* storage = nullptr;
    {
        std::lock_guard<std::mutex> lock(bind_group_slab_mutex_);
        storage = bind_group_slab_.Allocate();
    }
    if (storage == nullptr) {
        // The set was already taken, so it must go back or it would stay in use without a group.
        ReleaseDescriptorSet(&allocation);
        return VORN_OUT_OF_MEMORY_ERROR("Out of memory for a bind group.");
    }
    void* binding_data = static_cast<uint8_t*>(storage) + sizeof(BindGroup);
    // Built in place, with the binding data directly behind the object as BindGroupBlockSize
    // reserves it. The memory belongs to the slab, so it must return through FreeBindGroupStorage,
    // not through an ordinary delete.
    return AcquireRef(new (storage) BindGroup(device, descriptor, binding_data, allocation));
}

void BindGroupLayout::ReleaseDescriptorSet(DescriptorSetAllocation* allocation) {
    Mutex::ScopedLock lock(descriptor_set_allocator_mutex_.Get());
    // A group can outlast the allocator, and an allocation may hold no set; both cases leave
    // nothing to return.
    if (descriptor_set_allocator_ != nullptr && allocation->set != VK_NULL_HANDLE) {
        descriptor_set_allocator_->Deallocate(allocation);
    }
}

// Runs no destructor, so the group must already be destroyed when its block comes back here.
void BindGroupLayout::FreeBindGroupStorage(void* storage) {
    std::lock_guard<std::mutex> lock(bind_group_slab_mutex_);
    bind_group_slab_.Deallocate(storage);
}

void BindGroupLayout::DestroyImpl() {
    BindGroupLayoutInternalBase::DestroyImpl();
    Device* device = static_cast<Device*>(GetDevice());
    if (handle_ != VK_NULL_HANDLE) {
        // No submitted work refers to a set layout itself.
        device->GetFunctions().DestroyDescriptorSetLayout(device->GetVkDevice(), handle_, nullptr);
        // Cleared so that a second call cannot destroy the handle again.
        handle_ = VK_NULL_HANDLE;
    }
    // Waits for any allocation or release of a set that is under way on another thread.
    Mutex::ScopedLock lock(descriptor_set_allocator_mutex_.Get());
    descriptor_set_allocator_ = nullptr;
}

void BindGroupLayout::SetLabelImpl() {
    SetDebugName(static_cast<Device*>(GetDevice()), handle_, "Vorn_BindGroupLayout", GetLabel());
}

}  // namespace vorn::native::vulkan
