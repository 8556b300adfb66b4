// The fixed bounds of the runtime's own arrays, beside the device limits they cap.

#ifndef SRC_VORN_COMMON_CONSTANTS_H_
#define SRC_VORN_COMMON_CONSTANTS_H_

#include <cstdint>

namespace vorn {

inline constexpr uint32_t kMaxBindGroups = 4;
/// Binding numbers stay below this.
inline constexpr uint32_t kMaxBindingsPerBindGroup = 1000;
inline constexpr uint32_t kMaxVertexAttributes = 16;
inline constexpr uint32_t kMaxVertexBuffers = 8;
inline constexpr uint32_t kMaxVertexBufferArrayStride = 2048;
inline constexpr uint32_t kMaxInterStageShaderVariables = 16;
inline constexpr uint32_t kMaxColorAttachments = 8;
/// The set of bindings a bind group's validation marks as seen: a layout never has more, since
/// the per-stage limits cap the sum of its bindings well below it.
inline constexpr uint32_t kMaxBindingsPerPipelineLayout = 180;

}  // namespace vorn

#endif  // SRC_VORN_COMMON_CONSTANTS_H_
