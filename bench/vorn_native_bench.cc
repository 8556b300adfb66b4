// Benchmarks of command encoding: 10,000 draws encoded and submitted on the null backend, beside
// a loop that writes the same number of bytes into a buffer. And of shader module creation on
// the null backend for modules that stress what the device adds to the compiler's work (50,000
// compilation messages; 50,001 entry points), beside the compiler alone on the same text. And of
// shader module creation from SPIR-V of 4,096 to 2^20 equal types, valid and invalid, whose
// validation names them (also with an extension the validator warns of, for which the reader's
// own validation names them too), beside SPIRV-Tools' parser alone on the same words. And of
// what the compiler's threads cost a shader module's creation from a thread whose stack is too
// small for the compiler, for the flock sample's shaders and a small compute shader, beside the
// same creation from a thread that runs the compiler itself, and of one empty task on those
// threads beside the task called.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "spirv-tools/libspirv.h"

#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/utils/diagnostic/source.h"

#include "caller_stack.h"
#include "equal_types_module.h"

#include "samples/flock/flock.h"
#include "vorn/platform/compiler_thread.h"

#include "vorn/native/commands.h"
#include "vorn/native/vorn_native.h"
#include "webgpu/vorn_proc_table.h"
#include "webgpu/webgpu.h"

namespace {

constexpr uint32_t kDrawCount = 10000;

// What one draw of the benchmark puts in the command stream: three ids and three records.
constexpr size_t kBytesPerDraw = 3 * sizeof(uint32_t) + sizeof(vorn::native::SetRenderPipelineCmd) +
                                 sizeof(vorn::native::SetBindGroupCmd) +
                                 sizeof(vorn::native::DrawCmd);

constexpr char kShader[] = R"(
@group(0) @binding(0) var<uniform> offset : vec4f;
@vertex fn vs(@builtin(vertex_index) index : u32) -> @builtin(position) vec4f {
    return vec4f(f32(index), 0.0, 0.0, 1.0) + offset;
}
@fragment fn fs() -> @location(0) vec4f { return vec4f(1.0); }
)";

// A device of the null backend, with the instance and adapter it comes from.
class NullDevice {
  public:
    NullDevice() {
        SetCProcedureTable(&vorn::native::GetNativeProcTable());
        instance_ = wgpuCreateInstance(nullptr);
        WGPURequestAdapterOptions options = {};
        options.backendType = WGPUBackendType_Null;
        wgpuInstanceRequestAdapter(
            instance_, &options,
            [](WGPURequestAdapterStatus, WGPUAdapter adapter, const char*, void* userdata) {
                *static_cast<WGPUAdapter*>(userdata) = adapter;
            },
            &adapter_);
        device = wgpuAdapterCreateDevice(adapter_, nullptr);
    }
    ~NullDevice() {
        wgpuDeviceRelease(device);
        wgpuAdapterRelease(adapter_);
        wgpuInstanceRelease(instance_);
    }
    NullDevice(const NullDevice&) = delete;
    NullDevice& operator=(const NullDevice&) = delete;

    WGPUDevice device = nullptr;

  private:
    WGPUInstance instance_ = nullptr;
    WGPUAdapter adapter_ = nullptr;
};

