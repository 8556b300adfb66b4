// Shader modules and pipelines running out of memory through the C functions: the creation fails
// with an error of a type that leaves the device as it was, and the same device then makes the
// next ordinary module and pipeline. The failures are injected into one chosen allocation of the
// compiler's calls, in each of their stages, and into each large allocation of the creation outside
// them; and, outside the sanitizers, they are real ones, under limits of the address space of child
// processes.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bench/dense_module.h"
#include "gtest/gtest.h"
#include "kest/lang/hlsl/writer/writer.h"
#include "kest/lang/spirv/reader/reader.h"
#include "kest/lang/spirv/writer/writer.h"
#include "kest/lang/wgsl/ast/node_origins.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/lang/wgsl/writer/writer.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/memory/failing_allocations_for_testing.h"
#include "kest/utils/memory/sanitizers.h"
#include "kest/utils/test/address_space_limit.h"
#include "kest/utils/test/small_stack.h"
#include "spirv-tools/libspirv.hpp"
#include "vorn/native/address_space_limits_for_testing.h"
#include "vorn/native/compute_pipeline.h"
#include "vorn/native/failing_compiler_calls_for_testing.h"
#include "vorn/native/out_of_memory.h"
#include "vorn/native/render_pipeline.h"
#include "vorn/native/shader_module.h"
#include "vorn/native/small_stack_devices_for_testing.h"
#include "vorn/native/test_utils.h"
#include "vorn/platform/compiler_thread.h"
#include "vorn/platform/d3d_standin/checked_runtime.h"
#include "vorn/platform/forked_child_for_testing.h"

KEST_REPLACE_OPERATOR_NEW_FOR_TESTING()

namespace vorn::native {
namespace {

using kest::test::FailingAllocation;
using testing_utils::BackendDevice;
using testing_utils::FailingCompilerCalls;
using testing_utils::RecordedError;

constexpr char kOutOfMemory[] = "The shader compiler ran out of memory.";

// The stack of the threads that create, and of the devices' worker threads: the compiler's own
// thread runs the calls of both.
constexpr size_t kSmallStack = size_t{256} << 10;

// The shader each case fails to make: enough of each stage to fail in.
constexpr char kShader[] = R"(
struct Cell {
  position : vec4f,
  weight : f32,
}
@group(0) @binding(0) var<storage, read_write> cells : array<Cell>;

fn relax(index : u32) -> vec4f {
  var sum = vec4f();
  for (var k = 0u; k < 4u; k++) {
    sum += cells[(index + k) % arrayLength(&cells)].position * cells[index].weight;
  }
  return sum * 0.25;
}

@compute @workgroup_size(64)
fn main(@builtin(global_invocation_id) id : vec3u) {
  cells[id.x].position = relax(id.x);
}
)";

// The same work as SPIR-V, for the reader.
constexpr char kShaderAssembly[] = R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main" %id
               OpExecutionMode %main LocalSize 64 1 1
               OpDecorate %id BuiltIn GlobalInvocationId
               OpDecorate %floats ArrayStride 4
               OpMemberDecorate %Cells 0 Offset 0
               OpDecorate %Cells Block
               OpDecorate %cells DescriptorSet 0
               OpDecorate %cells Binding 0
       %void = OpTypeVoid
     %void_fn = OpTypeFunction %void
       %uint = OpTypeInt 32 0
     %v3uint = OpTypeVector %uint 3
   %in_v3uint = OpTypePointer Input %v3uint
     %in_uint = OpTypePointer Input %uint
          %id = OpVariable %in_v3uint Input
      %float = OpTypeFloat 32
     %floats = OpTypeRuntimeArray %float
      %Cells = OpTypeStruct %floats
   %sb_Cells = OpTypePointer StorageBuffer %Cells
   %sb_float = OpTypePointer StorageBuffer %float
      %cells = OpVariable %sb_Cells StorageBuffer
     %uint_0 = OpConstant %uint 0
    %float_2 = OpConstant %float 2
       %main = OpFunction %void None %void_fn
      %entry = OpLabel
     %x_at = OpAccessChain %in_uint %id %uint_0
          %x = OpLoad %uint %x_at
      %value = OpAccessChain %sb_float %cells %uint_0 %x
     %loaded = OpLoad %float %value
    %doubled = OpFMul %float %loaded %float_2
               OpStore %value %doubled
               OpReturn
               OpFunctionEnd
)";

// What each device makes after a failure, as an application would next.
constexpr char kNextShader[] = R"(
@group(0) @binding(0) var<storage, read_write> values : array<u32>;
@compute @workgroup_size(1)
fn main(@builtin(global_invocation_id) id : vec3u) {
  values[id.x] = values[id.x] * 3u + 1u;
}
)";

std::vector<uint32_t> Assemble(const char* assembly) {
    std::vector<uint32_t> words;
    EXPECT_TRUE(spvtools::SpirvTools(SPV_ENV_VULKAN_1_1).Assemble(assembly, &words));
    return words;
}

std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// --- Devices and what they report ----------------------------------------------------------------

/// What one creation gave: whether the object is a working one, and the errors it reported (those
/// of an asynchronous creation as the callback's status and message).
struct Outcome {
    bool made = false;
    std::vector<RecordedError> errors;
    WGPUCreatePipelineAsyncStatus status = WGPUCreatePipelineAsyncStatus_Success;
};

/// What a case creates from: a module of the WGSL or of the same work in SPIR-V, compute pipelines
/// of its entry point, and render pipelines of its vertex and fragment entry points.
struct Shader {
    std::string wgsl;
    std::vector<uint32_t> spirv;
    std::string entry_point;
    std::string vertex_entry_point;
    std::string fragment_entry_point;
};

const Shader& SmallShader() {
    static const Shader shader{kShader, Assemble(kShaderAssembly), "main"};
    return shader;
}

WGPUComputePipeline CreatePipeline(WGPUDevice device,
                                   WGPUShaderModule module,
                                   const char* entry_point = "main") {
    WGPUComputePipelineDescriptor descriptor = {};
    descriptor.compute.module = module;
    descriptor.compute.entryPoint = entry_point;
    return wgpuDeviceCreateComputePipeline(device, &descriptor);
}

