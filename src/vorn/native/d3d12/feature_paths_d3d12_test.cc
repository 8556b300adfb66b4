// Tests of what the adapter's optional features open, on the stand-in, through the C functions:
// compressed textures, timestamp and pipeline-statistics queries, and the shader features that
// need DXC.

#include <cstdint>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vorn/native/d3d12/test_device_d3d12.h"
#include "vorn/platform/d3d_standin/runtime.h"

namespace vorn::native::d3d12 {
namespace {

namespace standin = vorn::platform::d3d_standin;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// A device of an adapter with shader model 6.4 and 16-bit operations, compiling with DXC, with
// every feature these tests use.
class D3D12FeaturePathTest : public D3D12DeviceTestBase {
  protected:
    // GoogleTest builds the fixture, base classes first, before SetUp runs, so these settings are
    // in place by then and a derived fixture's constructor can still replace any of them.
    D3D12FeaturePathTest() {
        runtime_->UpdateSettings([](standin::Settings* settings) {
            // The shader model is packed as major and minor in one hex digit each: 0x64 is 6.4,
            // which is why the compiles below are expected to carry the profile cs_6_4.
            settings->adapters[0].highest_shader_model = 0x64;
            settings->adapters[0].native_16bit_shader_ops = true;
        });
        unsafe_instance_ = true;
        // This is a separate list from enabled_toggles_, so the timestamp fixture can assign that
        // one and still compile with DXC.
        adapter_enabled_toggles_ = {"use_dxc"};
        required_features_ = {WGPUFeatureName_TextureCompressionBC,
                              WGPUFeatureName_TimestampQuery,
                              WGPUFeatureName_PipelineStatisticsQuery,
                              WGPUFeatureName_ShaderF16,
                              WGPUFeatureName_BrisalinExperimentalSubgroups,
                              WGPUFeatureName_BrisalinExperimentalDp4a};
    }

    // Builds a pipeline whose WGSL must name its entry point main. The descriptor's layout stays
    // null, so the bind group layouts are derived from the shader and a caller that binds
    // resources has to ask the pipeline for them. The caller owns the returned pipeline and checks
    // for errors itself.
    WGPUComputePipeline CreateComputePipeline(const char* wgsl) {
        WGPUShaderModule module = CreateShaderModule(device_, wgsl);
        WGPUComputePipelineDescriptor descriptor = {};
        descriptor.compute.module = module;
        descriptor.compute.entryPoint = "main";
        WGPUComputePipeline pipeline = wgpuDeviceCreateComputePipeline(device_, &descriptor);
        // The module was only needed for the creation call, so its reference is dropped here
        // rather than handed to the caller.
        wgpuShaderModuleRelease(module);
        return pipeline;
    }
};

// Pipelines of the shader features compile with DXC for the adapter's shader model, with the
// 16-bit types on a device with shader-f16, and record their dispatches.
TEST_F(D3D12FeaturePathTest, ShaderFeaturesCompileWithDxcAndDispatch) {
    struct Case {
        const char* name;
        const char* wgsl;
    };
    // Each shader declares one storage buffer at group 0, binding 0, so the same bind group code
    // serves every case. A case added here has to keep that shape and enable the extension it
    // uses.
    const Case kCases[] = {
        {"F16",
         "enable f16;\n"
         "@group(0) @binding(0) var<storage, read_write> out : array<f32>;\n"
         "@compute @workgroup_size(1) fn main() {\n"
         "  let h : f16 = f16(out[1]);\n"
         "  out[0] = f32(h * 2.0h);\n"
         "}\n"},
        {"Subgroups",
         "enable brisalin_experimental_subgroups;\n"
         "@group(0) @binding(0) var<storage, read_write> out : array<u32>;\n"
         "@compute @workgroup_size(64) fn main(@builtin(subgroup_invocation_id) id : u32,\n"
         "                                     @builtin(subgroup_size) size : u32) {\n"
         "  out[id] = subgroupBroadcast(size, 0u) + subgroupBallot().x;\n"
         "}\n"},
        {"PackedDotProducts",
         "enable brisalin_experimental_dp4a;\n"
         "@group(0) @binding(0) var<storage, read_write> out : array<u32>;\n"
         "@compute @workgroup_size(1) fn main() {\n"
         "  out[0] = u32(dot4I8Packed(out[1], out[2])) + dot4U8Packed(out[1], out[2]);\n"
         "}\n"},
    };
    // One buffer serves all the cases and outlives the loop. Its 256 bytes hold 64 four-byte
    // elements, one for each invocation of the 64-wide workgroup in the subgroups case.
    WGPUBuffer buffer = CreateBuffer(WGPUBufferUsage_Storage, 256);
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.name);
        WGPUComputePipeline pipeline = CreateComputePipeline(test.wgsl);
        ASSERT_NE(pipeline, nullptr);
        EXPECT_THAT(TakeErrors(), IsEmpty());
        // The runtime hands back the arguments of the latest compile, so they are read before the
        // next case creates its pipeline.
        std::vector<std::string> arguments = runtime_->GetLastDxcArguments();
        EXPECT_THAT(arguments, Contains("cs_6_4"));
        // The flag is expected in all three cases, though only the first shader uses f16: it
        // follows the device's features, not the shader's contents.
        EXPECT_THAT(arguments, Contains("/enable-16bit-types"));