// A null device with one render pipeline, its bind group and a render target.
class NullScene : public NullDevice {
  public:
    NullScene() {
        queue = wgpuDeviceGetQueue(device);

        WGPUShaderModuleWGSLDescriptor source = {};
        source.chain.sType = WGPUSType_ShaderModuleWGSLDescriptor;
        source.code = kShader;
        WGPUShaderModuleDescriptor module_descriptor = {};
        module_descriptor.nextInChain = &source.chain;
        module_ = wgpuDeviceCreateShaderModule(device, &module_descriptor);

        WGPUColorTargetState target = {};
        target.format = WGPUTextureFormat_RGBA8Unorm;
        target.writeMask = WGPUColorWriteMask_All;
        WGPUFragmentState fragment = {};
        fragment.module = module_;
        fragment.entryPoint = "fs";
        fragment.targetCount = 1;
        fragment.targets = &target;
        WGPURenderPipelineDescriptor pipeline_descriptor = {};
        pipeline_descriptor.vertex.module = module_;
        pipeline_descriptor.vertex.entryPoint = "vs";
        pipeline_descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
        pipeline_descriptor.multisample.count = 1;
        pipeline_descriptor.multisample.mask = 0xFFFFFFFF;
        pipeline_descriptor.fragment = &fragment;
        pipeline = wgpuDeviceCreateRenderPipeline(device, &pipeline_descriptor);

        WGPUBufferDescriptor buffer_descriptor = {};
        buffer_descriptor.size = 16;
        buffer_descriptor.usage = WGPUBufferUsage_Uniform;
        uniform_ = wgpuDeviceCreateBuffer(device, &buffer_descriptor);
        layout_ = wgpuRenderPipelineGetBindGroupLayout(pipeline, 0);
        WGPUBindGroupEntry entry = {};
        entry.buffer = uniform_;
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

    ~NullScene() {
        wgpuTextureViewRelease(view);
        wgpuTextureRelease(texture_);
        wgpuBindGroupRelease(group);
        wgpuBindGroupLayoutRelease(layout_);
        wgpuBufferRelease(uniform_);
        wgpuRenderPipelineRelease(pipeline);
        wgpuShaderModuleRelease(module_);
        wgpuQueueRelease(queue);
    }

    WGPUQueue queue = nullptr;
    WGPURenderPipeline pipeline = nullptr;
    WGPUBindGroup group = nullptr;
    WGPUTextureView view = nullptr;

  private:
    WGPUShaderModule module_ = nullptr;
    WGPUBuffer uniform_ = nullptr;
    WGPUBindGroupLayout layout_ = nullptr;
    WGPUTexture texture_ = nullptr;
};

void BM_EncodeAndSubmitDraws(benchmark::State& state) {
    NullScene scene;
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
            wgpuRenderPassEncoderSetPipeline(pass, scene.pipeline);
            wgpuRenderPassEncoderSetBindGroup(pass, 0, scene.group, 0, nullptr);
            wgpuRenderPassEncoderDraw(pass, 3, 1, i, 0);
        }
        wgpuRenderPassEncoderEnd(pass);
        WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
        wgpuQueueSubmit(scene.queue, 1, &commands);
        wgpuCommandBufferRelease(commands);
        wgpuRenderPassEncoderRelease(pass);
        wgpuCommandEncoderRelease(encoder);
    }
    state.SetItemsProcessed(state.iterations() * kDrawCount);
    state.SetBytesProcessed(state.iterations() * kDrawCount * kBytesPerDraw);
}
BENCHMARK(BM_EncodeAndSubmitDraws)->Unit(benchmark::kMicrosecond);

