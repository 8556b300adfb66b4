// ir::transform::ConversionPolyfill: makes float-to-integer conversions saturate.

#ifndef SRC_KEST_LANG_CORE_IR_TRANSFORM_CONVERSION_POLYFILL_H_
#define SRC_KEST_LANG_CORE_IR_TRANSFORM_CONVERSION_POLYFILL_H_

#include "kest/utils/result/result.h"

namespace kest::core::ir {
class Module;
}  // namespace kest::core::ir

namespace kest::core::ir::transform {

class InstructionCensus;

/// What the conversion polyfill rewrites.
struct ConversionPolyfillConfig {
    /// Replaces every conversion from a float scalar or vector to an integer scalar or vector by
    /// a call of a helper that clamps to the integer type's limits.
    bool float_to_int = false;
};

/// Rewrites the module's conversions as `config` asks.
/// `census`, when given, is the chain's census of `mod` (see InstructionCensus).
Result<SuccessType> ConversionPolyfill(Module& mod,
                                       const ConversionPolyfillConfig& config,
                                       InstructionCensus* census = nullptr);

}  // namespace kest::core::ir::transform

#endif  // SRC_KEST_LANG_CORE_IR_TRANSFORM_CONVERSION_POLYFILL_H_
