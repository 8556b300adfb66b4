// StrideAttribute: the explicit byte stride of an array type, made by transforms and readers.

#ifndef SRC_KEST_LANG_WGSL_AST_STRIDE_ATTRIBUTE_H_
#define SRC_KEST_LANG_WGSL_AST_STRIDE_ATTRIBUTE_H_

#include <cstdint>
#include <string>

#include "kest/lang/wgsl/ast/attribute.h"

namespace kest::ast {

/// The explicit byte stride of an array type; made by transforms and readers, never parsed.
class StrideAttribute final : public Castable<StrideAttribute, Attribute> {
  public:
    KEST_CLASS_RECORD(kest::ast::StrideAttribute);

    StrideAttribute(NodeGeneration pid, NodeID nid, PackedRange range, uint32_t stride);

    const StrideAttribute* Clone(CloneContext& ctx) const;
    std::string Name() const;

    const uint32_t stride;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_STRIDE_ATTRIBUTE_H_