// The baseline: the same bytes, written record by record into a buffer that is reused.
void BM_WriteSameBytesIntoABuffer(benchmark::State& state) {
    std::vector<uint8_t> buffer(kDrawCount * kBytesPerDraw);
    uint8_t record[kBytesPerDraw];
    std::memset(record, 0x5A, sizeof(record));
    for (auto _ : state) {
        uint8_t* cursor = buffer.data();
        for (uint32_t i = 0; i < kDrawCount; ++i) {
            std::memcpy(record, &i, sizeof(i));
            std::memcpy(cursor, record, kBytesPerDraw);
            cursor += kBytesPerDraw;
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kDrawCount);
    state.SetBytesProcessed(state.iterations() * kDrawCount * kBytesPerDraw);
}
BENCHMARK(BM_WriteSameBytesIntoABuffer)->Unit(benchmark::kMicrosecond);

// About 1.1 MB of text with 50,000 warnings, one per line: directives that turn off diagnostic
// rules that do not exist.
std::string ManyMessagesModule() {
    std::string text;
    char directive[64];
    for (int i = 0; i < 50000; ++i) {
        std::snprintf(directive, sizeof(directive), "diagnostic(off,r%05d);\n", i);
        text += directive;
    }
    return text;
}

// 50,001 compute entry points.
std::string ManyEntryPointsModule() {
    std::string text;
    char function[128];
    for (int i = 0; i < 50001; ++i) {
        std::snprintf(function, sizeof(function), "@compute @workgroup_size(1) fn e%05d() {}\n", i);
        text += function;
    }
    return text;
}

const std::string& ModuleText(int which) {
    static const std::string kMessages = ManyMessagesModule();
    static const std::string kEntryPoints = ManyEntryPointsModule();
    return which == 0 ? kMessages : kEntryPoints;
}

const char* ModuleName(int which) {
    return which == 0 ? "50000 messages" : "50001 entry points";
}

// The compiler alone: parse and resolve the text, as the device does first.
void BM_CompileModule(benchmark::State& state) {
    const std::string& text = ModuleText(static_cast<int>(state.range(0)));
    state.SetLabel(ModuleName(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        kest::Source::File file("", text);
        kest::Program program = kest::wgsl::reader::Parse(&file);
        benchmark::DoNotOptimize(program.IsValid());
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_CompileModule)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The whole of wgpuDeviceCreateShaderModule for the same text on the null backend; within 2x of
// the compiler alone.
void BM_CreateShaderModule(benchmark::State& state) {
    const std::string& text = ModuleText(static_cast<int>(state.range(0)));
    state.SetLabel(ModuleName(static_cast<int>(state.range(0))));
    const NullDevice null;
    WGPUDevice device = null.device;
    // The warnings reach the device's log: nothing is printed.
    wgpuDeviceSetLoggingCallback(
        device, [](WGPULoggingType, const char*, void*) {}, nullptr);
    WGPUShaderModuleWGSLDescriptor source = {};
    source.chain.sType = WGPUSType_ShaderModuleWGSLDescriptor;
    source.code = text.c_str();
    WGPUShaderModuleDescriptor descriptor = {};
    descriptor.nextInChain = &source.chain;
    for (auto _ : state) {
        WGPUShaderModule module = wgpuDeviceCreateShaderModule(device, &descriptor);
        state.PauseTiming();
        wgpuShaderModuleGetCompilationInfo(
            module,
            [](WGPUCompilationInfoRequestStatus, const WGPUCompilationInfo* info, void* userdata) {
                *static_cast<double*>(userdata) = info != nullptr ? info->messageCount : 0;
            },
            &state.counters["messages"].value);
        // A module of the same text is found in the device's cache while it lives.
        wgpuShaderModuleRelease(module);
        wgpuDeviceTick(device);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_CreateShaderModule)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// --- The compiler's threads ----------------------------------------------------------------------

using vorn::bench::CallerName;
using vorn::bench::kLargeCallerStack;
using vorn::bench::kSmallCallerStack;
using vorn::bench::OnThreadWithStack;

constexpr char kSmallComputeShader[] = R"(
@group(0) @binding(0) var<storage, read_write> words : array<u32>;
@compute @workgroup_size(64) fn main(@builtin(global_invocation_id) id : vec3u) {
    words[id.x] = words[id.x] * 2u;
}
)";

struct CallerShader {
    const char* name;
    const char* code;
};

const CallerShader kCallerShaders[] = {
    {"flock compute", samples::flock::kFlockComputeShader},
    {"flock vertex", samples::flock::kFlockVertexShader},
    {"flock fragment", samples::flock::kFlockFragmentShader},
    {"small compute", kSmallComputeShader},
};

// Arguments: the shader (an index of kCallerShaders) and whether the caller's stack is small.
void CallerArguments(benchmark::internal::Benchmark* benchmark) {
    for (int64_t shader = 0; shader < static_cast<int64_t>(std::size(kCallerShaders)); ++shader) {
        for (int64_t small : {0, 1}) {
            benchmark->Args({shader, small});
        }
    }
}

// wgpuDeviceCreateShaderModule on the null backend, which parses and reflects (two calls into the
// compiler), from a thread that has the compiler's stack and from one that has not; the
// difference is what the compiler's threads cost a module. Run with
// --benchmark_enable_random_interleaving for fair pairs.
void BM_CreateShaderModuleFromCallerStack(benchmark::State& state) {
    const CallerShader& shader = kCallerShaders[state.range(0)];
    const bool small = state.range(1) != 0;
    state.SetLabel(std::string(shader.name) + ", " + CallerName(small));
    const NullDevice null;
    WGPUDevice device = null.device;
    int errors = 0;
    wgpuDeviceSetUncapturedErrorCallback(
        device, [](WGPUErrorType, const char*, void* userdata) { ++*static_cast<int*>(userdata); },
        &errors);
    WGPUShaderModuleWGSLDescriptor source = {};
    source.chain.sType = WGPUSType_ShaderModuleWGSLDescriptor;
    source.code = shader.code;
    WGPUShaderModuleDescriptor descriptor = {};
    descriptor.nextInChain = &source.chain;
    // The loop, timers and all, runs on the caller's thread.
    OnThreadWithStack(small ? kSmallCallerStack : kLargeCallerStack, [&] {
        for (auto _ : state) {
            WGPUShaderModule module = wgpuDeviceCreateShaderModule(device, &descriptor);
            state.PauseTiming();
            // A module of the same text is found in the device's cache while it lives.
            wgpuShaderModuleRelease(module);
            wgpuDeviceTick(device);
            state.ResumeTiming();
        }
    });
    if (errors != 0) {
        state.SkipWithError("a module was refused");
    }
}
BENCHMARK(BM_CreateShaderModuleFromCallerStack)
    ->Apply(CallerArguments)
    ->Unit(benchmark::kMicrosecond);

// One empty task on the compiler's threads from a small stack, a round trip to an idle thread,
// beside the task called (argument 0).
void BM_RunEmptyTaskOnCompilerThreads(benchmark::State& state) {
    const bool on_threads = state.range(0) != 0;
    state.SetLabel(on_threads ? "256 KiB caller, the compiler's thread" : "called");
    vorn::platform::CompilerThreads& threads = vorn::platform::CompilerThreads::Get();
    int runs = 0;
    const std::function<void()> task = [&runs] { runs++; };
    OnThreadWithStack(kSmallCallerStack, [&] {
        for (auto _ : state) {
            if (on_threads) {
                benchmark::DoNotOptimize(threads.Run(task));
            } else {
                task();
            }
        }
    });
    benchmark::DoNotOptimize(runs);
}
BENCHMARK(BM_RunEmptyTaskOnCompilerThreads)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// --- Equal types ---------------------------------------------------------------------------------

using kest::bench::EqualTypes;

// Shapes: 0 arrays, 1 pointers, 2 arrays and an extension the validator does not know.
const char* ShapeName(int64_t shape) {
    switch (shape) {
        case 0:
            return "arrays";
        case 1:
            return "pointers";
        default:
            return "arrays, unknown extension";
    }
}

// The bytes of the field `name` (with its colon) of /proc/self/status, which gives them in
// kB; 0 where the system does not say.
int64_t StatusBytes(std::string_view name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(name, 0) == 0) {
            return std::stoll(line.substr(name.size())) * 1024;
        }
    }
    return 0;
}

// The peak resident memory since the last reset, in bytes.
int64_t PeakResidentBytes() {
    return StatusBytes("VmHWM:");
}

int64_t ResidentBytes() {
    return StatusBytes("VmRSS:");
}

// Makes the peak resident memory the current one.
void ResetPeakResidentBytes() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Arguments: the shape (see ShapeName), the base-2 logarithm of the count of equal types, and
// whether the module ends in an invalid instruction.
void EqualTypesArguments(benchmark::internal::Benchmark* benchmark) {
    for (int64_t shape : {0, 1, 2}) {
        for (int64_t log2_count : {12, 16, 20}) {
            for (int64_t invalid : {0, 1}) {
                benchmark->Args({shape, log2_count, invalid});
            }
        }
    }
}

std::vector<uint32_t> EqualTypesWords(const benchmark::State& state) {
    return kest::bench::EqualTypesModule(
        state.range(0) == 1 ? EqualTypes::kPointers : EqualTypes::kArrays,
        size_t{1} << state.range(1), state.range(2) != 0, state.range(0) == 2);
}

void LabelEqualTypes(benchmark::State& state, size_t word_count) {
    state.SetLabel(std::to_string(size_t{1} << state.range(1)) + " " + ShapeName(state.range(0)) +
                   (state.range(2) != 0 ? ", invalid" : ", valid"));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(word_count * 4));
}

