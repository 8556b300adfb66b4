// The deepest shaders that the compiler accepts, created through the C functions on threads whose
// stacks are as small as applications give their threads, on every backend, with pipelines made
// at once and asynchronously on a worker pool of such threads, and asynchronously in a process
// whose every thread has such a stack: each is created, and no device is lost.

#include <pthread.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/deep_types_for_testing.h"
#include "kest/lang/spirv/reader/reader.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/lang/wgsl/resolver/deepest_nests_for_testing.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/memory/sanitizers.h"
#include "kest/utils/test/small_stack.h"
#include "spirv-tools/libspirv.hpp"
#include "vorn/native/shader_module.h"
#include "vorn/native/small_stack_devices_for_testing.h"
#include "vorn/native/test_utils.h"
#include "vorn/platform/compiler_thread.h"
#include "vorn/platform/d3d_standin/checked_runtime.h"
#include "vorn/platform/forked_child_for_testing.h"

namespace vorn::native {
namespace {

using testing_utils::BackendDevice;
using testing_utils::CreateModule;
using testing_utils::CreateModuleAndPipeline;
using testing_utils::Outcome;
using testing_utils::PaintedStacks;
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

// The stack limit of the process that DeepShaders.CreatedInAProcessOfSmallStacks starts, and so
// the stack of its main thread and of every thread it starts without a size of its own, the
// worker pool's among them: the default stack of musl's threads. The child's main thread makes
// the set-up calls, the validation layer's first load among them, within it: counted in the pages
// of its stack that it touched, the program's arguments and environment included, it takes 68 KiB,
// and 64 KiB under AddressSanitizer, which loads the layer before the tests start. Under
// ThreadSanitizer, where it was not measured, the child has room to spare, and so does not show the
// driver's overflow.
constexpr size_t kProcessStackLimit = KEST_THREAD_SANITIZER ? size_t{512} << 10 : size_t{128} << 10;

// Marks the process that DeepShaders.CreatedInAProcessOfSmallStacks starts.
constexpr char kSmallStacksChild[] = "VORN_TEST_PROCESS_OF_SMALL_STACKS";

/// The stack of a thread started without a size of its own.
size_t DefaultThreadStack() {
    size_t size = 0;
    std::thread([&size] {
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            pthread_attr_getstacksize(&attributes, &size);
            pthread_attr_destroy(&attributes);
        }
    }).join();
    return size;
}

// The child's part of DeepShaders.CreatedInAProcessOfSmallStacks: in a process whose every thread
// has kProcessStackLimit, on the instance's own worker pool, pipelines of the 2,000 loops on
// Vulkan with the validation layer, and of each shape at its deepest on the null backend and the
// Direct3D 12 stand-in, are created asynchronously, their answers taken through the instance's
// events; the same device then makes an ordinary pipeline at once, and nothing reports an error.
TEST(DeepShaders, InAProcessOfSmallStacksChild) {
    if (std::getenv(kSmallStacksChild) == nullptr) {
        GTEST_SKIP() << "run by DeepShaders.CreatedInAProcessOfSmallStacks";
    }
    ASSERT_EQ(DefaultThreadStack(), kProcessStackLimit);
    struct Shader {
        std::string wgsl;
        std::vector<uint32_t> words;
    };
    std::vector<Shader> deepest;
    for (const Shape& shape : Shapes()) {
        deepest.push_back({shape.wgsl != nullptr ? shape.wgsl(shape.deepest) : "",
                           shape.spirv != nullptr ? Assemble(shape.spirv(shape.deepest))
                                                  : std::vector<uint32_t>{}});
    }
    struct Case {
        WGPUBackendType backend;
        bool backend_validation;
        std::vector<Shader> shaders;
    };
    const Case kCases[] = {
        {WGPUBackendType_Vulkan,
         true,
         {{testing_utils::LoopsComputeShader(testing_utils::kLoopsPastASmallStack), {}}}},
        {WGPUBackendType_Null, false, deepest},
        {WGPUBackendType_D3D12, false, deepest},
    };
    platform::d3d_standin::CheckedRuntime runtime;
    for (const Case& test : kCases) {
        SCOPED_TRACE("backend " + std::to_string(test.backend));
        BackendDevice backend_device(test.backend, 0, test.backend_validation);
        ASSERT_NE(backend_device.device, nullptr);
        std::vector<std::string> errors;
        for (size_t i = 0; i < test.shaders.size(); ++i) {
            SCOPED_TRACE("shader " + std::to_string(i));
            Outcome outcome = CreateModuleAndPipeline(backend_device.device, test.shaders[i].wgsl,
                                                      test.shaders[i].words, /*asynchronous=*/true,
                                                      backend_device.instance());
            EXPECT_TRUE(outcome.pipeline_made);
            errors.insert(errors.end(), outcome.errors.begin(), outcome.errors.end());
            // The parent's sign of progress: each shader restarts its deadline.
            std::printf("shader %zu done on backend %d\n", i, static_cast<int>(test.backend));
            std::fflush(stdout);
        }
        const Outcome ordinary = CreateModuleAndPipeline(
            backend_device.device, testing_utils::LoopsComputeShader(1), {}, false);
        EXPECT_TRUE(ordinary.pipeline_made);
        errors.insert(errors.end(), ordinary.errors.begin(), ordinary.errors.end());
        for (const RecordedError& error : backend_device.recorder.uncaptured) {
            errors.push_back(error.message);
        }
        for (const testing_utils::RecordedLoss& loss : backend_device.recorder.lost) {
            errors.push_back("lost: " + loss.message);
        }
        EXPECT_EQ(errors, std::vector<std::string>{});
    }
}

// Asynchronous creation runs on the worker pool, whose threads take the process's default stack:
// the test's program, run again with a stack limit of kProcessStackLimit from its start, creates
// the deepest shaders and the driver's deepest recursion there, and ends well.
TEST(DeepShaders, CreatedInAProcessOfSmallStacks) {
    const std::string output =
        platform::InStackLimitedChild({"--gtest_filter=DeepShaders.InAProcessOfSmallStacksChild"},
                                      kSmallStacksChild, kProcessStackLimit);
    // The child's test ran and passed, and the child exited with 0 in time.
    EXPECT_TRUE(output.find("[  PASSED  ] 1 test.") != std::string::npos &&
                output.find("[the child ") == std::string::npos)
        << output;
}

}  // namespace
}  // namespace vorn::native
