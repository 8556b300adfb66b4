// Tests of Vulkan textures and views on lavapipe: mappings, creation, barriers, clears, uploads.

#include "vorn/native/vulkan/texture_vk.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/commands.h"
#include "vorn/native/vorn_native.h"
#include "vorn/native/vulkan/buffer_vk.h"
#include "vorn/native/vulkan/command_recording_context_vk.h"
#include "vorn/native/vulkan/external_memory_service_vk.h"
#include "vorn/native/vulkan/utils_vk.h"
#include "vorn/native/vulkan/vulkan_functions.h"
#include "vorn/native/vulkan/vulkan_test_utils.h"

namespace vorn::native::vulkan {
namespace {

// These shorthands serve in two roles: combined with | they are the usage a texture is created
// with, and one at a time they name the state a subresource is moved into by the barrier tests.
// Internal usages such as kReadOnlyStorageTextureUsage appear only in the second role.
constexpr WGPUTextureUsageFlags kCopySrc = WGPUTextureUsage_CopySrc;
constexpr WGPUTextureUsageFlags kCopyDst = WGPUTextureUsage_CopyDst;
constexpr WGPUTextureUsageFlags kSampled = WGPUTextureUsage_TextureBinding;
constexpr WGPUTextureUsageFlags kStorage = WGPUTextureUsage_StorageBinding;
constexpr WGPUTextureUsageFlags kRender = WGPUTextureUsage_RenderAttachment;

// Fixture that owns one Vulkan device at a time. A test that needs other toggles or features calls
// Open again in its body, which drops the default device made by SetUp. Textures and views belong
// to the device that was open when they were made, and the tests release these themselves.
class TextureTest : public testing::VulkanTest {
  protected:
    // A fatal assertion in the base SetUp only returns from that function, so HasFatalFailure has
    // to be asked here; otherwise Open would go on to create a device on top of a half-made setup.
    void SetUp() override {
        VulkanTest::SetUp();
        if (!HasFatalFailure()) {
            Open({}, {});
        }
    }
    // The order is the reverse of SetUp: the queue and device references are dropped before the
    // base class takes down what they were created from.
    void TearDown() override {
        Close();
        VulkanTest::TearDown();
    }

    /// (Re)creates the device with toggles and features.
    void Open(std::vector<const char*> enabled,
              std::vector<const char*> disabled,
              std::vector<WGPUFeatureName> features = {}) {
        // Closing first lets Open be called repeatedly without leaking the previous device and
        // queue. On the first call both handles are null and Close does nothing.
        Close();
        WGPUVornTogglesDescriptor toggles = testing_utils::TogglesDescriptor(enabled, disabled);
        WGPUDeviceDescriptor descriptor = {};
        // The chain points at a local, which is enough because the descriptor is used only by the
        // CreateDevice call below.
        descriptor.nextInChain = &toggles.chain;
        descriptor.requiredFeatureCount = features.size();
        descriptor.requiredFeatures = features.data();
        // CreateDevice returns the backend object, while the matching C handle is found in
        // device_. Tests use device for internal calls and device_ for the public wgpu functions;
        // both name the same device.
        device = CreateDevice(&descriptor);
        ASSERT_NE(device, nullptr);
        queue = wgpuDeviceGetQueue(device_);
    }
    // Can be called in any state, since each handle is checked and then set to null: Open calls it
    // before creating a device and TearDown calls it at the end. The queue goes before the device
    // it came from. The plain pointer device holds no reference of its own, so it is just reset.
    void Close() {
        if (queue != nullptr) {
            wgpuQueueRelease(queue);
            queue = nullptr;
        }
        if (device_ != nullptr) {
            wgpuDeviceRelease(device_);
            device_ = nullptr;
        }
        device = nullptr;
    }

    // Defaults to a 4x4 texture with one layer and one mip. The sample count is fixed at 1, so the
    // multisampling test fills its own descriptor. Failure is not checked here: callers look at
    // IsErrorObject or TakeErrors. The returned handle carries a reference that the caller must
    // release.
    WGPUTexture MakeTexture(WGPUTextureFormat format,
                            WGPUTextureUsageFlags usage,
                            WGPUExtent3D size = {4, 4, 1},
                            uint32_t mips = 1,
                            WGPUTextureDimension dimension = WGPUTextureDimension_2D,
                            std::vector<WGPUTextureFormat> view_formats = {}) {
        WGPUTextureDescriptor descriptor = {};
        descriptor.usage = usage;
        descriptor.dimension = dimension;
        descriptor.size = size;
        descriptor.format = format;
        descriptor.mipLevelCount = mips;
        descriptor.sampleCount = 1;
        descriptor.viewFormatCount = view_formats.size();
        // The pointer refers to the by-value parameter, so it stays valid through the creation
        // call and no longer. With an empty list the count is 0 and the pointer is not meant to be
        // read.
        descriptor.viewFormats = view_formats.data();
        return wgpuDeviceCreateTexture(device_, &descriptor);
    }

    // The cast goes in two steps: the C handle is reinterpreted as the frontend base class, then
    // static_cast steps down to the Vulkan class. Neither step checks anything, so the handle must
    // come from a Vulkan device.
    static Texture* Vk(WGPUTexture texture) {
        return static_cast<Texture*>(reinterpret_cast<TextureBase*>(texture));
    }
    static TextureView* Vk(WGPUTextureView view) {
        return static_cast<TextureView*>(reinterpret_cast<TextureViewBase*>(view));
    }
    // The reference comes from the device that is open now, so it should be fetched again after a
    // call to Open rather than kept across it.
    const Format& FormatOf(WGPUTextureFormat format) const {
        return device->GetValidInternalFormat(format);
    }

    /// The uncaptured errors so far, as text.
    std::vector<std::string> TakeErrors() {
        // Error callbacks run from the device's tick.
        wgpuDeviceTick(device_);
        std::vector<std::string> messages;
        for (const auto& error : callbacks_.uncaptured) {
            messages.push_back(error.message);
        }
        // Emptying the list makes each call report only the errors since the previous one, which
        // is why tests can expect exactly one message after a failing call.
        callbacks_.uncaptured.clear();
        return messages;
    }

    /// Submits what is pending and waits for the GPU to finish it.
    void Flush() {
        // Tests record straight into the device's pending context, and nothing of that reaches the
        // GPU until this submission.
        ASSERT_FALSE(device->ConsumedError(device->SubmitPendingCommands()));
        // The wait comes before the tick so that the tick finds the submission finished and can
        // run the work that was held back until then.
        device->GetFunctions().QueueWaitIdle(device->GetVkQueue());
        wgpuDeviceTick(device_);
    }

    /// The bytes of one subresource (tightly packed rows) read back through a copy to a
    /// buffer, recorded here with the texture's own transition.
    /// `texel_bytes` are the bytes of one block of `block` x `block` texels.
    std::vector<uint8_t> ReadBack(WGPUTexture handle,
                                  uint32_t level,
                                  uint32_t layer,
                                  Aspect aspect,
                                  uint32_t texel_bytes,
                                  uint32_t block = 1) {
        Texture* texture = Vk(handle);
        // Compressed levels are stored in whole blocks, so their size is taken from the physical
        // extent, which is rounded up to blocks. Level 1 of a 16x16 BC1 texture is 8x8 texels, so
        // 2 x 2 blocks of 8 bytes make 32 bytes.
        WGPUExtent3D size =
            block == 1 ? texture->GetMipLevelSize(level) : texture->GetMipLevelPhysicalSize(level);
        uint64_t bytes = uint64_t{size.width / block} * (size.height / block) *
                         size.depthOrArrayLayers * texel_bytes;
        WGPUBufferDescriptor buffer_descriptor = {};
        // Rounds up to a multiple of 4, which WebGPU requires of mapped ranges: 18 bytes would
        // become (18 + 3) & ~3 = 20. The returned vector keeps the unrounded length, so padding
        // never reaches the comparison.
        buffer_descriptor.size = (bytes + 3) & ~uint64_t{3};
        buffer_descriptor.usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst;
        WGPUBuffer buffer_handle = wgpuDeviceCreateBuffer(device_, &buffer_descriptor);
        auto* buffer = static_cast<Buffer*>(reinterpret_cast<BufferBase*>(buffer_handle));

        CommandRecordingContext* context = device->GetPendingRecordingContext();
        // The copy writes the whole buffer: it needs no clear before mapping.
        buffer->EnsureDataInitializedAsDestination(context, 0, buffer_descriptor.size);
        // This moves the subresource into the copy source usage, whose layout is
        // VK_IMAGE_LAYOUT_GENERAL in this backend. The copy command below names that same layout,
        // so the two must change together. No lazy clear happens on this path, so tests see the
        // memory as it really is.
        texture->RecordUsageTransition(context, kCopySrc,
                                       SubresourceRange::SingleMipAndLayer(level, layer, aspect));
        buffer->RecordUsageTransition(context, WGPUBufferUsage_CopyDst);
        // The row length and image height stay zero, which Vulkan reads as tightly packed. That is
        // what makes the result free of row padding and lets tests index it as y * width + x.
        VkBufferImageCopy region = {};
        // A buffer copy takes a single aspect of a depth-stencil image, so depth and stencil are
        // read back in separate calls.
        region.imageSubresource = {VulkanAspectMask(aspect), level, layer, 1};
        // The extent is the logical size, even for compressed formats. Vulkan accepts an extent
        // that is not a multiple of the block size when it ends at the edge of the level.
        WGPUExtent3D texels = texture->GetMipLevelSize(level);
        region.imageExtent = {texels.width, texels.height, texels.depthOrArrayLayers};
        device->GetFunctions().CmdCopyImageToBuffer(context->commandBuffer, texture->GetVkImage(),
                                                    VK_IMAGE_LAYOUT_GENERAL, buffer->GetHandle(), 1,
                                                    &region);
        // The copy must be submitted and finished before the buffer is mapped, since it is still
        // only recorded at this point.
        Flush();

        // The callback gets the address of this local through userdata, so the function has to
        // stay in scope until the callback has run; TickUntil below drives the device for that.
        bool done = false;
        wgpuBufferMapAsync(
            buffer_handle, WGPUMapMode_Read, 0, buffer_descriptor.size,
            [](WGPUBufferMapAsyncStatus, void* userdata) { *static_cast<bool*>(userdata) = true; },
            &done);
        testing::TickUntil(device_, done);
        EXPECT_TRUE(done);
        // Zero-filled at the unpadded size. If the mapped range comes back null the copy is
        // skipped and the zeros are returned.
        std::vector<uint8_t> data(bytes);
        const void* mapped =
            wgpuBufferGetConstMappedRange(buffer_handle, 0, buffer_descriptor.size);
        if (mapped != nullptr) {
            std::memcpy(data.data(), mapped, bytes);
        }
        wgpuBufferUnmap(buffer_handle);
        wgpuBufferRelease(buffer_handle);
        return data;
    }