/// The pipeline of an asynchronous creation, waited for through ticks of the device, or null with
/// the callback's status and message in `outcome`.
template <typename Pipeline>
Pipeline Await(WGPUDevice device, testing_utils::AsyncAnswer<Pipeline>& answer, Outcome* outcome) {
    std::vector<std::string> messages;
    Pipeline pipeline = answer.Wait(device, &messages);
    outcome->status = answer.status;
    for (std::string& message : messages) {
        outcome->errors.push_back({WGPUErrorType_Internal, std::move(message)});
    }
    return pipeline;
}

/// The asynchronous creation of the pipeline, as Await answers it.
WGPUComputePipeline CreatePipelineAsync(WGPUDevice device,
                                        WGPUShaderModule module,
                                        Outcome* outcome,
                                        const char* entry_point = "main") {
    WGPUComputePipelineDescriptor descriptor = {};
    descriptor.compute.module = module;
    descriptor.compute.entryPoint = entry_point;
    using Answer = testing_utils::AsyncAnswer<WGPUComputePipeline>;
    Answer answer;
    wgpuDeviceCreateComputePipelineAsync(device, &descriptor, &Answer::Record, &answer);
    return Await(device, answer, outcome);
}

/// The render pipeline of the shader's vertex and fragment entry points, of triangles into one
/// RGBA8 target, at once or asynchronously (as Await answers it).
WGPURenderPipeline CreateRenderPipeline(WGPUDevice device,
                                        WGPUShaderModule module,
                                        const Shader& shader,
                                        bool asynchronous,
                                        Outcome* outcome) {
    WGPUColorTargetState target = {};
    target.format = WGPUTextureFormat_RGBA8Unorm;
    target.writeMask = WGPUColorWriteMask_All;
    WGPUFragmentState fragment = {};
    fragment.module = module;
    fragment.entryPoint = shader.fragment_entry_point.c_str();
    fragment.targetCount = 1;
    fragment.targets = &target;
    WGPURenderPipelineDescriptor descriptor = {};
    descriptor.vertex.module = module;
    descriptor.vertex.entryPoint = shader.vertex_entry_point.c_str();
    descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
    descriptor.multisample.count = 1;
    descriptor.multisample.mask = ~0u;
    descriptor.fragment = &fragment;
    if (!asynchronous) {
        return wgpuDeviceCreateRenderPipeline(device, &descriptor);
    }
    using Answer = testing_utils::AsyncAnswer<WGPURenderPipeline>;
    Answer answer;
    wgpuDeviceCreateRenderPipelineAsync(device, &descriptor, &Answer::Record, &answer);
    return Await(device, answer, outcome);
}

/// The device's uncaptured errors since the last call, once its callbacks have run.
std::vector<RecordedError> TakeErrors(BackendDevice& device) {
    wgpuDeviceTick(device.device);
    std::vector<RecordedError> errors = std::move(device.recorder.uncaptured);
    device.recorder.uncaptured.clear();
    return errors;
}

/// What is created: a module of the WGSL or of the SPIR-V, or a compute or render pipeline of a
/// module made before, at once or asynchronously.
enum class Creation {
    WgslModule,
    SpirvModule,
    Pipeline,
    PipelineAsync,
    RenderPipeline,
    RenderPipelineAsync,
};

bool MakesAModule(Creation creation) {
    return creation == Creation::WgslModule || creation == Creation::SpirvModule;
}

bool IsAsynchronous(Creation creation) {
    return creation == Creation::PipelineAsync || creation == Creation::RenderPipelineAsync;
}

/// Makes the creation's object of `shader` on `device` and releases it.
Outcome Create(BackendDevice& device,
               Creation creation,
               const Shader& shader,
               WGPUShaderModule module) {
    Outcome outcome;
    switch (creation) {
        case Creation::WgslModule:
        case Creation::SpirvModule: {
            WGPUShaderModule made =
                creation == Creation::SpirvModule
                    ? testing_utils::CreateSpirvShaderModule(device.device, shader.spirv)
                    : testing_utils::CreateShaderModule(device.device, shader.wgsl.c_str());
            outcome.made = !reinterpret_cast<ShaderModuleBase*>(made)->IsError();
            wgpuShaderModuleRelease(made);
            break;
        }
        case Creation::Pipeline:
        case Creation::PipelineAsync: {
            WGPUComputePipeline pipeline =
                creation == Creation::Pipeline
                    ? CreatePipeline(device.device, module, shader.entry_point.c_str())
                    : CreatePipelineAsync(device.device, module, &outcome,
                                          shader.entry_point.c_str());
            outcome.made =
                pipeline != nullptr && !reinterpret_cast<ComputePipelineBase*>(pipeline)->IsError();
            if (pipeline != nullptr) {
                wgpuComputePipelineRelease(pipeline);
            }
            break;
        }
        case Creation::RenderPipeline:
        case Creation::RenderPipelineAsync: {
            WGPURenderPipeline pipeline = CreateRenderPipeline(device.device, module, shader,
                                                               IsAsynchronous(creation), &outcome);
            outcome.made =
                pipeline != nullptr && !reinterpret_cast<RenderPipelineBase*>(pipeline)->IsError();
            if (pipeline != nullptr) {
                wgpuRenderPipelineRelease(pipeline);
            }
            break;
        }
    }
    std::vector<RecordedError> uncaptured = TakeErrors(device);
    outcome.errors.insert(outcome.errors.end(), uncaptured.begin(), uncaptured.end());
    return outcome;
}

/// The next module and pipeline an application makes, which the device makes without an error.
void ExpectTheNextModuleAndPipeline(BackendDevice& device) {
    WGPUShaderModule module = testing_utils::CreateShaderModule(device.device, kNextShader);
    WGPUComputePipeline pipeline = CreatePipeline(device.device, module);
    EXPECT_FALSE(reinterpret_cast<ComputePipelineBase*>(pipeline)->IsError());
    for (const RecordedError& error : TakeErrors(device)) {
        ADD_FAILURE() << error.message;
    }
    wgpuComputePipelineRelease(pipeline);
    wgpuShaderModuleRelease(module);
    EXPECT_TRUE(device.recorder.lost.empty()) << device.recorder.lost[0].message;
}

