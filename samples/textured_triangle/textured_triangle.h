// The textured triangle sample: one indexed triangle whose fragments sample a 1024x1024 texture
// made on the CPU and uploaded through a staging buffer, drawn with a depth-stencil attachment.
#ifndef SAMPLES_TEXTURED_TRIANGLE_TEXTURED_TRIANGLE_H_
#define SAMPLES_TEXTURED_TRIANGLE_TEXTURED_TRIANGLE_H_

#include <cstdint>
#include <vector>

namespace samples::textured_triangle {

constexpr uint32_t kTextureSize = 1024;
constexpr uint32_t kBytesPerTexel = 4;
// Texel bytes repeat with this period, which is not a power of two, so neighbouring rows and
// texels differ.
constexpr uint32_t kTexelBytePeriod = 253;

extern const char kTexturedVertexShader[];
extern const char kTexturedFragmentShader[];

// The texture's RGBA8 bytes, row after row: byte i holds i mod 253.
std::vector<uint8_t> MakeTexelData();

// Creates the device through the sample framework, uploads the texture and makes the buffers,
// pipeline and bind group. False when there is no device; the reason is on the standard error.
bool InitTexturedTriangle();
// Draws the triangle into the swap chain's next texture.
void DrawTexturedTriangleFrame();

}  // namespace samples::textured_triangle

#endif  // SAMPLES_TEXTURED_TRIANGLE_TEXTURED_TRIANGLE_H_
