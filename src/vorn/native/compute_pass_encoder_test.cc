// Tests of compute pass encoders through the C functions on the null backend: dispatches and
// their messages, the internal dispatch that checks the counts of indirect dispatches, and the
// synchronization scope of each dispatch.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vorn/native/bind_group.h"
#include "vorn/native/device.h"
#include "vorn/native/encoder_test_utils.h"
#include "vorn/native/internal_pipeline_store.h"
#include "vorn/native/null/device_null.h"

namespace vorn::native {
namespace {

using ::testing::ElementsAre;
using testing_utils::CommandTypes;
using testing_utils::EncoderTest;
using testing_utils::FromAPI;
using testing_utils::ReadCommands;
using testing_utils::RecordedCommand;

// One storage buffer at group 0 and one uniform buffer at group 1.
constexpr char kShader[] = R"(
@group(0) @binding(0) var<storage, read_write> data : array<u32>;
@group(1) @binding(0) var<uniform> scale : u32;
@compute @workgroup_size(1) fn main() { data[0] = scale; }
)";

// Sets up one valid compute pipeline with matching bind groups, so that a test changes a single
// thing and an error it sees comes from that change. Tests record a pass, end it and finish the
// encoder, since errors made while recording are read after the finish. What they then compare is
// either the error text or the list of recorded commands.
class ComputePassTest : public EncoderTest {
  protected:
    // The toggles are passed on to the base fixture, which lets a derived fixture run the same
    // setup on a device with different toggles.
    explicit ComputePassTest(std::vector<const char*> toggles = {}) : EncoderTest({}, toggles) {
        pipeline = ComputePipeline(kShader, "main", "p");
        storage = Buffer(64, WGPUBufferUsage_Storage, "storage");
        uniform = Buffer(16, WGPUBufferUsage_Uniform, "uniform");
        // The layouts of both groups are taken from the pipeline, so the pipeline has to be
        // created before the groups, and the buffers before the groups that bind them.
        group0 = BufferBindGroup(ComputeLayout(pipeline, 0), {storage}, "g0");
        group1 = BufferBindGroup(ComputeLayout(pipeline, 1), {uniform}, "g1");
        // The buffer has the indirect usage alone. At 1024 bytes it leaves room for the 12 bytes
        // of counts at the offsets 0 and 260 that the tests use.
        indirect = Buffer(1024, WGPUBufferUsage_Indirect, "indirect");
        // A setup that fails is reported here, not as a puzzling result in the body of a test.
        EXPECT_EQ(Error(), "");
    }

    /// A pass with the pipeline and both groups set.
    WGPUComputePassEncoder ReadyPass(WGPUCommandEncoder encoder) {
        // The begin of the pass, the pipeline and the two groups fill the record indexes 0 to 3,
        // which is why tests look for the command they add at index 4.
        WGPUComputePassEncoder pass = ComputePass(encoder);
        wgpuComputePassEncoderSetPipeline(pass, pipeline);
        wgpuComputePassEncoderSetBindGroup(pass, 0, group0, 0, nullptr);
        wgpuComputePassEncoderSetBindGroup(pass, 1, group1, 0, nullptr);
        return pass;
    }