// --- Injected failures ---------------------------------------------------------------------------

struct Case {
    /// The stages that the call's allocations belong to.
    const char* stages;
    WGPUBackendType backend;
    std::vector<const char*> toggles;
    Creation creation;
    /// Of the creation's outermost compiler calls, the one whose allocations fail.
    size_t call;
    /// The type of every error.
    WGPUErrorType type;
    /// The first lines of the errors: each is seen, and no other.
    std::vector<std::string> errors;
    /// The creation runs on a thread with more stack than the compiler's, which runs the compiler
    /// itself; otherwise on a small one, whose calls the compiler's thread runs.
    bool on_the_callers_thread = false;
    /// The call is SPIRV-Tools', built without exceptions: what its frames owned when the failure
    /// unwound them leaks, and LeakSanitizer is not told.
    bool in_spirv_tools = false;
};

/// What a creation whose compiler calls were counted gave, and where each of its calls began.
struct CountedCreation {
    Outcome outcome;
    std::vector<uint64_t> call_starts;
    uint64_t counted = 0;
    bool failed = false;
    bool failed_without_throwing = false;
};

/// How a creation's allocations are counted and failed.
struct Counting {
    testing_utils::CountedAllocations allocations =
        testing_utils::CountedAllocations::InCompilerCalls;
    /// As Case::in_spirv_tools.
    bool in_spirv_tools = false;
    /// As Case::on_the_callers_thread.
    bool on_the_callers_thread = false;
};

/// Runs the creation of `shader`, and `index` is the counted allocation that fails (a creation from
/// a small stack has its compiler calls run on the one thread of the test's set of the compiler's
/// threads); a pipeline's module is made before, anew each time, since a module keeps what it
/// compiled.
CountedCreation RunCreation(BackendDevice& device,
                            Creation creation,
                            const Shader& shader,
                            const Counting& counting,
                            uint64_t index) {
    CountedCreation run;
    kest::test::RunOnSmallStack(
        [&] {
            WGPUShaderModule module = nullptr;
            if (!MakesAModule(creation)) {
                module = testing_utils::CreateShaderModule(device.device, shader.wgsl.c_str());
            }
            {
                FailingCompilerCalls counted(index, counting.allocations);
                if (counting.in_spirv_tools) {
                    counted.LeaveLeaksUnreported();
                }
                run.outcome = Create(device, creation, shader, module);
                run.call_starts = counted.CallStarts();
                run.counted = counted.Counted();
                run.failed = counted.Failed();
                run.failed_without_throwing = counted.FailedWithoutThrowing();
            }
            if (module != nullptr) {
                wgpuShaderModuleRelease(module);
            }
        },
        counting.on_the_callers_thread ? platform::kCompilerStackSize + (size_t{1} << 20)
                                       : kSmallStack);
    return run;
}

CountedCreation RunCreation(BackendDevice& device, const Case& c, uint64_t index) {
    return RunCreation(
        device, c.creation, SmallShader(),
        {.in_spirv_tools = c.in_spirv_tools, .on_the_callers_thread = c.on_the_callers_thread},
        index);
}

/// The most allocations of one call that a case fails, evenly spread; a call has up to a few
/// thousand.
constexpr uint64_t kMostFailedPerCall = 16;

void RunCase(BackendDevice& device, const Case& c) {
    // The first creation makes what the compiler's thread keeps for the next ones.
    RunCreation(device, c, FailingAllocation::kNone);
    const CountedCreation counted = RunCreation(device, c, FailingAllocation::kNone);
    ASSERT_TRUE(counted.outcome.made);
    ASSERT_LT(c.call, counted.call_starts.size());
    const uint64_t begin = counted.call_starts[c.call];
    const uint64_t end =
        c.call + 1 < counted.call_starts.size() ? counted.call_starts[c.call + 1] : counted.counted;
    ASSERT_LT(begin, end);
    const uint64_t step = (end - begin + kMostFailedPerCall - 1) / kMostFailedPerCall;

    std::set<std::string> seen;
    for (uint64_t index = begin; index < end; index += step) {
        SCOPED_TRACE("allocation " + std::to_string(index) + " of " + std::to_string(begin) +
                     " to " + std::to_string(end));
        const size_t origins_in_use = kest::ast::NodeOrigins::InUse();
        const CountedCreation run = RunCreation(device, c, index);
        const Outcome& outcome = run.outcome;
        // The syntax trees' origins, which the process shares, are all given back.
        EXPECT_EQ(kest::ast::NodeOrigins::InUse(), origins_in_use);
        if (!run.failed) {
            // The compiler's thread keeps freed blocks for later, so a creation that follows a
            // failed one may allocate a little less.
            EXPECT_GE(index, run.counted);
            EXPECT_TRUE(outcome.made);
        } else if (run.failed_without_throwing && outcome.made && outcome.errors.empty()) {
            // A caller that asked not to be thrown at went on without the memory.
        } else {
            EXPECT_FALSE(outcome.made);
            ASSERT_EQ(outcome.errors.size(), 1u);
            EXPECT_EQ(outcome.errors[0].type, c.type);
            const std::string error = FirstLine(outcome.errors[0].message);
            EXPECT_NE(std::find(c.errors.begin(), c.errors.end(), error), c.errors.end())
                << outcome.errors[0].message;
            seen.insert(error);
            if (c.creation == Creation::PipelineAsync) {
                EXPECT_EQ(outcome.status, WGPUCreatePipelineAsyncStatus_InternalError);
            }
        }
        ExpectTheNextModuleAndPipeline(device);
    }
    EXPECT_EQ(seen, std::set<std::string>(c.errors.begin(), c.errors.end()));
}

const std::string kFxcOutOfMemory = "D3D compile ran out of memory: error: out of memory";
const std::string kDxcOutOfMemory = "DXC compile ran out of memory: error: out of memory";

