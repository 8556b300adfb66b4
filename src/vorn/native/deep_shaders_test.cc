// The deepest shaders that the compiler accepts, created through the C functions on threads whose
// stacks are as small as applications give their threads, on every backend, with pipelines made
// at once and asynchronously on a worker pool of such threads: each is created, and no device is
// lost.

#include <cstddef>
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
#include "vorn/native/shader_module.h"
#include "vorn/native/small_stack_devices_for_testing.h"
#include "vorn/native/test_utils.h"
#include "vorn/platform/compiler_thread.h"
#include "vorn/platform/d3d_standin/checked_runtime.h"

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

}  // namespace
}  // namespace vorn::native
