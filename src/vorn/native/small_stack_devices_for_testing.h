// For the tests that call the library from small stacks: a device of any backend on an instance
// whose worker pool has threads of a chosen stack, a module and compute pipeline made on it, the
// shader of loops that the Vulkan driver compiles recursively, and threads on painted stacks that
// tell how much of their stack was used.

#ifndef SRC_VORN_NATIVE_SMALL_STACK_DEVICES_FOR_TESTING_H_
#define SRC_VORN_NATIVE_SMALL_STACK_DEVICES_FOR_TESTING_H_

#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "kest/utils/test/deadline.h"
#include "kest/utils/test/watchdog.h"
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

/// With `caching`, when not null, as the embedder's blob cache.
class SmallStackPlatform : public platform::Platform {
  public:
    explicit SmallStackPlatform(size_t stack_size, platform::CachingInterface* caching = nullptr)
        : stack_size_(stack_size), caching_(caching) {}

    std::unique_ptr<platform::WorkerTaskPool> CreateWorkerTaskPool() override {
        return std::make_unique<SmallStackWorkerPool>(stack_size_);
    }
    platform::CachingInterface* GetCachingInterface() override { return caching_; }

  private:
    size_t stack_size_;
    platform::CachingInterface* caching_;
};

/// A device of one backend on an instance whose worker pool has small stacks, with its errors and
/// loss recorded.
class BackendDevice {
  public:
    /// With `backend_validation`, the backend's own validation layer checks everything. A
    /// `worker_stack_size` of 0 leaves the instance its own worker pool, whose threads take the
    /// process's default stack. The device has `toggles` enabled, and `caching`, when not null,
    /// as its blob cache (with a `worker_stack_size` that is not 0).
    BackendDevice(WGPUBackendType backend,
                  size_t worker_stack_size,
                  bool backend_validation = false,
                  const std::vector<const char*>& toggles = {},
                  platform::CachingInterface* caching = nullptr)
        : platform_(worker_stack_size, caching) {
        instance_ = CreateTestInstance();
        auto* instance = reinterpret_cast<InstanceBase*>(instance_);
        if (worker_stack_size != 0) {
            instance->SetPlatformForTesting(&platform_);
        }
        if (backend_validation) {
            instance->SetBackendValidationLevel(BackendValidationLevel::Full);
        }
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

    WGPUInstance instance() const { return instance_; }

    WGPUDevice device = nullptr;
    CallbackRecorder recorder;

  private:
    SmallStackPlatform platform_;
    WGPUInstance instance_ = nullptr;
    WGPUAdapter adapter_ = nullptr;
};

// Lavapipe compiles a run of loops recursively: with the validation layer, creating a pipeline
// takes 62 KiB of stack for a few loops in a row, 76 KiB for 1,000, 148 KiB for 2,000 and 294 KiB
// for 4,000, about 74 bytes a loop. 2,000 overflow a 128 KiB stack by a margin.
inline constexpr int kLoopsPastASmallStack = 2000;

/// `count` loops in a row, each of which breaks at once.
inline std::string Loops(int count) {
    std::string loops;
    for (int i = 0; i < count; ++i) {
        loops += "  loop { break; }\n";
    }
    return loops;
}

/// A compute shader, of entry point "main", of `loops` loops in a row and a barrier.
inline std::string LoopsComputeShader(int loops) {
    return "@compute @workgroup_size(1) fn main() {\n" + Loops(loops) +
           "  workgroupBarrier();\n}\n";
}

/// A module of the SPIR-V words, or of the WGSL text when there are none.
inline WGPUShaderModule CreateModule(WGPUDevice device,
                                     const std::string& wgsl,
                                     const std::vector<uint32_t>& words) {
    return words.empty() ? CreateShaderModule(device, wgsl.c_str())
                         : CreateSpirvShaderModule(device, words);
}

/// What the creation of a module and of a pipeline of it reported.
struct Outcome {
    /// The uncaptured errors, and the message of a failed asynchronous creation.
    std::vector<std::string> errors;
    bool pipeline_made = false;
};

/// The answer of an asynchronous pipeline creation; pass `Record` as its callback, and the answer
/// as the callback's user data.
template <typename Pipeline>
struct AsyncAnswer {
    static void Record(WGPUCreatePipelineAsyncStatus status,
                       Pipeline made,
                       const char* message,
                       void* userdata) {
        *static_cast<AsyncAnswer*>(userdata) = {true, status, made, message};
    }