TEST(CompilerOutOfMemory, EachStageFailsItsCreationAndTheDeviceGoesOn) {
    platform::d3d_standin::CheckedRuntime runtime;
    testing_utils::OneCompilerThread compiler_thread;
    const std::vector<const char*> kDxc = {"use_dxc"};
    const Case kCases[] = {
        // A module's creation: parsing and resolving, then the reflection.
        {.stages = "the parser and the resolver",
         .backend = WGPUBackendType_Null,
         .creation = Creation::WgslModule,
         .call = 0,
         .type = WGPUErrorType_Validation,
         .errors = {kOutOfMemory}},
        {.stages = "the parser and the resolver",
         .backend = WGPUBackendType_Null,
         .creation = Creation::WgslModule,
         .call = 0,
         .type = WGPUErrorType_Validation,
         .errors = {kOutOfMemory},
         .on_the_callers_thread = true},
        {.stages = "the reflection",
         .backend = WGPUBackendType_Null,
         .creation = Creation::WgslModule,
         .call = 1,
         .type = WGPUErrorType_Validation,
         .errors = {kOutOfMemory}},
        // SPIR-V's: the check of its types' shapes, SPIRV-Tools' validator, then the reader.
        {.stages = "the SPIR-V validator",
         .backend = WGPUBackendType_Null,
         .creation = Creation::SpirvModule,
         .call = 1,
         .type = WGPUErrorType_Validation,
         .errors = {kOutOfMemory},
         .in_spirv_tools = true},
        {.stages = "the SPIR-V reader",
         .backend = WGPUBackendType_Null,
         .creation = Creation::SpirvModule,
         .call = 2,
         .type = WGPUErrorType_Validation,
         .errors = {kOutOfMemory},
         .in_spirv_tools = true},
        // A pipeline's: on the null device its transforms; on the others the cache key's print of
        // the program, then the transforms and the writer, and the check of what they wrote.
        {.stages = "the null device's transforms",
         .backend = WGPUBackendType_Null,
         .creation = Creation::Pipeline,
         .call = 0,
         .type = WGPUErrorType_Internal,
         .errors = {kOutOfMemory}},
        {.stages = "the cache key's print",
         .backend = WGPUBackendType_D3D12,
         .creation = Creation::Pipeline,
         .call = 0,
         .type = WGPUErrorType_Internal,
         .errors = {kOutOfMemory}},
        {.stages = "the HLSL writer and FXC's check",
         .backend = WGPUBackendType_D3D12,
         .creation = Creation::Pipeline,
         .call = 1,
         .type = WGPUErrorType_Internal,
         .errors = {kOutOfMemory, kFxcOutOfMemory}},
        {.stages = "the HLSL writer and FXC's check",
         .backend = WGPUBackendType_D3D12,
         .creation = Creation::Pipeline,
         .call = 1,
         .type = WGPUErrorType_Internal,
         .errors = {kOutOfMemory, kFxcOutOfMemory},
         .on_the_callers_thread = true},
        {.stages = "the HLSL writer and DXC's check",
         .backend = WGPUBackendType_D3D12,
         .toggles = kDxc,
         .creation = Creation::Pipeline,
         .call = 1,
         .type = WGPUErrorType_Internal,
         .errors = {kOutOfMemory, kDxcOutOfMemory}},
        {.stages = "the cache key's print",
         .backend = WGPUBackendType_D3D12,
         .creation = Creation::PipelineAsync,
         .call = 0,
         .type = WGPUErrorType_Internal,
         .errors = {kOutOfMemory}},
        {.stages = "the HLSL writer and FXC's check",
         .backend = WGPUBackendType_D3D12,
         .creation = Creation::PipelineAsync,
         .call = 1,
         .type = WGPUErrorType_Internal,
         .errors = {kOutOfMemory, kFxcOutOfMemory}},
        {.stages = "the SPIR-V writer",
         .backend = WGPUBackendType_Vulkan,
         .creation = Creation::Pipeline,
         .call = 1,
         .type = WGPUErrorType_Internal,
         .errors = {kOutOfMemory}},
        {.stages = "the SPIR-V writer",
         .backend = WGPUBackendType_Vulkan,
         .creation = Creation::PipelineAsync,
         .call = 1,
         .type = WGPUErrorType_Internal,
         .errors = {kOutOfMemory}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.stages) + ", backend " + std::to_string(c.backend) +
                     (c.creation == Creation::PipelineAsync ? ", asynchronous" : "") +
                     (c.on_the_callers_thread ? ", on the caller's thread" : ""));
        BackendDevice device(c.backend, kSmallStack, false, c.toggles);
        ASSERT_NE(device.device, nullptr);
        ExpectTheNextModuleAndPipeline(device);
        RunCase(device, c);
    }
}

// --- Large allocations outside the compiler's calls ----------------------------------------------

/// An embedder's blob cache whose own memory is malloc's, which is not counted: only the runtime's
/// allocations fail.
class MallocCache : public platform::CachingInterface {
  public:
    MallocCache() { entries_.reserve(kEntries); }
    ~MallocCache() override {
        for (Entry& entry : entries_) {
            std::free(entry.key);
            std::free(entry.value);
        }
    }

    size_t LoadData(const void* key, size_t key_size, void* value, size_t value_size) override {
        std::lock_guard<std::mutex> lock(mutex_);
        const Entry* entry = Find(key, key_size);
        if (entry == nullptr) {
            return 0;
        }
        if (value != nullptr) {
            std::memcpy(value, entry->value, std::min(value_size, entry->value_size));
        }
        return entry->value_size;
    }
    void StoreData(const void* key,
                   size_t key_size,
                   const void* value,
                   size_t value_size) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Entry* entry = Find(key, key_size);
        if (entry == nullptr) {
            // Reserved ahead, so that storing allocates nothing counted.
            if (entries_.size() == kEntries) {
                return;
            }
            entries_.push_back({Copy(key, key_size), key_size, nullptr, 0});
            entry = &entries_.back();
        }
        std::free(entry->value);
        entry->value = Copy(value, value_size);
        entry->value_size = value_size;
        ++stores_;
    }

    size_t Stores() {
        std::lock_guard<std::mutex> lock(mutex_);
        return stores_;
    }

  private:
    static constexpr size_t kEntries = 64;
    struct Entry {
        void* key;
        size_t key_size;
        void* value;
        size_t value_size;
    };

    static void* Copy(const void* bytes, size_t size) {
        void* copy = std::malloc(size != 0 ? size : 1);
        std::memcpy(copy, bytes, size);
        return copy;
    }
    Entry* Find(const void* key, size_t key_size) {
        for (Entry& entry : entries_) {
            if (entry.key_size == key_size && std::memcmp(entry.key, key, key_size) == 0) {
                return &entry;
            }
        }
        return nullptr;
    }

    std::mutex mutex_;
    std::vector<Entry> entries_;
    size_t stores_ = 0;
};

