// The compiler's calls, on its own stack with their internal errors handed to the device after
// them, and the transform configurations made from pipelines and their layouts: the external
// textures' extra bindings, the vertex-pulling layouts and the override values by numeric id.

#include "vorn/native/kest_utils.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/test/small_stack.h"
#include "vorn/native/compute_pipeline.h"
#include "vorn/native/device.h"
#include "vorn/native/failing_compiler_calls_for_testing.h"
#include "vorn/native/pipeline_layout.h"
#include "vorn/native/render_pipeline.h"
#include "vorn/native/test_utils.h"
#include "vorn/platform/compiler_thread.h"

namespace vorn::native {
namespace {

using kest::ast::transform::VertexFormat;
using kest::ast::transform::VertexStepMode;
using testing_utils::NullDevice;

// Checks how results, running out of memory and internal compiler errors leave RunShaderCompiler,
// and what the three configuration builders make of pipelines and layouts created through the C
// API. Each test makes its own NullDevice, whose `device` handle goes to the API as it is and to
// native code by a cast. A lost device records its message only when callbacks are flushed, so
// tests that expect a loss flush before they read `null.recorder.lost`. The configuration tests
// are tables: each case creates its objects, makes sure that no error came of it, builds the
// configuration and compares it with the expected one.
std::string Describe(const kest::BindingPoint& point) {
    return "{" + std::to_string(point.group) + ", " + std::to_string(point.binding) + "}";
}

// The module comes back as a reference that the caller releases. A compile error does not show in
// the return value, so callers check `null.TakeError()` right after. No length is passed along
// with `code`, which must therefore end in a null character.
WGPUShaderModule CreateModule(const NullDevice& null, const char* code) {
    WGPUShaderModuleWGSLDescriptor wgsl = {};
    wgsl.chain.sType = WGPUSType_ShaderModuleWGSLDescriptor;
    wgsl.code = code;
    WGPUShaderModuleDescriptor descriptor = {};
    // Only the header is linked. Its `sType`, set above, tells the device that a WGSL descriptor
    // surrounds it. Both descriptors live on this stack frame, which is enough for a call that has
    // returned before they go.
    descriptor.nextInChain = &wgsl.chain;
    return wgpuDeviceCreateShaderModule(null.device, &descriptor);
}

// --- Compiler calls ------------------------------------------------------------------------------

DeviceBase* FromAPI(WGPUDevice device) {
    // The handle is the native object's address under the API's opaque type. The cast takes no
    // reference, so the pointer is good only as long as the NullDevice it came from.
    return reinterpret_cast<DeviceBase*>(device);
}

// Takes the non-void path of RunShaderCompiler with three kinds of return value: a plain one,
// which gets wrapped in a ResultOrError, and the two native results, which come back as the calls
// gave them.
TEST(RunShaderCompiler, WhatTheCallsReturnIsTheResult) {
    NullDevice null;
    ResultOrError<int> value = RunShaderCompiler(FromAPI(null.device), [] { return 42; });
    ASSERT_TRUE(value.IsSuccess());
    EXPECT_EQ(value.TakeValue(), 42);
    // The calls here complete and merely return an error. The run itself thus succeeds, and the
    // error arrives as the returned value, with its message unchanged.
    MaybeError failed = RunShaderCompiler(FromAPI(null.device), []() -> MaybeError {
        return VORN_VALIDATION_ERROR("refused by the calls");
    });
    ASSERT_TRUE(failed.IsError());
    EXPECT_EQ(failed.TakeError()->GetMessage(), "refused by the calls");
    // The explicit return type matters: without it the lambda would return a plain string, and
    // this would repeat the wrapping case above instead of passing a ResultOrError through.
    ResultOrError<std::string> text = RunShaderCompiler(
        FromAPI(null.device), []() -> ResultOrError<std::string> { return std::string("made"); });
    ASSERT_TRUE(text.IsSuccess());
    EXPECT_EQ(text.TakeValue(), "made");
}

// From a thread with less stack than the compiler's, the calls run on one of the compiler's
// threads, and calls nested in them with them; from a thread with more, on that thread.
TEST(RunShaderCompiler, TheCallsRunOnAStackOfTheCompilersSizeAtLeast) {
    NullDevice null;
    // The first size is 128 KiB, the second 1 MiB more than the compiler's stack. The extra covers
    // what the thread has already used when RunShaderCompiler measures what is left, so the second
    // thread still qualifies.
    for (const size_t stack_size :
         {size_t{128} << 10, platform::kCompilerStackSize + (size_t{1} << 20)}) {
        SCOPED_TRACE(stack_size);
        std::thread::id caller;
        std::thread::id outer;
        std::thread::id inner;
        size_t left = 0;
        // The body writes to the locals above by reference, and they are read without a lock once
        // this returns.
        kest::test::RunOnSmallStack(
            [&] {
                caller = std::this_thread::get_id();
                EXPECT_TRUE(RunShaderCompiler(FromAPI(null.device), [&] {
                                outer = std::this_thread::get_id();
                                left = platform::StackLeft();
                                // When the outer call has moved to a compiler thread, this one
                                // starts from there, and `inner` shows that it does not move on to
                                // yet another.
                                EXPECT_TRUE(RunShaderCompiler(FromAPI(null.device), [&] {
                                                inner = std::this_thread::get_id();
                                            }).IsSuccess());
                            }).IsSuccess());
            },
            stack_size);
        // With 128 KiB both sides are false, as the calls have moved to another thread; with the
        // larger stack both are true.
        EXPECT_EQ(outer == caller, stack_size > platform::kCompilerStackSize);
        EXPECT_EQ(inner, outer);
        // Measured inside the calls, where the thread's own records and the frames down to here
        // have already taken some of the stack. The bound is lowered by an allowance for that, as
        // the full size can't be left.
        EXPECT_GT(left, platform::kCompilerStackSize - kest::test::kThreadRecordsAtMost);
    }
}

// The device learns of the calls' internal errors once they have returned, on the calling thread,
// and loses itself for the first.
TEST(RunShaderCompiler, InternalErrorsReachTheDeviceAfterTheCalls) {
    NullDevice null;
    DeviceBase* device = FromAPI(null.device);
    bool alive_after_the_errors = false;
    ASSERT_TRUE(RunShaderCompiler(device, [&] {
                    KEST_ICE << "the first fault";
                    KEST_ICE << "the second fault";
                    // Read after both errors were raised but while the calls still run: a device
                    // lost at once by the first error would show here as no longer alive.
                    alive_after_the_errors = device->GetState() == DeviceBase::State::Alive;
                }).IsSuccess());
    EXPECT_TRUE(alive_after_the_errors);
    // The state changes as soon as the errors are handed over, before any flush. Only the callback
    // that tells the application waits for the flush below.
    EXPECT_TRUE(device->IsLost());
    null.Flush();
    // Two errors give one loss: the second finds the device lost already.
    ASSERT_EQ(null.recorder.lost.size(), 1u);
    // Looks for a part of the message, so the test does not depend on what else the message says.
    EXPECT_NE(null.recorder.lost[0].message.find("internal compiler error: the first fault"),
              std::string::npos)
        << null.recorder.lost[0].message;
}

// Calls that run out of memory end there, and the result says so, typed for what they serve; so
// does an internal error that finds no memory to be kept in. Neither loses the device, and the
// thread runs the next calls as usual.
TEST(RunShaderCompiler, RunningOutOfMemoryIsAnErrorOfTheCreationsType) {
    using kest::test::FailingAllocation;
    // Raises an error but returns normally, so without a failing allocation the run counts as a
    // success. That lets the same lambda serve the counting run and the failing ones.
    const auto calls = [] { KEST_ICE << "a fault"; };
    uint64_t allocations = 0;
    {
        NullDevice null;
        // A dry run in which no allocation fails, to learn how many the calls make. The loop below
        // then fails each in turn: a count of 2 gives the indexes 0 and 1. Should the count
        // change, the loop follows.
        testing_utils::FailingCompilerCalls counting(FailingAllocation::kNone);
        ASSERT_TRUE(RunShaderCompiler(FromAPI(null.device), calls).IsSuccess());
        allocations = counting.Counted();
    }
    // With a count of zero the loops below would check nothing and the test would pass emptily.
    ASSERT_GT(allocations, 0u);
    for (const auto& [purpose, type] :
         {std::pair{CompilerCallsFor::ShaderModule, InternalErrorType::Validation},
          std::pair{CompilerCallsFor::Pipeline, InternalErrorType::Internal}}) {
        // The message's, and then the reporter's.
        for (uint64_t index = 0; index < allocations; ++index) {
            SCOPED_TRACE(index);
            NullDevice null;
            // Declared outside the inner scope so that it outlives `failing`. The checks on it,
            // which allocate themselves, then run with allocation back to normal.
            MaybeError result;
            {
                testing_utils::FailingCompilerCalls failing(index);
                result = RunShaderCompiler(FromAPI(null.device), purpose, calls);
                // Proves that the allocation at this index was really reached and refused.
                EXPECT_TRUE(failing.Failed());
            }
            ASSERT_TRUE(result.IsError());
            // Taking the error moves it out of the result, so it is taken once and both its type
            // and its message are read from here.
            std::unique_ptr<ErrorData> error = result.TakeError();
            EXPECT_EQ(error->GetType(), type);
            EXPECT_EQ(error->GetMessage(), "The shader compiler ran out of memory.");
            EXPECT_FALSE(FromAPI(null.device)->IsLost());
            // Runs on the same thread after the failure, to show that no state of the aborted run
            // is left behind that would spoil the next one.
            EXPECT_TRUE(
                RunShaderCompiler(FromAPI(null.device), purpose, [] { return 1; }).IsSuccess());
        }
    }
}

// Without a thread of the compiler's, the calls run only on a thread with as much stack as those
// threads have; otherwise the result says so, and they do not run.
TEST(RunShaderCompiler, WithoutTheCompilersThreadsOnlyOnALargeEnoughStack) {
    NullDevice null;
    platform::CompilerThreads none(0);
    // From here until the reset at the end, use EXPECT and not ASSERT: a failed ASSERT returns
    // from the test at once and would leave the setting pointing to a destroyed object.
    platform::CompilerThreads::SetForTesting(&none);
    for (const size_t stack_size :
         {size_t{128} << 10, platform::kCompilerStackSize + (size_t{1} << 20)}) {
        SCOPED_TRACE(stack_size);
        bool ran = false;
        std::string message;
        kest::test::RunOnSmallStack(
            [&] {
                // Calls that return nothing give a plain MaybeError. Its message is copied out,
                // since the comparisons are made on the test's own thread.
                MaybeError result = RunShaderCompiler(FromAPI(null.device), [&] { ran = true; });
                if (result.IsError()) {
                    message = result.TakeError()->GetMessage();
                }
            },
            stack_size);
        const bool large_enough = stack_size > platform::kCompilerStackSize;
        EXPECT_EQ(ran, large_enough);
        // The amount of stack left varies, so the message is checked in two parts around it. A
        // `rfind` from position 0 can match only at the very start, which makes it a prefix test.
        if (large_enough) {
            EXPECT_EQ(message, "");
        } else {
            // Less than 128 KiB is left of the caller's stack.
            EXPECT_EQ(message.rfind("The shader compiler did not run: none of its threads could "
                                    "start, and this thread has ",
                                    0),
                      0u)
                << message;
            // The shift by 10 turns bytes into KiB, as the message does: 1048576 bytes would read
            // as 1024 KiB.
            EXPECT_NE(message.find(" KiB of stack left, less than the " +
                                   std::to_string(platform::kCompilerStackSize >> 10) +
                                   " KiB those threads have."),
                      std::string::npos)
                << message;
        }
    }
    // Must come before `none` goes out of scope, and lets later tests use the usual threads again.
    platform::CompilerThreads::SetForTesting(nullptr);
    EXPECT_TRUE(null.recorder.lost.empty());
}

// Under a deferral, as a worker thread keeps one, the errors wait for the device's next flush of
// callbacks, which hands them over; the thread that compiled does not lose the device.
TEST(ScopedKestICEDeferral, InternalErrorsWaitForTheDevicesCallbacks) {
    NullDevice null;
    DeviceBase* device = FromAPI(null.device);
    std::thread worker([&] {
        // Ends with the lambda, so by the time `join` returns its destructor has already queued
        // the task that hands the errors over.
        ScopedKestICEDeferral deferral(device);
        EXPECT_TRUE(RunShaderCompiler(device, [] { KEST_ICE << "found on a worker"; }).IsSuccess());
        // A call without a device keeps nothing.
        EXPECT_TRUE(RunShaderCompiler(nullptr, [] { KEST_ICE << "nobody's"; }).IsSuccess());
    });
    worker.join();
    // The deferral is over by now, yet the device is alive: ending it only queues the handover.
    EXPECT_FALSE(device->IsLost());
    // Runs the queued task on this thread, which hands over the error and so loses the device.
    null.Flush();
    EXPECT_TRUE(device->IsLost());
    // The loss queued its callback for the next flush.
    null.Flush();
    ASSERT_EQ(null.recorder.lost.size(), 1u);
    EXPECT_NE(null.recorder.lost[0].message.find("internal compiler error: found on a worker"),
              std::string::npos)
        << null.recorder.lost[0].message;
    // The error raised without a device was dropped, although the deferral on the same thread
    // belongs to a device.
    EXPECT_EQ(null.recorder.lost[0].message.find("nobody's"), std::string::npos);
}

// --- Transform configurations --------------------------------------------------------------------

TEST(ExternalTextureTransformBindings, EachExternalTextureMapsToItsPlane1AndParamsInItsGroup) {
    // Carries nothing but its type, so one object serves all the entries. They point to it, and it
    // must outlive the creation of the layouts.
    const WGPUExternalTextureBindingLayout external_layout = {
        {nullptr, WGPUSType_ExternalTextureBindingLayout}};
    // Every other binding member stays zeroed: the chained struct alone makes the entry an
    // external texture.
    auto external = [&](uint32_t binding) {
        WGPUBindGroupLayoutEntry entry = {};
        entry.binding = binding;
        entry.visibility = WGPUShaderStage_Fragment;
        entry.nextInChain = &external_layout.chain;
        return entry;
    };
    auto uniform = [](uint32_t binding) {
        WGPUBindGroupLayoutEntry entry = {};
        entry.binding = binding;
        entry.visibility = WGPUShaderStage_Fragment;
        entry.buffer.type = WGPUBufferBindingType_Uniform;
        return entry;
    };
    struct Case {
        const char* name;
        // The entries of each bind group layout, group 0 first.
        std::vector<std::vector<WGPUBindGroupLayoutEntry>> groups;
        // "plane 0 -> plane1 X, params Y", in ascending order of the texts.
        std::vector<std::string> expected;
    };
    // In the second case group 0 lists binding 7 before binding 1, so 7 takes 1000 and 1001 and 1
    // takes 1002 and 1003, while the uniform buffer at 2 takes no number. Group 2 starts at 1000
    // again, as the count is per group. In the first case the empty group 0 only moves the texture
    // to group 1.
    const Case cases[] = {
        {"an external texture at binding 0 of group 1",
         {{}, {external(0)}},
         {"{1, 0} -> plane1 {1, 1000}, params {1, 1001}"}},
        // A group's expansions take the numbers from 1000 on in the order of its descriptor.
        {"external textures of two groups among other bindings",
         {{external(7), uniform(2), external(1)}, {uniform(0)}, {external(0)}},
         {"{0, 1} -> plane1 {0, 1002}, params {0, 1003}",
          "{0, 7} -> plane1 {0, 1000}, params {0, 1001}",
          "{2, 0} -> plane1 {2, 1000}, params {2, 1001}"}},
        {"no external texture", {{uniform(0)}, {uniform(3)}}, {}},
        {"no bind group", {}, {}},
    };
    NullDevice null;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<WGPUBindGroupLayout> group_layouts;
        for (const std::vector<WGPUBindGroupLayoutEntry>& entries : c.groups) {
            WGPUBindGroupLayoutDescriptor descriptor = {};
            descriptor.entryCount = entries.size();
            descriptor.entries = entries.data();
            group_layouts.push_back(wgpuDeviceCreateBindGroupLayout(null.device, &descriptor));
        }
        WGPUPipelineLayoutDescriptor descriptor = {};
        descriptor.bindGroupLayoutCount = group_layouts.size();
        descriptor.bindGroupLayouts = group_layouts.data();
        WGPUPipelineLayout layout = wgpuDeviceCreatePipelineLayout(null.device, &descriptor);
        // Stops here if any creation failed, as the cast below needs a valid layout.
        ASSERT_EQ(null.TakeError(), "");

        std::vector<std::string> built;
        for (const auto [plane0, expanded] : BuildExternalTextureTransformBindings(
                 reinterpret_cast<const PipelineLayoutBase*>(layout))) {
            built.push_back(Describe(plane0) + " -> plane1 " + Describe(expanded.plane1) +
                            ", params " + Describe(expanded.params));
        }
        // The order of the map is not relied on. The texts sort by character, so a binding 10
        // would come before a binding 7; expected lists must follow that order.
        std::sort(built.begin(), built.end());
        EXPECT_EQ(built, c.expected);

        wgpuPipelineLayoutRelease(layout);
        for (WGPUBindGroupLayout group_layout : group_layouts) {
            wgpuBindGroupLayoutRelease(group_layout);
        }
    }
}

// Overrides declared with an id are keyed by that id in decimal, the others by their name; an
// override without one takes the smallest id, in declaration order, that no `@id` names.
constexpr char kOverrides[] = R"(
@id(0) override zero : f32 = 1.0;
override first : f32 = 1.0;
@id(1000) override thousand : f32 = 1.0;
override second : i32 = 1;
@id(12) override twelve : u32;
@compute @workgroup_size(1) fn main() {
  _ = zero + first + thousand + f32(second) + f32(twelve);
}
)";

