// SimplifyPointers: inlines pointer `let`s and folds chains of `&` and `*`.

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_SIMPLIFY_POINTERS_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_SIMPLIFY_POINTERS_H_

#include "kest/lang/wgsl/ast/transform/transform.h"

namespace kest::ast::transform {

/// Removes every function-local `let` of pointer type, putting its initializer in place of each
/// use, and reduces every chain of address-of and indirection operators to the fewest that mean
/// the same. Indices in such an initializer that are not literals, and so could change between
/// the `let` and a use, are first saved in `let`s named after the pointer with "_save", at the
/// place of the removed `let`. Afterwards a pointer value only remains where it is used
/// directly, for example as a call argument.
class SimplifyPointers final : public Castable<SimplifyPointers, Transform> {
  public:
    KEST_CLASS_RECORD(kest::ast::transform::SimplifyPointers);

    SimplifyPointers();
    ~SimplifyPointers() override;

    ApplyResult Apply(const Program& program,
                      const DataMap& inputs,
                      DataMap& outputs) const override;

    /// Whether the transform changes `node`, a node of `program`: a pointer `let`'s declaration,
    /// or an `&` or `*` applied straight to another. Of a program without such a node, it
    /// leaves everything as it is.
    static bool Simplifies(const Program& program, const Node* node);

  private:
    struct State;
};

}  // namespace kest::ast::transform

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_SIMPLIFY_POINTERS_H_
