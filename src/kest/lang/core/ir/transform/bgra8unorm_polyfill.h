// ir::transform::Bgra8UnormPolyfill: stands in rgba8unorm storage textures for bgra8unorm ones,
// swapping the red and blue channels of every texel loaded or stored.

#ifndef SRC_KEST_LANG_CORE_IR_TRANSFORM_BGRA8UNORM_POLYFILL_H_
#define SRC_KEST_LANG_CORE_IR_TRANSFORM_BGRA8UNORM_POLYFILL_H_

#include "kest/utils/result/result.h"

namespace kest::core::ir {
class Module;
}  // namespace kest::core::ir

namespace kest::core::ir::transform {

/// Replaces every bgra8unorm storage texture (module-scope variables and function parameters) by
/// the rgba8unorm one of the same dimension and access; texels loaded from or stored to it are
/// swizzled as zyxw.
Result<SuccessType> Bgra8UnormPolyfill(Module& mod);

}  // namespace kest::core::ir::transform

#endif  // SRC_KEST_LANG_CORE_IR_TRANSFORM_BGRA8UNORM_POLYFILL_H_
