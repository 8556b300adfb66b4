// Benchmarks of command recording on the Direct3D backends over the stand-in, beside the null
// backend.
//
// One workload: the triangle swarm sample's 10,000 draws, each set pipeline, set bind group with
// its own dynamic uniform offset, and draw, encoded into one render pass of a 640x480 BGRA8
// target and submitted, once per iteration. BM_SwarmDrawsNull runs it on Vorn's null backend,
// which checks and records everything and draws nothing: the baseline. BM_SwarmDrawsD3D12 and
// BM_SwarmDrawsD3D11 run it on the Direct3D backends, whose submits also record every command
// into a Direct3D 12 command list of the stand-in or replay it on the stand-in's Direct3D 11
// immediate context. The stand-in runs no draws, and its call log, which is for tests, is off:
// describing every call would cost far more than a driver spends on it. Its debug layer is off
// too, as in a user's release build; the goal is at most twice the null backend's time there.
// The ...DebugLayer figures run the same on devices made with the stand-in's checks forced on, as
// every test runs, to show what the checks and their bookkeeping cost. The Direct3D figures carry
// their ratio to the null backend as over_null.
//
// And the compute pipelines of SPIR-V modules whose values spell out a deep type (the SPIR-V
// reader's DeepValuesAssembly: values of 60 nested arrays of 1), created through the C functions
// on each backend: BM_DeepValuesPipeline/B/K/N makes the module of N values of kind K (as
// BM_KestReadDeepValues numbers them) on backend B (0 null, 1 Direct3D 12, 2 Direct3D 11) and its
// compute pipeline, which on the Direct3D backends runs the HLSL writer and the stand-in's FXC,
// glslang. N and 2N within the reader's budget should take twice the time and memory; the
// modules of about 1 MB, which took seconds and gigabytes, are refused at once. peak_MB is the
// peak of live heap bytes above what was live before, glslang's among them, in millions.

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "heap_accounting.h"
#include "kest/lang/spirv/reader/deep_types_for_testing.h"
#include "kest/utils/memory/block_pool.h"
#include "samples/triangle_swarm/triangle_swarm.h"
#include "spirv-tools/libspirv.hpp"
#include "vorn/native/vorn_native.h"
#include "vorn/platform/d3d_standin/runtime.h"
#include "vorn/utils/binding_init.h"
#include "vorn/utils/render_pass_descriptor_with_defaults.h"
#include "vorn/utils/render_pipeline_descriptor_with_defaults.h"
#include "vorn/utils/webgpu_helpers.h"
#include "webgpu/webgpu_cpp.h"

namespace {

namespace swarm = samples::triangle_swarm;

class SwarmDraws {
  public:
    // The stand-in's devices decide at their creation whether they check.
    bool Init(WGPUBackendType backend, bool debug_layer) {
        vorn::platform::d3d_standin::Runtime::Get().UpdateDebugLayerState(
            [debug_layer](vorn::platform::d3d_standin::DebugLayerState* state) {
                state->checks_forced = debug_layer;
            });
        bool made = Make(backend);
        vorn::platform::d3d_standin::Runtime::Get().UpdateDebugLayerState(
            [](vorn::platform::d3d_standin::DebugLayerState* state) {
                state->checks_forced = false;
            });
        return made;
    }

    void Run() {
        wgpu::CommandEncoder encoder = device_.CreateCommandEncoder();
        {
            vorn::utils::RenderPassDescriptorWithDefaults render_pass({target_});
            wgpu::RenderPassEncoder pass = encoder.BeginRenderPass(&render_pass);
            for (uint32_t i = 0; i < swarm::kTriangleCount; ++i) {
                uint32_t offset = i * static_cast<uint32_t>(sizeof(swarm::TriangleConstants));
                pass.SetPipeline(pipeline_);
                pass.SetBindGroup(0, group_, 1, &offset);
                pass.Draw(3, 1, 0, 0);
            }
            pass.End();
        }
        wgpu::CommandBuffer commands = encoder.Finish();
        queue_.Submit(1, &commands);
        device_.Tick();
        vorn::platform::d3d_standin::Runtime::Get().GetCallLog().Clear();
    }

