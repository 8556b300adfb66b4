// PromoteSideEffectsToDecl: fixes the order of side effects by giving the expressions that have
// them, and those they could change, declarations of their own.

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_PROMOTE_SIDE_EFFECTS_TO_DECL_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_PROMOTE_SIDE_EFFECTS_TO_DECL_H_

#include <memory>

#include "kest/lang/wgsl/ast/transform/transform.h"
#include "kest/utils/containers/vector.h"

namespace kest::ast::transform {

/// After this transform, a side-effecting expression inside a larger one (a call argument, an
/// operand, an index), and every expression evaluated before it whose value it could change, is
/// evaluated by a `let` of its own just before the statement, in evaluation order. A call at the
/// top of a statement's expression is left in place. `&&` and `||` with side effects become a
/// `var` and an `if`, so that the right operand runs only when the left does not decide. Loops
/// and `else if`s whose conditions (or a `for`'s other parts) have side effects are first
/// rewritten so that declarations fit before them.
///
/// The transform always produces a program, unless its configuration asks it to skip a program
/// in which nothing needs rewriting.
class PromoteSideEffectsToDecl final : public Castable<PromoteSideEffectsToDecl, Transform> {
  public:
    KEST_CLASS_RECORD(kest::ast::transform::PromoteSideEffectsToDecl);

    /// The optional input record; without one, a program that needs no rewriting comes out as a
    /// copy.
    class Config final : public Castable<Config, Data> {
      public:
        KEST_CLASS_RECORD(kest::ast::transform::PromoteSideEffectsToDecl::Config);

        explicit Config(bool skip_when_unchanged);
        ~Config() override;

        /// Whether a program that needs no rewriting gives no program rather than a copy.
        bool skip_when_unchanged = false;
    };

    PromoteSideEffectsToDecl();
    ~PromoteSideEffectsToDecl() override;

    /// Whether the transform's only change to `program` would be to move some expressions, each
    /// into a `let` of its own just before its statement; `hoisted` gets them, in the program's
    /// node order (none when it would change nothing). False when it would prepare a statement,
    /// unfold a short-circuit operator or the program is not valid.
    static bool OnlyHoists(const Program& program, Vector<const Expression*, 8>& hoisted);

    /// The edits of EditCopy.
    class CopyEdits : public SharedEdits {
      public:
        /// Registers the edits: a hoisted expression's let takes the value that the edits
        /// registered before give the expression, so the transforms before it in the chain are
        /// to register theirs first.
        virtual void Register() = 0;
    };

    /// Prepares on `ctx`, whose copy of `program` is not made yet, the edits of Apply for a
    /// program whose only change would be to hoist (OnlyHoists), so that transforms after it
    /// can share the copy. The lets' names are taken here, in the order Apply's copy takes
    /// them: the caller calls it before the others take names. Gives null when the program
    /// needs no edit; also clears `shareable` when it needs others, or when some hoisted
    /// expression is not alone in a statement of its function's body block, the places whose
    /// order is known before the copy.
    static std::unique_ptr<CopyEdits> EditCopy(const Program& program,
                                               program::CloneContext& ctx,
                                               bool& shareable);

    ApplyResult Apply(const Program& program,
                      const DataMap& inputs,
                      DataMap& outputs) const override;
};

}  // namespace kest::ast::transform

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_PROMOTE_SIDE_EFFECTS_TO_DECL_H_
