// ast::Attribute: the base of the WGSL attributes and the compiler's internal ones.

#ifndef SRC_KEST_LANG_WGSL_AST_ATTRIBUTE_H_
#define SRC_KEST_LANG_WGSL_AST_ATTRIBUTE_H_

#include <string>

#include "kest/lang/wgsl/ast/node.h"

namespace kest::ast {

/// The base of every attribute: the `@name(...)` annotations of WGSL and the compiler's own.
class Attribute : public Castable<Attribute, Node> {
  public:
    KEST_CLASS_RECORD(kest::ast::Attribute);

    /// Clones through the node's class operations (see Node::Clone).
    const Attribute* Clone(CloneContext& ctx) const {
        return static_cast<const Attribute*>(Node::Clone(ctx));
    }

    /// The Name entry of attribute class T, which must have a Name other than this class's.
    template <typename T>
    static constexpr auto NameOf() {
        static_assert(node_detail::kHasOwn<T, Attribute, &T::Name>,
                      "an attribute class declares its own Name");
        return &node_detail::NameAs<T>;
    }

    /// The operations of attribute class T: Node's, with its Name.
    template <typename T>
    static constexpr NodeClassOps kKestClassOps{node_detail::CloneOf<T>(), NameOf<T>(), nullptr,
                                                nullptr};

    /// The text that follows the `@` in WGSL. Each attribute class declares its own; this one
    /// calls the attribute's through its class operations.
    std::string Name() const { return ClassOps().name(*this); }

  protected:
    Attribute(NodeGeneration pid, NodeID nid, PackedRange range) : Base(pid, nid, range) {}
    /// For classes whose constructors take the generation itself (see Node).
    Attribute(GenerationID pid, NodeID nid, const Source& src);
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_ATTRIBUTE_H_
