// WorkgroupAttribute: the syntax node of `@workgroup_size(x, y, z)`.

#ifndef SRC_KEST_LANG_WGSL_AST_WORKGROUP_ATTRIBUTE_H_
#define SRC_KEST_LANG_WGSL_AST_WORKGROUP_ATTRIBUTE_H_

#include <string>

#include "kest/lang/wgsl/ast/attribute.h"

namespace kest::ast {

class Expression;

/// `@workgroup_size(x, y, z)`: the workgroup size of a compute entry point.
class WorkgroupAttribute final : public Castable<WorkgroupAttribute, Attribute> {
  public:
    KEST_CLASS_RECORD(kest::ast::WorkgroupAttribute);

    WorkgroupAttribute(NodeGeneration pid,
                       NodeID nid,
                       PackedRange range,
                       const Expression* x,
                       const Expression* y = nullptr,
                       const Expression* z = nullptr);

    const WorkgroupAttribute* Clone(CloneContext& ctx) const;
    std::string Name() const;

    const Expression* const x;
    /// Null when not written.
    const Expression* const y;
    /// Null when not written.
    const Expression* const z;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_WORKGROUP_ATTRIBUTE_H_