    /// Ticks the device until the answer came, for up to a minute, and answers the pipeline; on a
    /// failed creation, the message goes to `errors`.
    Pipeline Wait(WGPUDevice device, std::vector<std::string>* errors) {
        return WaitTicking([device] { wgpuDeviceTick(device); }, errors);
    }

    /// As the other Wait, processing the instance's events in place of ticking the device.
    Pipeline Wait(WGPUInstance instance, std::vector<std::string>* errors) {
        return WaitTicking([instance] { wgpuInstanceProcessEvents(instance); }, errors);
    }

    Pipeline WaitTicking(const std::function<void()>& tick, std::vector<std::string>* errors) {
        const kest::test::Deadline deadline(std::chrono::seconds(60));
        while (!done && !deadline.Passed()) {
            tick();
        }
        EXPECT_TRUE(done) << "the asynchronous creation did not end: " << deadline.Describe();
        if (!done) {
            // The callback still writes into this answer when it comes, so the answer outlives
            // it: the failure is told, and a watchdog bounds the rest of the wait.
            const kest::test::Watchdog watchdog(
                "the callback of an asynchronous creation that "
                "did not end in time",
                std::chrono::seconds(120));
            while (!done) {
                tick();
            }
        }
        if (status != WGPUCreatePipelineAsyncStatus_Success) {
            errors->push_back(message);
        }
        return pipeline;
    }

