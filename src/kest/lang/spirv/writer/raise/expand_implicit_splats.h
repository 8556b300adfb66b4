// raise::ExpandImplicitSplats: scalars that stand for vectors are widened, or met by
// spirv.vector_times_scalar, as SPIR-V's instructions need operands of one shape.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_RAISE_EXPAND_IMPLICIT_SPLATS_H_
#define SRC_KEST_LANG_SPIRV_WRITER_RAISE_EXPAND_IMPLICIT_SPLATS_H_

#include "kest/lang/spirv/writer/raise/builtin_polyfill.h"
#include "kest/utils/result/result.h"

namespace kest::core::ir {
class Module;
}  // namespace kest::core::ir

namespace kest::core::ir::transform {
class InstructionCensus;
}  // namespace kest::core::ir::transform

namespace kest::spirv::writer::raise {

/// Completes vector constructs from one scalar, widens the scalar operand of vector arithmetic
/// and the scalar factor of mix, and turns float vector-times-scalar products into
/// spirv.vector_times_scalar.
/// `census`, when given, is the raise chain's census of `mod`. `mix_calls`, when given, are the
/// mix calls of `mod` as BuiltinPolyfill found them, with none made since: the calls are not
/// looked through again.
Result<SuccessType> ExpandImplicitSplats(core::ir::Module& mod,
                                         core::ir::transform::InstructionCensus* census = nullptr,
                                         const MixCalls* mix_calls = nullptr);

}  // namespace kest::spirv::writer::raise

#endif  // SRC_KEST_LANG_SPIRV_WRITER_RAISE_EXPAND_IMPLICIT_SPLATS_H_
