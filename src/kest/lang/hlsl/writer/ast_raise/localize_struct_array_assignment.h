// LocalizeStructArrayAssignment: writes through a runtime index into a structure's array member
// go through a local copy of the member.

#ifndef SRC_KEST_LANG_HLSL_WRITER_AST_RAISE_LOCALIZE_STRUCT_ARRAY_ASSIGNMENT_H_
#define SRC_KEST_LANG_HLSL_WRITER_AST_RAISE_LOCALIZE_STRUCT_ARRAY_ASSIGNMENT_H_

#include "kest/lang/wgsl/ast/transform/transform.h"

namespace kest::ast {
class AssignmentStatement;
}  // namespace kest::ast

namespace kest::hlsl::writer {

/// Rewrites every assignment whose left side indexes an array member of a structure with a
/// runtime index, when the structure lives in a function-scope or private variable: the member
/// is copied into a local variable, the element is assigned there, and the copy is written back.
/// The runtime index then only applies to a local array.
class LocalizeStructArrayAssignment final
    : public Castable<LocalizeStructArrayAssignment, ast::transform::Transform> {
  public:
    KEST_CLASS_RECORD(kest::hlsl::writer::LocalizeStructArrayAssignment);

    LocalizeStructArrayAssignment();
    ~LocalizeStructArrayAssignment() override;

    ApplyResult Apply(const Program& program,
                      const ast::transform::DataMap& inputs,
                      ast::transform::DataMap& outputs) const override;

    /// Whether the transform rewrites `assign`, an assignment of `program`: its left side
    /// indexes an array member of a structure with a runtime index, and is rooted in a
    /// structure of function or private memory.
    static bool Rewrites(const Program& program, const ast::AssignmentStatement* assign);

    struct State;
};

}  // namespace kest::hlsl::writer

#endif  // SRC_KEST_LANG_HLSL_WRITER_AST_RAISE_LOCALIZE_STRUCT_ARRAY_ASSIGNMENT_H_
