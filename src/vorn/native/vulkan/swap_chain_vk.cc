// The Vulkan swap chain: a VkSwapchainKHR over an X11 window's surface, one texture per frame over
// the acquired image, and the present.

#include "vorn/native/vulkan/swap_chain_vk.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "vorn/native/formatters.h"
#include "vorn/native/instance.h"
#include "vorn/native/surface.h"
#include "vorn/native/vulkan/device_vk.h"
#include "vorn/native/vulkan/fenced_deleter_vk.h"
#include "vorn/native/vulkan/physical_device_vk.h"
#include "vorn/native/vulkan/texture_vk.h"
#include "vorn/native/vulkan/vulkan_error.h"
#include "vorn/native/vulkan/vulkan_info.h"
#include "vorn/native/vulkan/vulkan_instance.h"

namespace vorn::native::vulkan {
namespace {

// The Vulkan usages that have WebGPU equivalents of the same values: copy source and destination,
// texture binding and render attachment. Storage is left out.
constexpr VkImageUsageFlags kSurfaceUsagesOfWebGPU =
    VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
    VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
// GetSupportedSurfaceUsage turns Vulkan usage flags into WebGPU ones with a plain cast, which is
// right only while these four pairs of values agree. A change in either header stops the build
// here.
static_assert(uint32_t{VK_IMAGE_USAGE_TRANSFER_SRC_BIT} == uint32_t{WGPUTextureUsage_CopySrc});
static_assert(uint32_t{VK_IMAGE_USAGE_TRANSFER_DST_BIT} == uint32_t{WGPUTextureUsage_CopyDst});
static_assert(uint32_t{VK_IMAGE_USAGE_SAMPLED_BIT} == uint32_t{WGPUTextureUsage_TextureBinding});
static_assert(uint32_t{VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT} ==
              uint32_t{WGPUTextureUsage_RenderAttachment});

// Everything but Fifo and Mailbox, unknown values included, becomes immediate, the mode from which
// ChoosePresentMode has the most fallbacks.
VkPresentModeKHR ToVulkanPresentMode(WGPUPresentMode mode) {
    switch (mode) {
        case WGPUPresentMode_Fifo:
            return VK_PRESENT_MODE_FIFO_KHR;
        case WGPUPresentMode_Mailbox:
            return VK_PRESENT_MODE_MAILBOX_KHR;
        default:
            return VK_PRESENT_MODE_IMMEDIATE_KHR;
    }
}

}  // namespace

// Returns the first mode, from the requested one onwards in the fallback order, that the surface
// lists. With Mailbox requested and only immediate and FIFO available, the search starts at index
// 1, misses mailbox and returns FIFO. Immediate is not considered, so a caller that asked for a
// mode without tearing does not get one that tears.
VkPresentModeKHR ChoosePresentMode(WGPUPresentMode requested,
                                   const std::vector<VkPresentModeKHR>& available) {
    // Each mode falls back only to those after it.
    constexpr std::array<VkPresentModeKHR, 3> kFallbackOrder = {
        VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_FIFO_KHR};
    // The search cannot end at end(): ToVulkanPresentMode returns only the three modes in the
    // array. A mode added there has to be added to the array too.
    auto start =
        std::find(kFallbackOrder.begin(), kFallbackOrder.end(), ToVulkanPresentMode(requested));
    for (auto mode = start; mode != kFallbackOrder.end(); ++mode) {
        if (std::find(available.begin(), available.end(), *mode) != available.end()) {
            return *mode;
        }
    }
    // Every surface lists FIFO; a driver that does not is trusted to take it anyway.
    return VK_PRESENT_MODE_FIFO_KHR;
}

// Asks for three images with mailbox, so that one can be drawn while another is shown and a third
// is queued, and for two otherwise. The surface's limits win over both: mailbox with a minimum of
// 2 and a maximum of 2 gives 2, and FIFO with a minimum of 4 gives 4.
uint32_t ChooseTargetImageCount(VkPresentModeKHR mode,
                                const VkSurfaceCapabilitiesKHR& capabilities) {
    uint32_t count =
        std::max(capabilities.minImageCount, mode == VK_PRESENT_MODE_MAILBOX_KHR ? 3u : 2u);
    // In Vulkan a maximum of 0 means that there is no limit; taking the minimum with it would ask
    // for no images.
    if (capabilities.maxImageCount != 0) {
        count = std::min(count, capabilities.maxImageCount);
    }
    return count;
}

// The size of the swap chain's images when the application draws to a separate texture that is
// scaled onto them. It may therefore differ from the requested size.
VkExtent2D ChooseBlitExtent(uint32_t width,
                            uint32_t height,
                            const VkSurfaceCapabilitiesKHR& capabilities) {
    constexpr uint32_t kSwapChainDecides = std::numeric_limits<uint32_t>::max();
    // Vulkan reports a current extent of 0xFFFFFFFF by 0xFFFFFFFF when the swap chain sets the
    // surface's size. Any other value is the surface's own size and is taken as it is; otherwise
    // the request is clamped, so a width of 5000 with a maximum of 4096 gives 4096.
    if (capabilities.currentExtent.width != kSwapChainDecides ||
        capabilities.currentExtent.height != kSwapChainDecides) {
        return capabilities.currentExtent;
    }
    return {
        std::clamp(width, capabilities.minImageExtent.width, capabilities.maxImageExtent.width),
        std::clamp(height, capabilities.minImageExtent.height, capabilities.maxImageExtent.height)};
}

// The caller owns the returned surface: GetSupportedSurfaceUsage destroys it again at once, while
// Initialize keeps it in vk_surface_. An Xlib window on an instance without the Xlib surface
// extension ends in the same validation error as any other surface type, since the creation
// function belongs to that extension.
ResultOrError<VkSurfaceKHR> CreateVulkanSurface(const PhysicalDevice& physical_device,
                                                const Surface* surface) {
    const VulkanInstance& instance = physical_device.GetVulkanInstance();
    if (surface->GetType() == Surface::Type::XlibWindow &&
        instance.GetGlobalInfo().HasExtension(InstanceExtension::XlibSurface)) {
        VkXlibSurfaceCreateInfoKHR create_info = {};
        create_info.sType = VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR;
        create_info.dpy = static_cast<Display*>(surface->GetXDisplay());
        create_info.window = static_cast<Window>(surface->GetXWindow());
        VkSurfaceKHR vk_surface = VK_NULL_HANDLE;
        VORN_CHECK_VK_SUCCESS(instance.GetFunctions().CreateXlibSurfaceKHR(
                                  instance.GetVkInstance(), &create_info, nullptr, &vk_surface),
                              "CreateXlibSurface");
        return vk_surface;
    }
    return VORN_VALIDATION_ERROR("Unsupported surface type (%s) for Vulkan.",
                                 SurfaceTypeName(surface->GetType()));
}

// --- The swap chain ------------------------------------------------------------------------------

ResultOrError<Ref<SwapChain>> SwapChain::Create(Device* device,
                                                Surface* surface,
                                                SwapChainBase* previous_swap_chain,
                                                const WGPUSwapChainDescriptor* descriptor) {
    Ref<SwapChain> swap_chain = AcquireRef(new SwapChain(device, surface, descriptor));
    // An error returns from here and drops the reference to the half-initialised swap chain;
    // DestroyImpl copes with whatever members Initialize had filled by then.
    VORN_TRY(swap_chain->Initialize(previous_swap_chain));
    return swap_chain;
}

// Needs no swap chain: it makes a temporary VkSurfaceKHR just to query the capabilities of the
// window.
ResultOrError<WGPUTextureUsageFlags> SwapChain::GetSupportedSurfaceUsage(Device* device,
                                                                         const Surface* surface) {
    const PhysicalDevice& physical_device = device->GetVulkanPhysicalDevice();
    const VulkanInstance& instance = physical_device.GetVulkanInstance();
    VORN_TRY_ASSIGN(VkSurfaceKHR vk_surface, CreateVulkanSurface(physical_device, surface));
    VkSurfaceCapabilitiesKHR capabilities = {};
    VkResult result = instance.GetFunctions().GetPhysicalDeviceSurfaceCapabilitiesKHR(
        physical_device.GetVkPhysicalDevice(), vk_surface, &capabilities);
    // Destroyed before the result is checked, because the check returns on failure and would leak
    // the surface. No swap chain was made for it, so there is nothing to wait for.
    instance.GetFunctions().DestroySurfaceKHR(instance.GetVkInstance(), vk_surface, nullptr);
    VORN_CHECK_VK_SUCCESS(result, "GetPhysicalDeviceSurfaceCapabilitiesKHR");
    return static_cast<WGPUTextureUsageFlags>(capabilities.supportedUsageFlags &
                                              kSurfaceUsagesOfWebGPU);
}

SwapChain::SwapChain(Device* device, Surface* surface, const WGPUSwapChainDescriptor* descriptor)
    : SwapChainBase(device, surface, descriptor) {}

SwapChain::~SwapChain() = default;

// Runs for a new swap chain, with the one it replaces or null, and again with `this` as the
// previous one when acquire or present finds the swap chain out of date. The order matters: the
// surface is taken over or created first, its current properties decide the config, and the images
// and semaphores follow from the swap chain made with that config.
MaybeError SwapChain::Initialize(SwapChainBase* previous_swap_chain) {
    Device* device = static_cast<Device*>(GetDevice());
    const VulkanFunctions& fn = device->GetFunctions();

    VkSwapchainKHR old_swap_chain = VK_NULL_HANDLE;
    if (previous_swap_chain != nullptr) {
        VORN_INVALID_IF(previous_swap_chain->GetBackendType() != WGPUBackendType_Vulkan,
                        "Vulkan SwapChain cannot switch backend types from %s to %s.",
                        static_cast<wgpu::BackendType>(previous_swap_chain->GetBackendType()),
                        wgpu::BackendType::Vulkan);
        auto* previous = static_cast<SwapChain*>(previous_swap_chain);
        auto* previous_device = static_cast<Device*>(previous->GetDevice());
        // Surfaces belong to an instance: only a swap chain of the same one can hand its surface
        // over.
        VORN_INVALID_IF(&previous_device->GetVulkanPhysicalDevice().GetVulkanInstance() !=
                            &device->GetVulkanPhysicalDevice().GetVulkanInstance(),
                        "Vulkan SwapChain cannot switch between Vulkan instances.");

        // The previous swap chain is left with this one's null handle, so detaching it later does
        // not delete a surface now in use here. When `previous` is `this`, the swap changes
        // nothing and the surface is kept.
        std::swap(vk_surface_, previous->vk_surface_);
        // Nulling the member keeps the old handle from being deleted twice. In a recreation it
        // also means that an error before the new swap chain exists leaves swap_chain_ null, which
        // GetCurrentTextureInternal checks for.
        old_swap_chain = std::exchange(previous->swap_chain_, VK_NULL_HANDLE);
        FencedDeleter* previous_deleter = previous_device->GetFencedDeleter();
        if (old_swap_chain != VK_NULL_HANDLE) {
            // Queued rather than destroyed on the spot, as create_info.oldSwapchain still names
            // this handle further down.
            previous_deleter->DeleteWhenUnused(old_swap_chain);
        }
        for (VkSemaphore semaphore : previous->semaphores_) {
            previous_deleter->DeleteWhenUnused(semaphore);
        }
        previous->semaphores_.clear();
        // The images belong to the VkSwapchainKHR and go with it, so the handles are merely
        // forgotten.
        previous->images_.clear();
    }

    if (vk_surface_ == VK_NULL_HANDLE) {
        VORN_TRY_ASSIGN(vk_surface_,
                        CreateVulkanSurface(device->GetVulkanPhysicalDevice(), GetSurface()));
    }

    VORN_TRY_ASSIGN(VulkanSurfaceInfo surface_info,
                    GatherSurfaceInfo(device->GetVulkanPhysicalDevice(), vk_surface_));
    // Chosen anew on each run: after a resize the surface may report other extents, and whether a
    // blit is needed can change with them.
    VORN_TRY_ASSIGN(config_, ChooseConfig(surface_info));

    VkSwapchainCreateInfoKHR create_info = {};
    create_info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    create_info.surface = vk_surface_;
    create_info.minImageCount = config_.targetImageCount;
    create_info.imageFormat = config_.format;
    create_info.imageColorSpace = config_.colorSpace;
    create_info.imageExtent = config_.extent;
    create_info.imageArrayLayers = 1;
    create_info.imageUsage = config_.usage;
    create_info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    create_info.preTransform = config_.preTransform;
    create_info.compositeAlpha = config_.compositeAlpha;
    create_info.presentMode = config_.presentMode;
    // Pixels hidden behind other windows are still rendered, so the image's contents do not depend
    // on what covers the window.
    create_info.clipped = VK_FALSE;
    create_info.oldSwapchain = old_swap_chain;
    VORN_CHECK_VK_SUCCESS(
        fn.CreateSwapchainKHR(device->GetVkDevice(), &create_info, nullptr, &swap_chain_),
        "CreateSwapChain");

    // The driver may create more images than minImageCount asked for, so the count is queried
    // first and the arrays are sized from it, not from config_.targetImageCount.
    uint32_t image_count = 0;
    VORN_CHECK_VK_SUCCESS(
        fn.GetSwapchainImagesKHR(device->GetVkDevice(), swap_chain_, &image_count, nullptr),
        "GetSwapChainImages1");
    images_.resize(image_count);
    VORN_CHECK_VK_SUCCESS(
        fn.GetSwapchainImagesKHR(device->GetVkDevice(), swap_chain_, &image_count, images_.data()),
        "GetSwapChainImages2");
    images_.resize(image_count);

    // One semaphore for each image, picked by last_image_index_: the submission that finishes an
    // image signals it and the present waits for it. Tying it to the image means it is signalled
    // again only after that same image has been acquired again.
    semaphores_.assign(image_count, VK_NULL_HANDLE);
    for (VkSemaphore& semaphore : semaphores_) {
        VkSemaphoreCreateInfo semaphore_info = {};
        semaphore_info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
        VORN_CHECK_VK_SUCCESS(
            fn.CreateSemaphore(device->GetVkDevice(), &semaphore_info, nullptr, &semaphore),
            "CreateSemaphore");
    }
    return {};
}

// Decides between two ways of working. If the surface takes the requested size and usage, the
// application renders straight into the swap chain's images; if either is refused, needsBlit is
// set and the images become mere copy destinations. Format, transform and alpha have no such
// fallback and fail with an error.
ResultOrError<SwapChainConfig> SwapChain::ChooseConfig(const VulkanSurfaceInfo& info) const {
    const Device* device = static_cast<const Device*>(GetDevice());
    const VkSurfaceCapabilitiesKHR& capabilities = info.capabilities;
    SwapChainConfig config;

    config.presentMode = ChoosePresentMode(GetPresentMode(), info.presentModes);

    // The limits are inclusive and one side out of range is enough: 800x600 against a maximum of
    // 1024x500 needs a blit because of its height.
    if (GetWidth() < capabilities.minImageExtent.width ||
        GetWidth() > capabilities.maxImageExtent.width ||
        GetHeight() < capabilities.minImageExtent.height ||
        GetHeight() > capabilities.maxImageExtent.height) {
        config.needsBlit = true;
    } else {
        config.extent = {GetWidth(), GetHeight()};
    }

    const VkImageUsageFlags usage =
        ToVkImageUsageFlags(GetUsage(), device->GetValidInternalFormat(GetFormat()));
    // A single unsupported usage bit is enough to fall back to the blit.
    if ((usage & ~capabilities.supportedUsageFlags) != 0) {
        config.needsBlit = true;
    } else {
        config.usage = usage;
        config.wgpuUsage = GetUsage();
    }

    config.wgpuFormat = GetFormat();
    config.format = ToVkFormat(device, GetFormat());
    config.colorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
    // Format and colour space must match in the same entry; finding each in a different entry does
    // not count.
    const bool format_offered =
        std::any_of(info.formats.begin(), info.formats.end(), [&](const VkSurfaceFormatKHR& f) {
            return f.format == config.format && f.colorSpace == config.colorSpace;
        });
    if (!format_offered) {
        return VORN_INTERNAL_ERROR("Vulkan SwapChain must support %s with sRGB colorspace.",
                                   static_cast<wgpu::TextureFormat>(GetFormat()));
    }

    VORN_INVALID_IF((capabilities.supportedTransforms & VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR) == 0,
                    "Vulkan SwapChain must support the identity transform.");
    config.preTransform = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
    VORN_INVALID_IF((capabilities.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR) == 0,
                    "Vulkan SwapChain must support opaque alpha.");
    config.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;

    // Depends on the present mode settled above, which may be a fallback: a Mailbox request that
    // ended as FIFO aims for two images, not three.
    config.targetImageCount = ChooseTargetImageCount(config.presentMode, capabilities);

    // Replaces any extent or usage set above, since one of the two may have passed while the other
    // failed. Only the blit in PresentImpl writes to these images, so copy destination is the one
    // usage they need.
    if (config.needsBlit) {
        config.extent = ChooseBlitExtent(GetWidth(), GetHeight(), capabilities);
        if ((capabilities.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_DST_BIT) == 0) {
            return VORN_INTERNAL_ERROR(
                "SwapChain cannot fallback to a blit because of a missing "
                "VK_IMAGE_USAGE_TRANSFER_DST_BIT");
        }
        config.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT;
        config.wgpuUsage = WGPUTextureUsage_CopyDst;
    }
    return config;
}

ResultOrError<Ref<TextureBase>> SwapChain::GetCurrentTextureImpl() {
    return GetCurrentTextureInternal(/*reentrant=*/false);
}

// Acquires the next image and returns the texture to draw to: the image itself, or blit_texture_
// when the config needs a blit. `reentrant` marks the second attempt after a recreation, so a
// surface that stays out of date yields an error instead of endless recursion.
ResultOrError<Ref<TextureBase>> SwapChain::GetCurrentTextureInternal(bool reentrant) {
    Device* device = static_cast<Device*>(GetDevice());
    const VulkanFunctions& fn = device->GetFunctions();
    // A recreation that failed left nothing to acquire from.
    VORN_INVALID_IF(swap_chain_ == VK_NULL_HANDLE,
                    "%s has no Vulkan swap chain: making it again for its surface failed.", this);

    // Made anew for each acquire: the image's index is not known until the call returns, so none
    // of the semaphores indexed by image could be chosen here.
    VkSemaphoreCreateInfo semaphore_info = {};
    semaphore_info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    VkSemaphore semaphore = VK_NULL_HANDLE;
    VORN_CHECK_VK_SUCCESS(
        fn.CreateSemaphore(device->GetVkDevice(), &semaphore_info, nullptr, &semaphore),
        "CreateSemaphore");

    // The longest possible timeout makes this block until an image is available.
    VkResult result = fn.AcquireNextImageKHR(device->GetVkDevice(), swap_chain_,
                                             std::numeric_limits<uint64_t>::max(), semaphore,
                                             VK_NULL_HANDLE, &last_image_index_);
    // A suboptimal swap chain has still delivered an image and will signal the semaphore, so the
    // frame goes ahead.
    if (result == VK_SUCCESS || result == VK_SUBOPTIMAL_KHR) {
        // The next submission, which renders into the image, waits for it.
        device->GetPendingRecordingContext()->waitSemaphores.push_back(semaphore);
    } else {
        // No image was acquired, so no submission may wait for this semaphore; it would never be
        // signalled.
        device->GetFencedDeleter()->DeleteWhenUnused(semaphore);
        if (result == VK_ERROR_OUT_OF_DATE_KHR) {
            if (reentrant) {
                return VORN_INTERNAL_ERROR(
                    "Wasn't able to recuperate the surface "
                    "after a VK_ERROR_OUT_OF_DATE_KHR");
            }
            VORN_TRY(Initialize(this));
            return GetCurrentTextureInternal(/*reentrant=*/true);
        }
        VORN_CHECK_VK_SUCCESS(result, "AcquireNextImage");
    }

    WGPUTextureDescriptor descriptor = {};
    // Usage and size come from the config, not the request, and so describe the real image, which
    // in the blit case is a copy destination of perhaps another size.
    descriptor.usage = config_.wgpuUsage;
    descriptor.dimension = WGPUTextureDimension_2D;
    descriptor.size = {config_.extent.width, config_.extent.height, 1};
    descriptor.format = config_.wgpuFormat;
    descriptor.mipLevelCount = 1;
    descriptor.sampleCount = 1;
    texture_ = Texture::CreateForSwapChainImage(device, &descriptor, images_[last_image_index_]);
    if (!config_.needsBlit) {
        return Ref<TextureBase>(texture_);
    }

    // Has the size, format and usage the application asked for. The copy source usage is added on
    // the Vulkan side because PresentImpl reads from the texture even if the application did not
    // request that.
    WGPUTextureDescriptor blit_descriptor = GetTextureDescriptor();
    VORN_TRY_ASSIGN(blit_texture_,
                    Texture::Create(device, &blit_descriptor, VK_IMAGE_USAGE_TRANSFER_SRC_BIT));
    return Ref<TextureBase>(blit_texture_);
}

// Records the optional blit and the transition to the present usage, submits them with everything
// pending, then queues the present. The submission has to come first, as it signals the semaphore
// that the present waits for.
MaybeError SwapChain::PresentImpl() {
    Device* device = static_cast<Device*>(GetDevice());
    const VulkanFunctions& fn = device->GetFunctions();
    CommandRecordingContext* context = device->GetPendingRecordingContext();

    if (config_.needsBlit) {
        blit_texture_->RecordUsageTransition(context, WGPUTextureUsage_CopySrc,
                                             blit_texture_->GetAllSubresources());
        texture_->RecordUsageTransition(context, WGPUTextureUsage_CopyDst,
                                        texture_->GetAllSubresources());
        // Offsets 0 stay at the origin from the zero initialisation, so the whole texture is
        // stretched over the whole image: 800x600 drawn for a 400x300 window is halved in both
        // directions with linear filtering.
        VkImageBlit region = {};
        region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.srcOffsets[1] = {static_cast<int32_t>(blit_texture_->GetWidth()),
                                static_cast<int32_t>(blit_texture_->GetHeight()), 1};
        region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.dstOffsets[1] = {static_cast<int32_t>(texture_->GetWidth()),
                                static_cast<int32_t>(texture_->GetHeight()), 1};
        fn.CmdBlitImage(context->commandBuffer, blit_texture_->GetVkImage(),
                        blit_texture_->GetLayoutForPresent(), texture_->GetVkImage(),
                        texture_->GetLayoutForPresent(), 1, &region, VK_FILTER_LINEAR);
        blit_texture_->APIDestroy();
        blit_texture_ = nullptr;
    }

    // Comes after the blit, which needs the image as a copy destination, and in the same
    // submission, so that the image is ready for presenting when the semaphore signals.
    texture_->RecordUsageTransition(context, kPresentTextureUsage, texture_->GetAllSubresources());
    context->signalSemaphores.push_back(semaphores_[last_image_index_]);
    VORN_TRY(device->SubmitPendingCommands());

    VkPresentInfoKHR present_info = {};
    present_info.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    present_info.waitSemaphoreCount = 1;
    present_info.pWaitSemaphores = &semaphores_[last_image_index_];
    present_info.swapchainCount = 1;
    present_info.pSwapchains = &swap_chain_;
    present_info.pImageIndices = &last_image_index_;

    // The frame is over for the application: its texture is destroyed whatever the present
    // returns, and the next frame gets a new one from GetCurrentTextureInternal.
    texture_->APIDestroy();
    texture_ = nullptr;

    VkResult result = fn.QueuePresentKHR(device->GetVkQueue(), &present_info);
    switch (result) {
        case VK_SUCCESS:
        case VK_SUBOPTIMAL_KHR:
            return {};
        // This frame is not shown, but the swap chain is remade for the surface as it is now, so
        // the next acquire starts from a fresh one. The call succeeds if the recreation does.
        case VK_ERROR_OUT_OF_DATE_KHR:
            return Initialize(this);
        default:
            VORN_CHECK_VK_SUCCESS(result, "QueuePresent");
            return {};
    }
}

// Hands everything still held to the fenced deleter and clears each member as it goes. A second
// call therefore finds nothing to do, which DestroyImpl relies on, and so does a call after a
// later swap chain has taken the surface.
void SwapChain::DetachFromSurfaceImpl() {
    if (texture_ != nullptr) {
        texture_->APIDestroy();
        texture_ = nullptr;
    }
    if (blit_texture_ != nullptr) {
        blit_texture_->APIDestroy();
        blit_texture_ = nullptr;
    }
    FencedDeleter* deleter = static_cast<Device*>(GetDevice())->GetFencedDeleter();
    // The deleter destroys a swap chain before its surface in the same tick.
    for (VkSemaphore semaphore : semaphores_) {
        deleter->DeleteWhenUnused(semaphore);
    }
    semaphores_.clear();
    images_.clear();
    if (swap_chain_ != VK_NULL_HANDLE) {
        deleter->DeleteWhenUnused(swap_chain_);
        swap_chain_ = VK_NULL_HANDLE;
    }
    if (vk_surface_ != VK_NULL_HANDLE) {
        deleter->DeleteWhenUnused(vk_surface_);
        vk_surface_ = VK_NULL_HANDLE;
    }
}

void SwapChain::DestroyImpl() {
    SwapChainBase::DestroyImpl();
    DetachFromSurface();
    // A swap chain that was never attached (its initialisation failed) still holds what it made.
    DetachFromSurfaceImpl();
}

}  // namespace vorn::native::vulkan