/// The functions of the dense module up to its second entry point, which calls all 64 of them, and
/// a vertex and a fragment entry point, the fragment one calling them all too: 150 KB of WGSL,
/// whose copies and reflection, and whose pipelines' SPIR-V, HLSL, keys and blobs, are each past
/// kLargeAllocation. Its SPIR-V has a constant for the override, which the writer does not write.
const Shader& LargeShader() {
    static const Shader shader = [] {
        Shader made;
        made.wgsl = kest::bench::GenerateDenseModule(64 * 57);
        const size_t last = made.wgsl.rfind("fn update_") + 3;
        const std::string last_function = made.wgsl.substr(last, made.wgsl.find('(', last) - last);
        made.wgsl += R"(
@vertex
fn vertex_main(@builtin(vertex_index) index : u32) -> @builtin(position) vec4<f32> {
    return vec4<f32>(f32(index & 1u), f32(index >> 1u), 0.0, 1.0);
}

@fragment
fn fragment_main(@builtin(position) position : vec4<f32>) -> @location(0) vec4<f32> {
    return )" + last_function +
                     R"((u32(position.x), position);
}
)";
        made.vertex_entry_point = "vertex_main";
        made.fragment_entry_point = "fragment_main";
        const std::string kOverride = "override kGain";
        std::string without_override = made.wgsl;
        without_override.replace(without_override.find(kOverride), kOverride.size(), "const kGain");
        kest::Source::File file("large.wgsl", without_override);
        const kest::Program program = kest::wgsl::reader::Parse(&file);
        auto spirv = kest::spirv::writer::Generate(program, kest::spirv::writer::Options{});
        EXPECT_EQ(spirv, kest::Success);
        if (spirv == kest::Success) {
            made.spirv = std::move(spirv->spirv);
        }
        made.entry_point = made.wgsl.substr(made.wgsl.rfind("fn main_") + 3);
        made.entry_point = made.entry_point.substr(0, made.entry_point.find('('));
        return made;
    }();
    return shader;
}

struct LargeCase {
    WGPUBackendType backend;
    Creation creation;
    /// The device has a blob cache, which the creations before those that fail fill: theirs load
    /// what they compile to.
    bool caching = false;
    /// Whether it makes large allocations outside the compiler's calls at all: a null compute
    /// pipeline makes its large ones in the compiler's transforms, a null render pipeline none.
    bool allocates = true;
    /// The device dumps each module's WGSL to its log, which the test records.
    bool dumping = false;
};

