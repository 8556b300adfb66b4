// Tests of command buffer recording on lavapipe: buffer copies, clears and writes, compute passes
// with their barriers and descriptor sets, debug labels, queries and timestamps.

#include "vorn/native/vulkan/command_buffer_vk.h"

#include <cstdint>
#include <numeric>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/vulkan/vulkan_gpu_test.h"
#include "vorn/utils/binding_init.h"

namespace vorn::native::vulkan {
namespace {

using testing::VulkanGpuTest;

std::vector<uint32_t> Iota(size_t count, uint32_t first) {
    std::vector<uint32_t> values(count);
    std::iota(values.begin(), values.end(), first);
    return values;
}

class CommandBufferTest : public VulkanGpuTest {};

TEST_F(CommandBufferTest, CopiesClearsAndWritesOfBuffers) {
    // 64 words: copied from another buffer at 8..24, cleared at 32..40, written at 48..52; the
    // rest keeps its data.
    std::vector<uint32_t> expected = Iota(64, 1000);
    wgpu::Buffer target = MakeStorage(expected);
    wgpu::Buffer source = MakeStorage(Iota(32, 5000));

    std::vector<uint32_t> written = {7, 8, 9, 10};
    wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
    encoder.CopyBufferToBuffer(source, 4 * 4, target, 8 * 4, 16 * 4);
    encoder.ClearBuffer(target, 32 * 4, 8 * 4);
    encoder.WriteBuffer(target, 48 * 4, reinterpret_cast<const uint8_t*>(written.data()),
                        written.size() * 4);
    // Zero-sized operations record nothing.
    encoder.CopyBufferToBuffer(source, 0, target, 0, 0);
    encoder.ClearBuffer(target, 0, 0);
    wgpu::CommandBuffer commands = encoder.Finish();
    queue.Submit(1, &commands);

    for (uint32_t i = 0; i < 16; ++i) {
        expected[8 + i] = 5004 + i;
    }
    for (uint32_t i = 32; i < 40; ++i) {
        expected[i] = 0;
    }
    for (uint32_t i = 0; i < 4; ++i) {
        expected[48 + i] = written[i];
    }
    EXPECT_EQ(Read<uint32_t>(target, 0, 64), expected);
}

TEST_F(CommandBufferTest, NeverWrittenBuffersReadAsZero) {
    // A copy from a buffer that was never written, and a partial copy into one: both see zeros
    // where nothing was written.
    wgpu::Buffer fresh = MakeBuffer(256, wgpu::BufferUsage::CopySrc | wgpu::BufferUsage::Storage);
    EXPECT_EQ(Read<uint32_t>(fresh, 0, 64), std::vector<uint32_t>(64, 0));

    wgpu::Buffer partial = MakeBuffer(64, wgpu::BufferUsage::CopySrc | wgpu::BufferUsage::CopyDst);
    wgpu::Buffer source = MakeStorage(Iota(4, 1));
    wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
    encoder.CopyBufferToBuffer(source, 0, partial, 16, 16);
    wgpu::CommandBuffer commands = encoder.Finish();
    queue.Submit(1, &commands);
    std::vector<uint32_t> expected(16, 0);
    expected[4] = 1;
    expected[5] = 2;
    expected[6] = 3;
    expected[7] = 4;
    EXPECT_EQ(Read<uint32_t>(partial, 0, 16), expected);
}

TEST_F(CommandBufferTest, AZeroSizedClearLeavesTheBufferUninitialised) {
    wgpu::Buffer buffer = MakeBuffer(64, wgpu::BufferUsage::CopySrc | wgpu::BufferUsage::CopyDst);
    uint64_t clears = vulkan_device->GetLazyClearCount();
    wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
    encoder.ClearBuffer(buffer, 0, 0);
    wgpu::CommandBuffer commands = encoder.Finish();
    queue.Submit(1, &commands);
    EXPECT_EQ(vulkan_device->GetLazyClearCount(), clears);
    // The first real use still clears it.
    EXPECT_EQ(Read<uint32_t>(buffer, 0, 16), std::vector<uint32_t>(16, 0));
    EXPECT_EQ(vulkan_device->GetLazyClearCount(), clears + 1);
}

TEST_F(CommandBufferTest, DispatchesSeeEachOthersWrites) {
    // The second dispatch reads what the first wrote, and a copy reads the second's result: the
    // barriers between them are what the validation layer's hazard tracking checks.
    wgpu::Buffer data = MakeStorage(Iota(16, 0));
    wgpu::ComputePipeline doubling = MakeComputePipeline(R"(
        @group(0) @binding(0) var<storage, read_write> data : array<u32, 16>;
        @compute @workgroup_size(1) fn main() {
            for (var i = 0u; i < 16u; i++) {
                data[i] = data[i] * 2u + 1u;
            }
        })");
    wgpu::BindGroup group =
        utils::MakeBindGroup(device, doubling.GetBindGroupLayout(0), {{0, data, 0, 64}});
    wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
    wgpu::ComputePassEncoder pass = encoder.BeginComputePass();
    pass.SetPipeline(doubling);
    pass.SetBindGroup(0, group, 0, nullptr);
    pass.DispatchWorkgroups(1);
    pass.DispatchWorkgroups(1);
    pass.End();
    // A second pass in the same command buffer, and a copy after it.
    pass = encoder.BeginComputePass();
    pass.SetPipeline(doubling);
    pass.SetBindGroup(0, group, 0, nullptr);
    pass.DispatchWorkgroups(1);
    pass.End();
    wgpu::CommandBuffer commands = encoder.Finish();
    queue.Submit(1, &commands);

    std::vector<uint32_t> expected = Iota(16, 0);
    for (uint32_t& value : expected) {
        value = ((value * 2 + 1) * 2 + 1) * 2 + 1;
    }
    EXPECT_EQ(Read<uint32_t>(data, 0, 16), expected);
}

TEST_F(CommandBufferTest, DynamicOffsetsRebindTheGroupForEveryDispatch) {
    // One group with a dynamic storage binding, dispatched three times at three offsets: each
    // dispatch must write its own 256-byte window.
    wgpu::BindGroupLayout layout = utils::MakeBindGroupLayout(
        device, {{0, wgpu::ShaderStage::Compute, wgpu::BufferBindingType::Storage, true}});
    wgpu::PipelineLayout pipeline_layout = utils::MakeBasicPipelineLayout(device, &layout);
    wgpu::ComputePipeline pipeline = MakeComputePipeline(R"(
        @group(0) @binding(0) var<storage, read_write> window : array<u32, 4>;
        @compute @workgroup_size(1) fn main() {
            for (var i = 0u; i < 4u; i++) {
                window[i] = window[i] + 100u + i;
            }
        })",
                                                         pipeline_layout);
    wgpu::Buffer data = MakeStorage(std::vector<uint32_t>(64 * 3, 1));
    wgpu::BindGroup group = utils::MakeBindGroup(device, layout, {{0, data, 0, 16}});

    wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
    wgpu::ComputePassEncoder pass = encoder.BeginComputePass();
    pass.SetPipeline(pipeline);
    for (uint32_t offset : {0u, 512u, 256u, 512u}) {
        pass.SetBindGroup(0, group, 1, &offset);
        pass.DispatchWorkgroups(1);
    }
    pass.End();
    wgpu::CommandBuffer commands = encoder.Finish();
    queue.Submit(1, &commands);

    std::vector<uint32_t> result = Read<uint32_t>(data, 0, 64 * 3);
    for (uint32_t window = 0; window < 3; ++window) {
        SCOPED_TRACE(window);
        uint32_t times = window == 2 ? 2 : 1;
        for (uint32_t i = 0; i < 64; ++i) {
            EXPECT_EQ(result[window * 64 + i], i < 4 ? 1 + times * (100 + i) : 1u) << i;
        }
    }
}

TEST_F(CommandBufferTest, GroupsCarryOverBetweenPipelinesThatShareTheirLayouts) {
    // Two pipelines whose layouts share group 0 and differ in group 1. Group 0 is set once, before
    // any pipeline; each pipeline's dispatch must see it, and its own group 1.
    wgpu::BindGroupLayout shared = utils::MakeBindGroupLayout(
        device, {{0, wgpu::ShaderStage::Compute, wgpu::BufferBindingType::ReadOnlyStorage}});
    wgpu::BindGroupLayout output = utils::MakeBindGroupLayout(
        device, {{0, wgpu::ShaderStage::Compute, wgpu::BufferBindingType::Storage}});
    wgpu::BindGroupLayout output_with_offset = utils::MakeBindGroupLayout(
        device, {{0, wgpu::ShaderStage::Compute, wgpu::BufferBindingType::Storage, true}});
    const char* shader = R"(
        @group(0) @binding(0) var<storage, read> input : array<u32, 4>;
        @group(1) @binding(0) var<storage, read_write> output : array<u32, 4>;
        @compute @workgroup_size(1) fn main() {
            for (var i = 0u; i < 4u; i++) {
                output[i] = input[i] * 10u;
            }
        })";
    wgpu::ComputePipeline first =
        MakeComputePipeline(shader, utils::MakePipelineLayout(device, {shared, output}));
    wgpu::ComputePipeline second = MakeComputePipeline(
        shader, utils::MakePipelineLayout(device, {shared, output_with_offset}));

