// Benchmark of the Direct3D 11 backend over the stand-in: 10,000 draws, each setting the pipeline
// and a bind group with a dynamic offset, encoded, submitted and replayed on the immediate
// context, beside the same work on the null backend (Arg 0 null, Arg 1 Direct3D 11).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "vorn/native/vorn_native.h"
#include "vorn/platform/d3d_standin/runtime.h"
#include "webgpu/vorn_proc_table.h"
#include "webgpu/webgpu.h"

namespace {

constexpr uint32_t kDrawCount = 10000;
// Dynamic uniform offsets must be multiples of the device's minUniformBufferOffsetAlignment, which
// is 256 by default in WebGPU, so the slots sit this far apart although each draw reads only 16
// bytes.
constexpr uint32_t kUniformStride = 256;

constexpr char kShader[] = R"(
@group(0) @binding(0) var<uniform> offset : vec4f;
@vertex fn vs(@builtin(vertex_index) index : u32) -> @builtin(position) vec4f {
    return vec4f(f32(index), 0.0, 0.0, 1.0) + offset;
}
@fragment fn fs() -> @location(0) vec4f { return vec4f(1.0); }
)";

// A device of the backend with one render pipeline whose bind group has a dynamic uniform buffer.
class Scene {
  public:
    // Builds everything the draw loop needs, each object from the ones made before it. The
    // procedure table goes in first because the wgpu functions called below dispatch through it.
    // When no adapter is found, device stays null, and callers must test it before using the other
    // handles.
    explicit Scene(WGPUBackendType backend) {
        SetCProcedureTable(&vorn::native::GetNativeProcTable());
        instance_ = wgpuCreateInstance(nullptr);
        WGPURequestAdapterOptions options = {};
        options.backendType = backend;
        // The callback stores the adapter through userdata, and adapter_ is read right after this
        // call, so the code relies on the callback having run before the request returns.
        wgpuInstanceRequestAdapter(
            instance_, &options,
            [](WGPURequestAdapterStatus, WGPUAdapter adapter, const char*, void* userdata) {
                *static_cast<WGPUAdapter*>(userdata) = adapter;
            },
            &adapter_);
        if (adapter_ == nullptr) {
            return;
        }
        device = wgpuAdapterCreateDevice(adapter_, nullptr);
        queue = wgpuDeviceGetQueue(device);

        WGPUShaderModuleWGSLDescriptor source = {};
        source.chain.sType = WGPUSType_ShaderModuleWGSLDescriptor;
        source.code = kShader;
        WGPUShaderModuleDescriptor module_descriptor = {};
        module_descriptor.nextInChain = &source.chain;
        module_ = wgpuDeviceCreateShaderModule(device, &module_descriptor);

        // With hasDynamicOffset set, each SetBindGroup for this group must pass exactly one
        // offset. The minimum size of 16 is the shader's vec4f, four floats of 4 bytes.
        WGPUBindGroupLayoutEntry layout_entry = {};
        layout_entry.binding = 0;
        layout_entry.visibility = WGPUShaderStage_Vertex;
        layout_entry.buffer.type = WGPUBufferBindingType_Uniform;
        layout_entry.buffer.hasDynamicOffset = true;
        layout_entry.buffer.minBindingSize = 16;
        WGPUBindGroupLayoutDescriptor layout_descriptor = {};
        layout_descriptor.entryCount = 1;
        layout_descriptor.entries = &layout_entry;
        layout_ = wgpuDeviceCreateBindGroupLayout(device, &layout_descriptor);
        WGPUPipelineLayoutDescriptor pipeline_layout_descriptor = {};
        pipeline_layout_descriptor.bindGroupLayoutCount = 1;
        pipeline_layout_descriptor.bindGroupLayouts = &layout_;
        pipeline_layout_ = wgpuDeviceCreatePipelineLayout(device, &pipeline_layout_descriptor);

        WGPUColorTargetState target = {};
        // Must stay the same as the format of texture_ below, or the pipeline cannot be used in a
        // pass that draws to its view.
        target.format = WGPUTextureFormat_RGBA8Unorm;
        target.writeMask = WGPUColorWriteMask_All;
        WGPUFragmentState fragment = {};
        fragment.module = module_;
        fragment.entryPoint = "fs";
        fragment.targetCount = 1;
        fragment.targets = &target;
        WGPURenderPipelineDescriptor pipeline_descriptor = {};
        pipeline_descriptor.layout = pipeline_layout_;
        pipeline_descriptor.vertex.module = module_;
        pipeline_descriptor.vertex.entryPoint = "vs";
        pipeline_descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
        pipeline_descriptor.multisample.count = 1;
        // The descriptor starts zeroed, and a zero mask would discard every sample, so all bits
        // are set explicitly.
        pipeline_descriptor.multisample.mask = 0xFFFFFFFF;
        pipeline_descriptor.fragment = &fragment;
        pipeline = wgpuDeviceCreateRenderPipeline(device, &pipeline_descriptor);

        WGPUBufferDescriptor buffer_descriptor = {};
        // Four slots, 4 * 256 = 1024 bytes. The last slot starts at 768 and its 16 bytes end at
        // 784, inside the buffer.
        buffer_descriptor.size = kUniformStride * 4;
        buffer_descriptor.usage = WGPUBufferUsage_Uniform;
        uniform_ = wgpuDeviceCreateBuffer(device, &buffer_descriptor);
        WGPUBindGroupEntry entry = {};
        entry.buffer = uniform_;
        // Binds one vec4f rather than the whole buffer: the dynamic offset is added to this range,
        // so a 1024-byte binding would leave no room for any offset but 0.
        entry.size = 16;
        WGPUBindGroupDescriptor group_descriptor = {};
        group_descriptor.layout = layout_;
        group_descriptor.entryCount = 1;
        group_descriptor.entries = &entry;
        group = wgpuDeviceCreateBindGroup(device, &group_descriptor);

        WGPUTextureDescriptor texture_descriptor = {};
        texture_descriptor.usage = WGPUTextureUsage_RenderAttachment;
        texture_descriptor.dimension = WGPUTextureDimension_2D;
        texture_descriptor.size = {64, 64, 1};
        texture_descriptor.format = WGPUTextureFormat_RGBA8Unorm;
        texture_descriptor.mipLevelCount = 1;
        texture_descriptor.sampleCount = 1;
        texture_ = wgpuDeviceCreateTexture(device, &texture_descriptor);
        view = wgpuTextureCreateView(texture_, nullptr);
    }

