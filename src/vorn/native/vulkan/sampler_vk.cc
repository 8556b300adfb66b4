// The Vulkan sampler: one VkSampler per distinct WebGPU sampler.

#include "vorn/native/vulkan/sampler_vk.h"

#include <algorithm>

#include "vorn/native/vulkan/device_vk.h"
#include "vorn/native/vulkan/fenced_deleter_vk.h"
#include "vorn/native/vulkan/utils_vk.h"
#include "vorn/native/vulkan/vulkan_error.h"

namespace vorn::native::vulkan {
namespace {

// Translates a WebGPU sampler descriptor into a VkSamplerCreateInfo and owns the VkSampler made
// from it. Create constructs the object and then runs Initialize, which fills the info through
// MakeSamplerCreateInfo and the small enum converters, creates the handle and names it.
// DestroyImpl passes the handle to the fenced deleter, so that GPU work already submitted can
// still use it.
VkFilter ToVulkanFilter(WGPUFilterMode mode) {
    return mode == WGPUFilterMode_Linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
}

VkSamplerMipmapMode ToVulkanMipmapMode(WGPUMipmapFilterMode mode) {
    return mode == WGPUMipmapFilterMode_Linear ? VK_SAMPLER_MIPMAP_MODE_LINEAR
                                               : VK_SAMPLER_MIPMAP_MODE_NEAREST;
}

VkSamplerAddressMode ToVulkanAddressMode(WGPUAddressMode mode) {
    switch (mode) {
        case WGPUAddressMode_Repeat:
            return VK_SAMPLER_ADDRESS_MODE_REPEAT;
        case WGPUAddressMode_MirrorRepeat:
            return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
        // Clamp-to-edge also catches any value not listed above, an undefined mode included.
        default:
            return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    }
}

}  // namespace

VkSamplerCreateInfo MakeSamplerCreateInfo(const Device* device,
                                          const WGPUSamplerDescriptor& descriptor) {
    VkSamplerCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    info.magFilter = ToVulkanFilter(descriptor.magFilter);
    info.minFilter = ToVulkanFilter(descriptor.minFilter);
    info.mipmapMode = ToVulkanMipmapMode(descriptor.mipmapFilter);
    info.addressModeU = ToVulkanAddressMode(descriptor.addressModeU);
    info.addressModeV = ToVulkanAddressMode(descriptor.addressModeV);
    info.addressModeW = ToVulkanAddressMode(descriptor.addressModeW);
    info.mipLodBias = 0.0f;
    info.minLod = descriptor.lodMinClamp;
    info.maxLod = descriptor.lodMaxClamp;
    // Only matters for clamp-to-border addressing, which ToVulkanAddressMode never returns.
    info.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    info.unnormalizedCoordinates = VK_FALSE;
    // An undefined compare function means an ordinary sampler; any other makes a comparison
    // sampler. The compareOp of an ordinary one is ignored by Vulkan.
    if (descriptor.compare == WGPUCompareFunction_Undefined) {
        info.compareEnable = VK_FALSE;
        info.compareOp = VK_COMPARE_OP_NEVER;
    } else {
        info.compareEnable = VK_TRUE;
        info.compareOp = ToVulkanCompareOp(descriptor.compare);
    }
    const VulkanDeviceInfo& device_info = device->GetDeviceInfo();
    // Vulkan forbids enabling anisotropy without the device feature, so a request for it is then
    // dropped without an error. A value of 1 means none.
    if (descriptor.maxAnisotropy >= 2 && device_info.features.samplerAnisotropy) {
        info.anisotropyEnable = VK_TRUE;
        // Capped at the device's limit: with a limit of 16, a request for 32 gives 16 and a
        // request for 4 stays 4.
        info.maxAnisotropy = std::min(device_info.properties.limits.maxSamplerAnisotropy,
                                      static_cast<float>(descriptor.maxAnisotropy));
    } else {
        info.anisotropyEnable = VK_FALSE;
        info.maxAnisotropy = 1.0f;
    }
    return info;
}

ResultOrError<Ref<Sampler>> Sampler::Create(Device* device,
                                            const WGPUSamplerDescriptor* descriptor) {
    Ref<Sampler> sampler = AcquireRef(new Sampler(device, descriptor));
    // On failure the only reference is dropped here, and the caller gets just the error.
    VORN_TRY(sampler->Initialize(descriptor));
    return sampler;
}

Sampler::Sampler(Device* device, const WGPUSamplerDescriptor* descriptor)
    : SamplerBase(device, descriptor, Tracking::Tracked) {}

Sampler::~Sampler() = default;

MaybeError Sampler::Initialize(const WGPUSamplerDescriptor* descriptor) {
    Device* device = static_cast<Device*>(GetDevice());
    VkSamplerCreateInfo info = MakeSamplerCreateInfo(device, *descriptor);
    VORN_CHECK_VK_SUCCESS(
        device->GetFunctions().CreateSampler(device->GetVkDevice(), &info, nullptr, &handle_),
        "CreateSampler");
    // Runs only now because naming needs the created handle.
    SetLabelImpl();
    return {};
}

void Sampler::DestroyImpl() {
    SamplerBase::DestroyImpl();
    // The handle is still null if Vulkan was never asked for a sampler; clearing it afterwards
    // keeps a repeated call from releasing it twice.
    if (handle_ != VK_NULL_HANDLE) {
        static_cast<Device*>(GetDevice())->GetFencedDeleter()->DeleteWhenUnused(handle_);
        handle_ = VK_NULL_HANDLE;
    }
}

void Sampler::SetLabelImpl() {
    SetDebugName(static_cast<Device*>(GetDevice()), handle_, "Vorn_Sampler", GetLabel());
}

}  // namespace vorn::native::vulkan
