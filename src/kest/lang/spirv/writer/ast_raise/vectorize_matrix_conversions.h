// VectorizeMatrixConversions: converts matrices column by column for the SPIR-V writer.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_AST_RAISE_VECTORIZE_MATRIX_CONVERSIONS_H_
#define SRC_KEST_LANG_SPIRV_WRITER_AST_RAISE_VECTORIZE_MATRIX_CONVERSIONS_H_

#include "kest/lang/wgsl/ast/transform/transform.h"

namespace kest::spirv::writer {

/// SPIR-V converts vectors but not matrices. This rewrites every value conversion of a float
/// matrix into the construction of the destination matrix from its converted columns:
/// `mat2x3<f16>(m)` becomes `mat2x3<f16>(vec3<f16>(m[0]), vec3<f16>(m[1]))`. A converted
/// expression with side effects is passed once to a generated conversion function instead, so
/// that it is still evaluated once.
class VectorizeMatrixConversions final
    : public Castable<VectorizeMatrixConversions, ast::transform::Transform> {
  public:
    KEST_CLASS_RECORD(kest::spirv::writer::VectorizeMatrixConversions);

    VectorizeMatrixConversions();
    ~VectorizeMatrixConversions() override;

    ApplyResult Apply(const Program& program,
                      const ast::transform::DataMap& inputs,
                      ast::transform::DataMap& outputs) const override;
};

}  // namespace kest::spirv::writer

#endif  // SRC_KEST_LANG_SPIRV_WRITER_AST_RAISE_VECTORIZE_MATRIX_CONVERSIONS_H_
