// The Vulkan texture and texture view, with the texture vocabulary mappings and usage barriers.

#ifndef SRC_VORN_NATIVE_VULKAN_TEXTURE_VK_H_
#define SRC_VORN_NATIVE_VULKAN_TEXTURE_VK_H_

#include <cstdint>
#include <vector>

#include "vorn/native/pass_resource_usage.h"
#include "vorn/native/resource_memory_allocation.h"
#include "vorn/native/subresource_storage.h"
#include "vorn/native/texture.h"
#include "vorn/native/texture_view.h"
#include "vorn/native/vorn_native.h"
#include "vorn/native/vulkan/external_semaphore_service_vk.h"
#include "vorn/native/vulkan/vulkan_platform.h"

// A texture remembers, per subresource, the usage it was last transitioned to; every image
// barrier of the backend is computed from that last usage and the next one. Depth-stencil
// textures (and Stencil8 when it lives in a depth-stencil format) track both aspects as one, so
// that they are always transitioned together.

namespace vorn::native::vulkan {

class Device;
class ExternalMemoryService;
struct CommandRecordingContext;

/// The internal usage of a swap-chain texture handed to presentation.
inline constexpr WGPUTextureUsageFlags kPresentTextureUsage = 0x40000000;
/// CopySrc, TextureBinding, read-only storage and read-only attachment: the usages that only
/// read.
inline constexpr WGPUTextureUsageFlags kReadOnlyTextureUsages =
    WGPUTextureUsage_CopySrc | WGPUTextureUsage_TextureBinding | kReadOnlyStorageTextureUsage |
    kReadOnlyRenderAttachment;

/// Whether a texture shares its image with another API or process, and who holds it now.
enum class ExternalImageState : uint32_t {
    /// An internal or swap-chain texture.
    NotExternal = 0,
    /// Imported: the first transition acquires the image from the export queue family.
    AwaitingAcquire = 1,
    /// Owned by the device's queue.
    Acquired = 2,
    /// A release to the export queue family was recorded by the last submission; the next
    /// transition acquires it back.
    ReleaseRecorded = 3,
    /// Exported; the texture is destroyed right after.
    Released = 4,
};

/// What clears write: zero, or (for testing) one in every channel.
enum class ClearValue : uint32_t {
    Zero = 0,
    NonZero = 1,
};

/// The descriptor of an image whose memory comes from outside the device.
struct ExternalImageDescriptorVk : ExternalImageDescriptor {
    explicit ExternalImageDescriptorVk(ExternalImageType type) : ExternalImageDescriptor(type) {}

    /// The layouts that the other side's release left the image in.
    VkImageLayout releasedOldLayout = VK_IMAGE_LAYOUT_GENERAL;
    VkImageLayout releasedNewLayout = VK_IMAGE_LAYOUT_GENERAL;
};

/// What the other side learns when a wrapped texture is handed back.
struct ExternalImageExportInfoVk : ExternalImageExportState {
    explicit ExternalImageExportInfoVk(ExternalImageType type) : ExternalImageExportState(type) {}

    VkImageLayout releasedOldLayout = VK_IMAGE_LAYOUT_GENERAL;
    VkImageLayout releasedNewLayout = VK_IMAGE_LAYOUT_GENERAL;
};

/// Wrapped images are single 2D subresources.
MaybeError ValidateVulkanImageCanBeWrapped(const DeviceBase* device,
                                           const WGPUTextureDescriptor* descriptor);

// The texture vocabulary. The usage mappings read only the bits they name; the layout mapping
// treats a usage of more than one bit as a sampled read-only depth-stencil attachment.
VkFormat ToVkFormat(const Device* device, WGPUTextureFormat format);
VkImageUsageFlags ToVkImageUsageFlags(WGPUTextureUsageFlags usage, const Format& format);
VkImageLayout ToVkImageLayout(const Format& format, WGPUTextureUsageFlags usage);
VkAccessFlags ToVkAccessFlags(WGPUTextureUsageFlags usage, const Format& format);
VkPipelineStageFlags ToVkPipelineStageFlags(WGPUTextureUsageFlags usage, const Format& format);
VkSampleCountFlagBits ToVkSampleCount(uint32_t sample_count);
/// Whether the physical device offers the create info's sample count for its format, type,
/// tiling, usage and flags.
bool SupportsSampleCount(const Device* device, const VkImageCreateInfo& create_info);

class Texture final : public TextureBase {
  public:
    /// An image with memory of its own; `extra_usages` are added to the image's usage.
    static ResultOrError<Ref<Texture>> Create(Device* device,
                                              const WGPUTextureDescriptor* descriptor,
                                              VkImageUsageFlags extra_usages = 0);
    /// A texture over an image that the swap chain owns: destroying it releases nothing.
    static Ref<Texture> CreateForSwapChainImage(Device* device,
                                                const WGPUTextureDescriptor* descriptor,
                                                VkImage image);
    /// A texture over an image created through the external memory service.
    static ResultOrError<Ref<Texture>> CreateFromExternal(
        Device* device,
        const ExternalImageDescriptorVk* descriptor,
        const WGPUTextureDescriptor* texture_descriptor,
        ExternalMemoryService* external_memory_service);