// Each allocation of kLargeAllocation or more that a creation makes outside the compiler's calls
// (copies of the source, the reflection, the backends' keys, blobs and copies of what they
// compiled), when it fails, fails that creation alone, with the error that the compiler's running
// out of memory gives: a validation error for a module, an internal error for a pipeline, at once
// or as its callback's status. The same device then makes the next module and pipeline.
TEST(CompilerOutOfMemory, EachLargeAllocationOutsideTheCompilerFailsOnlyItsCreation) {
    platform::d3d_standin::CheckedRuntime runtime;
    testing_utils::OneCompilerThread compiler_thread;
    const Shader& shader = LargeShader();
    ASSERT_GE(shader.wgsl.size(), 2 * testing_utils::kLargeAllocation);
    ASSERT_GE(shader.spirv.size() * sizeof(uint32_t), testing_utils::kLargeAllocation);
    const LargeCase kCases[] = {
        {WGPUBackendType_Null, Creation::WgslModule},
        {WGPUBackendType_Null, Creation::SpirvModule},
        {WGPUBackendType_Null, Creation::WgslModule, false, true, true},
        {WGPUBackendType_Null, Creation::Pipeline, false, false},
        {WGPUBackendType_Null, Creation::PipelineAsync, false, false},
        {WGPUBackendType_Null, Creation::RenderPipeline, false, false},
        {WGPUBackendType_D3D12, Creation::WgslModule},
        {WGPUBackendType_D3D12, Creation::Pipeline},
        {WGPUBackendType_D3D12, Creation::PipelineAsync},
        {WGPUBackendType_D3D12, Creation::Pipeline, true},
        {WGPUBackendType_D3D12, Creation::PipelineAsync, true},
        {WGPUBackendType_D3D12, Creation::RenderPipeline},
        {WGPUBackendType_D3D12, Creation::RenderPipelineAsync},
        {WGPUBackendType_Vulkan, Creation::WgslModule},
        {WGPUBackendType_Vulkan, Creation::SpirvModule},
        {WGPUBackendType_Vulkan, Creation::Pipeline},
        {WGPUBackendType_Vulkan, Creation::PipelineAsync},
        {WGPUBackendType_Vulkan, Creation::Pipeline, true},
        {WGPUBackendType_Vulkan, Creation::PipelineAsync, true},
        {WGPUBackendType_Vulkan, Creation::RenderPipeline},
        {WGPUBackendType_Vulkan, Creation::RenderPipelineAsync},
    };
    const Counting counting{.allocations =
                                testing_utils::CountedAllocations::LargeOutsideCompilerCalls};
    for (const LargeCase& c : kCases) {
        SCOPED_TRACE("backend " + std::to_string(c.backend) + ", creation " +
                     std::to_string(static_cast<int>(c.creation)) +
                     (c.caching ? ", with a blob cache" : "") +
                     (c.dumping ? ", dumping the WGSL" : ""));
        MallocCache cache;
        // On Vulkan, the validation layer checks what the driver is given.
        BackendDevice device(
            c.backend, kSmallStack, c.backend == WGPUBackendType_Vulkan,
            c.dumping ? std::vector<const char*>{"dump_shaders"} : std::vector<const char*>{},
            c.caching ? &cache : nullptr);
        ASSERT_NE(device.device, nullptr);
        // The dumps are counted, not copied: the test's own allocations must not fail.
        size_t dumps = 0;
        if (c.dumping) {
            wgpuDeviceSetLoggingCallback(
                device.device,
                [](WGPULoggingType, const char* message, void* userdata) {
                    if (std::strncmp(message, "// Dumped WGSL:", 15) == 0) {
                        ++*static_cast<size_t*>(userdata);
                    }
                },
                &dumps);
        }
        ExpectTheNextModuleAndPipeline(device);

        RunCreation(device, c.creation, shader, counting, FailingAllocation::kNone);
        const CountedCreation counted =
            RunCreation(device, c.creation, shader, counting, FailingAllocation::kNone);
        ASSERT_TRUE(counted.outcome.made);
        for (const RecordedError& error : counted.outcome.errors) {
            ADD_FAILURE() << error.message;
        }
        if (!c.allocates) {
            EXPECT_EQ(counted.counted, 0u);
            continue;
        }
        ASSERT_GT(counted.counted, 0u);
        if (c.caching) {
            EXPECT_GT(cache.Stores(), 0u);
        }
        if (c.dumping) {
            EXPECT_GT(dumps, 0u);
        }
        const bool module = MakesAModule(c.creation);
        const WGPUErrorType type = module ? WGPUErrorType_Validation : WGPUErrorType_Internal;
        const std::string expected = module ? kShaderModuleOutOfMemory : kPipelineOutOfMemory;
        uint64_t failures = 0;
        for (uint64_t index = 0; index < counted.counted; ++index) {
            SCOPED_TRACE("allocation " + std::to_string(index) + " of " +
                         std::to_string(counted.counted));
            const CountedCreation run = RunCreation(device, c.creation, shader, counting, index);
            const Outcome& outcome = run.outcome;
            if (!run.failed) {
                EXPECT_TRUE(outcome.made);
            } else if (run.failed_without_throwing && outcome.made && outcome.errors.empty()) {
                // A caller that asked not to be thrown at went on without the memory.
            } else {
                ++failures;
                EXPECT_FALSE(outcome.made);
                ASSERT_EQ(outcome.errors.size(), 1u);
                EXPECT_EQ(outcome.errors[0].type, type);
                EXPECT_EQ(FirstLine(outcome.errors[0].message), expected)
                    << outcome.errors[0].message;
                if (IsAsynchronous(c.creation)) {
                    EXPECT_EQ(outcome.status, WGPUCreatePipelineAsyncStatus_InternalError);
                }
            }
            ExpectTheNextModuleAndPipeline(device);
        }
        std::printf("backend %d, creation %d%s: %llu large allocations, %llu failed\n",
                    static_cast<int>(c.backend), static_cast<int>(c.creation),
                    c.caching ? " (cached)" : (c.dumping ? " (dumped)" : ""),
                    static_cast<unsigned long long>(counted.counted),
                    static_cast<unsigned long long>(failures));
        EXPECT_GT(failures, 0u);
    }
}

// --- The compiler's state after a failure --------------------------------------------------------

/// The words as text, to compare as the other outputs are.
std::string WordsText(const std::vector<uint32_t>& words) {
    std::string text;
    for (uint32_t word : words) {
        text += std::to_string(word) + " ";
    }
    return text;
}

/// The WGSL of the program, or its diagnostics when it is not valid.
std::string Printed(const kest::Program& program) {
    if (!program.IsValid()) {
        return program.Diagnostics().Str();
    }
    auto printed = kest::wgsl::writer::Generate(program);
    return printed == kest::Success ? printed->wgsl : printed.Failure().reason.Str();
}

// A shader of more of what the transforms and writers rewrite than the one above: workgroup
// memory to zero, an atomic, a texture, a matrix, a switch in a loop, a private variable.
constexpr char kRicherShader[] = R"(
struct Particle {
  position : vec4f,
  velocity : vec4f,
}
struct Params {
  scale : f32,
  count : u32,
  turn : mat3x3f,
}
@group(0) @binding(0) var<uniform> params : Params;
@group(0) @binding(1) var<storage, read_write> particles : array<Particle>;
@group(0) @binding(2) var<storage, read_write> counter : atomic<u32>;
@group(0) @binding(3) var image : texture_2d<f32>;
var<workgroup> tile : array<vec4f, 64>;
var<private> seed : u32 = 7u;

fn random() -> f32 {
  seed = seed * 1664525u + 1013904223u;
  return f32(seed >> 8u) / 16777216.0;
}

@compute @workgroup_size(64)
fn main(@builtin(global_invocation_id) id : vec3u, @builtin(local_invocation_index) local : u32) {
  let i = id.x % params.count;
  tile[local] = particles[i].position + textureLoad(image, vec2i(i32(local), 0), 0);
  workgroupBarrier();
  var sum = vec4f();
  for (var k = 0u; k < 64u; k++) {
    switch (k & 3u) {
      case 0u: {
        sum += tile[k];
      }
      case 1u, 2u: {
        sum -= tile[k] * 0.5;
      }
      default: {
        sum = max(sum, tile[k]);
      }
    }
  }
  let turned = params.turn * sum.xyz;
  particles[i].velocity = vec4f(turned * params.scale, random());
  atomicAdd(&counter, select(0u, 1u, length(turned) > 1.0));
}
)";

/// The most allocations of one stage that the next test fails, evenly spread: a stage's run on
/// this thread takes about a millisecond.
constexpr uint64_t kMostFailedPerStage = 48;

