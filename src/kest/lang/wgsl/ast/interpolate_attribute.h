// InterpolateAttribute: the syntax node of `@interpolate(type, sampling)`.

#ifndef SRC_KEST_LANG_WGSL_AST_INTERPOLATE_ATTRIBUTE_H_
#define SRC_KEST_LANG_WGSL_AST_INTERPOLATE_ATTRIBUTE_H_

#include <string>

#include "kest/lang/wgsl/ast/attribute.h"

namespace kest::ast {

class Expression;

/// `@interpolate(type, sampling)`: how an inter-stage value is interpolated.
class InterpolateAttribute final : public Castable<InterpolateAttribute, Attribute> {
  public:
    KEST_CLASS_RECORD(kest::ast::InterpolateAttribute);

    InterpolateAttribute(NodeGeneration pid,
                         NodeID nid,
                         PackedRange range,
                         const Expression* type,
                         const Expression* sampling);

    const InterpolateAttribute* Clone(CloneContext& ctx) const;
    std::string Name() const;

    /// The expression naming the interpolation type.
    const Expression* const type;
    /// The expression naming the sampling, or null.
    const Expression* const sampling;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_INTERPOLATE_ATTRIBUTE_H_
