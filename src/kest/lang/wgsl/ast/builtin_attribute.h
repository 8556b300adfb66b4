// BuiltinAttribute: the syntax node of `@builtin(name)`.

#ifndef SRC_KEST_LANG_WGSL_AST_BUILTIN_ATTRIBUTE_H_
#define SRC_KEST_LANG_WGSL_AST_BUILTIN_ATTRIBUTE_H_

#include <string>

#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/node_child.h"

namespace kest::ast {

class Expression;

/// `@builtin(name)`: an entry-point value provided or consumed by the pipeline.
class BuiltinAttribute final : public Castable<BuiltinAttribute, Attribute> {
  public:
    KEST_CLASS_RECORD(kest::ast::BuiltinAttribute);

    BuiltinAttribute(NodeGeneration pid, NodeID nid, PackedRange range, const Expression* b);

    const BuiltinAttribute* Clone(CloneContext& ctx) const;
    std::string Name() const;

    /// The expression naming the builtin value; required.
    const NodeChild<Expression> builtin;
};

static_assert(sizeof(BuiltinAttribute) == sizeof(Node),
              "the builtin takes the room after the header");

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_BUILTIN_ATTRIBUTE_H_
