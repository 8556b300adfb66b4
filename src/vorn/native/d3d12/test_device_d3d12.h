// D3D12DeviceTestBase: the tests' Direct3D 12 device on the stand-in, through the C functions.

#ifndef SRC_VORN_NATIVE_D3D12_TEST_DEVICE_D3D12_H_
#define SRC_VORN_NATIVE_D3D12_TEST_DEVICE_D3D12_H_

#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/d3d12/device_d3d12.h"
#include "vorn/native/test_utils.h"
#include "vorn/platform/d3d_standin/checked_runtime.h"

namespace vorn::native::d3d12 {

using testing_utils::CreateShaderModule;

/// Installs the stand-in, requests its Direct3D 12 adapter and makes a device whose loss and
/// uncaptured errors are recorded.
class D3D12DeviceTestBase : public ::testing::Test {
  protected:
    // Builds instance, adapter, device and queue in that order, each from the one before. The
    // toggle and feature members are read here, so a derived fixture has to fill them in its
    // constructor; later changes have no effect on this device. A failed assertion returns early
    // and leaves the later handles null, which TearDown allows for.
    void SetUp() override {
        instance_ = testing_utils::CreateTestInstance(
            unsafe_instance_ ? testing_utils::UnsafeInstanceDescriptor() : nullptr);
        WGPUVornTogglesDescriptor adapter_toggles =
            testing_utils::TogglesDescriptor(adapter_enabled_toggles_);
        WGPURequestAdapterOptions options = {};
        // Only the address of the chain is stored, so `adapter_toggles` has to stay in scope until
        // the adapter has been requested. The device's `toggles` below follow the same rule.
        options.nextInChain = &adapter_toggles.chain;
        options.backendType = WGPUBackendType_D3D12;
        adapter_ = testing_utils::RequestAdapter(instance_, &options);
        ASSERT_NE(adapter_, nullptr);
        WGPUVornTogglesDescriptor toggles =
            testing_utils::TogglesDescriptor(enabled_toggles_, disabled_toggles_);
        WGPUDeviceDescriptor descriptor = {};
        descriptor.nextInChain = &toggles.chain;
        // With no required features the count is 0, and the data pointer is then not to be read.
        descriptor.requiredFeatureCount = required_features_.size();
        descriptor.requiredFeatures = required_features_.data();
        // The loss callback is part of the descriptor, so it is in place from the device's
        // creation on. The error callback can only be set once the device exists.
        descriptor.deviceLostCallback = &testing_utils::CallbackRecorder::OnLost;
        descriptor.deviceLostUserdata = &recorder_;
        device_ = wgpuAdapterCreateDevice(adapter_, &descriptor);
        ASSERT_NE(device_, nullptr);
        wgpuDeviceSetUncapturedErrorCallback(
            device_, &testing_utils::CallbackRecorder::OnUncaptured, &recorder_);
        queue_ = wgpuDeviceGetQueue(device_);
    }

    // Releases in the reverse order of creation. GoogleTest calls this even after a fatal failure
    // in SetUp, hence the null checks on the queue, device and adapter.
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

    // The handle is first read as DeviceBase, the type behind the C handle, and then cast down, so
    // that the compiler applies any pointer adjustment between base and derived class.
    Device* GetDevice() { return static_cast<Device*>(reinterpret_cast<DeviceBase*>(device_)); }

    WGPUTexture CreateTexture(WGPUTextureFormat format,
                              WGPUTextureDimension dimension,
                              WGPUExtent3D size,
                              uint32_t mips,
                              WGPUTextureUsageFlags usage,
                              uint32_t samples = 1) {
        // Fields not set below stay zero, so there is no chained struct and no list of view
        // formats. The caller owns the returned handle.
        WGPUTextureDescriptor descriptor = {};
        descriptor.usage = usage;
        descriptor.dimension = dimension;
        descriptor.size = size;
        descriptor.format = format;
        descriptor.mipLevelCount = mips;
        descriptor.sampleCount = samples;
        return wgpuDeviceCreateTexture(device_, &descriptor);
    }

    WGPUBuffer CreateBuffer(WGPUBufferUsageFlags usage, uint64_t size) {
        // mappedAtCreation stays false, so the buffer starts out unmapped.
        WGPUBufferDescriptor descriptor = {};
        descriptor.usage = usage;
        descriptor.size = size;
        return wgpuDeviceCreateBuffer(device_, &descriptor);
    }

    // The bytes of a map-read buffer, read through a mapping.
    std::vector<uint8_t> ReadBack(WGPUBuffer buffer, uint64_t size) {
        return testing_utils::ReadBackBuffer(device_, buffer, size);
    }

