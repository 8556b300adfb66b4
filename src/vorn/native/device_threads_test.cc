// One device used from several threads at once.

#include <atomic>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/device.h"
#include "vorn/native/instance.h"
#include "vorn/native/null/device_null.h"
#include "vorn/native/test_utils.h"

// One device used from several threads at once, as "implicit-device-synchronization" allows: the
// test finds no fault by itself, and under ThreadSanitizer no race.

namespace vorn::native {
namespace {

TEST(DeviceThreads, CreatingReleasingAndScopingFromManyThreads) {
    WGPUFeatureName synchronized = WGPUFeatureName_ImplicitDeviceSynchronization;
    WGPUDeviceDescriptor descriptor = {};
    descriptor.requiredFeatureCount = 1;
    descriptor.requiredFeatures = &synchronized;
    testing_utils::NullDevice null(&descriptor);
    WGPUDevice device = null.device;
    WGPUInstance instance = null.instance;

    constexpr int kThreads = 6;
    constexpr int kRounds = 300;
    std::atomic<int> popped{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                WGPUBufferDescriptor buffer_descriptor = {};
                buffer_descriptor.usage = WGPUBufferUsage_CopyDst;
                buffer_descriptor.size = 256;
                buffer_descriptor.mappedAtCreation = (round % 4) == 0;
                WGPUBuffer buffer = wgpuDeviceCreateBuffer(device, &buffer_descriptor);
                if (buffer_descriptor.mappedAtCreation) {
                    wgpuBufferUnmap(buffer);
                }
                // Equal content: the threads meet in the device's caches.
                WGPUSamplerDescriptor sampler_descriptor = {};
                sampler_descriptor.addressModeU = WGPUAddressMode_Repeat;
                sampler_descriptor.maxAnisotropy = 1;
                sampler_descriptor.lodMaxClamp = 32;
                WGPUSampler sampler = wgpuDeviceCreateSampler(device, &sampler_descriptor);
                WGPUBindGroupLayoutDescriptor layout_descriptor = {};
                WGPUBindGroupLayout layout =
                    wgpuDeviceCreateBindGroupLayout(device, &layout_descriptor);

                wgpuDevicePushErrorScope(device, WGPUErrorFilter_Validation);
                WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device, nullptr);
                // Encoders report their errors without the device mutex.
                wgpuCommandEncoderInjectValidationError(encoder, "from an encoder");
                wgpuDevicePopErrorScope(
                    device,
                    [](WGPUErrorType, const char*, void* userdata) {
                        static_cast<std::atomic<int>*>(userdata)->fetch_add(1);
                    },
                    &popped);

                if ((round + t) % 2 == 0) {
                    wgpuBufferDestroy(buffer);
                }
                wgpuCommandEncoderRelease(encoder);
                wgpuBindGroupLayoutRelease(layout);
                wgpuSamplerRelease(sampler);
                wgpuBufferRelease(buffer);
            }
        });
    }
    // Callbacks run on whichever thread ticks or processes events.
    std::thread ticking([&] {
        while (!done.load()) {
            wgpuDeviceTick(device);
            wgpuInstanceProcessEvents(instance);
        }
    });
    for (std::thread& thread : threads) {
        thread.join();
    }
    done = true;
    ticking.join();
    // Staging buffers live until the work that reads them has completed: a tick finishes the
    // last submission, the next one sees it done.
    wgpuDeviceTick(device);
    wgpuDeviceTick(device);

    EXPECT_EQ(popped.load(), kThreads * kRounds);
    EXPECT_EQ(static_cast<null::Device*>(reinterpret_cast<DeviceBase*>(device))
                  ->GetMemoryUsageForTesting(),
              0u);
    EXPECT_EQ(reinterpret_cast<DeviceBase*>(device)->GetState(), DeviceBase::State::Alive);
}

// Processing the instance's events ticks every device of the instance, so devices used on other
// threads at the same time must be synchronized.
TEST(DeviceThreads, InstancesAreUsedFromManyThreads) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 50;
    WGPUInstance instance = testing_utils::CreateTestInstance();
    std::atomic<int> created{0};
    std::atomic<int> lost{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([instance, &created, &lost] {
            WGPUFeatureName synchronized = WGPUFeatureName_ImplicitDeviceSynchronization;
            WGPUDeviceDescriptor descriptor = {};
            descriptor.requiredFeatureCount = 1;
            descriptor.requiredFeatures = &synchronized;
            descriptor.deviceLostCallback = [](WGPUDeviceLostReason, const char*, void* userdata) {
                static_cast<std::atomic<int>*>(userdata)->fetch_add(1);
            };
            descriptor.deviceLostUserdata = &lost;
            for (int round = 0; round < kRounds; ++round) {
                WGPUAdapter adapter = testing_utils::RequestNullAdapter(instance);
                WGPUDevice device = wgpuAdapterCreateDevice(adapter, &descriptor);
                if (device != nullptr) {
                    created.fetch_add(1);
                }
                wgpuInstanceProcessEvents(instance);
                wgpuDeviceRelease(device);
                wgpuAdapterRelease(adapter);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    wgpuInstanceProcessEvents(instance);
    EXPECT_EQ(created.load(), kThreads * kRounds);
    // Every device ended: each told its lost callback once, and the instance keeps none.
    EXPECT_EQ(lost.load(), kThreads * kRounds);
    EXPECT_EQ(reinterpret_cast<InstanceBase*>(instance)->GetDeviceCountForTesting(), 0u);
    wgpuInstanceRelease(instance);
}

}  // namespace
}  // namespace vorn::native
