// Tests of command buffer recording on lavapipe: buffer copies, clears and writes, compute passes
// with their barriers and descriptor sets, debug labels, queries and timestamps.

#include "vorn/native/vulkan/command_buffer_vk.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/vulkan/vulkan_gpu_test.h"
#include "vorn/utils/binding_init.h"

namespace vorn::native::vulkan {
namespace {

using testing::VulkanGpuTest;

// Iota(4, 1) gives {1, 2, 3, 4}. Consecutive values make each word distinct, so a copy that lands
// one word off, or reads from the wrong place, shows up in the comparison.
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
    // The buffer is filled from `expected` before the loops below edit that vector, so the same
    // vector serves first as the upload and then as the reference. Moving the edits above this
    // line would make the test pass without any command having run.
    wgpu::Buffer target = MakeStorage(expected);
    wgpu::Buffer source = MakeStorage(Iota(32, 5000));

    std::vector<uint32_t> written = {7, 8, 9, 10};
    wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
    // Offsets and sizes are in bytes, hence the factors of 4. Source words 4 to 19, which hold
    // 5004 to 5019, land on target words 8 to 23.
    encoder.CopyBufferToBuffer(source, 4 * 4, target, 8 * 4, 16 * 4);
    encoder.ClearBuffer(target, 32 * 4, 8 * 4);
    encoder.WriteBuffer(target, 48 * 4, reinterpret_cast<const uint8_t*>(written.data()),
                        written.size() * 4);
    // Zero-sized operations record nothing.
    encoder.CopyBufferToBuffer(source, 0, target, 0, 0);
    // Word 0 is outside the other ranges and still has to read 1000 at the end, so a size of 0
    // taken to mean "the whole buffer" would be caught by the final comparison.
    encoder.ClearBuffer(target, 0, 0);
    wgpu::CommandBuffer commands = encoder.Finish();
    queue.Submit(1, &commands);

    // From here on `expected` is edited to mirror the three commands with a real size; word 8
    // becomes 5004, the fifth word of the source.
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
    // 256 bytes are 64 words. The first use of this buffer is the read itself, so the zeros have
    // to be produced at that point.
    EXPECT_EQ(Read<uint32_t>(fresh, 0, 64), std::vector<uint32_t>(64, 0));

