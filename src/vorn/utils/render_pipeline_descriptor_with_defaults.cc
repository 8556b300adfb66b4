// The defaults of the render pipeline record.
#include "vorn/utils/render_pipeline_descriptor_with_defaults.h"

namespace vorn::utils {

// Fills a render pipeline record so that a caller has little more than shader modules to set. The
// constructor resets both vertex arrays through the free function, then the fixed-function states,
// and aims the descriptor's pointers at the record's own members. Those pointers hold only while
// the record stays at its address. The depth-stencil state is filled but left unlinked, and the
// two methods below only switch that link on and off.
void SetVertexLayoutDefaults(std::array<wgpu::VertexBufferLayout, kMaxVertexBuffers>& buffers,
                             std::array<wgpu::VertexAttribute, kMaxVertexAttributes>& attributes) {
    for (wgpu::VertexBufferLayout& buffer : buffers) {
        buffer.arrayStride = 0;
        buffer.stepMode = wgpu::VertexStepMode::Vertex;
        buffer.attributeCount = 0;
        buffer.attributes = nullptr;
    }
    // Must follow the loop, which nulls this pointer too. When buffer 0 uses two attributes, a
    // caller gives buffer 1 its own start, &attributes[2].
    buffers[0].attributes = attributes.data();
    for (wgpu::VertexAttribute& attribute : attributes) {
        attribute.format = wgpu::VertexFormat::Float32;
        attribute.offset = 0;
        attribute.shaderLocation = 0;
    }
}

RenderPipelineDescriptorWithDefaults::RenderPipelineDescriptorWithDefaults() {
    vertex.entryPoint = "main";
    vertex.bufferCount = 0;
    vertex.buffers = vertexBuffers.data();
    SetVertexLayoutDefaults(vertexBuffers, vertexAttributes);

    primitive.topology = wgpu::PrimitiveTopology::TriangleList;
    primitive.stripIndexFormat = wgpu::IndexFormat::Undefined;
    primitive.frontFace = wgpu::FrontFace::CCW;
    primitive.cullMode = wgpu::CullMode::None;

    multisample.count = 1;
    multisample.mask = 0xFFFFFFFF;
    multisample.alphaToCoverageEnabled = false;

    for (wgpu::ColorTargetState& target : colorTargets) {
        target.format = wgpu::TextureFormat::RGBA8Unorm;
        target.blend = nullptr;
        target.writeMask = wgpu::ColorWriteMask::All;
    }
    // Source times One plus destination times Zero is the source: 0.25 drawn over 0.75 gives 0.25.
    for (wgpu::BlendState& blend : blendStates) {
        blend.color = {wgpu::BlendOperation::Add, wgpu::BlendFactor::One, wgpu::BlendFactor::Zero};
        blend.alpha = {wgpu::BlendOperation::Add, wgpu::BlendFactor::One, wgpu::BlendFactor::Zero};
    }

    fragmentState.entryPoint = "main";
    fragmentState.targetCount = 1;
    fragmentState.targets = colorTargets.data();
    fragment = &fragmentState;

    const wgpu::StencilFaceState keepAlways = {
        wgpu::CompareFunction::Always, wgpu::StencilOperation::Keep, wgpu::StencilOperation::Keep,
        wgpu::StencilOperation::Keep};
    depthStencilState.format = wgpu::TextureFormat::Depth24PlusStencil8;
    depthStencilState.depthWriteEnabled = false;
    depthStencilState.depthCompare = wgpu::CompareFunction::Always;
    depthStencilState.stencilFront = keepAlways;
    depthStencilState.stencilBack = keepAlways;
    depthStencilState.stencilReadMask = 0xFF;
    depthStencilState.stencilWriteMask = 0xFF;
    depthStencilState.depthBias = 0;
    depthStencilState.depthBiasSlopeScale = 0.0f;
    depthStencilState.depthBiasClamp = 0.0f;
    depthStencil = nullptr;
}

wgpu::DepthStencilState* RenderPipelineDescriptorWithDefaults::EnableDepthStencilState(
    wgpu::TextureFormat format) {
    depthStencil = &depthStencilState;
    // Written on each call, so a later call without an argument turns Depth32Float back into
    // Depth24PlusStencil8.
    depthStencilState.format = format;
    return &depthStencilState;
}

void RenderPipelineDescriptorWithDefaults::DisableDepthStencilState() {
    // Only the link goes; edits to the state's other fields return with the next enable.
    depthStencil = nullptr;
}

}  // namespace vorn::utils
