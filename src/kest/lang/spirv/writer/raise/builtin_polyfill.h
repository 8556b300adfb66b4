// raise::BuiltinPolyfill: core builtin calls whose SPIR-V form differs become calls of the SPIR-V
// dialect, with their operands in SPIR-V's order, or short runs of core instructions.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_RAISE_BUILTIN_POLYFILL_H_
#define SRC_KEST_LANG_SPIRV_WRITER_RAISE_BUILTIN_POLYFILL_H_

#include "kest/lang/core/ir/transform/builtin_polyfill.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/result/result.h"

namespace kest::core::ir {
class CoreBuiltinCall;
class Module;
}  // namespace kest::core::ir

namespace kest::spirv::writer::raise {

/// The mix calls of a module, in creation order.
using MixCalls = Vector<core::ir::CoreBuiltinCall*, 8>;

/// Rewrites the calls of arrayLength, the atomics, dot, the packed dot products, vector
/// quantizeToF16, select and the texture builtins. A rule that cannot make its replacement is an
/// internal error that stops the pass, leaving the calls after it as they were.
/// `census`, when given, is the raise chain's census of `mod`. `mix_calls`, when given, receives
/// the mix calls met on the way, which the pass leaves as they are, so that the splat expansion
/// after it need not look through every call again. `noted`, when given with `census`, holds the
/// calls that an earlier walk of the same census noted for the builtins of LookedAtBuiltins(),
/// which the pass then visits with the calls made since, in place of every call.
Result<SuccessType> BuiltinPolyfill(core::ir::Module& mod,
                                    core::ir::transform::InstructionCensus* census = nullptr,
                                    MixCalls* mix_calls = nullptr,
                                    const core::ir::transform::NotedCalls* noted = nullptr);

/// The builtins whose calls BuiltinPolyfill looks at: those with a rule, and mix.
const core::ir::transform::BuiltinFnSet& LookedAtBuiltins();

}  // namespace kest::spirv::writer::raise

#endif  // SRC_KEST_LANG_SPIRV_WRITER_RAISE_BUILTIN_POLYFILL_H_
