// FoldTrivialLets: lets without side effects that are used once, or that name another value, are
// put back into the expressions of the statements that directly follow them.

#ifndef SRC_KEST_LANG_SPIRV_READER_AST_LOWER_FOLD_TRIVIAL_LETS_H_
#define SRC_KEST_LANG_SPIRV_READER_AST_LOWER_FOLD_TRIVIAL_LETS_H_

#include "kest/lang/wgsl/ast/transform/transform.h"

namespace kest::spirv::reader {

class FoldTrivialLets final : public Castable<FoldTrivialLets, ast::transform::Transform> {
  public:
    KEST_CLASS_RECORD(kest::spirv::reader::FoldTrivialLets);
    FoldTrivialLets();
    ~FoldTrivialLets() override;

    ApplyResult Apply(const Program& program,
                      const ast::transform::DataMap& inputs,
                      ast::transform::DataMap& outputs) const override;
};

}  // namespace kest::spirv::reader

#endif  // SRC_KEST_LANG_SPIRV_READER_AST_LOWER_FOLD_TRIVIAL_LETS_H_