    wgpu::Buffer partial = MakeBuffer(64, wgpu::BufferUsage::CopySrc | wgpu::BufferUsage::CopyDst);
    wgpu::Buffer source = MakeStorage(Iota(4, 1));
    wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
    // Bytes 16 to 31 are words 4 to 7 of 16. The other 12 words must be zeroed before the copy
    // runs: clearing afterwards would wipe the four copied values, and skipping the clear would
    // leave undefined memory around them.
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
    // The counter belongs to the device, so the test compares differences from this sample and not
    // absolute values. It is taken after the buffer is created and before anything is recorded.
    uint64_t clears = vulkan_device->GetLazyClearCount();
    wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
    encoder.ClearBuffer(buffer, 0, 0);
    wgpu::CommandBuffer commands = encoder.Finish();
    queue.Submit(1, &commands);
    // A clear of no bytes must not trigger a lazy clear, and it must not mark the buffer as
    // initialised either; the second half is what the read below checks.
    EXPECT_EQ(vulkan_device->GetLazyClearCount(), clears);
    // The first real use still clears it.
    EXPECT_EQ(Read<uint32_t>(buffer, 0, 16), std::vector<uint32_t>(16, 0));
    // Exactly one clear is expected for the whole read. A count that had not moved would mean the
    // zero-sized command had wrongly passed for a full initialisation.
    EXPECT_EQ(vulkan_device->GetLazyClearCount(), clears + 1);
}

TEST_F(CommandBufferTest, DispatchesSeeEachOthersWrites) {
    // The second dispatch reads what the first wrote, and a copy reads the second's result: the
    // barriers between them are what the validation layer's hazard tracking checks.
    wgpu::Buffer data = MakeStorage(Iota(16, 0));
    // The "+ 1" makes element 0 change too, since doubling alone would leave it at 0 however many
    // dispatches ran. The result also depends on the previous one, so a dispatch that reads stale
    // data gives a different number.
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
    // Nothing is set between the two dispatches, so the barrier for the storage buffer has to come
    // from the dispatch itself and cannot depend on a new pipeline or group being bound.
    pass.DispatchWorkgroups(1);
    pass.End();
    // A second pass in the same command buffer, and a copy after it.
    pass = encoder.BeginComputePass();
    // Pass state ends with the pass, so the pipeline and the group are set again here.
    pass.SetPipeline(doubling);
    pass.SetBindGroup(0, group, 0, nullptr);
    pass.DispatchWorkgroups(1);
    pass.End();
    wgpu::CommandBuffer commands = encoder.Finish();
    queue.Submit(1, &commands);

    std::vector<uint32_t> expected = Iota(16, 0);
    for (uint32_t& value : expected) {
        // Three dispatches turn x into 8x + 7: element 0 goes 0, 1, 3, 7 and element 1 goes 1, 3,
        // 7, 15. With one dispatch lost, element 0 would stop at 3.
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
    // The pipeline takes an explicit layout because one derived from the shader would not have a
    // dynamic offset on the binding.
    wgpu::ComputePipeline pipeline = MakeComputePipeline(R"(
        @group(0) @binding(0) var<storage, read_write> window : array<u32, 4>;
        @compute @workgroup_size(1) fn main() {
            for (var i = 0u; i < 4u; i++) {
                window[i] = window[i] + 100u + i;
            }
        })",
                                                         pipeline_layout);
    // Three windows of 64 words, 256 bytes each, filled with 1. The shader touches the first 4
    // words of a window, so the other 60 show whether a dispatch wrote outside its binding.
    wgpu::Buffer data = MakeStorage(std::vector<uint32_t>(64 * 3, 1));
    // The binding covers 16 bytes from offset 0, and the dynamic offset is added to that start:
    // with 512 the shader sees bytes 512 to 527.
    wgpu::BindGroup group = utils::MakeBindGroup(device, layout, {{0, data, 0, 16}});

    wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
    wgpu::ComputePassEncoder pass = encoder.BeginComputePass();
    pass.SetPipeline(pipeline);
    // The offsets are out of order and 512 comes twice with 256 between, so a recorder that skips
    // rebinding because the group object is unchanged would write to the wrong window.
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
        // Window 2 starts at byte 512, the offset dispatched twice; the other two windows get one
        // dispatch.
        uint32_t times = window == 2 ? 2 : 1;
        for (uint32_t i = 0; i < 64; ++i) {
            // In window 2 word 3 goes from 1 to 104 and then to 207, which is 1 + 2 * 103. Words
            // from 4 on keep their initial 1.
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
    // This differs from `output` in the dynamic offset alone. That is enough to make the two
    // pipeline layouts disagree at group 1 while they still agree at group 0.
    wgpu::BindGroupLayout output_with_offset = utils::MakeBindGroupLayout(
        device, {{0, wgpu::ShaderStage::Compute, wgpu::BufferBindingType::Storage, true}});
    // Both pipelines are built from the same shader, so a difference between their results can
    // only come from how the groups are bound.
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
    // 128 words are 512 bytes, room for the first pipeline's output at byte 0 and the second's at
    // byte 256.
    wgpu::Buffer result = MakeStorage(std::vector<uint32_t>(128, 0));
    wgpu::BindGroup input_group = utils::MakeBindGroup(device, shared, {{0, input, 0, 16}});
    wgpu::BindGroup first_output = utils::MakeBindGroup(device, output, {{0, result, 0, 16}});
    wgpu::BindGroup second_output =
        utils::MakeBindGroup(device, output_with_offset, {{0, result, 0, 16}});

    wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
    wgpu::ComputePassEncoder pass = encoder.BeginComputePass();
    // Both groups are set while no pipeline is current, so they have to be remembered until the
    // dispatch, when the pipeline's layout is known.
    pass.SetBindGroup(0, input_group, 0, nullptr);
    pass.SetBindGroup(1, first_output, 0, nullptr);
    pass.SetPipeline(first);
    pass.DispatchWorkgroups(1);
    uint32_t offset = 256;
    // At this moment group 1 does not match the layout of the pipeline still set. That is allowed
    // because groups and pipeline are matched at the dispatch, after the next SetPipeline.
    pass.SetBindGroup(1, second_output, 1, &offset);
    pass.SetPipeline(second);
    // Group 0 has not been set again since the start of the pass, so this dispatch depends on the
    // earlier binding surviving the change of pipeline.
    pass.DispatchWorkgroups(1);
    pass.End();
    wgpu::CommandBuffer commands = encoder.Finish();
    queue.Submit(1, &commands);

    std::vector<uint32_t> values = Read<uint32_t>(result, 0, 128);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(values[i], (i + 1) * 10) << i;
        // The dynamic offset of 256 bytes is word 64. Inputs 1 to 4 become 10, 20, 30 and 40 in
        // both places.
        EXPECT_EQ(values[64 + i], (i + 1) * 10) << i;
    }
}

TEST_F(CommandBufferTest, IndirectDispatchesTakeTheirSizesFromTheBuffer) {
    // Workgroup counts (3, 2, 1) and then (0, 5, 1) from a buffer: 6 workgroups add up, the empty
    // dispatch adds nothing.
    std::vector<uint32_t> sizes = {3, 2, 1, 0, 5, 1};
    wgpu::Buffer indirect = utils::CreateBufferFromData(device, sizes.data(), sizes.size() * 4,
                                                        wgpu::BufferUsage::Indirect);
    wgpu::Buffer counter = MakeStorage(std::vector<uint32_t>{0});
    // The counter is atomic because the invocations of all workgroups add to the same word, and
    // plain additions could lose some of them.
    wgpu::ComputePipeline pipeline = MakeComputePipeline(R"(
        @group(0) @binding(0) var<storage, read_write> counter : atomic<u32>;
        @compute @workgroup_size(4) fn main() { atomicAdd(&counter, 1u); })");
    wgpu::BindGroup group =
        utils::MakeBindGroup(device, pipeline.GetBindGroupLayout(0), {{0, counter, 0, 4}});
    wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
    wgpu::ComputePassEncoder pass = encoder.BeginComputePass();
    pass.SetPipeline(pipeline);
    pass.SetBindGroup(0, group, 0, nullptr);
    pass.DispatchWorkgroupsIndirect(indirect, 0);
    // An indirect dispatch reads three 32-bit counts, 12 bytes, so the second set starts at byte
    // 12. Its x count of 0 makes the product 0 * 5 * 1 empty, which is valid and must run no
    // shader.
    pass.DispatchWorkgroupsIndirect(indirect, 12);
    pass.End();
    wgpu::CommandBuffer commands = encoder.Finish();
    queue.Submit(1, &commands);
    // Workgroups have 4 invocations and an invocation adds 1, so 3 * 2 * 1 workgroups give 24.
    EXPECT_EQ(Read<uint32_t>(counter, 0, 1)[0], 6u * 4u);
}

TEST_F(CommandBufferTest, DebugLabelsInAndOutsidePasses) {
    wgpu::Buffer data = MakeStorage(Iota(4, 0));
    wgpu::ComputePipeline pipeline = MakeComputePipeline(R"(
        @group(0) @binding(0) var<storage, read_write> data : array<u32, 4>;
        @compute @workgroup_size(1) fn main() { data[0] = 42u; })");
    wgpu::BindGroup group =
        utils::MakeBindGroup(device, pipeline.GetBindGroupLayout(0), {{0, data, 0, 16}});
    wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
    // Groups have to balance within their own encoder: "inner" is popped before the pass ends, and
    // "outer", opened on the command encoder, is popped after it.
    encoder.PushDebugGroup("outer");
    // An empty label is a legal marker and exercises the zero-length string path.
    encoder.InsertDebugMarker("");
    wgpu::ComputePassEncoder pass = encoder.BeginComputePass();
    pass.PushDebugGroup("inner");
    pass.SetPipeline(pipeline);
    // The long label sits between the pipeline and the group, so a recorder that misjudges the
    // label's length would misread the commands after it and the dispatch would go wrong.
    pass.InsertDebugMarker("before the dispatch, with a label long enough to need data blocks");
    pass.SetBindGroup(0, group, 0, nullptr);
    pass.DispatchWorkgroups(1);
    pass.PopDebugGroup();
    pass.End();
    encoder.PopDebugGroup();
    wgpu::CommandBuffer commands = encoder.Finish();
    queue.Submit(1, &commands);
    // The shader writes word 0 and leaves the rest, so the labels must have changed nothing in the
    // work recorded around them.
    EXPECT_EQ(Read<uint32_t>(data, 0, 4), (std::vector<uint32_t>{42, 1, 2, 3}));
}

TEST_F(CommandBufferTest, SubmittingNothingStillFlushesQueueWrites) {
    wgpu::Buffer buffer = MakeBuffer(16, wgpu::BufferUsage::CopySrc | wgpu::BufferUsage::CopyDst);
    std::vector<uint32_t> values = {4, 3, 2, 1};
    queue.WriteBuffer(buffer, 0, values.data(), 16);
    // A count of 0 goes with a null array. There is no command buffer to record, yet the queue
    // write above is still pending and has to reach the buffer.
    queue.Submit(0, nullptr);
    EXPECT_EQ(Read<uint32_t>(buffer, 0, 4), values);
}

// Texture copies. Texels are made from their coordinates so that every misplaced byte shows.
class TextureCopyTest : public VulkanGpuTest {
  protected:
    wgpu::Texture MakeTexture(wgpu::TextureFormat format,
                              wgpu::Extent3D size,
                              uint32_t mip_levels = 1,
                              wgpu::TextureDimension dimension = wgpu::TextureDimension::e2D) {
        // Both copy usages are set because Upload writes through CopyDst and Download reads
        // through CopySrc. For a 2D texture the third component of `size` is the layer count, for
        // a 3D one it is the depth.
        wgpu::TextureDescriptor descriptor;
        descriptor.dimension = dimension;
        descriptor.size = size;
        descriptor.format = format;
        descriptor.mipLevelCount = mip_levels;
        descriptor.usage = wgpu::TextureUsage::CopySrc | wgpu::TextureUsage::CopyDst;
        return device.CreateTexture(&descriptor);
    }

