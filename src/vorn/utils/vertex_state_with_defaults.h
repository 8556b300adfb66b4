// Vertex buffer layouts and attributes with defaults, for a vertex state built by hand.
#ifndef SRC_VORN_UTILS_VERTEX_STATE_WITH_DEFAULTS_H_
#define SRC_VORN_UTILS_VERTEX_STATE_WITH_DEFAULTS_H_

#include <array>
#include <cstdint>

#include "vorn/utils/render_pipeline_descriptor_with_defaults.h"
#include "webgpu/webgpu_cpp.h"

namespace vorn::utils {

// The first buffer's attributes point at the first attribute, so it is neither copied nor moved.
struct VertexStateWithDefaults {
    VertexStateWithDefaults();
    VertexStateWithDefaults(const VertexStateWithDefaults&) = delete;
    VertexStateWithDefaults& operator=(const VertexStateWithDefaults&) = delete;

    uint32_t vertexBufferCount = 0;
    std::array<wgpu::VertexBufferLayout, kMaxVertexBuffers> vertexBuffers;
    std::array<wgpu::VertexAttribute, kMaxVertexAttributes> vertexAttributes;
};

}  // namespace vorn::utils

#endif  // SRC_VORN_UTILS_VERTEX_STATE_WITH_DEFAULTS_H_
