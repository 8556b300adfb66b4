// DecomposeStridedMatrix: matrix members with a column stride of their own become arrays of
// columns, converted to and from matrices where they are used whole.

#ifndef SRC_KEST_LANG_SPIRV_READER_AST_LOWER_DECOMPOSE_STRIDED_MATRIX_H_
#define SRC_KEST_LANG_SPIRV_READER_AST_LOWER_DECOMPOSE_STRIDED_MATRIX_H_

#include "kest/lang/wgsl/ast/transform/transform.h"

namespace kest::spirv::reader {

class DecomposeStridedMatrix final
    : public Castable<DecomposeStridedMatrix, ast::transform::Transform> {
  public:
    KEST_CLASS_RECORD(kest::spirv::reader::DecomposeStridedMatrix);
    DecomposeStridedMatrix();
    ~DecomposeStridedMatrix() override;

    ApplyResult Apply(const Program& program,
                      const ast::transform::DataMap& inputs,
                      ast::transform::DataMap& outputs) const override;
};

}  // namespace kest::spirv::reader

#endif  // SRC_KEST_LANG_SPIRV_READER_AST_LOWER_DECOMPOSE_STRIDED_MATRIX_H_
