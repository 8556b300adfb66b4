// The flock sample: 1024 particles that follow the three flocking rules in a compute pass and are
// drawn as small triangles turned along their velocity.
#ifndef SAMPLES_FLOCK_FLOCK_H_
#define SAMPLES_FLOCK_FLOCK_H_

#include <array>
#include <cstdint>

#include "webgpu/webgpu_cpp.h"

namespace samples::flock {

// The records the shaders read, as they lie in the buffers.
struct Particle {
    std::array<float, 2> pos;
    std::array<float, 2> vel;
};
static_assert(sizeof(Particle) == 16);

struct SimParams {
    float deltaT;
    float rule1Distance;
    float rule2Distance;
    float rule3Distance;
    float rule1Scale;
    float rule2Scale;
    float rule3Scale;
    uint32_t particleCount;
};
static_assert(sizeof(SimParams) == 32);

constexpr uint32_t kParticleCount = 1024;
constexpr uint32_t kWorkgroupSize = 64;
constexpr SimParams kSimParams = {0.04f, 0.1f,  0.025f, 0.025f,
                                  0.02f, 0.05f, 0.005f, kParticleCount};

// The particles' start: a fixed Mersenne Twister sequence, so every run starts alike. Positions
// lie in [-1, 1], velocities in [-0.1, 0.1].
std::array<Particle, kParticleCount> MakeInitialParticles();

extern const char kFlockVertexShader[];
extern const char kFlockFragmentShader[];
// Reads the particles of binding 1 and writes their next state to binding 2.
extern const char kFlockComputeShader[];

// Creates the device through the sample framework, and the sample's buffers, pipelines and bind
// groups. False when there is no device; the reason is on the standard error.
bool InitFlock();
// Advances the particles by one step and draws them into the swap chain's next texture.
void DrawFlockFrame();
// The frame's commands: the compute pass reads particle buffer `pingPong`, writes the other one,
// which the render pass then draws.
wgpu::CommandBuffer EncodeFlockFrame(const wgpu::TextureView& backBuffer, uint32_t pingPong);

}  // namespace samples::flock

#endif  // SAMPLES_FLOCK_FLOCK_H_