        WGPUBindGroupEntry entry = {};
        entry.binding = 0;
        entry.buffer = buffer;
        entry.size = 256;
        WGPUBindGroupDescriptor group_descriptor = {};
        // The getter returns a reference that this test owns. It is released once the bind group
        // has been created from it.
        group_descriptor.layout = wgpuComputePipelineGetBindGroupLayout(pipeline, 0);
        group_descriptor.entryCount = 1;
        group_descriptor.entries = &entry;
        WGPUBindGroup group = wgpuDeviceCreateBindGroup(device_, &group_descriptor);
        wgpuBindGroupLayoutRelease(group_descriptor.layout);
        WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
        WGPUComputePassEncoder pass = wgpuCommandEncoderBeginComputePass(encoder, nullptr);
        wgpuComputePassEncoderSetPipeline(pass, pipeline);
        wgpuComputePassEncoderSetBindGroup(pass, 0, group, 0, nullptr);
        wgpuComputePassEncoderDispatchWorkgroups(pass, 1, 1, 1);
        wgpuComputePassEncoderEnd(pass);
        wgpuComputePassEncoderRelease(pass);
        // ElementsAre with one matcher demands exactly one dispatch in the submission. The counts
        // are workgroups, not invocations, so 1, 1, 1 holds for the 64-wide shader too. StartsWith
        // leaves the rest of the recorded state open.
        EXPECT_THAT(SubmitAndTake(encoder, {"Dispatch("}),
                    ElementsAre(StartsWith("ID3D12GraphicsCommandList::Dispatch(1, 1, 1) [pipeline "
                                           "set, compute root signature set")));
        wgpuBindGroupRelease(group);
        wgpuComputePipelineRelease(pipeline);
    }
    wgpuBufferRelease(buffer);
}

// Without shader-f16 the same compiles leave the 16-bit types out.
class D3D12WithoutShaderF16Test : public D3D12FeaturePathTest {
  protected:
    // The base constructor has already run, so this assignment replaces its whole feature list.
    // The adapter keeps its 16-bit support and DXC stays on, which leaves the device's missing
    // feature as the reason for the flag to go.
    D3D12WithoutShaderF16Test() { required_features_ = {WGPUFeatureName_BrisalinExperimentalDp4a}; }
};

TEST_F(D3D12WithoutShaderF16Test, CompilesHaveNo16BitTypes) {
    WGPUComputePipeline pipeline = CreateComputePipeline(
        "enable brisalin_experimental_dp4a;\n"
        "@group(0) @binding(0) var<storage, read_write> out : array<u32>;\n"
        "@compute @workgroup_size(1) fn main() { out[0] = dot4U8Packed(out[1], out[2]); }\n");
    ASSERT_NE(pipeline, nullptr);
    EXPECT_THAT(TakeErrors(), IsEmpty());
    EXPECT_THAT(runtime_->GetLastDxcArguments(), Not(Contains("/enable-16bit-types")));
    wgpuComputePipelineRelease(pipeline);
}

