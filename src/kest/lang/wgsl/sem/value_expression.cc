// ValueExpression: the checks of type, stage and constant, and the unwrapping of loads.

#include "kest/lang/wgsl/sem/value_expression.h"

#include "kest/lang/core/constant/value.h"
#include "kest/lang/core/type/type.h"
#include "kest/lang/wgsl/sem/load.h"
#include "kest/lang/wgsl/sem/materialize.h"
#include "kest/lang/wgsl/sem/variable.h"
#include "kest/utils/ice/ice.h"

namespace kest::sem {

static_assert(alignof(core::type::Type) >= 8, "the low bits of a type's address hold flags");
static_assert(alignof(core::constant::Value) > PackedBehaviors::kLowMask,
              "the low bits of a constant's address hold behaviours");
static_assert(static_cast<uintptr_t>(core::EvaluationStage::kRuntime) <= 3,
              "every evaluation stage fits in two bits");

void ValueExpression::CheckConstruction(core::EvaluationStage stage,
                                        const core::constant::Value* constant) const {
    // The checks read the type as it is stored.
    const core::type::Type* const type_ = Type();
    KEST_ASSERT(type_);
    KEST_ASSERT((constant != nullptr) == (stage == core::EvaluationStage::kConstant));
    if (constant != nullptr) {
        KEST_ASSERT(type_ == constant->Type());
    }
    KEST_ASSERT(Stage() == stage);
}

const Variable* ValueExpression::RootThroughFlag() const {
    static_assert(alignof(Variable) > kRootFieldMask && alignof(ValueExpression) > kRootFieldMask);
    if ((root_and_flags_ & kRootFlagMask) == kOtherInRootFieldBits) {
        return nullptr;
    }
    if ((root_and_flags_ & kRootOfInitializerBit) != 0) {
        return RootOrPointerVariable()->Initializer()->RootIdentifier();
    }
    const ValueExpression* operand = RootOperand();
    return operand != nullptr ? operand->RootIdentifier() : nullptr;
}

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