// The baseline: SPIRV-Tools' parser over the words, which every reading of them starts with.
void BM_ParseEqualTypes(benchmark::State& state) {
    const std::vector<uint32_t> words = EqualTypesWords(state);
    spv_context context = spvContextCreate(SPV_ENV_VULKAN_1_1);
    for (auto _ : state) {
        size_t instructions = 0;
        spvBinaryParse(
            context, &instructions, words.data(), words.size(), nullptr,
            [](void* user_data, const spv_parsed_instruction_t*) {
                ++*static_cast<size_t*>(user_data);
                return SPV_SUCCESS;
            },
            nullptr);
        benchmark::DoNotOptimize(instructions);
    }
    spvContextDestroy(context);
    LabelEqualTypes(state, words.size());
}
BENCHMARK(BM_ParseEqualTypes)->Apply(EqualTypesArguments)->Unit(benchmark::kMillisecond);

// The whole of wgpuDeviceCreateShaderModule for the words on the null backend, with the peak
// resident memory above what the process held before, and whether the module was refused.
// Linear in the words: about 25 times the parser alone at every count (4,096 arrays: 17 ms
// valid, 16 ms invalid; 65,536: 280 and 256 ms; with the unknown extension 22 and 18 ms at
// 4,096, 412 and 320 ms at 65,536). 2^20 equal types unfold past the reader's limit and are
// refused by it in 0.2 s. Naming every id after its type took 3.7 s and 11 s at 4,096, and no
// verdict in 120 s at 65,536; the reader's own validation of the valid module with the unknown
// extension took 3.3 s at 4,096, and no verdict in 300 s at 65,536.
void BM_CreateShaderModuleOfEqualTypes(benchmark::State& state) {
    const std::vector<uint32_t> words = EqualTypesWords(state);
    const NullDevice null;
    WGPUDevice device = null.device;
    // An invalid module's messages and disassembly reach the device's log: nothing is printed.
    wgpuDeviceSetLoggingCallback(
        device, [](WGPULoggingType, const char*, void*) {}, nullptr);
    int errors = 0;
    wgpuDeviceSetUncapturedErrorCallback(
        device, [](WGPUErrorType, const char*, void* userdata) { ++*static_cast<int*>(userdata); },
        &errors);
    WGPUShaderModuleSPIRVDescriptor source = {};
    source.chain.sType = WGPUSType_ShaderModuleSPIRVDescriptor;
    source.codeSize = static_cast<uint32_t>(words.size());
    source.code = words.data();
    WGPUShaderModuleDescriptor descriptor = {};
    descriptor.nextInChain = &source.chain;
    int64_t peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int64_t before = ResidentBytes();
        ResetPeakResidentBytes();
        state.ResumeTiming();
        WGPUShaderModule module = wgpuDeviceCreateShaderModule(device, &descriptor);
        wgpuDeviceTick(device);
        state.PauseTiming();
        peak = std::max(peak, PeakResidentBytes() - before);
        // A module of the same words is found in the device's cache while it lives.
        wgpuShaderModuleRelease(module);
        wgpuDeviceTick(device);
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = static_cast<double>(peak) / (1 << 20);
    state.counters["refused"] = errors > 0 ? 1 : 0;
    LabelEqualTypes(state, words.size());
}
BENCHMARK(BM_CreateShaderModuleOfEqualTypes)
    ->Apply(EqualTypesArguments)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
