// ir::transform::BuiltinPolyfill: rewrites calls of core builtins that a target cannot take as
// they are, inline at each call.

#ifndef SRC_KEST_LANG_CORE_IR_TRANSFORM_BUILTIN_POLYFILL_H_
#define SRC_KEST_LANG_CORE_IR_TRANSFORM_BUILTIN_POLYFILL_H_

#include <array>
#include <cstdint>

#include "kest/lang/core/builtin_fn.h"
#include "kest/lang/core/ir/transform/noted_instructions.h"
#include "kest/utils/result/result.h"

namespace kest::core::ir {
class CoreBuiltinCall;
class Module;
}  // namespace kest::core::ir

namespace kest::core::ir::transform {

/// How a builtin with bit-range arguments is handled.
enum class BuiltinPolyfillLevel : uint32_t {
    /// Left alone.
    kNone = 0,
    /// Kept, with its offset and count clamped so that offset + count <= 32.
    kClampParameters = 1,
};

/// The builtins that the builtin polyfill rewrites.
struct BuiltinPolyfillConfig {
    /// `clamp` of integers, as min(max(e, low), high).
    bool clamp_int = false;
    bool count_leading_zeros = false;
    bool count_trailing_zeros = false;
    BuiltinPolyfillLevel extract_bits = BuiltinPolyfillLevel::kNone;
    bool first_leading_bit = false;
    bool first_trailing_bit = false;
    BuiltinPolyfillLevel insert_bits = BuiltinPolyfillLevel::kNone;
    /// `saturate`, as clamp(e, 0, 1).
    bool saturate = false;
    /// `textureSampleBaseClampToEdge` on a texture_2d<f32>, as a textureSampleLevel at level 0
    /// with the coordinates clamped half a texel inside the edges.
    bool texture_sample_base_clamp_to_edge_2d_f32 = false;
};

/// A set of builtins: whether each is in it, by its number.
using BuiltinFnSet = std::array<bool, 256>;

/// The calls that a later pass of the chain asks the polyfill to note on its walk of every call:
/// those of the builtins in `selected` (a call's builtin never changes).
struct NotedCalls {
    const BuiltinFnSet* selected = nullptr;
    NotedInstructions<CoreBuiltinCall> calls;
};

/// Rewrites the module's calls of the builtins that `config` selects.
/// `census`, when given, is the chain's census of `mod` (see InstructionCensus); `noted`, when
/// given with it, receives the calls of the builtins it selects.
Result<SuccessType> BuiltinPolyfill(Module& mod,
                                    const BuiltinPolyfillConfig& config,
                                    InstructionCensus* census = nullptr,
                                    NotedCalls* noted = nullptr);

}  // namespace kest::core::ir::transform

#endif  // SRC_KEST_LANG_CORE_IR_TRANSFORM_BUILTIN_POLYFILL_H_
