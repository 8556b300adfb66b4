// The library's calls other than the compiler's, which runs on its own stack, need some stack of
// the caller's: a small program's calls, on every backend, from a thread of the least stack that
// the README names, in a fresh process, so that the libraries the Vulkan loader opens load on it.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "kest/utils/memory/sanitizers.h"
#include "kest/utils/test/small_stack.h"
#include "vorn/native/small_stack_devices_for_testing.h"
#include "vorn/native/test_utils.h"
#include "vorn/platform/d3d_standin/checked_runtime.h"

namespace vorn::native {
namespace {

using testing_utils::BackendDevice;

// The least stack that the README names for the calls: a program's calls take at most 50 KiB on
// the Vulkan loader and lavapipe, and 29 KiB on the null backend and the Direct3D stand-in. The
// validation layer takes 76 KiB as it loads. AddressSanitizer loads it, and the driver, before the
// tests start; its frames are larger, and the calls take at most 64 KiB. Under ThreadSanitizer,
// where it was not measured, the thread has room to spare.
constexpr size_t kLeastStack = KEST_THREAD_SANITIZER    ? size_t{256} << 10
                               : KEST_ADDRESS_SANITIZER ? size_t{96} << 10
                                                        : size_t{64} << 10;
constexpr size_t kLeastStackWithValidationLayer = size_t{96} << 10;

constexpr char kComputeShader[] = R"(
@group(0) @binding(0) var<storage, read_write> words : array<u32, 4>;
@compute @workgroup_size(4) fn main(@builtin(local_invocation_index) i : u32) {
  words[i] = i * 3u + 1u;
})";

constexpr char kRenderShader[] = R"(
@vertex fn vs(@builtin(vertex_index) i : u32) -> @builtin(position) vec4f {
  return vec4f(f32(i) - 1.0, f32(i & 1u), 0.0, 1.0);
}
@fragment fn fs() -> @location(0) vec4f { return vec4f(0.25, 0.5, 0.75, 1.0); }
)";

