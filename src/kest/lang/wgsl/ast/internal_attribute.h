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

    ~InternalAttribute() override;

    const InternalAttribute* Clone(CloneContext& ctx) const override = 0;

    /// The builder makes internal attributes without a source.
    static constexpr bool kHasNoSource = true;

    /// "internal" for every internal attribute.
    std::string Name() const override;

    /// Names the particular internal attribute.
    virtual std::string InternalName() const = 0;

    /// Declarations that the attributed node depends on; the ordering of module declarations
    /// follows them like any other reference.
    const Vector<const IdentifierExpression*, 1> dependencies;

  protected:
    InternalAttribute(NodeGeneration pid, NodeID nid, VectorRef<const IdentifierExpression*> deps);
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_INTERNAL_ATTRIBUTE_H_