// The ids 0, 12 and 1000 are taken by `@id`, so `first` gets 1 and `second`, declared after it,
// gets 2. The second case sees those two ids for keys given by name.
TEST(SubstituteOverridesTransformConfig, ValuesByTheIdOfTheOverrideEachKeyNames) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, double>> constants;
        // Override id and value, by ascending id.
        std::vector<std::pair<uint16_t, double>> expected;
    };
    // The first case sets only `twelve`, which has no initialiser and so must be given a value.
    // The overrides left at their defaults do not appear in the configuration. The second case
    // sets all five, out of order, so that neither position nor order can stand in for the key.
    const Case cases[] = {
        {"only the uninitialised override", {{"12", 7}}, {{12, 7}}},
        {"keys by name and by decimal id",
         {{"second", -9}, {"1000", 2.5}, {"first", 0.25}, {"12", 4}, {"0", -0.5}},
         {{0, -0.5}, {1, 0.25}, {2, -9}, {12, 4}, {1000, 2.5}}},
    };
    NullDevice null;
    WGPUShaderModule module = CreateModule(null, kOverrides);
    ASSERT_EQ(null.TakeError(), "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<WGPUConstantEntry> constants;
        for (const auto& [key, value] : c.constants) {
            WGPUConstantEntry entry = {};
            entry.key = key;
            // The API passes a double whatever the override's type, and the configuration keeps it
            // so: -9 for the i32 `second` is expected back as it went in.
            entry.value = value;
            constants.push_back(entry);
        }
        WGPUComputePipelineDescriptor descriptor = {};
        descriptor.compute.module = module;
        descriptor.compute.entryPoint = "main";
        descriptor.compute.constantCount = constants.size();
        descriptor.compute.constants = constants.data();
        WGPUComputePipeline pipeline = wgpuDeviceCreateComputePipeline(null.device, &descriptor);
        ASSERT_EQ(null.TakeError(), "");

        // Built while the pipeline is alive, since the stage belongs to it.
        kest::ast::transform::SubstituteOverride::Config config =
            BuildSubstituteOverridesTransformConfig(
                reinterpret_cast<const ComputePipelineBase*>(pipeline)->GetStage(
                    SingleShaderStage::Compute));
        std::vector<std::pair<uint16_t, double>> built;
        for (const auto [id, value] : config.override_values) {
            built.emplace_back(id, value);
        }
        // Ids are unique, so sorting the pairs orders them by id alone, whatever order the map
        // gave.
        std::sort(built.begin(), built.end());
        EXPECT_EQ(built, c.expected);
        wgpuComputePipelineRelease(pipeline);
    }
    wgpuShaderModuleRelease(module);
}