    VkImage GetVkImage() const { return image_; }
    /// The aspects whose usages are tracked: depth and stencil as one combined aspect for
    /// depth-stencil images, else the format's aspects.
    Aspect GetTrackedAspects() const;
    /// The layout of the colour aspect's last usage, for presentation.
    VkImageLayout GetLayoutForPresent() const;
    ExternalImageState GetExternalState() const { return external_state_; }
    /// The external state at the end of the last transition.
    ExternalImageState GetLastRecordedExternalState() const { return last_external_state_; }
    /// Makes the texture behave as an image imported from `queue_family`, released there in
    /// the given layouts, and now in `state`.
    void SetImportedForTesting(uint32_t queue_family,
                               VkImageLayout released_old_layout,
                               VkImageLayout released_new_layout,
                               ExternalImageState state = ExternalImageState::AwaitingAcquire);
    /// The last usage of one subresource, for any aspect of the format.
    WGPUTextureUsageFlags GetLastUsageForTesting(Aspect aspect,
                                                 uint32_t array_layer,
                                                 uint32_t mip_level) const;

    // Usage transitions.
    /// Transitions the range to `usage` now, with at most one pipeline barrier.
    void RecordUsageTransition(CommandRecordingContext* context,
                               WGPUTextureUsageFlags usage,
                               const SubresourceRange& range);
    /// Appends the barriers that bring the range to `usage` and ORs their stages in.
    void CollectUsageBarriers(WGPUTextureUsageFlags usage,
                              const SubresourceRange& range,
                              std::vector<VkImageMemoryBarrier>* barriers,
                              VkPipelineStageFlags* source_stages,
                              VkPipelineStageFlags* destination_stages);
    /// Appends the barriers for the usages a whole pass makes of this texture (shaped like the
    /// texture's format aspects) and ORs their stages in; the caller records them.
    void CollectPassBarriers(CommandRecordingContext* context,
                             const TextureSubresourceUsage& pass_usages,
                             std::vector<VkImageMemoryBarrier>* barriers,
                             VkPipelineStageFlags* source_stages,
                             VkPipelineStageFlags* destination_stages);

    // Clears.
    /// Clears the range through transfer commands; a zero clear skips initialised subresources
    /// and marks the range initialised.
    MaybeError ClearTexture(CommandRecordingContext* context,
                            const SubresourceRange& range,
                            ClearValue value);
    /// Zeroes what is uninitialised in the range when lazy clearing is on.
    MaybeError EnsureSubresourceContentInitialized(CommandRecordingContext* context,
                                                   const SubresourceRange& range);

    // External images.
    /// Binds imported memory; the semaphores are waited on by the next submission.
    MaybeError BindExternalMemory(const ExternalImageDescriptorVk* descriptor,
                                  VkDeviceMemory memory,
                                  std::vector<VkSemaphore> wait_semaphores);
    /// Hands the image to the other side and destroys the texture; `semaphore_handle` signals
    /// once the GPU is done with it.
    MaybeError ExportExternalTexture(VkImageLayout desired_layout,
                                     ExternalSemaphoreHandle* semaphore_handle,
                                     VkImageLayout* released_old_layout,
                                     VkImageLayout* released_new_layout);
    /// Records the release to the export queue family; called by the submission.
    void ReleaseForExport(CommandRecordingContext* context);
    std::vector<VkSemaphore> TakeWaitSemaphores();
    /// Keeps the handle exported for the last submission, closing the one held before.
    void SetExportSemaphoreHandle(ExternalSemaphoreHandle handle);

