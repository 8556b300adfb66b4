// ast::Variable: the common part of var, let, const, override and parameter declarations.

#ifndef SRC_KEST_LANG_WGSL_AST_VARIABLE_H_
#define SRC_KEST_LANG_WGSL_AST_VARIABLE_H_

#include "kest/lang/wgsl/ast/attribute_list.h"
#include "kest/lang/wgsl/ast/node.h"
#include "kest/lang/wgsl/ast/node_child.h"
#include "kest/lang/wgsl/ast/type.h"
#include "kest/utils/containers/vector.h"

namespace kest::ast {

class Attribute;
class Expression;
class Identifier;

/// The common part of every named value declaration: `var`, `let`, `const`, `override` and
/// function parameters.
class Variable : public Castable<Variable, Node> {
  public:
    KEST_CLASS_RECORD(kest::ast::Variable);

    /// Clones through the node's class operations (see Node::Clone).
    const Variable* Clone(CloneContext& ctx) const {
        return static_cast<const Variable*>(Node::Clone(ctx));
    }

    /// The Kind entry of variable class T, which must have a Kind other than this class's.
    template <typename T>
    static constexpr auto KindOf() {
        static_assert(node_detail::kHasOwn<T, Variable, &T::Kind>,
                      "a variable class declares its own Kind");
        return &node_detail::KindAs<T>;
    }

    /// The operations of variable class T: Node's, with its Kind.
    template <typename T>
    static constexpr NodeClassOps kKestClassOps{node_detail::CloneOf<T>(), nullptr, nullptr,
                                                KindOf<T>()};

    /// The declaration's keyword ("parameter" for a parameter). Each variable class declares its
    /// own; this one calls the declaration's through its class operations.
    const char* Kind() const { return ClassOps().kind(*this); }

    /// Never templated. In the 4 bytes after the header.
    const NodeChild<Identifier> name;
    /// The null type when none was written.
    const Type type;
    /// Null when there is none.
    const Expression* const initializer;
    const AttributeList attributes;

    /// The builder passes its arena: the lists above are copied into it.
    using KeepsListsInArena = Variable;

  protected:
    Variable(NodeArena& arena,
             NodeGeneration pid,
             NodeID nid,
             PackedRange range,
             const Identifier* name,
             Type type,
             const Expression* initializer,
             VectorRef<const Attribute*> attrs);
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_VARIABLE_H_