// The locations 0, 2, 5 and 7 leave gaps, so an index can't pass for a location. A pipeline must
// feed every input of its vertex stage, hence each case that uses `vs` supplies all four.
// `vs_plain` has no inputs and serves the case without buffers.
constexpr char kShader[] = R"(
@vertex fn vs(@location(0) position : vec4f,
              @location(2) index : vec2u,
              @location(5) packed : vec4f,
              @location(7) weight : f32) -> @builtin(position) vec4f {
  return position + packed * weight + vec4f(f32(index.x));
}
@vertex fn vs_plain() -> @builtin(position) vec4f { return vec4f(); }
@fragment fn fs() -> @location(0) vec4f { return vec4f(); }
)";

// Expected results use the compiler's enums and the input in Slot uses the API's, so a wrong
// translation between the two shows as a mismatch.
struct Attribute {
    VertexFormat format;
    uint32_t offset;
    uint32_t location;
};
// The stride has 32 bits here but 64 in Slot, as in the API: building the configuration narrows
// it.
struct Layout {
    uint32_t stride;
    VertexStepMode step_mode;
    std::vector<Attribute> attributes;
};
// The attributes are in the API's own struct, so that the pipeline descriptor can point straight
// at them.
struct Slot {
    uint64_t stride;
    WGPUVertexStepMode step_mode;
    std::vector<WGPUVertexAttribute> attributes;
};
// `expected` has one entry for each of `slots`, unused ones included, as the position is the slot
// number.
struct Case {
    const char* name;
    const char* vertex_entry;
    std::vector<Slot> slots;
    uint32_t pulling_group;
    std::vector<Layout> expected;
};

