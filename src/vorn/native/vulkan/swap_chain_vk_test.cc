// Tests of the Vulkan swap chain: the configuration choices, and, on an X server (the CTest entry
// vorn_native_vulkan_window runs them under Xvfb), frames acquired, cleared, presented and read
// back from the window, a resized window, and a surface handed from one swap chain to the next.

#include "vorn/native/vulkan/swap_chain_vk.h"
#include "kest/utils/test/deadline.h"

#include <chrono>
#include <limits>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/surface.h"
#include "vorn/native/vulkan/texture_vk.h"
#include "vorn/native/vulkan/vulkan_test_utils.h"
// Last: Xlib's macros would rename ordinary names in the headers above.
#include "vorn/utils/x11_test_utils.h"

namespace vorn::native::vulkan {
namespace {

namespace x11 = vorn::utils::x11_test_utils;

// The search starts at the requested mode's place in the order immediate, mailbox, FIFO and only
// moves forward, so the order of the surface's own list does not matter. Immediate asked of a
// surface that lists FIFO and then mailbox gives mailbox.
TEST(SwapChainConfig, PresentModesFallBackInOneDirection) {
    struct Case {
        WGPUPresentMode requested;
        std::vector<VkPresentModeKHR> available;
        VkPresentModeKHR expected;
    };
    // Besides the fallbacks, the last row passes an empty list: a mode must come back even then,
    // and it is FIFO.
    const Case cases[] = {
        {WGPUPresentMode_Immediate,
         {VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_MAILBOX_KHR},
         VK_PRESENT_MODE_MAILBOX_KHR},
        {WGPUPresentMode_Immediate,
         {VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR},
         VK_PRESENT_MODE_IMMEDIATE_KHR},
        {WGPUPresentMode_Mailbox, {VK_PRESENT_MODE_FIFO_KHR}, VK_PRESENT_MODE_FIFO_KHR},
        // Mailbox never falls back to tearing.
        {WGPUPresentMode_Mailbox,
         {VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_FIFO_KHR},
         VK_PRESENT_MODE_FIFO_KHR},
        {WGPUPresentMode_Fifo,
         {VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_FIFO_KHR},
         VK_PRESENT_MODE_FIFO_KHR},
        {WGPUPresentMode_Fifo, {}, VK_PRESENT_MODE_FIFO_KHR},
    };
    for (const Case& c : cases) {
        // The trace shows the request as a number, and two rows share each request, so the
        // expected mode in the failure message tells which row it was.
        SCOPED_TRACE(c.requested);
        EXPECT_EQ(ChoosePresentMode(c.requested, c.available), c.expected);
    }
}

// The wanted count is fixed by the mode and then bounded by the surface. With a minimum of 1 and
// no maximum the bare wish shows through: 2 for FIFO and immediate, 3 for mailbox.
TEST(SwapChainConfig, ImageCounts) {
    VkSurfaceCapabilitiesKHR capabilities = {};
    capabilities.minImageCount = 1;
    capabilities.maxImageCount = 0;  // No maximum.
    EXPECT_EQ(ChooseTargetImageCount(VK_PRESENT_MODE_FIFO_KHR, capabilities), 2u);
    EXPECT_EQ(ChooseTargetImageCount(VK_PRESENT_MODE_IMMEDIATE_KHR, capabilities), 2u);
    EXPECT_EQ(ChooseTargetImageCount(VK_PRESENT_MODE_MAILBOX_KHR, capabilities), 3u);
    // The maximum beats the wish: mailbox wants 3, the surface allows 2, so 2 is the answer.
    capabilities.maxImageCount = 2;
    EXPECT_EQ(ChooseTargetImageCount(VK_PRESENT_MODE_MAILBOX_KHR, capabilities), 2u);
    // The minimum raises it in the same way: FIFO wants 2, which is below the range 4 to 8, so the
    // result is 4.
    capabilities.minImageCount = 4;
    capabilities.maxImageCount = 8;
    EXPECT_EQ(ChooseTargetImageCount(VK_PRESENT_MODE_FIFO_KHR, capabilities), 4u);
}

TEST(SwapChainConfig, BlitExtents) {
    VkSurfaceCapabilitiesKHR capabilities = {};
    capabilities.currentExtent = {640, 480};
    capabilities.minImageExtent = {1, 1};
    capabilities.maxImageExtent = {1024, 768};
    // The surface has a size of its own here, so the request plays no part at all: 2000 by 100
    // gives 640 by 480, not a clamped 1024 by 100.
    VkExtent2D extent = ChooseBlitExtent(2000, 100, capabilities);
    EXPECT_EQ(extent.width, 640u);
    EXPECT_EQ(extent.height, 480u);
    // The surface leaves the size to the swap chain.
    capabilities.currentExtent = {0xFFFFFFFF, 0xFFFFFFFF};
    // Width and height are clamped separately, without keeping the aspect ratio: 2000 comes down
    // to the maximum of 1024, while 100 lies between 1 and 768 and stays.
    extent = ChooseBlitExtent(2000, 100, capabilities);
    EXPECT_EQ(extent.width, 1024u);
    EXPECT_EQ(extent.height, 100u);
}

// Gives a test a device, a mapped X11 window and a surface over it. A test usually creates a swap
// chain with CreateSwapChain, draws with ClearAndPresent and then polls the real window with
// WindowShows, so a frame counts only once the X server displays it.
class SwapChainWindowTest : public testing::VulkanTest {
  protected:
    static constexpr unsigned kWidth = 64;
    static constexpr unsigned kHeight = 48;