    bool done = false;
    WGPUCreatePipelineAsyncStatus status = WGPUCreatePipelineAsyncStatus_Unknown;
    Pipeline pipeline = nullptr;
    std::string message;
};

/// Creates a module of the WGSL text or the SPIR-V words and a compute pipeline of its entry
/// point "main", at once or asynchronously, on the calling thread; the asynchronous creation's
/// callback runs on it too, through ticks of the device, or through the events of `events`, the
/// device's instance, when given.
inline Outcome CreateModuleAndPipeline(WGPUDevice device,
                                       const std::string& wgsl,
                                       const std::vector<uint32_t>& words,
                                       bool asynchronous,
                                       WGPUInstance events = nullptr) {
    Outcome outcome;
    WGPUShaderModule module = CreateModule(device, wgsl, words);
    WGPUComputePipelineDescriptor descriptor = {};
    descriptor.compute.module = module;
    descriptor.compute.entryPoint = "main";
    WGPUComputePipeline pipeline = nullptr;
    if (asynchronous) {
        AsyncAnswer<WGPUComputePipeline> answer;
        wgpuDeviceCreateComputePipelineAsync(device, &descriptor,
                                             &AsyncAnswer<WGPUComputePipeline>::Record, &answer);
        pipeline = events != nullptr ? answer.Wait(events, &outcome.errors)
                                     : answer.Wait(device, &outcome.errors);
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

/// The descriptor of a render pipeline of the module's entry points "vs" and "fs" that draws
/// triangles into one RGBA8Unorm target. It points into itself, so it is neither copied nor moved.
struct VsFsPipelineDescriptor {
    explicit VsFsPipelineDescriptor(WGPUShaderModule module) {
        target.format = WGPUTextureFormat_RGBA8Unorm;
        target.writeMask = WGPUColorWriteMask_All;
        fragment.module = module;
        fragment.entryPoint = "fs";
        fragment.targetCount = 1;
        fragment.targets = &target;
        descriptor.vertex.module = module;
        descriptor.vertex.entryPoint = "vs";
        descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
        descriptor.multisample.count = 1;
        descriptor.multisample.mask = ~0u;
        descriptor.fragment = &fragment;
    }
    VsFsPipelineDescriptor(const VsFsPipelineDescriptor&) = delete;
    VsFsPipelineDescriptor& operator=(const VsFsPipelineDescriptor&) = delete;

    WGPUColorTargetState target = {};
    WGPUFragmentState fragment = {};
    WGPURenderPipelineDescriptor descriptor = {};
};

/// As CreateModuleAndPipeline, for a render pipeline of the WGSL text's "vs" and "fs".
inline Outcome CreateModuleAndRenderPipeline(WGPUDevice device,
                                             const std::string& wgsl,
                                             bool asynchronous) {
    Outcome outcome;
    WGPUShaderModule module = CreateShaderModule(device, wgsl.c_str());
    const VsFsPipelineDescriptor descriptor(module);
    WGPURenderPipeline pipeline = nullptr;
    if (asynchronous) {
        AsyncAnswer<WGPURenderPipeline> answer;
        wgpuDeviceCreateRenderPipelineAsync(device, &descriptor.descriptor,
                                            &AsyncAnswer<WGPURenderPipeline>::Record, &answer);
        pipeline = answer.Wait(device, &outcome.errors);
    } else {
        pipeline = wgpuDeviceCreateRenderPipeline(device, &descriptor.descriptor);
    }
    wgpuDeviceTick(device);
    outcome.pipeline_made = pipeline != nullptr;
    if (pipeline != nullptr) {
        wgpuRenderPipelineRelease(pipeline);
    }
    wgpuShaderModuleRelease(module);
    return outcome;
}

/// Threads whose stacks are painted before they start, to tell afterwards how much of each was
/// used; it joins them and frees the stacks when it ends, after the set that started them.
class PaintedStacks {
  public:
    PaintedStacks() = default;
    ~PaintedStacks() {
        Join();
        for (const Thread& thread : threads_) {
            munmap(thread.stack, thread.size);
        }
    }
    PaintedStacks(const PaintedStacks&) = delete;
    PaintedStacks& operator=(const PaintedStacks&) = delete;

    bool Start(size_t size, std::function<void()> body) {
        void* stack =
            mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (stack == MAP_FAILED) {
            return false;
        }
        std::memset(stack, kPaint, size);
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstack(&attributes, stack, size);
        auto* owned = new std::function<void()>(std::move(body));
        pthread_t handle;
        const bool started = pthread_create(&handle, &attributes, &RunBody, owned) == 0;
        pthread_attr_destroy(&attributes);
        if (!started) {
            delete owned;
            munmap(stack, size);
            return false;
        }
        threads_.push_back({handle, stack, size, false});
        return true;
    }

    /// Waits for the threads started so far to end.
    void Join() {
        for (Thread& thread : threads_) {
            if (!thread.joined) {
                pthread_join(thread.handle, nullptr);
                thread.joined = true;
            }
        }
    }

    /// The most bytes that one of the stacks has had in use, counted from its top; the thread's
    /// own records at the top count too.
    size_t MostUsed() const {
        size_t most = 0;
        for (const Thread& thread : threads_) {
            most = std::max(most, thread.size - Untouched(thread));
        }
        return most;
    }

  private:
    static constexpr unsigned char kPaint = 0xA5;

    struct Thread {
        pthread_t handle;
        void* stack;
        size_t size;
        bool joined;
    };

    static void* RunBody(void* argument) {
        std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
        (*body)();
        return nullptr;
    }

    // The stack grows down: the paint left at its low end was never reached. The sanitizer
    // would see reads of stack memory that the thread's frames once held.
    __attribute__((no_sanitize_address)) static size_t Untouched(const Thread& thread) {
        const auto* bytes = static_cast<const unsigned char*>(thread.stack);
        size_t untouched = 0;
        while (untouched < thread.size && bytes[untouched] == kPaint) {
            untouched++;
        }
        return untouched;
    }

    std::vector<Thread> threads_;
};

/// Runs `body` on a new thread whose stack of `stack_size` bytes is painted first, waits for it,
/// and answers the most bytes of that stack it had in use; 0 when no thread started.
inline size_t MostStackUsedBy(size_t stack_size, std::function<void()> body) {
    PaintedStacks stacks;
    if (!stacks.Start(stack_size, std::move(body))) {
        return 0;
    }
    stacks.Join();
    return stacks.MostUsed();
}

}  // namespace vorn::native::testing_utils

#endif  // SRC_VORN_NATIVE_SMALL_STACK_DEVICES_FOR_TESTING_H_
