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

// Lavapipe compiles a run of loops recursively: with the validation layer, creating a pipeline
// takes 62 KiB of stack for a few loops in a row, 76 KiB for 1,000, 148 KiB for 2,000 and 294 KiB
// for 4,000, about 74 bytes a loop. 2,000 overflow a 128 KiB stack by a margin.
constexpr int kLoops = 2000;

std::string Loops(int count) {
    std::string loops;
    for (int i = 0; i < count; ++i) {
        loops += "  loop { break; }\n";
    }
    return loops;
}

std::string ComputeShader(int loops) {
    return "@compute @workgroup_size(1) fn main() {\n" + Loops(loops) +
           "  workgroupBarrier();\n}\n";
}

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

    /// Whether a render pipeline of `wgsl`'s `vs` and `fs` was made, at once or asynchronously,
    /// from the calling thread; the message of a failed asynchronous creation goes to `errors`.
    bool CreateRenderPipeline(const std::string& wgsl,
                              bool asynchronous,
                              std::vector<std::string>* errors) {
        WGPUShaderModule module = testing_utils::CreateShaderModule(device_, wgsl.c_str());
        WGPUColorTargetState target = {};
        target.format = WGPUTextureFormat_RGBA8Unorm;
        target.writeMask = WGPUColorWriteMask_All;
        WGPUFragmentState fragment = {};
        fragment.module = module;
        fragment.entryPoint = "fs";
        fragment.targetCount = 1;
        fragment.targets = &target;
        WGPURenderPipelineDescriptor descriptor = {};
        descriptor.vertex.module = module;
        descriptor.vertex.entryPoint = "vs";
        descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
        descriptor.multisample.count = 1;
        descriptor.multisample.mask = ~0u;
        descriptor.fragment = &fragment;
        WGPURenderPipeline pipeline = nullptr;
        if (asynchronous) {
            struct Answer {
                bool done = false;
                WGPUCreatePipelineAsyncStatus status = WGPUCreatePipelineAsyncStatus_Unknown;
                WGPURenderPipeline pipeline = nullptr;
                std::string message;
            } answer;
            wgpuDeviceCreateRenderPipelineAsync(
                device_, &descriptor,
                [](WGPUCreatePipelineAsyncStatus status, WGPURenderPipeline made,
                   const char* message, void* userdata) {
                    *static_cast<Answer*>(userdata) = {true, status, made, message};
                },
                &answer);
            EXPECT_TRUE(testing::TickUntil(device_, answer.done))
                << "the asynchronous creation did not end";
            if (answer.status != WGPUCreatePipelineAsyncStatus_Success) {
                errors->push_back(answer.message);
            }
            pipeline = answer.pipeline;
        } else {
            pipeline = wgpuDeviceCreateRenderPipeline(device_, &descriptor);
        }
        const bool made = pipeline != nullptr;
        if (pipeline != nullptr) {
            wgpuRenderPipelineRelease(pipeline);
        }
        wgpuShaderModuleRelease(module);
        return made;
    }

    testing_utils::SmallStackPlatform platform_{kSmallStack};
};

// A compute pipeline of 2,000 loops and a barrier, from a 128 KiB thread and from the worker
// pool's: each is made, and the device and the validation layer report nothing.
TEST_F(SmallStackDriverTest, ComputePipelinesOfManyLoops) {
    const std::string wgsl = ComputeShader(kLoops);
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
    static VkResult VKAPI_PTR CreateShaderModule(VkDevice device,
                                                 const VkShaderModuleCreateInfo* info,
                                                 const VkAllocationCallbacks* allocator,
                                                 VkShaderModule* module) {
        Saw();
        return real_create_shader_module(device, info, allocator, module);
    }
    static VkResult VKAPI_PTR CreateComputePipelines(VkDevice device,
                                                     VkPipelineCache cache,
                                                     uint32_t count,
                                                     const VkComputePipelineCreateInfo* infos,
                                                     const VkAllocationCallbacks* allocator,
                                                     VkPipeline* pipelines) {
        Saw();
        return real_create_compute_pipelines(device, cache, count, infos, allocator, pipelines);
    }
    static VkResult VKAPI_PTR CreateGraphicsPipelines(VkDevice device,
                                                      VkPipelineCache cache,
                                                      uint32_t count,
                                                      const VkGraphicsPipelineCreateInfo* infos,
                                                      const VkAllocationCallbacks* allocator,
                                                      VkPipeline* pipelines) {
        Saw();
        return real_create_graphics_pipelines(device, cache, count, infos, allocator, pipelines);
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
    functions.CreateShaderModule = &DriverCallStacks::CreateShaderModule;
    functions.CreateComputePipelines = &DriverCallStacks::CreateComputePipelines;
    functions.CreateGraphicsPipelines = &DriverCallStacks::CreateGraphicsPipelines;
    for (const bool asynchronous : {false, true}) {
        SCOPED_TRACE(asynchronous ? "asynchronous" : "at once");
        DriverCallStacks::calls = 0;
        DriverCallStacks::least_left = SIZE_MAX;
        testing_utils::Outcome outcome;
        bool render_made = false;
        std::vector<std::string> errors;
        kest::test::RunOnSmallStack(
            [&] {
                outcome = testing_utils::CreateModuleAndPipeline(device_, ComputeShader(1), {},
                                                                 asynchronous);
                render_made = CreateRenderPipeline(RenderShader(1), asynchronous, &errors);
            },
            kSmallStack);
        EXPECT_TRUE(outcome.pipeline_made);
        EXPECT_TRUE(render_made);
        errors.insert(errors.end(), outcome.errors.begin(), outcome.errors.end());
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
                outcome =
                    testing_utils::CreateModuleAndPipeline(device_, ComputeShader(1), {}, false);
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