    // A skip or a failed assertion leaves this method early, but GoogleTest still runs TearDown.
    // The handles therefore start out null, and TearDown tests the surface and the display before
    // it frees them.
    void SetUp() override {
        // Checked before the base set-up, so that without an X server the test is skipped before a
        // device is created.
        if (!x11::HasDisplay()) {
            GTEST_SKIP() << "No X display; the CTest entry vorn_native_vulkan_window "
                            "provides one.";
        }
        VulkanTest::SetUp();
        // BGRA8UnormStorage is what lets a BGRA8Unorm texture be bound as storage, which the tests
        // that ask for StorageBinding depend on.
        WGPUFeatureName features[] = {WGPUFeatureName_SurfaceCapabilities,
                                      WGPUFeatureName_BGRA8UnormStorage};
        // A virtual call, so that a derived fixture can choose its toggles before the device is
        // created; afterwards it would be too late to pass them in the descriptor.
        std::vector<const char*> toggle_names = EnabledToggles();
        WGPUVornTogglesDescriptor toggles = testing_utils::TogglesDescriptor(toggle_names);
        WGPUDeviceDescriptor descriptor = {};
        descriptor.nextInChain = &toggles.chain;
        descriptor.requiredFeatureCount = std::size(features);
        descriptor.requiredFeatures = features;
        device = CreateDevice(&descriptor);
        ASSERT_NE(device, nullptr);

        display_ = x11::OpenDisplay();
        ASSERT_NE(display_, nullptr);
        // The area inside the window is exactly kWidth by kHeight, with a border width of 0. The
        // tests compare the extent of the swap chain's images with this size.
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, kWidth, kHeight,
                                      0, 0, 0);
        XMapWindow(display_, window_);
        // Xlib queues requests on the client side. XSync sends them and waits until the server has
        // handled them, so the window exists and its mapping has been requested before a surface
        // is made over it. False keeps any queued events.
        XSync(display_, False);

        WGPUVornSurfaceDescriptorFromX11Window x11_window = {};
        x11_window.chain.sType = WGPUSType_VornSurfaceDescriptorFromX11Window;
        x11_window.display = display_;
        x11_window.window = window_;
        WGPUSurfaceDescriptor surface_descriptor = {};
        surface_descriptor.nextInChain = &x11_window.chain;
        surface_ = wgpuInstanceCreateSurface(instance_->GetHandle(), &surface_descriptor);
        ASSERT_NE(surface_, nullptr);
    }

    // Frees things in the reverse order of their dependence: swap chains before the surface they
    // present to, then what the base class holds, and the window and display last, because the
    // surface was made from both.
    void TearDown() override {
        for (WGPUSwapChain swap_chain : swap_chains_) {
            wgpuSwapChainRelease(swap_chain);
        }
        if (surface_ != nullptr) {
            wgpuSurfaceRelease(surface_);
        }
        VulkanTest::TearDown();
        // The window is created straight after the display is opened, so a display that is not
        // null means there is a window to destroy too.
        if (display_ != nullptr) {
            XDestroyWindow(display_, window_);
            XCloseDisplay(display_);
        }
    }

    virtual std::vector<const char*> EnabledToggles() const { return {}; }

    // The pointer returned is borrowed: the reference sits in swap_chains_ until TearDown, so a
    // test can still inspect a swap chain after a newer one has taken its surface. The default
    // usage includes CopyDst because ClearAndPresent clears with a transfer.
    SwapChain* CreateSwapChain(uint32_t width,
                               uint32_t height,
                               WGPUPresentMode mode = WGPUPresentMode_Fifo,
                               WGPUTextureUsageFlags usage = WGPUTextureUsage_RenderAttachment |
                                                             WGPUTextureUsage_CopyDst) {
        WGPUSwapChainDescriptor descriptor = {};
        descriptor.usage = usage;
        descriptor.format = WGPUTextureFormat_BGRA8Unorm;
        descriptor.width = width;
        descriptor.height = height;
        descriptor.presentMode = mode;
        swap_chains_.push_back(wgpuDeviceCreateSwapChain(device_, surface_, &descriptor));
        ExpectNoErrors();
        // The handle is a pointer to the base class, so it is cast back to that first and then
        // down to SwapChain. The second cast holds only for a swap chain created without an error;
        // tests that expect a refusal call wgpuDeviceCreateSwapChain themselves.
        return static_cast<SwapChain*>(reinterpret_cast<SwapChainBase*>(swap_chains_.back()));
    }

    void ExpectNoErrors() {
        // Uncaptured errors reach their callback with the next tick.
        wgpuDeviceTick(device_);
        // ADD_FAILURE does not leave the method, so all collected errors are reported and the list
        // can still be emptied below. Only uncaptured errors are read; a lost device is recorded
        // in callbacks_.lost, which the tests that provoke a loss check for themselves.
        for (const auto& error : callbacks_.uncaptured) {
            ADD_FAILURE() << "uncaptured error: " << error.message;
        }
        // Emptied so that an error is reported once, at the step that caused it, and not again at
        // the next check.
        callbacks_.uncaptured.clear();
    }

    /// Acquires the frame's texture, clears it to the colour with a transfer and presents it; the
    /// texture handed out.
    Ref<Texture> ClearAndPresent(SwapChain* swap_chain, VkClearColorValue color) {
        WGPUSwapChain handle = reinterpret_cast<WGPUSwapChain>(swap_chain);
        WGPUTexture frame = wgpuSwapChainGetCurrentTexture(handle);
        ExpectNoErrors();
        auto* texture = static_cast<Texture*>(reinterpret_cast<TextureBase*>(frame));
        // The clear is recorded straight into the device's pending commands, without an encoder.
        // Nothing here submits them: they go out with the submission that precedes the image's
        // present.
        CommandRecordingContext* context = device->GetPendingRecordingContext();
        // This must come before the clear, which names the transfer destination layout as the one
        // the image is already in. It is also why the swap chain needs CopyDst among its usages.
        texture->RecordUsageTransition(context, WGPUTextureUsage_CopyDst,
                                       texture->GetAllSubresources());
        // One mip level from level 0 and one layer from layer 0.
        VkImageSubresourceRange range = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        device->GetFunctions().CmdClearColorImage(context->commandBuffer, texture->GetVkImage(),
                                                  VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &color, 1,
                                                  &range);
        // The present destroys the frame's texture and drops the swap chain's reference; the
        // test keeps its own so that it can look at what was presented.
        Ref<Texture> presented(texture);
        wgpuSwapChainPresent(handle);
        ExpectNoErrors();
        // Gives back the reference that came with the acquired frame. The one in `presented`
        // remains, so the caller can still ask the texture for its size and usage.
        wgpuTextureRelease(frame);
        return presented;
    }

