// The Vulkan texture and texture view, with the texture vocabulary mappings and usage barriers.

#include "vorn/native/vulkan/texture_vk.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <utility>

#include "vorn/common/assert.h"
#include "vorn/native/commands.h"
#include "vorn/native/device.h"
#include "vorn/native/dynamic_uploader.h"
#include "vorn/native/formatters.h"
#include "vorn/native/toggles.h"
#include "vorn/native/vulkan/buffer_vk.h"
#include "vorn/native/vulkan/command_recording_context_vk.h"
#include "vorn/native/vulkan/device_vk.h"
#include "vorn/native/vulkan/external_memory_service_vk.h"
#include "vorn/native/vulkan/fenced_deleter_vk.h"
#include "vorn/native/vulkan/physical_device_vk.h"
#include "vorn/native/vulkan/resource_heap_vk.h"
#include "vorn/native/vulkan/resource_memory_allocator_vk.h"
#include "vorn/native/vulkan/utils_vk.h"
#include "vorn/native/vulkan/vulkan_error.h"
#include "webgpu/webgpu_cpp.h"

namespace vorn::native::vulkan {
namespace {

// Zero has no bit set, so an empty usage returns false here, the same answer as a mix of usages.
// Callers that treat "nothing yet" apart from "several at once" must test for zero first.
bool HasOneBit(WGPUTextureUsageFlags usage) {
    return std::has_single_bit(usage);
}

// An empty usage counts as read-only, since no bit lies outside the mask. One writing bit in a mix
// is enough to make the whole set not read-only.
bool IsReadOnly(WGPUTextureUsageFlags usage) {
    return (usage & ~kReadOnlyTextureUsages) == 0;
}

/// The aspects of a set, lowest bit first.
template <typename F>
void ForEachAspect(Aspect aspects, F&& f) {
    // The expression bits & (~bits + 1) isolates the lowest set bit and bits &= bits - 1 removes
    // it. For bits = 6 (binary 110) the callback first gets 2, bits becomes 4, the callback gets
    // 4, bits becomes 0 and the loop ends. An empty set makes no call.
    for (uint8_t bits = static_cast<uint8_t>(aspects); bits != 0; bits &= bits - 1) {
        f(static_cast<Aspect>(bits & (~bits + 1)));
    }
}

/// Depth-stencil images track both aspects as one: so does Stencil8 while it lives in a
/// depth-stencil format. The planes of a two-plane image are transitioned as one colour aspect.
Aspect ComputeBarrierAspect(const Device* device, const Format& format) {
    // The equality test wants exactly these two aspects, so a depth-only format falls through to
    // the end and is tracked under its own aspect.
    if (format.aspects == (Aspect::Depth | Aspect::Stencil)) {
        return Aspect::CombinedDepthStencil;
    }
    // This must agree with ToVkFormat, which backs Stencil8 by a depth-stencil image exactly when
    // the S8 toggle is off, and with the image format choice in TextureView::Initialize. If they
    // disagreed, barriers would name aspects that the image does not have, or leave one out.
    if (format.format == WGPUTextureFormat_Stencil8) {
        return device->IsToggleEnabled(Toggle::VulkanUseS8) ? Aspect::None
                                                            : Aspect::CombinedDepthStencil;
    }
    if (format.aspects == (Aspect::Plane0 | Aspect::Plane1)) {
        return Aspect::Color;
    }
    // None is a marker, not an empty set: it tells the callers to track usages by the format's own
    // aspects.
    return Aspect::None;
}

/// The size of one subresource of a level in whole blocks, halved for the second plane.
WGPUExtent3D AspectPhysicalSize(const TextureBase* texture, uint32_t level, Aspect aspects) {
    WGPUExtent3D size = texture->GetMipLevelPhysicalSize(level);
    // The second plane of a 4:2:0 image has half the resolution in both directions, so a 640x480
    // level gives 320x240. A side that is already 1 stays 1, because halving it would give an
    // empty extent.
    if (HasAny(aspects, Aspect::Plane1)) {
        if (size.width > 1) {
            size.width /= 2;
        }
        if (size.height > 1) {
            size.height /= 2;
        }
    }
    return size;
}

}  // namespace

// --- The texture vocabulary ----------------------------------------------------------------------

VkFormat ToVkFormat(const Device* device, WGPUTextureFormat format) {
    // The compressed formats are in the same order in both enumerations.
    static_assert(WGPUTextureFormat_ASTC12x12UnormSrgb - WGPUTextureFormat_BC1RGBAUnorm ==
                  VK_FORMAT_ASTC_12x12_SRGB_BLOCK - VK_FORMAT_BC1_RGBA_UNORM_BLOCK);
    // Together these assertions pin the start of the ETC2 and ASTC families and the end of the
    // whole range to the same distance from BC1 in both enumerations. A shift of one family in
    // either header then breaks the build instead of picking a wrong format at run time.
    static_assert(WGPUTextureFormat_ETC2RGB8Unorm - WGPUTextureFormat_BC1RGBAUnorm ==
                  VK_FORMAT_ETC2_R8G8B8_UNORM_BLOCK - VK_FORMAT_BC1_RGBA_UNORM_BLOCK);
    static_assert(WGPUTextureFormat_ASTC4x4Unorm - WGPUTextureFormat_BC1RGBAUnorm ==
                  VK_FORMAT_ASTC_4x4_UNORM_BLOCK - VK_FORMAT_BC1_RGBA_UNORM_BLOCK);
    if (format >= WGPUTextureFormat_BC1RGBAUnorm &&
        format <= WGPUTextureFormat_ASTC12x12UnormSrgb) {
        // The distance from the first BC1 format carries over unchanged. BC1RGBAUnormSrgb lies one
        // past the start, so it becomes VK_FORMAT_BC1_RGBA_UNORM_BLOCK + 1, which is
        // VK_FORMAT_BC1_RGBA_SRGB_BLOCK.
        return static_cast<VkFormat>(VK_FORMAT_BC1_RGBA_UNORM_BLOCK +
                                     (format - WGPUTextureFormat_BC1RGBAUnorm));
    }
    // The packed depth-stencil format depends on a device toggle, and two cases below share this
    // choice. Going through one lambda keeps Depth24PlusStencil8 and an emulated Stencil8 on the
    // same image format.
    auto depth_stencil = [device] {
        return device->IsToggleEnabled(Toggle::VulkanUseD32S8) ? VK_FORMAT_D32_SFLOAT_S8_UINT
                                                               : VK_FORMAT_D24_UNORM_S8_UINT;
    };
    switch (format) {
        case WGPUTextureFormat_R8Unorm:
            return VK_FORMAT_R8_UNORM;
        case WGPUTextureFormat_R8Snorm:
            return VK_FORMAT_R8_SNORM;
        case WGPUTextureFormat_R8Uint:
            return VK_FORMAT_R8_UINT;
        case WGPUTextureFormat_R8Sint:
            return VK_FORMAT_R8_SINT;
        case WGPUTextureFormat_R16Uint:
            return VK_FORMAT_R16_UINT;
        case WGPUTextureFormat_R16Sint:
            return VK_FORMAT_R16_SINT;
        case WGPUTextureFormat_R16Float:
            return VK_FORMAT_R16_SFLOAT;
        case WGPUTextureFormat_RG8Unorm:
            return VK_FORMAT_R8G8_UNORM;
        case WGPUTextureFormat_RG8Snorm:
            return VK_FORMAT_R8G8_SNORM;
        case WGPUTextureFormat_RG8Uint:
            return VK_FORMAT_R8G8_UINT;
        case WGPUTextureFormat_RG8Sint:
            return VK_FORMAT_R8G8_SINT;
        case WGPUTextureFormat_R32Float:
            return VK_FORMAT_R32_SFLOAT;
        case WGPUTextureFormat_R32Uint:
            return VK_FORMAT_R32_UINT;
        case WGPUTextureFormat_R32Sint:
            return VK_FORMAT_R32_SINT;
        case WGPUTextureFormat_RG16Uint:
            return VK_FORMAT_R16G16_UINT;
        case WGPUTextureFormat_RG16Sint:
            return VK_FORMAT_R16G16_SINT;
        case WGPUTextureFormat_RG16Float:
            return VK_FORMAT_R16G16_SFLOAT;
        case WGPUTextureFormat_RGBA8Unorm:
            return VK_FORMAT_R8G8B8A8_UNORM;
        case WGPUTextureFormat_RGBA8UnormSrgb:
            return VK_FORMAT_R8G8B8A8_SRGB;
        case WGPUTextureFormat_RGBA8Snorm:
            return VK_FORMAT_R8G8B8A8_SNORM;
        case WGPUTextureFormat_RGBA8Uint:
            return VK_FORMAT_R8G8B8A8_UINT;
        case WGPUTextureFormat_RGBA8Sint:
            return VK_FORMAT_R8G8B8A8_SINT;
        case WGPUTextureFormat_BGRA8Unorm:
            return VK_FORMAT_B8G8R8A8_UNORM;
        case WGPUTextureFormat_BGRA8UnormSrgb:
            return VK_FORMAT_B8G8R8A8_SRGB;
        // Vulkan names packed formats from the high bits down, so A2B10G10R10 has red in the
        // lowest ten bits, which is the RGB10A2 layout. The RG11B10 and RGB9E5 names below are
        // reversed for the same reason.
        case WGPUTextureFormat_RGB10A2Uint:
            return VK_FORMAT_A2B10G10R10_UINT_PACK32;
        case WGPUTextureFormat_RGB10A2Unorm:
            return VK_FORMAT_A2B10G10R10_UNORM_PACK32;
        case WGPUTextureFormat_RG11B10Ufloat:
            return VK_FORMAT_B10G11R11_UFLOAT_PACK32;
        case WGPUTextureFormat_RGB9E5Ufloat:
            return VK_FORMAT_E5B9G9R9_UFLOAT_PACK32;
        case WGPUTextureFormat_RG32Float:
            return VK_FORMAT_R32G32_SFLOAT;
        case WGPUTextureFormat_RG32Uint:
            return VK_FORMAT_R32G32_UINT;
        case WGPUTextureFormat_RG32Sint:
            return VK_FORMAT_R32G32_SINT;
        case WGPUTextureFormat_RGBA16Uint:
            return VK_FORMAT_R16G16B16A16_UINT;
        case WGPUTextureFormat_RGBA16Sint:
            return VK_FORMAT_R16G16B16A16_SINT;
        case WGPUTextureFormat_RGBA16Float:
            return VK_FORMAT_R16G16B16A16_SFLOAT;
        case WGPUTextureFormat_RGBA32Float:
            return VK_FORMAT_R32G32B32A32_SFLOAT;
        case WGPUTextureFormat_RGBA32Uint:
            return VK_FORMAT_R32G32B32A32_UINT;
        case WGPUTextureFormat_RGBA32Sint:
            return VK_FORMAT_R32G32B32A32_SINT;
        case WGPUTextureFormat_Stencil8:
            // Without S8 the stencil data lives in a depth-stencil image whose depth part the
            // WebGPU format does not expose. Code that builds aspect masks, barriers or views has
            // to allow for that extra aspect.
            return device->IsToggleEnabled(Toggle::VulkanUseS8) ? VK_FORMAT_S8_UINT
                                                                : depth_stencil();
        case WGPUTextureFormat_Depth16Unorm:
            return VK_FORMAT_D16_UNORM;
        case WGPUTextureFormat_Depth24Plus:
            // WebGPU leaves the precision of Depth24Plus to the implementation, so a 32-bit float
            // depth image qualifies. It therefore shares its Vulkan format with Depth32Float.
            return VK_FORMAT_D32_SFLOAT;
        case WGPUTextureFormat_Depth24PlusStencil8:
            return depth_stencil();
        case WGPUTextureFormat_Depth32Float:
            return VK_FORMAT_D32_SFLOAT;
        case WGPUTextureFormat_Depth32FloatStencil8:
            // This format promises float depth, so it bypasses the toggle that may turn
            // Depth24PlusStencil8 into D24S8.
            return VK_FORMAT_D32_SFLOAT_S8_UINT;
        case WGPUTextureFormat_R16Unorm:
            return VK_FORMAT_R16_UNORM;
        case WGPUTextureFormat_RG16Unorm:
            return VK_FORMAT_R16G16_UNORM;
        case WGPUTextureFormat_RGBA16Unorm:
            return VK_FORMAT_R16G16B16A16_UNORM;
        case WGPUTextureFormat_R16Snorm:
            return VK_FORMAT_R16_SNORM;
        case WGPUTextureFormat_RG16Snorm:
            return VK_FORMAT_R16G16_SNORM;
        case WGPUTextureFormat_RGBA16Snorm:
            return VK_FORMAT_R16G16B16A16_SNORM;
        case WGPUTextureFormat_R8BG8Biplanar420Unorm:
            // Vulkan calls the luma channel G and the two chroma channels B and R, hence the
            // different letters for the same two-plane layout.
            return VK_FORMAT_G8_B8R8_2PLANE_420_UNORM;
        case WGPUTextureFormat_R10X6BG10X6Biplanar420Unorm:
            return VK_FORMAT_G10X6_B10X6R10X6_2PLANE_420_UNORM_3PACK16;
        default:
            // Validated formats never get here.
            return VK_FORMAT_UNDEFINED;
    }
}

// Usage bits without a branch here add nothing to the result. The transfer destination bit needed
// for clears is not forced here either: MakeBaseImageCreateInfo adds it for images, and
// TextureView::Initialize adds it when it narrows the usage of a view.
VkImageUsageFlags ToVkImageUsageFlags(WGPUTextureUsageFlags usage, const Format& format) {
    VkImageUsageFlags flags = 0;
    if (usage & WGPUTextureUsage_CopySrc) {
        flags |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    }
    if (usage & WGPUTextureUsage_CopyDst) {
        flags |= VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    }
    if (usage & WGPUTextureUsage_TextureBinding) {
        flags |= VK_IMAGE_USAGE_SAMPLED_BIT;
        // Sampled depth-stencil textures are read in the read-only attachment layout.
        if (format.HasDepthOrStencil() && format.isRenderable) {
            flags |= VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
        }
    }
    if (usage & WGPUTextureUsage_StorageBinding) {
        flags |= VK_IMAGE_USAGE_STORAGE_BIT;
    }
    if (usage & WGPUTextureUsage_RenderAttachment) {
        // An attachment is either colour or depth-stencil, decided by the format alone, and Vulkan
        // rejects the flag of the other kind for such a format.
        flags |= format.HasDepthOrStencil() ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT
                                            : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    }
    return flags;
}

// Maps a tracked usage to the layout the image is in while it has that usage. Barriers call this
// once for the old usage and once for the new, so the result must depend on nothing but the
// arguments; otherwise the old layout of one barrier would not match the new layout of the barrier
// before it.
VkImageLayout ToVkImageLayout(const Format& format, WGPUTextureUsageFlags usage) {
    // This test has to come before the one for several bits, because HasOneBit is false for zero
    // too. A subresource that has had no usage would otherwise claim an old layout of GENERAL or
    // read-only while the image was created as UNDEFINED.
    if (usage == 0) {
        return VK_IMAGE_LAYOUT_UNDEFINED;
    }
    if (!HasOneBit(usage)) {
        // A pass that samples a depth-stencil texture it also uses as a read-only attachment.
        // Other mixes of reads (a colour texture sampled and bound as read-only storage) can
        // only share the general layout.
        return format.HasDepthOrStencil() ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL
                                          : VK_IMAGE_LAYOUT_GENERAL;
    }
    switch (usage) {
        case WGPUTextureUsage_CopySrc:
            // Copy sources stay in the general layout; copies name it as the source layout.
            return VK_IMAGE_LAYOUT_GENERAL;
        case WGPUTextureUsage_CopyDst:
            // ClearTexture and ClearThroughBuffer pass this layout to their commands as a literal.
            // Changing it here means changing it there as well.
            return VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        case WGPUTextureUsage_TextureBinding:
            // The condition is the same one that adds the depth-stencil attachment usage in
            // ToVkImageUsageFlags. The read-only attachment layout is valid only for images
            // created with that usage, so the two must change together.
            return format.HasDepthOrStencil() && format.isRenderable
                       ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL
                       : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        case WGPUTextureUsage_StorageBinding:
        case kWriteOnlyStorageTextureUsage:
        case kReadOnlyStorageTextureUsage:
            return VK_IMAGE_LAYOUT_GENERAL;
        case WGPUTextureUsage_RenderAttachment:
            return format.HasDepthOrStencil() ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL
                                              : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        case kReadOnlyRenderAttachment:
            return VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL;
        case kPresentTextureUsage:
            return VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
        default:
            // Transient and storage attachments never reach a barrier.
            return VK_IMAGE_LAYOUT_GENERAL;
    }
}

// Gives the kinds of memory access a barrier has to make available or visible. An empty usage and
// the present usage match no branch and give 0, so such a side of a barrier carries a layout or an
// ordering but no memory access.
VkAccessFlags ToVkAccessFlags(WGPUTextureUsageFlags usage, const Format& format) {
    VkAccessFlags flags = 0;
    if (usage & WGPUTextureUsage_CopySrc) {
        flags |= VK_ACCESS_TRANSFER_READ_BIT;
    }
    if (usage & WGPUTextureUsage_CopyDst) {
        flags |= VK_ACCESS_TRANSFER_WRITE_BIT;
    }
    if (usage & (WGPUTextureUsage_TextureBinding | kReadOnlyStorageTextureUsage)) {
        flags |= VK_ACCESS_SHADER_READ_BIT;
    }
    if (usage & WGPUTextureUsage_StorageBinding) {
        // Plain storage binding does not say which way the shader goes, so it counts as both
        // reading and writing. The write-only and read-only storage usages are separate bits and
        // get the narrower masks.
        flags |= VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
    }
    if (usage & kWriteOnlyStorageTextureUsage) {
        flags |= VK_ACCESS_SHADER_WRITE_BIT;
    }
    if (usage & WGPUTextureUsage_RenderAttachment) {
        // The read bits are needed next to the write bits because blending, load operations and
        // depth or stencil tests read the attachment before it is written.
        flags |= format.HasDepthOrStencil()
                     ? VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT |
                           VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT
                     : VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    }
    if (usage & kReadOnlyRenderAttachment) {
        flags |= VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT;
    }
    return flags;
}

// The stages are a union over the bits of the usage, so callers can pass the usages of several
// subresources merged into one mask and get the stages for one shared barrier command.
VkPipelineStageFlags ToVkPipelineStageFlags(WGPUTextureUsageFlags usage, const Format& format) {
    // A pipeline barrier without synchronization2 must not have an empty stage mask. TOP_OF_PIPE
    // as the source means there is no earlier work to wait for, which fits a subresource with no
    // previous usage.
    if (usage == 0) {
        return VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT;
    }
    VkPipelineStageFlags flags = 0;
    if (usage & (WGPUTextureUsage_CopySrc | WGPUTextureUsage_CopyDst)) {
        flags |= VK_PIPELINE_STAGE_TRANSFER_BIT;
    }
    if (usage & (WGPUTextureUsage_TextureBinding | kReadOnlyStorageTextureUsage)) {
        // The usage does not record which shader stage reads the texture, so the barrier covers
        // all three.
        flags |= VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT |
                 VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
    }
    // The vertex stage is left out because WebGPU does not allow writable storage textures in
    // vertex shaders.
    if (usage & (WGPUTextureUsage_StorageBinding | kWriteOnlyStorageTextureUsage)) {
        flags |= VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
    }
    if (usage & (WGPUTextureUsage_RenderAttachment | kReadOnlyRenderAttachment)) {
        // Depth and stencil are read in the early or late tests and written in either, depending
        // on the shader, so both stages are needed for the barrier to cover the whole attachment
        // access.
        flags |= format.HasDepthOrStencil() ? VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT |
                                                  VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT
                                            : VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    }
    if (usage & kPresentTextureUsage) {
        flags |= VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT;
    }
    return flags;
}

// The Vulkan flag bits have the value of the count they stand for (1 is 1, 4 is 4), so a cast is
// enough. The count must be a power of two that Vulkan defines; nothing is checked here.
VkSampleCountFlagBits ToVkSampleCount(uint32_t sample_count) {
    return static_cast<VkSampleCountFlagBits>(sample_count);
}

// Asks the physical device about this exact mix of format, type, tiling, usage and flags, so
// create_info must be filled in as it will be for the real image, with one sample count in
// samples. The returned mask is then tested for that bit: a mask of 5 allows 1 and 4 samples but
// not 8.
bool SupportsSampleCount(const Device* device, const VkImageCreateInfo& create_info) {
    VkImageFormatProperties properties = {};
    // An unsupported combination leaves the sample counts at none.
    (void)device->GetFunctions().GetPhysicalDeviceImageFormatProperties(
        device->GetVulkanPhysicalDevice().GetVkPhysicalDevice(), create_info.format,
        create_info.imageType, create_info.tiling, create_info.usage, create_info.flags,
        &properties);
    return (properties.sampleCounts & create_info.samples) != 0;
}

// Builds one barrier from the old and new usage without recording it or touching the tracked
// state. A last usage of 0 gives the old layout UNDEFINED, which permits the driver to drop the
// contents, so it must stand only for subresources that hold nothing worth keeping. The queue
// families are left out of it; ReleaseForExport and AdjustBarriersForExternalAcquire fill them in
// afterwards when ownership moves.
VkImageMemoryBarrier MakeImageBarrier(const Texture* texture,
                                      WGPUTextureUsageFlags last_usage,
                                      WGPUTextureUsageFlags usage,
                                      const SubresourceRange& range) {
    const Format& format = texture->GetFormat();
    VkImageMemoryBarrier barrier = {};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = ToVkAccessFlags(last_usage, format);
    barrier.dstAccessMask = ToVkAccessFlags(usage, format);
    barrier.oldLayout = ToVkImageLayout(format, last_usage);
    barrier.newLayout = ToVkImageLayout(format, usage);
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = texture->GetVkImage();
    barrier.subresourceRange.aspectMask = VulkanAspectMask(range.aspects);
    barrier.subresourceRange.baseMipLevel = range.baseMipLevel;
    barrier.subresourceRange.levelCount = range.levelCount;
    barrier.subresourceRange.baseArrayLayer = range.baseArrayLayer;
    barrier.subresourceRange.layerCount = range.layerCount;
    return barrier;
}

// --- Textures ------------------------------------------------------------------------------------

ResultOrError<Ref<Texture>> Texture::Create(Device* device,
                                            const WGPUTextureDescriptor* descriptor,
                                            VkImageUsageFlags extra_usages) {
    // The reference is taken before the initialization that can fail, so an early error return
    // releases the half-built texture through the normal reference count.
    Ref<Texture> texture = AcquireRef(new Texture(device, descriptor));
    VORN_TRY(texture->InitializeAsInternalTexture(extra_usages));
    return texture;
}

// Wraps an image that something else created. It does not set owns_image_, so DestroyImpl forgets
// the handle without deleting it, and no memory is allocated or bound here.
Ref<Texture> Texture::CreateForSwapChainImage(Device* device,
                                              const WGPUTextureDescriptor* descriptor,
                                              VkImage image) {
    Ref<Texture> texture = AcquireRef(new Texture(device, descriptor));
    texture->image_ = image;
    texture->ApplyDebugName("Vorn_SwapChainTexture");
    return texture;
}

// The tracked usages start at 0, which matches the UNDEFINED initial layout of a new image. The
// tracker is built from barrier_aspect_, and C++ initializes members in declaration order, so
// barrier_aspect_ must stay declared before last_usages_ in the class.
Texture::Texture(Device* device, const WGPUTextureDescriptor* descriptor)
    : TextureBase(device, descriptor),
      barrier_aspect_(ComputeBarrierAspect(device, GetFormat())),
      last_usages_(barrier_aspect_ != Aspect::None ? barrier_aspect_ : GetFormat().aspects,
                   GetArrayLayers(),
                   GetNumMipLevels(),
                   0) {}

// A semaphore handle still held here was not handed out by ExportExternalTexture, which resets the
// member when it gives the handle away. It is an operating system handle with no other owner on
// this side, so it has to be closed with the texture.
Texture::~Texture() {
    if (export_semaphore_handle_ != kNullExternalSemaphoreHandle) {
        GetVulkanDevice()->GetExternalSemaphoreService()->CloseHandle(export_semaphore_handle_);
        export_semaphore_handle_ = kNullExternalSemaphoreHandle;
    }
}

Device* Texture::GetVulkanDevice() const {
    return static_cast<Device*>(GetDevice());
}

// Must give the same set that the constructor used to build last_usages_, since it is used to look
// usages up in that tracker.
Aspect Texture::GetTrackedAspects() const {
    return barrier_aspect_ != Aspect::None ? barrier_aspect_ : GetFormat().aspects;
}

WGPUTextureUsageFlags Texture::GetLastUsageForTesting(Aspect aspect,
                                                      uint32_t array_layer,
                                                      uint32_t mip_level) const {
    // A depth or stencil query on a combined image is redirected to the combined aspect, because
    // the tracker has no entry for the single ones.
    return last_usages_.Get(barrier_aspect_ != Aspect::None ? barrier_aspect_ : aspect, array_layer,
                            mip_level);
}

// Puts in place the state that AdjustBarriersForExternalAcquire reads, without importing memory.
// It leaves last_external_state_ alone, so if the given state differs from it, CanSkipBarrier
// refuses to skip the next transition.
void Texture::SetImportedForTesting(uint32_t queue_family,
                                    VkImageLayout released_old_layout,
                                    VkImageLayout released_new_layout,
                                    ExternalImageState state) {
    external_state_ = state;
    export_queue_family_index_ = queue_family;
    pending_acquire_old_layout_ = released_old_layout;
    pending_acquire_new_layout_ = released_new_layout;
}

// Reads the tracker for the first layer and level of the colour aspect, so the answer is the
// layout after the last transition that was collected for the texture.
VkImageLayout Texture::GetLayoutForPresent() const {
    return ToVkImageLayout(GetFormat(), last_usages_.Get(Aspect::Color, 0, 0));
}

// Fills in what internal and external images have in common; the callers add flags and the pNext
// chain. The third size component means depth for 3D textures and array layers for 2D ones:
// 64x64x16 becomes a depth of 16 with one layer in 3D, but a depth of 1 with 16 layers in 2D.
VkImageCreateInfo Texture::MakeBaseImageCreateInfo(VkFormat format, VkImageUsageFlags usage) const {
    VkImageCreateInfo create_info = {};
    create_info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    switch (GetDimension()) {
        case WGPUTextureDimension_1D:
            create_info.imageType = VK_IMAGE_TYPE_1D;
            create_info.extent = {GetWidth(), 1, 1};
            create_info.arrayLayers = 1;
            break;
        case WGPUTextureDimension_3D:
            create_info.imageType = VK_IMAGE_TYPE_3D;
            create_info.extent = {GetWidth(), GetHeight(), GetDepth()};
            create_info.arrayLayers = 1;
            break;
        default:
            create_info.imageType = VK_IMAGE_TYPE_2D;
            create_info.extent = {GetWidth(), GetHeight(), 1};
            create_info.arrayLayers = GetDepth();
            break;
    }
    create_info.format = format;
    create_info.mipLevels = GetNumMipLevels();
    create_info.samples = ToVkSampleCount(GetSampleCount());
    create_info.tiling = VK_IMAGE_TILING_OPTIMAL;
    // Added whatever the requested usage is, because lazy clearing may write to the image even if
    // the application declared no copy into it.
    create_info.usage = usage | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    create_info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    // Matches the usage of 0 that the tracker starts with, so the first barrier of a subresource
    // names the right old layout.
    create_info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    return create_info;
}

// Appends to the list and does not remove duplicates. The loop starts at 1 because 0 is the
// undefined format, and it translates with the same device toggles as the image format itself.
void Texture::AppendViewFormats(std::vector<VkFormat>* formats) const {
    for (uint32_t value = 1; value <= kKnownFormatCount; ++value) {
        auto view_format = static_cast<WGPUTextureFormat>(value);
        if (GetViewFormats().Has(view_format)) {
            formats->push_back(ToVkFormat(GetVulkanDevice(), view_format));
        }
    }
}

// Creates the image, allocates memory for it, binds the two, and then runs the clears that toggles
// ask for. The order is fixed: the memory requirements come from the created image, and a clear
// may be recorded only once the image has memory. On an error in the middle the members filled so
// far are left for DestroyImpl to release.
MaybeError Texture::InitializeAsInternalTexture(VkImageUsageFlags extra_usages) {
    Device* device = GetVulkanDevice();
    const VulkanFunctions& fn = device->GetFunctions();
    const Format& format = GetFormat();

    VkFormat vk_format = ToVkFormat(device, format.format);
    // Every texture can be cleared by a transfer.
    VkImageCreateInfo create_info = MakeBaseImageCreateInfo(
        vk_format, ToVkImageUsageFlags(GetInternalUsage(), format) | extra_usages);

    // BGRA8 storage goes through an RGBA8 view of the same image.
    std::vector<VkFormat> view_formats;
    // Tests the final Vulkan usage and not the WebGPU one, so a storage bit that came in through
    // extra_usages is covered too. TextureView::Initialize relies on this entry when it creates
    // its RGBA8 storage view.
    if (vk_format == VK_FORMAT_B8G8R8A8_UNORM &&
        (create_info.usage & VK_IMAGE_USAGE_STORAGE_BIT) != 0) {
        view_formats.push_back(VK_FORMAT_R8G8B8A8_UNORM);
    }
    // Decided before the image's own format joins the list further down; otherwise the list would
    // not be empty for a texture without extra view formats.
    bool has_view_formats = GetViewFormats().Any() || !view_formats.empty();
    VkImageFormatListCreateInfo format_list = {};
    if (has_view_formats || format.IsMultiPlanar()) {
        // Views in a format other than the image's own need this flag. Two-plane images need it as
        // well, since a plane is viewed in a single-plane format.
        create_info.flags |= VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT;
    }
    if (has_view_formats &&
        device->GetDeviceInfo().HasExtension(DeviceExtension::ImageFormatList)) {
        // The list has to name the formats that views will use, and the image's own format is one
        // of them. The list is an optional hint: without the extension the mutable flag alone
        // still allows compatible views.
        view_formats.push_back(vk_format);
        AppendViewFormats(&view_formats);
        format_list.sType = VK_STRUCTURE_TYPE_IMAGE_FORMAT_LIST_CREATE_INFO;
        format_list.viewFormatCount = static_cast<uint32_t>(view_formats.size());
        // The pointer goes into the vector's storage and create_info points to a local struct, so
        // nothing may be appended to view_formats after this line, and both must live until
        // CreateImage returns.
        format_list.pViewFormats = view_formats.data();
        create_info.pNext = &format_list;
    }
    // Cube views need this flag at image creation, when it is not yet known whether one will be
    // made. It is therefore set wherever the shape permits: 256x256 with 6 layers gets it, 256x128
    // with 6 layers does not, as cube faces must be square.
    if (create_info.arrayLayers >= 6 && GetWidth() == GetHeight()) {
        create_info.flags |= VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT;
    }
    // A render pass draws into one slice of a 3D texture through a 2D view of that slice.
    if (GetDimension() == WGPUTextureDimension_3D &&
        (GetInternalUsage() & WGPUTextureUsage_RenderAttachment) != 0) {
        create_info.flags |= VK_IMAGE_CREATE_2D_ARRAY_COMPATIBLE_BIT;
    }

    VORN_CHECK_VK_OOM_THEN_SUCCESS(
        fn.CreateImage(device->GetVkDevice(), &create_info, nullptr, &image_), "CreateImage");
    // Set after the creation check has passed, so DestroyImpl does not try to delete a handle from
    // a failed call.
    owns_image_ = true;

    VkMemoryRequirements requirements;
    fn.GetImageMemoryRequirements(device->GetVkDevice(), image_, &requirements);
    // With the toggle on, 2D textures that are copied into or rendered to ask for memory of their
    // own instead of a share of a larger heap. The other textures keep the allocator's usual
    // choice.
    bool force_dedicated =
        device->IsToggleEnabled(
            Toggle::DisableSubAllocationFor2DTextureWithCopyDstOrRenderAttachment) &&
        GetDimension() == WGPUTextureDimension_2D &&
        (GetInternalUsage() & (WGPUTextureUsage_CopyDst | WGPUTextureUsage_RenderAttachment)) != 0;
    // A transient attachment asks for memory that a tiling GPU may leave without physical backing,
    // since its contents need not outlive the pass.
    MemoryKind kind = (GetInternalUsage() & WGPUTextureUsage_TransientAttachment) != 0
                          ? MemoryKind::LazilyAllocated
                          : MemoryKind::Opaque;
    VORN_TRY_ASSIGN(memory_allocation_, device->GetResourceMemoryAllocator()->Allocate(
                                            requirements, kind, force_dedicated));
    // The allocation may be a part of a larger heap, so the offset must be passed along with the
    // heap's memory; binding at 0 would overlap other resources.
    VORN_CHECK_VK_OOM_THEN_SUCCESS(
        fn.BindImageMemory(
            device->GetVkDevice(), image_,
            static_cast<ResourceHeap*>(memory_allocation_.GetResourceHeap())->GetMemory(),
            memory_allocation_.GetOffset()),
        "BindImageMemory");

    if (device->IsToggleEnabled(Toggle::VulkanClearGen12TextureWithCCSAmbiguateOnCreation)) {
        WGPUTextureFormat f = format.format;
        bool listed = f == WGPUTextureFormat_R8Unorm || f == WGPUTextureFormat_R8Snorm ||
                      f == WGPUTextureFormat_R8Uint || f == WGPUTextureFormat_R8Sint ||
                      f == WGPUTextureFormat_RG16Sint || f == WGPUTextureFormat_RGBA16Sint ||
                      f == WGPUTextureFormat_RGBA32Float;
        // The clear applies when all conditions hold together: a listed format, 2D, at least two
        // levels, and both sides a power of two. An R8Unorm texture of 256x128 with 2 levels is
        // cleared, one of 300x128 is not.
        if (listed && GetDimension() == WGPUTextureDimension_2D && GetNumMipLevels() >= 2 &&
            std::has_single_bit(GetWidth()) && std::has_single_bit(GetHeight())) {
            VORN_TRY(ClearTexture(device->GetPendingRecordingContext(), GetAllSubresources(),
                                  ClearValue::Zero));
        }
    }
    // A nonzero clear does not set the initialized flags, as ClearTexture does that for zero
    // alone. Code that reads a texture without first asking for its lazy clear then sees nonzero
    // data instead of zeros that happened to be there.
    if (device->IsToggleEnabled(Toggle::NonzeroClearResourcesOnCreationForTesting)) {
        VORN_TRY(ClearTexture(device->GetPendingRecordingContext(), GetAllSubresources(),
                              ClearValue::NonZero));
    }
    ApplyDebugName("Vorn_InternalTexture");
    return {};
}

void Texture::ApplyDebugName(const char* prefix) {
    SetDebugName(GetVulkanDevice(), image_, prefix, GetLabel());
}

void Texture::SetLabelImpl() {
    ApplyDebugName("Vorn_InternalTexture");
}

// Commands already submitted may still use the image and the imported memory, so both go to the
// fenced deleter and are not destroyed at once. Clearing the handles prevents a second deletion,
// and a null imported_memory_ is also how ExportExternalTexture recognizes a destroyed texture.
void Texture::DestroyImpl() {
    Device* device = GetVulkanDevice();
    if (owns_image_ && image_ != VK_NULL_HANDLE) {
        device->GetFencedDeleter()->DeleteWhenUnused(image_);
    }
    device->GetResourceMemoryAllocator()->Deallocate(&memory_allocation_);
    if (imported_memory_ != VK_NULL_HANDLE) {
        device->GetFencedDeleter()->DeleteWhenUnused(imported_memory_);
    }
    image_ = VK_NULL_HANDLE;
    imported_memory_ = VK_NULL_HANDLE;
    TextureBase::DestroyImpl();
}

// --- Usage transitions ---------------------------------------------------------------------------

bool CanSkipBarrier(const Texture* texture,
                    WGPUTextureUsageFlags last_usage,
                    WGPUTextureUsageFlags usage) {
    // Two equal read-only usages in a row need no barrier, since neither the layout nor the memory
    // changes. Different reads still need one for the layout, and equal writes need one for
    // ordering: a CopyDst after a CopyDst is not skipped. The state comparison forces a barrier
    // after an import or release, because the queue family transfer has to travel on one even if
    // the usage stays the same.
    return IsReadOnly(last_usage) && usage == last_usage &&
           texture->GetExternalState() == texture->GetLastRecordedExternalState();
}

void Texture::CollectUsageBarriers(WGPUTextureUsageFlags usage,
                                   const SubresourceRange& range,
                                   std::vector<VkImageMemoryBarrier>* barriers,
                                   VkPipelineStageFlags* source_stages,
                                   VkPipelineStageFlags* destination_stages) {
    // On images tracked as one aspect the request is widened: asking for depth alone transitions
    // depth and stencil together. On the others, aspects that the format lacks are dropped.
    SubresourceRange tracked = range;
    tracked.aspects =
        barrier_aspect_ != Aspect::None ? barrier_aspect_ : range.aspects & GetFormat().aspects;
    WGPUTextureUsageFlags last_usages = 0;
    // The tracker splits the range into pieces that share one last usage, so one call may yield
    // several barriers. If level 0 was last a copy destination and level 1 was unused, they come
    // as separate pieces with different old layouts.
    last_usages_.Update(tracked, [&](const SubresourceRange& piece, WGPUTextureUsageFlags& last) {
        if (CanSkipBarrier(this, last, usage)) {
            return;
        }
        barriers->push_back(MakeImageBarrier(this, last, usage, piece));
        last_usages |= last;
        // The tracked value may change only after the barrier has been built from it; done
        // earlier, the barrier would name the new usage on both sides and the layout change would
        // be lost. From here on the tracker describes the image as it will be once the barrier has
        // been recorded, so collected barriers must really be recorded, in the order they were
        // collected.
        last = usage;
    });
    *source_stages |= ToVkPipelineStageFlags(last_usages, GetFormat());
    *destination_stages |= ToVkPipelineStageFlags(usage, GetFormat());
}

// Collects and records in one step, for work outside passes such as clears. Vulkan restricts
// layout changes inside a render pass, so this has to be called before one begins. For a new
// texture going to CopyDst it records UNDEFINED to TRANSFER_DST_OPTIMAL, waiting on TOP_OF_PIPE
// and blocking TRANSFER. If the range already has the wanted read-only usage, no command is
// recorded.
void Texture::RecordUsageTransition(CommandRecordingContext* context,
                                    WGPUTextureUsageFlags usage,
                                    const SubresourceRange& range) {
    std::vector<VkImageMemoryBarrier> barriers;
    VkPipelineStageFlags source_stages = 0;
    VkPipelineStageFlags destination_stages = 0;
    CollectUsageBarriers(usage, range, &barriers, &source_stages, &destination_stages);
    if (external_state_ != ExternalImageState::NotExternal) {
        AdjustBarriersForExternalAcquire(context, &barriers, 0);
    }
    if (!barriers.empty()) {
        GetVulkanDevice()->GetFunctions().CmdPipelineBarrier(
            context->commandBuffer, source_stages, destination_stages, 0, 0, nullptr, 0, nullptr,
            static_cast<uint32_t>(barriers.size()), barriers.data());
    }
}

// Does for a whole pass what CollectUsageBarriers does for one usage, but leaves the recording to
// the caller. The barriers and stage masks are added to what the caller has already gathered, so
// several textures can share one pipeline barrier command.
void Texture::CollectPassBarriers(CommandRecordingContext* context,
                                  const TextureSubresourceUsage& pass_usages,
                                  std::vector<VkImageMemoryBarrier>* barriers,
                                  VkPipelineStageFlags* source_stages,
                                  VkPipelineStageFlags* destination_stages) {
    // Depth and stencil usages of one subresource become one usage of the combined aspect.
    std::optional<TextureSubresourceUsage> folded;
    const TextureSubresourceUsage* usages = &pass_usages;
    // If depth is a read-only attachment and stencil is sampled, the folded entry holds both bits.
    // ToVkImageLayout then takes its branch for several bits and gives the depth-stencil read-only
    // layout for the image. Without folding, the two aspects would ask for separate transitions of
    // what the tracker holds as one.
    if (barrier_aspect_ != Aspect::None) {
        folded.emplace(barrier_aspect_, GetArrayLayers(), GetNumMipLevels(), 0);
        MaybeError visited = pass_usages.Iterate(
            [&](const SubresourceRange& piece, const WGPUTextureUsageFlags& usage) -> MaybeError {
                SubresourceRange target = piece;
                target.aspects = barrier_aspect_;
                // The usages are merged with OR and not assigned, because the depth and stencil
                // pieces land on the same target and the second must not replace the first.
                folded->Update(target, [usage](const SubresourceRange&,
                                               WGPUTextureUsageFlags& value) { value |= usage; });
                return {};
            });
        // The callback has no failing path, so an error here would mean that the iteration itself
        // is broken.
        VORN_ASSERT(visited.IsSuccess());
        usages = &*folded;
    }

    // The vector may already hold barriers of other textures. If it holds 3, the first one of this
    // texture is at index 3, and the external acquire must change that one and not the one at
    // index 0.
    size_t first_barrier = barriers->size();
    WGPUTextureUsageFlags last_usages = 0;
    WGPUTextureUsageFlags new_usages = 0;
    last_usages_.Merge(*usages, [&](const SubresourceRange& piece, WGPUTextureUsageFlags& last,
                                    const WGPUTextureUsageFlags& usage) {
        // The pass leaves what it does not use as it was.
        if (usage == 0 || CanSkipBarrier(this, last, usage)) {
            return;
        }
        barriers->push_back(MakeImageBarrier(this, last, usage, piece));
        last_usages |= last;
        new_usages |= usage;
        last = usage;
    });
    if (external_state_ != ExternalImageState::NotExternal) {
        AdjustBarriersForExternalAcquire(context, barriers, first_barrier);
    }
    *source_stages |= ToVkPipelineStageFlags(last_usages, GetFormat());
    *destination_stages |= ToVkPipelineStageFlags(new_usages, GetFormat());
}

void Texture::AdjustBarriersForExternalAcquire(CommandRecordingContext* context,
                                               std::vector<VkImageMemoryBarrier>* barriers,
                                               size_t first_barrier) {
    // Ownership has to be taken back from the other queue family in two states: after an import,
    // and after a release was recorded and the texture is used again. In the remaining states the
    // function just notes the current state at the end.
    if (external_state_ == ExternalImageState::AwaitingAcquire ||
        external_state_ == ExternalImageState::ReleaseRecorded) {
        context->externalTexturesForEagerTransition.insert(this);
        // The queue family transfer needs a barrier to ride on. If the usage change produced none,
        // one for the first level and layer is added to carry it.
        if (barriers->size() == first_barrier) {
            VkImageMemoryBarrier placeholder = {};
            placeholder.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
            placeholder.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
            placeholder.newLayout = VK_IMAGE_LAYOUT_UNDEFINED;
            placeholder.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            placeholder.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            placeholder.image = image_;
            placeholder.subresourceRange = {VulkanAspectMask(GetTrackedAspects()), 0, 1, 0, 1};
            barriers->push_back(placeholder);
        }
        // The reference is taken after the push above, since growing the vector can move its
        // elements. For the same reason it must not be used after the second push below.
        VkImageMemoryBarrier& barrier = (*barriers)[first_barrier];
        // The mirror image of ReleaseForExport: there the graphics family is the source and the
        // external one the destination. Vulkan requires both halves of an ownership transfer to
        // name the same pair of families.
        barrier.srcQueueFamilyIndex = export_queue_family_index_;
        barrier.dstQueueFamilyIndex = GetVulkanDevice()->GetGraphicsQueueFamily();
        // The source access is ignored in the acquiring half of a transfer; making the writes
        // available is the work of the releasing side.
        barrier.srcAccessMask = 0;
        // Remembered before the acquire overwrites the layouts, because it is the layout that the
        // coming use expects.
        VkImageLayout desired_layout = barrier.newLayout;
        if (external_state_ == ExternalImageState::AwaitingAcquire) {
            // The contents can be kept only if the whole texture holds data and the exporter named
            // a real layout. The acquire then repeats the exporter's pair of layouts, as Vulkan
            // requires the two halves to match. Otherwise the old layout is UNDEFINED, the
            // contents may be lost, and the image goes straight to the desired layout.
            if (IsSubresourceContentInitialized(GetAllSubresources()) &&
                pending_acquire_new_layout_ != VK_IMAGE_LAYOUT_UNDEFINED &&
                pending_acquire_new_layout_ != VK_IMAGE_LAYOUT_PREINITIALIZED) {
                barrier.oldLayout = pending_acquire_old_layout_;
                barrier.newLayout = pending_acquire_new_layout_;
            } else {
                barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
                barrier.newLayout = desired_layout;
            }
        } else {
            // The acquire repeats the layouts of the release recorded before it.
            barrier.newLayout = barrier.oldLayout;
        }
        // The acquire may end in the exporter's layout instead of the wanted one, and a second
        // barrier then covers the rest. If the exporter released to GENERAL and the texture is
        // about to be sampled as colour, the acquire ends in GENERAL and this one goes from
        // GENERAL to SHADER_READ_ONLY_OPTIMAL.
        if (barrier.newLayout != desired_layout) {
            VkImageMemoryBarrier layout_barrier = {};
            layout_barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
            layout_barrier.image = image_;
            layout_barrier.subresourceRange = barrier.subresourceRange;
            layout_barrier.oldLayout = barrier.newLayout;
            layout_barrier.newLayout = desired_layout;
            layout_barrier.srcAccessMask = 0;
            layout_barrier.dstAccessMask = barrier.dstAccessMask;
            layout_barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            layout_barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barriers->push_back(layout_barrier);
        }
        external_state_ = ExternalImageState::Acquired;
    }
    // Marks the current state as having been seen by a barrier, so CanSkipBarrier can again leave
    // out repeated reads. Without it, each later use of an external texture would get a barrier.
    last_external_state_ = external_state_;
}

// --- Clears --------------------------------------------------------------------------------------

MaybeError Texture::ClearTexture(CommandRecordingContext* context,
                                 const SubresourceRange& range,
                                 ClearValue value) {
    Device* device = GetVulkanDevice();
    const VulkanFunctions& fn = device->GetFunctions();
    const Format& format = GetFormat();
    bool zero = value == ClearValue::Zero;
    float float_value = zero ? 0.0f : 1.0f;
    uint32_t integer_value = zero ? 0 : 1;

    // The whole range is moved to CopyDst, including subresources that the loops below then skip
    // as initialized. The clear commands assume this layout, and callers must make their own
    // transition after the clear.
    RecordUsageTransition(context, WGPUTextureUsage_CopyDst, range);

    // Vulkan's clear commands do not accept compressed or multi-planar images, so these are filled
    // by copying from a staging buffer.
    if (format.isCompressed || format.IsMultiPlanar()) {
        if (range.aspects == Aspect::None) {
            return {};
        }
        // A copy writes one plane at a time.
        for (uint8_t bits = static_cast<uint8_t>(range.aspects); bits != 0; bits &= bits - 1) {
            SubresourceRange plane = range;
            plane.aspects = static_cast<Aspect>(bits & (~bits + 1));
            VORN_TRY(ClearThroughBuffer(context, plane, zero));
        }
    } else {
        for (uint32_t level = range.baseMipLevel; level < range.baseMipLevel + range.levelCount;
             ++level) {
            for (uint32_t layer = range.baseArrayLayer;
                 layer < range.baseArrayLayer + range.layerCount; ++layer) {
                Aspect aspects = Aspect::None;
                ForEachAspect(range.aspects, [&](Aspect aspect) {
                    // A zero clear exists to give undefined contents a value, so data already
                    // there must survive it. If depth is initialized and stencil is not, only
                    // stencil goes into the mask. A nonzero clear overwrites whatever it is asked
                    // to.
                    if (!zero || !IsSubresourceContentInitialized(
                                     SubresourceRange::SingleMipAndLayer(level, layer, aspect))) {
                        aspects |= aspect;
                    }
                });
                if (aspects == Aspect::None) {
                    continue;
                }
                VkImageSubresourceRange subresource = {VulkanAspectMask(aspects), level, 1, layer,
                                                       1};
                if (HasAny(aspects,
                           Aspect::Depth | Aspect::Stencil | Aspect::CombinedDepthStencil)) {
                    // Both values are given, but the aspect mask of the subresource range decides
                    // which of them is written.
                    VkClearDepthStencilValue clear = {float_value, integer_value};
                    fn.CmdClearDepthStencilImage(context->commandBuffer, image_,
                                                 VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &clear, 1,
                                                 &subresource);
                } else {
                    VkClearColorValue clear = {};
                    // The clear value is a union, and Vulkan reads the member that belongs to the
                    // format's numeric type. An integer 1 stored for a float format would be read
                    // as a tiny fraction, so each type fills its own member.
                    switch (format.GetAspectInfo(Aspect::Color).baseType) {
                        case TextureComponentType::Float:
                            std::fill_n(clear.float32, 4, float_value);
                            break;
                        case TextureComponentType::Sint:
                            std::fill_n(clear.int32, 4, static_cast<int32_t>(integer_value));
                            break;
                        case TextureComponentType::Uint:
                            std::fill_n(clear.uint32, 4, integer_value);
                            break;
                    }
                    fn.CmdClearColorImage(context->commandBuffer, image_,
                                          VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &clear, 1,
                                          &subresource);
                }
            }
        }
    }

    // This is what makes later calls of EnsureSubresourceContentInitialized return early. It also
    // counts the nonzero case out: those contents still have to be zeroed before the application
    // may see them.
    if (zero) {
        SetIsSubresourceContentInitialized(true, range);
        device->IncrementLazyClearCount();
    }
    return {};
}

MaybeError Texture::ClearThroughBuffer(CommandRecordingContext* context,
                                       const SubresourceRange& range,
                                       bool zero) {
    Device* device = GetVulkanDevice();
    const Format& format = GetFormat();
    // One subresource's worth of the base level, which every region reads from the start.
    const AspectInfo& info = format.GetAspectInfo(range.aspects);
    // The base level is the largest of the range, so a staging area of its size is enough for the
    // smaller levels too. All regions share it because the fill is the same everywhere.
    WGPUExtent3D reference = AspectPhysicalSize(this, range.baseMipLevel, range.aspects);
    uint32_t alignment = device->GetCopyBytesPerRowAlignment();
    // Rows are counted in blocks and then rounded up to the device's copy alignment. For a level
    // 60 texels wide with 4x4 blocks of 8 bytes, that is 15 blocks or 120 bytes, which an
    // alignment of 256 turns into 256. With a height of 60 there are 15 block rows, so the size is
    // 256 * 15 = 3840 bytes.
    uint64_t row_bytes = uint64_t{reference.width / info.block.width} * info.block.byteSize;
    uint32_t bytes_per_row =
        static_cast<uint32_t>((row_bytes + alignment - 1) / alignment * alignment);
    uint64_t size = uint64_t{bytes_per_row} * (reference.height / info.block.height) *
                    reference.depthOrArrayLayers;
    UploadAllocation upload;
    // The allocation is tied to the serial of the pending commands, as the copy recorded below
    // reads the memory when those commands run. The block size is passed along because the buffer
    // offset of such a copy must be a multiple of it.
    VORN_TRY_ASSIGN(upload, device->GetDynamicUploader()->Allocate(
                                size, device->GetPendingCommandSerial(), info.block.byteSize));
    // The fill works on bytes, not components. A nonzero clear of a 16-bit channel therefore holds
    // 0x0101, which is 257 and not 1; what matters is that it differs from zero.
    std::memset(upload.mappedPointer, zero ? 0 : 1, size);

    std::vector<VkBufferImageCopy> regions;
    for (uint32_t level = range.baseMipLevel; level < range.baseMipLevel + range.levelCount;
         ++level) {
        WGPUExtent3D copy_size = AspectPhysicalSize(this, level, range.aspects);
        for (uint32_t layer = range.baseArrayLayer; layer < range.baseArrayLayer + range.layerCount;
             ++layer) {
            if (zero && IsSubresourceContentInitialized(
                            SubresourceRange::SingleMipAndLayer(level, layer, range.aspects))) {
                continue;
            }
            BufferCopy buffer_copy;
            buffer_copy.offset = upload.startOffset;
            // The row pitch stays that of the base level even for smaller levels, whose shorter
            // rows just use the front part of each. The number of rows does follow the level.
            buffer_copy.bytesPerRow = bytes_per_row;
            buffer_copy.rowsPerImage = copy_size.height / info.block.height;
            TextureCopy texture_copy;
            texture_copy.texture = this;
            texture_copy.mipLevel = level;
            texture_copy.origin = {0, 0, layer};
            texture_copy.aspect = range.aspects;
            regions.push_back(ComputeBufferImageCopyRegion(buffer_copy, texture_copy, copy_size));
        }
    }
    // Vulkan does not allow a copy with no regions, and that happens if every subresource in the
    // range was already initialized.
    if (!regions.empty()) {
        device->GetFunctions().CmdCopyBufferToImage(
            context->commandBuffer, static_cast<Buffer*>(upload.stagingBuffer)->GetHandle(), image_,
            VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, static_cast<uint32_t>(regions.size()),
            regions.data());
    }
    return {};
}

MaybeError Texture::EnsureSubresourceContentInitialized(CommandRecordingContext* context,
                                                        const SubresourceRange& range) {
    // To be called before an operation that reads the range or keeps part of its old contents. It
    // may record a clear that leaves the range in the CopyDst usage, so the transition for the
    // operation itself has to follow this call, not precede it. One uninitialized subresource
    // makes the whole range go to ClearTexture, which then skips the initialized ones.
    if (!GetDevice()->IsToggleEnabled(Toggle::LazyClearResourceOnFirstUse) ||
        IsSubresourceContentInitialized(range)) {
        return {};
    }
    VORN_TRY(ClearTexture(context, range, ClearValue::Zero));
    return {};
}

// --- External images -----------------------------------------------------------------------------

MaybeError ValidateVulkanImageCanBeWrapped(const DeviceBase* device,
                                           const WGPUTextureDescriptor* descriptor) {
    VORN_TRY(ValidateWrappableTextureDescriptor(descriptor));
    return {};
}

ResultOrError<Ref<Texture>> Texture::CreateFromExternal(
    Device* device,
    const ExternalImageDescriptorVk* descriptor,
    const WGPUTextureDescriptor* texture_descriptor,
    ExternalMemoryService* external_memory_service) {
    // This step only creates the image. The texture has no memory until BindExternalMemory has
    // been called, so it must not be used in commands before that.
    Ref<Texture> texture = AcquireRef(new Texture(device, texture_descriptor));
    VORN_TRY(texture->InitializeFromExternal(descriptor, external_memory_service));
    return texture;
}

MaybeError Texture::InitializeFromExternal(const ExternalImageDescriptorVk* descriptor,
                                           ExternalMemoryService* external_memory_service) {
    Device* device = GetVulkanDevice();
    const Format& format = GetFormat();
    VkFormat vk_format = ToVkFormat(device, format.format);
    VkImageUsageFlags usage = ToVkImageUsageFlags(GetInternalUsage(), format);
    bool supports_disjoint = false;
    VORN_INVALID_IF(
        external_memory_service == nullptr || !external_memory_service->SupportsCreateImage(
                                                  descriptor, vk_format, usage, &supports_disjoint),
        "Creating an image from external memory is not supported.");

    // From now on the first barrier for this texture has to acquire it from the external queue
    // family. The exporter's two layouts are stored because that acquire must repeat them.
    external_state_ = ExternalImageState::AwaitingAcquire;
    export_queue_family_index_ =
        external_memory_service->GetQueueFamilyIndex(descriptor->GetType());
    pending_acquire_old_layout_ = descriptor->releasedOldLayout;
    pending_acquire_new_layout_ = descriptor->releasedNewLayout;

    // The external image shares the base description with internal ones, so it too can be cleared
    // by a transfer.
    VkImageCreateInfo create_info = MakeBaseImageCreateInfo(vk_format, usage);

    std::vector<VkFormat> view_formats;
    VkImageFormatListCreateInfo format_list = {};
    if (GetViewFormats().Any()) {
        create_info.flags = VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT;
        if (device->GetDeviceInfo().HasExtension(DeviceExtension::ImageFormatList)) {
            AppendViewFormats(&view_formats);
            format_list.sType = VK_STRUCTURE_TYPE_IMAGE_FORMAT_LIST_CREATE_INFO;
            format_list.viewFormatCount = static_cast<uint32_t>(view_formats.size());
            format_list.pViewFormats = view_formats.data();
            create_info.pNext = &format_list;
        }
    }
    VORN_TRY_ASSIGN(image_, external_memory_service->CreateImage(descriptor, create_info));
    owns_image_ = true;
    ApplyDebugName("Vorn_ExternalTexture");
    return {};
}

MaybeError Texture::BindExternalMemory(const ExternalImageDescriptorVk* descriptor,
                                       VkDeviceMemory memory,
                                       std::vector<VkSemaphore> wait_semaphores) {
    Device* device = GetVulkanDevice();
    // The imported memory belongs to this image alone, so it is bound at offset 0.
    VORN_CHECK_VK_SUCCESS(
        device->GetFunctions().BindImageMemory(device->GetVkDevice(), image_, memory, 0),
        "BindImageMemory (external)");
    // Marking the contents as initialized has two effects: lazy clearing leaves the imported
    // pixels alone, and the acquire barrier keeps them by using the exporter's layouts. Without
    // the mark the texture is treated as empty.
    if (descriptor->isInitialized) {
        SetIsSubresourceContentInitialized(true, GetAllSubresources());
    }
    // Adopted after the bind has succeeded, so on failure the texture holds neither the memory nor
    // the semaphores and does not delete them. A stored memory handle also marks the texture as
    // exportable.
    imported_memory_ = memory;
    wait_semaphores_ = std::move(wait_semaphores);
    return {};
}

void Texture::ReleaseForExport(CommandRecordingContext* context) {
    // Has to come before the barriers are collected: CanSkipBarrier compares this state with the
    // last recorded one, and with no difference a texture last used for reading would give no
    // barrier to carry the release.
    external_state_ = ExternalImageState::ReleaseRecorded;
    Aspect aspects = GetTrackedAspects();
    SubresourceRange range = SubresourceRange::SingleMipAndLayer(0, 0, aspects);
    std::vector<VkImageMemoryBarrier> barriers;
    VkPipelineStageFlags source_stages = 0;
    VkPipelineStageFlags destination_stages = 0;
    CollectUsageBarriers(last_usages_.Get(aspects, 0, 0), range, &barriers, &source_stages,
                         &destination_stages);
    // The external state just changed, so the transition to the same usage made one barrier.
    VORN_ASSERT(barriers.size() == 1);
    if (barriers.empty()) {
        return;
    }
    VkImageMemoryBarrier& barrier = barriers[0];
    barrier.dstAccessMask = 0;
    // By default the release keeps the layout of the last usage, so old and new are the same.
    // ExportExternalTexture sets a desired layout before it submits; for a texture without a usage
    // this turns UNDEFINED to UNDEFINED, which Vulkan does not allow as a target, into UNDEFINED
    // to GENERAL.
    if (desired_export_layout_ != VK_IMAGE_LAYOUT_UNDEFINED) {
        barrier.newLayout = desired_export_layout_;
    }
    barrier.srcQueueFamilyIndex = GetVulkanDevice()->GetGraphicsQueueFamily();
    barrier.dstQueueFamilyIndex = export_queue_family_index_;
    GetVulkanDevice()->GetFunctions().CmdPipelineBarrier(context->commandBuffer, source_stages,
                                                         VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0, 0,
                                                         nullptr, 0, nullptr, 1, &barrier);
}

// Moving out of the member leaves it empty, so the semaphores are given out once and a second call
// returns none. The caller takes over the duty of waiting on them.
std::vector<VkSemaphore> Texture::TakeWaitSemaphores() {
    return std::move(wait_semaphores_);
}

// The texture owns the handle it stores, so an older one is closed before it is replaced. Passing
// the null handle just drops the stored one.
void Texture::SetExportSemaphoreHandle(ExternalSemaphoreHandle handle) {
    if (export_semaphore_handle_ != kNullExternalSemaphoreHandle) {
        GetVulkanDevice()->GetExternalSemaphoreService()->CloseHandle(export_semaphore_handle_);
    }
    export_semaphore_handle_ = handle;
}

MaybeError Texture::ExportExternalTexture(VkImageLayout desired_layout,
                                          ExternalSemaphoreHandle* semaphore_handle,
                                          VkImageLayout* released_old_layout,
                                          VkImageLayout* released_new_layout) {
    Device* device = GetVulkanDevice();
    // The three checks run before anything is changed, so a refused export leaves the texture as
    // it was. A second export is refused here, and a texture that has no imported memory by the
    // next check.
    VORN_INVALID_IF(external_state_ == ExternalImageState::Released,
                    "Can't export a signal semaphore from signaled texture %s.",
                    static_cast<const TextureBase*>(this));
    VORN_INVALID_IF(imported_memory_ == VK_NULL_HANDLE,
                    "Can't export a signal semaphore from destroyed or non-external texture %s.",
                    static_cast<const TextureBase*>(this));
    VORN_INVALID_IF(desired_layout != VK_IMAGE_LAYOUT_UNDEFINED,
                    "desiredLayout (%d) was not VK_IMAGE_LAYOUT_UNDEFINED",
                    static_cast<int32_t>(desired_layout));

    external_state_ = ExternalImageState::Released;
    WGPUTextureUsageFlags last_usage = last_usages_.Get(GetTrackedAspects(), 0, 0);
    VkImageLayout layout = ToVkImageLayout(GetFormat(), last_usage);
    // A texture that was not used since its import has no layout to report, and UNDEFINED would
    // tell the importer that the contents can be dropped. GENERAL is reported instead, and the
    // submission below is needed to bring the image there.
    bool stored_undefined = layout == VK_IMAGE_LAYOUT_UNDEFINED;
    if (stored_undefined) {
        layout = VK_IMAGE_LAYOUT_GENERAL;
    }
    // An existing semaphore handle with a known layout can be handed out at once. Otherwise the
    // texture is put on the list for eager transition and the pending commands are submitted. The
    // handle is read after that, so one stored during the submission is the one returned.
    if (export_semaphore_handle_ == kNullExternalSemaphoreHandle || stored_undefined) {
        desired_export_layout_ = layout;
        device->GetPendingRecordingContext()->externalTexturesForEagerTransition.insert(this);
        MaybeError submitted = device->SubmitPendingCommands();
        if (submitted.IsError()) {
            // Nothing is handed out and the texture lives on.
            std::unique_ptr<ErrorData> error = submitted.TakeError();
            error->AppendBacktrace(__FILE__, __func__, __LINE__);
            return {std::move(error)};
        }
    }
    *released_old_layout = layout;
    *released_new_layout = layout;
    *semaphore_handle = export_semaphore_handle_;
    // The caller owns the handle now. Without the reset the destructor would close it a second
    // time.
    export_semaphore_handle_ = kNullExternalSemaphoreHandle;
    Destroy();
    return {};
}

// --- Views ---------------------------------------------------------------------------------------

ResultOrError<Ref<TextureView>> TextureView::Create(TextureBase* texture,
                                                    const WGPUTextureViewDescriptor* descriptor) {
    Ref<TextureView> view = AcquireRef(new TextureView(texture, descriptor));
    VORN_TRY(view->Initialize(descriptor));
    return view;
}

TextureView::TextureView(TextureBase* texture, const WGPUTextureViewDescriptor* descriptor)
    : TextureViewBase(texture, descriptor) {}

TextureView::~TextureView() = default;

Device* TextureView::GetVulkanDevice() const {
    return static_cast<Device*>(GetDevice());
}

MaybeError TextureView::Initialize(const WGPUTextureViewDescriptor* descriptor) {
    const auto* texture = static_cast<const Texture*>(GetTexture());
    // Copies use the image itself.
    if ((texture->GetInternalUsage() & ~(WGPUTextureUsage_CopySrc | WGPUTextureUsage_CopyDst)) ==
        0) {
        // Success with no Vulkan view: view_ stays null for textures used in copies alone, and
        // likewise for destroyed ones below. DestroyImpl tests for null for this reason.
        return {};
    }
    if (texture->IsDestroyed()) {
        return {};
    }
    Device* device = GetVulkanDevice();
    const VulkanFunctions& fn = device->GetFunctions();

    VkImageViewCreateInfo create_info = {};
    create_info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    create_info.image = texture->GetVkImage();
    switch (descriptor->dimension) {
        case WGPUTextureViewDimension_1D:
            create_info.viewType = VK_IMAGE_VIEW_TYPE_1D;
            break;
        case WGPUTextureViewDimension_2DArray:
            create_info.viewType = VK_IMAGE_VIEW_TYPE_2D_ARRAY;
            break;
        case WGPUTextureViewDimension_Cube:
            create_info.viewType = VK_IMAGE_VIEW_TYPE_CUBE;
            break;
        case WGPUTextureViewDimension_CubeArray:
            create_info.viewType = VK_IMAGE_VIEW_TYPE_CUBE_ARRAY;
            break;
        case WGPUTextureViewDimension_3D:
            create_info.viewType = VK_IMAGE_VIEW_TYPE_3D;
            break;
        default:
            create_info.viewType = VK_IMAGE_VIEW_TYPE_2D;
            break;
    }
    create_info.components = {VK_COMPONENT_SWIZZLE_R, VK_COMPONENT_SWIZZLE_G,
                              VK_COMPONENT_SWIZZLE_B, VK_COMPONENT_SWIZZLE_A};
    // The mask comes from the view's aspects and not the texture's, so a depth-only view of a
    // depth-stencil image exposes depth alone.
    create_info.subresourceRange.aspectMask = VulkanAspectMask(GetAspects());
    create_info.subresourceRange.baseMipLevel = GetBaseMipLevel();
    create_info.subresourceRange.levelCount = GetLevelCount();
    create_info.subresourceRange.baseArrayLayer = GetBaseArrayLayer();
    create_info.subresourceRange.layerCount = GetLayerCount();

    // A view of one aspect of a depth-stencil image keeps the image's format.
    const Format& texture_format = texture->GetFormat();
    // True for images that really have both aspects, which includes Stencil8 when it is emulated.
    // The view then takes the texture's format and the aspect mask alone picks the part: a stencil
    // view of Depth24PlusStencil8 keeps the packed format instead of asking for S8. For
    // depth-stencil images Vulkan demands that view and image formats are the same.
    bool depth_stencil_image =
        texture_format.HasStencil() &&
        (texture_format.HasDepth() || !device->IsToggleEnabled(Toggle::VulkanUseS8));
    create_info.format =
        ToVkFormat(device, depth_stencil_image ? texture_format.format : descriptor->format);
    // A view in a format without storage support (an sRGB view of a BGRA8 storage texture)
    // leaves the storage usage out.
    VkImageViewUsageCreateInfo usage_info = {};
    // A view inherits the usages of its image unless told otherwise, and creation is invalid if
    // the view's format does not support one of them. The narrowed set is still a subset of the
    // image's usage. The struct is chained by pointer, so it has to stay in scope for the calls
    // below.
    if ((texture->GetInternalUsage() & WGPUTextureUsage_StorageBinding) != 0 &&
        !GetFormat().supportsStorageUsage) {
        usage_info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_USAGE_CREATE_INFO;
        usage_info.usage =
            ToVkImageUsageFlags(texture->GetInternalUsage() & ~WGPUTextureUsage_StorageBinding,
                                texture_format) |
            VK_IMAGE_USAGE_TRANSFER_DST_BIT;
        create_info.pNext = &usage_info;
    }
    VORN_CHECK_VK_OOM_THEN_SUCCESS(
        fn.CreateImageView(device->GetVkDevice(), &create_info, nullptr, &view_),
        "CreateImageView");

    if (create_info.format == VK_FORMAT_B8G8R8A8_UNORM &&
        (texture->GetInternalUsage() & WGPUTextureUsage_StorageBinding) != 0) {
        // The second view differs from the first in its format alone. It is legal because
        // InitializeAsInternalTexture made such images mutable and listed RGBA8 among their view
        // formats.
        create_info.format = VK_FORMAT_R8G8B8A8_UNORM;
        VORN_CHECK_VK_OOM_THEN_SUCCESS(
            fn.CreateImageView(device->GetVkDevice(), &create_info, nullptr, &storage_view_),
            "CreateImageView for BGRA8Unorm storage");
    }
    SetLabelImpl();
    return {};
}

// The two views are independent handles, and either can be null: storage_view_ exists for BGRA8
// storage textures alone. They go through the fenced deleter because submitted commands may still
// use them, and the reset keeps them from being deleted twice.
void TextureView::DestroyImpl() {
    TextureViewBase::DestroyImpl();
    Device* device = GetVulkanDevice();
    if (view_ != VK_NULL_HANDLE) {
        device->GetFencedDeleter()->DeleteWhenUnused(view_);
        view_ = VK_NULL_HANDLE;
    }
    if (storage_view_ != VK_NULL_HANDLE) {
        device->GetFencedDeleter()->DeleteWhenUnused(storage_view_);
        storage_view_ = VK_NULL_HANDLE;
    }
}

void TextureView::SetLabelImpl() {
    SetDebugName(GetVulkanDevice(), view_, "Vorn_TextureView", GetLabel());
}

}  // namespace vorn::native::vulkan
