// The clear of 32-bit integer colour attachments to values beyond 2^24 by a draw, for backends
// that take clear values as floats.

#ifndef SRC_VORN_NATIVE_APPLY_CLEAR_COLOR_VALUE_WITH_DRAW_HELPER_H_
#define SRC_VORN_NATIVE_APPLY_CLEAR_COLOR_VALUE_WITH_DRAW_HELPER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "vorn/native/error.h"
#include "vorn/native/internal_pipeline_store.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

class DeviceBase;
class RenderPassEncoder;

/// The vertex program: two triangles over the whole target, drawn with 6 vertices.
extern const char kBigIntegerClearVertexShader[];

/// An attachment with a view, load op Clear, a 32-bit integer format and a clear channel a
/// float cannot hold exactly: above 2^24, or below -2^24 for a signed format.
bool AttachmentNeedsBigIntegerClearByDraw(const WGPURenderPassColorAttachment& attachment);

/// With the device's toggle on, whether some colour attachment needs the clear by draw.
bool NeedsBigIntegerClearByDraw(const DeviceBase* device,
                                const WGPURenderPassDescriptor* descriptor);

/// The key of the descriptor's pass: its colour formats, the attachments cleared by the draw and
/// its depth-stencil format.
BigIntegerClearPipelineKey MakeBigIntegerClearPipelineKey(
    const WGPURenderPassDescriptor* descriptor);

/// The fragment program that writes the clear values of the key's attachments.
std::string GetBigIntegerClearFragmentShader(const DeviceBase* device,
                                             const BigIntegerClearPipelineKey& key);

/// The uniform data: four 32-bit integers per attachment cleared by the draw, in attachment
/// order, each channel clamped to the format's range and truncated toward zero.
std::vector<uint8_t> MakeBigIntegerClearValues(const WGPURenderPassDescriptor* descriptor,
                                               const BigIntegerClearPipelineKey& key);

/// Records the draw into the pass just begun from the descriptor; the pass stays open.
MaybeError ApplyClearBigIntegerColorValueWithDraw(RenderPassEncoder* pass,
                                                  const WGPURenderPassDescriptor* descriptor);

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_APPLY_CLEAR_COLOR_VALUE_WITH_DRAW_HELPER_H_
