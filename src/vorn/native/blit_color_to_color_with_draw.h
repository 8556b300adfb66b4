// The load of a single-sampled colour attachment into its implicit multisampled texture, by one
// draw at the start of the pass.

#ifndef SRC_VORN_NATIVE_BLIT_COLOR_TO_COLOR_WITH_DRAW_H_
#define SRC_VORN_NATIVE_BLIT_COLOR_TO_COLOR_WITH_DRAW_H_

#include <cstdint>

#include "vorn/native/error.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

class DeviceBase;
class RenderPassEncoder;

/// The fragment program: every sample takes the single-sampled view's texel.
extern const char kBlitColorToColorShader[];

/// Records the draw into the pass just begun from the descriptor; the pass stays open.
MaybeError BlitMSAARenderToSingleSampledColorWithDraw(DeviceBase* device,
                                                      RenderPassEncoder* pass,
                                                      const WGPURenderPassDescriptor* descriptor,
                                                      uint32_t sample_count);

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_BLIT_COLOR_TO_COLOR_WITH_DRAW_H_
