// The triangle swarm sample: 10,000 small triangles, each turned, placed and faded by its own
// record of a uniform buffer that is uploaded once per frame and bound with a dynamic offset.
#ifndef SAMPLES_TRIANGLE_SWARM_TRIANGLE_SWARM_H_
#define SAMPLES_TRIANGLE_SWARM_TRIANGLE_SWARM_H_

#include <cstdint>
#include <vector>

#include "webgpu/webgpu_cpp.h"

namespace samples::triangle_swarm {

// One triangle's record as the vertex shader's `Constants` reads it; the padding makes every
// record start at a multiple of the dynamic-offset alignment.
struct alignas(256) TriangleConstants {
    float scale;
    float time;
    float offsetX;
    float offsetY;
    float scalar;
    float scalarOffset;
    uint8_t padding[232];
};
static_assert(sizeof(TriangleConstants) == 256);

constexpr uint32_t kTriangleCount = 10000;
constexpr uint64_t kUniformBufferSize = uint64_t{sizeof(TriangleConstants)} * kTriangleCount;
// How many frames each frame-rate line measures.
constexpr int32_t kFramesPerReport = 60;

extern const char kSwarmVertexShader[];
extern const char kSwarmFragmentShader[];

// The records' start, drawn from the C library's generator as it stands, field by field in the
// order scale, offsetX, offsetY, scalar, scalarOffset; `time` and the padding are zero.
std::vector<TriangleConstants> MakeInitialConstants();
// The time every record carries in frame `frame`: frame / 60.
void SetFrameTime(std::vector<TriangleConstants>& constants, int32_t frame);

// Creates the device through the sample framework and the sample's pipeline, buffer and bind
// group. False when there is no device; the reason is on the standard error.
bool InitSwarm();
// Uploads the records with the time of frame `frame` and draws the triangles into the swap
// chain's next texture.
void DrawSwarmFrame(int32_t frame);

}  // namespace samples::triangle_swarm

#endif  // SAMPLES_TRIANGLE_SWARM_TRIANGLE_SWARM_H_
