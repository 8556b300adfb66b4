// Tests of the render pipeline and vertex state records.
#include "vorn/utils/render_pipeline_descriptor_with_defaults.h"

#include <gtest/gtest.h>

#include "vorn/native/test_utils.h"
#include "vorn/utils/vertex_state_with_defaults.h"
#include "vorn/utils/webgpu_helpers.h"

namespace vorn::utils {
namespace {

using native::testing_utils::NullDevice;

// Checks the default records in two ways: field by field, and by building a pipeline from one on a
// null device. This helper is shared by the tests of the pipeline record and of the vertex state
// record, so both are held to the same layout defaults. It reads to the full capacity whatever the
// buffer count says, so callers must pass arrays of kMaxVertexBuffers and kMaxVertexAttributes
// elements.
void ExpectDefaultVertexLayouts(const wgpu::VertexBufferLayout* buffers,
                                const wgpu::VertexAttribute* attributes) {
    for (size_t i = 0; i < kMaxVertexBuffers; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(buffers[i].arrayStride, 0u);
        EXPECT_EQ(buffers[i].stepMode, wgpu::VertexStepMode::Vertex);
        EXPECT_EQ(buffers[i].attributeCount, 0u);
        // Only buffer 0 is linked to the attributes; the other seven must stay null.
        EXPECT_EQ(buffers[i].attributes, i == 0 ? attributes : nullptr);
    }
    for (size_t i = 0; i < kMaxVertexAttributes; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(attributes[i].format, wgpu::VertexFormat::Float32);
        EXPECT_EQ(attributes[i].offset, 0u);
        EXPECT_EQ(attributes[i].shaderLocation, 0u);
    }
}

TEST(RenderPipelineDescriptorWithDefaultsTest, DescribesOneOpaqueTargetOfATriangleList) {
    RenderPipelineDescriptorWithDefaults record;
    // Read through the base type, since that is what CreateRenderPipeline is handed.
    const wgpu::RenderPipelineDescriptor& descriptor = record;

    EXPECT_EQ(descriptor.nextInChain, nullptr);
    EXPECT_EQ(descriptor.label, nullptr);
    EXPECT_FALSE(descriptor.layout);
    EXPECT_STREQ(descriptor.vertex.entryPoint, "main");
    EXPECT_EQ(descriptor.vertex.constantCount, 0u);
    EXPECT_EQ(descriptor.vertex.bufferCount, 0u);
    EXPECT_EQ(descriptor.vertex.buffers, record.vertexBuffers.data());
    // The buffer count is 0 here, yet the pointer leads to eight filled layouts, so a user who
    // raises the count finds defaults there.
    ExpectDefaultVertexLayouts(descriptor.vertex.buffers, record.vertexAttributes.data());

    EXPECT_EQ(descriptor.primitive.topology, wgpu::PrimitiveTopology::TriangleList);
    EXPECT_EQ(descriptor.primitive.stripIndexFormat, wgpu::IndexFormat::Undefined);
    EXPECT_EQ(descriptor.primitive.frontFace, wgpu::FrontFace::CCW);
    EXPECT_EQ(descriptor.primitive.cullMode, wgpu::CullMode::None);
    EXPECT_EQ(descriptor.depthStencil, nullptr);
    EXPECT_EQ(descriptor.multisample.count, 1u);
    EXPECT_EQ(descriptor.multisample.mask, 0xFFFFFFFFu);
    EXPECT_FALSE(descriptor.multisample.alphaToCoverageEnabled);

    // Fatal on failure, because the next lines dereference the pointer.
    ASSERT_EQ(descriptor.fragment, &record.fragmentState);
    EXPECT_STREQ(descriptor.fragment->entryPoint, "main");
    EXPECT_EQ(descriptor.fragment->constantCount, 0u);
    ASSERT_EQ(descriptor.fragment->targetCount, 1u);
    EXPECT_EQ(descriptor.fragment->targets, record.colorTargets.data());
    // Walks the record's array rather than targetCount, so the seven targets not yet in use are
    // checked as well.
    for (const wgpu::ColorTargetState& target : record.colorTargets) {
        EXPECT_EQ(target.format, wgpu::TextureFormat::RGBA8Unorm);
        EXPECT_EQ(target.blend, nullptr);
        EXPECT_EQ(target.writeMask, wgpu::ColorWriteMask::All);
    }
    // The blend states replace the destination by the source, once a target points at one.
    for (const wgpu::BlendState& blend : record.blendStates) {
        for (const wgpu::BlendComponent& component : {blend.color, blend.alpha}) {
            EXPECT_EQ(component.operation, wgpu::BlendOperation::Add);
            EXPECT_EQ(component.srcFactor, wgpu::BlendFactor::One);
            EXPECT_EQ(component.dstFactor, wgpu::BlendFactor::Zero);
        }
    }
}

TEST(RenderPipelineDescriptorWithDefaultsTest, TheDepthStencilStatePassesEverythingAndKeepsIt) {
    RenderPipelineDescriptorWithDefaults record;
    // Set before enabling and different from the default 0, so finding 3 at the end shows that
    // enabling did not reset the state.
    record.depthStencilState.depthBias = 3;
    wgpu::DepthStencilState* state =
        record.EnableDepthStencilState(wgpu::TextureFormat::Depth24PlusStencil8);
    ASSERT_EQ(state, &record.depthStencilState);
    EXPECT_EQ(record.depthStencil, state);
    EXPECT_EQ(state->format, wgpu::TextureFormat::Depth24PlusStencil8);
    EXPECT_FALSE(state->depthWriteEnabled);
    EXPECT_EQ(state->depthCompare, wgpu::CompareFunction::Always);
    // Front and back are filled separately, so both faces are checked.
    for (const wgpu::StencilFaceState& face : {state->stencilFront, state->stencilBack}) {
        EXPECT_EQ(face.compare, wgpu::CompareFunction::Always);
        EXPECT_EQ(face.failOp, wgpu::StencilOperation::Keep);
        EXPECT_EQ(face.depthFailOp, wgpu::StencilOperation::Keep);
        EXPECT_EQ(face.passOp, wgpu::StencilOperation::Keep);
    }
    EXPECT_EQ(state->stencilReadMask, 0xFFu);
    EXPECT_EQ(state->stencilWriteMask, 0xFFu);
    EXPECT_EQ(state->depthBiasSlopeScale, 0.0f);
    EXPECT_EQ(state->depthBiasClamp, 0.0f);
    // Only the format changes.
    EXPECT_EQ(state->depthBias, 3);

    // A second call while the state is already linked must still replace the format.
    record.EnableDepthStencilState(wgpu::TextureFormat::Depth32Float);
    EXPECT_EQ(record.depthStencilState.format, wgpu::TextureFormat::Depth32Float);
    record.DisableDepthStencilState();
    EXPECT_EQ(record.depthStencil, nullptr);
}

TEST(RenderPipelineDescriptorWithDefaultsTest, TheNullDeviceAcceptsTheRecordAsItComes) {
    // Declared first and so destroyed last, after the device, modules and pipeline that are made
    // on it.
    NullDevice null;
    wgpu::Device device(null.device);
    // The position comes from the vertex index alone, which suits a record with no vertex buffers.
    wgpu::ShaderModule vertexModule = CreateShaderModule(device, R"(
        @vertex fn main(@builtin(vertex_index) index : u32) -> @builtin(position) vec4f {
            return vec4f(f32(index), 0.0, 0.0, 1.0);
        })");
    // The vec4f at location 0 matches the single RGBA8Unorm target, and both functions are called
    // main like the default entry points.
    wgpu::ShaderModule fragmentModule = CreateShaderModule(device, R"(
        @fragment fn main() -> @location(0) vec4f {
            return vec4f(1.0);
        })");
    RenderPipelineDescriptorWithDefaults record;
    // The modules are the only fields set, so an invalid default would show up as an error of the
    // pipeline.
    record.vertex.module = vertexModule;
    record.fragmentState.module = fragmentModule;
    wgpu::RenderPipeline pipeline = device.CreateRenderPipeline(&record);
    null.Flush();
    EXPECT_TRUE(pipeline);
    // A non-null handle is not enough: WebGPU hands back an object even when validation fails.
    EXPECT_FALSE(native::IsErrorObject(pipeline.Get()));
    // The streamed message is evaluated only when the expectation fails, that is when the list has
    // an entry, so front() is not called on an empty list.
    EXPECT_TRUE(null.recorder.uncaptured.empty()) << null.recorder.uncaptured.front().message;
}

TEST(VertexStateWithDefaultsTest, BuffersAndAttributesAsThePipelineRecordHasThem) {
    VertexStateWithDefaults state;
    // No buffer is in use at first, as in the pipeline record, though the layouts behind the count
    // are already filled.
    EXPECT_EQ(state.vertexBufferCount, 0u);
    ExpectDefaultVertexLayouts(state.vertexBuffers.data(), state.vertexAttributes.data());
}

}  // namespace
}  // namespace vorn::utils
