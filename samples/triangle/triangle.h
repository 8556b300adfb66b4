// The plain triangle sample: one red triangle a frame, drawn through the C functions with every
// descriptor filled by hand and the pipeline layout taken from the shaders.
#ifndef SAMPLES_TRIANGLE_TRIANGLE_H_
#define SAMPLES_TRIANGLE_TRIANGLE_H_

#include "webgpu/webgpu.h"

namespace samples::triangle {

extern const char kTriangleVertexShader[];
extern const char kTriangleFragmentShader[];

// The additive blend of the colour target: source plus destination, for colour and alpha.
WGPUBlendState MakeAdditiveBlendState();

// Takes the device and swap chain of the sample framework and makes the pipeline. False when
// there is no device; the reason is on the standard error.
bool InitTriangle();
// Draws the triangle into the swap chain's next texture; everything the frame makes is released
// within it.
void DrawTriangleFrame();

}  // namespace samples::triangle

#endif  // SAMPLES_TRIANGLE_TRIANGLE_H_