    /// Waits until every pixel of the window's top-left `width` by `height` has the colour.
    ::testing::AssertionResult WindowShows(unsigned width, unsigned height, x11::Rgb expected) {
        x11::Rgb last = {};
        // A present returns before the window shows the frame, so the pixels are read again and
        // again until they match. The limit turns a frame that never arrives into a failure
        // instead of a hang.
        const kest::test::Deadline deadline(std::chrono::seconds(20));
        while (!deadline.Passed()) {
            XSync(display_, False);
            std::vector<x11::Rgb> pixels = x11::ReadWindowPixels(display_, window_, width, height);
            // An empty read counts as not shown. Without this the loop below would find no wrong
            // pixel and the check would pass with nothing read.
            bool all = !pixels.empty();
            for (const x11::Rgb& pixel : pixels) {
                if (pixel.r != expected.r || pixel.g != expected.g || pixel.b != expected.b) {
                    all = false;
                    // Kept for the failure message: the first wrong pixel of the latest read that
                    // had one. It stays (0, 0, 0) if no read returned any pixels.
                    last = pixel;
                    break;
                }
            }
            if (all) {
                return ::testing::AssertionSuccess();
            }
            // Lets the device get on with its pending work while the test waits.
            wgpuDeviceTick(device_);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The channels are converted to int because a stream would print 8-bit values as
        // characters.
        return ::testing::AssertionFailure() << "a pixel is (" << int{last.r} << ", " << int{last.g}
                                             << ", " << int{last.b} << "): " << deadline.Describe();
    }

    // The Vulkan backend's own device object, for recording commands and reaching its function
    // table. The handle device_ from the base class is the one passed to the C API. This fixture
    // never releases this pointer.
    Device* device = nullptr;
    // The surface is made from this connection, so it has to stay open until the swap chains, the
    // surface and the device are done with.
    Display* display_ = nullptr;
    Window window_ = 0;
    WGPUSurface surface_ = nullptr;
    // Holds a reference to the swap chains made on device_, refused ones included, because a
    // refused creation also returns an object that must be released.
    std::vector<WGPUSwapChain> swap_chains_;
};

TEST_F(SwapChainWindowTest, SupportedUsageNeverHasStorage) {
    WGPUTextureUsageFlags usage = wgpuDeviceGetSupportedSurfaceUsage(device_, surface_);
    ExpectNoErrors();
    EXPECT_NE(usage & WGPUTextureUsage_RenderAttachment, 0u);
    EXPECT_NE(usage & WGPUTextureUsage_CopyDst, 0u);
    EXPECT_EQ(usage & WGPUTextureUsage_StorageBinding, 0u);
    // Nothing beyond the usages a surface can report may be set, so an unexpected bit fails here
    // even if the checks above pass.
    EXPECT_EQ(usage & ~WGPUTextureUsageFlags{0x17}, 0u);
}

// Size, format and usage all match the surface, so the frames go directly into its images, without
// a blit.
TEST_F(SwapChainWindowTest, FramesReachTheWindow) {
    SwapChain* swap_chain = CreateSwapChain(kWidth, kHeight);
    ASSERT_NE(swap_chain->GetVkSwapChain(), VK_NULL_HANDLE);
    const SwapChainConfig& config = swap_chain->GetConfig();
    EXPECT_FALSE(config.needsBlit);
    EXPECT_EQ(config.extent.width, kWidth);
    EXPECT_EQ(config.extent.height, kHeight);
    EXPECT_EQ(config.format, VK_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(config.presentMode, VK_PRESENT_MODE_FIFO_KHR);
    // The driver may create more images than were asked for, so only a lower bound can be checked.
    EXPECT_GE(swap_chain->GetImages().size(), 2u);

    struct Frame {
        VkClearColorValue clear;
        x11::Rgb shown;
    };
    // Neighbouring colours differ, so an old frame still on screen cannot pass for the new one.
    // Four frames also outnumber the two images FIFO asks for, so with two images at least one is
    // used again.
    const Frame frames[] = {
        {{{1.0f, 0.0f, 0.0f, 1.0f}}, {255, 0, 0}},
        {{{0.0f, 1.0f, 0.0f, 1.0f}}, {0, 255, 0}},
        {{{0.0f, 0.0f, 1.0f, 1.0f}}, {0, 0, 255}},
        {{{1.0f, 1.0f, 0.0f, 1.0f}}, {255, 255, 0}},
    };
    for (const Frame& frame : frames) {
        // Packs the colour into one number for the trace: red gives 255 * 65536 = 16711680 and
        // green 255 * 256 = 65280.
        SCOPED_TRACE(int{frame.shown.r} * 65536 + int{frame.shown.g} * 256 + frame.shown.b);
        Ref<Texture> texture = ClearAndPresent(swap_chain, frame.clear);
        EXPECT_EQ(texture->GetWidth(), kWidth);
        EXPECT_TRUE(WindowShows(kWidth, kHeight, frame.shown));
    }
}

// A frame drawn by a render pass: a triangle over the left half of the window, on a clear colour.
TEST_F(SwapChainWindowTest, ARenderedFrameReachesTheWindow) {
    WGPUShaderModuleWGSLDescriptor wgsl = {};
    wgsl.chain.sType = WGPUSType_ShaderModuleWGSLDescriptor;
    // The slanted edge runs from (-3, -1) to (0, 5), rising 2 for each unit of x. At the window's
    // left border, x = -1, it is already at y = 3, above the top at 1, so the triangle covers the
    // whole left half without a slanted edge in view.
    wgsl.code = R"(
        @vertex fn vs(@builtin(vertex_index) i : u32) -> @builtin(position) vec4f {
            // Its right edge is x = 0; the others lie outside the window.
            var positions = array(vec2f(-3.0, -1.0), vec2f(0.0, -1.0), vec2f(0.0, 5.0));
            return vec4f(positions[i], 0.0, 1.0);
        }
        @fragment fn fs() -> @location(0) vec4f {
            return vec4f(1.0, 0.0, 0.0, 1.0);
        }
    )";
    WGPUShaderModuleDescriptor module_descriptor = {};
    module_descriptor.nextInChain = &wgsl.chain;
    WGPUShaderModule module = wgpuDeviceCreateShaderModule(device_, &module_descriptor);
    WGPUColorTargetState target = {};
    target.format = WGPUTextureFormat_BGRA8Unorm;
    target.writeMask = WGPUColorWriteMask_All;
    WGPUFragmentState fragment = {};
    fragment.module = module;
    fragment.entryPoint = "fs";
    fragment.targetCount = 1;
    fragment.targets = &target;
    WGPURenderPipelineDescriptor pipeline_descriptor = {};
    pipeline_descriptor.vertex.module = module;
    pipeline_descriptor.vertex.entryPoint = "vs";
    pipeline_descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
    pipeline_descriptor.multisample.count = 1;
    pipeline_descriptor.multisample.mask = 0xFFFFFFFF;
    pipeline_descriptor.fragment = &fragment;
    WGPURenderPipeline pipeline = wgpuDeviceCreateRenderPipeline(device_, &pipeline_descriptor);

    SwapChain* swap_chain = CreateSwapChain(kWidth, kHeight);
    WGPUSwapChain handle = reinterpret_cast<WGPUSwapChain>(swap_chain);
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        WGPURenderPassColorAttachment attachment = {};
        // Fetched anew for each frame, because a present ends the life of the current texture and
        // a view of it cannot be used for the next.
        attachment.view = wgpuSwapChainGetCurrentTextureView(handle);
        attachment.depthSlice = 0;
        attachment.loadOp = WGPULoadOp_Clear;
        attachment.storeOp = WGPUStoreOp_Store;
        // Each frame clears to another colour, so that one frame is not taken for the next.
        const x11::Rgb outside = {0, static_cast<uint8_t>(frame % 2 == 1 ? 255 : 0),
                                  static_cast<uint8_t>(frame == 1 ? 0 : 255)};
        // Frames 0, 1 and 2 clear to blue, green and blue, so a frame differs from the one just
        // before it. Red stays 0 throughout, which leaves red as the mark of the triangle.
        attachment.clearValue = {0.0, outside.g / 255.0, outside.b / 255.0, 1.0};
        WGPURenderPassDescriptor pass_descriptor = {};
        pass_descriptor.colorAttachmentCount = 1;
        pass_descriptor.colorAttachments = &attachment;
        WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
        WGPURenderPassEncoder pass = wgpuCommandEncoderBeginRenderPass(encoder, &pass_descriptor);
        wgpuRenderPassEncoderSetPipeline(pass, pipeline);
        // Three vertices and no vertex buffer: the shader picks its positions by vertex index.
        wgpuRenderPassEncoderDraw(pass, 3, 1, 0, 0);
        wgpuRenderPassEncoderEnd(pass);
        WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
        WGPUQueue queue = wgpuDeviceGetQueue(device_);
        // The submission has to come before the present, which hands the image over with whatever
        // was submitted for it until then.
        wgpuQueueSubmit(queue, 1, &commands);
        wgpuSwapChainPresent(handle);
        ExpectNoErrors();

        XSync(display_, False);
        bool shown = false;
        std::vector<x11::Rgb> pixels;
        const kest::test::Deadline deadline(std::chrono::seconds(20));
        while (!shown && !deadline.Passed()) {
            pixels = x11::ReadWindowPixels(display_, window_, kWidth, kHeight);
            // The first pixel lies inside the triangle and is red in every frame, so it cannot
            // tell frames apart. The last pixel, bottom right, has the clear colour and shows that
            // this frame has replaced the previous one.
            shown = !pixels.empty() && pixels[0].r == 255 && pixels.back().g == outside.g &&
                    pixels.back().b == outside.b;
            if (!shown) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        // Also guards the indexing below: if the time ran out on an empty read, the test stops
        // here. A full read has 64 * 48 = 3072 pixels.
        ASSERT_EQ(pixels.size(), size_t{kWidth} * kHeight);
        for (unsigned y = 0; y < kHeight; ++y) {
            for (unsigned x = 0; x < kWidth; ++x) {
                const x11::Rgb& pixel = pixels[y * kWidth + x];
                // Clip space x = 0 falls at (0 + 1) / 2 * 64 = 32 in the window. The centre of
                // pixel 31 is at 31.5, inside the triangle, and that of pixel 32 is at 32.5,
                // outside.
                const bool inside = x < kWidth / 2;
                // An assertion and not an expectation, so that a wrong frame gives one message
                // instead of up to 3072.
                ASSERT_EQ(pixel.r, inside ? 255 : 0) << "pixel (" << x << ", " << y << ")";
                ASSERT_EQ(pixel.g, inside ? 0 : outside.g) << "pixel (" << x << ", " << y << ")";
                ASSERT_EQ(pixel.b, inside ? 0 : outside.b) << "pixel (" << x << ", " << y << ")";
            }
        }

        wgpuQueueRelease(queue);
        wgpuCommandBufferRelease(commands);
        wgpuRenderPassEncoderRelease(pass);
        wgpuCommandEncoderRelease(encoder);
        wgpuTextureViewRelease(attachment.view);
    }
    wgpuRenderPipelineRelease(pipeline);
    wgpuShaderModuleRelease(module);
}

// The swap chains are made one after another over the same surface, so from the second on each
// also takes the surface over from the one before.
TEST_F(SwapChainWindowTest, EveryPresentMode) {
    for (WGPUPresentMode mode :
         {WGPUPresentMode_Immediate, WGPUPresentMode_Mailbox, WGPUPresentMode_Fifo}) {
        SCOPED_TRACE(mode);
        SwapChain* swap_chain = CreateSwapChain(kWidth, kHeight, mode);
        const SwapChainConfig& config = swap_chain->GetConfig();
        // Measured against the mode that was chosen, not the one requested: where the surface
        // lacks mailbox, the request falls back to FIFO and two images are enough.
        EXPECT_GE(config.targetImageCount,
                  config.presentMode == VK_PRESENT_MODE_MAILBOX_KHR ? 3u : 2u);
        EXPECT_GE(swap_chain->GetImages().size(), config.targetImageCount);
        ClearAndPresent(swap_chain, {{0.0f, 1.0f, 1.0f, 1.0f}});
        EXPECT_TRUE(WindowShows(kWidth, kHeight, {0, 255, 255}));
    }
}

// A swap chain larger than the window renders into a texture of its own size, blitted into images
// of the window's size.
TEST_F(SwapChainWindowTest, ALargerSwapChainIsBlitted) {
    // 128 by 144 over a window of 64 by 48: the images cannot have the requested size, which
    // forces the blit.
    SwapChain* swap_chain = CreateSwapChain(kWidth * 2, kHeight * 3);
    const SwapChainConfig& config = swap_chain->GetConfig();
    ASSERT_TRUE(config.needsBlit);
    EXPECT_EQ(config.extent.width, kWidth);
    EXPECT_EQ(config.extent.height, kHeight);
    // The images only receive the blit, so transfer destination is the one usage they need,
    // whatever the swap chain was asked for.
    EXPECT_EQ(config.usage, VkImageUsageFlags{VK_IMAGE_USAGE_TRANSFER_DST_BIT});
    Ref<Texture> texture = ClearAndPresent(swap_chain, {{1.0f, 0.0f, 1.0f, 1.0f}});
    // The texture handed out has the requested size, 128 by 144, although the image is 64 by 48.
    // It is filled with one colour, so scaling cannot change any pixel and the window can be
    // compared exactly.
    EXPECT_EQ(texture->GetWidth(), kWidth * 2);
    EXPECT_EQ(texture->GetHeight(), kHeight * 3);
    EXPECT_TRUE(WindowShows(kWidth, kHeight, {255, 0, 255}));
}

// A usage that the surface does not support goes to the texture handed out, and the images only
// receive its blit. Validation would refuse such a swap chain: only a device that skips it gets
// here.
class SwapChainWithoutValidationTest : public SwapChainWindowTest {
  protected:
    std::vector<const char*> EnabledToggles() const override { return {"skip_validation"}; }
};

// Entries in the Vulkan function table are plain function pointers that carry no context, so what
// the replacements need is kept in variables at namespace scope. The real entry must be saved here
// before a replacement is installed.
PFN_vkGetPhysicalDeviceSurfaceCapabilitiesKHR real_get_capabilities = nullptr;
// The edit that ChangedCapabilities applies. It is called without a null check, so it must be set
// before a swap chain is created through that replacement.
void (*change_capabilities)(VkSurfaceCapabilitiesKHR*) = nullptr;

VkResult VKAPI_PTR ChangedCapabilities(VkPhysicalDevice physical_device,
                                       VkSurfaceKHR surface,
                                       VkSurfaceCapabilitiesKHR* capabilities) {
    // The real query runs first, so the change works on what the surface truly reports and leaves
    // the other values as they are.
    VkResult result = real_get_capabilities(physical_device, surface, capabilities);
    change_capabilities(capabilities);
    return result;
}

// The surface as one that cannot take storage images.
VkResult VKAPI_PTR CapabilitiesWithoutStorage(VkPhysicalDevice physical_device,
                                              VkSurfaceKHR surface,
                                              VkSurfaceCapabilitiesKHR* capabilities) {
    VkResult result = real_get_capabilities(physical_device, surface, capabilities);
    // Clears one bit and keeps the rest; transfer destination in particular stays as reported, so
    // a blit remains possible.
    capabilities->supportedUsageFlags &= ~VkImageUsageFlags{VK_IMAGE_USAGE_STORAGE_BIT};
    return result;
}

// The surface takes storage images, and still the supported usage leaves storage out.
TEST_F(SwapChainWithoutValidationTest, StorageIsNotReportedButUsed) {
    const VulkanInstance& instance = physical_device_->GetVulkanInstance();
    WGPUTextureUsageFlags reported = wgpuDeviceGetSupportedSurfaceUsage(device_, surface_);
    EXPECT_EQ(reported & WGPUTextureUsage_StorageBinding, 0u);

    SwapChain* swap_chain =
        CreateSwapChain(kWidth, kHeight, WGPUPresentMode_Fifo,
                        WGPUTextureUsage_StorageBinding | WGPUTextureUsage_CopyDst);
    VkSurfaceCapabilitiesKHR capabilities = {};
    // Asked only after the swap chain exists, because the VkSurfaceKHR for the query comes from
    // it. Whether the surface takes storage images depends on the driver, hence the skip below.
    ASSERT_EQ(instance.GetFunctions().GetPhysicalDeviceSurfaceCapabilitiesKHR(
                  physical_device_->GetVkPhysicalDevice(), swap_chain->GetVkSurfaceForTesting(),
                  &capabilities),
              VK_SUCCESS);
    if ((capabilities.supportedUsageFlags & VK_IMAGE_USAGE_STORAGE_BIT) == 0) {
        GTEST_SKIP() << "This surface takes no storage images.";
    }
    const SwapChainConfig& config = swap_chain->GetConfig();
    EXPECT_FALSE(config.needsBlit);
    // Storage is left out of the reported usage, yet when requested it goes directly to the images
    // if the surface supports it.
    EXPECT_NE(config.usage & VK_IMAGE_USAGE_STORAGE_BIT, 0u);
    ClearAndPresent(swap_chain, {{1.0f, 0.0f, 0.0f, 1.0f}});
    EXPECT_TRUE(WindowShows(kWidth, kHeight, {255, 0, 0}));
}

TEST_F(SwapChainWithoutValidationTest, AnUnsupportedUsageIsBlitted) {
    // The table is handed out as const; the cast lets the test exchange one entry for the time of
    // the creation.
    auto& functions =
        const_cast<VulkanFunctions&>(physical_device_->GetVulkanInstance().GetFunctions());
    real_get_capabilities = functions.GetPhysicalDeviceSurfaceCapabilitiesKHR;
    functions.GetPhysicalDeviceSurfaceCapabilitiesKHR = &CapabilitiesWithoutStorage;
    SwapChain* swap_chain =
        CreateSwapChain(kWidth, kHeight, WGPUPresentMode_Fifo,
                        WGPUTextureUsage_StorageBinding | WGPUTextureUsage_CopyDst);
    // The real entry goes back before any frame is drawn, so that only the creation sees a surface
    // without storage.
    functions.GetPhysicalDeviceSurfaceCapabilitiesKHR = real_get_capabilities;

    const SwapChainConfig& config = swap_chain->GetConfig();
    ASSERT_TRUE(config.needsBlit);
    EXPECT_EQ(config.usage, VkImageUsageFlags{VK_IMAGE_USAGE_TRANSFER_DST_BIT});
    // Describes the texture over the image, which takes only the blit. The requested storage usage
    // is on the texture handed to the caller, as checked below.
    EXPECT_EQ(config.wgpuUsage, WGPUTextureUsageFlags{WGPUTextureUsage_CopyDst});
    EXPECT_EQ(config.extent.width, kWidth);
    Ref<Texture> texture = ClearAndPresent(swap_chain, {{0.0f, 1.0f, 0.0f, 1.0f}});
    EXPECT_NE(texture->GetUsage() & WGPUTextureUsage_StorageBinding, 0u);
    EXPECT_TRUE(WindowShows(kWidth, kHeight, {0, 255, 0}));
}

PFN_vkGetPhysicalDeviceSurfaceFormatsKHR real_get_formats = nullptr;

// The surface's formats, each in another colour space than sRGB's.
VkResult VKAPI_PTR FormatsWithoutSrgb(VkPhysicalDevice physical_device,
                                      VkSurfaceKHR surface,
                                      uint32_t* count,
                                      VkSurfaceFormatKHR* formats) {
    VkResult result = real_get_formats(physical_device, surface, count, formats);
    // Vulkan lists are usually read in two calls, the first with a null array just to get the
    // count. That call has nothing to change, and the loop skips it.
    for (uint32_t i = 0; formats != nullptr && i < *count; ++i) {
        formats[i].colorSpace = VK_COLOR_SPACE_PASS_THROUGH_EXT;
    }
    return result;
}

TEST_F(SwapChainWindowTest, AFormatWithoutTheSrgbColorSpaceIsRefused) {
    auto& functions =
        const_cast<VulkanFunctions&>(physical_device_->GetVulkanInstance().GetFunctions());
    real_get_formats = functions.GetPhysicalDeviceSurfaceFormatsKHR;
    functions.GetPhysicalDeviceSurfaceFormatsKHR = &FormatsWithoutSrgb;
    WGPUSwapChainDescriptor descriptor = {};
    descriptor.usage = WGPUTextureUsage_RenderAttachment;
    descriptor.format = WGPUTextureFormat_BGRA8Unorm;
    descriptor.width = kWidth;
    descriptor.height = kHeight;
    descriptor.presentMode = WGPUPresentMode_Fifo;
    // Created directly and not through CreateSwapChain, which would report the expected error as a
    // failure and cast the result to a class it does not have.
    swap_chains_.push_back(wgpuDeviceCreateSwapChain(device_, surface_, &descriptor));
    functions.GetPhysicalDeviceSurfaceFormatsKHR = real_get_formats;
    // A refused creation returns an error object and not null, which is why it can be asked here
    // and released in TearDown like the others.
    EXPECT_TRUE(reinterpret_cast<SwapChainBase*>(swap_chains_.back())->IsError());
    // An internal error: the device is lost.
    wgpuDeviceTick(device_);
    ASSERT_EQ(callbacks_.lost.size(), 1u);
    EXPECT_NE(callbacks_.lost[0].message.find(
                  "Vulkan SwapChain must support TextureFormat::BGRA8Unorm with sRGB colorspace."),
              std::string::npos)
        << callbacks_.lost[0].message;
}

// A surface that another backend's swap chain presents to is not taken over.
TEST_F(SwapChainWindowTest, ASwapChainOfAnotherBackendIsNotTakenOver) {
    // The adapter comes from the same instance as the surface, so both devices can create a swap
    // chain over that one surface.
    WGPUAdapter null_adapter = testing_utils::RequestNullAdapter(instance_->GetHandle());
    ASSERT_NE(null_adapter, nullptr);
    WGPUDevice null_device = wgpuAdapterCreateDevice(null_adapter, nullptr);
    WGPUSwapChainDescriptor descriptor = {};
    descriptor.usage = WGPUTextureUsage_RenderAttachment;
    descriptor.format = WGPUTextureFormat_BGRA8Unorm;
    descriptor.width = kWidth;
    descriptor.height = kHeight;
    descriptor.presentMode = WGPUPresentMode_Fifo;
    WGPUSwapChain null_swap_chain = wgpuDeviceCreateSwapChain(null_device, surface_, &descriptor);
    ASSERT_FALSE(reinterpret_cast<SwapChainBase*>(null_swap_chain)->IsError());

    // The null backend's swap chain is attached to the surface at this point, so it is the
    // previous one the new swap chain would take over from. The refusal arrives as an uncaptured
    // error, not as a lost device.
    swap_chains_.push_back(wgpuDeviceCreateSwapChain(device_, surface_, &descriptor));
    EXPECT_TRUE(reinterpret_cast<SwapChainBase*>(swap_chains_.back())->IsError());
    wgpuDeviceTick(device_);
    ASSERT_EQ(callbacks_.uncaptured.size(), 1u);
    EXPECT_NE(callbacks_.uncaptured[0].message.find(
                  "Vulkan SwapChain cannot switch backend types from BackendType::Null to "
                  "BackendType::Vulkan."),
              std::string::npos)
        << callbacks_.uncaptured[0].message;
    callbacks_.uncaptured.clear();

    // These belong to the second device, and TearDown does not know of them. They are released
    // from the dependent object outwards: swap chain, device, adapter.
    wgpuSwapChainRelease(null_swap_chain);
    wgpuDeviceRelease(null_device);
    wgpuAdapterRelease(null_adapter);
}

// Surfaces that cannot take the swap chain: each is refused with its message, validation errors
// as such and internal errors by losing the device.
TEST_F(SwapChainWindowTest, SurfacesThatCannotBeUsed) {
    // The change is a plain function pointer, so the lambdas below must not capture anything.
    // `internal` says whether the message is expected with a lost device or as an uncaptured
    // error.
    struct Case {
        const char* name;
        void (*change)(VkSurfaceCapabilitiesKHR*);
        uint32_t width;
        const char* message;
        bool internal;
    };
    // The internal case has to stay last. It loses the device, and callbacks_.lost is not emptied
    // between cases, so a case after it would find more than one message.
    const Case cases[] = {
        {"no identity transform",
         [](VkSurfaceCapabilitiesKHR* c) {
             c->supportedTransforms &=
                 ~VkSurfaceTransformFlagsKHR{VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR};
         },
         kWidth, "Vulkan SwapChain must support the identity transform.", false},
        {"no opaque alpha",
         [](VkSurfaceCapabilitiesKHR* c) {
             c->supportedCompositeAlpha &=
                 ~VkCompositeAlphaFlagsKHR{VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR};
         },
         kWidth, "Vulkan SwapChain must support opaque alpha.", false},
        // Too wide for the surface, and no way to blit into it.
        {"no blit",
         [](VkSurfaceCapabilitiesKHR* c) {
             c->supportedUsageFlags &= ~VkImageUsageFlags{VK_IMAGE_USAGE_TRANSFER_DST_BIT};
         },
         kWidth * 2,
         "SwapChain cannot fallback to a blit because of a missing "
         "VK_IMAGE_USAGE_TRANSFER_DST_BIT",
         true},
    };
    auto& functions =
        const_cast<VulkanFunctions&>(physical_device_->GetVulkanInstance().GetFunctions());
    real_get_capabilities = functions.GetPhysicalDeviceSurfaceCapabilitiesKHR;
    // Installed once for all cases; change_capabilities decides what it does in each of them.
    functions.GetPhysicalDeviceSurfaceCapabilitiesKHR = &ChangedCapabilities;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        change_capabilities = c.change;
        WGPUSwapChainDescriptor descriptor = {};
        descriptor.usage = WGPUTextureUsage_RenderAttachment;
        descriptor.format = WGPUTextureFormat_BGRA8Unorm;
        descriptor.width = c.width;
        descriptor.height = kHeight;
        descriptor.presentMode = WGPUPresentMode_Fifo;
        swap_chains_.push_back(wgpuDeviceCreateSwapChain(device_, surface_, &descriptor));
        EXPECT_TRUE(reinterpret_cast<SwapChainBase*>(swap_chains_.back())->IsError());
        wgpuDeviceTick(device_);
        // Gathers both kinds of report in one list, so that the size check below proves there was
        // exactly one report, wherever it arrived. The count of losses then tells which kind it
        // was.
        const std::vector<std::string> messages = [&] {
            std::vector<std::string> texts;
            for (const auto& error : callbacks_.uncaptured) {
                texts.push_back(error.message);
            }
            for (const auto& loss : callbacks_.lost) {
                texts.push_back(loss.message);
            }
            return texts;
        }();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find(c.message), std::string::npos) << messages[0];
        EXPECT_EQ(callbacks_.lost.size(), c.internal ? 1u : 0u);
        callbacks_.uncaptured.clear();
    }
    functions.GetPhysicalDeviceSurfaceCapabilitiesKHR = real_get_capabilities;
}