TEST(VertexPullingTransformConfig, OneLayoutPerBufferWithItsAttributesByLocation) {
    NullDevice null;
    WGPUShaderModule module = CreateModule(null, kShader);
    ASSERT_EQ(null.TakeError(), "");

    // In the second case the descriptor gives locations 7, 2, 5, 0 at offsets 28, 4, 8, 12; sorted
    // by location the offsets become 12, 4, 8, 28, each staying with its attribute. In the third,
    // slot 1 is unused but remains as an empty layout with stride 0 and vertex stepping. Dropping
    // it would shift slots 2 and 3 down by one.
    const Case cases[] = {
        {"no vertex buffers", "vs_plain", {}, 4, {}},
        {"a slot's attributes in ascending location, whatever order the descriptor gives",
         "vs",
         {{32,
           WGPUVertexStepMode_Vertex,
           {{WGPUVertexFormat_Float32, 28, 7},
            // Format value 1, the first real format, is the compiler's first one, 0.
            {WGPUVertexFormat_Uint8x2, 4, 2},
            {WGPUVertexFormat_Unorm10_10_10_2, 8, 5},
            {WGPUVertexFormat_Float32x4, 12, 0}}}},
         1,
         {{32,
           VertexStepMode::kVertex,
           {{VertexFormat::kFloat32x4, 12, 0},
            {VertexFormat::kUint8x2, 4, 2},
            {VertexFormat::kUnorm10_10_10_2, 8, 5},
            {VertexFormat::kFloat32, 28, 7}}}}},
        {"an unused slot keeps an empty layout; attributes go to their own slots",
         "vs",
         {{16, WGPUVertexStepMode_Instance, {{WGPUVertexFormat_Float32x4, 0, 0}}},
          {0, WGPUVertexStepMode_VertexBufferNotUsed, {}},
          {0, WGPUVertexStepMode_Vertex, {{WGPUVertexFormat_Uint8x2, 2, 2}}},
          {12,
           WGPUVertexStepMode_Instance,
           {{WGPUVertexFormat_Float32, 8, 7}, {WGPUVertexFormat_Unorm10_10_10_2, 0, 5}}}},
         3,
         {{16, VertexStepMode::kInstance, {{VertexFormat::kFloat32x4, 0, 0}}},
          {0, VertexStepMode::kVertex, {}},
          {0, VertexStepMode::kVertex, {{VertexFormat::kUint8x2, 2, 2}}},
          {12,
           VertexStepMode::kInstance,
           {{VertexFormat::kUnorm10_10_10_2, 0, 5}, {VertexFormat::kFloat32, 8, 7}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<WGPUVertexBufferLayout> buffers;
        // By reference on purpose: the layouts point to the slot's attributes until the pipeline
        // is created, and those of a copy would be gone by the next turn.
        for (const Slot& slot : c.slots) {
            WGPUVertexBufferLayout buffer = {};
            buffer.arrayStride = slot.stride;
            buffer.stepMode = slot.step_mode;
            buffer.attributeCount = slot.attributes.size();
            buffer.attributes = slot.attributes.data();
            buffers.push_back(buffer);
        }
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
        descriptor.vertex.entryPoint = c.vertex_entry;
        descriptor.vertex.bufferCount = buffers.size();
        descriptor.vertex.buffers = buffers.data();
        descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
        descriptor.primitive.frontFace = WGPUFrontFace_CCW;
        descriptor.primitive.cullMode = WGPUCullMode_None;
        // The descriptor starts zeroed, and 0 is no valid sample count. A mask left at zero would
        // cover no sample.
        descriptor.multisample.count = 1;
        descriptor.multisample.mask = 0xFFFFFFFF;
        descriptor.fragment = &fragment;
        WGPURenderPipeline pipeline = wgpuDeviceCreateRenderPipeline(null.device, &descriptor);
        ASSERT_EQ(null.TakeError(), "");

        kest::ast::transform::VertexPulling::Config config = BuildVertexPullingTransformConfig(
            *reinterpret_cast<const RenderPipelineBase*>(pipeline), c.pulling_group);
        EXPECT_EQ(config.pulling_group, c.pulling_group);
        // Fatal, because the loop indexes the built layouts by the expected count; the same holds
        // for the attributes of each slot.
        ASSERT_EQ(config.buffer_layouts.size(), c.expected.size());
        for (size_t slot = 0; slot < c.expected.size(); ++slot) {
            SCOPED_TRACE(slot);
            const kest::ast::transform::VertexBufferLayout& built = config.buffer_layouts[slot];
            const Layout& expected = c.expected[slot];
            EXPECT_EQ(built.array_stride, expected.stride);
            EXPECT_EQ(built.step_mode, expected.step_mode);
            ASSERT_EQ(built.attributes.size(), expected.attributes.size());
            for (size_t i = 0; i < expected.attributes.size(); ++i) {
                EXPECT_EQ(built.attributes[i].format, expected.attributes[i].format) << i;
                EXPECT_EQ(built.attributes[i].offset, expected.attributes[i].offset) << i;
                EXPECT_EQ(built.attributes[i].shader_location, expected.attributes[i].location)
                    << i;
            }
        }
        wgpuRenderPipelineRelease(pipeline);
    }
    // The module is shared by all cases, so it goes only after the last pipeline.
    wgpuShaderModuleRelease(module);
}

}  // namespace
}  // namespace vorn::native
