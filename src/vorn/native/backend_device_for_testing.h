// For the tests of the device core: a device of one backend, made through the C functions on an
// instance whose worker pool gives its threads stacks of a size the test chooses.

#ifndef SRC_VORN_NATIVE_BACKEND_DEVICE_FOR_TESTING_H_
#define SRC_VORN_NATIVE_BACKEND_DEVICE_FOR_TESTING_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "vorn/native/instance.h"
#include "vorn/native/test_utils.h"
#include "vorn/platform/compiler_thread.h"
#include "vorn/platform/platform.h"
#include "vorn/platform/worker_thread.h"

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

/// A device of one backend, with `toggles` enabled, on an instance whose worker pool has stacks of
/// `worker_stack_size`; its errors and loss are recorded. The device is null when the backend has
/// no adapter.
class BackendDevice {
  public:
    BackendDevice(WGPUBackendType backend,
                  size_t worker_stack_size,
                  const std::vector<const char*>& toggles = {})
        : platform_(worker_stack_size) {
        instance_ = CreateTestInstance();
        reinterpret_cast<InstanceBase*>(instance_)->SetPlatformForTesting(&platform_);
        WGPURequestAdapterOptions options = {};
        options.backendType = backend;
        adapter_ = RequestAdapter(instance_, &options);
        if (adapter_ == nullptr) {
            return;
        }
        WGPUVornTogglesDescriptor enabled = TogglesDescriptor(toggles);
        WGPUDeviceDescriptor descriptor = {};
        descriptor.nextInChain = &enabled.chain;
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

    /// The uncaptured errors since the last call, once the device's callbacks have run.
    std::vector<RecordedError> TakeErrors() {
        wgpuDeviceTick(device);
        std::vector<RecordedError> errors = std::move(recorder.uncaptured);
        recorder.uncaptured.clear();
        return errors;
    }

    WGPUDevice device = nullptr;
    CallbackRecorder recorder;

  private:
    SmallStackPlatform platform_;
    WGPUInstance instance_ = nullptr;
    WGPUAdapter adapter_ = nullptr;
};

}  // namespace vorn::native::testing_utils

#endif  // SRC_VORN_NATIVE_BACKEND_DEVICE_FOR_TESTING_H_
