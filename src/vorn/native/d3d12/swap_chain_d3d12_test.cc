// Tests of the Direct3D 12 swap chain presenting to a stand-in window, through the C functions.

#include "vorn/native/d3d12/swap_chain_d3d12.h"

#include <cstdint>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vorn/native/d3d12/test_device_d3d12.h"
#include "vorn/native/d3d12/texture_d3d12.h"
#include "vorn/platform/d3d_standin/d3d12_objects.h"

namespace vorn::native::d3d12 {
namespace {

namespace standin = vorn::platform::d3d_standin;
using ::testing::Contains;

// Renders and presents through the C functions, then looks beneath the handles at what the backend
// did. ClearAndPresent runs one whole frame and returns the back buffer it used, FirstRow reads
// that buffer's bytes, and the runtime's call log shows the DXGI calls. Casting a swap chain
// handle to the backend class gives access to its buffer list. SetUp needs the base fixture's
// instance before it can make the surface, and TearDown releases the surface before the base
// releases that instance. TakeErrors is compared with an empty list where no uncaptured error may
// have occurred.
class D3D12SwapChainTest : public D3D12DeviceTestBase {
  protected:
    void SetUp() override {
        D3D12DeviceTestBase::SetUp();
        // The stand-in presents to any window id; the display is never opened.
        WGPUSurfaceDescriptorFromXlibWindow xlib = {};
        xlib.chain.sType = WGPUSType_SurfaceDescriptorFromXlibWindow;
        xlib.display = &display_;
        xlib.window = 7;
        WGPUSurfaceDescriptor descriptor = {};
        descriptor.nextInChain = &xlib.chain;
        surface_ = wgpuInstanceCreateSurface(instance_, &descriptor);
        ASSERT_NE(surface_, nullptr);
    }

    void TearDown() override {
        if (surface_ != nullptr) {
            wgpuSurfaceRelease(surface_);
        }
        D3D12DeviceTestBase::TearDown();
    }

    // The default 5x3 size and the fixed BGRA8 format are what FirstRow counts on; a test that
    // passes another size can't use FirstRow unchanged.
    WGPUSwapChain CreateSwapChain(WGPUPresentMode mode, uint32_t width = 5, uint32_t height = 3) {
        WGPUSwapChainDescriptor descriptor = {};
        descriptor.usage = WGPUTextureUsage_RenderAttachment;
        descriptor.format = WGPUTextureFormat_BGRA8Unorm;
        descriptor.width = width;
        descriptor.height = height;
        descriptor.presentMode = mode;
        return wgpuDeviceCreateSwapChain(device_, surface_, &descriptor);
    }

    // Clears the frame's texture to `color` and presents it; answers the texture's resource.
    ComPtr<ID3D12Resource> ClearAndPresent(WGPUSwapChain swap_chain, WGPUColor color) {
        WGPUTextureView view = wgpuSwapChainGetCurrentTextureView(swap_chain);
        WGPUTexture texture = wgpuSwapChainGetCurrentTexture(swap_chain);
        // Fetched before the present, which destroys the texture. The returned ComPtr holds its
        // own reference to the back buffer, so a caller has to drop it before the swap chain can
        // be resized.
        ComPtr<ID3D12Resource> resource =
            static_cast<Texture*>(reinterpret_cast<TextureBase*>(texture))->GetD3D12Resource();
        WGPURenderPassColorAttachment attachment = {};
        attachment.view = view;
        attachment.loadOp = WGPULoadOp_Clear;
        attachment.storeOp = WGPUStoreOp_Store;
        attachment.clearValue = color;
        WGPURenderPassDescriptor pass_descriptor = {};
        pass_descriptor.colorAttachmentCount = 1;
        pass_descriptor.colorAttachments = &attachment;
        WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
        WGPURenderPassEncoder pass = wgpuCommandEncoderBeginRenderPass(encoder, &pass_descriptor);
        wgpuRenderPassEncoderEnd(pass);
        WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
        // The clear must be submitted before the present, or the buffer would be shown without it.
        wgpuQueueSubmit(queue_, 1, &commands);
        wgpuSwapChainPresent(swap_chain);
        wgpuCommandBufferRelease(commands);
        wgpuRenderPassEncoderRelease(pass);
        wgpuCommandEncoderRelease(encoder);
        wgpuTextureViewRelease(view);
        wgpuTextureRelease(texture);
        return resource;
    }

    int display_ = 0;
    WGPUSurface surface_ = nullptr;
};

// Every texel of the first row of a 5x3 BGRA8 back buffer.
std::vector<uint8_t> FirstRow(ID3D12Resource* resource) {
    auto* bytes = static_cast<standin::Resource*>(resource)->Bytes();
    return std::vector<uint8_t>(bytes, bytes + 5 * 4);
}

// Appends the whole texel `count` times: a 4-byte texel repeated 5 times gives 20 bytes, the
// length FirstRow returns.
std::vector<uint8_t> Repeat(std::vector<uint8_t> texel, size_t count) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < count; ++i) {
        bytes.insert(bytes.end(), texel.begin(), texel.end());
    }
    return bytes;
}