    // Releases dependents before what they were made from, ending with the instance. Testing
    // device covers all the objects created from it; the instance is made before the constructor's
    // early return, so it is released in either case.
    ~Scene() {
        if (device != nullptr) {
            wgpuTextureViewRelease(view);
            wgpuTextureRelease(texture_);
            wgpuBindGroupRelease(group);
            wgpuBufferRelease(uniform_);
            wgpuRenderPipelineRelease(pipeline);
            wgpuPipelineLayoutRelease(pipeline_layout_);
            wgpuBindGroupLayoutRelease(layout_);
            wgpuShaderModuleRelease(module_);
            wgpuQueueRelease(queue);
            wgpuDeviceRelease(device);
        }
        if (adapter_ != nullptr) {
            wgpuAdapterRelease(adapter_);
        }
        wgpuInstanceRelease(instance_);
    }

    // Scene owns these handles and releases them in its destructor; the benchmark borrows them and
    // must not release them or use them once the scene is gone.
    WGPUDevice device = nullptr;
    WGPUQueue queue = nullptr;
    WGPURenderPipeline pipeline = nullptr;
    WGPUBindGroup group = nullptr;
    WGPUTextureView view = nullptr;

  private:
    WGPUInstance instance_ = nullptr;
    WGPUAdapter adapter_ = nullptr;
    WGPUShaderModule module_ = nullptr;
    WGPUBindGroupLayout layout_ = nullptr;
    WGPUPipelineLayout pipeline_layout_ = nullptr;
    WGPUBuffer uniform_ = nullptr;
    WGPUTexture texture_ = nullptr;
};

void BM_TenThousandDraws(benchmark::State& state) {
    // Declared before the scene so that it is destroyed after it: the scene's device and objects
    // are released while the runtime still exists.
    vorn::platform::d3d_standin::ScopedRuntime runtime;
    // The stand-in's call log is for tests; describing every call would cost far more than a
    // driver spends on it.
    runtime->GetCallLog().SetEnabled(false);
    runtime->GetCallLog().SetWorkLogged(false);
    const bool d3d11 = state.range(0) == 1;
    Scene scene(d3d11 ? WGPUBackendType_D3D11 : WGPUBackendType_Null);
    if (scene.device == nullptr) {
        state.SkipWithError("no adapter of this backend");
        return;
    }
    state.SetLabel(d3d11 ? "d3d11" : "null");
    // The pass description is the same for every iteration, so it is filled in once, outside the
    // timed loop.
    WGPURenderPassColorAttachment color = {};
    color.view = scene.view;
    color.loadOp = WGPULoadOp_Clear;
    color.storeOp = WGPUStoreOp_Store;
    WGPURenderPassDescriptor pass_descriptor = {};
    pass_descriptor.colorAttachmentCount = 1;
    pass_descriptor.colorAttachments = &color;
    for (auto _ : state) {
        WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(scene.device, nullptr);
        WGPURenderPassEncoder pass = wgpuCommandEncoderBeginRenderPass(encoder, &pass_descriptor);
        for (uint32_t i = 0; i < kDrawCount; ++i) {
            // Cycles through the four slots: draw 3 uses offset 768, draw 4 returns to 0 and draw
            // 5 uses 256. Consecutive draws therefore never share an offset.
            const uint32_t offset = (i % 4) * kUniformStride;
            wgpuRenderPassEncoderSetPipeline(pass, scene.pipeline);
            wgpuRenderPassEncoderSetBindGroup(pass, 0, scene.group, 1, &offset);
            wgpuRenderPassEncoderDraw(pass, 3, 1, 0, 0);
        }
        // The pass has to be ended before the encoder is finished; finishing with a pass still
        // open is a validation error.
        wgpuRenderPassEncoderEnd(pass);
        WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
        wgpuQueueSubmit(scene.queue, 1, &commands);
        wgpuCommandBufferRelease(commands);
        wgpuRenderPassEncoderRelease(pass);
        wgpuCommandEncoderRelease(encoder);
        // Ticking inside the loop puts the device's per-tick work in the measured time, along with
        // the releases above.
        wgpuDeviceTick(scene.device);
    }
    // Counts draws rather than iterations, so the reported rate is draws per second. An iteration
    // of 1 ms would mean 100 ns per draw.
    state.SetItemsProcessed(state.iterations() * kDrawCount);
}
BENCHMARK(BM_TenThousandDraws)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
