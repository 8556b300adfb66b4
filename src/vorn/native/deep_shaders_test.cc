// The deepest shaders that the compiler accepts, created through the C functions on threads whose
// stacks are as small as applications give their threads, on every backend, with pipelines made
// at once and asynchronously on a worker pool of such threads: each is created, and no device is
// lost.

#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/deep_types_for_testing.h"
#include "kest/lang/spirv/reader/reader.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/lang/wgsl/resolver/deepest_nests_for_testing.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/test/small_stack.h"
#include "spirv-tools/libspirv.hpp"
#include "vorn/native/backend_device_for_testing.h"
#include "vorn/native/shader_module.h"
#include "vorn/native/test_utils.h"
#include "vorn/platform/compiler_thread.h"
#include "vorn/platform/d3d_standin/checked_runtime.h"

namespace vorn::native {
namespace {

using testing_utils::BackendDevice;
using testing_utils::RecordedError;

// The default stack of musl's threads, and one that many applications' worker pools choose.
constexpr size_t kSmallStacks[] = {size_t{128} << 10, size_t{256} << 10};

// Far more than the compiler needs, for the oracle below.
constexpr size_t kLargeStack = size_t{64} << 20;

struct Shape {
    std::string name;
    std::string (*wgsl)(int depth);
    std::string (*spirv)(int depth);
    /// The deepest nesting that the compiler accepts.
    int deepest;
    /// What the compiler's refusal of one level more says.
    std::string refusal;
};

std::string NestedSpirvArrays(int depth) {
    return kest::spirv::reader::test::NestedArraysAssembly(depth, 1);
}

std::vector<Shape> Shapes() {
    std::vector<Shape> shapes;
    for (const kest::wgsl::test::DeepestNest& nest : kest::wgsl::test::kDeepestNests) {
        shapes.push_back({nest.name, nest.wgsl, nullptr, nest.deepest, nest.refusal});
    }
    // The SPIR-V reader takes types 64 levels deep, counting the pointer to the outermost.
    shapes.push_back({"nested SPIR-V arrays", nullptr, &NestedSpirvArrays, 63,
                      "types nest deeper than 64 levels"});
    // Each selection becomes an `if` of two levels of statements, of the resolver's 127, and the
    // function's body is one.
    shapes.push_back({"nested SPIR-V selections", nullptr,
                      &kest::spirv::reader::test::NestedSelectionsAssembly, 63,
                      kest::wgsl::test::kStatementDepthRefusal});
    return shapes;
}

std::vector<uint32_t> Assemble(const std::string& assembly) {
    std::vector<uint32_t> words;
    EXPECT_TRUE(spvtools::SpirvTools(SPV_ENV_VULKAN_1_1).Assemble(assembly, &words));
    return words;
}

/// The diagnostics of the compiler, run on a large stack of the test's own, on the shape at
/// `depth`; empty when it makes a valid program.
std::string CompilerRefusal(const Shape& shape, int depth) {
    std::string refusal;
    kest::test::RunOnSmallStack(
        [&] {
            if (shape.wgsl != nullptr) {
                kest::Source::File file("deep.wgsl", shape.wgsl(depth));
                kest::Program program = kest::wgsl::reader::Parse(&file);
                refusal = program.IsValid() ? "" : program.Diagnostics().Str();
            } else {
                kest::Program program = kest::spirv::reader::Read(Assemble(shape.spirv(depth)), {});
                refusal = program.IsValid() ? "" : program.Diagnostics().Str();
            }
        },
        kLargeStack);
    return refusal;
}

// The compiler accepts each shape up to its deepest nesting, and one level deeper refuses it for
// its depth.
TEST(DeepShaders, TheDeepestAcceptedNesting) {
    for (const Shape& shape : Shapes()) {
        SCOPED_TRACE(shape.name);
        EXPECT_EQ(CompilerRefusal(shape, shape.deepest), "");
        const std::string deeper = CompilerRefusal(shape, shape.deepest + 1);
        EXPECT_NE(deeper.find(shape.refusal), std::string::npos) << deeper;
    }
}

/// A module of the SPIR-V words, or of the WGSL text when there are none.
WGPUShaderModule CreateModule(WGPUDevice device,
                              const std::string& wgsl,
                              const std::vector<uint32_t>& words) {
    return words.empty() ? testing_utils::CreateShaderModule(device, wgsl.c_str())
                         : testing_utils::CreateSpirvShaderModule(device, words);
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
Outcome CreateModuleAndPipeline(WGPUDevice device,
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

// Each shape at its deepest goes through every backend on a 128 KiB and a 256 KiB stack, its
// pipeline made at once and on worker threads of the same stack: the compiler runs on a stack of
// its own, so each is created and no device is lost.
TEST(DeepShaders, CreatedOnSmallStacksOnEveryBackend) {
    platform::d3d_standin::CheckedRuntime runtime;
    const WGPUBackendType kBackends[] = {WGPUBackendType_Null, WGPUBackendType_Vulkan,
                                         WGPUBackendType_D3D12, WGPUBackendType_D3D11};
    for (const size_t stack_size : kSmallStacks) {
        for (const WGPUBackendType backend : kBackends) {
            BackendDevice backend_device(backend, stack_size);
            ASSERT_NE(backend_device.device, nullptr);
            for (const Shape& shape : Shapes()) {
                const std::string wgsl = shape.wgsl != nullptr ? shape.wgsl(shape.deepest) : "";
                const std::vector<uint32_t> words = shape.spirv != nullptr
                                                        ? Assemble(shape.spirv(shape.deepest))
                                                        : std::vector<uint32_t>{};
                for (const bool asynchronous : {false, true}) {
                    SCOPED_TRACE(std::string(shape.name) + ", backend " + std::to_string(backend) +
                                 ", " + std::to_string(stack_size >> 10) + " KiB, " +
                                 (asynchronous ? "asynchronous" : "at once"));
                    Outcome outcome;
                    kest::test::RunOnSmallStack(
                        [&] {
                            outcome = CreateModuleAndPipeline(backend_device.device, wgsl, words,
                                                              asynchronous);
                        },
                        stack_size);
                    std::vector<std::string> errors = std::move(outcome.errors);
                    for (const RecordedError& error : backend_device.recorder.uncaptured) {
                        errors.push_back(error.message);
                    }
                    backend_device.recorder.uncaptured.clear();
                    EXPECT_EQ(errors, std::vector<std::string>{});
                    EXPECT_TRUE(outcome.pipeline_made);
                    ASSERT_TRUE(backend_device.recorder.lost.empty())
                        << backend_device.recorder.lost[0].message;
                }
            }
        }
    }
}

// When no thread of the compiler's can start, a module is refused with a message that says so on
// a thread whose stack is smaller than the compiler's, and created on a larger one; the device
// stays.
TEST(DeepShaders, WithoutTheCompilersThreadsRefusedOnASmallStack) {
    testing_utils::NullDevice null;
    platform::CompilerThreads none(0);
    platform::CompilerThreads::SetForTesting(&none);
    const std::string wgsl = kest::wgsl::test::NestedIfs(62);
    for (const size_t stack_size :
         {kSmallStacks[0], platform::kCompilerStackSize + (size_t{1} << 20)}) {
        SCOPED_TRACE(stack_size >> 10);
        bool refused = true;
        kest::test::RunOnSmallStack(
            [&] {
                WGPUShaderModule module = CreateModule(null.device, wgsl, {});
                refused = reinterpret_cast<ShaderModuleBase*>(module)->IsError();
                wgpuShaderModuleRelease(module);
            },
            stack_size);
        const std::vector<std::string> errors = null.TakeErrors();
        if (stack_size < platform::kCompilerStackSize) {
            EXPECT_TRUE(refused);
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].rfind("The shader compiler did not run: none of its threads could "
                                      "start, and this thread has ",
                                      0),
                      0u)
                << errors[0];
        } else {
            EXPECT_FALSE(refused);
            EXPECT_EQ(errors, std::vector<std::string>{});
        }
    }
    platform::CompilerThreads::SetForTesting(nullptr);
    EXPECT_TRUE(null.recorder.lost.empty());
}

/// Threads whose stacks are painted before they start, to tell afterwards how much of each was
/// used; it joins them and frees the stacks when it ends, after the set that started them.
class PaintedStacks {
  public:
    PaintedStacks() = default;
    ~PaintedStacks() {
        for (const Thread& thread : threads_) {
            pthread_join(thread.handle, nullptr);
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
        threads_.push_back({handle, stack, size});
        return true;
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

/// Compiler threads on painted stacks of the compiler's size.
class PaintedCompilerThreads : public platform::CompilerThreads {
  public:
    explicit PaintedCompilerThreads(PaintedStacks* stacks) : CompilerThreads(1), stacks_(stacks) {}

  protected:
    bool StartThread(size_t stack_size, std::function<void()> body) override {
        return stacks_->Start(stack_size, std::move(body));
    }

  private:
    PaintedStacks* stacks_;
};

// The size of the compiler's stack leaves the deepest shaders, on every backend, eight times what
// they take of it. They come from a small stack, which the compiler's threads serve.
TEST(DeepShaders, TakeAnEighthOfTheCompilersStackAtMost) {
    platform::d3d_standin::CheckedRuntime runtime;
    const WGPUBackendType kBackends[] = {WGPUBackendType_Null, WGPUBackendType_Vulkan,
                                         WGPUBackendType_D3D12, WGPUBackendType_D3D11};
    PaintedStacks stacks;
    size_t most_used = 0;
    {
        PaintedCompilerThreads threads(&stacks);
        platform::CompilerThreads::SetForTesting(&threads);
        for (const WGPUBackendType backend : kBackends) {
            BackendDevice backend_device(backend, size_t{8} << 20);
            ASSERT_NE(backend_device.device, nullptr);
            for (const Shape& shape : Shapes()) {
                SCOPED_TRACE(std::string(shape.name) + ", backend " + std::to_string(backend));
                const std::string wgsl = shape.wgsl != nullptr ? shape.wgsl(shape.deepest) : "";
                const std::vector<uint32_t> words = shape.spirv != nullptr
                                                        ? Assemble(shape.spirv(shape.deepest))
                                                        : std::vector<uint32_t>{};
                Outcome outcome;
                kest::test::RunOnSmallStack(
                    [&] {
                        outcome =
                            CreateModuleAndPipeline(backend_device.device, wgsl, words, false);
                    },
                    kSmallStacks[1]);
                EXPECT_TRUE(outcome.pipeline_made);
                EXPECT_TRUE(backend_device.recorder.uncaptured.empty());
                EXPECT_TRUE(backend_device.recorder.lost.empty());
            }
        }
        platform::CompilerThreads::SetForTesting(nullptr);
        most_used = stacks.MostUsed();
    }
    RecordProperty("most_used_kib", std::to_string(most_used >> 10));
    EXPECT_LE(most_used, platform::kCompilerStackSize / 8) << (most_used >> 10) << " KiB";
    EXPECT_GT(most_used, size_t{0});
}

}  // namespace
}  // namespace vorn::native