// Three frames over two buffers use indices 0, 1 and 0, so the third frame has to land in the
// first frame's buffer and overwrite it.
TEST_F(D3D12SwapChainTest, FramesArePresentedFromTheBackBuffersInTurn) {
    runtime_->GetCallLog().SetEnabled(true);
    WGPUSwapChain swap_chain = CreateSwapChain(WGPUPresentMode_Fifo);
    ASSERT_NE(swap_chain, nullptr);
    runtime_->GetCallLog().Clear();
    // WGPUColor is in RGBA order while the buffer is BGRA: this blue would be stored as {255, 0,
    // 0, 255}, and the red of the next frame as {0, 0, 255, 255}.
    ComPtr<ID3D12Resource> first = ClearAndPresent(swap_chain, {0, 0, 1, 1});
    ComPtr<ID3D12Resource> second = ClearAndPresent(swap_chain, {1, 0, 0, 1});
    ComPtr<ID3D12Resource> third = ClearAndPresent(swap_chain, {0, 1, 0, 1});
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{});

    auto* backend = static_cast<SwapChain*>(reinterpret_cast<SwapChainBase*>(swap_chain));
    // An assertion rather than an expectation, because the lines below index the vector.
    ASSERT_EQ(backend->GetBuffersForTesting().size(), 2u);
    EXPECT_EQ(first.Get(), backend->GetBuffersForTesting()[0].Get());
    EXPECT_EQ(second.Get(), backend->GetBuffersForTesting()[1].Get());
    EXPECT_EQ(third.Get(), first.Get());
    // BGRA: the third frame's green over the first frame's blue, the second frame's red.
    EXPECT_EQ(FirstRow(first.Get()), Repeat({0, 255, 0, 255}, 5));
    EXPECT_EQ(FirstRow(second.Get()), Repeat({0, 0, 255, 255}, 5));
    EXPECT_THAT(runtime_->GetCallLog().Take(), Contains("IDXGISwapChain::Present(1, 0x0)"));
    wgpuSwapChainRelease(swap_chain);
}

TEST_F(D3D12SwapChainTest, MailboxHasThreeBuffersAndThePresentedTextureIsDestroyed) {
    WGPUSwapChain swap_chain = CreateSwapChain(WGPUPresentMode_Mailbox);
    ASSERT_NE(swap_chain, nullptr);
    auto* backend = static_cast<SwapChain*>(reinterpret_cast<SwapChainBase*>(swap_chain));
    EXPECT_EQ(backend->GetBuffersForTesting().size(), 3u);

    // PresentImpl fails without a current texture, so one is fetched even though nothing is drawn.
    // The reference also keeps the object alive after the present, which lets IsDestroyed be read.
    WGPUTexture texture = wgpuSwapChainGetCurrentTexture(swap_chain);
    wgpuSwapChainPresent(swap_chain);
    EXPECT_TRUE(reinterpret_cast<TextureBase*>(texture)->IsDestroyed());
    WGPUTexture next = wgpuSwapChainGetCurrentTexture(swap_chain);
    // `texture` is still referenced here, so its address can't have been reused and different
    // pointers do mean different objects.
    EXPECT_NE(next, texture);
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
    wgpuTextureRelease(next);
    wgpuTextureRelease(texture);
    wgpuSwapChainRelease(swap_chain);
}

// A new swap chain of the same configuration takes the buffers over; another size waits until
// the GPU is done with the old buffers (the platform refuses to resize buffers still referenced)
// and resizes them.
TEST_F(D3D12SwapChainTest, ANewConfigurationReusesOrResizesTheBuffers) {
    runtime_->GetCallLog().SetEnabled(true);
    WGPUSwapChain first = CreateSwapChain(WGPUPresentMode_Fifo);
    ComPtr<ID3D12Resource> presented = ClearAndPresent(first, {0, 0, 1, 1});
    // Drops the reference ClearAndPresent returned; held any longer, it would block the resize
    // further down.
    presented.Reset();
    auto* backend = static_cast<SwapChain*>(reinterpret_cast<SwapChainBase*>(first));
    // Kept only to compare with the next swap chain's buffer, and reset before the resize for the
    // same reason as `presented`.
    ComPtr<ID3D12Resource> buffer = backend->GetBuffersForTesting()[0];
    runtime_->GetCallLog().Clear();

    WGPUSwapChain same = CreateSwapChain(WGPUPresentMode_Fifo);
    ASSERT_EQ(TakeErrors(), std::vector<std::string>{});
    auto* same_backend = static_cast<SwapChain*>(reinterpret_cast<SwapChainBase*>(same));
    ASSERT_EQ(same_backend->GetBuffersForTesting().size(), 2u);
    EXPECT_EQ(same_backend->GetBuffersForTesting()[0].Get(), buffer.Get());
    // `first` is still alive but has handed its buffers over: ReuseBuffers clears the old vectors
    // after moving them.
    EXPECT_TRUE(backend->GetBuffersForTesting().empty());
    buffer.Reset();

    // Going from 5x3 to 7x5 rules out taking the buffers over, so this creation has to go through
    // ResizeBuffers.
    WGPUSwapChain resized = CreateSwapChain(WGPUPresentMode_Fifo, 7, 5);
    ASSERT_EQ(TakeErrors(), std::vector<std::string>{});
    // The streamed message is evaluated only when the assertion fails, which is when lost[0]
    // exists.
    ASSERT_TRUE(recorder_.lost.empty()) << recorder_.lost[0].message;
    std::vector<std::string> calls = runtime_->GetCallLog().Take();
    EXPECT_THAT(calls, Contains("IDXGISwapChain::ResizeBuffers(2, 7, 5, 87, 0x2)"));
    auto* resized_backend = static_cast<SwapChain*>(reinterpret_cast<SwapChainBase*>(resized));
    ASSERT_EQ(resized_backend->GetBuffersForTesting().size(), 2u);
    EXPECT_EQ(resized_backend->GetBuffersForTesting()[0]->GetDesc().Width, 7u);
    // Shows that the resized buffers can be drawn to and presented. The returned reference is
    // dropped at once.
    ClearAndPresent(resized, {1, 1, 1, 1});
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
    wgpuSwapChainRelease(resized);
    wgpuSwapChainRelease(same);
    wgpuSwapChainRelease(first);
}

}  // namespace
}  // namespace vorn::native::d3d12
