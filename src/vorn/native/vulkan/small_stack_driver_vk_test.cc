// Pipelines created from a 128 KiB stack, at once and on a worker pool of such threads: the
// driver calls that compile shaders, which the Vulkan driver does recursively, run on the
// compiler's stack, as the shader compiler does, and their failures reach the device as before.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/utils/test/small_stack.h"
#include "vorn/native/instance.h"
#include "vorn/native/small_stack_devices_for_testing.h"
#include "vorn/native/vulkan/device_vk.h"
#include "vorn/native/vulkan/vulkan_error.h"
#include "vorn/native/vulkan/vulkan_functions.h"
#include "vorn/native/vulkan/vulkan_test_utils.h"
#include "vorn/platform/compiler_thread.h"

namespace vorn::native::vulkan {
namespace {

// The default stack of musl's threads.
constexpr size_t kSmallStack = size_t{128} << 10;

using testing_utils::Loops;
using testing_utils::LoopsComputeShader;

std::string RenderShader(int loops) {
    return "@vertex fn vs() -> @builtin(position) vec4f { return vec4f(0.0, 0.0, 0.0, 1.0); }\n"
           "@fragment fn fs() -> @location(0) vec4f {\n" +
           Loops(loops) + "  return vec4f(1.0);\n}\n";
}

/// A device on an instance whose worker pool's threads have 128 KiB stacks, with the validation
/// layer on.
class SmallStackDriverTest : public testing::VulkanTest {
  protected:
    void SetUp() override {
        VulkanTest::SetUp();
        reinterpret_cast<InstanceBase*>(instance_->GetHandle())->SetPlatformForTesting(&platform_);
        ASSERT_NE(CreateDevice(), nullptr);
    }

    /// The uncaptured errors and losses since the last call, with `more` before them.
    std::vector<std::string> TakeErrors(std::vector<std::string> more = {}) {
        wgpuDeviceTick(device_);
        for (const testing_utils::RecordedError& error : callbacks_.uncaptured) {
            more.push_back(error.message);
        }
        for (const testing_utils::RecordedLoss& loss : callbacks_.lost) {
            more.push_back("lost: " + loss.message);
        }
        callbacks_.uncaptured.clear();
        callbacks_.lost.clear();
        return more;
    }

    testing_utils::SmallStackPlatform platform_{kSmallStack};
};

// A compute pipeline of 2,000 loops and a barrier, from a 128 KiB thread and from the worker
// pool's: each is made, and the device and the validation layer report nothing.
TEST_F(SmallStackDriverTest, ComputePipelinesOfManyLoops) {
    const std::string wgsl = LoopsComputeShader(testing_utils::kLoopsPastASmallStack);
    for (const bool asynchronous : {false, true}) {
        SCOPED_TRACE(asynchronous ? "asynchronous" : "at once");
        testing_utils::Outcome outcome;
        kest::test::RunOnSmallStack(
            [&] {
                outcome = testing_utils::CreateModuleAndPipeline(device_, wgsl, {}, asynchronous);
            },
            kSmallStack);
        EXPECT_TRUE(outcome.pipeline_made);
        EXPECT_EQ(TakeErrors(outcome.errors), std::vector<std::string>{});
    }
}

/// Stands in for the driver calls that compile shaders, and notes how much stack each had left.
struct DriverCallStacks {
    static void Saw() {
        calls++;
        const size_t left = platform::StackLeft();
        size_t least = least_left.load();
        while (left < least && !least_left.compare_exchange_weak(least, left)) {
        }
    }
    /// Notes the call, and makes it through `*kReal`.
    template <auto* kReal, typename... Arguments>
    static VkResult VKAPI_PTR Noted(Arguments... arguments) {
        Saw();
        return (*kReal)(arguments...);
    }