// After the window grows, the old swap chain goes on (recreating itself when the surface says it is
// out of date, then blitting), and a new one of the new size takes the surface over.
TEST_F(SwapChainWindowTest, Resize) {
    SwapChain* first = CreateSwapChain(kWidth, kHeight);
    ClearAndPresent(first, {{1.0f, 0.0f, 0.0f, 1.0f}});
    ASSERT_TRUE(WindowShows(kWidth, kHeight, {255, 0, 0}));

    constexpr unsigned kNewWidth = 96;
    constexpr unsigned kNewHeight = 40;
    // The window becomes wider, 64 to 96, but lower, 48 to 40, so neither dimension of the old
    // images fits any more.
    XResizeWindow(display_, window_, kNewWidth, kNewHeight);
    XSync(display_, False);
    // ClearAndPresent checks for errors after the acquire and after the present, so these frames
    // are tested for going through, while their pixels are left unchecked.
    for (int frame = 0; frame < 3; ++frame) {
        ClearAndPresent(first, {{0.0f, 1.0f, 0.0f, 1.0f}});
    }
    // Once recreated, it blits into images of the window's new size.
    // The frames of the old size keep going: Mesa scales them or reports them suboptimal, and
    // either way they are no error.
    EXPECT_TRUE(first->IsAttached());

    // Creating over the same surface detaches the first swap chain at once: it gives up its Vulkan
    // swap chain, and the checks below find a null handle. The object itself lives on through
    // swap_chains_.
    SwapChain* second = CreateSwapChain(kNewWidth, kNewHeight);
    EXPECT_FALSE(first->IsAttached());
    EXPECT_EQ(first->GetVkSwapChain(), VK_NULL_HANDLE);
    EXPECT_FALSE(second->GetConfig().needsBlit);
    Ref<Texture> texture = ClearAndPresent(second, {{0.0f, 0.0f, 1.0f, 1.0f}});
    EXPECT_EQ(texture->GetWidth(), kNewWidth);
    EXPECT_EQ(texture->GetHeight(), kNewHeight);
    EXPECT_TRUE(WindowShows(kNewWidth, kNewHeight, {0, 0, 255}));

    // The detached swap chain refuses frames.
    WGPUTexture refused = wgpuSwapChainGetCurrentTexture(reinterpret_cast<WGPUSwapChain>(first));
    // Uncaptured errors reach their callback with the next tick.
    wgpuDeviceTick(device_);
    ASSERT_EQ(callbacks_.uncaptured.size(), 1u);
    EXPECT_NE(callbacks_.uncaptured[0].message.find("detached"), std::string::npos);
    callbacks_.uncaptured.clear();
    // Even a refused acquire returns a texture handle, and it has to be released.
    wgpuTextureRelease(refused);
}

