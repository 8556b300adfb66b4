// D3D11DeviceTestBase: the tests' Direct3D 11 device on the stand-in, through the C functions.

#ifndef SRC_VORN_NATIVE_D3D11_TEST_DEVICE_D3D11_H_
#define SRC_VORN_NATIVE_D3D11_TEST_DEVICE_D3D11_H_

#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/d3d11/device_d3d11.h"
#include "vorn/native/test_utils.h"
#include "vorn/platform/d3d_standin/runtime.h"

namespace vorn::native::d3d11 {

/// Installs the stand-in, requests its Direct3D 11 adapter and makes a device whose loss and
/// uncaptured errors are recorded.
class D3D11DeviceTestBase : public ::testing::Test {
  protected:
    void SetUp() override {
        instance_ = testing_utils::CreateTestInstance();
        WGPURequestAdapterOptions options = {};
        options.backendType = WGPUBackendType_D3D11;
        adapter_ = testing_utils::RequestAdapter(instance_, &options);
        ASSERT_NE(adapter_, nullptr);
        WGPUDeviceDescriptor descriptor = {};
        descriptor.deviceLostCallback = &testing_utils::CallbackRecorder::OnLost;
        descriptor.deviceLostUserdata = &recorder_;
        device_ = wgpuAdapterCreateDevice(adapter_, &descriptor);
        ASSERT_NE(device_, nullptr);
        wgpuDeviceSetUncapturedErrorCallback(
            device_, &testing_utils::CallbackRecorder::OnUncaptured, &recorder_);
        queue_ = wgpuDeviceGetQueue(device_);
    }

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

    Device* GetDevice() { return static_cast<Device*>(reinterpret_cast<DeviceBase*>(device_)); }

    WGPUBuffer CreateBuffer(WGPUBufferUsageFlags usage, uint64_t size) {
        WGPUBufferDescriptor descriptor = {};
        descriptor.usage = usage;
        descriptor.size = size;
        return wgpuDeviceCreateBuffer(device_, &descriptor);
    }

    /// The bytes of a map-read buffer, read through a mapping.
    std::vector<uint8_t> ReadBack(WGPUBuffer buffer, uint64_t size) {
        struct Answer {
            bool done = false;
            WGPUBufferMapAsyncStatus status = WGPUBufferMapAsyncStatus_Unknown;
        } answer;
        wgpuBufferMapAsync(
            buffer, WGPUMapMode_Read, 0, size,
            [](WGPUBufferMapAsyncStatus status, void* userdata) {
                auto* into = static_cast<Answer*>(userdata);
                into->done = true;
                into->status = status;
            },
            &answer);
        for (int attempt = 0; attempt < 100 && !answer.done; ++attempt) {
            wgpuDeviceTick(device_);
        }
        EXPECT_TRUE(answer.done);
        EXPECT_EQ(answer.status, WGPUBufferMapAsyncStatus_Success);
        if (answer.status != WGPUBufferMapAsyncStatus_Success) {
            return {};
        }
        const auto* bytes =
            static_cast<const uint8_t*>(wgpuBufferGetConstMappedRange(buffer, 0, size));
        std::vector<uint8_t> contents(bytes, bytes + size);
        wgpuBufferUnmap(buffer);
        return contents;
    }

    /// The first lines of the uncaptured errors so far.
    std::vector<std::string> TakeErrors() {
        wgpuDeviceTick(device_);
        std::vector<std::string> messages;
        for (const testing_utils::RecordedError& error : recorder_.uncaptured) {
            messages.push_back(error.message.substr(0, error.message.find('\n')));
        }
        recorder_.uncaptured.clear();
        return messages;
    }

    void Submit(WGPUCommandEncoder encoder) {
        WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
        wgpuQueueSubmit(queue_, 1, &commands);
        wgpuCommandBufferRelease(commands);
        wgpuCommandEncoderRelease(encoder);
    }

    platform::d3d_standin::ScopedRuntime runtime_;
    testing_utils::CallbackRecorder recorder_;
    WGPUInstance instance_ = nullptr;
    WGPUAdapter adapter_ = nullptr;
    WGPUDevice device_ = nullptr;
    WGPUQueue queue_ = nullptr;
};

}  // namespace vorn::native::d3d11

#endif  // SRC_VORN_NATIVE_D3D11_TEST_DEVICE_D3D11_H_