    // Borrowed pointer to the object behind device_; it is null whenever no device is open.
    Device* device = nullptr;
    // Holds its own reference from wgpuDeviceGetQueue, which Close gives back.
    WGPUQueue queue = nullptr;
};

// --- Mappings ------------------------------------------------------------------------------------

TEST_F(TextureTest, FormatsMapToTheirVulkanFormats) {
    // The table is a pure mapping check: the default device has no compression features enabled,
    // yet ToVkFormat must answer for BC, ETC2, EAC and ASTC formats too. Depth24Plus and
    // Depth32Float share one Vulkan format. Packed Vulkan names list channels from the highest bit
    // down, so RGB10A2 becomes A2B10G10R10. Stencil8 and Depth24PlusStencil8 are left to the next
    // test because they depend on toggles.
    struct Case {
        WGPUTextureFormat format;
        VkFormat expected;
    };
    const Case cases[] = {
        {WGPUTextureFormat_R8Unorm, VK_FORMAT_R8_UNORM},
        {WGPUTextureFormat_RG16Float, VK_FORMAT_R16G16_SFLOAT},
        {WGPUTextureFormat_RGBA8UnormSrgb, VK_FORMAT_R8G8B8A8_SRGB},
        {WGPUTextureFormat_BGRA8Unorm, VK_FORMAT_B8G8R8A8_UNORM},
        {WGPUTextureFormat_RGB10A2Uint, VK_FORMAT_A2B10G10R10_UINT_PACK32},
        {WGPUTextureFormat_RG11B10Ufloat, VK_FORMAT_B10G11R11_UFLOAT_PACK32},
        {WGPUTextureFormat_RGB9E5Ufloat, VK_FORMAT_E5B9G9R9_UFLOAT_PACK32},
        {WGPUTextureFormat_RGBA32Sint, VK_FORMAT_R32G32B32A32_SINT},
        {WGPUTextureFormat_Depth16Unorm, VK_FORMAT_D16_UNORM},
        {WGPUTextureFormat_Depth24Plus, VK_FORMAT_D32_SFLOAT},
        {WGPUTextureFormat_Depth32Float, VK_FORMAT_D32_SFLOAT},
        {WGPUTextureFormat_Depth32FloatStencil8, VK_FORMAT_D32_SFLOAT_S8_UINT},
        {WGPUTextureFormat_BC1RGBAUnorm, VK_FORMAT_BC1_RGBA_UNORM_BLOCK},
        {WGPUTextureFormat_BC7RGBAUnormSrgb, VK_FORMAT_BC7_SRGB_BLOCK},
        {WGPUTextureFormat_ETC2RGB8Unorm, VK_FORMAT_ETC2_R8G8B8_UNORM_BLOCK},
        {WGPUTextureFormat_EACRG11Snorm, VK_FORMAT_EAC_R11G11_SNORM_BLOCK},
        {WGPUTextureFormat_ASTC4x4Unorm, VK_FORMAT_ASTC_4x4_UNORM_BLOCK},
        {WGPUTextureFormat_ASTC10x6UnormSrgb, VK_FORMAT_ASTC_10x6_SRGB_BLOCK},
        {WGPUTextureFormat_ASTC12x12UnormSrgb, VK_FORMAT_ASTC_12x12_SRGB_BLOCK},
        {WGPUTextureFormat_R16Unorm, VK_FORMAT_R16_UNORM},
        {WGPUTextureFormat_RGBA16Snorm, VK_FORMAT_R16G16B16A16_SNORM},
        {WGPUTextureFormat_R8BG8Biplanar420Unorm, VK_FORMAT_G8_B8R8_2PLANE_420_UNORM},
        {WGPUTextureFormat_R10X6BG10X6Biplanar420Unorm,
         VK_FORMAT_G10X6_B10X6R10X6_2PLANE_420_UNORM_3PACK16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(ToVkFormat(device, c.format), c.expected);
    }
}

// Runs the four combinations of the two toggles, with a new device for each. The d32s8 toggle
// picks the combined format. The s8 toggle decides whether Stencil8 gets a pure stencil image;
// when it is off, Stencil8 falls back to whatever combined format the first toggle picked.
// Depth32FloatStencil8 is the same in all four.
TEST_F(TextureTest, StencilFormatsFollowTheToggles) {
    struct Case {
        bool d32s8;
        bool s8;
        VkFormat depth24_stencil8;
        VkFormat stencil8;
    };
    const Case cases[] = {
        {true, true, VK_FORMAT_D32_SFLOAT_S8_UINT, VK_FORMAT_S8_UINT},
        {true, false, VK_FORMAT_D32_SFLOAT_S8_UINT, VK_FORMAT_D32_SFLOAT_S8_UINT},
        {false, true, VK_FORMAT_D24_UNORM_S8_UINT, VK_FORMAT_S8_UINT},
        {false, false, VK_FORMAT_D24_UNORM_S8_UINT, VK_FORMAT_D24_UNORM_S8_UINT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "d32s8 " << c.d32s8 << " s8 " << c.s8);
        // Both toggles are always named, in one list or the other, so no case depends on a default
        // value.
        std::vector<const char*> on;
        std::vector<const char*> off;
        (c.d32s8 ? on : off).push_back("vulkan_use_d32s8");
        (c.s8 ? on : off).push_back("vulkan_use_s8");
        Open(on, off);
        // The adapter may force a toggle for a format the driver lacks.
        if (device->IsToggleEnabled(Toggle::VulkanUseD32S8) != c.d32s8 ||
            device->IsToggleEnabled(Toggle::VulkanUseS8) != c.s8) {
            // When the device ended up with other toggle values, the row no longer describes it,
            // so the combination is passed over instead of being compared with the wrong formats.
            continue;
        }
        EXPECT_EQ(ToVkFormat(device, WGPUTextureFormat_Depth24PlusStencil8), c.depth24_stencil8);
        EXPECT_EQ(ToVkFormat(device, WGPUTextureFormat_Stencil8), c.stencil8);
        EXPECT_EQ(ToVkFormat(device, WGPUTextureFormat_Depth32FloatStencil8),
                  VK_FORMAT_D32_SFLOAT_S8_UINT);
        // And the images of both can be created and cleared.
        for (WGPUTextureFormat format :
             {WGPUTextureFormat_Depth24PlusStencil8, WGPUTextureFormat_Stencil8}) {
            WGPUTexture texture = MakeTexture(format, kSampled | kRender | kCopySrc);
            ASSERT_NE(texture, nullptr);
            // Tracking has to follow the real image, not the WebGPU format. With s8 on, a Stencil8
            // image has a stencil aspect alone; with it off, the image behind Stencil8 also has
            // depth, and its state is kept for both aspects together.
            EXPECT_EQ(Vk(texture)->GetTrackedAspects(), format == WGPUTextureFormat_Stencil8 && c.s8
                                                            ? Aspect::Stencil
                                                            : Aspect::CombinedDepthStencil);
            CommandRecordingContext* context = device->GetPendingRecordingContext();
            ASSERT_FALSE(device->ConsumedError(Vk(texture)->ClearTexture(
                context, Vk(texture)->GetAllSubresources(), ClearValue::NonZero)));
            Flush();
            wgpuTextureRelease(texture);
        }
        // Checked inside the loop, while the device that made these textures is still open, so
        // that an error is traced to its own toggle combination.
        EXPECT_TRUE(TakeErrors().empty());
    }
}

// The answer depends on the format as well as the usage: kRender gives a colour attachment bit for
// RGBA8Unorm and a depth-stencil bit for Depth32Float. The expected values are wrapped in
// VkImageUsageFlags so both sides of the comparison have the flags type and not the enum type.
TEST_F(TextureTest, UsagesMapToImageUsages) {
    const Format& color = FormatOf(WGPUTextureFormat_RGBA8Unorm);
    const Format& depth = FormatOf(WGPUTextureFormat_Depth32Float);
    EXPECT_EQ(ToVkImageUsageFlags(kCopySrc | kCopyDst, color),
              VkImageUsageFlags{VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT});
    EXPECT_EQ(ToVkImageUsageFlags(kSampled | kStorage | kRender, color),
              VkImageUsageFlags{VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT |
                                VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT});
    // Sampled depth is read in the read-only attachment layout, which needs the attachment usage.
    EXPECT_EQ(ToVkImageUsageFlags(kSampled, depth),
              VkImageUsageFlags{VK_IMAGE_USAGE_SAMPLED_BIT |
                                VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT});
    EXPECT_EQ(ToVkImageUsageFlags(kRender, depth),
              VkImageUsageFlags{VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT});
    // These three are usages that ask for no image usage bit of their own, so even their
    // combination must yield zero.
    EXPECT_EQ(ToVkImageUsageFlags(WGPUTextureUsage_TransientAttachment |
                                      kReadOnlyStorageTextureUsage | kPresentTextureUsage,
                                  color),
              VkImageUsageFlags{0});
}

// One usage is translated by three functions that must agree, because a barrier is built from all
// three results. A layout that does not match its access mask or stages would give a barrier that
// Vulkan rejects or that synchronises the wrong work.
TEST_F(TextureTest, UsagesMapToLayoutsAccessesAndStages) {
    const Format& color = FormatOf(WGPUTextureFormat_RGBA8Unorm);
    const Format& depth = FormatOf(WGPUTextureFormat_Depth24PlusStencil8);
    constexpr VkPipelineStageFlags kShaders = 0x888;
    constexpr VkPipelineStageFlags kFragmentCompute = 0x880;
    constexpr VkPipelineStageFlags kTests = 0x300;
    // The format is part of a case because the same usage can need another layout: sampling a
    // colour texture uses SHADER_READ_ONLY_OPTIMAL, while sampling a depth texture uses
    // DEPTH_STENCIL_READ_ONLY_OPTIMAL.
    struct Case {
        WGPUTextureUsageFlags usage;
        const Format* format;
        VkImageLayout layout;
        VkAccessFlags access;
        VkPipelineStageFlags stages;
    };
    // The first row is the state of a texture never used before: undefined layout, no access to
    // wait for and the top of the pipe as stage. Writable storage is limited to the
    // kFragmentCompute stages, while read-only storage and sampling use the wider kShaders. For
    // depth that is both sampled and a read-only attachment, the stages are the union kShaders |
    // kTests while the layout is the one both usages share.
    const Case cases[] = {
        {0, &color, VK_IMAGE_LAYOUT_UNDEFINED, 0, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT},
        {kCopySrc, &color, VK_IMAGE_LAYOUT_GENERAL, VK_ACCESS_TRANSFER_READ_BIT,
         VK_PIPELINE_STAGE_TRANSFER_BIT},
        {kCopyDst, &color, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
         VK_PIPELINE_STAGE_TRANSFER_BIT},
        {kSampled, &color, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_SHADER_READ_BIT,
         kShaders},
        {kSampled, &depth, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL,
         VK_ACCESS_SHADER_READ_BIT, kShaders},
        {kStorage, &color, VK_IMAGE_LAYOUT_GENERAL,
         VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT, kFragmentCompute},
        {kWriteOnlyStorageTextureUsage, &color, VK_IMAGE_LAYOUT_GENERAL, VK_ACCESS_SHADER_WRITE_BIT,
         kFragmentCompute},
        {kReadOnlyStorageTextureUsage, &color, VK_IMAGE_LAYOUT_GENERAL, VK_ACCESS_SHADER_READ_BIT,
         kShaders},
        {kRender, &color, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, 0x180,
         VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT},
        {kRender, &depth, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, 0x600, kTests},
        {kReadOnlyRenderAttachment, &depth, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL,
         VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT, kTests},
        {kSampled | kReadOnlyRenderAttachment, &depth,
         VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL, 0x220, kShaders | kTests},
        {kPresentTextureUsage, &color, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, 0,
         VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT},
        // Reads of a colour texture through two kinds of binding share the general layout.
        {kSampled | kReadOnlyStorageTextureUsage, &color, VK_IMAGE_LAYOUT_GENERAL,
         VK_ACCESS_SHADER_READ_BIT, kShaders},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "usage 0x" << std::hex << c.usage << " format " << c.format->format);
        EXPECT_EQ(ToVkImageLayout(*c.format, c.usage), c.layout);
        EXPECT_EQ(ToVkAccessFlags(c.usage, *c.format), c.access);
        EXPECT_EQ(ToVkPipelineStageFlags(c.usage, *c.format), c.stages);
    }
    EXPECT_EQ(ToVkSampleCount(1), VK_SAMPLE_COUNT_1_BIT);
    EXPECT_EQ(ToVkSampleCount(4), VK_SAMPLE_COUNT_4_BIT);
}

// The expected answers are taken from the driver's own report for the same format, type, tiling
// and usage, so the test does not depend on which sample counts the device offers.
TEST_F(TextureTest, SampleCountSupportComesFromTheDriver) {
    VkImageCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = VK_FORMAT_R8G8B8A8_UNORM;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    VkImageFormatProperties properties = {};
    ASSERT_EQ(device->GetFunctions().GetPhysicalDeviceImageFormatProperties(
                  physical_device_->GetVkPhysicalDevice(), info.format, info.imageType, info.tiling,
                  info.usage, 0, &properties),
              VK_SUCCESS);
    // The sample counts come back as a bit mask, so testing one bit gives the expected answer for
    // a supported and an unsupported count alike. The query above does not look at info.samples;
    // SupportsSampleCount does, so it is set in each round.
    for (VkSampleCountFlagBits samples :
         {VK_SAMPLE_COUNT_1_BIT, VK_SAMPLE_COUNT_4_BIT, VK_SAMPLE_COUNT_64_BIT}) {
        SCOPED_TRACE(samples);
        info.samples = samples;
        EXPECT_EQ(SupportsSampleCount(device, info), (properties.sampleCounts & samples) != 0);
    }
}

// Checks the arithmetic that turns a WebGPU copy, given in bytes and rows of blocks, into a Vulkan
// region, given in texels. Nothing is recorded or run. The BC feature is needed so that the
// compressed texture can be created at all.
TEST_F(TextureTest, CopyRegionsCountBlocksAndClampToTheLevel) {
    Open({}, {}, {WGPUFeatureName_TextureCompressionBC});
    EXPECT_EQ(VulkanAspectMask(Aspect::None), 0u);
    EXPECT_EQ(VulkanAspectMask(Aspect::Plane0 | Aspect::Plane1),
              VkImageAspectFlags{VK_IMAGE_ASPECT_PLANE_0_BIT | VK_IMAGE_ASPECT_PLANE_1_BIT});
    EXPECT_EQ(VulkanAspectMask(Aspect::CombinedDepthStencil),
              VkImageAspectFlags{VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT});

    // Level 3 of a 16x16 BC1 texture is 2x2 texels in one 4x4 block.
    WGPUTexture bc1 =
        MakeTexture(WGPUTextureFormat_BC1RGBAUnorm, kSampled | kCopyDst, {16, 16, 6}, 4);
    TextureCopy copy;
    copy.texture = Vk(bc1);
    copy.mipLevel = 3;
    copy.origin = {0, 0, 3};
    copy.aspect = Aspect::Color;
    WGPUTextureDataLayout layout = {};
    layout.offset = 512;
    layout.bytesPerRow = 256;
    layout.rowsPerImage = 2;
    // The copy size of 4x4 is one whole block, but level 3 has only 2x2 texels, so the extent is
    // clamped to 2x2. For a 2D texture the third dimension counts layers: origin z of 3 becomes
    // the base layer and a depth of 3 the layer count, while the extent's depth stays 1.
    VkBufferImageCopy region = ComputeBufferImageCopyRegion(layout, copy, {4, 4, 3});
    EXPECT_EQ(region.bufferOffset, 512u);
    EXPECT_EQ(region.bufferRowLength, 128u);  // 256 bytes of 8-byte blocks, 4 texels each
    // rowsPerImage counts rows of blocks, so 2 rows of 4 texels each give a height of 8.
    EXPECT_EQ(region.bufferImageHeight, 8u);
    EXPECT_EQ(region.imageExtent.width, 2u);
    EXPECT_EQ(region.imageExtent.height, 2u);
    EXPECT_EQ(region.imageExtent.depth, 1u);
    EXPECT_EQ(region.imageSubresource.baseArrayLayer, 3u);
    EXPECT_EQ(region.imageSubresource.layerCount, 3u);
    EXPECT_EQ(region.imageSubresource.mipLevel, 3u);

    // 3D copies take their depth from the copy size and always one layer.
    WGPUTexture volume = MakeTexture(WGPUTextureFormat_R8Unorm, kSampled | kCopyDst, {8, 8, 8}, 1,
                                     WGPUTextureDimension_3D);
    // The same copy object is reused, so the mip level and origin from the BC1 case must be
    // replaced. Its aspect is still Color, which suits R8Unorm too.
    copy.texture = Vk(volume);
    copy.mipLevel = 0;
    copy.origin = {1, 2, 3};
    BufferCopy buffer_copy;
    buffer_copy.bytesPerRow = 256;
    buffer_copy.rowsPerImage = 4;
    region = ComputeBufferImageCopyRegion(buffer_copy, copy, {4, 4, 5});
    // One-byte texels in 1x1 blocks make the row length equal to the byte count, 256.
    EXPECT_EQ(region.bufferRowLength, 256u);
    // For a 3D texture the origin's z is a real offset into the image and not a layer. Here 3 + 5
    // = 8 reaches exactly the far side of the volume, and the layer fields stay at 0 and 1.
    EXPECT_EQ(region.imageOffset.z, 3);
    EXPECT_EQ(region.imageExtent.depth, 5u);
    EXPECT_EQ(region.imageSubresource.baseArrayLayer, 0u);
    EXPECT_EQ(region.imageSubresource.layerCount, 1u);
    // The copy object lives until the end of the test, so it lets go of the volume before the
    // handles are released.
    copy.texture = nullptr;
    wgpuTextureRelease(bc1);
    wgpuTextureRelease(volume);
}

// --- Creation ------------------------------------------------------------------------------------

TEST_F(TextureTest, TexturesOfEveryFormatClassAreCreatedAndCleared) {
    // BC1 and BC7 rows below need the compression feature; the other rows would work on the
    // default device.
    Open({}, {}, {WGPUFeatureName_TextureCompressionBC});
    struct Case {
        WGPUTextureFormat format;
        WGPUTextureUsageFlags usage;
        WGPUTextureDimension dimension;
        WGPUExtent3D size;
        uint32_t mips;
    };
    // The rows mix dimensions, integer, float, packed, depth and block formats, and mip chains up
    // to the full 5 levels of a 16x16 image. Several ask for no copy or attachment usage that
    // would fit a clear, such as RG32Sint with storage and copy source, so ClearTexture has to
    // work whatever the user requested. The third size number is layers for 2D and depth for 3D.
    const Case cases[] = {
        {WGPUTextureFormat_RGBA8Unorm,
         kSampled | kStorage | kRender | kCopySrc | kCopyDst,
         WGPUTextureDimension_2D,
         {16, 16, 3},
         5},
        {WGPUTextureFormat_R8Uint, kSampled | kCopyDst, WGPUTextureDimension_1D, {64, 1, 1}, 1},
        {WGPUTextureFormat_RGBA16Float, kSampled | kStorage, WGPUTextureDimension_3D, {8, 8, 4}, 4},
        {WGPUTextureFormat_RG32Sint, kStorage | kCopySrc, WGPUTextureDimension_2D, {8, 4, 1}, 1},
        {WGPUTextureFormat_RGB10A2Unorm, kRender, WGPUTextureDimension_2D, {8, 8, 1}, 2},
        {WGPUTextureFormat_Depth16Unorm, kSampled | kRender, WGPUTextureDimension_2D, {8, 8, 2}, 2},
        {WGPUTextureFormat_Depth32Float, kRender | kCopySrc, WGPUTextureDimension_2D, {8, 8, 1}, 1},
        {WGPUTextureFormat_Depth24PlusStencil8,
         kSampled | kRender,
         WGPUTextureDimension_2D,
         {8, 8, 6},
         3},
        {WGPUTextureFormat_BC1RGBAUnorm,
         kSampled | kCopyDst,
         WGPUTextureDimension_2D,
         {16, 16, 2},
         3},
        {WGPUTextureFormat_BC7RGBAUnormSrgb,
         kSampled | kCopySrc,
         WGPUTextureDimension_2D,
         {12, 8, 1},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        WGPUTexture texture = MakeTexture(c.format, c.usage, c.size, c.mips, c.dimension);
        ASSERT_NE(texture, nullptr);
        // This has to stop the test before Vk is used on the handle, since an error object has no
        // Vulkan image to look at. The message prints what the device reported.
        ASSERT_FALSE(IsErrorObject(texture)) << ::testing::PrintToString(TakeErrors());
        EXPECT_NE(Vk(texture)->GetVkImage(), VK_NULL_HANDLE);
        // Clearing every subresource both ways exercises both the clear commands and the
        // staging path of compressed formats; the validation layer checks every region.
        CommandRecordingContext* context = device->GetPendingRecordingContext();
        // The range spans all aspects, layers and mips, so one call covers a case completely.
        SubresourceRange all = Vk(texture)->GetAllSubresources();
        ASSERT_FALSE(
            device->ConsumedError(Vk(texture)->ClearTexture(context, all, ClearValue::NonZero)));
        // A nonzero clear writes a test pattern and does not count as initialisation, so a later
        // first use would still zero the texture. The zero clear that follows is the one that
        // marks the range. The order matters: after a zero clear this check could not tell whether
        // the nonzero one had touched the flag.
        EXPECT_FALSE(Vk(texture)->IsSubresourceContentInitialized(all));
        ASSERT_FALSE(
            device->ConsumedError(Vk(texture)->ClearTexture(context, all, ClearValue::Zero)));
        EXPECT_TRUE(Vk(texture)->IsSubresourceContentInitialized(all));
        Flush();
        wgpuTextureRelease(texture);
    }
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(TextureTest, MultisampledTexturesAreCreatedViewedAndCleared) {
    for (WGPUTextureFormat format :
         {WGPUTextureFormat_RGBA8Unorm, WGPUTextureFormat_Depth24PlusStencil8}) {
        SCOPED_TRACE(format);
        // Written out in full because MakeTexture always uses one sample. Only the colour format
        // also asks for sampling.
        WGPUTextureDescriptor descriptor = {};
        descriptor.usage = kRender | (format == WGPUTextureFormat_RGBA8Unorm ? kSampled : 0);
        descriptor.dimension = WGPUTextureDimension_2D;
        descriptor.size = {8, 8, 1};
        descriptor.format = format;
        descriptor.mipLevelCount = 1;
        descriptor.sampleCount = 4;
        WGPUTexture handle = wgpuDeviceCreateTexture(device_, &descriptor);
        ASSERT_FALSE(IsErrorObject(handle)) << ::testing::PrintToString(TakeErrors());
        // A null descriptor asks for the default view, covering the whole texture in its own
        // format.
        WGPUTextureView view = wgpuTextureCreateView(handle, nullptr);
        EXPECT_NE(Vk(view)->GetVkImageView(), VK_NULL_HANDLE);
        ASSERT_FALSE(device->ConsumedError(
            Vk(handle)->ClearTexture(device->GetPendingRecordingContext(),
                                     Vk(handle)->GetAllSubresources(), ClearValue::Zero)));
        Flush();
        wgpuTextureViewRelease(view);
        wgpuTextureRelease(handle);
    }
    // Comparing with an empty list, rather than testing for emptiness, makes a failure print the
    // messages themselves.
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
}

TEST_F(TextureTest, SquareTexturesOfSixLayersAcceptCubeViews) {
    // Vulkan allows cube views only on images created with the cube-compatible flag, so the
    // backend has to decide this from the size when the texture is made, before any view is asked
    // for. Twelve layers are enough for two cubes.
    WGPUTexture square = MakeTexture(WGPUTextureFormat_RGBA8Unorm, kSampled, {8, 8, 12});
    for (WGPUTextureViewDimension dimension :
         {WGPUTextureViewDimension_Cube, WGPUTextureViewDimension_CubeArray}) {
        SCOPED_TRACE(dimension);
        WGPUTextureViewDescriptor descriptor = {};
        descriptor.dimension = dimension;
        // A cube view takes exactly 6 layers and a cube array a multiple of 6, here 12 for two
        // cubes. The base layer stays 0 from the zeroed descriptor.
        descriptor.arrayLayerCount = dimension == WGPUTextureViewDimension_Cube ? 6 : 12;
        descriptor.mipLevelCount = WGPU_MIP_LEVEL_COUNT_UNDEFINED;
        WGPUTextureView view = wgpuTextureCreateView(square, &descriptor);
        EXPECT_NE(Vk(view)->GetVkImageView(), VK_NULL_HANDLE);
        wgpuTextureViewRelease(view);
    }
    wgpuTextureRelease(square);
    // Cube views of images that are not cube-compatible fail Vulkan's validation, so the rest
    // is checked by creating the images only.
    WGPUTexture oblong = MakeTexture(WGPUTextureFormat_RGBA8Unorm, kSampled, {8, 4, 6});
    WGPUTexture deep =
        MakeTexture(WGPUTextureFormat_RGBA8Unorm, kSampled, {8, 8, 8}, 1, WGPUTextureDimension_3D);
    EXPECT_FALSE(IsErrorObject(oblong));
    EXPECT_FALSE(IsErrorObject(deep));
    wgpuTextureRelease(oblong);
    wgpuTextureRelease(deep);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(TextureTest, DestroyedTexturesAndSwapChainImagesReleaseWhatTheyOwn) {
    // Destroying and releasing are separate steps: wgpuTextureDestroy gives up the Vulkan image at
    // once, while the handle stays usable for calls until its reference is released at the end.
    WGPUTexture texture = MakeTexture(WGPUTextureFormat_RGBA8Unorm, kSampled);
    wgpuTextureDestroy(texture);
    EXPECT_EQ(Vk(texture)->GetVkImage(), VK_NULL_HANDLE);
    // A view of a destroyed texture has no Vulkan view.
    WGPUTextureView view = wgpuTextureCreateView(texture, nullptr);
    EXPECT_EQ(Vk(view)->GetVkImageView(), VK_NULL_HANDLE);
    wgpuTextureViewRelease(view);
    wgpuTextureRelease(texture);

    // A swap-chain texture wraps an image it does not own: here one of the test's own, which
    // must outlive the texture's destruction.
    VkImageCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = VK_FORMAT_B8G8R8A8_UNORM;
    info.extent = {4, 4, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    VkImage image = VK_NULL_HANDLE;
    const VulkanFunctions& fn = device->GetFunctions();
    // The image never gets memory bound. That is enough here, because the texture wrapping it is
    // created and destroyed without any command using the image.
    ASSERT_EQ(fn.CreateImage(device->GetVkDevice(), &info, nullptr, &image), VK_SUCCESS);
    WGPUTextureDescriptor descriptor = {};
    descriptor.usage = kRender;
    descriptor.dimension = WGPUTextureDimension_2D;
    descriptor.size = {4, 4, 1};
    descriptor.format = WGPUTextureFormat_BGRA8Unorm;
    descriptor.mipLevelCount = 1;
    descriptor.sampleCount = 1;
    Ref<Texture> wrapped = Texture::CreateForSwapChainImage(device, &descriptor, image);
    EXPECT_EQ(wrapped->GetVkImage(), image);
    // The wrapped image has not been used yet, so the layout to present from is still undefined.
    EXPECT_EQ(wrapped->GetLayoutForPresent(), VK_IMAGE_LAYOUT_UNDEFINED);
    // APIDestroy ends the texture's use of the image, and setting the Ref to null then drops the
    // reference held here. Neither may destroy the image itself.
    wrapped->APIDestroy();
    wrapped = nullptr;
    // Two rounds of submit, wait and tick give any deletion that was put off until the GPU is done
    // the time to happen. A mistaken destruction of the image would thus come before the test's
    // own call below.
    Flush();
    Flush();
    // Still alive: destroying it now is the test's own business, and the layer would report a
    // double destruction.
    fn.DestroyImage(device->GetVkDevice(), image, nullptr);
}

// --- Barriers ------------------------------------------------------------------------------------

TEST_F(TextureTest, TransitionsMakeOneBarrierPerUniformPiece) {
    // Four layers of three mips, so that state can be split along both axes. Barriers are
    // collected in a vector here and never recorded, which lets the test look at them one by one.
    WGPUTexture handle =
        MakeTexture(WGPUTextureFormat_RGBA8Unorm, kSampled | kCopyDst, {8, 8, 4}, 3);
    Texture* texture = Vk(handle);
    SubresourceRange all = texture->GetAllSubresources();
    std::vector<VkImageMemoryBarrier> barriers;
    VkPipelineStageFlags source = 0;
    VkPipelineStageFlags destination = 0;

    // The call has two effects: it appends the barriers needed to reach the new usage, and it
    // stores that usage as the tracked state. Each later step of the test therefore starts from
    // what the previous call left behind.
    texture->CollectUsageBarriers(kCopyDst, all, &barriers, &source, &destination);
    // All subresources of a new texture share the same unused state, so a single barrier spans the
    // 4 layers and 3 mips.
    ASSERT_EQ(barriers.size(), 1u);
    EXPECT_EQ(barriers[0].oldLayout, VK_IMAGE_LAYOUT_UNDEFINED);
    EXPECT_EQ(barriers[0].newLayout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    EXPECT_EQ(barriers[0].subresourceRange.layerCount, 4u);
    EXPECT_EQ(barriers[0].subresourceRange.levelCount, 3u);
    EXPECT_EQ(source, VkPipelineStageFlags{VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT});
    EXPECT_EQ(destination, VkPipelineStageFlags{VK_PIPELINE_STAGE_TRANSFER_BIT});

    // Results are appended to the vector, so it is emptied between steps to keep the counts and
    // indexes about one step.
    barriers.clear();
    // Moving only mip 1 of layer 2 breaks the uniform state: that subresource is now sampled while
    // the other eleven are still copy destinations.
    texture->CollectUsageBarriers(kSampled,
                                  SubresourceRange::SingleMipAndLayer(1, 2, Aspect::Color),
                                  &barriers, &source, &destination);
    ASSERT_EQ(barriers.size(), 1u);
    EXPECT_EQ(barriers[0].subresourceRange.baseArrayLayer, 2u);
    EXPECT_EQ(barriers[0].subresourceRange.baseMipLevel, 1u);

    barriers.clear();
    texture->CollectUsageBarriers(kSampled, all, &barriers, &source, &destination);
    // Layers 0, 1 and 3 whole, then layer 2 without its mip 1, which was already sampled.
    ASSERT_EQ(barriers.size(), 5u);
    struct Piece {
        uint32_t layer;
        uint32_t level;
        uint32_t levels;
    };
    // The pieces come in order of layer, then mip. Layers 0 and 1 have the same state but still
    // get a barrier each, since a piece does not span layers once the texture is no longer
    // uniform.
    const Piece expected[] = {{0, 0, 3}, {1, 0, 3}, {2, 0, 1}, {2, 2, 1}, {3, 0, 3}};
    // The assertion on the count above keeps the index within the expected table.
    for (size_t i = 0; i < barriers.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(barriers[i].subresourceRange.baseArrayLayer, expected[i].layer);
        EXPECT_EQ(barriers[i].subresourceRange.layerCount, 1u);
        EXPECT_EQ(barriers[i].subresourceRange.baseMipLevel, expected[i].level);
        EXPECT_EQ(barriers[i].subresourceRange.levelCount, expected[i].levels);
        EXPECT_EQ(barriers[i].oldLayout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        EXPECT_EQ(barriers[i].newLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    }

    // Reads after the same reads need nothing; writes after writes always do.
    barriers.clear();
    texture->CollectUsageBarriers(kSampled, all, &barriers, &source, &destination);
    EXPECT_TRUE(barriers.empty());
    // The first call leaves the sampled state and the second repeats the same write, giving one
    // barrier each. The second changes no layout, yet it is needed: two writes in a row have to be
    // ordered, so its source access is the earlier transfer write.
    texture->CollectUsageBarriers(kCopyDst, all, &barriers, &source, &destination);
    texture->CollectUsageBarriers(kCopyDst, all, &barriers, &source, &destination);
    ASSERT_EQ(barriers.size(), 2u);
    EXPECT_EQ(barriers[1].oldLayout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    EXPECT_EQ(barriers[1].srcAccessMask, VkAccessFlags{VK_ACCESS_TRANSFER_WRITE_BIT});
    wgpuTextureRelease(handle);
}

TEST_F(TextureTest, RecordedTransitionsBetweenUsagesPassValidation) {
    // Each step's barrier runs on the GPU: the layer's synchronisation validation sees them all.
    WGPUTexture handle =
        MakeTexture(WGPUTextureFormat_RGBA8Unorm,
                    kSampled | kStorage | kRender | kCopySrc | kCopyDst, {8, 8, 2}, 2);
    Texture* texture = Vk(handle);
    // Neighbouring steps always differ, so each transition has to produce a real barrier. The list
    // goes through reads after writes, writes after reads and changes between kinds of reads.
    const WGPUTextureUsageFlags steps[] = {kCopyDst,
                                           kSampled,
                                           kStorage,
                                           kReadOnlyStorageTextureUsage,
                                           kRender,
                                           kCopySrc,
                                           kWriteOnlyStorageTextureUsage,
                                           kCopyDst};
    CommandRecordingContext* context = device->GetPendingRecordingContext();
    for (WGPUTextureUsageFlags usage : steps) {
        texture->RecordUsageTransition(context, usage, texture->GetAllSubresources());
        // The arguments after the aspect are the layer and then the mip. The last subresource is
        // looked at, so a transition that covered only the first would be noticed.
        EXPECT_EQ(texture->GetLastUsageForTesting(Aspect::Color, 1, 1), usage);
    }
    // These steps leave the texture in a mixed state: layer 1 of mip 0 is left in the state of its
    // clear, layer 0 of mip 1 is sampled and the other two are still copy destinations. The last
    // transition must then bring all of them to copy source from different starting points.
    ASSERT_FALSE(device->ConsumedError(texture->ClearTexture(
        context, SubresourceRange::SingleMipAndLayer(0, 1, Aspect::Color), ClearValue::NonZero)));
    texture->RecordUsageTransition(context, kSampled,
                                   SubresourceRange::SingleMipAndLayer(1, 0, Aspect::Color));
    texture->RecordUsageTransition(context, kCopySrc, texture->GetAllSubresources());
    Flush();
    wgpuTextureRelease(handle);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(TextureTest, PassUsagesOfDepthAndStencilFoldIntoOneBarrier) {
    // Both aspects live in one image here. A barrier on such an image has to name depth and
    // stencil together, so their usages cannot be moved separately even when a pass uses them
    // differently.
    WGPUTexture handle =
        MakeTexture(WGPUTextureFormat_Depth24PlusStencil8, kSampled | kRender, {8, 8, 2});
    Texture* texture = Vk(handle);
    ASSERT_EQ(texture->GetTrackedAspects(), Aspect::CombinedDepthStencil);
    // The pass samples depth and reads stencil as a read-only attachment, in layer 1 only.
    TextureSubresourceUsage pass(Aspect::Depth | Aspect::Stencil, 2, 1, 0);
    // The ranges give base layer, layer count, base mip and mip count, so 1, 1, 0, 1 means layer 1
    // of mip 0. The table was built with usage 0, so layer 0 stays marked as unused by the pass.
    pass.Update(SubresourceRange(Aspect::Depth, 1, 1, 0, 1),
                [](const SubresourceRange&, WGPUTextureUsageFlags& usage) { usage = kSampled; });
    pass.Update(SubresourceRange(Aspect::Stencil, 1, 1, 0, 1),
                [](const SubresourceRange&, WGPUTextureUsageFlags& usage) {
                    usage = kReadOnlyRenderAttachment;
                });
    std::vector<VkImageMemoryBarrier> barriers;
    VkPipelineStageFlags source = 0;
    VkPipelineStageFlags destination = 0;
    CommandRecordingContext* context = device->GetPendingRecordingContext();
    // The two usages are joined before the barrier is made. Sampling and read-only attachment
    // share the depth-stencil read-only layout, so one barrier with both aspects can serve them,
    // and its access and stage masks are the union of both.
    texture->CollectPassBarriers(context, pass, &barriers, &source, &destination);
    ASSERT_EQ(barriers.size(), 1u);
    EXPECT_EQ(barriers[0].subresourceRange.aspectMask,
              VkImageAspectFlags{VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT});
    EXPECT_EQ(barriers[0].subresourceRange.baseArrayLayer, 1u);
    EXPECT_EQ(barriers[0].newLayout, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL);
    EXPECT_EQ(barriers[0].dstAccessMask, VkAccessFlags{0x220});
    EXPECT_EQ(source, VkPipelineStageFlags{VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT});
    EXPECT_EQ(destination, VkPipelineStageFlags{0x888 | 0x300});
    // Layer 0 was not used by the pass and keeps no usage.
    EXPECT_EQ(texture->GetLastUsageForTesting(Aspect::Depth, 0, 0), 0u);
    // Stencil was given only the read-only attachment usage by the pass, but the joined usage is
    // stored for both aspects. The next barrier then waits for the sampling of depth as well.
    EXPECT_EQ(texture->GetLastUsageForTesting(Aspect::Stencil, 1, 0),
              kSampled | kReadOnlyRenderAttachment);
    // Recorded, the barrier is valid for the image.
    device->GetFunctions().CmdPipelineBarrier(context->commandBuffer, source, destination, 0, 0,
                                              nullptr, 0, nullptr, 1, barriers.data());
    Flush();
    wgpuTextureRelease(handle);
}

// A barrier can be left out only when the usage stays the same and is a pure read. Repeated
// writes, including storage that may write, need ordering. A change between two reads also needs a
// barrier, as copy source and sampling use different layouts. The texture is passed as well
// because an imported image may still have to be acquired.
TEST_F(TextureTest, RepeatedReadsSkipBarriersAndWritesNever) {
    WGPUTexture handle = MakeTexture(WGPUTextureFormat_RGBA8Unorm, kSampled);
    Texture* texture = Vk(handle);
    EXPECT_TRUE(CanSkipBarrier(texture, kCopySrc, kCopySrc));
    EXPECT_TRUE(CanSkipBarrier(texture, kSampled, kSampled));
    EXPECT_TRUE(
        CanSkipBarrier(texture, kReadOnlyStorageTextureUsage, kReadOnlyStorageTextureUsage));
    EXPECT_FALSE(CanSkipBarrier(texture, kCopyDst, kCopyDst));
    EXPECT_FALSE(CanSkipBarrier(texture, kStorage, kStorage));
    EXPECT_FALSE(CanSkipBarrier(texture, kCopySrc, kSampled));
    wgpuTextureRelease(handle);
}

// The acquire of an imported image, seen in the barriers a pass collects (they are not
// recorded: no other queue family exists here to acquire from).
class ExternalAcquireTest : public TextureTest {
  protected:
    // Stands for an owner outside this Vulkan instance. The tests look for it as the source
    // family, which sets the acquire apart from an ordinary barrier.
    static constexpr uint32_t kExportFamily = VK_QUEUE_FAMILY_EXTERNAL;

    // Runs a pass that uses the texture's single layer and mip as a copy destination, and returns
    // the barriers it asks for. The call also updates the texture's tracked usage and external
    // state, so a second call on the same texture would not give the same result.
    std::vector<VkImageMemoryBarrier> CollectCopyDst(Texture* texture) {
        TextureSubresourceUsage pass(Aspect::Color, 1, 1, kCopyDst);
        std::vector<VkImageMemoryBarrier> barriers;
        VkPipelineStageFlags source = 0;
        VkPipelineStageFlags destination = 0;
        texture->CollectPassBarriers(&context, pass, &barriers, &source, &destination);
        return barriers;
    }

    // A context of the fixture's own, separate from the device's pending one. It has no commands
    // recorded in it; it serves to collect the textures noted in
    // externalTexturesForEagerTransition.
    CommandRecordingContext context;
    // Throwaway outputs for a test that calls CollectUsageBarriers merely to set the tracked
    // usage.
    std::vector<VkImageMemoryBarrier> scratch;
    VkPipelineStageFlags stages = 0;
};

TEST_F(ExternalAcquireTest, InitialisedContentIsAcquiredInItsReleasedLayouts) {
    WGPUTexture handle = MakeTexture(WGPUTextureFormat_RGBA8Unorm, kSampled | kCopyDst);
    Texture* texture = Vk(handle);
    // The flag decides how the acquire is built: initialised content has to be preserved, so the
    // layouts given at the import must be honoured exactly.
    texture->SetIsSubresourceContentInitialized(true, texture->GetAllSubresources());
    // The two layouts are the old and new layout of the exporter's release. The external state is
    // left at its default, from which an acquire is still due.
    texture->SetImportedForTesting(kExportFamily, VK_IMAGE_LAYOUT_GENERAL,
                                   VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    std::vector<VkImageMemoryBarrier> barriers = CollectCopyDst(texture);
    // The acquire cannot go straight to the copy layout. Vulkan requires an acquire to repeat the
    // layouts of the matching release, here from GENERAL to SHADER_READ_ONLY_OPTIMAL, so a second,
    // ordinary barrier then makes the change to TRANSFER_DST_OPTIMAL.
    ASSERT_EQ(barriers.size(), 2u);
    EXPECT_EQ(barriers[0].srcQueueFamilyIndex, kExportFamily);
    EXPECT_EQ(barriers[0].dstQueueFamilyIndex, device->GetGraphicsQueueFamily());
    // The source access is zero because making the earlier writes available is the job of the
    // release on the exporter's side.
    EXPECT_EQ(barriers[0].srcAccessMask, 0u);
    EXPECT_EQ(barriers[0].oldLayout, VK_IMAGE_LAYOUT_GENERAL);
    EXPECT_EQ(barriers[0].newLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_EQ(barriers[1].oldLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_EQ(barriers[1].newLayout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    EXPECT_EQ(barriers[1].srcAccessMask, 0u);
    EXPECT_EQ(barriers[1].dstAccessMask, VkAccessFlags{VK_ACCESS_TRANSFER_WRITE_BIT});
    EXPECT_EQ(barriers[1].srcQueueFamilyIndex, VK_QUEUE_FAMILY_IGNORED);
    EXPECT_EQ(texture->GetExternalState(), ExternalImageState::Acquired);
    // The context must know the texture so that it can be dealt with at submission; it is noted
    // when the acquire is made.
    EXPECT_EQ(context.externalTexturesForEagerTransition.count(texture), 1u);
    wgpuTextureRelease(handle);
}

TEST_F(ExternalAcquireTest, UninitialisedContentIsAcquiredStraightFromUndefined) {
    WGPUTexture handle = MakeTexture(WGPUTextureFormat_RGBA8Unorm, kSampled | kCopyDst);
    Texture* texture = Vk(handle);
    // The layouts are the same as in the previous test, but the texture was not marked as
    // initialised. That one difference must change the outcome.
    texture->SetImportedForTesting(kExportFamily, VK_IMAGE_LAYOUT_GENERAL,
                                   VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    std::vector<VkImageMemoryBarrier> barriers = CollectCopyDst(texture);
    // There is nothing to preserve, so the old layout may be UNDEFINED. That frees the acquire
    // from the released layouts and lets it go directly to the copy layout, saving the second
    // barrier.
    ASSERT_EQ(barriers.size(), 1u);
    EXPECT_EQ(barriers[0].srcQueueFamilyIndex, kExportFamily);
    EXPECT_EQ(barriers[0].oldLayout, VK_IMAGE_LAYOUT_UNDEFINED);
    EXPECT_EQ(barriers[0].newLayout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    wgpuTextureRelease(handle);
}

TEST_F(ExternalAcquireTest, AReleasedImageIsAcquiredBackInTheLayoutOfItsRelease) {
    WGPUTexture handle = MakeTexture(WGPUTextureFormat_RGBA8Unorm, kSampled | kCopyDst);
    Texture* texture = Vk(handle);
    // Last used for sampling, then released by a submission.
    texture->CollectUsageBarriers(kSampled, texture->GetAllSubresources(), &scratch, &stages,
                                  &stages);
    // The import layouts are GENERAL on purpose of contrast with the tracked usage: for a texture
    // in the ReleaseRecorded state the acquire must take its layout from the last usage, sampling,
    // and not from these values.
    texture->SetImportedForTesting(kExportFamily, VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_GENERAL,
                                   ExternalImageState::ReleaseRecorded);
    std::vector<VkImageMemoryBarrier> barriers = CollectCopyDst(texture);
    // The content was never marked as initialised, yet the acquire still keeps the layout of the
    // release and stays a barrier of its own. Old and new layout are equal because the release
    // changed only the owner.
    ASSERT_EQ(barriers.size(), 2u);
    EXPECT_EQ(barriers[0].srcQueueFamilyIndex, kExportFamily);
    EXPECT_EQ(barriers[0].oldLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_EQ(barriers[0].newLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_EQ(barriers[1].oldLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_EQ(barriers[1].newLayout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    EXPECT_EQ(texture->GetExternalState(), ExternalImageState::Acquired);
    wgpuTextureRelease(handle);
}

TEST_F(ExternalAcquireTest, AnUntouchedImageGetsAPlaceholderAcquire) {
    WGPUTexture handle = MakeTexture(WGPUTextureFormat_RGBA8Unorm, kSampled | kCopyDst);
    Texture* texture = Vk(handle);
    texture->SetImportedForTesting(kExportFamily, VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_GENERAL);
    // A pass that uses none of the texture's subresources.
    TextureSubresourceUsage pass(Aspect::Color, 1, 1, 0);
    std::vector<VkImageMemoryBarrier> barriers;
    VkPipelineStageFlags source = 0;
    VkPipelineStageFlags destination = 0;
    texture->CollectPassBarriers(&context, pass, &barriers, &source, &destination);
    // The pass gives no usage to move to, but ownership still has to be taken. The barrier
    // therefore carries only the change of queue family, with UNDEFINED on both sides, and the
    // image counts as acquired afterwards.
    ASSERT_EQ(barriers.size(), 1u);
    EXPECT_EQ(barriers[0].srcQueueFamilyIndex, kExportFamily);
    EXPECT_EQ(barriers[0].oldLayout, VK_IMAGE_LAYOUT_UNDEFINED);
    EXPECT_EQ(barriers[0].newLayout, VK_IMAGE_LAYOUT_UNDEFINED);
    EXPECT_EQ(barriers[0].subresourceRange.aspectMask,
              VkImageAspectFlags{VK_IMAGE_ASPECT_COLOR_BIT});
    EXPECT_EQ(texture->GetExternalState(), ExternalImageState::Acquired);
    // Acquired and recorded: a repeated read needs nothing more.
    EXPECT_TRUE(CanSkipBarrier(texture, kSampled, kSampled));
    wgpuTextureRelease(handle);
}

// --- Views ---------------------------------------------------------------------------------------

TEST_F(TextureTest, ViewsOfEachDimensionAndAspect) {
    // A shape describes the texture and a Case one view of it, so several views can be tried on
    // the same kind of texture without repeating its fields.
    struct Shape {
        WGPUTextureFormat format;
        WGPUTextureUsageFlags usage;
        WGPUTextureDimension dimension;
        WGPUExtent3D size;
    };
    const Shape line = {WGPUTextureFormat_R32Float, kSampled, WGPUTextureDimension_1D, {16, 1, 1}};
    const Shape array = {
        WGPUTextureFormat_RGBA8Unorm, kSampled, WGPUTextureDimension_2D, {8, 8, 4}};
    const Shape volume = {
        WGPUTextureFormat_RGBA16Float, kSampled, WGPUTextureDimension_3D, {4, 4, 4}};
    const Shape depth_stencil = {WGPUTextureFormat_Depth24PlusStencil8,
                                 kSampled | kRender,
                                 WGPUTextureDimension_2D,
                                 {8, 8, 1}};
    const Shape stencil = {
        WGPUTextureFormat_Stencil8, kSampled | kRender, WGPUTextureDimension_2D, {8, 8, 1}};
    const Shape cube = {
        WGPUTextureFormat_Depth32Float, kSampled, WGPUTextureDimension_2D, {8, 8, 6}};
    struct Case {
        const Shape* shape;
        WGPUTextureViewDimension view_dimension;
        WGPUTextureAspect aspect;
        uint32_t base_layer;
        uint32_t layers;
    };
    // The array rows cover a single layer at the far end and a range that starts past zero: base 1
    // with 3 layers reaches the last of 4. The 3D view has one layer although the volume is 4
    // deep, since depth is not counted as layers. The depth-stencil texture is viewed one aspect
    // at a time.
    const Case cases[] = {
        {&line, WGPUTextureViewDimension_1D, WGPUTextureAspect_All, 0, 1},
        {&array, WGPUTextureViewDimension_2D, WGPUTextureAspect_All, 3, 1},
        {&array, WGPUTextureViewDimension_2DArray, WGPUTextureAspect_All, 1, 3},
        {&volume, WGPUTextureViewDimension_3D, WGPUTextureAspect_All, 0, 1},
        {&depth_stencil, WGPUTextureViewDimension_2D, WGPUTextureAspect_DepthOnly, 0, 1},
        {&depth_stencil, WGPUTextureViewDimension_2D, WGPUTextureAspect_StencilOnly, 0, 1},
        {&stencil, WGPUTextureViewDimension_2D, WGPUTextureAspect_StencilOnly, 0, 1},
        {&cube, WGPUTextureViewDimension_Cube, WGPUTextureAspect_All, 0, 6},
    };
    for (const Case& c : cases) {
        const Shape& shape = *c.shape;
        SCOPED_TRACE(::testing::Message() << shape.format << " view dimension " << c.view_dimension
                                          << " aspect " << c.aspect);
        WGPUTexture texture =
            MakeTexture(shape.format, shape.usage, shape.size, 1, shape.dimension);
        WGPUTextureViewDescriptor descriptor = {};
        descriptor.dimension = c.view_dimension;
        descriptor.aspect = c.aspect;
        descriptor.baseArrayLayer = c.base_layer;
        descriptor.arrayLayerCount = c.layers;
        descriptor.mipLevelCount = WGPU_MIP_LEVEL_COUNT_UNDEFINED;
        WGPUTextureView view = wgpuTextureCreateView(texture, &descriptor);
        ASSERT_FALSE(IsErrorObject(view)) << ::testing::PrintToString(TakeErrors());
        EXPECT_NE(Vk(view)->GetVkImageView(), VK_NULL_HANDLE);
        // The extra storage view exists for BGRA8Unorm textures used as storage. None of these
        // shapes is one, so it has to stay null.
        EXPECT_EQ(Vk(view)->GetVkImageViewForBGRA8UnormStorage(), VK_NULL_HANDLE);
        wgpuTextureViewRelease(view);
        wgpuTextureRelease(texture);
    }
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(TextureTest, CopyOnlyTexturesHaveNoVulkanViews) {
    // A Vulkan image view needs an image with some usage that a view can serve, such as sampling,
    // storage or attachment. Copies work on the image directly, so a texture limited to them gets
    // a valid WebGPU view object with no Vulkan view behind it.
    WGPUTexture texture = MakeTexture(WGPUTextureFormat_RGBA8Unorm, kCopySrc | kCopyDst);
    WGPUTextureView view = wgpuTextureCreateView(texture, nullptr);
    EXPECT_FALSE(IsErrorObject(view));
    EXPECT_EQ(Vk(view)->GetVkImageView(), VK_NULL_HANDLE);
    wgpuTextureViewRelease(view);
    wgpuTextureRelease(texture);
}

TEST_F(TextureTest, BGRA8StorageTexturesGetAnRGBA8StorageView) {
    // Without this feature a BGRA8Unorm texture may not be created with storage usage.
    Open({}, {}, {WGPUFeatureName_BGRA8UnormStorage});
    WGPUTexture texture =
        MakeTexture(WGPUTextureFormat_BGRA8Unorm, kStorage | kSampled, {4, 4, 1}, 1,
                    WGPUTextureDimension_2D, {WGPUTextureFormat_BGRA8UnormSrgb});
    ASSERT_FALSE(IsErrorObject(texture)) << ::testing::PrintToString(TakeErrors());
    WGPUTextureView unorm = wgpuTextureCreateView(texture, nullptr);
    EXPECT_NE(Vk(unorm)->GetVkImageView(), VK_NULL_HANDLE);
    // The default view has the texture's own BGRA8Unorm format, so it carries a second Vulkan view
    // for use as storage beside the normal one.
    EXPECT_NE(Vk(unorm)->GetVkImageViewForBGRA8UnormStorage(), VK_NULL_HANDLE);
    // The sRGB format is allowed here because it was listed among the texture's view formats. The
    // two UNDEFINED counts ask for all remaining mips and layers; a plain zero would not mean
    // that.
    WGPUTextureViewDescriptor descriptor = {};
    descriptor.format = WGPUTextureFormat_BGRA8UnormSrgb;
    descriptor.mipLevelCount = WGPU_MIP_LEVEL_COUNT_UNDEFINED;
    descriptor.arrayLayerCount = WGPU_ARRAY_LAYER_COUNT_UNDEFINED;
    WGPUTextureView srgb = wgpuTextureCreateView(texture, &descriptor);
    ASSERT_FALSE(IsErrorObject(srgb)) << ::testing::PrintToString(TakeErrors());
    EXPECT_NE(Vk(srgb)->GetVkImageView(), VK_NULL_HANDLE);
    // The storage view depends on the format of the view and not of the texture, so the sRGB view
    // of the same texture has none.
    EXPECT_EQ(Vk(srgb)->GetVkImageViewForBGRA8UnormStorage(), VK_NULL_HANDLE);
    wgpuTextureViewRelease(unorm);
    wgpuTextureViewRelease(srgb);
    wgpuTextureRelease(texture);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(TextureTest, ViewsBindAsSampledAndStorageTextures) {
    Open({}, {}, {WGPUFeatureName_BGRA8UnormStorage});
    // Zeroing matters: a layout entry says what it binds by which of its members is filled in, so
    // the others must be left unset. Binding 0 is a sampled texture, and 1 and 2 are write-only
    // storage textures.
    WGPUBindGroupLayoutEntry entries[3] = {};
    entries[0].binding = 0;
    entries[0].visibility = WGPUShaderStage_Compute;
    entries[0].texture.sampleType = WGPUTextureSampleType_Float;
    entries[0].texture.viewDimension = WGPUTextureViewDimension_2D;
    for (uint32_t i : {1u, 2u}) {
        entries[i].binding = i;
        entries[i].visibility = WGPUShaderStage_Compute;
        entries[i].storageTexture.access = WGPUStorageTextureAccess_WriteOnly;
        entries[i].storageTexture.viewDimension = WGPUTextureViewDimension_2D;
    }
    entries[1].storageTexture.format = WGPUTextureFormat_BGRA8Unorm;
    entries[2].storageTexture.format = WGPUTextureFormat_R32Float;
    WGPUBindGroupLayoutDescriptor layout_descriptor = {};
    layout_descriptor.entryCount = 3;
    layout_descriptor.entries = entries;
    WGPUBindGroupLayout layout = wgpuDeviceCreateBindGroupLayout(device_, &layout_descriptor);

    WGPUTexture sampled = MakeTexture(WGPUTextureFormat_RGBA8Unorm, kSampled);
    WGPUTexture bgra = MakeTexture(WGPUTextureFormat_BGRA8Unorm, kStorage);
    WGPUTexture r32 = MakeTexture(WGPUTextureFormat_R32Float, kStorage);
    // The order of the views matches the binding numbers in the layout, as the loop below uses one
    // index for both.
    WGPUTextureView views[3] = {wgpuTextureCreateView(sampled, nullptr),
                                wgpuTextureCreateView(bgra, nullptr),
                                wgpuTextureCreateView(r32, nullptr)};
    WGPUBindGroupEntry group_entries[3] = {};
    for (uint32_t i = 0; i < 3; ++i) {
        group_entries[i].binding = i;
        group_entries[i].textureView = views[i];
    }
    WGPUBindGroupDescriptor group_descriptor = {};
    group_descriptor.layout = layout;
    group_descriptor.entryCount = 3;
    group_descriptor.entries = group_entries;
    // The validation layer checks each descriptor's view, layout and format.
    WGPUBindGroup group = wgpuDeviceCreateBindGroup(device_, &group_descriptor);
    EXPECT_FALSE(IsErrorObject(group));
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
    // The group goes first, then the views it refers to, then the textures behind the views.
    wgpuBindGroupRelease(group);
    for (WGPUTextureView view : views) {
        wgpuTextureViewRelease(view);
    }
    wgpuTextureRelease(sampled);
    wgpuTextureRelease(bgra);
    wgpuTextureRelease(r32);
    wgpuBindGroupLayoutRelease(layout);
}

// --- Clears and uploads --------------------------------------------------------------------------

TEST_F(TextureTest, ZeroClearsSkipInitialisedSubresourcesAndCountOnce) {
    // An integer format makes the pattern easy to read back: the nonzero clear writes 1 in each
    // channel, so each byte is exactly 1.
    WGPUTexture handle =
        MakeTexture(WGPUTextureFormat_RGBA8Uint, kSampled | kCopySrc | kCopyDst, {4, 4, 3});
    Texture* texture = Vk(handle);
    CommandRecordingContext* context = device->GetPendingRecordingContext();
    // Layer 1 holds ones, marked initialised; the zero clear must leave it alone.
    ASSERT_FALSE(device->ConsumedError(
        texture->ClearTexture(context, texture->GetAllSubresources(), ClearValue::NonZero)));
    // The nonzero clear leaves all layers marked uninitialised, so layer 1 is marked by hand. It
    // then looks like a layer with real content, between two layers that still need clearing.
    texture->SetIsSubresourceContentInitialized(
        true, SubresourceRange::SingleMipAndLayer(0, 1, Aspect::Color));
    uint64_t clears = GetLazyClearCount(device_);
    ASSERT_FALSE(device->ConsumedError(
        texture->EnsureSubresourceContentInitialized(context, texture->GetAllSubresources())));
    // Layers 0 and 2 are not adjacent, yet the count goes up by 1: it counts calls that had
    // something to clear and not the ranges cleared.
    EXPECT_EQ(GetLazyClearCount(device_), clears + 1);
    EXPECT_TRUE(texture->IsSubresourceContentInitialized(texture->GetAllSubresources()));
    // Nothing left to clear: no further count.
    ASSERT_FALSE(device->ConsumedError(
        texture->EnsureSubresourceContentInitialized(context, texture->GetAllSubresources())));
    EXPECT_EQ(GetLazyClearCount(device_), clears + 1);

    for (uint32_t layer = 0; layer < 3; ++layer) {
        SCOPED_TRACE(layer);
        std::vector<uint8_t> data = ReadBack(handle, 0, layer, Aspect::Color, 4);
        // The result shows both halves at once: layers 0 and 2 must read as zeros, while layer 1
        // keeps its ones. Each layer gives 4 x 4 x 4 = 64 bytes.
        uint8_t expected = layer == 1 ? 1 : 0;
        EXPECT_EQ(std::count(data.begin(), data.end(), expected), static_cast<long>(data.size()));
    }
    wgpuTextureRelease(handle);
}

TEST_F(TextureTest, LazyClearingOffLeavesUninitialisedSubresources) {
    // With the toggle off, EnsureSubresourceContentInitialized must do nothing at all. It may not
    // raise the count, and it may not mark the texture as initialised either, since nothing was
    // written.
    Open({}, {"lazy_clear_resource_on_first_use"});
    WGPUTexture handle = MakeTexture(WGPUTextureFormat_RGBA8Unorm, kSampled | kCopyDst);
    Texture* texture = Vk(handle);
    uint64_t clears = GetLazyClearCount(device_);
    ASSERT_FALSE(device->ConsumedError(texture->EnsureSubresourceContentInitialized(
        device->GetPendingRecordingContext(), texture->GetAllSubresources())));
    EXPECT_EQ(GetLazyClearCount(device_), clears);
    EXPECT_FALSE(texture->IsSubresourceContentInitialized(texture->GetAllSubresources()));
    wgpuTextureRelease(handle);
}

TEST_F(TextureTest, NonZeroClearsWriteOneInEveryChannel) {
    struct Case {
        WGPUTextureFormat format;
        Aspect aspect;
        uint32_t texel_bytes;
        std::vector<uint8_t> texel;
    };
    // Each texel is given as its bytes in memory, lowest byte first. The value one depends on the
    // format: the integer 1 for RG16Sint gives 1, 0 per channel, while normalised formats store
    // their maximum, so RGBA8Unorm gives 255 and Depth16Unorm two bytes of 0xFF.
    const std::vector<Case> cases = {
        {WGPUTextureFormat_RGBA8Uint, Aspect::Color, 4, {1, 1, 1, 1}},
        {WGPUTextureFormat_RGBA8Unorm, Aspect::Color, 4, {255, 255, 255, 255}},
        {WGPUTextureFormat_RG16Sint, Aspect::Color, 4, {1, 0, 1, 0}},
        // 1.0 in half precision is 0x3C00, in single precision 0x3F800000.
        {WGPUTextureFormat_RGBA16Float, Aspect::Color, 8, {0, 0x3C, 0, 0x3C, 0, 0x3C, 0, 0x3C}},
        {WGPUTextureFormat_Depth32Float, Aspect::Depth, 4, {0, 0, 0x80, 0x3F}},
        {WGPUTextureFormat_Depth16Unorm, Aspect::Depth, 2, {0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        WGPUTexture handle = MakeTexture(c.format, kSampled | kCopySrc | kRender);
        Texture* texture = Vk(handle);
        ASSERT_FALSE(device->ConsumedError(
            texture->ClearTexture(device->GetPendingRecordingContext(),
                                  texture->GetAllSubresources(), ClearValue::NonZero)));
        std::vector<uint8_t> data = ReadBack(handle, 0, 0, c.aspect, c.texel_bytes);
        // The default texture has 4 x 4 = 16 texels. The size is asserted first, so an empty
        // result cannot pass the loop below without a comparison.
        ASSERT_EQ(data.size(), 16u * c.texel_bytes);
        for (size_t i = 0; i < data.size(); ++i) {
            // The expected texel repeats over the whole level; for RGBA16Float, byte 9 is compared
            // with byte 9 % 8 = 1, which is 0x3C.
            ASSERT_EQ(data[i], c.texel[i % c.texel_bytes]) << "byte " << i;
        }
        wgpuTextureRelease(handle);
    }
}

TEST_F(TextureTest, CompressedTexturesAreClearedThroughOneStagingCopy) {
    Open({}, {}, {WGPUFeatureName_TextureCompressionBC});
    // Mip 0 is 4x4 blocks, mip 1 2x2 and mip 2 (4x4 texels) one block; 8 bytes a block.
    WGPUTexture handle =
        MakeTexture(WGPUTextureFormat_BC1RGBAUnorm, kSampled | kCopySrc, {16, 16, 2}, 3);
    Texture* texture = Vk(handle);
    CommandRecordingContext* context = device->GetPendingRecordingContext();
    // Vulkan's colour clear command does not accept block-compressed images, so their blocks have
    // to be written by a copy from a buffer. The nonzero pattern is thus raw bytes of 1 in the
    // block data, not a colour of one.
    ASSERT_FALSE(device->ConsumedError(
        texture->ClearTexture(context, texture->GetAllSubresources(), ClearValue::NonZero)));
    const size_t kBlocks[] = {16, 4, 1};
    for (uint32_t level = 0; level < 3; ++level) {
        SCOPED_TRACE(level);
        std::vector<uint8_t> data = ReadBack(handle, level, 1, Aspect::Color, 8, 4);
        // Layer 1 is read, so the copies must have reached the second layer of each mip as well.
        // Mip 0 has 16 blocks of 8 bytes, or 128 bytes.
        EXPECT_EQ(data, std::vector<uint8_t>(kBlocks[level] * 8, 1));
    }
    // A lazy clear skips what is initialised: mip 0 of both layers keeps its ones.
    texture->SetIsSubresourceContentInitialized(true, SubresourceRange(Aspect::Color, 0, 2, 0, 1));
    ASSERT_FALSE(device->ConsumedError(
        texture->EnsureSubresourceContentInitialized(context, texture->GetAllSubresources())));
    EXPECT_EQ(ReadBack(handle, 0, 0, Aspect::Color, 8, 4), std::vector<uint8_t>(16 * 8, 1));
    // Mips 1 and 2 were not marked, so they must have turned to zero, 4 x 8 = 32 bytes and 8
    // bytes. Reading one from layer 0 and one from layer 1 covers both layers.
    EXPECT_EQ(ReadBack(handle, 1, 0, Aspect::Color, 8, 4), std::vector<uint8_t>(4 * 8, 0));
    EXPECT_EQ(ReadBack(handle, 2, 1, Aspect::Color, 8, 4), std::vector<uint8_t>(8, 0));
    wgpuTextureRelease(handle);
}

TEST_F(TextureTest, StencilClearsKeepInitialisedDepth) {
    WGPUTexture handle =
        MakeTexture(WGPUTextureFormat_Depth24PlusStencil8, kSampled | kRender | kCopySrc);
    Texture* texture = Vk(handle);
    CommandRecordingContext* context = device->GetPendingRecordingContext();
    ASSERT_FALSE(device->ConsumedError(
        texture->ClearTexture(context, texture->GetAllSubresources(), ClearValue::NonZero)));
    // Splits the state of the two aspects in one subresource: depth counts as initialised, stencil
    // does not. The lazy clear must then name the stencil aspect alone, since clearing both would
    // wipe the depth values.
    texture->SetIsSubresourceContentInitialized(
        true, SubresourceRange::SingleMipAndLayer(0, 0, Aspect::Depth));
    ASSERT_FALSE(device->ConsumedError(
        texture->EnsureSubresourceContentInitialized(context, texture->GetAllSubresources())));
    std::vector<uint8_t> stencil = ReadBack(handle, 0, 0, Aspect::Stencil, 1);
    EXPECT_EQ(std::count(stencil.begin(), stencil.end(), 0), 16);
    // Depth keeps its 1.0: as a float, or as 24 bits of ones.
    std::vector<uint8_t> depth = ReadBack(handle, 0, 0, Aspect::Depth, 4);
    // The combined format depends on the d32s8 toggle, so the bytes of depth 1.0 are chosen by
    // asking ToVkFormat for the format really in use.
    std::vector<uint8_t> one =
        ToVkFormat(device, WGPUTextureFormat_Depth24PlusStencil8) == VK_FORMAT_D32_SFLOAT_S8_UINT
            ? std::vector<uint8_t>{0, 0, 0x80, 0x3F}
            : std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0};
    for (size_t i = 0; i < depth.size(); ++i) {
        ASSERT_EQ(depth[i], one[i % 4]) << "byte " << i;
    }
    wgpuTextureRelease(handle);
}

TEST_F(TextureTest, NonZeroClearOnCreationIsClearedToZeroOnFirstUse) {
    Open({"nonzero_clear_resources_on_creation_for_testing"}, {});
    WGPUTexture handle =
        MakeTexture(WGPUTextureFormat_R32Uint, kSampled | kCopySrc | kCopyDst, {8, 8, 2}, 2);
    Texture* texture = Vk(handle);
    // The clear made at creation writes the nonzero pattern, so the texture must still count as
    // uninitialised; otherwise the pattern would be mistaken for real content.
    EXPECT_FALSE(texture->IsSubresourceContentInitialized(texture->GetAllSubresources()));
    // ReadBack copies from the image without a lazy clear, which is the only reason the pattern
    // can be seen here. Mip 1 of layer 1 is read to show that creation covered more than the first
    // subresource.
    std::vector<uint8_t> ones = ReadBack(handle, 1, 1, Aspect::Color, 4);
    for (size_t i = 0; i < ones.size(); ++i) {
        // The integer 1 in a 32-bit texel is stored as the bytes 1, 0, 0, 0, so one byte in four
        // is set.
        ASSERT_EQ(ones[i], i % 4 == 0 ? 1 : 0) << "byte " << i;
    }
    ASSERT_FALSE(device->ConsumedError(texture->EnsureSubresourceContentInitialized(
        device->GetPendingRecordingContext(), texture->GetAllSubresources())));
    // Reads the same subresource again, so the difference from the first read is due to the lazy
    // clear alone.
    std::vector<uint8_t> zeros = ReadBack(handle, 1, 1, Aspect::Color, 4);
    EXPECT_EQ(std::count(zeros.begin(), zeros.end(), 0), static_cast<long>(zeros.size()));
    wgpuTextureRelease(handle);
}

TEST_F(TextureTest, CreationClearOfPowerOfTwoMippedTexturesCountsAsInitialised) {
    Open({"vulkan_clear_gen12_texture_with_ccs_ambiguate_on_creation"}, {});
    struct Case {
        WGPUExtent3D size;
        uint32_t mips;
        bool cleared;
    };
    // The creation clear applies when both sides are powers of two and there is more than one mip.
    // The third row fails because 200 is not a power of two, the fourth because it has a single
    // mip. Where it applies it writes zeros, so the texture counts as initialised from the start.
    const Case cases[] = {
        {{256, 256, 1}, 9, true},
        {{256, 128, 1}, 2, true},
        {{256, 200, 1}, 2, false},
        {{256, 256, 1}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size.width << "x" << c.size.height << " " << c.mips);
        WGPUTexture handle = MakeTexture(WGPUTextureFormat_R8Unorm, kSampled, c.size, c.mips);
        EXPECT_EQ(Vk(handle)->IsSubresourceContentInitialized(Vk(handle)->GetAllSubresources()),
                  c.cleared);
        wgpuTextureRelease(handle);
    }
    // The creation clears are still in the pending context when the handles are released, so they
    // are submitted once here, for the validation layer to check them as they run.
    Flush();
}

TEST_F(TextureTest, QueueWritesLandWithTheRestLazilyCleared) {
    struct Case {
        WGPUTextureFormat format;
        uint32_t texel_bytes;
        WGPUExtent3D size;
        uint32_t mips;
        uint32_t level;
        uint32_t layer;
    };
    // The rows vary the texel size, the mip and the layer. In the second, level 1 of a 16x8
    // texture is 8x4 and layer 1 is the last one, so a wrong level size or layer offset would show
    // in the result.
    const Case cases[] = {
        {WGPUTextureFormat_RGBA8Unorm, 4, {8, 8, 3}, 2, 0, 2},
        {WGPUTextureFormat_R16Uint, 2, {16, 8, 2}, 3, 1, 1},
        {WGPUTextureFormat_RGBA32Float, 16, {4, 4, 1}, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        WGPUTexture handle = MakeTexture(c.format, kSampled | kCopySrc | kCopyDst, c.size, c.mips);
        Texture* texture = Vk(handle);
        WGPUExtent3D level = texture->GetMipLevelSize(c.level);
        // One row of 2 texels at (1, 1): the rest of the subresource must read as zero.
        std::vector<uint8_t> data(2 * c.texel_bytes);
        for (size_t i = 0; i < data.size(); ++i) {
            // Values start above zero so that written bytes cannot be confused with cleared ones.
            // The largest case has 2 x 16 = 32 bytes, ending at 0x5F, so no value wraps around or
            // repeats.
            data[i] = static_cast<uint8_t>(0x40 + i);
        }
        WGPUImageCopyTexture destination = {};
        destination.texture = handle;
        destination.mipLevel = c.level;
        destination.origin = {1, 1, c.layer};
        destination.aspect = WGPUTextureAspect_All;
        WGPUTextureDataLayout layout = {};
        // The stride is far larger than the data. That is valid because the last row of a write,
        // here the only one, needs just its own bytes and no padding.
        layout.bytesPerRow = 256;
        layout.rowsPerImage = 1;
        WGPUExtent3D write = {2, 1, 1};
        wgpuQueueWriteTexture(queue, &destination, data.data(), data.size(), &layout, &write);
        ASSERT_EQ(TakeErrors(), std::vector<std::string>{});
        // The write covers two texels, but the flag is kept per subresource. Marking it is right
        // only because the rest was cleared before the data was copied in, which the loop below
        // confirms.
        EXPECT_TRUE(texture->IsSubresourceContentInitialized(
            SubresourceRange::SingleMipAndLayer(c.level, c.layer, Aspect::Color)));

        std::vector<uint8_t> read =
            ReadBack(handle, c.level, c.layer, Aspect::Color, c.texel_bytes);
        for (uint32_t y = 0; y < level.height; ++y) {
            for (uint32_t x = 0; x < level.width; ++x) {
                for (uint32_t b = 0; b < c.texel_bytes; ++b) {
                    uint8_t expected = 0;
                    if (y == 1 && (x == 1 || x == 2)) {
                        // The source row starts at x = 1, so x - 1 picks the texel. For
                        // RGBA8Unorm, texel (2, 1) takes data bytes 4 to 7 and is found at (1 * 8
                        // + 2) * 4 = 40 in the result.
                        expected = data[(x - 1) * c.texel_bytes + b];
                    }
                    ASSERT_EQ(read[(y * level.width + x) * c.texel_bytes + b], expected)
                        << "texel (" << x << ", " << y << ") byte " << b;
                }
            }
        }
        wgpuTextureRelease(handle);
    }
}

TEST_F(TextureTest, WholeLevelWritesNeedNoClear) {
    WGPUTexture handle =
        MakeTexture(WGPUTextureFormat_R8Unorm, kSampled | kCopySrc | kCopyDst, {4, 4, 2});
    std::vector<uint8_t> data(16);
    for (size_t i = 0; i < data.size(); ++i) {
        // Sixteen different values from 1 to 16, so swapped rows or texels would be noticed and no
        // byte looks cleared.
        data[i] = static_cast<uint8_t>(i + 1);
    }
    WGPUImageCopyTexture destination = {};
    destination.texture = handle;
    // The write goes to layer 1 and leaves layer 0 untouched, which the two range checks below
    // rely on.
    destination.origin = {0, 0, 1};
    destination.aspect = WGPUTextureAspect_All;
    WGPUTextureDataLayout layout = {};
    layout.bytesPerRow = 4;
    layout.rowsPerImage = 4;
    WGPUExtent3D write = {4, 4, 1};
    uint64_t clears = GetLazyClearCount(device_);
    wgpuQueueWriteTexture(queue, &destination, data.data(), data.size(), &layout, &write);
    ASSERT_EQ(TakeErrors(), std::vector<std::string>{});
    // A write that covers the whole subresource leaves no old content behind, so clearing it first
    // would be wasted work. The count must not move.
    EXPECT_EQ(GetLazyClearCount(device_), clears);
    // The numbers are base mip, mip count, base layer and layer count. Layer 1 alone is
    // initialised, but the range of both layers is not, because a range counts as initialised only
    // if all of it is.
    EXPECT_TRUE(IsTextureRangeInitialized(handle, 0, 1, 1, 1, WGPUTextureAspect_All));
    EXPECT_FALSE(IsTextureRangeInitialized(handle, 0, 1, 0, 2, WGPUTextureAspect_All));
    EXPECT_EQ(ReadBack(handle, 0, 1, Aspect::Color, 1), data);
    wgpuTextureRelease(handle);
}

// --- External images -----------------------------------------------------------------------------

TEST_F(TextureTest, ImagesFromExternalMemoryAreRefusedHere) {
    WGPUTextureDescriptor descriptor = {};
    descriptor.usage = kSampled;
    descriptor.dimension = WGPUTextureDimension_2D;
    descriptor.size = {4, 4, 1};
    descriptor.format = WGPUTextureFormat_RGBA8Unorm;
    descriptor.mipLevelCount = 1;
    descriptor.sampleCount = 1;
    // The external descriptor points at the local texture descriptor, so that has to stay alive
    // until the call below has returned.
    ExternalImageDescriptorVk external(ExternalImageType::OpaqueFD);
    external.cTextureDescriptor = &descriptor;
    ExternalMemoryService service;
    // The call goes straight to the backend, so the error is returned in the result and does not
    // reach the device's error callback. TakeError then moves it out, and the test owns it.
    auto result = Texture::CreateFromExternal(device, &external, &descriptor, &service);
    ASSERT_TRUE(result.IsError());
    std::unique_ptr<ErrorData> error = result.TakeError();
    EXPECT_EQ(error->GetMessage(), "Creating an image from external memory is not supported.");
    EXPECT_EQ(error->GetType(), InternalErrorType::Validation);
}

TEST_F(TextureTest, WrappingChecksTheDescriptorThenRefusesTheImport) {
    struct Case {
        WGPUTextureDimension dimension;
        uint32_t mips;
        uint32_t layers;
        const char* message;
    };
    // The second row breaks two rules, with 2 mips and 2 layers, and expects the mip message: the
    // mip count is checked before the layers. The last row passes all descriptor checks and so
    // gets as far as the import, which is refused.
    const Case cases[] = {
        {WGPUTextureDimension_3D, 1, 1, "is not"},
        {WGPUTextureDimension_2D, 2, 2, "Mip level count (2) is not 1."},
        {WGPUTextureDimension_2D, 1, 2, "Array layer count (2) is not 1."},
        {WGPUTextureDimension_2D, 1, 1, "Creating an image from external memory is not supported."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        WGPUTextureDescriptor descriptor = {};
        descriptor.usage = kSampled;
        descriptor.dimension = c.dimension;
        descriptor.size = {4, 4, c.layers};
        descriptor.format = WGPUTextureFormat_RGBA8Unorm;
        descriptor.mipLevelCount = c.mips;
        descriptor.sampleCount = 1;
        ExternalImageDescriptorVk external(ExternalImageType::OpaqueFD);
        external.cTextureDescriptor = &descriptor;
        external.isInitialized = true;
        // Unlike the previous test this uses the device's entry point, which returns null and
        // reports the failure as a device error, hence the use of TakeErrors below.
        EXPECT_EQ(device->CreateTextureWrappingVulkanImage(&external, -1, {}), nullptr);
        std::vector<std::string> errors = TakeErrors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
        // The text expected for the 3D row is very short and could match many messages, so the
        // context added to the error is checked as well.
        if (c.dimension == WGPUTextureDimension_3D) {
            EXPECT_NE(errors[0].find("validating that a Vulkan image can be wrapped"),
                      std::string::npos)
                << errors[0];
        }
    }
}

TEST_F(TextureTest, OnlyWrappedTexturesCanBeExported) {
    // An ordinary texture owns its image and was never imported, so there is no outside owner to
    // hand it back to. The export must fail with an error and a false result.
    WGPUTexture handle = MakeTexture(WGPUTextureFormat_RGBA8Unorm, kSampled);
    ExternalImageExportInfoVk info(ExternalImageType::OpaqueFD);
    std::vector<ExternalSemaphoreHandle> handles;
    EXPECT_FALSE(
        device->ExportWrappedTexture(Vk(handle), VK_IMAGE_LAYOUT_UNDEFINED, &info, &handles));
    // A refused export must not hand out semaphores, since a caller would otherwise wait for a
    // signal that has no submission behind it.
    EXPECT_TRUE(handles.empty());
    std::vector<std::string> errors = TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Can't export a signal semaphore from destroyed or non-external "
                             "texture"),
              std::string::npos)
        << errors[0];
    // The texture lives on.
    EXPECT_FALSE(Vk(handle)->IsDestroyed());
    wgpuTextureRelease(handle);
}

}  // namespace
}  // namespace vorn::native::vulkan