// What the surface reports is replaced for the next calls: the real call is made (or not) and
// the given result returned.
struct InjectedResult {
    // Returned in place of the real result, but only when the real call succeeded or was not made.
    VkResult result = VK_SUCCESS;
    // When false the driver is not called, so an injected acquire takes no image and leaves the
    // index and the semaphore untouched.
    bool callReal = true;
};
// Used from the front, one entry per call; once a list is empty, calls go to the driver unchanged.
// Two entries therefore affect exactly the next two calls.
std::vector<InjectedResult> injected_acquires;
std::vector<InjectedResult> injected_presents;
PFN_vkAcquireNextImageKHR real_acquire = nullptr;
PFN_vkQueuePresentKHR real_present = nullptr;

VkResult VKAPI_PTR InjectedAcquire(VkDevice device,
                                   VkSwapchainKHR swap_chain,
                                   uint64_t timeout,
                                   VkSemaphore semaphore,
                                   VkFence fence,
                                   uint32_t* index) {
    if (injected_acquires.empty()) {
        return real_acquire(device, swap_chain, timeout, semaphore, fence, index);
    }
    // Copied before the erase, which would leave a reference to the front entry dangling.
    InjectedResult next = injected_acquires.front();
    injected_acquires.erase(injected_acquires.begin());
    VkResult real = next.callReal
                        ? real_acquire(device, swap_chain, timeout, semaphore, fence, index)
                        : VK_SUCCESS;
    // A real result other than success is passed on, so an injected value cannot hide a failure of
    // the driver. With {VK_SUBOPTIMAL_KHR, true}, a successful acquire is reported as suboptimal
    // although the image was really acquired.
    return real == VK_SUCCESS ? next.result : real;
}

