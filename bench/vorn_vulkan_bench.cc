// Benchmarks of compute and render work on Vulkan (lavapipe): through Vorn's C API and through a
// raw Vulkan program doing the same work with the same SPIR-V, in the same run.
//
// Three workloads, each submitted and waited for once per iteration:
//   Flock        one step of the flock sample's simulation over 1,024 particles: one dispatch of
//                16 workgroups, ping-ponging between two particle buffers;
//   TinyDispatch a one-invocation shader that increments a counter, dispatched 1,000 times in
//                one compute pass (each dispatch depends on the one before);
//   SwarmFrame   one frame of the triangle swarm sample, drawn into a 640x480 BGRA8 target
//                instead of a window: one 2,560,000-byte upload of its records and 10,000 draws,
//                each with its own dynamic uniform offset. Its figures carry frames per second
//                (fps, vorn_fps, raw_fps), and BM_VornSwarmFrameNull is the same frame on Vorn's
//                null backend, which checks and records everything and draws nothing.
// Figures (wall time per iteration):
//   BM_VornFlock, BM_VornTinyDispatch  Vorn: encoding, frontend validation, recording with its
//                                      barriers, submission, and a wait for completion as a
//                                      WebGPU application blocks: the work-done future waited
//                                      for with wgpuInstanceWaitAny and no timeout
//   BM_RawFlock, BM_RawTinyDispatch    the raw program: recording one command buffer with the
//                                      barriers the work needs, submission and a fence wait: the
//                                      baselines
//   BM_Vorn*Polling, BM_Raw*Polling    the same, Vorn ticking the device until the work-done
//                                      callback has run, the raw program polling its fence
//   BM_PairedX, BM_PairedXPolling      Vorn and the raw program in turn in each iteration, both
//                                      blocking or both polling; the counters hold each path's
//                                      mean time, the ratio vorn_over_raw of the totals and the
//                                      median of the iterations' ratios, median_ratio
// The ratio asked for is Vorn's time over the raw program's. lavapipe runs the shaders on threads
// of the same CPUs, so how long a submission takes depends on how busy the machine is, and that
// changes during a run: the paired figures compare the paths under the same load, and are the
// ones to read the ratio from (median_ratio, the least moved by runs that the rest of the machine
// slowed down). The counter host_us (vorn_host_us, raw_host_us) is the part of a run spent until
// the submission returns (encoding, recording and submitting): what each path itself costs, the
// rest being the wait for the driver.
// And of what running the driver calls that compile shaders on the compiler's stack costs a
// pipeline made from a thread whose stack is too small for the compiler
// (BM_VulkanDriverCompileCalls), beside the whole creation of the flock sample's compute pipeline
// from such a thread and from one that runs the compiler itself
// (BM_VornCreateComputePipelineFromCallerStack).
// Both paths run without the validation layer: Vorn's instance leaves backend validation off
// unless asked, and the raw instance enables no layer. Both use the SPIR-V that Kest writes for
// the WGSL with the options Vorn uses on this adapter, and devices with the same robustness
// features.
#include <benchmark/benchmark.h>
#include <vulkan/vulkan.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "caller_stack.h"
#include "kest/lang/spirv/writer/writer.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/utils/diagnostic/source.h"
#include "samples/flock/flock.h"
#include "samples/triangle_swarm/triangle_swarm.h"
#include "vorn/native/vorn_native.h"
#include "vorn/native/vulkan/device_vk.h"
#include "vorn/native/vulkan/utils_vk.h"
#include "vorn/native/vulkan/vulkan_functions.h"
#include "vorn/utils/binding_init.h"
#include "vorn/utils/render_pass_descriptor_with_defaults.h"
#include "vorn/utils/render_pipeline_descriptor_with_defaults.h"
#include "vorn/utils/webgpu_helpers.h"
#include "webgpu/webgpu_cpp.h"

namespace {

constexpr uint32_t kTinyDispatches = 1000;
constexpr uint32_t kFlockWorkgroups = samples::flock::kParticleCount / 64;

constexpr char kTinyShader[] = R"(
    @group(0) @binding(0) var<storage, read_write> counter : array<u32>;
    @compute @workgroup_size(1) fn main() {
        counter[0] = counter[0] + 1u;
    })";

using Clock = std::chrono::steady_clock;

/// One run of a workload: its host part (until the submission returns) and its whole time.
struct RunTime {
    Clock::duration host;
    Clock::duration wall;
};

/// Times one run: `submitted` when the submission has returned, `Done` after the wait.
class RunTimer {
  public:
    RunTimer() : start_(Clock::now()) {}
    void Submitted() { submitted_ = Clock::now(); }
    RunTime Done() const { return {submitted_ - start_, Clock::now() - start_}; }

  private:
    Clock::time_point start_;
    Clock::time_point submitted_;
};

double Microseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::micro>(duration).count();
}

/// Every figure is the wall time of an iteration, in microseconds.
void InMicrosecondsOfRealTime(benchmark::internal::Benchmark* benchmark) {
    benchmark->Unit(benchmark::kMicrosecond)->UseRealTime();
}

/// Runs `run` once per iteration and reports its host part as the counter host_us.
template <typename F>
void RunEachIteration(benchmark::State& state, F&& run) {
    Clock::duration host = Clock::duration::zero();
    for (auto _ : state) {
        host += run().host;
    }
    state.counters["host_us"] =
        benchmark::Counter(Microseconds(host), benchmark::Counter::kAvgIterations);
}

// --- Vorn ----------------------------------------------------------------------------------------

class VornCompute {
  public:
    bool Init(WGPUBackendType backend = WGPUBackendType_Vulkan) {
        SetCProcedureTable(&vorn::native::GetNativeProcTable());
        // Waits on futures may block.
        WGPUInstanceDescriptor descriptor = {};
        descriptor.features.timedWaitAnyEnable = 1;
        descriptor.features.timedWaitAnyMaxCount = 1;
        instance_ = std::make_unique<vorn::native::Instance>(&descriptor);
        WGPURequestAdapterOptions options = {};
        options.backendType = backend;
        std::vector<vorn::native::Adapter> adapters = instance_->EnumerateAdapters(&options);
        if (adapters.empty()) {
            return false;
        }
        device_ = wgpu::Device::Acquire(adapters[0].CreateDevice());
        if (!device_) {
            return false;
        }
        queue_ = device_.GetQueue();
        return true;
    }

    wgpu::Device& device() { return device_; }
    wgpu::Queue& queue() { return queue_; }

    /// Submits the command buffer, marks `timer`, and waits until the GPU has run it: blocked in
    /// a wait on the work-done future, or ticking the device until the work-done callback runs.
    void SubmitAndWait(const wgpu::CommandBuffer& commands, RunTimer& timer, bool poll) {
        queue_.Submit(1, &commands);
        timer.Submitted();
        bool done = false;
        auto set_done = [](WGPUQueueWorkDoneStatus, void* userdata) {
            *static_cast<bool*>(userdata) = true;
        };
        if (poll) {
            queue_.OnSubmittedWorkDone(0, set_done, &done);
            while (!done) {
                device_.Tick();
            }
            return;
        }
        WGPUQueueWorkDoneCallbackInfo info = {};
        info.mode = WGPUCallbackMode_WaitAnyOnly;
        info.callback = set_done;
        info.userdata = &done;
        WGPUFutureWaitInfo wait = {wgpuQueueOnSubmittedWorkDoneF(queue_.Get(), info), 0};
        while (!done) {
            wgpuInstanceWaitAny(instance_->GetHandle(), 1, &wait, UINT64_MAX);
        }
    }

