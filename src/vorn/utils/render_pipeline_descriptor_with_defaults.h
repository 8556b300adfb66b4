// A render pipeline descriptor that carries its vertex layouts, colour targets, blend, fragment
// and depth-stencil states, filled with defaults for samples and tests to adjust.
#ifndef SRC_VORN_UTILS_RENDER_PIPELINE_DESCRIPTOR_WITH_DEFAULTS_H_
#define SRC_VORN_UTILS_RENDER_PIPELINE_DESCRIPTOR_WITH_DEFAULTS_H_

#include <array>

#include "webgpu/webgpu_cpp.h"

namespace vorn::utils {

// The most vertex buffers, vertex attributes and colour targets a record describes.
constexpr size_t kMaxVertexBuffers = 8;
constexpr size_t kMaxVertexAttributes = 16;
constexpr size_t kMaxColorTargets = 8;

// The defaults of one vertex buffer layout and of the attributes; the first buffer's attributes
// point at the first attribute.
void SetVertexLayoutDefaults(std::array<wgpu::VertexBufferLayout, kMaxVertexBuffers>& buffers,
                             std::array<wgpu::VertexAttribute, kMaxVertexAttributes>& attributes);

// Passed as a wgpu::RenderPipelineDescriptor, it describes a triangle list drawn by the vertex
// and fragment entry points "main" into one RGBA8Unorm target without blending, with one sample
// and no depth-stencil. It points into itself, so it is neither copied nor moved.
struct RenderPipelineDescriptorWithDefaults : wgpu::RenderPipelineDescriptor {
    RenderPipelineDescriptorWithDefaults();
    RenderPipelineDescriptorWithDefaults(const RenderPipelineDescriptorWithDefaults&) = delete;
    RenderPipelineDescriptorWithDefaults& operator=(const RenderPipelineDescriptorWithDefaults&) =
        delete;

    // Points the descriptor at the inline depth-stencil state, with the format; its other fields
    // keep their values. Returns the state for further changes.
    wgpu::DepthStencilState* EnableDepthStencilState(
        wgpu::TextureFormat format = wgpu::TextureFormat::Depth24PlusStencil8);
    void DisableDepthStencilState();

    std::array<wgpu::VertexBufferLayout, kMaxVertexBuffers> vertexBuffers;
    std::array<wgpu::VertexAttribute, kMaxVertexAttributes> vertexAttributes;
    std::array<wgpu::ColorTargetState, kMaxColorTargets> colorTargets;
    // Not linked to the targets by default: a target blends once its blend points at one.
    std::array<wgpu::BlendState, kMaxColorTargets> blendStates;
    wgpu::FragmentState fragmentState;
    wgpu::DepthStencilState depthStencilState;
};

}  // namespace vorn::utils

#endif  // SRC_VORN_UTILS_RENDER_PIPELINE_DESCRIPTOR_WITH_DEFAULTS_H_