VkResult VKAPI_PTR InjectedPresent(VkQueue queue, const VkPresentInfoKHR* info) {
    if (injected_presents.empty()) {
        return real_present(queue, info);
    }
    InjectedResult next = injected_presents.front();
    injected_presents.erase(injected_presents.begin());
    // Works like the acquire: with callReal set the image really is presented, and only the result
    // reported back is exchanged.
    VkResult real = next.callReal ? real_present(queue, info) : VK_SUCCESS;
    return real == VK_SUCCESS ? next.result : real;
}

// Puts the injecting functions in front of the device's acquire and present, so that a test can
// script results that a real surface gives only at moments it cannot control.
class SwapChainOutOfDateTest : public SwapChainWindowTest {
  protected:
    void SetUp() override {
        SwapChainWindowTest::SetUp();
        // A skip or a failed assertion in the base set-up returns only from that method, so it has
        // to be checked for here before the device is used.
        if (IsSkipped() || device == nullptr) {
            return;
        }
        auto& functions = const_cast<VulkanFunctions&>(device->GetFunctions());
        // The real entries are saved before they are replaced; the other way round, the
        // replacements would call themselves.
        real_acquire = functions.AcquireNextImageKHR;
        real_present = functions.QueuePresentKHR;
        functions.AcquireNextImageKHR = &InjectedAcquire;
        functions.QueuePresentKHR = &InjectedPresent;
    }
    void TearDown() override {
        // Unused entries are dropped so that they reach neither the teardown nor the next test.
        // The replacements stay in the table, where with empty lists they just forward their
        // calls.
        injected_acquires.clear();
        injected_presents.clear();
        SwapChainWindowTest::TearDown();
    }
};