  private:
    std::unique_ptr<vorn::native::Instance> instance_;
    wgpu::Device device_;
    wgpu::Queue queue_;
};

VornCompute* GetVorn() {
    static VornCompute* vorn = [] {
        auto* made = new VornCompute();
        return made->Init() ? made : nullptr;
    }();
    return vorn;
}

/// Vorn on its null backend, for the frame figures without a driver.
VornCompute* GetVornNull() {
    static VornCompute* vorn = [] {
        auto* made = new VornCompute();
        return made->Init(WGPUBackendType_Null) ? made : nullptr;
    }();
    return vorn;
}

wgpu::ComputePipeline MakeVornPipeline(wgpu::Device& device, const char* wgsl) {
    wgpu::ComputePipelineDescriptor descriptor;
    descriptor.compute.module = vorn::utils::CreateShaderModule(device, wgsl);
    descriptor.compute.entryPoint = "main";
    return device.CreateComputePipeline(&descriptor);
}

wgpu::BindGroup MakeVornBindGroup(wgpu::Device& device,
                                  const wgpu::ComputePipeline& pipeline,
                                  const std::vector<std::pair<wgpu::Buffer, uint64_t>>& buffers) {
    std::vector<wgpu::BindGroupEntry> entries(buffers.size());
    for (size_t i = 0; i < buffers.size(); ++i) {
        entries[i].binding = static_cast<uint32_t>(i);
        entries[i].buffer = buffers[i].first;
        entries[i].size = buffers[i].second;
    }
    wgpu::BindGroupDescriptor descriptor;
    descriptor.layout = pipeline.GetBindGroupLayout(0);
    descriptor.entryCount = entries.size();
    descriptor.entries = entries.data();
    return device.CreateBindGroup(&descriptor);
}

/// One flock step per run, alternating between the two particle buffers.
class VornFlock {
  public:
    bool Init(VornCompute* vorn) {
        vorn_ = vorn;
        wgpu::Device& device = vorn->device();
        auto particles = samples::flock::MakeInitialParticles();
        const uint64_t size = sizeof(particles);
        params_ = vorn::utils::CreateBufferFromData(device, &samples::flock::kSimParams,
                                                    sizeof(samples::flock::kSimParams),
                                                    wgpu::BufferUsage::Uniform);
        for (wgpu::Buffer& buffer : buffers_) {
            buffer = vorn::utils::CreateBufferFromData(device, particles.data(), size,
                                                       wgpu::BufferUsage::Storage);
        }
        pipeline_ = MakeVornPipeline(device, samples::flock::kFlockComputeShader);
        for (int i = 0; i < 2; ++i) {
            groups_[i] = MakeVornBindGroup(device, pipeline_,
                                           {{params_, sizeof(samples::flock::kSimParams)},
                                            {buffers_[i], size},
                                            {buffers_[1 - i], size}});
        }
        return pipeline_ != nullptr;
    }

    RunTime Run(bool poll) {
        RunTimer timer;
        wgpu::CommandEncoder encoder = vorn_->device().CreateCommandEncoder();
        wgpu::ComputePassEncoder pass = encoder.BeginComputePass();
        pass.SetPipeline(pipeline_);
        pass.SetBindGroup(0, groups_[step_ % 2], 0, nullptr);
        pass.DispatchWorkgroups(kFlockWorkgroups, 1, 1);
        pass.End();
        vorn_->SubmitAndWait(encoder.Finish(), timer, poll);
        ++step_;
        return timer.Done();
    }

  private:
    VornCompute* vorn_ = nullptr;
    wgpu::Buffer params_;
    std::array<wgpu::Buffer, 2> buffers_;
    wgpu::ComputePipeline pipeline_;
    std::array<wgpu::BindGroup, 2> groups_;
    uint32_t step_ = 0;
};

/// 1,000 dispatches of the tiny shader in one compute pass per run.
class VornTinyDispatch {
  public:
    bool Init(VornCompute* vorn) {
        vorn_ = vorn;
        wgpu::Device& device = vorn->device();
        uint32_t zero = 0;
        counter_ = vorn::utils::CreateBufferFromData(device, &zero, 4, wgpu::BufferUsage::Storage);
        pipeline_ = MakeVornPipeline(device, kTinyShader);
        group_ = MakeVornBindGroup(device, pipeline_, {{counter_, 4}});
        return pipeline_ != nullptr;
    }

    RunTime Run(bool poll) {
        RunTimer timer;
        wgpu::CommandEncoder encoder = vorn_->device().CreateCommandEncoder();
        wgpu::ComputePassEncoder pass = encoder.BeginComputePass();
        pass.SetPipeline(pipeline_);
        pass.SetBindGroup(0, group_, 0, nullptr);
        for (uint32_t i = 0; i < kTinyDispatches; ++i) {
            pass.DispatchWorkgroups(1, 1, 1);
        }
        pass.End();
        vorn_->SubmitAndWait(encoder.Finish(), timer, poll);
        return timer.Done();
    }

  private:
    VornCompute* vorn_ = nullptr;
    wgpu::Buffer counter_;
    wgpu::ComputePipeline pipeline_;
    wgpu::BindGroup group_;
};

constexpr uint32_t kFrameWidth = 640;
constexpr uint32_t kFrameHeight = 480;

/// One triangle swarm frame per run, into a texture of the swap chain's size and format.
class VornSwarmFrame {
  public:
    bool Init(VornCompute* vorn) {
        namespace swarm = samples::triangle_swarm;
        vorn_ = vorn;
        wgpu::Device& device = vorn->device();
        constants_ = swarm::MakeInitialConstants();

        wgpu::TextureDescriptor target;
        target.size = {kFrameWidth, kFrameHeight, 1};
        target.format = wgpu::TextureFormat::BGRA8Unorm;
        target.usage = wgpu::TextureUsage::RenderAttachment;
        target_ = device.CreateTexture(&target).CreateView();

        wgpu::BindGroupLayout layout = vorn::utils::MakeBindGroupLayout(
            device, {{0, wgpu::ShaderStage::Vertex, wgpu::BufferBindingType::Uniform, true, 0}});
        vorn::utils::RenderPipelineDescriptorWithDefaults descriptor;
        descriptor.layout = vorn::utils::MakeBasicPipelineLayout(device, &layout);
        descriptor.vertex.module =
            vorn::utils::CreateShaderModule(device, swarm::kSwarmVertexShader);
        descriptor.fragmentState.module =
            vorn::utils::CreateShaderModule(device, swarm::kSwarmFragmentShader);
        descriptor.colorTargets[0].format = wgpu::TextureFormat::BGRA8Unorm;
        pipeline_ = device.CreateRenderPipeline(&descriptor);

        wgpu::BufferDescriptor buffer;
        buffer.size = swarm::kUniformBufferSize;
        buffer.usage = wgpu::BufferUsage::CopyDst | wgpu::BufferUsage::Uniform;
        uniforms_ = device.CreateBuffer(&buffer);
        group_ = vorn::utils::MakeBindGroup(device, layout,
                                            {{0, uniforms_, 0, sizeof(swarm::TriangleConstants)}});
        return pipeline_ != nullptr && !vorn::native::IsErrorObject(pipeline_.Get());
    }