/// What went wrong in a small program on `backend`, with the backend's validation layer when
/// asked: "" when nothing did. It makes an instance, its adapter and a device whose worker pool's
/// threads have kLeastStack; a compute pipeline at once and another asynchronously, which write a
/// storage buffer that a copy reads back; a render pipeline that draws into a texture; and then
/// releases everything.
std::string RunAProgram(WGPUBackendType backend, bool backend_validation) {
    BackendDevice backend_device(backend, kLeastStack, backend_validation);
    WGPUDevice device = backend_device.device;
    if (device == nullptr) {
        return "no device";
    }
    std::string report;
    WGPUShaderModule compute_module = testing_utils::CreateShaderModule(device, kComputeShader);
    WGPUComputePipelineDescriptor compute_descriptor = {};
    compute_descriptor.compute.module = compute_module;
    compute_descriptor.compute.entryPoint = "main";
    WGPUComputePipeline compute = wgpuDeviceCreateComputePipeline(device, &compute_descriptor);
    std::vector<std::string> errors;
    testing_utils::AsyncAnswer<WGPUComputePipeline> answer;
    wgpuDeviceCreateComputePipelineAsync(device, &compute_descriptor,
                                         &testing_utils::AsyncAnswer<WGPUComputePipeline>::Record,
                                         &answer);
    WGPUComputePipeline compute_async = answer.Wait(device, &errors);

    WGPUBufferDescriptor buffer_descriptor = {};
    buffer_descriptor.size = 16;
    buffer_descriptor.usage = WGPUBufferUsage_Storage | WGPUBufferUsage_CopySrc;
    WGPUBuffer storage = wgpuDeviceCreateBuffer(device, &buffer_descriptor);
    buffer_descriptor.usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst;
    WGPUBuffer readback = wgpuDeviceCreateBuffer(device, &buffer_descriptor);
    // Each pipeline has a default layout of its own.
    const WGPUComputePipeline compute_pipelines[] = {compute, compute_async};
    std::vector<WGPUBindGroup> groups;
    for (WGPUComputePipeline pipeline : compute_pipelines) {
        WGPUBindGroupLayout layout = wgpuComputePipelineGetBindGroupLayout(pipeline, 0);
        WGPUBindGroupEntry entry = {};
        entry.binding = 0;
        entry.buffer = storage;
        entry.size = 16;
        WGPUBindGroupDescriptor group_descriptor = {};
        group_descriptor.layout = layout;
        group_descriptor.entryCount = 1;
        group_descriptor.entries = &entry;
        groups.push_back(wgpuDeviceCreateBindGroup(device, &group_descriptor));
        wgpuBindGroupLayoutRelease(layout);
    }

    WGPUShaderModule render_module = testing_utils::CreateShaderModule(device, kRenderShader);
    const testing_utils::VsFsPipelineDescriptor render_descriptor(render_module);
    WGPURenderPipeline render =
        wgpuDeviceCreateRenderPipeline(device, &render_descriptor.descriptor);
    WGPUTextureDescriptor texture_descriptor = {};
    texture_descriptor.usage = WGPUTextureUsage_RenderAttachment;
    texture_descriptor.dimension = WGPUTextureDimension_2D;
    texture_descriptor.size = {4, 4, 1};
    texture_descriptor.format = WGPUTextureFormat_RGBA8Unorm;
    texture_descriptor.mipLevelCount = 1;
    texture_descriptor.sampleCount = 1;
    WGPUTexture texture = wgpuDeviceCreateTexture(device, &texture_descriptor);
    WGPUTextureView view = wgpuTextureCreateView(texture, nullptr);

    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device, nullptr);
    WGPUComputePassEncoder compute_pass = wgpuCommandEncoderBeginComputePass(encoder, nullptr);
    for (size_t i = 0; i < groups.size(); ++i) {
        wgpuComputePassEncoderSetPipeline(compute_pass, compute_pipelines[i]);
        wgpuComputePassEncoderSetBindGroup(compute_pass, 0, groups[i], 0, nullptr);
        wgpuComputePassEncoderDispatchWorkgroups(compute_pass, 1, 1, 1);
    }
    wgpuComputePassEncoderEnd(compute_pass);
    wgpuComputePassEncoderRelease(compute_pass);
    wgpuCommandEncoderCopyBufferToBuffer(encoder, storage, 0, readback, 0, 16);
    WGPURenderPassColorAttachment color = {};
    color.view = view;
    color.loadOp = WGPULoadOp_Clear;
    color.storeOp = WGPUStoreOp_Store;
    WGPURenderPassDescriptor pass_descriptor = {};
    pass_descriptor.colorAttachmentCount = 1;
    pass_descriptor.colorAttachments = &color;
    WGPURenderPassEncoder render_pass =
        wgpuCommandEncoderBeginRenderPass(encoder, &pass_descriptor);
    wgpuRenderPassEncoderSetPipeline(render_pass, render);
    wgpuRenderPassEncoderDraw(render_pass, 3, 1, 0, 0);
    wgpuRenderPassEncoderEnd(render_pass);
    wgpuRenderPassEncoderRelease(render_pass);
    WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
    WGPUQueue queue = wgpuDeviceGetQueue(device);
    wgpuQueueSubmit(queue, 1, &commands);
    const std::vector<uint8_t> bytes = testing_utils::ReadBackBuffer(device, readback, 16);
    // Only Vulkan runs shaders here.
    if (backend == WGPUBackendType_Vulkan) {
        std::vector<uint32_t> words(4);
        if (bytes.size() == 16) {
            std::memcpy(words.data(), bytes.data(), 16);
        }
        if (words != std::vector<uint32_t>{1, 4, 7, 10}) {
            report += "the compute shaders' words did not come back\n";
        }
    }

    wgpuQueueRelease(queue);
    wgpuCommandBufferRelease(commands);
    wgpuCommandEncoderRelease(encoder);
    wgpuTextureViewRelease(view);
    wgpuTextureRelease(texture);
    wgpuRenderPipelineRelease(render);
    wgpuShaderModuleRelease(render_module);
    for (WGPUBindGroup group : groups) {
        wgpuBindGroupRelease(group);
    }
    wgpuBufferRelease(readback);
    wgpuBufferRelease(storage);
    if (compute_async != nullptr) {
        wgpuComputePipelineRelease(compute_async);
    }
    wgpuComputePipelineRelease(compute);
    wgpuShaderModuleRelease(compute_module);
    wgpuDeviceTick(device);
    for (const std::string& error : errors) {
        report += error + "\n";
    }
    for (const testing_utils::RecordedError& error : backend_device.recorder.uncaptured) {
        report += error.message + "\n";
    }
    for (const testing_utils::RecordedLoss& loss : backend_device.recorder.lost) {
        report += "lost: " + loss.message + "\n";
    }
    return report;
}

/// Runs the program of each case on a thread of `stack_size` bytes, in a process of its own,
/// started afresh, in which the Vulkan loader loads the driver, and the layer, on that thread.
void ExpectProgramsInAFreshProcess(std::vector<std::pair<WGPUBackendType, bool>> cases,
                                   size_t stack_size) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            platform::d3d_standin::CheckedRuntime runtime;
            std::string report;
            for (const std::pair<WGPUBackendType, bool>& program : cases) {
                kest::test::RunOnSmallStack(
                    [&] { report += RunAProgram(program.first, program.second); }, stack_size);
            }
            for (const std::string& finding : runtime.TakeFindings()) {
                report += "stand-in finding: " + finding + "\n";
            }
            std::fputs(report.c_str(), stderr);
            std::exit(report.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// A program's calls on every backend from a thread of kLeastStack, on the Vulkan backend with the
// validation layer from one of kLeastStackWithValidationLayer.
TEST(SmallStackCalls, AProgramOnTheLeastStackOnEveryBackend) {
    ExpectProgramsInAFreshProcess({{WGPUBackendType_Null, false},
                                   {WGPUBackendType_D3D12, false},
                                   {WGPUBackendType_D3D11, false},
                                   {WGPUBackendType_Vulkan, false}},
                                  kLeastStack);
    ExpectProgramsInAFreshProcess({{WGPUBackendType_Vulkan, true}},
                                  std::max(kLeastStack, kLeastStackWithValidationLayer));
}

}  // namespace
}  // namespace vorn::native
