// RemoveContinueInSwitch: no `continue` directly inside a `switch`.

#ifndef SRC_KEST_LANG_HLSL_WRITER_AST_RAISE_REMOVE_CONTINUE_IN_SWITCH_H_
#define SRC_KEST_LANG_HLSL_WRITER_AST_RAISE_REMOVE_CONTINUE_IN_SWITCH_H_

#include "kest/lang/wgsl/ast/transform/transform.h"

namespace kest::ast {
class ContinueStatement;
}  // namespace kest::ast

namespace kest::sem {
class Info;
}  // namespace kest::sem

namespace kest::hlsl::writer {

/// Replaces every `continue` whose nearest enclosing switch-or-loop is a switch by setting a
/// flag of the loop and breaking out of the switch; after the switch the flag continues the
/// loop, or breaks out of the enclosing switch, which tests it in turn.
class RemoveContinueInSwitch final
    : public Castable<RemoveContinueInSwitch, ast::transform::Transform> {
  public:
    KEST_CLASS_RECORD(kest::hlsl::writer::RemoveContinueInSwitch);

    RemoveContinueInSwitch();
    ~RemoveContinueInSwitch() override;

    ApplyResult Apply(const Program& program,
                      const ast::transform::DataMap& inputs,
                      ast::transform::DataMap& outputs) const override;

    /// Whether the transform rewrites `cont`, a continue statement of the program that `sem`
    /// describes: its nearest enclosing switch-or-loop is a switch.
    static bool InSwitch(const sem::Info& sem, const ast::ContinueStatement* cont);
};

}  // namespace kest::hlsl::writer

#endif  // SRC_KEST_LANG_HLSL_WRITER_AST_RAISE_REMOVE_CONTINUE_IN_SWITCH_H_
