// HoistToDeclBefore: moves expressions into declarations, and places statements, before the
// statement that uses them, rewriting the loops and `else if`s that cannot take them as written.

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_HOIST_TO_DECL_BEFORE_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_HOIST_TO_DECL_BEFORE_H_

#include <functional>
#include <memory>

#include "kest/utils/symbol/symbol.h"

namespace kest::program {
class CloneContext;
}  // namespace kest::program
namespace kest::sem {
class Statement;
class ValueExpression;
}  // namespace kest::sem

namespace kest::ast {
class Expression;
class Statement;
}  // namespace kest::ast

namespace kest::ast::transform {

/// Helps a transform place new statements directly before a statement of the source, wherever
/// that statement stands. Where a statement cannot simply be put before it (the initializer,
/// condition or continuing statement of a `for`, the condition of a `while` or of an `else
/// if`), the construct is rewritten as it is copied: `for` and `while` become `loop`, and
/// `else if` becomes `else { ... if ... }`.
///
/// Nothing is copied here: every request is an edit of the clone context, and every statement
/// is built when the copy reaches its place. The hoister must therefore live until the transform
/// has finished copying. A transform that uses one registers no whole-class handler of its own
/// for `for`, `while` or `if` statements.
///
/// Every operation answers false, after an internal compiler error, when it cannot place what
/// it was asked to, and then records nothing.
class HoistToDeclBefore {
  public:
    /// The kind of declaration that Add makes.
    enum class VariableKind {
        /// `var` with the type written out.
        kVar,
        /// `let` with the type written out.
        kLet,
        /// `const` without a type.
        kConst,
    };

    /// Builds, when the copy needs it, a statement of the destination.
    using StatementBuilder = std::function<const Statement*()>;

    explicit HoistToDeclBefore(program::CloneContext& ctx);
    ~HoistToDeclBefore();

    HoistToDeclBefore(const HoistToDeclBefore&) = delete;
    HoistToDeclBefore& operator=(const HoistToDeclBefore&) = delete;

    /// Declares a new variable of `kind`, named from `name_prefix` (empty for "kest_symbol"),
    /// initialised with `value`, before the statement of `anchor_expr`; the copies of `value`
    /// become the new name.
    bool Add(const sem::ValueExpression* anchor_expr,
             const Expression* value,
             VariableKind kind,
             const char* name_prefix = "");

    /// Add, answering the new variable's name, so that other expressions may name it too; an
    /// invalid symbol when it could not place the declaration.
    Symbol Declare(const sem::ValueExpression* anchor_expr,
                   const Expression* value,
                   VariableKind kind,
                   const char* name_prefix = "");

    /// Places `statement` before `anchor`. A null `statement` only prepares `anchor` for later
    /// insertions.
    bool InsertBefore(const sem::Statement* anchor, const Statement* statement);
    /// Places the statement that `builder` gives before `anchor`.
    bool InsertBefore(const sem::Statement* anchor, const StatementBuilder& builder);

    /// Replaces `target` by `replacement`, rewriting the construct around it first if needed.
    bool Replace(const sem::Statement* target, const Statement* replacement);
    /// Replaces `target` by the statement that `builder` gives.
    bool Replace(const sem::Statement* target, const StatementBuilder& builder);

    /// Prepares the statement of `anchor_expr` so that statements can be put before it later.
    bool PrepareStatement(const sem::ValueExpression* anchor_expr);

    /// True once some request has registered an edit: a copy made now differs from the source.
    /// Preparing a statement that already stands in a block edits nothing.
    bool HasEdits() const;

    struct State;

  private:
    std::unique_ptr<State> state_;
};

}  // namespace kest::ast::transform

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_HOIST_TO_DECL_BEFORE_H_