// BC1 texels go into the texture and come back out through a buffer byte for byte: two by two
// blocks of 8 bytes.
TEST_F(D3D12FeaturePathTest, CompressedTexelsRoundTrip) {
    // BC1 packs 4 by 4 texels into a block, so 8 by 8 texels make two rows of two blocks, 32 bytes
    // in all.
    WGPUTexture texture = CreateTexture(
        WGPUTextureFormat_BC1RGBAUnorm, WGPUTextureDimension_2D, {8, 8, 1}, 1,
        WGPUTextureUsage_CopySrc | WGPUTextureUsage_CopyDst | WGPUTextureUsage_TextureBinding);
    ASSERT_NE(texture, nullptr);
    std::vector<uint8_t> blocks(32);
    for (size_t i = 0; i < blocks.size(); ++i) {
        // The multiplier is odd, so the 32 bytes all differ even where the cast wraps: index 19
        // gives 252 and index 20 gives 265, stored as 9. A swapped or shifted block therefore
        // shows up in the comparison.
        blocks[i] = static_cast<uint8_t>(i * 13 + 5);
    }
    WGPUImageCopyTexture destination = {};
    destination.texture = texture;
    destination.aspect = WGPUTextureAspect_All;
    WGPUTextureDataLayout layout = {};
    // The data layout counts in blocks while the extent counts in texels: a row is 2 blocks of 8
    // bytes, and an image is 2 block rows, not 8.
    layout.bytesPerRow = 16;
    layout.rowsPerImage = 2;
    WGPUExtent3D size = {8, 8, 1};
    wgpuQueueWriteTexture(queue_, &destination, blocks.data(), blocks.size(), &layout, &size);
    // A texture-to-buffer copy needs a row pitch that is a multiple of 256, unlike the queue write
    // above with its 16. Two block rows at that pitch take up to 512 bytes.
    WGPUBuffer buffer = CreateBuffer(WGPUBufferUsage_CopyDst | WGPUBufferUsage_MapRead, 512);
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
    EncodeCopyTextureToBuffer(encoder, texture, 0, {0, 0, 0}, WGPUTextureAspect_All, buffer, 0, 256,
                              2, size);
    WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
    wgpuQueueSubmit(queue_, 1, &commands);
    wgpuCommandBufferRelease(commands);
    wgpuCommandEncoderRelease(encoder);
    std::vector<uint8_t> read = ReadBack(buffer, 512);
    // Only the 16 data bytes of each row are compared, at offsets 0 and 256. The padding between
    // them is not part of the copy.
    EXPECT_EQ(std::vector<uint8_t>(read.begin(), read.begin() + 16),
              std::vector<uint8_t>(blocks.begin(), blocks.begin() + 16));
    EXPECT_EQ(std::vector<uint8_t>(read.begin() + 256, read.begin() + 272),
              std::vector<uint8_t>(blocks.begin() + 16, blocks.end()));
    EXPECT_THAT(TakeErrors(), IsEmpty());
    wgpuBufferRelease(buffer);
    wgpuTextureRelease(texture);
}

// A compute pass's timestamps resolve into a buffer; the resolve is followed by the dispatch that
// converts the ticks to nanoseconds, unless the conversion is turned off.
class D3D12TimestampPathTest : public D3D12FeaturePathTest,
                               public ::testing::WithParamInterface<bool> {
  protected:
    // The parameter is true when the conversion is turned off, so the default toggles are the
    // false case.
    D3D12TimestampPathTest() {
        if (GetParam()) {
            enabled_toggles_ = {"disable_timestamp_query_conversion"};
        }
    }
};