// A stage of the compiler that fails anywhere, called on this thread as the runtime's calls call
// it, throws std::bad_alloc and leaves what it keeps for the thread (its text streams, its pool of
// IR blocks, its watches of internal errors) as the next compile needs them: the next run of each
// stage writes what a run before any failure wrote. An allocation of the form that does not throw
// fails without changing what the stage writes.
TEST(CompilerOutOfMemory, TheNextCompileOnTheThreadWritesTheSame) {
    kest::Source::File file("shader.wgsl", kRicherShader);
    const kest::Program program = kest::wgsl::reader::Parse(&file);
    ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();
    // The reader reads what the writer wrote.
    auto spirv = kest::spirv::writer::Generate(program, {});
    ASSERT_EQ(spirv, kest::Success);
    const std::vector<uint32_t> words = spirv->spirv;
    kest::spirv::writer::Options on_the_ir;
    on_the_ir.use_kest_ir = true;
    const struct {
        const char* name;
        std::function<std::string()> run;
        /// As Case::in_spirv_tools.
        bool in_spirv_tools = false;
    } kStages[] = {
        {"the parser and the resolver", [&] { return Printed(kest::wgsl::reader::Parse(&file)); }},
        {"the WGSL printer, which cache keys hold", [&] { return Printed(program); }},
        {"the HLSL writer",
         [&] {
             auto hlsl = kest::hlsl::writer::Generate(program, {});
             return hlsl == kest::Success ? hlsl->hlsl : hlsl.Failure().reason.Str();
         }},
        {"the SPIR-V writer",
         [&] {
             auto spirv = kest::spirv::writer::Generate(program, {});
             return spirv == kest::Success ? WordsText(spirv->spirv) : spirv.Failure().reason.Str();
         }},
        {"the SPIR-V writer on the IR",
         [&] {
             auto spirv = kest::spirv::writer::Generate(program, on_the_ir);
             return spirv == kest::Success ? WordsText(spirv->spirv) : spirv.Failure().reason.Str();
         }},
        {"the SPIR-V reader", [&] { return Printed(kest::spirv::reader::Read(words, {})); }, true},
    };
    for (const auto& stage : kStages) {
        SCOPED_TRACE(stage.name);
        const std::string written = stage.run();
        uint64_t allocations = 0;
        {
            FailingAllocation counting(FailingAllocation::kNone);
            EXPECT_EQ(stage.run(), written);
            allocations = counting.Counted();
        }
        const uint64_t step = (allocations + kMostFailedPerStage - 1) / kMostFailedPerStage;
        for (uint64_t index = 0; index < allocations; index += step) {
            SCOPED_TRACE(index);
            const size_t origins_in_use = kest::ast::NodeOrigins::InUse();
            std::string failed;
            bool threw = false;
            uint64_t counted = 0;
            bool failed_allocation = false;
            bool failed_without_throwing = false;
            {
                FailingAllocation failing(index);
                if (stage.in_spirv_tools) {
                    failing.LeaveLeaksUnreported();
                }
                try {
                    failed = stage.run();
                } catch (const std::bad_alloc&) {
                    threw = true;
                }
                counted = failing.Counted();
                failed_allocation = failing.Failed();
                failed_without_throwing = failing.FailedWithoutThrowing();
            }
            // A run may allocate a little less than the first: the thread keeps freed blocks.
            EXPECT_TRUE(failed_allocation || index >= counted);
            // The syntax trees' origins, which the process shares, are all given back.
            EXPECT_EQ(kest::ast::NodeOrigins::InUse(), origins_in_use);
            EXPECT_EQ(threw, failed_allocation && !failed_without_throwing);
            if (!threw) {
                EXPECT_EQ(failed, written);
            }
            EXPECT_EQ(stage.run(), written);
        }
    }
}

// --- Failures under a limit of the address space -------------------------------------------------

/// The dense module of the benchmarks, a quarter of it in SPIR-V (the writer writes no override,
/// so that module has a constant in its place; reading SPIR-V takes more than writing it), and the
/// entry point of each backend's pipeline: on Vulkan the one that calls the first 64 functions,
/// which the driver compiles in seconds, elsewhere the one that calls them all.
struct DenseShaders {
    std::string wgsl;
    std::vector<uint32_t> spirv;
    std::string whole_entry_point;
    std::string vulkan_entry_point = "main_63";
};

DenseShaders MakeDenseShaders(testing_utils::ChildChecks& checks) {
    DenseShaders made;
    made.wgsl = kest::bench::GenerateDenseModule();
    made.whole_entry_point = made.wgsl.substr(made.wgsl.rfind("fn main_") + 3);
    made.whole_entry_point = made.whole_entry_point.substr(0, made.whole_entry_point.find('('));
    std::string quarter = kest::bench::GenerateDenseModule(kest::bench::kDenseModuleLines / 4);
    const std::string kOverride = "override kGain";
    quarter.replace(quarter.find(kOverride), kOverride.size(), "const kGain");
    kest::Source::File file("dense.wgsl", quarter);
    const kest::Program program = kest::wgsl::reader::Parse(&file);
    auto spirv = kest::spirv::writer::Generate(program, kest::spirv::writer::Options{});
    checks.Expect(spirv == kest::Success, "the dense module's SPIR-V");
    if (spirv == kest::Success) {
        made.spirv = std::move(spirv->spirv);
    }
    return made;
}

/// The next module and pipeline of an application, made without an error.
void ExpectTheNextModuleAndPipeline(testing_utils::ChildChecks& checks,
                                    BackendDevice& device,
                                    const std::string& after) {
    WGPUShaderModule module = testing_utils::CreateShaderModule(device.device, kNextShader);
    WGPUComputePipeline pipeline = CreatePipeline(device.device, module);
    checks.Expect(!reinterpret_cast<ComputePipelineBase*>(pipeline)->IsError(),
                  "after " + after + ": the next pipeline is an error");
    for (const RecordedError& error : TakeErrors(device)) {
        checks.Expect(false, "after " + after + ": " + error.message);
    }
    wgpuComputePipelineRelease(pipeline);
    wgpuShaderModuleRelease(module);
    checks.Expect(device.recorder.lost.empty(), "after " + after + ": the device is lost");
}

