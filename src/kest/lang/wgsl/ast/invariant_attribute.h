// InvariantAttribute: the syntax node of `@invariant`.

#ifndef SRC_KEST_LANG_WGSL_AST_INVARIANT_ATTRIBUTE_H_
#define SRC_KEST_LANG_WGSL_AST_INVARIANT_ATTRIBUTE_H_

#include <string>

#include "kest/lang/wgsl/ast/attribute.h"

namespace kest::ast {

/// `@invariant`: a position output computed the same way in every shader that declares it.
class InvariantAttribute final : public Castable<InvariantAttribute, Attribute> {
  public:
    KEST_CLASS_RECORD(kest::ast::InvariantAttribute);

    InvariantAttribute(NodeGeneration pid, NodeID nid, PackedRange range);

    const InvariantAttribute* Clone(CloneContext& ctx) const;
    std::string Name() const;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_INVARIANT_ATTRIBUTE_H_
