// VarForDynamicIndex: copies array and matrix values indexed at run time into variables.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_AST_RAISE_VAR_FOR_DYNAMIC_INDEX_H_
#define SRC_KEST_LANG_SPIRV_WRITER_AST_RAISE_VAR_FOR_DYNAMIC_INDEX_H_

#include "kest/lang/wgsl/ast/transform/transform.h"

namespace kest::spirv::writer {

/// SPIR-V indexes a composite value only with constant indices. This copies every array or
/// matrix value that is indexed with an index that is not a constant into a new function-scope
/// variable, declared just before the statement that uses it, and indexes the variable
/// instead. The uses of one `const` that such a variable is in scope at share it. Arrays and
/// matrices reached through a reference, and vectors, are indexed as they are; a program with
/// nothing to copy is left alone.
class VarForDynamicIndex final : public Castable<VarForDynamicIndex, ast::transform::Transform> {
  public:
    KEST_CLASS_RECORD(kest::spirv::writer::VarForDynamicIndex);

    VarForDynamicIndex();
    ~VarForDynamicIndex() override;

    ApplyResult Apply(const Program& program,
                      const ast::transform::DataMap& inputs,
                      ast::transform::DataMap& outputs) const override;

    /// Whether Apply would change `program`: whether some array or matrix value of it is indexed
    /// with an index that is not a constant.
    static bool Changes(const Program& program);
};

}  // namespace kest::spirv::writer

#endif  // SRC_KEST_LANG_SPIRV_WRITER_AST_RAISE_VAR_FOR_DYNAMIC_INDEX_H_
