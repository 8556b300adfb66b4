// For the tests that create shaders from small stacks: a device of any backend on an instance
// whose worker pool has threads of a chosen stack, and a module and compute pipeline made on it.

#ifndef SRC_VORN_NATIVE_SMALL_STACK_DEVICES_FOR_TESTING_H_
#define SRC_VORN_NATIVE_SMALL_STACK_DEVICES_FOR_TESTING_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/instance.h"
#include "vorn/native/test_utils.h"
#include "vorn/platform/compiler_thread.h"
#include "vorn/platform/platform.h"
#include "vorn/platform/worker_thread.h"
#include "webgpu/webgpu.h"

namespace vorn::native::testing_utils {

/// A worker pool whose threads have stacks of one size, as an application may give its own.
class SmallStackWorkerPool : public platform::AsyncWorkerThreadPool {
  public:
    explicit SmallStackWorkerPool(size_t stack_size) : stack_size_(stack_size) {}

  protected:
    bool StartThread(std::function<void()> body) override {
        return platform::StartDetachedThread(stack_size_, std::move(body));
    }

  private:
    size_t stack_size_;
};

class SmallStackPlatform : public platform::Platform {
  public:
    explicit SmallStackPlatform(size_t stack_size) : stack_size_(stack_size) {}

    std::unique_ptr<platform::WorkerTaskPool> CreateWorkerTaskPool() override {
        return std::make_unique<SmallStackWorkerPool>(stack_size_);
    }

  private:
    size_t stack_size_;
};

/// A device of one backend on an instance whose worker pool has small stacks, with its errors and
/// loss recorded.
class BackendDevice {
  public:
    BackendDevice(WGPUBackendType backend, size_t worker_stack_size)
        : platform_(worker_stack_size) {
        instance_ = CreateTestInstance();
        reinterpret_cast<InstanceBase*>(instance_)->SetPlatformForTesting(&platform_);
        WGPURequestAdapterOptions options = {};
        options.backendType = backend;
        adapter_ = RequestAdapter(instance_, &options);
        if (adapter_ == nullptr) {
            return;
        }
        WGPUDeviceDescriptor descriptor = {};
        descriptor.deviceLostCallback = &CallbackRecorder::OnLost;
        descriptor.deviceLostUserdata = &recorder;
        device = wgpuAdapterCreateDevice(adapter_, &descriptor);
        if (device != nullptr) {
            wgpuDeviceSetUncapturedErrorCallback(device, &CallbackRecorder::OnUncaptured,
                                                 &recorder);
        }
    }
    ~BackendDevice() {
        if (device != nullptr) {
            wgpuDeviceRelease(device);
        }
        if (adapter_ != nullptr) {
            wgpuAdapterRelease(adapter_);
        }
        wgpuInstanceRelease(instance_);
    }
    BackendDevice(const BackendDevice&) = delete;
    BackendDevice& operator=(const BackendDevice&) = delete;

    WGPUDevice device = nullptr;
    CallbackRecorder recorder;

  private:
    SmallStackPlatform platform_;
    WGPUInstance instance_ = nullptr;
    WGPUAdapter adapter_ = nullptr;
};

/// A module of the SPIR-V words, or of the WGSL text when there are none.
inline WGPUShaderModule CreateModule(WGPUDevice device,
                                     const std::string& wgsl,
                                     const std::vector<uint32_t>& words) {
    return words.empty() ? CreateShaderModule(device, wgsl.c_str())
                         : CreateSpirvShaderModule(device, words);
}

/// What the creation of a module and of a compute pipeline of it reported.
struct Outcome {
    /// The uncaptured errors, and the message of a failed asynchronous creation.
    std::vector<std::string> errors;
    bool pipeline_made = false;
};

/// Creates a module of the WGSL text or the SPIR-V words and a compute pipeline of its entry
/// point, at once or asynchronously, on the calling thread; the asynchronous creation's callback
/// runs on it too, through ticks of the device.
inline Outcome CreateModuleAndPipeline(WGPUDevice device,
                                       const std::string& wgsl,
                                       const std::vector<uint32_t>& words,
                                       bool asynchronous) {
    Outcome outcome;
    WGPUShaderModule module = CreateModule(device, wgsl, words);
    WGPUComputePipelineDescriptor descriptor = {};
    descriptor.compute.module = module;
    descriptor.compute.entryPoint = "main";
    WGPUComputePipeline pipeline = nullptr;
    if (asynchronous) {
        struct Answer {
            bool done = false;
            WGPUCreatePipelineAsyncStatus status = WGPUCreatePipelineAsyncStatus_Unknown;
            WGPUComputePipeline pipeline = nullptr;
            std::string message;
        } answer;
        wgpuDeviceCreateComputePipelineAsync(
            device, &descriptor,
            [](WGPUCreatePipelineAsyncStatus status, WGPUComputePipeline made, const char* message,
               void* userdata) {
                *static_cast<Answer*>(userdata) = {true, status, made, message};
            },
            &answer);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!answer.done && std::chrono::steady_clock::now() < deadline) {
            wgpuDeviceTick(device);
        }
        EXPECT_TRUE(answer.done) << "the asynchronous creation did not end";
        if (answer.status != WGPUCreatePipelineAsyncStatus_Success) {
            outcome.errors.push_back(answer.message);
        }
        pipeline = answer.pipeline;
    } else {
        pipeline = wgpuDeviceCreateComputePipeline(device, &descriptor);
    }
    wgpuDeviceTick(device);
    outcome.pipeline_made = pipeline != nullptr;
    if (pipeline != nullptr) {
        wgpuComputePipelineRelease(pipeline);
    }
    wgpuShaderModuleRelease(module);
    return outcome;
}

}  // namespace vorn::native::testing_utils

#endif  // SRC_VORN_NATIVE_SMALL_STACK_DEVICES_FOR_TESTING_H_
