// D3D11DeviceTestBase: the tests' Direct3D 11 device on the stand-in, through the C functions.

#ifndef SRC_VORN_NATIVE_D3D11_TEST_DEVICE_D3D11_H_
#define SRC_VORN_NATIVE_D3D11_TEST_DEVICE_D3D11_H_

#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/d3d11/device_d3d11.h"
#include "vorn/native/test_utils.h"
#include "vorn/platform/d3d_standin/checked_runtime.h"

namespace vorn::native::d3d11 {

using testing_utils::CreateShaderModule;

/// Installs the stand-in, requests its Direct3D 11 adapter and makes a device whose loss and
/// uncaptured errors are recorded.
class D3D11DeviceTestBase : public ::testing::Test {
  protected:
    // Builds the handles in dependency order: instance, adapter, device, queue. The toggles and
    // feature vectors are read here, so a derived fixture must fill them before SetUp runs. A
    // failed ASSERT returns at once and leaves the later handles null, which TearDown allows for.
    void SetUp() override {
        instance_ = testing_utils::CreateTestInstance(
            unsafe_instance_ ? testing_utils::UnsafeInstanceDescriptor() : nullptr);
        WGPURequestAdapterOptions options = {};
        options.backendType = WGPUBackendType_D3D11;
        adapter_ = testing_utils::RequestAdapter(instance_, &options);
        ASSERT_NE(adapter_, nullptr);
        // The chained struct must stay alive until wgpuAdapterCreateDevice returns, because the
        // device descriptor only points at it.
        WGPUVornTogglesDescriptor toggles =
            testing_utils::TogglesDescriptor(enabled_toggles_, disabled_toggles_);
        WGPUDeviceDescriptor descriptor = {};
        descriptor.nextInChain = &toggles.chain;
        descriptor.requiredFeatureCount = required_features_.size();
        descriptor.requiredFeatures = required_features_.data();
        // Loss is hooked up in the descriptor, so it can be recorded from creation on; the
        // uncaptured error callback can only be set once the device exists.
        descriptor.deviceLostCallback = &testing_utils::CallbackRecorder::OnLost;
        descriptor.deviceLostUserdata = &recorder_;
        device_ = wgpuAdapterCreateDevice(adapter_, &descriptor);
        ASSERT_NE(device_, nullptr);
        wgpuDeviceSetUncapturedErrorCallback(
            device_, &testing_utils::CallbackRecorder::OnUncaptured, &recorder_);
        queue_ = wgpuDeviceGetQueue(device_);
    }

    // Releases in the reverse order of creation. GoogleTest runs this also after a fatal failure
    // in SetUp, hence the null checks on the handles that may not have been reached.
    void TearDown() override {
        if (queue_ != nullptr) {
            wgpuQueueRelease(queue_);
        }
        if (device_ != nullptr) {
            wgpuDeviceRelease(device_);
        }
        if (adapter_ != nullptr) {
            wgpuAdapterRelease(adapter_);
        }
        wgpuInstanceRelease(instance_);
    }

    // The C handle is the DeviceBase pointer itself, so it is first reinterpreted as that and then
    // downcast. The downcast holds because SetUp asks for the Direct3D 11 backend. The result is
    // borrowed from device_.
    Device* GetDevice() { return static_cast<Device*>(reinterpret_cast<DeviceBase*>(device_)); }

    // Makes a texture with one mip level and one sample; the caller owns the returned handle and
    // releases it.
    WGPUTexture CreateTexture(WGPUTextureDimension dimension,
                              WGPUExtent3D size,
                              WGPUTextureUsageFlags usage,
                              WGPUTextureFormat format = WGPUTextureFormat_RGBA8Unorm) {
        WGPUTextureDescriptor descriptor = {};
        descriptor.dimension = dimension;
        descriptor.size = size;
        descriptor.format = format;
        descriptor.usage = usage;
        descriptor.mipLevelCount = 1;
        descriptor.sampleCount = 1;
        return wgpuDeviceCreateTexture(device_, &descriptor);
    }

    // The caller owns the returned handle. The buffer is not mapped at creation, as the zeroed
    // descriptor leaves that off.
    WGPUBuffer CreateBuffer(WGPUBufferUsageFlags usage, uint64_t size) {
        WGPUBufferDescriptor descriptor = {};
        descriptor.usage = usage;
        descriptor.size = size;
        return wgpuDeviceCreateBuffer(device_, &descriptor);
    }