  private:
    bool Make(WGPUBackendType backend) {
        SetCProcedureTable(&vorn::native::GetNativeProcTable());
        instance_ = std::make_unique<vorn::native::Instance>();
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

        wgpu::TextureDescriptor target;
        target.size = {640, 480, 1};
        target.format = wgpu::TextureFormat::BGRA8Unorm;
        target.usage = wgpu::TextureUsage::RenderAttachment;
        target_ = device_.CreateTexture(&target).CreateView();
        wgpu::BindGroupLayout layout = vorn::utils::MakeBindGroupLayout(
            device_, {{0, wgpu::ShaderStage::Vertex, wgpu::BufferBindingType::Uniform, true, 0}});
        vorn::utils::RenderPipelineDescriptorWithDefaults descriptor;
        descriptor.layout = vorn::utils::MakeBasicPipelineLayout(device_, &layout);
        descriptor.vertex.module =
            vorn::utils::CreateShaderModule(device_, swarm::kSwarmVertexShader);
        descriptor.fragmentState.module =
            vorn::utils::CreateShaderModule(device_, swarm::kSwarmFragmentShader);
        descriptor.colorTargets[0].format = wgpu::TextureFormat::BGRA8Unorm;
        pipeline_ = device_.CreateRenderPipeline(&descriptor);
        wgpu::BufferDescriptor buffer;
        buffer.size = swarm::kUniformBufferSize;
        buffer.usage = wgpu::BufferUsage::CopyDst | wgpu::BufferUsage::Uniform;
        uniforms_ = device_.CreateBuffer(&buffer);
        group_ = vorn::utils::MakeBindGroup(device_, layout,
                                            {{0, uniforms_, 0, sizeof(swarm::TriangleConstants)}});
        return pipeline_ != nullptr && !vorn::native::IsErrorObject(pipeline_.Get());
    }

    std::unique_ptr<vorn::native::Instance> instance_;
    wgpu::Device device_;
    wgpu::Queue queue_;
    wgpu::TextureView target_;
    wgpu::RenderPipeline pipeline_;
    wgpu::Buffer uniforms_;
    wgpu::BindGroup group_;
};

SwarmDraws* GetSwarm(WGPUBackendType backend, bool debug_layer = false) {
    static vorn::platform::d3d_standin::ScopedRuntime* runtime =
        new vorn::platform::d3d_standin::ScopedRuntime();
    (void)runtime;
    static std::map<std::pair<WGPUBackendType, bool>, SwarmDraws*> swarms;
    SwarmDraws*& swarm_for = swarms[{backend, debug_layer}];
    if (swarm_for == nullptr) {
        auto* made = new SwarmDraws();
        if (!made->Init(backend, debug_layer)) {
            return nullptr;
        }
        swarm_for = made;
    }
    return swarm_for;
}

// The mean time of one run on each backend, measured in turn so that both see the same load.
double MeanSeconds(SwarmDraws* swarm, int runs) {
    auto start = std::chrono::steady_clock::now();
    for (int run = 0; run < runs; ++run) {
        swarm->Run();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
}

template <WGPUBackendType kBackend, bool kDebugLayer>
void BM_SwarmDraws(benchmark::State& state) {
    SwarmDraws* swarm = GetSwarm(kBackend, kDebugLayer);
    if (swarm == nullptr) {
        state.SkipWithError("No adapter of this backend.");
        return;
    }
    for (auto _ : state) {
        swarm->Run();
    }
    state.SetItemsProcessed(state.iterations() * swarm::kTriangleCount);
    if (kBackend != WGPUBackendType_Null) {
        SwarmDraws* null_swarm = GetSwarm(WGPUBackendType_Null);
        if (null_swarm != nullptr) {
            state.counters["over_null"] = MeanSeconds(swarm, 20) / MeanSeconds(null_swarm, 20);
        }
    }
}

BENCHMARK(BM_SwarmDraws<WGPUBackendType_Null, false>)
    ->Name("BM_SwarmDrawsNull")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwarmDraws<WGPUBackendType_D3D12, false>)
    ->Name("BM_SwarmDrawsD3D12")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwarmDraws<WGPUBackendType_D3D11, false>)
    ->Name("BM_SwarmDrawsD3D11")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwarmDraws<WGPUBackendType_D3D12, true>)
    ->Name("BM_SwarmDrawsD3D12DebugLayer")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwarmDraws<WGPUBackendType_D3D11, true>)
    ->Name("BM_SwarmDrawsD3D11DebugLayer")
    ->Unit(benchmark::kMillisecond);

