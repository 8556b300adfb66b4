// DecomposeStridedArray: arrays lose their stride attributes; an array whose stride is not its
// element's natural one becomes an array of a structure padded to the stride.

#ifndef SRC_KEST_LANG_SPIRV_READER_AST_LOWER_DECOMPOSE_STRIDED_ARRAY_H_
#define SRC_KEST_LANG_SPIRV_READER_AST_LOWER_DECOMPOSE_STRIDED_ARRAY_H_

#include "kest/lang/wgsl/ast/transform/transform.h"

namespace kest::spirv::reader {

class DecomposeStridedArray final
    : public Castable<DecomposeStridedArray, ast::transform::Transform> {
  public:
    KEST_CLASS_RECORD(kest::spirv::reader::DecomposeStridedArray);
    DecomposeStridedArray();
    ~DecomposeStridedArray() override;

    ApplyResult Apply(const Program& program,
                      const ast::transform::DataMap& inputs,
                      ast::transform::DataMap& outputs) const override;
};

}  // namespace kest::spirv::reader

#endif  // SRC_KEST_LANG_SPIRV_READER_AST_LOWER_DECOMPOSE_STRIDED_ARRAY_H_
