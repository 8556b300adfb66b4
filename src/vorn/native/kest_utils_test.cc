// The vertex-pulling configuration made from render pipelines: one layout per vertex buffer, the
// used slots' strides and step modes, and each attribute in its slot with the compiler's format.

#include "vorn/native/kest_utils.h"

#include <cstdint>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/render_pipeline.h"
#include "vorn/native/test_utils.h"

namespace vorn::native {
namespace {

using kest::ast::transform::VertexFormat;
using kest::ast::transform::VertexStepMode;
using testing_utils::NullDevice;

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

struct Attribute {
    VertexFormat format;
    uint32_t offset;
    uint32_t location;
};
struct Layout {
    uint32_t stride;
    VertexStepMode step_mode;
    std::vector<Attribute> attributes;
};
struct Slot {
    uint64_t stride;
    WGPUVertexStepMode step_mode;
    std::vector<WGPUVertexAttribute> attributes;
};
struct Case {
    const char* name;
    const char* vertex_entry;
    std::vector<Slot> slots;
    uint32_t pulling_group;
    std::vector<Layout> expected;
};

TEST(VertexPullingTransformConfig, OneLayoutPerBufferWithItsAttributesByLocation) {
    NullDevice null;
    WGPUShaderModuleWGSLDescriptor wgsl = {};
    wgsl.chain.sType = WGPUSType_ShaderModuleWGSLDescriptor;
    wgsl.code = kShader;
    WGPUShaderModuleDescriptor module_descriptor = {};
    module_descriptor.nextInChain = &wgsl.chain;
    WGPUShaderModule module = wgpuDeviceCreateShaderModule(null.device, &module_descriptor);
    ASSERT_EQ(null.TakeError(), "");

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
        descriptor.multisample.count = 1;
        descriptor.multisample.mask = 0xFFFFFFFF;
        descriptor.fragment = &fragment;
        WGPURenderPipeline pipeline = wgpuDeviceCreateRenderPipeline(null.device, &descriptor);
        ASSERT_EQ(null.TakeError(), "");

        kest::ast::transform::VertexPulling::Config config = BuildVertexPullingTransformConfig(
            *reinterpret_cast<const RenderPipelineBase*>(pipeline), c.pulling_group);
        EXPECT_EQ(config.pulling_group, c.pulling_group);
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
    wgpuShaderModuleRelease(module);
}

}  // namespace
}  // namespace vorn::native
