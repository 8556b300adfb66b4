// Swizzle: construction at its object's stage, with its indices.

#include "kest/lang/wgsl/sem/swizzle.h"

namespace kest::sem {

Swizzle::Swizzle(const ast::MemberAccessorExpression* declaration,
                 const core::type::Type* type,
                 const Statement* statement,
                 const core::constant::Value* constant,
                 const ValueExpression* object,
                 VectorRef<uint32_t> indices,
                 bool has_side_effects,
                 const Variable* root_identifier)
    : Base(declaration,
           type,
           object ? object->Stage() : core::EvaluationStage::kRuntime,
           statement,
           constant,
           object,
           has_side_effects,
           root_identifier),
      indices_(indices) {}

Swizzle::~Swizzle() = default;

}  // namespace kest::sem
