// VectorizeScalarMatrixInitializers: matrix constructors from scalars become constructors from
// column vectors.

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_VECTORIZE_SCALAR_MATRIX_INITIALIZERS_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_VECTORIZE_SCALAR_MATRIX_INITIALIZERS_H_

#include "kest/lang/wgsl/ast/transform/transform.h"

namespace kest::ast::transform {

/// Rewrites a matrix constructor that lists all C×R elements as one of C column vectors of R
/// elements each, and one that takes a single scalar as a call of a generated "build_matCxR"
/// function that puts the scalar in every element, so that it is evaluated once, in its place.
class VectorizeScalarMatrixInitializers final
    : public Castable<VectorizeScalarMatrixInitializers, Transform> {
  public:
    KEST_CLASS_RECORD(kest::ast::transform::VectorizeScalarMatrixInitializers);

    VectorizeScalarMatrixInitializers();
    ~VectorizeScalarMatrixInitializers() override;

    ApplyResult Apply(const Program& program,
                      const DataMap& inputs,
                      DataMap& outputs) const override;

    struct State;
};

}  // namespace kest::ast::transform

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_VECTORIZE_SCALAR_MATRIX_INITIALIZERS_H_
