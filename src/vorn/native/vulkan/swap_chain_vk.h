// The Vulkan swap chain: a VkSwapchainKHR over an X11 window's surface, one texture per frame over
// the acquired image, and the present.

#ifndef SRC_VORN_NATIVE_VULKAN_SWAP_CHAIN_VK_H_
#define SRC_VORN_NATIVE_VULKAN_SWAP_CHAIN_VK_H_

#include <cstdint>
#include <vector>

#include "vorn/native/swap_chain.h"
#include "vorn/native/vulkan/vulkan_platform.h"

namespace vorn::native {
class Surface;
}  // namespace vorn::native

namespace vorn::native::vulkan {

class Device;
class PhysicalDevice;
class Texture;
struct VulkanSurfaceInfo;

/// What the swap chain is created with, chosen from what the surface supports.
struct SwapChainConfig {
    VkPresentModeKHR presentMode = VK_PRESENT_MODE_FIFO_KHR;
    VkExtent2D extent = {};
    VkImageUsageFlags usage = 0;
    VkFormat format = VK_FORMAT_UNDEFINED;
    VkColorSpaceKHR colorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
    uint32_t targetImageCount = 0;
    VkSurfaceTransformFlagBitsKHR preTransform = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
    VkCompositeAlphaFlagBitsKHR compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    /// What the texture over an image is made with.
    WGPUTextureUsageFlags wgpuUsage = 0;
    WGPUTextureFormat wgpuFormat = WGPUTextureFormat_Undefined;
    /// Frames are rendered into a texture of the requested kind and blitted into the image.
    bool needsBlit = false;
};

/// The first of the surface's modes in the order immediate, mailbox, FIFO, starting at the
/// requested one's place; FIFO when the surface lists none of them.
VkPresentModeKHR ChoosePresentMode(WGPUPresentMode requested,
                                   const std::vector<VkPresentModeKHR>& available);
/// Three images for mailbox, two otherwise, within the surface's bounds.
uint32_t ChooseTargetImageCount(VkPresentModeKHR mode,
                                const VkSurfaceCapabilitiesKHR& capabilities);
/// The size of the images when frames are blitted: the surface's current extent or, when the
/// surface leaves it to the swap chain, the requested size within the surface's bounds.
VkExtent2D ChooseBlitExtent(uint32_t width,
                            uint32_t height,
                            const VkSurfaceCapabilitiesKHR& capabilities);

/// The surfaces here are X11 windows, through VK_KHR_xlib_surface.
ResultOrError<VkSurfaceKHR> CreateVulkanSurface(const PhysicalDevice& physical_device,
                                                const Surface* surface);

class SwapChain final : public SwapChainBase {
  public:
    static ResultOrError<Ref<SwapChain>> Create(Device* device,
                                                Surface* surface,
                                                SwapChainBase* previous_swap_chain,
                                                const WGPUSwapChainDescriptor* descriptor);
    /// Of copy source, copy destination, texture binding and render attachment, what the surface
    /// supports; never storage binding.
    static ResultOrError<WGPUTextureUsageFlags> GetSupportedSurfaceUsage(Device* device,
                                                                         const Surface* surface);

    const SwapChainConfig& GetConfig() const { return config_; }
    VkSwapchainKHR GetVkSwapChain() const { return swap_chain_; }
    const std::vector<VkImage>& GetImages() const { return images_; }
    VkSurfaceKHR GetVkSurfaceForTesting() const { return vk_surface_; }

  protected:
    ~SwapChain() override;

  private:
    SwapChain(Device* device, Surface* surface, const WGPUSwapChainDescriptor* descriptor);

    /// With a previous swap chain (this one, when it recreates itself) its surface is taken over
    /// and its Vulkan swap chain retired as the new one's old swap chain.
    MaybeError Initialize(SwapChainBase* previous_swap_chain);
    ResultOrError<SwapChainConfig> ChooseConfig(const VulkanSurfaceInfo& info) const;
    ResultOrError<Ref<TextureBase>> GetCurrentTextureInternal(bool reentrant);

    void DestroyImpl() override;
    ResultOrError<Ref<TextureBase>> GetCurrentTextureImpl() override;
    MaybeError PresentImpl() override;
    void DetachFromSurfaceImpl() override;

    SwapChainConfig config_;
    VkSurfaceKHR vk_surface_ = VK_NULL_HANDLE;
    VkSwapchainKHR swap_chain_ = VK_NULL_HANDLE;
    std::vector<VkImage> images_;
    /// One per image: signalled by the submission before the image's present, which waits on it.
    std::vector<VkSemaphore> semaphores_;
    uint32_t last_image_index_ = 0;
    Ref<Texture> blit_texture_;
    Ref<Texture> texture_;
};

}  // namespace vorn::native::vulkan

#endif  // SRC_VORN_NATIVE_VULKAN_SWAP_CHAIN_VK_H_