TEST_F(SwapChainOutOfDateTest, SuboptimalIsSuccess) {
    SwapChain* swap_chain = CreateSwapChain(kWidth, kHeight);
    VkSwapchainKHR created = swap_chain->GetVkSwapChain();
    // Both calls really take place, so the frame is shown; the unchanged handle afterwards proves
    // that a suboptimal result does not trigger a recreation.
    injected_acquires = {{VK_SUBOPTIMAL_KHR, true}};
    injected_presents = {{VK_SUBOPTIMAL_KHR, true}};
    ClearAndPresent(swap_chain, {{1.0f, 0.0f, 0.0f, 1.0f}});
    EXPECT_EQ(swap_chain->GetVkSwapChain(), created);
    EXPECT_TRUE(WindowShows(kWidth, kHeight, {255, 0, 0}));
}

// Out of date at acquire: the swap chain is made again over the same surface and the image
// acquired from the new one.
TEST_F(SwapChainOutOfDateTest, OutOfDateAtAcquireRecreatesOnce) {
    SwapChain* swap_chain = CreateSwapChain(kWidth, kHeight);
    VkSwapchainKHR created = swap_chain->GetVkSwapChain();
    // No image is taken from the old swap chain. The list is then empty, so the second acquire, on
    // the recreated swap chain, reaches the driver and succeeds.
    injected_acquires = {{VK_ERROR_OUT_OF_DATE_KHR, false}};
    ClearAndPresent(swap_chain, {{0.0f, 1.0f, 0.0f, 1.0f}});
    EXPECT_TRUE(injected_acquires.empty());
    EXPECT_NE(swap_chain->GetVkSwapChain(), created);
    EXPECT_TRUE(WindowShows(kWidth, kHeight, {0, 255, 0}));
}