    /// `rows` rows of `row_bytes` bytes for each of `images` images, byte i of row y of image z
    /// being (i + 3y + 7z + seed) mod 251, laid out with rows of 256 bytes.
    static std::vector<uint8_t> Pattern(uint32_t row_bytes,
                                        uint32_t rows,
                                        uint32_t images,
                                        uint32_t seed) {
        // The bytes of a row past `row_bytes` stay 0, which matters when a whole download is
        // compared with a pattern. `row_bytes` must not exceed 256, or rows would overlap and the
        // last one would run past the end. The 64-bit factor keeps the size from being computed in
        // 32 bits.
        std::vector<uint8_t> data(uint64_t{256} * rows * images, 0);
        for (uint32_t z = 0; z < images; ++z) {
            for (uint32_t y = 0; y < rows; ++y) {
                for (uint32_t i = 0; i < row_bytes; ++i) {
                    // With 8 rows per image and seed 5, byte 3 of row 2 of image 1 is at (8 + 2) *
                    // 256 + 3 = 2563 and holds 3 + 6 + 7 + 5 = 21. The modulus 251 fits a byte and
                    // does not divide the row pitch of 256, so the sequence does not line up with
                    // the rows.
                    data[(uint64_t{z} * rows + y) * 256 + i] =
                        static_cast<uint8_t>((i + 3 * y + 7 * z + seed) % 251);
                }
            }
        }
        return data;
    }