    /// Another device of the fixture's adapter, with these toggles; the caller releases it.
    WGPUDevice CreateDeviceWithToggles(const std::vector<const char*>& enabled,
                                       const std::vector<const char*>& disabled = {}) {
        WGPUVornTogglesDescriptor toggles = testing_utils::TogglesDescriptor(enabled, disabled);
        // No callbacks or required features are set, so errors and loss of this device don't reach
        // recorder_, and TakeErrors doesn't report them.
        WGPUDeviceDescriptor descriptor = {};
        descriptor.nextInChain = &toggles.chain;
        return wgpuAdapterCreateDevice(adapter_, &descriptor);
    }

    std::vector<std::string> TakeErrors() {
        // The tick comes first so that errors it delivers are already in the recorder when the
        // list is read.
        wgpuDeviceTick(device_);
        return testing_utils::TakeFirstLines(&recorder_.uncaptured);
    }

    // The calls that one submitted command buffer made that contain one of `parts`, in order.
    // The call log stays on afterwards.
    std::vector<std::string> SubmitAndTake(WGPUCommandEncoder encoder,
                                           const std::vector<std::string>& parts) {
        // Finished before the log is cleared, so calls made while finishing are left out. The
        // encoder is released below; the caller must not use or release it afterwards.
        WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
        runtime_->GetCallLog().SetEnabled(true);
        runtime_->GetCallLog().Clear();
        wgpuQueueSubmit(queue_, 1, &commands);
        wgpuCommandBufferRelease(commands);
        wgpuCommandEncoderRelease(encoder);
        // TakeErrors also ticks the device, so calls made during that tick are still in the log
        // when it is taken.
        EXPECT_EQ(TakeErrors(), std::vector<std::string>{});
        std::vector<std::string> calls;
        for (const std::string& call : runtime_->GetCallLog().Take()) {
            for (const std::string& part : parts) {
                if (call.find(part) != std::string::npos) {
                    calls.push_back(call);
                    // Stops at the first match, so a call containing several parts is listed once:
                    // "CopyTextureRegion" with parts "Copy" and "Texture" gives one entry. With no
                    // parts the result is empty.
                    break;
                }
            }
        }
        return calls;
    }

    // Only records the copy; the caller still finishes and submits the encoder. The layout values
    // are passed on unchanged, so they have to meet WebGPU's own rules, such as a bytes_per_row
    // that is a multiple of 256.
    void EncodeCopyTextureToBuffer(WGPUCommandEncoder encoder,
                                   WGPUTexture texture,
                                   uint32_t mip,
                                   WGPUOrigin3D origin,
                                   WGPUTextureAspect aspect,
                                   WGPUBuffer buffer,
                                   uint64_t offset,
                                   uint32_t bytes_per_row,
                                   uint32_t rows_per_image,
                                   WGPUExtent3D size) {
        WGPUImageCopyTexture source = {};
        source.texture = texture;
        source.mipLevel = mip;
        source.origin = origin;
        source.aspect = aspect;
        WGPUImageCopyBuffer destination = {};
        destination.buffer = buffer;
        destination.layout.offset = offset;
        destination.layout.bytesPerRow = bytes_per_row;
        destination.layout.rowsPerImage = rows_per_image;
        wgpuCommandEncoderCopyTextureToBuffer(encoder, &source, &destination, &size);
    }

    // Toggles of the fixture's device, set by a fixture's constructor.
    std::vector<const char*> enabled_toggles_;
    // Applies to the device only; the adapter request passes no disabled toggles.
    std::vector<const char*> disabled_toggles_;
    // Toggles of the fixture's adapter, such as "use_dxc", set by a fixture's constructor.
    std::vector<const char*> adapter_enabled_toggles_;
    // Features that the fixture's device requires, set by a fixture's constructor.
    std::vector<WGPUFeatureName> required_features_;
    // Whether the instance allows the unsafe APIs, set by a fixture's constructor.
    bool unsafe_instance_ = false;

    // A member, so it is constructed before SetUp creates the instance and destroyed after
    // TearDown has released it.
    platform::d3d_standin::CheckedRuntime runtime_;
    // The device's callbacks receive this object's address as user data, so it has to outlive the
    // device.
    testing_utils::CallbackRecorder recorder_;
    WGPUInstance instance_ = nullptr;
    WGPUAdapter adapter_ = nullptr;
    WGPUDevice device_ = nullptr;
    WGPUQueue queue_ = nullptr;
};

}  // namespace vorn::native::d3d12

#endif  // SRC_VORN_NATIVE_D3D12_TEST_DEVICE_D3D12_H_