    WGPUComputePipeline pipeline;
    WGPUBuffer storage;
    WGPUBuffer uniform;
    WGPUBindGroup group0;
    WGPUBindGroup group1;
    WGPUBuffer indirect;
};

// Each case records into an encoder of its own, because an encoding error makes the whole encoder
// invalid and would carry over to the next case.
TEST_F(ComputePassTest, DispatchCountsAreCheckedAgainstTheLimit) {
    struct Case {
        uint32_t x, y, z;
        const char* expected;
    };
    // The second case exceeds the limit in X and in Y, but the message names X alone: the counts
    // are checked in the order X, Y, Z and the first failure ends the check.
    for (const Case& c : {
             // The limit holds for each dimension by itself. The product of these counts is about
             // 2.8e14, far past 32 bits, so a check of the total would refuse this case.
             Case{65535, 65535, 65535, ""},
             Case{65536, 70000, 1,
                  "Dispatch workgroup count X (65536) exceeds max compute workgroups per "
                  "dimension (65535)."},
             Case{1, 65536, 1,
                  "Dispatch workgroup count Y (65536) exceeds max compute workgroups per "
                  "dimension (65535)."},
             Case{1, 1, 65536,
                  "Dispatch workgroup count Z (65536) exceeds max compute workgroups per "
                  "dimension (65535)."},
         }) {
        SCOPED_TRACE(c.x);
        WGPUCommandEncoder encoder = Encoder();
        WGPUComputePassEncoder pass = ReadyPass(encoder);
        wgpuComputePassEncoderDispatchWorkgroups(pass, c.x, c.y, c.z);
        wgpuComputePassEncoderEnd(pass);
        EXPECT_EQ(FinishAndSubmitError(encoder), c.expected);
    }
}

TEST_F(ComputePassTest, ADispatchOfNothingWarnsOnceAndIsRecorded) {
    // The two rounds use separate encoders, so the single warning expected below shows that
    // repeats are dropped across encoders and not just within one.
    for (int i = 0; i < 2; ++i) {
        WGPUCommandEncoder encoder = Encoder();
        WGPUComputePassEncoder pass = ReadyPass(encoder);
        wgpuComputePassEncoderDispatchWorkgroups(pass, 0, 1, 1);
        wgpuComputePassEncoderEnd(pass);
        WGPUCommandBuffer commands = Finish(encoder);
        EXPECT_EQ(Error(), "");
        std::vector<RecordedCommand> records = ReadCommands(commands);
        // An assertion that stops the test, since the next lines index into the list and a shorter
        // one would be read out of bounds.
        ASSERT_EQ(records.size(), 6u);
        EXPECT_EQ(records[4].type, Command::Dispatch);
        // The zero arrives in the command unchanged: the dispatch is neither dropped nor raised to
        // one workgroup.
        EXPECT_EQ(records[4].x, 0u);
    }
    EXPECT_THAT(Warnings(), ElementsAre("Calling [ComputePassEncoder].DispatchWorkgroups with a "
                                        "workgroup count of 0 is unusual."));
}

TEST_F(ComputePassTest, ADispatchNeedsItsPipelineAndGroups) {
    WGPUCommandEncoder encoder = Encoder("enc");
    WGPUComputePassEncoder pass = ComputePass(encoder);
    wgpuComputePassEncoderSetPipeline(pass, pipeline);
    // Group 1 is left unset although the shader reads `scale` from it, so the pipeline's needs are
    // only partly met when the dispatch comes.
    wgpuComputePassEncoderSetBindGroup(pass, 0, group0, 0, nullptr);
    wgpuComputePassEncoderDispatchWorkgroups(pass, 1, 1, 1);
    wgpuComputePassEncoderEnd(pass);
    Finish(encoder);
    std::string error = FullError();
    // The text begins with the reason and continues with context lines. One of them repeats the
    // call with its arguments, so the message still points at the dispatch although it is read
    // after the finish.
    EXPECT_THAT(error, ::testing::StartsWith("No bind group set at group index 1."));
    EXPECT_THAT(error,
                ::testing::HasSubstr(
                    " - While encoding [ComputePassEncoder].DispatchWorkgroups(1, 1, 1).\n"));
}

TEST_F(ComputePassTest, IndirectOffsetsMustBeAlignedAndInTheBuffer) {
    WGPUBuffer small = Buffer(16, WGPUBufferUsage_Indirect, "small");
    // Used at offset 0, which is aligned and in range, so the missing usage is the only thing that
    // can fail.
    WGPUBuffer not_indirect = Buffer(16, WGPUBufferUsage_Storage, "plain");
    struct Case {
        WGPUBuffer buffer;
        uint64_t offset;
        const char* expected;
    };
    // A dispatch reads three 32-bit counts, 12 bytes. In 16 bytes, offset 4 ends exactly at 4 + 12
    // = 16 and passes, while 8 would end at 20. Offset 2 would fit, so only its alignment fails.
    // The last offset of `small` is 2^64 - 4, a multiple of 4; adding 12 wraps around to 8, so a
    // check that simply adds would let it through.
    for (const Case& c : {
             Case{small, 4, ""},
             Case{small, 2, "Indirect offset (2) is not a multiple of 4."},
             Case{small, 8,
                  "Indirect offset (8) and dispatch size (12) exceeds the indirect buffer size "
                  "(16)."},
             Case{small, 16,
                  "Indirect offset (16) and dispatch size (12) exceeds the indirect buffer size "
                  "(16)."},
             Case{small, ~uint64_t{3},
                  "Indirect offset (18446744073709551612) and dispatch size (12) exceeds the "
                  "indirect buffer size (16)."},
             Case{not_indirect, 0,
                  "[Buffer \"plain\"] usage (BufferUsage::Storage) doesn't include "
                  "BufferUsage::Indirect."},
         }) {
        SCOPED_TRACE(c.offset);
        WGPUCommandEncoder encoder = Encoder();
        WGPUComputePassEncoder pass = ReadyPass(encoder);
        wgpuComputePassEncoderDispatchWorkgroupsIndirect(pass, c.buffer, c.offset);
        wgpuComputePassEncoderEnd(pass);
        EXPECT_EQ(FinishAndSubmitError(encoder), c.expected);
    }
}

// The counts are copied (and checked) into an internal buffer by a dispatch of the device's own,
// after which the caller's pipeline and groups are set again.
TEST_F(ComputePassTest, AnIndirectDispatchReadsCheckedCounts) {
    WGPUCommandEncoder encoder = Encoder();
    WGPUComputePassEncoder pass = ReadyPass(encoder);
    // 260 is a multiple of 4 but not of 256, so the internal binding has to start below it and the
    // shader has to be told where the counts begin.
    wgpuComputePassEncoderDispatchWorkgroupsIndirect(pass, indirect, 260);
    wgpuComputePassEncoderEnd(pass);
    WGPUCommandBuffer commands = Finish(encoder);
    ASSERT_EQ(Error(), "");
    std::vector<RecordedCommand> records = ReadCommands(commands);
    // Records 1 to 3 are the caller's state, 4 to 6 the internal check, and 7 to 9 the caller's
    // state once more. Without that last part the indirect dispatch at index 10 would run with the
    // internal pipeline.
    ASSERT_THAT(
        CommandTypes(records),
        ElementsAre(Command::BeginComputePass, Command::SetComputePipeline, Command::SetBindGroup,
                    Command::SetBindGroup, Command::SetComputePipeline, Command::SetBindGroup,
                    Command::Dispatch, Command::SetComputePipeline, Command::SetBindGroup,
                    Command::SetBindGroup, Command::DispatchIndirect, Command::EndComputePass));

    // The `this->` is needed: a plain `device` in this initializer would name the new local
    // variable and not the fixture's handle.
    auto* device = reinterpret_cast<DeviceBase*>(this->device);
    // The store belongs to the device, so its pipeline and scratch buffer can be compared by
    // pointer with what the encoder recorded.
    InternalPipelineStore* store = device->GetInternalPipelineStore();
    EXPECT_EQ(records[4].object, store->dispatchIndirectValidationPipeline.Get());
    // The internal group takes slot 0, where the caller's `group0` was, so at least that slot has
    // to be set back afterwards.
    EXPECT_EQ(records[5].index, 0u);
    EXPECT_EQ(records[6].x, 1u);
    EXPECT_EQ(records[6].y, 1u);
    EXPECT_EQ(records[6].z, 1u);
    EXPECT_EQ(records[7].object, reinterpret_cast<void*>(pipeline));
    EXPECT_EQ(records[8].object, reinterpret_cast<void*>(group0));
    EXPECT_EQ(records[9].index, 1u);
    EXPECT_EQ(records[9].object, reinterpret_cast<void*>(group1));
    // The recorded dispatch reads the scratch buffer from its start; the caller's buffer and its
    // offset 260 no longer appear in the command.
    EXPECT_EQ(records[10].buffer, store->scratchIndirectStorage.GetBuffer());
    EXPECT_EQ(records[10].offset, 0u);

    // The caller's buffer is bound from the aligned offset below 260, over the counts.
    const auto* group = static_cast<const BindGroupBase*>(records[5].object);
    // Bindings 0, 1 and 2 of the internal group are the parameters, the caller's counts and the
    // checked counts.
    BufferBinding uniform_binding = group->GetBindingAsBufferBinding(0);
    BufferBinding client = group->GetBindingAsBufferBinding(1);
    BufferBinding validated = group->GetBindingAsBufferBinding(2);
    EXPECT_EQ(client.buffer, FromAPI(indirect));
    EXPECT_EQ(client.offset, 256u);
    // The binding covers the 260 - 256 = 4 bytes before the counts and the 12 bytes of the counts,
    // 16 in all.
    EXPECT_EQ(client.size, 16u);
    EXPECT_EQ(validated.buffer, store->scratchIndirectStorage.GetBuffer());
    EXPECT_EQ(validated.size, 12u);
    // The limit, the offset in words within the binding, validation on, no duplication.
    ASSERT_EQ(uniform_binding.size, 16u);
    // The null backend's bytes can be read directly, and they are already there before the
    // commands are submitted.
    const uint8_t* words = static_cast<null::Buffer*>(uniform_binding.buffer)->GetStorage();
    std::vector<uint8_t> bytes(words, words + 16);
    EXPECT_EQ(testing_utils::WordAt(bytes, 0), 65535u);
    // The offset in words: (260 - 256) / 4 = 1.
    EXPECT_EQ(testing_utils::WordAt(bytes, 4), 1u);
    EXPECT_EQ(testing_utils::WordAt(bytes, 8), 1u);
    EXPECT_EQ(testing_utils::WordAt(bytes, 12), 0u);

    // The internal dispatch and the caller's are two scopes: in the first the caller's buffer is
    // written through the internal storage usage, in the second both buffers are read as
    // indirect.
    const auto& usages =
        reinterpret_cast<CommandBufferBase*>(commands)->GetResourceUsages().computePasses;
    ASSERT_EQ(usages.size(), 1u);
    ASSERT_EQ(usages[0].dispatchUsages.size(), 2u);
    const SyncScopeResourceUsage& check = usages[0].dispatchUsages[0];
    const SyncScopeResourceUsage& dispatch = usages[0].dispatchUsages[1];
    // The two vectors run in parallel, one usage for each buffer. A buffer that is not in the
    // scope gives 0, which matches none of the usages expected below, so its absence fails the
    // test.
    auto usage_of = [](const SyncScopeResourceUsage& scope,
                       const BufferBase* buffer) -> WGPUBufferUsageFlags {
        for (size_t i = 0; i < scope.buffers.size(); ++i) {
            if (scope.buffers[i] == buffer) {
                return scope.bufferUsages[i];
            }
        }
        return 0;
    };
    // Both comparisons are exact. Merged into one scope, the caller's buffer would carry the
    // internal storage usage and the indirect usage together, and a writable usage can't share a
    // scope with another one.
    EXPECT_EQ(usage_of(check, FromAPI(indirect)), kInternalStorageUsage);
    EXPECT_EQ(usage_of(dispatch, FromAPI(indirect)), WGPUBufferUsage_Indirect);
    EXPECT_EQ(usage_of(dispatch, store->scratchIndirectStorage.GetBuffer()),
              WGPUBufferUsage_Indirect);
    EXPECT_EQ(usage_of(dispatch, FromAPI(storage)), WGPUBufferUsage_Storage);
    Submit(commands);
    EXPECT_EQ(Error(), "");
}

TEST_F(ComputePassTest, DynamicOffsetsAreSetAgainAfterTheCheck) {
    WGPUBindGroupLayoutEntry entry = {};
    entry.binding = 0;
    entry.visibility = WGPUShaderStage_Compute;
    entry.buffer.type = WGPUBufferBindingType_Uniform;
    // Dynamic offsets need an explicit layout, because a layout derived from the shader never has
    // them.
    entry.buffer.hasDynamicOffset = true;
    WGPUBindGroupLayoutDescriptor layout_descriptor = {};
    layout_descriptor.entryCount = 1;
    layout_descriptor.entries = &entry;
    WGPUBindGroupLayout layout = wgpuDeviceCreateBindGroupLayout(device, &layout_descriptor);
    ReleaseLater([layout] { wgpuBindGroupLayoutRelease(layout); });
    WGPUPipelineLayoutDescriptor pipeline_layout_descriptor = {};
    pipeline_layout_descriptor.bindGroupLayoutCount = 1;
    pipeline_layout_descriptor.bindGroupLayouts = &layout;
    WGPUPipelineLayout pipeline_layout =
        wgpuDeviceCreatePipelineLayout(device, &pipeline_layout_descriptor);
    ReleaseLater([pipeline_layout] { wgpuPipelineLayoutRelease(pipeline_layout); });
    WGPUComputePipelineDescriptor descriptor = {};
    descriptor.layout = pipeline_layout;
    descriptor.compute.module = Shader(R"(
@group(0) @binding(0) var<uniform> scale : u32;
@compute @workgroup_size(1) fn main() { _ = scale; }
)");
    descriptor.compute.entryPoint = "main";
    WGPUComputePipeline dynamic = wgpuDeviceCreateComputePipeline(device, &descriptor);
    ReleaseLater([dynamic] { wgpuComputePipelineRelease(dynamic); });
    WGPUBuffer big = Buffer(1024, WGPUBufferUsage_Uniform);
    WGPUBindGroupEntry binding = {};
    binding.buffer = big;
    // The window is 16 bytes and not the whole buffer: offset 512 then ends at 528 of 1024,
    // whereas a binding of the full size would leave no room for an offset above 0.
    binding.size = 16;
    WGPUBindGroupDescriptor group_descriptor = {};
    group_descriptor.layout = layout;
    group_descriptor.entryCount = 1;
    group_descriptor.entries = &binding;
    WGPUBindGroup group = wgpuDeviceCreateBindGroup(device, &group_descriptor);
    ReleaseLater([group] { wgpuBindGroupRelease(group); });
    ASSERT_EQ(Error(), "");

    WGPUCommandEncoder encoder = Encoder();
    WGPUComputePassEncoder pass = ComputePass(encoder);
    wgpuComputePassEncoderSetPipeline(pass, dynamic);
    const uint32_t offset = 512;
    wgpuComputePassEncoderSetBindGroup(pass, 0, group, 1, &offset);
    wgpuComputePassEncoderDispatchWorkgroupsIndirect(pass, indirect, 0);
    // The pass goes on with the caller's state: a direct dispatch needs nothing set again.
    wgpuComputePassEncoderDispatchWorkgroups(pass, 1, 1, 1);
    wgpuComputePassEncoderEnd(pass);
    WGPUCommandBuffer commands = Finish(encoder);
    ASSERT_EQ(Error(), "");
    std::vector<RecordedCommand> records = ReadCommands(commands);
    // Three records set up the pass, three make the check, two set the pipeline and the group
    // again, and the two dispatches and the end complete the eleven.
    ASSERT_EQ(records.size(), 11u);
    EXPECT_EQ(records[7].type, Command::SetBindGroup);
    EXPECT_EQ(records[7].object, reinterpret_cast<void*>(group));
    // Setting the group again without its offset would make the shader read from byte 0 and not
    // from 512.
    EXPECT_THAT(records[7].dynamicOffsets, ElementsAre(512u));
    EXPECT_EQ(records[8].type, Command::DispatchIndirect);
    EXPECT_EQ(records[9].type, Command::Dispatch);
}

// The same pipeline, groups and buffers on a device with `skip_validation` on, for the paths an
// encoder takes when it doesn't validate.
class SkippedValidationComputePassTest : public ComputePassTest {
  protected:
    SkippedValidationComputePassTest() : ComputePassTest({"skip_validation"}) {}
};

TEST_F(SkippedValidationComputePassTest, AnIndirectDispatchKeepsTheCallersBuffer) {
    WGPUCommandEncoder encoder = Encoder();
    WGPUComputePassEncoder pass = ReadyPass(encoder);
    wgpuComputePassEncoderDispatchWorkgroupsIndirect(pass, indirect, 260);
    wgpuComputePassEncoderEnd(pass);
    WGPUCommandBuffer commands = Finish(encoder);
    ASSERT_EQ(Error(), "");
    std::vector<RecordedCommand> records = ReadCommands(commands);
    // Six records, against twelve for the same calls with validation: there is no internal
    // dispatch, and so nothing to set again.
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[4].type, Command::DispatchIndirect);
    EXPECT_EQ(records[4].buffer, FromAPI(indirect));
    EXPECT_EQ(records[4].offset, 260u);
}