TEST_F(SwapChainOutOfDateTest, OutOfDateAtPresentRecreates) {
    SwapChain* swap_chain = CreateSwapChain(kWidth, kHeight);
    VkSwapchainKHR created = swap_chain->GetVkSwapChain();
    // The real present runs, so the frame's image and semaphore are used as in any other frame,
    // and only the result says out of date.
    injected_presents = {{VK_ERROR_OUT_OF_DATE_KHR, true}};
    ClearAndPresent(swap_chain, {{0.0f, 0.0f, 1.0f, 1.0f}});
    // Read before another frame is acquired, so a changed handle shows that the present itself
    // recreated the swap chain.
    VkSwapchainKHR recreated = swap_chain->GetVkSwapChain();
    EXPECT_NE(recreated, created);
    // The next frames come from the new swap chain.
    ClearAndPresent(swap_chain, {{1.0f, 1.0f, 1.0f, 1.0f}});
    EXPECT_EQ(swap_chain->GetVkSwapChain(), recreated);
    EXPECT_TRUE(WindowShows(kWidth, kHeight, {255, 255, 255}));
}

// Out of date again right after recreating: an internal error, which loses the device.
TEST_F(SwapChainOutOfDateTest, OutOfDateTwiceFails) {
    SwapChain* swap_chain = CreateSwapChain(kWidth, kHeight);
    // The first entry meets the original swap chain and the second the recreated one. There is no
    // third attempt: the acquire gives up after that.
    injected_acquires = {{VK_ERROR_OUT_OF_DATE_KHR, false}, {VK_ERROR_OUT_OF_DATE_KHR, false}};
    // Called directly because ClearAndPresent would go on to record a clear into the texture, and
    // here an error texture comes back.
    WGPUTexture texture =
        wgpuSwapChainGetCurrentTexture(reinterpret_cast<WGPUSwapChain>(swap_chain));
    EXPECT_TRUE(reinterpret_cast<TextureBase*>(texture)->IsError());
    wgpuTextureRelease(texture);
    wgpuDeviceTick(device_);
    ASSERT_EQ(callbacks_.lost.size(), 1u);
    EXPECT_NE(callbacks_.lost[0].message.find(
                  "Wasn't able to recuperate the surface after a VK_ERROR_OUT_OF_DATE_KHR"),
              std::string::npos)
        << callbacks_.lost[0].message;
}

}  // namespace
}  // namespace vorn::native::vulkan