// --- Pipelines of values of a deep type ----------------------------------------------------------

/// A device of `backend` on the stand-in, made once.
WGPUDevice DeepValuesDevice(WGPUBackendType backend) {
    GetSwarm(WGPUBackendType_Null);  // installs the stand-in and the procedure table
    static std::map<WGPUBackendType, std::pair<vorn::native::Instance*, WGPUDevice>> devices;
    auto& [instance, device] = devices[backend];
    if (instance == nullptr) {
        instance = new vorn::native::Instance();
        WGPURequestAdapterOptions options = {};
        options.backendType = backend;
        std::vector<vorn::native::Adapter> adapters = instance->EnumerateAdapters(&options);
        device = adapters.empty() ? nullptr : adapters[0].CreateDevice();
    }
    return device;
}

void BM_DeepValuesPipeline(benchmark::State& state) {
    constexpr WGPUBackendType kBackends[] = {WGPUBackendType_Null, WGPUBackendType_D3D12,
                                             WGPUBackendType_D3D11};
    WGPUDevice device = DeepValuesDevice(kBackends[state.range(0)]);
    if (device == nullptr) {
        state.SkipWithError("No adapter of this backend.");
        return;
    }
    std::vector<uint32_t> words;
    if (!spvtools::SpirvTools(SPV_ENV_VULKAN_1_1)
             .Assemble(kest::spirv::reader::test::DeepValuesAssembly(
                           static_cast<kest::spirv::reader::test::DeepValues>(state.range(1)),
                           static_cast<int>(state.range(2))),
                       &words)) {
        state.SkipWithError("The module does not assemble.");
        return;
    }
    int errors = 0;
    wgpuDeviceSetUncapturedErrorCallback(
        device, [](WGPUErrorType, const char*, void* userdata) { ++*static_cast<int*>(userdata); },
        &errors);
    WGPUShaderModuleSPIRVDescriptor spirv = {};
    spirv.chain.sType = WGPUSType_ShaderModuleSPIRVDescriptor;
    spirv.codeSize = static_cast<uint32_t>(words.size());
    spirv.code = words.data();
    WGPUShaderModuleDescriptor module_descriptor = {};
    module_descriptor.nextInChain = &spirv.chain;
    // Blocks pooled by an earlier run would be reused uncounted.
    kest::BlockPool::Trim();
    const vorn::bench::PeakHeap peak;
    for (auto _ : state) {
        WGPUShaderModule module = wgpuDeviceCreateShaderModule(device, &module_descriptor);
        WGPUComputePipelineDescriptor descriptor = {};
        descriptor.compute.module = module;
        descriptor.compute.entryPoint = "main";
        wgpuComputePipelineRelease(wgpuDeviceCreateComputePipeline(device, &descriptor));
        // A module of the same words is found in the device's cache while it lives.
        wgpuShaderModuleRelease(module);
        wgpuDeviceTick(device);
    }
    state.SetLabel(errors > 0 ? "refused" : "made");
    state.counters["peak_MB"] = static_cast<double>(peak.Bytes()) / 1e6;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * words.size()));
}

/// Each backend with each kind of DeepValues at the counts BM_KestReadDeepValues reads, then at
/// the larger of those it refuses.
void DeepValuesPipelines(benchmark::internal::Benchmark* benchmark) {
    for (const int64_t backend : {0, 1, 2}) {
        for (const int64_t kind : {0, 1, 3, 4}) {
            benchmark->Args({backend, kind, 500})->Args({backend, kind, 1000});
        }
        benchmark->Args({backend, 2, 250})->Args({backend, 2, 500});
        benchmark->Args({backend, 0, 65000})->Args({backend, 1, 43000});
        benchmark->Args({backend, 2, 43000})->Args({backend, 3, 16000});
        benchmark->Args({backend, 4, 87000});
    }
}
BENCHMARK(BM_DeepValuesPipeline)->Apply(DeepValuesPipelines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