    void Upload(const std::vector<uint8_t>& data,
                uint32_t rows,
                const wgpu::ImageCopyTexture& destination,
                wgpu::Extent3D size) {
        // `data` must cover the region at 256 bytes a row, the row alignment WebGPU asks of
        // buffer-texture copies. `rows` counts rows of blocks while `size` is in texels, so for a
        // 4x4 compressed block the caller passes 1 and {4, 4, 1}.
        wgpu::Buffer staging = utils::CreateBufferFromData(device, data.data(), data.size(),
                                                           wgpu::BufferUsage::CopySrc);
        wgpu::ImageCopyBuffer source = utils::MakeImageCopyBuffer(staging, 0, 256, rows);
        wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
        encoder.CopyBufferToTexture(&source, &destination, &size);
        wgpu::CommandBuffer commands = encoder.Finish();
        queue.Submit(1, &commands);
    }

    /// The region with rows of 256 bytes.
    std::vector<uint8_t> Download(const wgpu::ImageCopyTexture& source,
                                  uint32_t rows,
                                  wgpu::Extent3D size) {
        // For 8 rows and 4 layers this is 8192 bytes, including the padding at the end of rows
        // narrower than 256 bytes.
        uint64_t bytes = uint64_t{256} * rows * size.depthOrArrayLayers;
        // The buffer is new at each call, so the padding the copy does not touch reads as zero by
        // lazy initialisation. Comparing a download with a Pattern result relies on this.
        wgpu::Buffer readback =
            MakeBuffer(bytes, wgpu::BufferUsage::MapRead | wgpu::BufferUsage::CopyDst);
        wgpu::ImageCopyBuffer destination = utils::MakeImageCopyBuffer(readback, 0, 256, rows);
        wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
        encoder.CopyTextureToBuffer(&source, &destination, &size);
        wgpu::CommandBuffer commands = encoder.Finish();
        queue.Submit(1, &commands);
        return MapAndRead(readback, bytes);
    }
};

struct FormatCase {
    wgpu::TextureFormat format;
    // Must be the true texel size of `format`, since the test derives its row lengths and byte
    // positions from it. At 16 bytes a row of 16 texels takes 256 bytes, the widest that the row
    // pitch of the helpers allows.
    uint32_t bytesPerTexel;
    const char* name;
};

class TextureRoundTripTest : public TextureCopyTest,
                             public ::testing::WithParamInterface<FormatCase> {};

TEST_P(TextureRoundTripTest, ABlockWrittenIntoOneLevelAndLayerComesBackAmongZeros) {
    // A 32x16 texture of 3 levels and 4 layers. An 5x3 block at (2, 1) of layers 1 and 2 of level
    // 1 is written; level 1 of layers 0 to 3 is read whole: the block is there, the rest of
    // the level (never written) reads as zero.
    const FormatCase& c = GetParam();
    // Level 1 of a 32x16 texture is 16x8, and the 4 layers are not reduced with the level. That
    // gives the sizes used for the download below.
    wgpu::Texture texture = MakeTexture(c.format, {32, 16, 4}, 3);
    const wgpu::Extent3D block = {5, 3, 2};
    std::vector<uint8_t> data = Pattern(block.width * c.bytesPerTexel, block.height, 2, 1);
    Upload(data, block.height, utils::MakeImageCopyTexture(texture, 1, {2, 1, 1}), block);
    // Checked before the download, so that an error in the upload is reported as such and not as a
    // wrong texel later.
    ExpectNoErrors();

    std::vector<uint8_t> level =
        Download(utils::MakeImageCopyTexture(texture, 1, {0, 0, 0}), 8, {16, 8, 4});
    for (uint32_t layer = 0; layer < 4; ++layer) {
        for (uint32_t y = 0; y < 8; ++y) {
            for (uint32_t i = 0; i < 16 * c.bytesPerTexel; ++i) {
                uint32_t x = i / c.bytesPerTexel;
                // The block's half-open ranges: x from 2 to 6, y from 1 to 3, layers 1 and 2,
                // which is the origin (2, 1, 1) plus the extent 5x3x2.
                bool inside = layer >= 1 && layer <= 2 && x >= 2 && x < 7 && y >= 1 && y < 4;
                // Maps a byte of the level back to the uploaded data by subtracting the origin.
                // With 4-byte texels, byte 10 of row 3 of layer 2 comes from data[(1 * 3 + 2) *
                // 256 + 10 - 8], which is data[1282] and holds 2 + 6 + 7 + 1 = 16.
                uint8_t expected = inside ? data[((layer - 1) * block.height + (y - 1)) * 256 + i -
                                                 2 * c.bytesPerTexel]
                                          : 0;
                // An assertion and not an expectation: one misplaced row would otherwise print a
                // failure for a great many bytes.
                ASSERT_EQ(level[(layer * 8 + y) * 256 + i], expected)
                    << "layer " << layer << " row " << y << " byte " << i;
            }
        }
    }
}

// The empty prefix leaves the suite's name as it is, and the case's `name` becomes the suffix, so
// names must be unique and made of letters, digits or underscores. Texels of 1, 4 and 16 bytes are
// covered.
INSTANTIATE_TEST_SUITE_P(
    ,
    TextureRoundTripTest,
    ::testing::Values(FormatCase{wgpu::TextureFormat::RGBA8Unorm, 4, "RGBA8Unorm"},
                      FormatCase{wgpu::TextureFormat::BGRA8Unorm, 4, "BGRA8Unorm"},
                      FormatCase{wgpu::TextureFormat::R8Uint, 1, "R8Uint"},
                      FormatCase{wgpu::TextureFormat::RG16Float, 4, "RG16Float"},
                      FormatCase{wgpu::TextureFormat::R32Float, 4, "R32Float"},
                      FormatCase{wgpu::TextureFormat::RGBA32Uint, 16, "RGBA32Uint"}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

TEST_F(TextureCopyTest, TextureToTextureCopiesBetweenLevelsLayersAndDimensions) {
    // Layer 2 of level 0 of a 2D array -> level 1, layer 0 of another; then two layers of the
    // array -> two depth slices of a 3D texture, and back into a fresh 2D array.
    wgpu::Texture source = MakeTexture(wgpu::TextureFormat::RGBA8Uint, {8, 8, 3});
    // A row is 8 texels of 4 bytes, 32 bytes in all.
    std::vector<uint8_t> data = Pattern(32, 8, 3, 5);
    Upload(data, 8, utils::MakeImageCopyTexture(source, 0, {0, 0, 0}), {8, 8, 3});

    // Level 1 of this 16x16 texture is 8x8, the size of the layer copied into it.
    wgpu::Texture mipped = MakeTexture(wgpu::TextureFormat::RGBA8Uint, {16, 16, 1}, 2);
    wgpu::Texture volume =
        MakeTexture(wgpu::TextureFormat::RGBA8Uint, {8, 8, 4}, 1, wgpu::TextureDimension::e3D);
    wgpu::Texture back = MakeTexture(wgpu::TextureFormat::RGBA8Uint, {8, 8, 2});
    wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
    // For a 2D array the z of the origin picks the layer; for the 3D texture below the same field
    // picks the depth slice.
    wgpu::ImageCopyTexture from = utils::MakeImageCopyTexture(source, 0, {0, 0, 2});
    wgpu::ImageCopyTexture to = utils::MakeImageCopyTexture(mipped, 1, {0, 0, 0});
    wgpu::Extent3D one_layer = {8, 8, 1};
    encoder.CopyTextureToTexture(&from, &to, &one_layer);
    from = utils::MakeImageCopyTexture(source, 0, {0, 0, 0});
    to = utils::MakeImageCopyTexture(volume, 0, {0, 0, 1});
    wgpu::Extent3D two = {8, 8, 2};
    encoder.CopyTextureToTexture(&from, &to, &two);
    // Reads the slices that the previous copy wrote in the same command buffer, so `volume` has to
    // go from copy destination to copy source with a barrier between.
    from = utils::MakeImageCopyTexture(volume, 0, {0, 0, 1});
    to = utils::MakeImageCopyTexture(back, 0, {0, 0, 0});
    encoder.CopyTextureToTexture(&from, &to, &two);
    wgpu::CommandBuffer commands = encoder.Finish();
    queue.Submit(1, &commands);

    // A layer takes 8 * 256 = 2048 bytes, so layer 2 starts at byte 4096 and runs to the end of
    // the data.
    std::vector<uint8_t> layer_two(data.begin() + 2 * 8 * 256, data.end());
    EXPECT_EQ(Download(utils::MakeImageCopyTexture(mipped, 1), 8, one_layer), layer_two);
    std::vector<uint8_t> slices = Download(utils::MakeImageCopyTexture(volume), 8, {8, 8, 4});
    // The expected volume is built slice by slice: slice 0 is zero, slices 1 and 2 are the first
    // two layers, and the resize adds slice 3 as zeros. A 3D level is initialised as a whole, so
    // the two untouched slices must be cleared before the copy into the middle ones.
    std::vector<uint8_t> expected(8 * 256, 0);
    expected.insert(expected.end(), data.begin(), data.begin() + 2 * 8 * 256);
    expected.resize(4 * 8 * 256, 0);
    EXPECT_EQ(slices, expected);
    std::vector<uint8_t> first_two(data.begin(), data.begin() + 2 * 8 * 256);
    EXPECT_EQ(Download(utils::MakeImageCopyTexture(back), 8, two), first_two);
}

TEST_F(TextureCopyTest, StencilAndDepthAspectsCopyOnTheirOwn) {
    // The stencil of a depth-stencil texture is written from a buffer and read back; a
    // Depth16Unorm texture round-trips its depth.
    wgpu::Texture depth_stencil = MakeTexture(wgpu::TextureFormat::Depth24PlusStencil8, {8, 4, 1});
    // The stencil aspect has one byte per texel, so a row of 8 texels is 8 bytes.
    std::vector<uint8_t> stencil = Pattern(8, 4, 1, 2);
    // The aspect has to be named because a buffer copy of a combined format moves a single aspect.
    // The depth of this texture is left unwritten throughout.
    Upload(
        stencil, 4,
        utils::MakeImageCopyTexture(depth_stencil, 0, {0, 0, 0}, wgpu::TextureAspect::StencilOnly),
        {8, 4, 1});
    EXPECT_EQ(Download(utils::MakeImageCopyTexture(depth_stencil, 0, {0, 0, 0},
                                                   wgpu::TextureAspect::StencilOnly),
                       4, {8, 4, 1}),
              stencil);

    wgpu::Texture depth16 = MakeTexture(wgpu::TextureFormat::Depth16Unorm, {8, 4, 1});
    // Depth16Unorm takes 2 bytes per texel, so a row is 16 bytes. Having no stencil, it can be
    // copied below without naming an aspect.
    std::vector<uint8_t> depth = Pattern(16, 4, 1, 4);
    Upload(depth, 4, utils::MakeImageCopyTexture(depth16), {8, 4, 1});
    EXPECT_EQ(Download(utils::MakeImageCopyTexture(depth16), 4, {8, 4, 1}), depth);
}

TEST_F(TextureCopyTest, WholeLevelCopiesNeedNoLazyClear) {
    // 64 texels of 4 bytes fill the 256-byte row exactly. Rows therefore have no padding, and the
    // read-back buffer of level 0 is overwritten completely and needs no clear either; a narrower
    // texture would break the first count.
    wgpu::Texture texture = MakeTexture(wgpu::TextureFormat::R32Uint, {64, 4, 1}, 2);
    uint64_t clears = vulkan_device->GetLazyClearCount();
    std::vector<uint8_t> data = Pattern(256, 4, 1, 9);
    Upload(data, 4, utils::MakeImageCopyTexture(texture, 0), {64, 4, 1});
    EXPECT_EQ(Download(utils::MakeImageCopyTexture(texture, 0), 4, {64, 4, 1}), data);
    EXPECT_EQ(vulkan_device->GetLazyClearCount(), clears);
    // Level 1 was never written: reading it clears it, and the read-back buffer, whose rows the
    // copy fills only in part, is cleared too.
    EXPECT_EQ(Download(utils::MakeImageCopyTexture(texture, 1), 2, {32, 2, 1}),
              std::vector<uint8_t>(512, 0));
    EXPECT_EQ(vulkan_device->GetLazyClearCount(), clears + 2);
}

// Block-compressed texture-to-texture copies. Vulkan refuses an image copy whose extent passes
// the end of a level that is not whole blocks, so such copies go through a temporary buffer
// (the toggle, on by default here); copies whose extents agree at both ends go image to image,
// also with the toggle off.
class CompressedCopyBase : public TextureCopyTest {
  protected:
    /// Whether the toggle is on.
    virtual bool ThroughABuffer() const = 0;

    std::vector<WGPUFeatureName> RequiredFeatures() const override {
        return {WGPUFeatureName_TextureCompressionBC};
    }
    // Turning the toggle off needs an explicit entry, while an empty list leaves it at its
    // default. The derived fixtures decide between the two through ThroughABuffer().
    std::vector<const char*> DisabledToggles() const override {
        if (ThroughABuffer()) {
            return {};
        }
        return {"use_temporary_buffer_in_texture_to_texture_copy"};
    }

    /// One 8-byte block written at `origin` of `level` of `texture`.
    std::vector<uint8_t> UploadBlock(const wgpu::Texture& texture,
                                     uint32_t level,
                                     wgpu::Origin3D origin) {
        std::vector<uint8_t> block = {0x1F, 0xF8, 0xE0, 0x07, 0x1B, 0x6C, 0xB1, 0xE4};
        // One row of 256 bytes for one row of blocks: the block takes the first 8 bytes and the
        // rest is padding.
        std::vector<uint8_t> data(256, 0);
        std::copy(block.begin(), block.end(), data.begin());
        // The extent is a whole 4x4 block even where the level is smaller, as on a 3x3 level,
        // because WebGPU measures copies of compressed textures in whole blocks.
        Upload(data, 1, utils::MakeImageCopyTexture(texture, level, origin), {4, 4, 1});
        return block;
    }

    // Copies one block to the start of level 0 of `destination`, reads it back, and returns its 8
    // bytes without the padding, ready to compare with the result of UploadBlock().
    std::vector<uint8_t> CopyAndReadBlock(const wgpu::ImageCopyTexture& from,
                                          const wgpu::Texture& destination) {
        wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
        wgpu::ImageCopyTexture to = utils::MakeImageCopyTexture(destination, 0);
        wgpu::Extent3D size = {4, 4, 1};
        encoder.CopyTextureToTexture(&from, &to, &size);
        wgpu::CommandBuffer commands = encoder.Finish();
        queue.Submit(1, &commands);
        std::vector<uint8_t> read = Download(utils::MakeImageCopyTexture(destination), 1, size);
        return std::vector<uint8_t>(read.begin(), read.begin() + 8);
    }
};

// With the toggle on and off.
class CompressedCopyTest : public CompressedCopyBase, public ::testing::WithParamInterface<bool> {
  protected:
    bool ThroughABuffer() const override { return GetParam(); }
};

// A copy that only the temporary buffer makes possible: with the toggle on.
class CompressedCopyThroughABufferTest : public CompressedCopyBase {
  protected:
    bool ThroughABuffer() const override { return true; }
};

TEST_P(CompressedCopyTest, AWholeBlockCopyGoesImageToImage) {
    wgpu::Texture source = MakeTexture(wgpu::TextureFormat::BC1RGBAUnorm, {12, 12, 1});
    wgpu::Texture destination = MakeTexture(wgpu::TextureFormat::BC1RGBAUnorm, {4, 4, 1});
    // Texel (4, 8) is block column 1, row 2 of the 3x3 blocks. Being away from the origin, it
    // exposes a copy that ignores or mis-scales the source offset, which would fetch an unwritten
    // block.
    std::vector<uint8_t> block = UploadBlock(source, 0, {4, 8, 0});
    EXPECT_EQ(CopyAndReadBlock(utils::MakeImageCopyTexture(source, 0, {4, 8, 0}), destination),
              block);
}

TEST_F(CompressedCopyThroughABufferTest, APartialBlockLevelCopiesThroughABuffer) {
    // Level 2 of a 12x12 texture is 3x3 texels in one 4x4 block.
    wgpu::Texture source = MakeTexture(wgpu::TextureFormat::BC1RGBAUnorm, {12, 12, 1}, 3);
    // The destination's level is one whole block, so the two ends disagree: the 4x4 extent fits
    // here but passes the end of the 3x3 source level.
    wgpu::Texture destination = MakeTexture(wgpu::TextureFormat::BC1RGBAUnorm, {4, 4, 1});
    std::vector<uint8_t> block = UploadBlock(source, 2, {0, 0, 0});
    EXPECT_EQ(CopyAndReadBlock(utils::MakeImageCopyTexture(source, 2), destination), block);
}

INSTANTIATE_TEST_SUITE_P(,
                         CompressedCopyTest,
                         ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithTheToggle" : "WithoutTheToggle";
                         });

// With and without the frontend's conversion of the resolved ticks to nanoseconds (a compute
// pass of its own, recorded like any other): lavapipe counts in nanoseconds, so the values
// obey the same rules either way.
class TimestampTest : public VulkanGpuTest, public ::testing::WithParamInterface<bool> {
  protected:
    const WGPUInstanceDescriptor* InstanceDescriptor() const override {
        return testing_utils::UnsafeInstanceDescriptor();
    }
    std::vector<WGPUFeatureName> RequiredFeatures() const override {
        return {WGPUFeatureName_TimestampQuery};
    }
    bool Converted() const { return GetParam(); }
    // Starts from the base fixture's toggles and adds to them; returning a new list would drop
    // whatever the base enables.
    std::vector<const char*> EnabledToggles() const override {
        std::vector<const char*> toggles = VulkanGpuTest::EnabledToggles();
        if (!Converted()) {
            toggles.push_back("disable_timestamp_query_conversion");
        }
        return toggles;
    }

    wgpu::QuerySet MakeTimestamps(uint32_t count) {
        wgpu::QuerySetDescriptor descriptor;
        descriptor.type = wgpu::QueryType::Timestamp;
        descriptor.count = count;
        return device.CreateQuerySet(&descriptor);
    }
};

TEST_P(TimestampTest, PassAndEncoderTimestampsResolveInOrder) {
    wgpu::QuerySet timestamps = MakeTimestamps(4);
    wgpu::Buffer data = MakeStorage(Iota(4, 0));
    wgpu::ComputePipeline pipeline = MakeComputePipeline(R"(
        @group(0) @binding(0) var<storage, read_write> data : array<u32, 4>;
        @compute @workgroup_size(1) fn main() { data[1] = 7u; })");
    wgpu::BindGroup group =
        utils::MakeBindGroup(device, pipeline.GetBindGroupLayout(0), {{0, data, 0, 16}});
    // A resolved query is a 64-bit value, so 4 of them need 32 bytes.
    wgpu::Buffer resolved =
        MakeBuffer(4 * 8, wgpu::BufferUsage::QueryResolve | wgpu::BufferUsage::CopySrc);

    wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
    encoder.WriteTimestamp(timestamps, 0);
    // The descriptor points to `writes`, so this must stay alive until BeginComputePass has been
    // called.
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
    // Indices 0 to 3 follow the order of execution: before the pass, its beginning, its end, after
    // it. The ascending check below relies on that numbering.
    encoder.WriteTimestamp(timestamps, 3);
    encoder.ResolveQuerySet(timestamps, 0, 4, resolved, 0);
    wgpu::CommandBuffer commands = encoder.Finish();
    queue.Submit(1, &commands);

    std::vector<uint64_t> values = Read<uint64_t>(resolved, 0, 4);
    // An unwritten query resolves to 0, so a nonzero first value, with the rest not below it,
    // shows that all four were written.
    EXPECT_NE(values[0], 0u);
    for (size_t i = 1; i < values.size(); ++i) {
        // Equal neighbours are accepted because two timestamps close together can fall on the same
        // tick.
        EXPECT_LE(values[i - 1], values[i]) << i;
    }
}

TEST_P(TimestampTest, RenderPassTimestampsAreResetBeforeThePass) {
    // The pass's queries are reset before it begins (a reset inside a render pass is invalid),
    // and written at its start and end.
    wgpu::QuerySet timestamps = MakeTimestamps(2);
    wgpu::TextureDescriptor target_descriptor;
    target_descriptor.size = {4, 4, 1};
    target_descriptor.format = wgpu::TextureFormat::RGBA8Unorm;
    target_descriptor.usage = wgpu::TextureUsage::RenderAttachment;
    wgpu::Texture target = device.CreateTexture(&target_descriptor);
    wgpu::Buffer resolved =
        MakeBuffer(2 * 8, wgpu::BufferUsage::QueryResolve | wgpu::BufferUsage::CopySrc);

    wgpu::RenderPassColorAttachment attachment;
    attachment.view = target.CreateView();
    attachment.loadOp = wgpu::LoadOp::Clear;
    attachment.storeOp = wgpu::StoreOp::Store;
    wgpu::RenderPassTimestampWrites writes;
    writes.querySet = timestamps;
    writes.beginningOfPassWriteIndex = 0;
    writes.endOfPassWriteIndex = 1;
    wgpu::RenderPassDescriptor pass_descriptor;
    pass_descriptor.colorAttachmentCount = 1;
    pass_descriptor.colorAttachments = &attachment;
    pass_descriptor.timestampWrites = &writes;
    wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
    // The pass has no draws: its clear and its two timestamps are the whole content, and they must
    // still be recorded.
    encoder.BeginRenderPass(&pass_descriptor).End();
    encoder.ResolveQuerySet(timestamps, 0, 2, resolved, 0);
    wgpu::CommandBuffer commands = encoder.Finish();
    queue.Submit(1, &commands);

    std::vector<uint64_t> values = Read<uint64_t>(resolved, 0, 2);
    EXPECT_NE(values[0], 0u);
    EXPECT_LE(values[0], values[1]);
}

TEST_P(TimestampTest, UnwrittenQueriesResolveToZero) {
    // Of queries 4 to 7 only 5 and 6 were written: the resolve fills the 32 bytes with zeros and
    // copies the two written ones at their places, leaving the bytes around the range alone.
    wgpu::QuerySet timestamps = MakeTimestamps(8);
    // 38 words are 304 bytes. The resolve writes words 32 to 35, which leaves 32 words before the
    // range and 2 after it to show a write that strays.
    std::vector<uint64_t> sentinel(38, 0xABABABABABABABABull);
    wgpu::Buffer resolved =
        utils::CreateBufferFromData(device, sentinel.data(), sentinel.size() * 8,
                                    wgpu::BufferUsage::QueryResolve | wgpu::BufferUsage::CopySrc);

    wgpu::CommandEncoder encoder = device.CreateCommandEncoder();
    encoder.WriteTimestamp(timestamps, 5);
    encoder.WriteTimestamp(timestamps, 6);
    // Resolves queries 4 to 7 to byte 256, a multiple of the 256 bytes that WebGPU requires of a
    // resolve offset.
    encoder.ResolveQuerySet(timestamps, 4, 4, resolved, 256);
    wgpu::CommandBuffer commands = encoder.Finish();
    queue.Submit(1, &commands);

    // Starts one word before the range and ends one after it: values[0] is word 31, values[1] to
    // values[4] are queries 4 to 7, and values[5] is word 36. The sentinel words are equal, so it
    // does not matter which one is compared.
    std::vector<uint64_t> values = Read<uint64_t>(resolved, 248, 6);
    EXPECT_EQ(values[0], sentinel[0]);
    EXPECT_EQ(values[1], 0u);
    EXPECT_NE(values[2], 0u);
    EXPECT_NE(values[3], 0u);
    EXPECT_LE(values[2], values[3]);
    EXPECT_EQ(values[4], 0u);
    EXPECT_EQ(values[5], sentinel[5]);
}

// Both modes run the same expectations, so the conversion must keep the zeros of unwritten queries
// at zero and must not reorder the written ones.
INSTANTIATE_TEST_SUITE_P(,
                         TimestampTest,
                         ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Converted" : "RawTicks";
                         });

}  // namespace
}  // namespace vorn::native::vulkan