TEST_P(D3D12TimestampPathTest, PassTimestampsResolve) {
    WGPUQuerySetDescriptor query_descriptor = {};
    query_descriptor.type = WGPUQueryType_Timestamp;
    query_descriptor.count = 2;
    WGPUQuerySet query_set = wgpuDeviceCreateQuerySet(device_, &query_descriptor);
    WGPUBuffer resolved = CreateBuffer(WGPUBufferUsage_QueryResolve | WGPUBufferUsage_CopySrc, 256);
    // The pass writes query 0 at its beginning and query 1 at its end.
    WGPUComputePassTimestampWrites writes = {query_set, 0, 1};
    WGPUComputePassDescriptor pass_descriptor = {};
    pass_descriptor.timestampWrites = &writes;
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
    WGPUComputePassEncoder pass = wgpuCommandEncoderBeginComputePass(encoder, &pass_descriptor);
    // The pass records no work of its own, so a dispatch found in the submission can only come
    // from the resolve.
    wgpuComputePassEncoderEnd(pass);
    wgpuComputePassEncoderRelease(pass);
    wgpuCommandEncoderResolveQuerySet(encoder, query_set, 0, 2, resolved, 0);
    std::vector<std::string> dispatches = SubmitAndTake(encoder, {"Dispatch("});
    EXPECT_EQ(dispatches.size(), GetParam() ? 0u : 1u);
    // The toggle changes the reported period as well as the dispatch, so both are checked against
    // the same parameter.
    EXPECT_EQ(GetDevice()->GetTimestampPeriod(), GetParam() ? 1.0f : 100.0f);
    wgpuBufferRelease(resolved);
    wgpuQuerySetRelease(query_set);
}

INSTANTIATE_TEST_SUITE_P(Conversion,
                         D3D12TimestampPathTest,
                         ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // The suffix names the state of the conversion, which is the inverse
                             // of the parameter: true, the disabling toggle, reads Off.
                             return info.param ? "Off" : "On";
                         });

// Pipeline-statistics query sets are made and resolve; queries never begun read as zero.
TEST_F(D3D12FeaturePathTest, PipelineStatisticsResolveToZero) {
    const WGPUPipelineStatisticName kStatistics[] = {
        WGPUPipelineStatisticName_VertexShaderInvocations,
        WGPUPipelineStatisticName_ComputeShaderInvocations};
    WGPUQuerySetDescriptor query_descriptor = {};
    query_descriptor.type = WGPUQueryType_PipelineStatistics;
    query_descriptor.count = 2;
    // The count has to match the length of kStatistics, which is passed as a bare pointer.
    query_descriptor.pipelineStatisticCount = 2;
    query_descriptor.pipelineStatistics = kStatistics;
    WGPUQuerySet query_set = wgpuDeviceCreateQuerySet(device_, &query_descriptor);
    // CopyDst is for the queue write that fills the buffer beforehand, and CopySrc for the copy
    // out after the resolve.
    WGPUBuffer resolved = CreateBuffer(
        WGPUBufferUsage_QueryResolve | WGPUBufferUsage_CopySrc | WGPUBufferUsage_CopyDst, 256);
    // WebGPU lets MapRead be combined only with CopyDst, so the resolved values need this second
    // buffer to be read.
    WGPUBuffer read = CreateBuffer(WGPUBufferUsage_CopyDst | WGPUBufferUsage_MapRead, 16);
    // Garbage first, so that the zeros are the resolve's.
    std::vector<uint8_t> ones(16, 0xFF);
    // Queue operations run in order, so this write lands before the commands submitted below and
    // the resolve overwrites it.
    wgpuQueueWriteBuffer(queue_, resolved, 0, ones.data(), ones.size());
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device_, nullptr);
    // The encoder begins no pass and no query, so both queries are still unwritten when they are
    // resolved.
    wgpuCommandEncoderResolveQuerySet(encoder, query_set, 0, 2, resolved, 0);
    wgpuCommandEncoderCopyBufferToBuffer(encoder, resolved, 0, read, 0, 16);
    WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
    wgpuQueueSubmit(queue_, 1, &commands);
    wgpuCommandBufferRelease(commands);
    wgpuCommandEncoderRelease(encoder);
    EXPECT_EQ(ReadBack(read, 16), std::vector<uint8_t>(16, 0));
    EXPECT_THAT(TakeErrors(), IsEmpty());
    wgpuBufferRelease(read);
    wgpuBufferRelease(resolved);
    wgpuQuerySetRelease(query_set);
}

}  // namespace
}  // namespace vorn::native::d3d12
