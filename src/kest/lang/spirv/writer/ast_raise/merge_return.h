// MergeReturn: gives every function that returns early a single return at its end.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_AST_RAISE_MERGE_RETURN_H_
#define SRC_KEST_LANG_SPIRV_WRITER_AST_RAISE_MERGE_RETURN_H_

#include "kest/lang/wgsl/ast/transform/transform.h"

namespace kest::spirv::writer {

/// Rewrites every function that is not an entry point and can return from anywhere but its end,
/// so that its only `return` is its last statement. A `bool` variable records that a return
/// happened and, in a function with a result, a second variable holds the value; what must not
/// run after a return goes under `if (!(flag))`, and loops and switches that a return leaves
/// are left with `break`.
class MergeReturn final : public Castable<MergeReturn, ast::transform::Transform> {
  public:
    KEST_CLASS_RECORD(kest::spirv::writer::MergeReturn);

    MergeReturn();
    ~MergeReturn() override;

    ApplyResult Apply(const Program& program,
                      const ast::transform::DataMap& inputs,
                      ast::transform::DataMap& outputs) const override;

  private:
    struct State;
};

}  // namespace kest::spirv::writer

#endif  // SRC_KEST_LANG_SPIRV_WRITER_AST_RAISE_MERGE_RETURN_H_
