// InternalAttribute: the base of the attributes only the compiler makes.

#ifndef SRC_KEST_LANG_WGSL_AST_INTERNAL_ATTRIBUTE_H_
#define SRC_KEST_LANG_WGSL_AST_INTERNAL_ATTRIBUTE_H_

#include <string>

#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/utils/containers/vector.h"

namespace kest::ast {

class IdentifierExpression;

/// The base of the attributes that only the compiler makes. They have no source.
class InternalAttribute : public Castable<InternalAttribute, Attribute> {
  public:
    KEST_CLASS_RECORD(kest::ast::InternalAttribute);

    /// Clones through the node's class operations (see Node::Clone).
    const InternalAttribute* Clone(CloneContext& ctx) const {
        return static_cast<const InternalAttribute*>(Node::Clone(ctx));
    }

    /// The builder makes internal attributes without a source.
    static constexpr bool kHasNoSource = true;

    /// "internal" for every internal attribute.
    std::string Name() const;

    /// The InternalName entry of internal attribute class T, which must have an InternalName
    /// other than this class's.
    template <typename T>
    static constexpr auto InternalNameOf() {
        static_assert(node_detail::kHasOwn<T, InternalAttribute, &T::InternalName>,
                      "an internal attribute class declares its own InternalName");
        return &node_detail::InternalNameAs<T>;
    }

    /// The operations of internal attribute class T: Attribute's, with its InternalName.
    template <typename T>
    static constexpr NodeClassOps kKestClassOps{node_detail::CloneOf<T>(), NameOf<T>(),
                                                InternalNameOf<T>(), nullptr};

    /// Names the particular internal attribute. Each internal attribute class declares its own;
    /// this one calls the attribute's through its class operations.
    std::string InternalName() const { return ClassOps().internal_name(*this); }

    /// Declarations that the attributed node depends on; the ordering of module declarations
    /// follows them like any other reference.
    const Vector<const IdentifierExpression*, 1> dependencies;

  protected:
    InternalAttribute(NodeGeneration pid, NodeID nid, VectorRef<const IdentifierExpression*> deps);
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_INTERNAL_ATTRIBUTE_H_
