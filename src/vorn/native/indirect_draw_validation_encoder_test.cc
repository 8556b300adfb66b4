// Tests of the checks of indirect draws through the C functions on the null backend: the compute
// passes recorded ahead of a render pass, the batch records they upload, and the draws pointed at
// the checked parameters, for draws of the pass and of the bundles it executes.

#include <cstdint>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vorn/native/bind_group.h"
#include "vorn/native/device.h"
#include "vorn/native/encoder_test_utils.h"
#include "vorn/native/indirect_draw_metadata.h"
#include "vorn/native/internal_pipeline_store.h"
#include "vorn/native/limits.h"

namespace vorn::native {
namespace {

using ::testing::ElementsAre;
using testing_utils::CommandTypes;
using testing_utils::EncoderTest;
using testing_utils::FromAPI;
using testing_utils::ReadCommands;
using testing_utils::RecordedCommand;
using testing_utils::WordAt;

// Records passes through the C functions, finishes the encoder and reads the command list back,
// then compares it by position with what the checks should add. A check pass takes six records, so
// the render pass after it starts at record 6 and its first draw follows the state commands. The
// fixtures share one pipeline, target and indirect buffer, and derived ones change only the
// device's features or toggles. The last fixture needs no device: it drives an IndirectDrawTracker
// directly with small limits.
constexpr char kShader[] = R"(
@vertex fn vs() -> @builtin(position) vec4f { return vec4f(); }
@fragment fn fs() -> @location(0) vec4f { return vec4f(); }
)";

// Flags of the batch records.
constexpr uint32_t kIndexedDraw = 2;
// The flags are separate bits and are combined with or: a checked indexed batch carries 2 | 4 = 6.
constexpr uint32_t kValidationEnabled = 4;
constexpr uint32_t kIndirectFirstInstanceEnabled = 8;

// The commands of one validation pass with one batch.
const std::vector<Command> kOneCheckPass = {Command::WriteBuffer,        Command::BeginComputePass,
                                            Command::SetComputePipeline, Command::SetBindGroup,
                                            Command::Dispatch,           Command::EndComputePass};

// Joins the parts in order, so that an expected list can name kOneCheckPass once for each check
// instead of spelling out its six commands.
std::vector<Command> Concatenate(std::vector<std::vector<Command>> parts) {
    std::vector<Command> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

class IndirectDrawValidationTest : public EncoderTest {
  protected:
    // Both lists go on to the base fixture, which lets a derived fixture pick a feature or a
    // toggle and keep the same resources.
    explicit IndirectDrawValidationTest(std::vector<WGPUFeatureName> features = {},
                                        std::vector<const char*> toggles = {})
        : EncoderTest(std::move(features), std::move(toggles)) {
        pipeline = RenderPipeline(kShader);
        target = View(Texture(WGPUTextureFormat_RGBA8Unorm, WGPUTextureUsage_RenderAttachment));
        // Large enough for the highest offset used here, 4096, plus the 16 or 20 bytes of a draw's
        // parameters.
        indirect = Buffer(8192, WGPUBufferUsage_Indirect, "indirect");
        // An EXPECT, since the fatal ASSERT macros return from the function and cannot be used in
        // a constructor.
        EXPECT_EQ(Error(), "");
    }

    // Sets the pipeline as well, so every pass begun here has two records, BeginRenderPass and
    // SetRenderPipeline, ahead of what the test adds. The record positions in the tests count on
    // that.
    WGPURenderPassEncoder ReadyPass(WGPUCommandEncoder encoder) {
        WGPURenderPassEncoder pass = RenderPass(encoder, target);
        wgpuRenderPassEncoderSetPipeline(pass, pipeline);
        return pass;
    }

    // The buffer that receives the checked parameters. It is looked up at each call, and the tests
    // ask for it only after Finish, once the checks have been recorded.
    BufferBase* Output() const {
        return reinterpret_cast<DeviceBase*>(device)
            ->GetInternalPipelineStore()
            ->scratchIndirectStorage.GetBuffer();
    }
    // The buffer that the batch records are uploaded to, looked up in the same way as Output.
    BufferBase* BatchData() const {
        return reinterpret_cast<DeviceBase*>(device)
            ->GetInternalPipelineStore()
            ->scratchStorage.GetBuffer();
    }

    WGPURenderPipeline pipeline;
    WGPUTextureView target;
    WGPUBuffer indirect;
};

// A direct draw alone must leave the tracker empty, so neither an upload nor a compute pass may
// appear ahead of the render pass.
TEST_F(IndirectDrawValidationTest, APassWithoutIndirectDrawsRecordsNoCheck) {
    WGPUCommandEncoder encoder = Encoder();
    WGPURenderPassEncoder pass = ReadyPass(encoder);
    wgpuRenderPassEncoderDraw(pass, 3, 1, 0, 0);
    wgpuRenderPassEncoderEnd(pass);
    WGPUCommandBuffer commands = Finish(encoder);
    ASSERT_EQ(Error(), "");
    EXPECT_THAT(CommandTypes(ReadCommands(commands)),
                ElementsAre(Command::BeginRenderPass, Command::SetRenderPipeline, Command::Draw,
                            Command::EndRenderPass));
}

TEST_F(IndirectDrawValidationTest, DrawsOfOneBufferFormOneBatch) {
    WGPUCommandEncoder encoder = Encoder();
    WGPURenderPassEncoder pass = ReadyPass(encoder);
    wgpuRenderPassEncoderDrawIndirect(pass, indirect, 0);
    // Same buffer, same kind of draw and offsets 4096 bytes apart, which is within the range of
    // the device's limits, so both draws belong in one batch.
    wgpuRenderPassEncoderDrawIndirect(pass, indirect, 4096);
    wgpuRenderPassEncoderEnd(pass);
    WGPUCommandBuffer commands = Finish(encoder);
    ASSERT_EQ(Error(), "");
    std::vector<RecordedCommand> records = ReadCommands(commands);
    // An ASSERT, because the checks below index into the records: 0 to 5 are the check pass, 6 and
    // 7 open the render pass, and 8 and 9 are the draws.
    ASSERT_EQ(
        CommandTypes(records),
        Concatenate({kOneCheckPass,
                     {Command::BeginRenderPass, Command::SetRenderPipeline, Command::DrawIndirect,
                      Command::DrawIndirect, Command::EndRenderPass}}));

    // The batch record: no index buffer, two draws, validation on, then the offsets in words
    // from the start of the input binding.
    const RecordedCommand& write = records[0];
    EXPECT_EQ(write.buffer, BatchData());
    EXPECT_EQ(write.offset, 0u);
    // A 16-byte header and one 4-byte offset for each of the two draws: 16 + 2 * 4 = 24.
    ASSERT_EQ(write.size, 24u);
    EXPECT_EQ(WordAt(write.data, 0), 0u);
    EXPECT_EQ(WordAt(write.data, 4), 0u);
    EXPECT_EQ(WordAt(write.data, 8), 2u);
    EXPECT_EQ(WordAt(write.data, 12), kValidationEnabled);
    EXPECT_EQ(WordAt(write.data, 16), 0u);
    // Byte offset 4096 counted in 4-byte words: 4096 / 4 = 1024.
    EXPECT_EQ(WordAt(write.data, 20), 1024u);

    EXPECT_EQ(records[2].object, reinterpret_cast<DeviceBase*>(device)
                                     ->GetInternalPipelineStore()
                                     ->renderValidationPipeline.Get());
    // Binding 0 is the batch record, binding 1 the caller's parameters and binding 2 the checked
    // ones.
    const auto* group = static_cast<const BindGroupBase*>(records[3].object);
    BufferBinding batch = group->GetBindingAsBufferBinding(0);
    BufferBinding input = group->GetBindingAsBufferBinding(1);
    BufferBinding output = group->GetBindingAsBufferBinding(2);
    EXPECT_EQ(batch.buffer, BatchData());
    EXPECT_EQ(batch.offset, 0u);
    EXPECT_EQ(batch.size, 24u);
    EXPECT_EQ(input.buffer, FromAPI(indirect));
    EXPECT_EQ(input.offset, 0u);
    // The binding ends right after the last draw's parameters, which are four words or 16 bytes,
    // and not at the end of the 8192-byte buffer.
    EXPECT_EQ(input.size, 4096u + 16u);
    EXPECT_EQ(output.buffer, Output());
    EXPECT_EQ(output.offset, 0u);
    // Two checked records of 16 bytes each.
    EXPECT_EQ(output.size, 32u);
    // One workgroup covers 64 draws, so two draws need a single one.
    EXPECT_EQ(records[4].x, 1u);

    // Each draw reads its own checked record.
    EXPECT_EQ(records[8].buffer, Output());
    // The output records are packed in entry order, so the draws point at 0 and 16 although their
    // inputs were 4096 bytes apart.
    EXPECT_EQ(records[8].offset, 0u);
    EXPECT_EQ(records[9].buffer, Output());
    EXPECT_EQ(records[9].offset, 16u);

    // The render pass reads the checked records as indirect parameters.
    const auto& passes =
        reinterpret_cast<CommandBufferBase*>(commands)->GetResourceUsages().renderPasses;
    // Only the render pass is counted here; the compute pass of the check is not in this list.
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_THAT(passes[0].buffers, ::testing::Contains(Output()));
    Submit(commands);
    EXPECT_EQ(Error(), "");
}

TEST_F(IndirectDrawValidationTest, AnInputBindingStartsAtAnAlignedOffset) {
    WGPUCommandEncoder encoder = Encoder();
    WGPURenderPassEncoder pass = ReadyPass(encoder);
    // 300 is a valid indirect offset, being a multiple of 4, but not a valid start for a storage
    // binding.
    wgpuRenderPassEncoderDrawIndirect(pass, indirect, 300);
    wgpuRenderPassEncoderEnd(pass);
    WGPUCommandBuffer commands = Finish(encoder);
    ASSERT_EQ(Error(), "");
    std::vector<RecordedCommand> records = ReadCommands(commands);
    // Six records of the check and four of the render pass: begin, pipeline, draw and end.
    ASSERT_EQ(records.size(), 10u);
    // The word offset counts from the binding's start: (300 - 256) / 4 = 11.
    EXPECT_EQ(WordAt(records[0].data, 16), (300u - 256u) / 4);
    BufferBinding input =
        static_cast<const BindGroupBase*>(records[3].object)->GetBindingAsBufferBinding(1);
    EXPECT_EQ(input.offset, 256u);
    // The bytes skipped ahead of the draw stay bound: 44 of them and 16 of parameters make 60.
    EXPECT_EQ(input.size, 300u + 16u - 256u);
}

TEST_F(IndirectDrawValidationTest, IndexedDrawsCarryTheIndexBufferSize) {
    // A uint16 index buffer of 7 bytes holds 3 whole indices; a uint32 one 1.
    WGPUBuffer index = Buffer(8, WGPUBufferUsage_Index);
    struct Case {
        WGPUIndexFormat format;
        uint64_t size;
        uint32_t elements;
    };
    // The first two cases differ only in format, which shows that the count comes from the index
    // size; the third has no partial index to drop.
    for (const Case& c : {Case{WGPUIndexFormat_Uint16, 7, 3}, Case{WGPUIndexFormat_Uint32, 7, 1},
                          Case{WGPUIndexFormat_Uint32, 8, 2}}) {
        SCOPED_TRACE(c.size);
        WGPUCommandEncoder encoder = Encoder();
        WGPURenderPassEncoder pass = ReadyPass(encoder);
        wgpuRenderPassEncoderSetIndexBuffer(pass, index, c.format, 0, c.size);
        wgpuRenderPassEncoderDrawIndexedIndirect(pass, indirect, 20);
        wgpuRenderPassEncoderDrawIndexedIndirect(pass, indirect, 40);
        wgpuRenderPassEncoderEnd(pass);
        WGPUCommandBuffer commands = Finish(encoder);
        ASSERT_EQ(Error(), "");
        std::vector<RecordedCommand> records = ReadCommands(commands);
        // The index buffer adds a record: six for the check, then begin, pipeline, index buffer,
        // two draws and end.
        ASSERT_EQ(records.size(), 12u);
        EXPECT_EQ(WordAt(records[0].data, 0), c.elements);
        EXPECT_EQ(WordAt(records[0].data, 4), 0u);
        EXPECT_EQ(WordAt(records[0].data, 12), kValidationEnabled | kIndexedDraw);
        // Words again: 20 / 4 = 5, and 40 / 4 = 10 for the second draw.
        EXPECT_EQ(WordAt(records[0].data, 16), 5u);
        EXPECT_EQ(WordAt(records[0].data, 20), 10u);
        BufferBinding input =
            static_cast<const BindGroupBase*>(records[3].object)->GetBindingAsBufferBinding(1);
        // The aligned offset at or below 20 is 0, so the word offsets equal those from the
        // buffer's start.
        EXPECT_EQ(input.offset, 0u);
        // The last draw starts at 40 and an indexed draw has 20 bytes of parameters.
        EXPECT_EQ(input.size, 60u);
        EXPECT_EQ(records[9].type, Command::DrawIndexedIndirect);
        EXPECT_EQ(records[9].buffer, Output());
        EXPECT_EQ(records[9].offset, 0u);
        // Checked indexed records are 20 bytes apart, not 16 as for non-indexed draws.
        EXPECT_EQ(records[10].offset, 20u);
        Submit(commands);
        EXPECT_EQ(Error(), "");
    }
}

// Non-indexed and indexed draws on one buffer are checked in two passes, whose output records
// follow each other at aligned offsets.
TEST_F(IndirectDrawValidationTest, EachDrawTypeHasItsPass) {
    WGPUBuffer index = Buffer(64, WGPUBufferUsage_Index);
    WGPUCommandEncoder encoder = Encoder();
    WGPURenderPassEncoder pass = ReadyPass(encoder);
    wgpuRenderPassEncoderSetIndexBuffer(pass, index, WGPUIndexFormat_Uint32, 0, 64);
    // The indexed draw is recorded first on purpose: the check passes follow the order of the
    // tracker's keys, while the render pass keeps the recording order.
    wgpuRenderPassEncoderDrawIndexedIndirect(pass, indirect, 0);
    wgpuRenderPassEncoderDrawIndirect(pass, indirect, 0);
    wgpuRenderPassEncoderEnd(pass);
    WGPUCommandBuffer commands = Finish(encoder);
    ASSERT_EQ(Error(), "");
    std::vector<RecordedCommand> records = ReadCommands(commands);
    ASSERT_EQ(CommandTypes(records),
              Concatenate(
                  {kOneCheckPass,
                   kOneCheckPass,
                   {Command::BeginRenderPass, Command::SetRenderPipeline, Command::SetIndexBuffer,
                    Command::DrawIndexedIndirect, Command::DrawIndirect, Command::EndRenderPass}}));
    // The non-indexed key comes first.
    EXPECT_EQ(WordAt(records[0].data, 12), kValidationEnabled);
    EXPECT_EQ(WordAt(records[6].data, 12), kValidationEnabled | kIndexedDraw);
    // 64 bytes of uint32 indices are 16 elements.
    EXPECT_EQ(WordAt(records[6].data, 0), 16u);
    // The non-indexed record fills bytes 0 to 15 of the output, and the next batch's output starts
    // at the next aligned offset, 256. Record 15 is the indexed draw, since the render pass begins
    // at record 12.
    EXPECT_EQ(records[15].offset, 256u);
    EXPECT_EQ(records[16].offset, 0u);
}

// One draw more than a workgroup covers, so the dispatch count has to round up.
TEST_F(IndirectDrawValidationTest, SixtyFiveDrawsNeedTwoWorkgroups) {
    WGPUCommandEncoder encoder = Encoder();
    WGPURenderPassEncoder pass = ReadyPass(encoder);
    for (uint64_t i = 0; i < 65; ++i) {
        // Offsets 16 apart pack the parameters without gaps; the last draw's start at 1024, well
        // inside one batch's range.
        wgpuRenderPassEncoderDrawIndirect(pass, indirect, i * 16);
    }
    wgpuRenderPassEncoderEnd(pass);
    WGPUCommandBuffer commands = Finish(encoder);
    ASSERT_EQ(Error(), "");
    std::vector<RecordedCommand> records = ReadCommands(commands);
    ASSERT_EQ(records.size(), 6u + 3u + 65u);
    EXPECT_EQ(records[4].x, 2u);
    EXPECT_EQ(WordAt(records[0].data, 8), 65u);
    // The header and 65 offsets: 16 + 260 = 276 bytes.
    EXPECT_EQ(records[0].size, 16u + 65u * 4u);
    // The draws start at record 8, so this is the last one, and its checked record is at 64 * 16 =
    // 1024.
    EXPECT_EQ(records[8 + 64].offset, 64u * 16u);
}

TEST_F(IndirectDrawValidationTest, IndirectDrawOffsetsAreChecked) {
    // 20 bytes hold exactly one indexed draw at offset 0, or one non-indexed draw at offset 0 or
    // 4, since 4 + 16 = 20.
    WGPUBuffer small = Buffer(20, WGPUBufferUsage_Indirect, "small");
    WGPUBuffer index = Buffer(64, WGPUBufferUsage_Index);
    struct Case {
        bool indexed;
        uint64_t offset;
        const char* expected;
    };
    for (const Case& c : {
             // Each kind has its highest valid offset and the next multiple of 4, which fails. The
             // last case is 2^64 - 4: adding 20 to it wraps to 16, which is below the size of 20,
             // so a check that compares the sum would let it pass.
             Case{false, 4, ""},
             Case{false, 8,
                  "Indirect offset (8) is out of bounds of indirect buffer [Buffer \"small\"] size "
                  "(20)."},
             Case{false, 2, "Indirect offset (2) is not a multiple of 4."},
             Case{true, 0, ""},
             Case{true, 4,
                  "Indirect offset (4) is out of bounds of indirect buffer [Buffer \"small\"] size "
                  "(20)."},
             Case{true, ~uint64_t{3},
                  "Indirect offset (18446744073709551612) is out of bounds of indirect buffer "
                  "[Buffer \"small\"] size (20)."},
         }) {
        SCOPED_TRACE(c.offset);
        WGPUCommandEncoder encoder = Encoder();
        WGPURenderPassEncoder pass = ReadyPass(encoder);
        if (c.indexed) {
            // The indexed draw gets a valid index buffer, so that its offset is the only thing
            // that can fail.
            wgpuRenderPassEncoderSetIndexBuffer(pass, index, WGPUIndexFormat_Uint32, 0, 64);
            wgpuRenderPassEncoderDrawIndexedIndirect(pass, small, c.offset);
        } else {
            wgpuRenderPassEncoderDrawIndirect(pass, small, c.offset);
        }
        wgpuRenderPassEncoderEnd(pass);
        // The draw calls return nothing, so the message is collected when the encoder is finished
        // and submitted.
        EXPECT_EQ(FinishAndSubmitError(encoder), c.expected);
    }
}

// A bundle's draws are checked in every pass that executes it; each pass draws from a copy of
// the bundle's records, so that one pass's checked offsets never replace another's.
TEST_F(IndirectDrawValidationTest, ABundleInTwoPassesKeepsEachPassesParameters) {
    WGPUTextureFormat format = WGPUTextureFormat_RGBA8Unorm;
    WGPURenderBundleEncoderDescriptor bundle_descriptor = {};
    // The format and the sample count have to match the pass's target, or the bundle could not be
    // executed in it.
    bundle_descriptor.colorFormatCount = 1;
    bundle_descriptor.colorFormats = &format;
    bundle_descriptor.sampleCount = 1;
    WGPURenderBundleEncoder bundle_encoder =
        wgpuDeviceCreateRenderBundleEncoder(device, &bundle_descriptor);
    wgpuRenderBundleEncoderSetPipeline(bundle_encoder, pipeline);
    wgpuRenderBundleEncoderDrawIndirect(bundle_encoder, indirect, 64);
    WGPURenderBundle bundle = wgpuRenderBundleEncoderFinish(bundle_encoder, nullptr);
    wgpuRenderBundleEncoderRelease(bundle_encoder);
    ReleaseLater([bundle] { wgpuRenderBundleRelease(bundle); });
    ASSERT_EQ(Error(), "");

    WGPUCommandEncoder encoder = Encoder();
    // The first pass has a draw of its own ahead of the bundle's, so the bundle's draw gets the
    // second output record; in the second pass it gets the first.
    WGPURenderPassEncoder first = ReadyPass(encoder);
    wgpuRenderPassEncoderDrawIndirect(first, indirect, 0);
    wgpuRenderPassEncoderExecuteBundles(first, 1, &bundle);
    wgpuRenderPassEncoderEnd(first);
    // This pass sets no pipeline of its own, as the bundle brings one; its list below therefore
    // lacks SetRenderPipeline.
    WGPURenderPassEncoder second = RenderPass(encoder, target);
    wgpuRenderPassEncoderExecuteBundles(second, 1, &bundle);
    // Executed twice, its draws are checked once.
    wgpuRenderPassEncoderExecuteBundles(second, 1, &bundle);
    wgpuRenderPassEncoderEnd(second);
    WGPUCommandBuffer commands = Finish(encoder);
    ASSERT_EQ(Error(), "");
    std::vector<RecordedCommand> records = ReadCommands(commands);
    // The positions used below follow from this list: the first pass executes the bundle at record
    // 9, the second check starts at 11, and the second pass executes at 18 and 19.
    ASSERT_EQ(CommandTypes(records),
              Concatenate({kOneCheckPass,
                           {Command::BeginRenderPass, Command::SetRenderPipeline,
                            Command::DrawIndirect, Command::ExecuteBundles, Command::EndRenderPass},
                           kOneCheckPass,
                           {Command::BeginRenderPass, Command::ExecuteBundles,
                            Command::ExecuteBundles, Command::EndRenderPass}}));
    // The pass's own draw and the bundle's share the buffer and the kind, so the bundle's draw
    // joins the existing batch.
    EXPECT_EQ(WordAt(records[0].data, 8), 2u);
    // One draw, although the bundle is executed twice, because MergeBundle takes a bundle only
    // once.
    EXPECT_EQ(WordAt(records[11].data, 8), 1u);

    // Reads the commands of the bundle that an ExecuteBundles record names and gives back the last
    // one, its draw.
    auto bundle_draw = [](const RecordedCommand& execute) {
        auto* copy =
            const_cast<RenderBundleBase*>(static_cast<const RenderBundleBase*>(execute.object));
        std::vector<RecordedCommand> inner = ReadCommands(copy->GetCommands());
        EXPECT_EQ(inner.size(), 2u);
        // Calling back() on an empty vector is undefined, so a plain Draw stands in, which then
        // fails the type check on the first pass's draw.
        return inner.empty() ? RecordedCommand{Command::Draw} : inner.back();
    };
    RecordedCommand in_first = bundle_draw(records[9]);
    RecordedCommand in_second = bundle_draw(records[18]);
    EXPECT_EQ(in_first.type, Command::DrawIndirect);
    EXPECT_EQ(in_first.buffer, Output());
    // Second in its batch, after the pass's own draw, so one 16-byte record further on.
    EXPECT_EQ(in_first.offset, 16u);
    EXPECT_EQ(in_second.buffer, Output());
    EXPECT_EQ(in_second.offset, 0u);
    // Both executions of the second pass draw the same checked copy.
    EXPECT_EQ(records[18].object, records[19].object);
    // Separate copies are what lets the two passes hold offsets 16 and 0 for the same bundle draw.
    EXPECT_NE(records[9].object, records[18].object);
    // The bundle itself is left as recorded.
    EXPECT_EQ(ReadCommands(bundle).back().buffer, nullptr);
    Submit(commands);
    EXPECT_EQ(Error(), "");
}

// The same resources on a device that has the IndirectFirstInstance feature.
class IndirectFirstInstanceValidationTest : public IndirectDrawValidationTest {
  protected:
    IndirectFirstInstanceValidationTest()
        : IndirectDrawValidationTest({WGPUFeatureName_IndirectFirstInstance}) {}
};

TEST_F(IndirectFirstInstanceValidationTest, TheFeatureLetsFirstInstancesThrough) {
    WGPUCommandEncoder encoder = Encoder();
    WGPURenderPassEncoder pass = ReadyPass(encoder);
    wgpuRenderPassEncoderDrawIndirect(pass, indirect, 0);
    wgpuRenderPassEncoderEnd(pass);
    WGPUCommandBuffer commands = Finish(encoder);
    ASSERT_EQ(Error(), "");
    // The feature adds its bit to the usual one, 4 | 8 = 12; without it the other tests expect 4
    // alone.
    EXPECT_EQ(WordAt(ReadCommands(commands)[0].data, 12),
              kValidationEnabled | kIndirectFirstInstanceEnabled);
}

// The same resources on a device with the skip_validation toggle.
class SkippedValidationIndirectDrawTest : public IndirectDrawValidationTest {
  protected:
    SkippedValidationIndirectDrawTest() : IndirectDrawValidationTest({}, {"skip_validation"}) {}
};

TEST_F(SkippedValidationIndirectDrawTest, DrawsKeepTheCallersBuffer) {
    WGPUCommandEncoder encoder = Encoder();
    WGPURenderPassEncoder pass = ReadyPass(encoder);
    wgpuRenderPassEncoderDrawIndirect(pass, indirect, 32);
    wgpuRenderPassEncoderEnd(pass);
    WGPUCommandBuffer commands = Finish(encoder);
    ASSERT_EQ(Error(), "");
    std::vector<RecordedCommand> records = ReadCommands(commands);
    // Only begin, pipeline, draw and end are left, so no check pass was recorded and the draw is
    // record 2.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[2].buffer, FromAPI(indirect));
    EXPECT_EQ(records[2].offset, 32u);
}

// The batching, with limits small enough to reach the batch bounds.
class IndirectDrawBatchTest : public ::testing::Test {
  protected:
    IndirectDrawBatchTest() {
        // Chosen so that taking off the alignment of 256 and the 20 bytes of one draw leaves a
        // range of exactly 1000. The draw limit becomes (1276 - 16) / 4 = 315, far above what
        // these tests record, so only the range can close a batch.
        limits.v1.maxStorageBufferBindingSize = 256 + 20 + 1000;
        limits.v1.minStorageBufferOffsetAlignment = 256;
        // Left at 0, this would make the draw limit 0, and every draw would open a batch of its
        // own.
        limits.v1.maxComputeWorkgroupsPerDimension = 65535;
    }

    // Keeps the order of the entries, so that a test sees the recording order and not a sorted
    // one.
    static std::vector<uint64_t> Offsets(const IndirectDrawBatch& batch) {
        std::vector<uint64_t> offsets;
        for (const IndirectDrawEntry& entry : batch.entries) {
            offsets.push_back(entry.inputOffset);
        }
        return offsets;
    }

    CombinedLimits limits = {};
};

TEST_F(IndirectDrawBatchTest, OffsetsWithinTheRangeShareABatch) {
    IndirectDrawTracker tracker(limits);
    EXPECT_EQ(tracker.GetMaxBatchOffsetRange(), 1000u);
    // 100 opens a batch, 50 lowers its minimum and 200 raises its maximum. 1100 - 50 = 1050 is
    // over the range and opens the second batch; 1051 - 50 = 1001 is over it by one and lowers the
    // second batch's minimum instead.
    for (uint64_t offset :
         {uint64_t{100}, uint64_t{50}, uint64_t{200}, uint64_t{1100}, uint64_t{1051}}) {
        // Batching looks only at the key and the offset, so a null buffer and a null record are
        // enough here.
        tracker.RecordIndirectDraw(nullptr, offset, false, nullptr);
    }
    ASSERT_EQ(tracker.GetConfigs().size(), 1u);
    const auto& batches = tracker.GetConfigs().begin()->second.GetBatches();
    ASSERT_EQ(batches.size(), 2u);
    // 1100 is more than the range past 50, 1051 too; the second batch takes both.
    EXPECT_THAT(Offsets(batches[0]), ElementsAre(100u, 50u, 200u));
    EXPECT_EQ(batches[0].minOffset, 50u);
    EXPECT_EQ(batches[0].maxOffset, 200u);
    // 1051 comes second although it is lower: it widens the range without being sorted in.
    EXPECT_THAT(Offsets(batches[1]), ElementsAre(1100u, 1051u));
}

TEST_F(IndirectDrawBatchTest, KeysSeparateDrawTypesAndIndexBuffers) {
    IndirectDrawTracker tracker(limits);
    tracker.RecordIndirectDraw(nullptr, 0, false, nullptr);
    tracker.RecordIndexedIndirectDraw(WGPUIndexFormat_Uint16, 7, nullptr, 0, false, nullptr);
    tracker.RecordIndexedIndirectDraw(WGPUIndexFormat_Uint32, 7, nullptr, 0, false, nullptr);
    // 4 / 4 and the 7 / 4 of the draw before both give 1 element, so these two share a key despite
    // their different sizes, and four draws make three groups.
    tracker.RecordIndexedIndirectDraw(WGPUIndexFormat_Uint32, 4, nullptr, 20, false, nullptr);
    std::vector<std::pair<uint64_t, IndirectDrawType>> keys;
    // The map is ordered by buffer, then element count, then the remaining fields; with equal
    // buffers the counts 0, 1 and 3 set the order, not the recording.
    for (const auto& [config, draws] : tracker.GetConfigs()) {
        keys.emplace_back(config.numIndexBufferElements, config.drawType);
    }
    EXPECT_THAT(keys, ElementsAre(std::pair{uint64_t{0}, IndirectDrawType::NonIndexed},
                                  std::pair{uint64_t{1}, IndirectDrawType::Indexed},
                                  std::pair{uint64_t{3}, IndirectDrawType::Indexed}));
}

}  // namespace
}  // namespace vorn::native