    std::vector<uint8_t> ReadBack(WGPUBuffer buffer, uint64_t size) {
        return testing_utils::ReadBackBuffer(device_, buffer, size);
    }

    std::vector<std::string> TakeErrors() {
        // Ticking first lets the device deliver what is still outstanding before the recorder is
        // read.
        wgpuDeviceTick(device_);
        return testing_utils::TakeFirstLines(&recorder_.uncaptured);
    }

    // Takes over the encoder: it is finished, submitted and released here, so the caller must not
    // use or release it afterwards.
    void Submit(WGPUCommandEncoder encoder) {
        WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
        wgpuQueueSubmit(queue_, 1, &commands);
        wgpuCommandBufferRelease(commands);
        wgpuCommandEncoderRelease(encoder);
    }

    /// Texels of four bytes, tightly packed.
    void WriteTexels(WGPUTexture texture,
                     WGPUOrigin3D origin,
                     WGPUExtent3D size,
                     const std::vector<uint8_t>& texels) {
        WGPUImageCopyTexture destination = {};
        destination.texture = texture;
        destination.origin = origin;
        destination.aspect = WGPUTextureAspect_All;
        WGPUTextureDataLayout layout = {};
        // Tight packing means the row pitch follows from the width: 16 texels give 64 bytes. The
        // texels vector therefore needs width * height * 4 bytes for each layer or slice written.
        layout.bytesPerRow = size.width * 4;
        layout.rowsPerImage = size.height;
        wgpuQueueWriteTexture(queue_, &destination, texels.data(), texels.size(), &layout, &size);
    }

    /// Submits a render pass that only loads or clears slice `depth_slice` of the view and
    /// stores it.
    void RunEmptyPass(WGPUTextureView view,
                      WGPULoadOp load,
                      WGPUColor clear_value,
                      uint32_t depth_slice = 0) {
        WGPURenderPassColorAttachment attachment = {};
        attachment.view = view;
        attachment.depthSlice = depth_slice;
        attachment.loadOp = load;
        attachment.storeOp = WGPUStoreOp_Store;
        attachment.clearValue = clear_value;
        WGPURenderPassDescriptor pass_descriptor = {};
        pass_descriptor.colorAttachmentCount = 1;
        pass_descriptor.colorAttachments = &attachment;
        WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
        WGPURenderPassEncoder pass = wgpuCommandEncoderBeginRenderPass(encoder, &pass_descriptor);
        // The pass has to end before Submit finishes the encoder. Submit also releases the
        // encoder, so only the pass is released here; the view stays with the caller.
        wgpuRenderPassEncoderEnd(pass);
        wgpuRenderPassEncoderRelease(pass);
        Submit(encoder);
    }

    /// Submits a render pass that only clears the texture to the colour.
    void ClearColorAttachment(WGPUTexture texture, WGPUColor color) {
        // A null descriptor gives the default view of the texture, which must be usable as a
        // single colour attachment.
        WGPUTextureView view = wgpuTextureCreateView(texture, nullptr);
        RunEmptyPass(view, WGPULoadOp_Clear, color);
        wgpuTextureViewRelease(view);
    }

    // Toggles of the fixture's device, set by a fixture's constructor.
    std::vector<const char*> enabled_toggles_;
    std::vector<const char*> disabled_toggles_;
    // Features of the fixture's device, set by a fixture's constructor.
    std::vector<WGPUFeatureName> required_features_;
    // Whether the instance allows the unsafe APIs, set by a fixture's constructor.
    bool unsafe_instance_ = false;

    // Declared before the handles and the recorder, so it is constructed ahead of SetUp and
    // destroyed after TearDown has released the objects made on it.
    platform::d3d_standin::CheckedRuntime runtime_;
    // Its address is handed to the device callbacks, so it has to outlive device_; TearDown
    // releases the device while this member still exists.
    testing_utils::CallbackRecorder recorder_;
    WGPUInstance instance_ = nullptr;
    WGPUAdapter adapter_ = nullptr;
    WGPUDevice device_ = nullptr;
    WGPUQueue queue_ = nullptr;
};

}  // namespace vorn::native::d3d11

#endif  // SRC_VORN_NATIVE_D3D11_TEST_DEVICE_D3D11_H_