// Without validation, calls that would reach past fixed arrays or state that is not there are
// still refused, with an error rather than a crash.
TEST_F(SkippedValidationComputePassTest, CallsWithoutTheirStateAreRefusedSafely) {
    struct Case {
        const char* name;
        std::function<void(WGPUComputePassEncoder)> call;
        const char* expected;
    };
    // The cases start from an empty pass, not from `ReadyPass`, so each call meets missing state.
    // The pop without a push is the one case that expects no error.
    for (const Case& c : std::vector<Case>{
             {"dispatch without pipeline",
              [](WGPUComputePassEncoder pass) {
                  wgpuComputePassEncoderDispatchWorkgroups(pass, 1, 1, 1);
              },
              "No pipeline set."},
             {"indirect dispatch without pipeline",
              [this](WGPUComputePassEncoder pass) {
                  wgpuComputePassEncoderDispatchWorkgroupsIndirect(pass, indirect, 0);
              },
              "No pipeline set."},
             {"dispatch without groups",
              [this](WGPUComputePassEncoder pass) {
                  // With a pipeline but no groups, both groups are missing and the lower index is
                  // the one reported.
                  wgpuComputePassEncoderSetPipeline(pass, pipeline);
                  wgpuComputePassEncoderDispatchWorkgroups(pass, 1, 1, 1);
              },
              "No bind group set at group index 0."},
             {"group index past the slots",
              [this](WGPUComputePassEncoder pass) {
                  // The maximum in the message is the number of slots: 0 to 3 are accepted and 4
                  // is the first index refused.
                  wgpuComputePassEncoderSetBindGroup(pass, 4, group0, 0, nullptr);
              },
              "Bind group index (4) exceeds the maximum (4)."},
             {"pop below an empty debug group",
              [](WGPUComputePassEncoder pass) { wgpuComputePassEncoderPopDebugGroup(pass); }, ""},
         }) {
        SCOPED_TRACE(c.name);
        WGPUCommandEncoder encoder = Encoder();
        WGPUComputePassEncoder pass = ComputePass(encoder);
        c.call(pass);
        // The pass is ended and the encoder finished even after a refused call, so the test also
        // covers that both still work in that state.
        wgpuComputePassEncoderEnd(pass);
        Finish(encoder);
        EXPECT_EQ(Error(), c.expected);
    }
}

}  // namespace
}  // namespace vorn::native