  protected:
    ~Texture() override;

  private:
    Texture(Device* device, const WGPUTextureDescriptor* descriptor);

    Device* GetVulkanDevice() const;
    MaybeError InitializeAsInternalTexture(VkImageUsageFlags extra_usages);
    MaybeError InitializeFromExternal(const ExternalImageDescriptorVk* descriptor,
                                      ExternalMemoryService* external_memory_service);
    /// The create info every image of the texture's shape starts from; it can always be
    /// cleared by a transfer.
    VkImageCreateInfo MakeBaseImageCreateInfo(VkFormat format, VkImageUsageFlags usage) const;
    /// The Vulkan formats of the descriptor's view formats, in increasing format order.
    void AppendViewFormats(std::vector<VkFormat>* formats) const;
    void ApplyDebugName(const char* prefix);
    /// Clears one aspect of the range by copying from staging memory filled with the value.
    MaybeError ClearThroughBuffer(CommandRecordingContext* context,
                                  const SubresourceRange& range,
                                  bool zero);
    /// Makes the first barrier of a transition acquire the image from the export queue family.
    void AdjustBarriersForExternalAcquire(CommandRecordingContext* context,
                                          std::vector<VkImageMemoryBarrier>* barriers,
                                          size_t first_barrier);

    void DestroyImpl() override;
    void SetLabelImpl() override;

    VkImage image_ = VK_NULL_HANDLE;
    bool owns_image_ = false;
    ResourceMemoryAllocation memory_allocation_;
    VkDeviceMemory imported_memory_ = VK_NULL_HANDLE;
    ExternalImageState external_state_ = ExternalImageState::NotExternal;
    ExternalImageState last_external_state_ = ExternalImageState::NotExternal;
    uint32_t export_queue_family_index_ = VK_QUEUE_FAMILY_EXTERNAL;
    VkImageLayout pending_acquire_old_layout_ = VK_IMAGE_LAYOUT_UNDEFINED;
    VkImageLayout pending_acquire_new_layout_ = VK_IMAGE_LAYOUT_UNDEFINED;
    VkImageLayout desired_export_layout_ = VK_IMAGE_LAYOUT_UNDEFINED;
    ExternalSemaphoreHandle export_semaphore_handle_ = kNullExternalSemaphoreHandle;
    std::vector<VkSemaphore> wait_semaphores_;
    Aspect barrier_aspect_ = Aspect::None;
    SubresourceStorage<WGPUTextureUsageFlags> last_usages_;
};

/// The barrier from `last_usage` to `usage` over `range`, in the texture's image.
VkImageMemoryBarrier MakeImageBarrier(const Texture* texture,
                                      WGPUTextureUsageFlags last_usage,
                                      WGPUTextureUsageFlags usage,
                                      const SubresourceRange& range);
/// A read-only usage followed by itself needs no barrier, unless the external state changed
/// since the texture's last transition.
bool CanSkipBarrier(const Texture* texture,
                    WGPUTextureUsageFlags last_usage,
                    WGPUTextureUsageFlags usage);

class TextureView final : public TextureViewBase {
  public:
    static ResultOrError<Ref<TextureView>> Create(TextureBase* texture,
                                                  const WGPUTextureViewDescriptor* descriptor);

    /// Null for textures used only by copies and for views of destroyed textures.
    VkImageView GetVkImageView() const { return view_; }
    /// The RGBA8 view through which a BGRA8Unorm view is bound for storage; null otherwise.
    VkImageView GetVkImageViewForBGRA8UnormStorage() const { return storage_view_; }

  protected:
    ~TextureView() override;

  private:
    TextureView(TextureBase* texture, const WGPUTextureViewDescriptor* descriptor);

    Device* GetVulkanDevice() const;
    MaybeError Initialize(const WGPUTextureViewDescriptor* descriptor);
    void DestroyImpl() override;
    void SetLabelImpl() override;

    VkImageView view_ = VK_NULL_HANDLE;
    VkImageView storage_view_ = VK_NULL_HANDLE;
};

}  // namespace vorn::native::vulkan

#endif  // SRC_VORN_NATIVE_VULKAN_TEXTURE_VK_H_