    RunTime Run(bool poll) {
        namespace swarm = samples::triangle_swarm;
        RunTimer timer;
        swarm::SetFrameTime(constants_, ++frame_);
        vorn_->queue().WriteBuffer(uniforms_, 0, constants_.data(), swarm::kUniformBufferSize);
        wgpu::CommandEncoder encoder = vorn_->device().CreateCommandEncoder();
        {
            vorn::utils::RenderPassDescriptorWithDefaults renderPass({target_});
            wgpu::RenderPassEncoder pass = encoder.BeginRenderPass(&renderPass);
            pass.SetPipeline(pipeline_);
            for (uint32_t i = 0; i < swarm::kTriangleCount; ++i) {
                uint32_t offset = i * static_cast<uint32_t>(sizeof(swarm::TriangleConstants));
                pass.SetBindGroup(0, group_, 1, &offset);
                pass.Draw(3, 1, 0, 0);
            }
            pass.End();
        }
        vorn_->SubmitAndWait(encoder.Finish(), timer, poll);
        return timer.Done();
    }

  private:
    VornCompute* vorn_ = nullptr;
    std::vector<samples::triangle_swarm::TriangleConstants> constants_;
    wgpu::TextureView target_;
    wgpu::RenderPipeline pipeline_;
    wgpu::Buffer uniforms_;
    wgpu::BindGroup group_;
    int32_t frame_ = 0;
};

