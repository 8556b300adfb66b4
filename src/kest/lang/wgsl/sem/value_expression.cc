// ValueExpression: the checks of type, stage and constant, and the unwrapping of loads.

#include "kest/lang/wgsl/sem/value_expression.h"

#include "kest/lang/core/constant/value.h"
#include "kest/lang/wgsl/sem/load.h"
#include "kest/lang/wgsl/sem/materialize.h"
#include "kest/utils/ice/ice.h"

namespace kest::sem {

ValueExpression::ValueExpression(const ast::Expression* declaration,
                                 const core::type::Type* type,
                                 core::EvaluationStage stage,
                                 const Statement* statement,
                                 const core::constant::Value* constant,
                                 bool has_side_effects,
                                 const Variable* root_identifier)
    : Base(declaration, statement),
      root_identifier_(root_identifier),
      type_(type),
      constant_(constant),
      stage_(stage),
      has_side_effects_(has_side_effects) {
    KEST_ASSERT(type_);
    KEST_ASSERT((constant != nullptr) == (stage == core::EvaluationStage::kConstant));
    if (constant != nullptr) {
        KEST_ASSERT(type_ == constant->Type());
    }
}

ValueExpression::~ValueExpression() = default;

// Nothing derives from Load or Materialize, so comparing class records is exact.
const ValueExpression* ValueExpression::UnwrapMaterialize() const {
    if (&ClassRecord() == &ClassInfo::Of<Materialize>()) {
        return static_cast<const Materialize*>(this)->Expr();
    }
    return this;
}

const ValueExpression* ValueExpression::UnwrapLoad() const {
    if (&ClassRecord() == &ClassInfo::Of<Load>()) {
        return static_cast<const Load*>(this)->Reference();
    }
    return this;
}

const ValueExpression* ValueExpression::Unwrap() const {
    if (&ClassRecord() == &ClassInfo::Of<Load>()) {
        return static_cast<const Load*>(this)->Reference();
    }
    if (&ClassRecord() == &ClassInfo::Of<Materialize>()) {
        return static_cast<const Materialize*>(this)->Expr();
    }
    return this;
}

}  // namespace kest::sem
