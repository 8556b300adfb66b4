// PlannedChain: the step that checks a planned chain's analyses.

#include "kest/lang/wgsl/ast/transform/planned_chain.h"

#include <utility>

namespace kest::ast::transform {

// Runs the stored check on a valid program that has a syntax tree, with the outputs so far, and
// returns no new program, so the chain continues with the same one.
CheckStep::CheckStep(Check check) : check_(std::move(check)) {}

CheckStep::~CheckStep() = default;

Transform::ApplyResult CheckStep::Apply(const Program& program,
                                        const DataMap&,
                                        DataMap& outputs) const {
    if (program.IsValid() && program.AST() != nullptr) {
        check_(program, outputs);
    }
    return std::nullopt;
}

}  // namespace kest::ast::transform