    wgpu::Buffer input = MakeStorage(Iota(4, 1));
    wgpu::Buffer result = MakeStorage(std::vector<uint32_t>(128, 0));
    wgpu::BindGroup input_group = utils::MakeBindGroup(device, shared, {{0, input, 0, 16}});
    wgpu::BindGroup first_output = utils::MakeBindGroup(device, output, {{0, result, 0, 16}});
    wgpu::BindGroup second_output =
        utils::MakeBindGroup(device, output_with_offset, {{0, result, 0, 16}});

    wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
    wgpu::ComputePassEncoder pass = encoder.BeginComputePass();
    pass.SetBindGroup(0, input_group, 0, nullptr);
    pass.SetBindGroup(1, first_output, 0, nullptr);
    pass.SetPipeline(first);
    pass.DispatchWorkgroups(1);
    uint32_t offset = 256;
    pass.SetBindGroup(1, second_output, 1, &offset);
    pass.SetPipeline(second);
    pass.DispatchWorkgroups(1);
    pass.End();
    wgpu::CommandBuffer commands = encoder.Finish();
    queue.Submit(1, &commands);

    std::vector<uint32_t> values = Read<uint32_t>(result, 0, 128);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(values[i], (i + 1) * 10) << i;
        EXPECT_EQ(values[64 + i], (i + 1) * 10) << i;
    }
}

TEST_F(CommandBufferTest, DebugLabelsInAndOutsidePasses) {
    wgpu::Buffer data = MakeStorage(Iota(4, 0));
    wgpu::ComputePipeline pipeline = MakeComputePipeline(R"(
        @group(0) @binding(0) var<storage, read_write> data : array<u32, 4>;
        @compute @workgroup_size(1) fn main() { data[0] = 42u; })");
    wgpu::BindGroup group =
        utils::MakeBindGroup(device, pipeline.GetBindGroupLayout(0), {{0, data, 0, 16}});
    wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
    encoder.PushDebugGroup("outer");
    encoder.InsertDebugMarker("");
    wgpu::ComputePassEncoder pass = encoder.BeginComputePass();
    pass.PushDebugGroup("inner");
    pass.SetPipeline(pipeline);
    pass.InsertDebugMarker("before the dispatch, with a label long enough to need data blocks");
    pass.SetBindGroup(0, group, 0, nullptr);
    pass.DispatchWorkgroups(1);
    pass.PopDebugGroup();
    pass.End();
    encoder.PopDebugGroup();
    wgpu::CommandBuffer commands = encoder.Finish();
    queue.Submit(1, &commands);
    EXPECT_EQ(Read<uint32_t>(data, 0, 4), (std::vector<uint32_t>{42, 1, 2, 3}));
}

TEST_F(CommandBufferTest, SubmittingNothingStillFlushesQueueWrites) {
    wgpu::Buffer buffer = MakeBuffer(16, wgpu::BufferUsage::CopySrc | wgpu::BufferUsage::CopyDst);
    std::vector<uint32_t> values = {4, 3, 2, 1};
    queue.WriteBuffer(buffer, 0, values.data(), 16);
    queue.Submit(0, nullptr);
    EXPECT_EQ(Read<uint32_t>(buffer, 0, 4), values);
}

