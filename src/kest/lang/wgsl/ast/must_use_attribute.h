// MustUseAttribute: the syntax node of `@must_use`.

#ifndef SRC_KEST_LANG_WGSL_AST_MUST_USE_ATTRIBUTE_H_
#define SRC_KEST_LANG_WGSL_AST_MUST_USE_ATTRIBUTE_H_

#include <string>

#include "kest/lang/wgsl/ast/attribute.h"

namespace kest::ast {

/// `@must_use`: the result of calls of the function may not be dropped.
class MustUseAttribute final : public Castable<MustUseAttribute, Attribute> {
  public:
    KEST_CLASS_RECORD(kest::ast::MustUseAttribute);

    MustUseAttribute(NodeGeneration pid, NodeID nid, PackedRange range);

    const MustUseAttribute* Clone(CloneContext& ctx) const;
    std::string Name() const;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_MUST_USE_ATTRIBUTE_H_
