// EvaluationStage: the earliest stage (constant, override, runtime) an expression can be evaluated.

#ifndef SRC_KEST_LANG_CORE_EVALUATION_STAGE_H_
#define SRC_KEST_LANG_CORE_EVALUATION_STAGE_H_

#include <cstdint>

namespace kest::core {

/// The earliest stage at which an expression, a variable or a call target can be evaluated.
/// Stages are ordered: a value made from operands takes the latest stage among them.
enum class EvaluationStage : int32_t {
    /// Never evaluated, such as the right operand of a short-circuited `&&`.
    kNotEvaluated = 0,
    /// A const-expression, folded while the shader is created.
    kConstant = 1,
    /// An override-expression, known once the pipeline is created.
    kOverride = 2,
    /// A runtime-expression.
    kRuntime = 3,
};

}  // namespace kest::core

#endif  // SRC_KEST_LANG_CORE_EVALUATION_STAGE_H_
