// Std140: gives uniform matrices whose columns are not 16 bytes apart a layout of column vectors.

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_STD140_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_STD140_H_

#include "kest/lang/wgsl/ast/transform/transform.h"

namespace kest::ast::transform {

/// Rewrites a program so that no matrix in the uniform address space has a column stride other
/// than 16 bytes, which the std140 layout of uniform buffers cannot express. Every uniform
/// structure that holds such a matrix (directly, through an array or through another structure)
/// gets a "_std140" counterpart in which the matrix is one vector member per column; a matrix
/// that is a uniform variable or an array element becomes a column structure "matCxR_f32"; the
/// uniform variables are retyped to these. Every read of such a variable is then rebuilt on the
/// new types: values are converted back to the declared types by generated "conv_" functions,
/// and whole split matrices and columns chosen at run time are read by generated "load"
/// functions. Takes no configuration; skips programs that need nothing.
class Std140 final : public Castable<Std140, Transform> {
  public:
    KEST_CLASS_RECORD(kest::ast::transform::Std140);

    Std140();
    ~Std140() override;

    ApplyResult Apply(const Program& program,
                      const DataMap& inputs,
                      DataMap& outputs) const override;

    /// Whether Apply would change `program`: whether it is resolved and some uniform value holds
    /// a matrix whose columns std140 lays out apart.
    static bool Changes(const Program& program);

    struct State;
};

}  // namespace kest::ast::transform

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_STD140_H_