/// Frames per second from the mean wall time of an iteration, as the counter `name`.
void ReportFramesPerSecond(benchmark::State& state, const char* name) {
    state.counters[name] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

/// Runs a workload once per iteration, on the path that `get` gives (Vorn or the raw program),
/// blocked in a wait or polling.
template <auto get, typename Work, bool kPoll>
void BM_Alone(benchmark::State& state) {
    auto* path = get();
    Work work;
    if (path == nullptr || !work.Init(path)) {
        state.SkipWithError("no Vulkan device, or the shader did not compile");
        return;
    }
    RunEachIteration(state, [&] { return work.Run(kPoll); });
}
BENCHMARK(BM_Alone<GetVorn, VornFlock, false>)
    ->Name("BM_VornFlock")
    ->Apply(InMicrosecondsOfRealTime);
BENCHMARK(BM_Alone<GetVorn, VornFlock, true>)
    ->Name("BM_VornFlockPolling")
    ->Apply(InMicrosecondsOfRealTime);
BENCHMARK(BM_Alone<GetVorn, VornTinyDispatch, false>)
    ->Name("BM_VornTinyDispatch")
    ->Apply(InMicrosecondsOfRealTime);
BENCHMARK(BM_Alone<GetVorn, VornTinyDispatch, true>)
    ->Name("BM_VornTinyDispatchPolling")
    ->Apply(InMicrosecondsOfRealTime);

/// Frames of the swarm one after the other, each waited for, with their rate as fps.
template <auto get, typename Work>
void BM_Frames(benchmark::State& state) {
    auto* path = get();
    Work work;
    if (path == nullptr || !work.Init(path)) {
        state.SkipWithError("no device of that backend, or a shader did not compile");
        return;
    }
    RunEachIteration(state, [&] { return work.Run(false); });
    ReportFramesPerSecond(state, "fps");
}
BENCHMARK(BM_Frames<GetVorn, VornSwarmFrame>)
    ->Name("BM_VornSwarmFrame")
    ->Apply(InMicrosecondsOfRealTime);
BENCHMARK(BM_Frames<GetVornNull, VornSwarmFrame>)
    ->Name("BM_VornSwarmFrameNull")
    ->Apply(InMicrosecondsOfRealTime);

// --- Raw Vulkan ----------------------------------------------------------------------------------

/// The SPIR-V Kest writes for `wgsl` with the options Vorn uses where the driver has robust
/// buffer access 2: robustness on, runtime-sized array indices left to the driver.
std::vector<uint32_t> CompileWgsl(std::string_view wgsl) {
    kest::Source::File file("shader.wgsl", wgsl);
    kest::Program program = kest::wgsl::reader::Parse(&file);
    if (!program.IsValid()) {
        return {};
    }
    kest::spirv::writer::Options options;
    options.disable_runtime_sized_array_index_clamping = true;
    options.emit_vertex_point_size = true;
    kest::Result<kest::spirv::writer::Output> result =
        kest::spirv::writer::Generate(program, options);
    if (!(result == kest::Success)) {
        return {};
    }
    return std::move(result->spirv);
}

/// The create info of a shader module of `spirv`, which it points into.
VkShaderModuleCreateInfo ShaderModuleInfo(const std::vector<uint32_t>& spirv) {
    VkShaderModuleCreateInfo info = {VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    info.codeSize = spirv.size() * sizeof(uint32_t);
    info.pCode = spirv.data();
    return info;
}

/// The create info of a compute pipeline of `module`'s entry point "main" on `layout`.
VkComputePipelineCreateInfo ComputePipelineInfo(VkShaderModule module, VkPipelineLayout layout) {
    VkComputePipelineCreateInfo info = {VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
    info.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    info.stage.module = module;
    info.stage.pName = "main";
    info.layout = layout;
    return info;
}

/// A compute device with what both workloads need: buffers in device memory, pipelines of one
/// descriptor set of storage and uniform buffers, one command buffer and one fence reused for
/// every submission.
class RawCompute {
  public:
    bool Init() {
        VkApplicationInfo app = {VK_STRUCTURE_TYPE_APPLICATION_INFO};
        app.apiVersion = VK_API_VERSION_1_1;
        VkInstanceCreateInfo instance_info = {VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
        instance_info.pApplicationInfo = &app;
        if (vkCreateInstance(&instance_info, nullptr, &instance_) != VK_SUCCESS) {
            return false;
        }
        uint32_t count = 0;
        vkEnumeratePhysicalDevices(instance_, &count, nullptr);
        std::vector<VkPhysicalDevice> physical_devices(count);
        vkEnumeratePhysicalDevices(instance_, &count, physical_devices.data());
        if (physical_devices.empty()) {
            return false;
        }
        // The adapter Vorn takes first: the first one the loader lists.
        physical_ = physical_devices[0];
        vkGetPhysicalDeviceMemoryProperties(physical_, &memory_);

        uint32_t family_count = 0;
        vkGetPhysicalDeviceQueueFamilyProperties(physical_, &family_count, nullptr);
        std::vector<VkQueueFamilyProperties> families(family_count);
        vkGetPhysicalDeviceQueueFamilyProperties(physical_, &family_count, families.data());
        // A family that draws and computes, as the queue of a WebGPU device does.
        family_ = family_count;
        const VkQueueFlags wanted_queue = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT;
        for (uint32_t i = 0; i < family_count; ++i) {
            if ((families[i].queueFlags & wanted_queue) == wanted_queue) {
                family_ = i;
                break;
            }
        }
        if (family_ == family_count) {
            return false;
        }

        float priority = 1.0f;
        VkDeviceQueueCreateInfo queue_info = {VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
        queue_info.queueFamilyIndex = family_;
        queue_info.queueCount = 1;
        queue_info.pQueuePriorities = &priority;
        VkPhysicalDeviceRobustness2FeaturesEXT robustness2 = {
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ROBUSTNESS_2_FEATURES_EXT};
        robustness2.robustBufferAccess2 = VK_TRUE;
        VkPhysicalDeviceFeatures2 features = {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
        features.features.robustBufferAccess = VK_TRUE;
        features.pNext = &robustness2;
        const char* extensions[] = {VK_EXT_ROBUSTNESS_2_EXTENSION_NAME};
        VkDeviceCreateInfo device_info = {VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
        device_info.pNext = &features;
        device_info.queueCreateInfoCount = 1;
        device_info.pQueueCreateInfos = &queue_info;
        device_info.enabledExtensionCount = 1;
        device_info.ppEnabledExtensionNames = extensions;
        if (vkCreateDevice(physical_, &device_info, nullptr, &device_) != VK_SUCCESS) {
            return false;
        }
        vkGetDeviceQueue(device_, family_, 0, &queue_);

        VkCommandPoolCreateInfo pool_info = {VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
        pool_info.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
        pool_info.queueFamilyIndex = family_;
        vkCreateCommandPool(device_, &pool_info, nullptr, &pool_);
        VkCommandBufferAllocateInfo allocate = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
        allocate.commandPool = pool_;
        allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocate.commandBufferCount = 1;
        vkAllocateCommandBuffers(device_, &allocate, &commands_);
        VkFenceCreateInfo fence_info = {VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
        vkCreateFence(device_, &fence_info, nullptr, &fence_);

        VkDescriptorPoolSize sizes[] = {{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 16},
                                        {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 16},
                                        {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 4}};
        VkDescriptorPoolCreateInfo descriptor_pool_info = {
            VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
        descriptor_pool_info.maxSets = 8;
        descriptor_pool_info.poolSizeCount = 3;
        descriptor_pool_info.pPoolSizes = sizes;
        vkCreateDescriptorPool(device_, &descriptor_pool_info, nullptr, &descriptor_pool_);
        return true;
    }

    VkDevice device() const { return device_; }
    VkDescriptorPool descriptor_pool() const { return descriptor_pool_; }

    /// The first memory type of `type_bits` with all the `wanted` properties.
    uint32_t MemoryType(uint32_t type_bits, VkMemoryPropertyFlags wanted) const {
        for (uint32_t i = 0; i < memory_.memoryTypeCount; ++i) {
            if ((type_bits & (1u << i)) &&
                (memory_.memoryTypes[i].propertyFlags & wanted) == wanted) {
                return i;
            }
        }
        return 0;
    }

    /// Memory for what has `requirements`, of the first type with the `wanted` properties.
    VkDeviceMemory AllocateMemory(const VkMemoryRequirements& requirements,
                                  VkMemoryPropertyFlags wanted) {
        VkMemoryAllocateInfo allocate = {VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
        allocate.allocationSize = requirements.size;
        allocate.memoryTypeIndex = MemoryType(requirements.memoryTypeBits, wanted);
        VkDeviceMemory memory = VK_NULL_HANDLE;
        vkAllocateMemory(device_, &allocate, nullptr, &memory);
        return memory;
    }

    /// A buffer in device memory (host visible too, to fill it) holding `size` bytes of `data`,
    /// and its memory in `memory_out` when asked for.
    VkBuffer MakeBuffer(const void* data,
                        uint64_t size,
                        VkBufferUsageFlags usage,
                        VkDeviceMemory* memory_out = nullptr) {
        VkBufferCreateInfo info = {VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
        info.size = size;
        info.usage = usage;
        VkBuffer buffer = VK_NULL_HANDLE;
        vkCreateBuffer(device_, &info, nullptr, &buffer);
        VkMemoryRequirements requirements;
        vkGetBufferMemoryRequirements(device_, buffer, &requirements);
        VkDeviceMemory memory =
            AllocateMemory(requirements, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT |
                                             VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                             VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
        vkBindBufferMemory(device_, buffer, memory, 0);
        void* mapped = nullptr;
        vkMapMemory(device_, memory, 0, size, 0, &mapped);
        std::memcpy(mapped, data, size);
        vkUnmapMemory(device_, memory);
        if (memory_out != nullptr) {
            *memory_out = memory;
        }
        return buffer;
    }

    /// A compute pipeline of `wgsl` and its layout, whose one set has the descriptor types in
    /// binding order.
    bool MakePipeline(std::string_view wgsl,
                      const std::vector<VkDescriptorType>& types,
                      VkPipeline* pipeline,
                      VkPipelineLayout* layout,
                      VkDescriptorSetLayout* set_layout) {
        std::vector<uint32_t> spirv = CompileWgsl(wgsl);
        if (spirv.empty()) {
            return false;
        }
        std::vector<VkDescriptorSetLayoutBinding> bindings(types.size());
        for (uint32_t i = 0; i < types.size(); ++i) {
            bindings[i] = {i, types[i], 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr};
        }
        VkDescriptorSetLayoutCreateInfo set_info = {
            VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
        set_info.bindingCount = static_cast<uint32_t>(bindings.size());
        set_info.pBindings = bindings.data();
        vkCreateDescriptorSetLayout(device_, &set_info, nullptr, set_layout);
        VkPipelineLayoutCreateInfo layout_info = {VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
        layout_info.setLayoutCount = 1;
        layout_info.pSetLayouts = set_layout;
        vkCreatePipelineLayout(device_, &layout_info, nullptr, layout);
        const VkShaderModuleCreateInfo module_info = ShaderModuleInfo(spirv);
        VkShaderModule module = VK_NULL_HANDLE;
        vkCreateShaderModule(device_, &module_info, nullptr, &module);
        const VkComputePipelineCreateInfo pipeline_info = ComputePipelineInfo(module, *layout);
        VkResult result =
            vkCreateComputePipelines(device_, VK_NULL_HANDLE, 1, &pipeline_info, nullptr, pipeline);
        vkDestroyShaderModule(device_, module, nullptr);
        return result == VK_SUCCESS;
    }

    /// A set of `layout` with the buffers, whole, at bindings 0, 1, ...
    VkDescriptorSet MakeSet(VkDescriptorSetLayout layout,
                            const std::vector<std::pair<VkBuffer, VkDescriptorType>>& buffers) {
        VkDescriptorSetAllocateInfo allocate = {VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
        allocate.descriptorPool = descriptor_pool_;
        allocate.descriptorSetCount = 1;
        allocate.pSetLayouts = &layout;
        VkDescriptorSet set = VK_NULL_HANDLE;
        vkAllocateDescriptorSets(device_, &allocate, &set);
        std::vector<VkDescriptorBufferInfo> infos(buffers.size());
        std::vector<VkWriteDescriptorSet> writes(buffers.size());
        for (uint32_t i = 0; i < buffers.size(); ++i) {
            infos[i] = {buffers[i].first, 0, VK_WHOLE_SIZE};
            writes[i] = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
            writes[i].dstSet = set;
            writes[i].dstBinding = i;
            writes[i].descriptorCount = 1;
            writes[i].descriptorType = buffers[i].second;
            writes[i].pBufferInfo = &infos[i];
        }
        vkUpdateDescriptorSets(device_, static_cast<uint32_t>(writes.size()), writes.data(), 0,
                               nullptr);
        return set;
    }

    /// Resets the pool, records `record` into the one command buffer, submits it and waits:
    /// blocked on the fence, or polling it.
    template <typename F>
    RunTime RecordSubmitAndWait(bool poll, F&& record) {
        RunTimer timer;
        vkResetCommandPool(device_, pool_, 0);
        VkCommandBufferBeginInfo begin = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        vkBeginCommandBuffer(commands_, &begin);
        record(commands_);
        vkEndCommandBuffer(commands_);
        VkSubmitInfo submit = {VK_STRUCTURE_TYPE_SUBMIT_INFO};
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &commands_;
        vkQueueSubmit(queue_, 1, &submit, fence_);
        timer.Submitted();
        if (poll) {
            while (vkGetFenceStatus(device_, fence_) == VK_NOT_READY) {
            }
        } else {
            vkWaitForFences(device_, 1, &fence_, VK_TRUE, UINT64_MAX);
        }
        vkResetFences(device_, 1, &fence_);
        return timer.Done();
    }

  private:
    VkInstance instance_ = VK_NULL_HANDLE;
    VkPhysicalDevice physical_ = VK_NULL_HANDLE;
    VkPhysicalDeviceMemoryProperties memory_ = {};
    uint32_t family_ = 0;
    VkDevice device_ = VK_NULL_HANDLE;
    VkQueue queue_ = VK_NULL_HANDLE;
    VkCommandPool pool_ = VK_NULL_HANDLE;
    VkCommandBuffer commands_ = VK_NULL_HANDLE;
    VkFence fence_ = VK_NULL_HANDLE;
    VkDescriptorPool descriptor_pool_ = VK_NULL_HANDLE;
};

RawCompute* GetRaw() {
    static RawCompute* raw = [] {
        auto* made = new RawCompute();
        return made->Init() ? made : nullptr;
    }();
    return raw;
}

/// Shader writes before the next dispatch's reads and writes.
void ComputeToComputeBarrier(VkCommandBuffer commands) {
    VkMemoryBarrier barrier = {VK_STRUCTURE_TYPE_MEMORY_BARRIER};
    barrier.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                         VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 1, &barrier, 0, nullptr, 0,
                         nullptr);
}

/// The raw program's flock step, with what Vorn records for it.
class RawFlock {
  public:
    bool Init(RawCompute* raw) {
        raw_ = raw;
        auto particles = samples::flock::MakeInitialParticles();
        VkBuffer params =
            raw->MakeBuffer(&samples::flock::kSimParams, sizeof(samples::flock::kSimParams),
                            VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
        std::array<VkBuffer, 2> buffers;
        for (VkBuffer& buffer : buffers) {
            buffer = raw->MakeBuffer(particles.data(), sizeof(particles),
                                     VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
        }
        VkDescriptorSetLayout set_layout;
        if (!raw->MakePipeline(
                samples::flock::kFlockComputeShader,
                {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,
                 VK_DESCRIPTOR_TYPE_STORAGE_BUFFER},
                &pipeline_, &layout_, &set_layout)) {
            return false;
        }
        for (int i = 0; i < 2; ++i) {
            sets_[i] =
                raw->MakeSet(set_layout, {{params, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER},
                                          {buffers[i], VK_DESCRIPTOR_TYPE_STORAGE_BUFFER},
                                          {buffers[1 - i], VK_DESCRIPTOR_TYPE_STORAGE_BUFFER}});
        }
        return true;
    }

    RunTime Run(bool poll) {
        RunTime time = raw_->RecordSubmitAndWait(poll, [&](VkCommandBuffer commands) {
            // The previous step wrote what this one reads.
            ComputeToComputeBarrier(commands);
            vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline_);
            vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_COMPUTE, layout_, 0, 1,
                                    &sets_[step_ % 2], 0, nullptr);
            vkCmdDispatch(commands, kFlockWorkgroups, 1, 1);
        });
        ++step_;
        return time;
    }

  private:
    RawCompute* raw_ = nullptr;
    VkPipeline pipeline_ = VK_NULL_HANDLE;
    VkPipelineLayout layout_ = VK_NULL_HANDLE;
    std::array<VkDescriptorSet, 2> sets_ = {};
    uint32_t step_ = 0;
};

/// The raw program's 1,000 tiny dispatches, a barrier before each.
class RawTinyDispatch {
  public:
    bool Init(RawCompute* raw) {
        raw_ = raw;
        uint32_t zero = 0;
        VkBuffer counter = raw->MakeBuffer(&zero, 4, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
        VkDescriptorSetLayout set_layout;
        if (!raw->MakePipeline(kTinyShader, {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER}, &pipeline_,
                               &layout_, &set_layout)) {
            return false;
        }
        set_ = raw->MakeSet(set_layout, {{counter, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER}});
        return true;
    }

    RunTime Run(bool poll) {
        return raw_->RecordSubmitAndWait(poll, [&](VkCommandBuffer commands) {
            vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline_);
            vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_COMPUTE, layout_, 0, 1, &set_,
                                    0, nullptr);
            for (uint32_t i = 0; i < kTinyDispatches; ++i) {
                ComputeToComputeBarrier(commands);
                vkCmdDispatch(commands, 1, 1, 1);
            }
        });
    }

  private:
    RawCompute* raw_ = nullptr;
    VkPipeline pipeline_ = VK_NULL_HANDLE;
    VkPipelineLayout layout_ = VK_NULL_HANDLE;
    VkDescriptorSet set_ = VK_NULL_HANDLE;
};

/// The raw program's swarm frame: the records copied into a host-visible staging buffer, copied
/// on the queue into the uniform buffer, then one render pass of 10,000 draws, each after a
/// descriptor set bound with its own dynamic offset: what Vorn records for the frame.
class RawSwarmFrame {
  public:
    bool Init(RawCompute* raw) {
        namespace swarm = samples::triangle_swarm;
        raw_ = raw;
        VkDevice device = raw->device();
        constants_ = swarm::MakeInitialConstants();
        uniforms_ =
            raw->MakeBuffer(constants_.data(), swarm::kUniformBufferSize,
                            VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT);
        VkDeviceMemory staging_memory = VK_NULL_HANDLE;
        staging_ = raw->MakeBuffer(constants_.data(), swarm::kUniformBufferSize,
                                   VK_BUFFER_USAGE_TRANSFER_SRC_BIT, &staging_memory);
        vkMapMemory(device, staging_memory, 0, swarm::kUniformBufferSize, 0, &staging_mapped_);

        // The target: a colour image of the window's size and the swap chain's format.
        VkImageCreateInfo image_info = {VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
        image_info.imageType = VK_IMAGE_TYPE_2D;
        image_info.format = VK_FORMAT_B8G8R8A8_UNORM;
        image_info.extent = {kFrameWidth, kFrameHeight, 1};
        image_info.mipLevels = 1;
        image_info.arrayLayers = 1;
        image_info.samples = VK_SAMPLE_COUNT_1_BIT;
        image_info.tiling = VK_IMAGE_TILING_OPTIMAL;
        image_info.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
        VkImage image = VK_NULL_HANDLE;
        vkCreateImage(device, &image_info, nullptr, &image);
        VkMemoryRequirements requirements;
        vkGetImageMemoryRequirements(device, image, &requirements);
        VkDeviceMemory image_memory =
            raw->AllocateMemory(requirements, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        vkBindImageMemory(device, image, image_memory, 0);
        VkImageViewCreateInfo view_info = {VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
        view_info.image = image;
        view_info.viewType = VK_IMAGE_VIEW_TYPE_2D;
        view_info.format = image_info.format;
        view_info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        VkImageView view = VK_NULL_HANDLE;
        vkCreateImageView(device, &view_info, nullptr, &view);

        VkAttachmentDescription attachment = {};
        attachment.format = image_info.format;
        attachment.samples = VK_SAMPLE_COUNT_1_BIT;
        attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        attachment.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        attachment.finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        VkAttachmentReference reference = {0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
        VkSubpassDescription subpass = {};
        subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        subpass.colorAttachmentCount = 1;
        subpass.pColorAttachments = &reference;
        VkRenderPassCreateInfo pass_info = {VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO};
        pass_info.attachmentCount = 1;
        pass_info.pAttachments = &attachment;
        pass_info.subpassCount = 1;
        pass_info.pSubpasses = &subpass;
        vkCreateRenderPass(device, &pass_info, nullptr, &render_pass_);
        VkFramebufferCreateInfo framebuffer_info = {VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
        framebuffer_info.renderPass = render_pass_;
        framebuffer_info.attachmentCount = 1;
        framebuffer_info.pAttachments = &view;
        framebuffer_info.width = kFrameWidth;
        framebuffer_info.height = kFrameHeight;
        framebuffer_info.layers = 1;
        vkCreateFramebuffer(device, &framebuffer_info, nullptr, &framebuffer_);

        VkDescriptorSetLayoutBinding binding = {0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1,
                                                VK_SHADER_STAGE_VERTEX_BIT, nullptr};
        VkDescriptorSetLayoutCreateInfo set_info = {
            VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
        set_info.bindingCount = 1;
        set_info.pBindings = &binding;
        VkDescriptorSetLayout set_layout = VK_NULL_HANDLE;
        vkCreateDescriptorSetLayout(device, &set_info, nullptr, &set_layout);
        VkPipelineLayoutCreateInfo layout_info = {VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
        layout_info.setLayoutCount = 1;
        layout_info.pSetLayouts = &set_layout;
        vkCreatePipelineLayout(device, &layout_info, nullptr, &layout_);
        if (!MakePipeline(device)) {
            return false;
        }

        VkDescriptorSetAllocateInfo set_allocate = {VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
        set_allocate.descriptorPool = raw->descriptor_pool();
        set_allocate.descriptorSetCount = 1;
        set_allocate.pSetLayouts = &set_layout;
        if (vkAllocateDescriptorSets(device, &set_allocate, &set_) != VK_SUCCESS) {
            return false;
        }
        VkDescriptorBufferInfo buffer_info = {uniforms_, 0, sizeof(swarm::TriangleConstants)};
        VkWriteDescriptorSet write = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        write.dstSet = set_;
        write.dstBinding = 0;
        write.descriptorCount = 1;
        write.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
        write.pBufferInfo = &buffer_info;
        vkUpdateDescriptorSets(device, 1, &write, 0, nullptr);
        return true;
    }

    RunTime Run(bool poll) {
        namespace swarm = samples::triangle_swarm;
        swarm::SetFrameTime(constants_, ++frame_);
        // The write of the records: the host copy into staging memory, as Vorn's queue makes.
        RunTimer host_copy;
        std::memcpy(staging_mapped_, constants_.data(), swarm::kUniformBufferSize);
        Clock::duration copy = host_copy.Done().wall;
        RunTime time = raw_->RecordSubmitAndWait(poll, [&](VkCommandBuffer commands) {
            VkBufferCopy region = {0, 0, swarm::kUniformBufferSize};
            vkCmdCopyBuffer(commands, staging_, uniforms_, 1, &region);
            VkMemoryBarrier barrier = {VK_STRUCTURE_TYPE_MEMORY_BARRIER};
            barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            barrier.dstAccessMask = VK_ACCESS_UNIFORM_READ_BIT;
            vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT,
                                 VK_PIPELINE_STAGE_VERTEX_SHADER_BIT, 0, 1, &barrier, 0, nullptr, 0,
                                 nullptr);
            VkClearValue clear = {};
            VkRenderPassBeginInfo begin = {VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
            begin.renderPass = render_pass_;
            begin.framebuffer = framebuffer_;
            begin.renderArea = {{0, 0}, {kFrameWidth, kFrameHeight}};
            begin.clearValueCount = 1;
            begin.pClearValues = &clear;
            vkCmdBeginRenderPass(commands, &begin, VK_SUBPASS_CONTENTS_INLINE);
            vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_);
            for (uint32_t i = 0; i < swarm::kTriangleCount; ++i) {
                uint32_t offset = i * static_cast<uint32_t>(sizeof(swarm::TriangleConstants));
                vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, layout_, 0, 1,
                                        &set_, 1, &offset);
                vkCmdDraw(commands, 3, 1, 0, 0);
            }
            vkCmdEndRenderPass(commands);
        });
        time.host += copy;
        time.wall += copy;
        return time;
    }

  private:
    bool MakePipeline(VkDevice device) {
        namespace swarm = samples::triangle_swarm;
        std::vector<uint32_t> vertex_spirv = CompileWgsl(swarm::kSwarmVertexShader);
        std::vector<uint32_t> fragment_spirv = CompileWgsl(swarm::kSwarmFragmentShader);
        if (vertex_spirv.empty() || fragment_spirv.empty()) {
            return false;
        }
        std::array<VkShaderModule, 2> modules = {};
        std::array<VkPipelineShaderStageCreateInfo, 2> stages = {};
        const std::vector<uint32_t>* code[] = {&vertex_spirv, &fragment_spirv};
        const VkShaderStageFlagBits stage_bits[] = {VK_SHADER_STAGE_VERTEX_BIT,
                                                    VK_SHADER_STAGE_FRAGMENT_BIT};
        for (size_t i = 0; i < 2; ++i) {
            VkShaderModuleCreateInfo module_info = {VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
            module_info.codeSize = code[i]->size() * 4;
            module_info.pCode = code[i]->data();
            vkCreateShaderModule(device, &module_info, nullptr, &modules[i]);
            stages[i] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
            stages[i].stage = stage_bits[i];
            stages[i].module = modules[i];
            stages[i].pName = "main";
        }
        VkPipelineVertexInputStateCreateInfo vertex_input = {
            VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
        VkPipelineInputAssemblyStateCreateInfo assembly = {
            VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
        assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        // y points down, as in Vorn's viewport.
        VkViewport viewport = {0.0f,
                               static_cast<float>(kFrameHeight),
                               static_cast<float>(kFrameWidth),
                               -static_cast<float>(kFrameHeight),
                               0.0f,
                               1.0f};
        VkRect2D scissor = {{0, 0}, {kFrameWidth, kFrameHeight}};
        VkPipelineViewportStateCreateInfo viewport_state = {
            VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
        viewport_state.viewportCount = 1;
        viewport_state.pViewports = &viewport;
        viewport_state.scissorCount = 1;
        viewport_state.pScissors = &scissor;
        VkPipelineRasterizationStateCreateInfo raster = {
            VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
        raster.polygonMode = VK_POLYGON_MODE_FILL;
        raster.cullMode = VK_CULL_MODE_NONE;
        raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
        raster.lineWidth = 1.0f;
        VkPipelineMultisampleStateCreateInfo multisample = {
            VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
        multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
        VkPipelineColorBlendAttachmentState blend_attachment = {};
        blend_attachment.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                                          VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
        VkPipelineColorBlendStateCreateInfo blend = {
            VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
        blend.attachmentCount = 1;
        blend.pAttachments = &blend_attachment;
        VkGraphicsPipelineCreateInfo pipeline_info = {
            VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
        pipeline_info.stageCount = 2;
        pipeline_info.pStages = stages.data();
        pipeline_info.pVertexInputState = &vertex_input;
        pipeline_info.pInputAssemblyState = &assembly;
        pipeline_info.pViewportState = &viewport_state;
        pipeline_info.pRasterizationState = &raster;
        pipeline_info.pMultisampleState = &multisample;
        pipeline_info.pColorBlendState = &blend;
        pipeline_info.layout = layout_;
        pipeline_info.renderPass = render_pass_;
        VkResult result = vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &pipeline_info,
                                                    nullptr, &pipeline_);
        for (VkShaderModule module : modules) {
            vkDestroyShaderModule(device, module, nullptr);
        }
        return result == VK_SUCCESS;
    }

    RawCompute* raw_ = nullptr;
    std::vector<samples::triangle_swarm::TriangleConstants> constants_;
    VkBuffer uniforms_ = VK_NULL_HANDLE;
    VkBuffer staging_ = VK_NULL_HANDLE;
    void* staging_mapped_ = nullptr;
    VkRenderPass render_pass_ = VK_NULL_HANDLE;
    VkFramebuffer framebuffer_ = VK_NULL_HANDLE;
    VkPipelineLayout layout_ = VK_NULL_HANDLE;
    VkPipeline pipeline_ = VK_NULL_HANDLE;
    VkDescriptorSet set_ = VK_NULL_HANDLE;
    int32_t frame_ = 0;
};

BENCHMARK(BM_Frames<GetRaw, RawSwarmFrame>)
    ->Name("BM_RawSwarmFrame")
    ->Apply(InMicrosecondsOfRealTime);

BENCHMARK(BM_Alone<GetRaw, RawFlock, false>)->Name("BM_RawFlock")->Apply(InMicrosecondsOfRealTime);
BENCHMARK(BM_Alone<GetRaw, RawFlock, true>)
    ->Name("BM_RawFlockPolling")
    ->Apply(InMicrosecondsOfRealTime);
BENCHMARK(BM_Alone<GetRaw, RawTinyDispatch, false>)
    ->Name("BM_RawTinyDispatch")
    ->Apply(InMicrosecondsOfRealTime);
BENCHMARK(BM_Alone<GetRaw, RawTinyDispatch, true>)
    ->Name("BM_RawTinyDispatchPolling")
    ->Apply(InMicrosecondsOfRealTime);

// --- Paired runs ---------------------------------------------------------------------------------

/// Each iteration runs the workload once through Vorn and once through the raw program, both
/// blocking or both polling, Vorn first in even iterations and second in odd ones, so that both
/// see the same load on the machine and each always follows the other. Counters: the mean time of
/// each path (vorn_us, raw_us), their host parts (vorn_host_us, raw_host_us), the ratio of the
/// totals vorn_over_raw, and the median over the iterations of each iteration's ratio,
/// median_ratio, which a run slowed down by the rest of the machine moves least.
template <typename VornWork, typename RawWork, bool kPoll>
void BM_Paired(benchmark::State& state) {
    VornCompute* vorn = GetVorn();
    RawCompute* raw = GetRaw();
    VornWork vorn_work;
    RawWork raw_work;
    if (vorn == nullptr || raw == nullptr || !vorn_work.Init(vorn) || !raw_work.Init(raw)) {
        state.SkipWithError("no Vulkan device, or a shader did not compile");
        return;
    }
    RunTime vorn_total = {};
    RunTime raw_total = {};
    auto add = [](RunTime* total, RunTime time) {
        total->host += time.host;
        total->wall += time.wall;
    };
    std::vector<double> ratios;
    bool vorn_first = true;
    for (auto _ : state) {
        RunTime vorn_time = {};
        if (vorn_first) {
            vorn_time = vorn_work.Run(kPoll);
        }
        RunTime raw_time = raw_work.Run(kPoll);
        if (!vorn_first) {
            vorn_time = vorn_work.Run(kPoll);
        }
        add(&vorn_total, vorn_time);
        add(&raw_total, raw_time);
        ratios.push_back(Microseconds(vorn_time.wall) / Microseconds(raw_time.wall));
        vorn_first = !vorn_first;
    }
    auto mean = [](Clock::duration total) {
        return benchmark::Counter(Microseconds(total), benchmark::Counter::kAvgIterations);
    };
    state.counters["vorn_us"] = mean(vorn_total.wall);
    state.counters["raw_us"] = mean(raw_total.wall);
    state.counters["vorn_host_us"] = mean(vorn_total.host);
    state.counters["raw_host_us"] = mean(raw_total.host);
    state.counters["vorn_over_raw"] = Microseconds(vorn_total.wall) / Microseconds(raw_total.wall);
    // Runs per second of each path's own time: frames per second for a frame workload.
    const double runs = static_cast<double>(state.iterations());
    state.counters["vorn_fps"] = runs * 1e6 / Microseconds(vorn_total.wall);
    state.counters["raw_fps"] = runs * 1e6 / Microseconds(raw_total.wall);
    if (!ratios.empty()) {
        auto middle = ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2);
        std::nth_element(ratios.begin(), middle, ratios.end());
        state.counters["median_ratio"] = *middle;
    }
}
BENCHMARK(BM_Paired<VornFlock, RawFlock, false>)
    ->Name("BM_PairedFlock")
    ->MinTime(2)
    ->Apply(InMicrosecondsOfRealTime);
BENCHMARK(BM_Paired<VornFlock, RawFlock, true>)
    ->Name("BM_PairedFlockPolling")
    ->MinTime(2)
    ->Apply(InMicrosecondsOfRealTime);
BENCHMARK(BM_Paired<VornTinyDispatch, RawTinyDispatch, false>)
    ->Name("BM_PairedTinyDispatch")
    ->MinTime(4)
    ->Apply(InMicrosecondsOfRealTime);
BENCHMARK(BM_Paired<VornTinyDispatch, RawTinyDispatch, true>)
    ->Name("BM_PairedTinyDispatchPolling")
    ->MinTime(4)
    ->Apply(InMicrosecondsOfRealTime);
BENCHMARK(BM_Paired<VornSwarmFrame, RawSwarmFrame, false>)
    ->Name("BM_PairedSwarmFrame")
    ->MinTime(4)
    ->Apply(InMicrosecondsOfRealTime);

// --- Pipelines from a small stack ----------------------------------------------------------------

using vorn::bench::CallerName;
using vorn::bench::kLargeCallerStack;
using vorn::bench::kSmallCallerStack;
using vorn::bench::OnThreadWithStack;

// A compute shader of no bindings, which the driver calls below can make a pipeline of with an
// empty layout.
constexpr char kUnboundShader[] = R"(
    var<workgroup> words : array<u32, 64>;
    @compute @workgroup_size(64) fn main(@builtin(local_invocation_index) i : u32) {
        words[i] = i * 2u;
        workgroupBarrier();
        words[i] = words[63u - i] + 1u;
    })";

// The shader module and compute pipeline of the flock sample's simulation step through the C API,
// from a thread that has the compiler's stack and from one that has not. From the small stack,
// every call into the compiler and both driver calls that compile (vkCreateShaderModule,
// vkCreateComputePipelines) go to the compiler's threads; BM_VulkanDriverCompileCalls tells what
// the driver's part of that costs. Run with --benchmark_enable_random_interleaving for fair pairs.
void BM_VornCreateComputePipelineFromCallerStack(benchmark::State& state) {
    const bool small = state.range(0) != 0;
    state.SetLabel(std::string("flock compute, ") + CallerName(small));
    VornCompute* vorn = GetVorn();
    if (vorn == nullptr) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    wgpu::Device& device = vorn->device();
    bool made = true;
    OnThreadWithStack(small ? kSmallCallerStack : kLargeCallerStack, [&] {
        for (auto _ : state) {
            wgpu::ComputePipeline pipeline =
                MakeVornPipeline(device, samples::flock::kFlockComputeShader);
            state.PauseTiming();
            made = made && pipeline != nullptr;
            // The module and the pipeline are found in the device's caches while they live.
            pipeline = nullptr;
            device.Tick();
            state.ResumeTiming();
        }
    });
    if (!made) {
        state.SkipWithError("a pipeline was not made");
    }
}
BENCHMARK(BM_VornCreateComputePipelineFromCallerStack)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The two driver calls that compile a compute pipeline, vkCreateShaderModule and
// vkCreateComputePipelines, on Vorn's device, from a caller with 8 MiB of stack or 256 KiB
// (argument 1): each iteration makes them once called on the caller's thread, the baseline, and
// once through CallDriverCompiler, as the backend makes them, in turn first and second. From the
// large stack CallDriverCompiler calls at once; from the small one each call is a round trip to a
// compiler thread. Counters: the mean time of each (called_us, moved_us) and the median over the
// iterations of what moving added to the pair (added_us), which a run slowed down by the rest of
// the machine moves least: what running the driver on the compiler's stack costs a pipeline.
void BM_VulkanDriverCompileCalls(benchmark::State& state) {
    const bool small = state.range(0) != 0;
    state.SetLabel(CallerName(small));
    VornCompute* vorn = GetVorn();
    const std::vector<uint32_t> spirv = CompileWgsl(kUnboundShader);
    if (vorn == nullptr || spirv.empty()) {
        state.SkipWithError("no Vulkan device, or the shader did not compile");
        return;
    }
    auto* device = static_cast<vorn::native::vulkan::Device*>(
        reinterpret_cast<vorn::native::DeviceBase*>(vorn->device().Get()));
    const vorn::native::vulkan::VulkanFunctions& fn = device->GetFunctions();
    VkDevice vk_device = device->GetVkDevice();
    VkPipelineLayoutCreateInfo layout_info = {VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    VkPipelineLayout layout = VK_NULL_HANDLE;
    fn.CreatePipelineLayout(vk_device, &layout_info, nullptr, &layout);
    bool made = true;
    // Makes and destroys the pair, and answers how long making it took.
    const auto make_pair = [&](bool moved) {
        const auto call = [&](const std::function<VkResult()>& driver_call) {
            if (!moved) {
                return driver_call();
            }
            vorn::native::ResultOrError<VkResult> result =
                vorn::native::vulkan::CallDriverCompiler(device, driver_call);
            return result.IsSuccess() ? result.TakeValue() : VK_ERROR_UNKNOWN;
        };
        const Clock::time_point start = Clock::now();
        const VkShaderModuleCreateInfo module_info = ShaderModuleInfo(spirv);
        VkShaderModule module = VK_NULL_HANDLE;
        made = made && call([&] {
                           return fn.CreateShaderModule(vk_device, &module_info, nullptr, &module);
                       }) == VK_SUCCESS;
        const VkComputePipelineCreateInfo pipeline_info = ComputePipelineInfo(module, layout);
        VkPipeline pipeline = VK_NULL_HANDLE;
        made = made && call([&] {
                           return fn.CreateComputePipelines(vk_device, VK_NULL_HANDLE, 1,
                                                            &pipeline_info, nullptr, &pipeline);
                       }) == VK_SUCCESS;
        const Clock::duration took = Clock::now() - start;
        fn.DestroyPipeline(vk_device, pipeline, nullptr);
        fn.DestroyShaderModule(vk_device, module, nullptr);
        return took;
    };
    Clock::duration called_total = Clock::duration::zero();
    Clock::duration moved_total = Clock::duration::zero();
    std::vector<double> added;
    OnThreadWithStack(small ? kSmallCallerStack : kLargeCallerStack, [&] {
        bool called_first = true;
        for (auto _ : state) {
            Clock::duration called = Clock::duration::zero();
            if (called_first) {
                called = make_pair(false);
            }
            const Clock::duration moved = make_pair(true);
            if (!called_first) {
                called = make_pair(false);
            }
            called_total += called;
            moved_total += moved;
            added.push_back(Microseconds(moved) - Microseconds(called));
            state.SetIterationTime(std::chrono::duration<double>(called + moved).count());
            called_first = !called_first;
        }
    });
    fn.DestroyPipelineLayout(vk_device, layout, nullptr);
    if (!made) {
        state.SkipWithError("a driver call failed");
        return;
    }
    state.counters["called_us"] =
        benchmark::Counter(Microseconds(called_total), benchmark::Counter::kAvgIterations);
    state.counters["moved_us"] =
        benchmark::Counter(Microseconds(moved_total), benchmark::Counter::kAvgIterations);
    if (!added.empty()) {
        auto middle = added.begin() + static_cast<std::ptrdiff_t>(added.size() / 2);
        std::nth_element(added.begin(), middle, added.end());
        state.counters["added_us"] = *middle;
    }
}
BENCHMARK(BM_VulkanDriverCompileCalls)
    ->Arg(0)
    ->Arg(1)
    ->MinTime(2)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