// Marks the processes that CompilerOutOfMemoryDeathTest.UnderAddressSpaceLimits starts.
constexpr char kAddressSpaceChild[] = "VORN_TEST_ADDRESS_SPACE_CHILD";

// The child's part of CompilerOutOfMemoryDeathTest.UnderAddressSpaceLimits: on its backend, once
// the device has made a first module and pipeline, each creation of the dense module (in WGSL and
// in SPIR-V) and of its pipeline (at once and asynchronously) runs under a limit of the address
// space of the headroom above what the process has mapped. Each is made, or fails with the error
// of running out of memory; the same device then makes the next module and pipeline.
TEST(CompilerOutOfMemory, UnderAnAddressSpaceLimitChild) {
    if (std::getenv(kAddressSpaceChild) == nullptr) {
        GTEST_SKIP() << "run by CompilerOutOfMemoryDeathTest.UnderAddressSpaceLimits";
    }
    testing_utils::SayBacktracesOfCrashes();
    const auto backend = static_cast<WGPUBackendType>(
        std::stoi(testing_utils::ArgumentValue(testing_utils::kBackendArgument)));
    const std::optional<size_t> headroom = testing_utils::ChildHeadroom();
    platform::d3d_standin::ScopedRuntime runtime;
    testing_utils::ChildChecks checks;
    const DenseShaders dense = MakeDenseShaders(checks);
    BackendDevice device(backend, size_t{8} << 20, backend == WGPUBackendType_Vulkan);
    checks.Expect(device.device != nullptr, "no device");
    if (device.device == nullptr) {
        checks.Exit();
    }
    ExpectTheNextModuleAndPipeline(checks, device, "the start");
    const size_t mapped = kest::test::MappedBytes();

    const auto create_module = [&](const char* creation,
                                   const std::function<WGPUShaderModule()>& create) {
        Outcome outcome = testing_utils::CreateUnderTheLimit(creation, headroom, [&] {
            Outcome made;
            WGPUShaderModule module = create();
            made.made = !reinterpret_cast<ShaderModuleBase*>(module)->IsError();
            wgpuShaderModuleRelease(module);
            return made;
        });
        checks.ExpectMadeOrOutOfMemory(outcome.made, TakeErrors(device), WGPUErrorType_Validation,
                                       {kOutOfMemory, kShaderModuleOutOfMemory}, creation);
        ExpectTheNextModuleAndPipeline(checks, device, creation);
    };
    create_module("the dense module", [&] {
        return testing_utils::CreateShaderModule(device.device, dense.wgsl.c_str());
    });
    create_module("the dense module in SPIR-V", [&] {
        return testing_utils::CreateSpirvShaderModule(device.device, dense.spirv);
    });

    WGPUShaderModule module = testing_utils::CreateShaderModule(device.device, dense.wgsl.c_str());
    const std::string& entry_point =
        backend == WGPUBackendType_Vulkan ? dense.vulkan_entry_point : dense.whole_entry_point;
    for (const bool asynchronous : {false, true}) {
        const char* creation = asynchronous ? "the pipeline, asynchronous" : "the pipeline";
        Outcome outcome = testing_utils::CreateUnderTheLimit(creation, headroom, [&] {
            Outcome made;
            WGPUComputePipeline pipeline =
                asynchronous
                    ? CreatePipelineAsync(device.device, module, &made, entry_point.c_str())
                    : CreatePipeline(device.device, module, entry_point.c_str());
            made.made =
                pipeline != nullptr && !reinterpret_cast<ComputePipelineBase*>(pipeline)->IsError();
            if (pipeline != nullptr) {
                wgpuComputePipelineRelease(pipeline);
            }
            return made;
        });
        for (const RecordedError& error : TakeErrors(device)) {
            outcome.errors.push_back(error);
        }
        checks.ExpectMadeOrOutOfMemory(
            outcome.made, outcome.errors, WGPUErrorType_Internal,
            {kOutOfMemory, kPipelineOutOfMemory, kFxcOutOfMemory, kDxcOutOfMemory}, creation);
        if (asynchronous && !outcome.made) {
            checks.Expect(outcome.status == WGPUCreatePipelineAsyncStatus_InternalError,
                          std::string(creation) + ": status " + std::to_string(outcome.status));
        }
        ExpectTheNextModuleAndPipeline(checks, device, creation);
    }
    wgpuShaderModuleRelease(module);
    if (!headroom.has_value()) {
        testing_utils::SayNeed(mapped);
    }
    checks.Exit();
}

// Outside the sanitizers, which map their own memory and end the process when a mapping fails,
// memory runs out for real: on each backend, under 21 limits of the address space of a child
// process, from the device's own size to what the dense module's creations need, each creation
// is made or fails with the error of running out of memory, and the same device then makes the
// next module and pipeline. Lavapipe itself may end inside the driver, or still be compiling at
// the child's deadline, under such a limit: those levels are reported apart, with the child's
// backtrace, and not counted.
TEST(CompilerOutOfMemoryDeathTest, UnderAddressSpaceLimits) {
    if (KEST_ADDRESS_SANITIZER || KEST_THREAD_SANITIZER) {
        GTEST_SKIP() << "the sanitizer's own mappings fail under the limit";
    }
    for (const WGPUBackendType backend :
         {WGPUBackendType_Null, WGPUBackendType_D3D12, WGPUBackendType_Vulkan}) {
        testing_utils::ExpectEveryLevelDecided(
            "backend " + std::to_string(backend), backend == WGPUBackendType_Vulkan, 4,
            [backend](const std::string& headroom) {
                // Run again from its start, the child has little memory free in its heap.
                return platform::InStackLimitedChild(
                    {"--gtest_filter=CompilerOutOfMemory.UnderAnAddressSpaceLimitChild",
                     testing_utils::kBackendArgument + std::to_string(backend),
                     testing_utils::kHeadroomArgument + headroom},
                    kAddressSpaceChild, size_t{8} << 20);
            });
    }
}

}  // namespace
}  // namespace vorn::native
