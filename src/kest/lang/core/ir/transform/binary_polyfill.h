// ir::transform::BinaryPolyfill: makes integer shifts, divisions and modulos defined for every
// operand value.

#ifndef SRC_KEST_LANG_CORE_IR_TRANSFORM_BINARY_POLYFILL_H_
#define SRC_KEST_LANG_CORE_IR_TRANSFORM_BINARY_POLYFILL_H_

#include "kest/utils/result/result.h"

namespace kest::core::ir {
class Module;
}  // namespace kest::core::ir

namespace kest::core::ir::transform {

class InstructionCensus;

/// What the binary polyfill rewrites.
struct BinaryPolyfillConfig {
    /// Masks the amount of every shift to the shifted value's bit width minus one.
    bool mask_shift_amounts = false;
    /// Turns every integer division and modulo into a call of a helper that divides by one instead
    /// of zero, and, for signed types, instead of -1 when the dividend is the lowest value.
    bool guard_int_div_mod = false;
};

/// Rewrites the module's shifts, integer divisions and modulos as `config` asks.
/// `census`, when given, is the chain's census of `mod` (see InstructionCensus).
Result<SuccessType> BinaryPolyfill(Module& mod,
                                   const BinaryPolyfillConfig& config,
                                   InstructionCensus* census = nullptr);

}  // namespace kest::core::ir::transform

#endif  // SRC_KEST_LANG_CORE_IR_TRANSFORM_BINARY_POLYFILL_H_