class TimestampTest : public VulkanGpuTest {
  protected:
    const WGPUInstanceDescriptor* InstanceDescriptor() const override {
        return testing_utils::UnsafeInstanceDescriptor();
    }
    std::vector<WGPUFeatureName> RequiredFeatures() const override {
        return {WGPUFeatureName_TimestampQuery};
    }
    // Raw ticks: the conversion to nanoseconds is the frontend's, and lavapipe counts in
    // nanoseconds anyway.
    std::vector<const char*> EnabledToggles() const override {
        return {"disable_timestamp_query_conversion"};
    }

    wgpu::QuerySet MakeTimestamps(uint32_t count) {
        wgpu::QuerySetDescriptor descriptor;
        descriptor.type = wgpu::QueryType::Timestamp;
        descriptor.count = count;
        return device.CreateQuerySet(&descriptor);
    }
};

TEST_F(TimestampTest, PassAndEncoderTimestampsResolveInOrder) {
    wgpu::QuerySet timestamps = MakeTimestamps(4);
    wgpu::Buffer data = MakeStorage(Iota(4, 0));
    wgpu::ComputePipeline pipeline = MakeComputePipeline(R"(
        @group(0) @binding(0) var<storage, read_write> data : array<u32, 4>;
        @compute @workgroup_size(1) fn main() { data[1] = 7u; })");
    wgpu::BindGroup group =
        utils::MakeBindGroup(device, pipeline.GetBindGroupLayout(0), {{0, data, 0, 16}});
    wgpu::Buffer resolved =
        MakeBuffer(4 * 8, wgpu::BufferUsage::QueryResolve | wgpu::BufferUsage::CopySrc);

    wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
    encoder.WriteTimestamp(timestamps, 0);
    wgpu::ComputePassTimestampWrites writes;
    writes.querySet = timestamps;
    writes.beginningOfPassWriteIndex = 1;
    writes.endOfPassWriteIndex = 2;
    wgpu::ComputePassDescriptor pass_descriptor;
    pass_descriptor.timestampWrites = &writes;
    wgpu::ComputePassEncoder pass = encoder.BeginComputePass(&pass_descriptor);
    pass.SetPipeline(pipeline);
    pass.SetBindGroup(0, group, 0, nullptr);
    pass.DispatchWorkgroups(1);
    pass.End();
    encoder.WriteTimestamp(timestamps, 3);
    encoder.ResolveQuerySet(timestamps, 0, 4, resolved, 0);
    wgpu::CommandBuffer commands = encoder.Finish();
    queue.Submit(1, &commands);

    std::vector<uint64_t> values = Read<uint64_t>(resolved, 0, 4);
    EXPECT_NE(values[0], 0u);
    for (size_t i = 1; i < values.size(); ++i) {
        EXPECT_LE(values[i - 1], values[i]) << i;
    }
}

TEST_F(TimestampTest, UnwrittenQueriesResolveToZero) {
    // Of queries 4 to 7 only 5 and 6 were written: the resolve fills the 32 bytes with zeros and
    // copies the two written ones at their places, leaving the bytes around the range alone.
    wgpu::QuerySet timestamps = MakeTimestamps(8);
    std::vector<uint64_t> sentinel(38, 0xABABABABABABABABull);
    wgpu::Buffer resolved =
        utils::CreateBufferFromData(device, sentinel.data(), sentinel.size() * 8,
                                    wgpu::BufferUsage::QueryResolve | wgpu::BufferUsage::CopySrc);

    wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
    encoder.WriteTimestamp(timestamps, 5);
    encoder.WriteTimestamp(timestamps, 6);
    encoder.ResolveQuerySet(timestamps, 4, 4, resolved, 256);
    wgpu::CommandBuffer commands = encoder.Finish();
    queue.Submit(1, &commands);

    std::vector<uint64_t> values = Read<uint64_t>(resolved, 248, 6);
    EXPECT_EQ(values[0], sentinel[0]);
    EXPECT_EQ(values[1], 0u);
    EXPECT_NE(values[2], 0u);
    EXPECT_NE(values[3], 0u);
    EXPECT_LE(values[2], values[3]);
    EXPECT_EQ(values[4], 0u);
    EXPECT_EQ(values[5], sentinel[5]);
}

}  // namespace
}  // namespace vorn::native::vulkan