    static inline PFN_vkCreateShaderModule real_create_shader_module = nullptr;
    static inline PFN_vkCreateComputePipelines real_create_compute_pipelines = nullptr;
    static inline PFN_vkCreateGraphicsPipelines real_create_graphics_pipelines = nullptr;
    static inline std::atomic<int> calls{0};
    static inline std::atomic<size_t> least_left{SIZE_MAX};
};

// Every driver call that compiles, of a compute and of a render pipeline made from a 128 KiB
// thread, at once and on the worker pool's, runs with the compiler's stack.
TEST_F(SmallStackDriverTest, DriverCompilesOnTheCompilersStack) {
    Device* device = static_cast<Device*>(reinterpret_cast<DeviceBase*>(device_));
    auto& functions = const_cast<VulkanFunctions&>(device->GetFunctions());
    DriverCallStacks::real_create_shader_module = functions.CreateShaderModule;
    DriverCallStacks::real_create_compute_pipelines = functions.CreateComputePipelines;
    DriverCallStacks::real_create_graphics_pipelines = functions.CreateGraphicsPipelines;
    functions.CreateShaderModule =
        &DriverCallStacks::Noted<&DriverCallStacks::real_create_shader_module>;
    functions.CreateComputePipelines =
        &DriverCallStacks::Noted<&DriverCallStacks::real_create_compute_pipelines>;
    functions.CreateGraphicsPipelines =
        &DriverCallStacks::Noted<&DriverCallStacks::real_create_graphics_pipelines>;
    for (const bool asynchronous : {false, true}) {
        SCOPED_TRACE(asynchronous ? "asynchronous" : "at once");
        DriverCallStacks::calls = 0;
        DriverCallStacks::least_left = SIZE_MAX;
        testing_utils::Outcome compute;
        testing_utils::Outcome render;
        kest::test::RunOnSmallStack(
            [&] {
                compute = testing_utils::CreateModuleAndPipeline(device_, LoopsComputeShader(1), {},
                                                                 asynchronous);
                render = testing_utils::CreateModuleAndRenderPipeline(device_, RenderShader(1),
                                                                      asynchronous);
            },
            kSmallStack);
        EXPECT_TRUE(compute.pipeline_made);
        EXPECT_TRUE(render.pipeline_made);
        std::vector<std::string> errors = std::move(compute.errors);
        errors.insert(errors.end(), render.errors.begin(), render.errors.end());
        EXPECT_EQ(TakeErrors(errors), std::vector<std::string>{});
        // A module and a pipeline; two modules, a vertex and a fragment one, and a pipeline.
        EXPECT_EQ(DriverCallStacks::calls.load(), 5);
        EXPECT_GT(DriverCallStacks::least_left.load(),
                  platform::kCompilerStackSize - kest::test::kThreadRecordsAtMost);
    }
}

// A driver call that fails on the compiler's stack fails the creation as it did on the caller's:
// an error, or the device's loss, each with the call's result.
TEST_F(SmallStackDriverTest, ADriverFailureOnTheCompilersStackReachesTheDevice) {
    struct Case {
        VkResult result;
        bool lost;
    };
    for (const Case& test :
         {Case{VK_ERROR_OUT_OF_HOST_MEMORY, false}, Case{VK_ERROR_DEVICE_LOST, true}}) {
        SCOPED_TRACE(VkResultName(test.result));
        // A fresh device for each case; the loss of the one before, destroyed, is not kept.
        wgpuDeviceRelease(device_);
        Device* device = CreateDevice();
        ASSERT_NE(device, nullptr);
        callbacks_.lost.clear();
        static VkResult failure;
        failure = test.result;
        const_cast<VulkanFunctions&>(device->GetFunctions()).CreateComputePipelines =
            [](VkDevice, VkPipelineCache, uint32_t, const VkComputePipelineCreateInfo*,
               const VkAllocationCallbacks*, VkPipeline*) { return failure; };
        testing_utils::Outcome outcome;
        kest::test::RunOnSmallStack(
            [&] {
                outcome = testing_utils::CreateModuleAndPipeline(device_, LoopsComputeShader(1), {},
                                                                 false);
            },
            kSmallStack);
        const std::vector<std::string> errors = TakeErrors(outcome.errors);
        ASSERT_EQ(errors.size(), 1u) << errors[1];
        EXPECT_EQ(errors[0].rfind(test.lost ? "lost: " : "", 0), 0u) << errors[0];
        EXPECT_NE(errors[0].find(std::string("CreateComputePipelines failed with ") +
                                 VkResultName(test.result)),
                  std::string::npos)
            << errors[0];
    }
}

}  // namespace
}  // namespace vorn::native::vulkan
