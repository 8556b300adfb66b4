// TemplatedIdentifier: a name with a template list, such as `vec3<f32>`.

#ifndef SRC_KEST_LANG_WGSL_AST_TEMPLATED_IDENTIFIER_H_
#define SRC_KEST_LANG_WGSL_AST_TEMPLATED_IDENTIFIER_H_

#include "kest/lang/wgsl/ast/attribute_list.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/utils/containers/vector.h"

namespace kest::ast {

class Attribute;
class Expression;

/// A name followed by a template list, such as `vec3<f32>` or `array<u32, 4>`.
class TemplatedIdentifier final : public Castable<TemplatedIdentifier, Identifier> {
  public:
    KEST_CLASS_RECORD(kest::ast::TemplatedIdentifier);

    TemplatedIdentifier(NodeArena& arena,
                        NodeGeneration pid,
                        NodeID nid,
                        PackedRange range,
                        Symbol symbol,
                        VectorRef<const Expression*> args,
                        VectorRef<const Attribute*> attrs);

    const TemplatedIdentifier* Clone(CloneContext& ctx) const;

    /// The template arguments; never empty.
    const NodeList<Expression> arguments;
    const AttributeList attributes;

    /// The builder passes its arena: the lists above are copied into it.
    using KeepsListsInArena = TemplatedIdentifier;

    /// Every member is trivially destructible: the arena need not run the destructor. Drop
    /// this when adding a member that is not.
    using SkipsDestructor = TemplatedIdentifier;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_TEMPLATED_IDENTIFIER_H_
