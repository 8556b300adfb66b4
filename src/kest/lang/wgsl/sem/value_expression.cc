// ValueExpression: the checks of type, stage and constant, and the unwrapping of loads.

#include "kest/lang/wgsl/sem/value_expression.h"

#include "kest/lang/core/constant/value.h"
#include "kest/lang/core/type/type.h"
#include "kest/lang/wgsl/ast/expression.h"
#include "kest/lang/wgsl/sem/load.h"
#include "kest/lang/wgsl/sem/materialize.h"
#include "kest/lang/wgsl/sem/variable.h"
#include "kest/utils/ice/ice.h"

namespace kest::sem {

// Handles the less common paths of an expression that packs type or constant, stage, root and
// flags into two words. The constructor enters KeepConstant for constants and failed checks, which
// replaces the type in value_ and leaves flag bits that tell the accessors how to decode it.
// RootIdentifier() comes here when the root has to be asked of another node, and the unwrapping
// functions peel off a single load or materialization.
static_assert(alignof(ast::Expression) > PackedBehaviors::kLowMask,
              "the low bits of a syntax node's address hold behaviours");
static_assert(static_cast<uintptr_t>(core::EvaluationStage::kRuntime) <= 3,
              "every evaluation stage fits in two bits");

// Needs the stage bits already in value_, since Stage() and the rebuilt word both read them there.
void ValueExpression::KeepConstant(const core::type::Type* type,
                                   core::EvaluationStage stage,
                                   const core::constant::Value* constant) {
    static_assert(alignof(core::type::Type) > kValueBitsMask &&
                      alignof(core::constant::Value) > kValueBitsMask,
                  "the low bits of a type's or a constant's address hold flags");
    // A constant of the type at the constant stage, what nearly every call is for, passes
    // every check below: it is kept without them.
    if (constant != nullptr && type != nullptr && stage == core::EvaluationStage::kConstant &&
        Stage() == stage) [[likely]] {
        if (constant->Type() == type) [[likely]] {
            // For a constant at 0x1000 and stage bits s, the word becomes 0x1004 | s.
            value_ =
                reinterpret_cast<uintptr_t>(constant) | kHoldsConstantBit | (value_ & kStageMask);
            return;
        }
    }
    // The checks name the type as the expression keeps it.
    const core::type::Type* const type_ = type;
    // Execution can continue after a failed check, so the code below still copes with a null type.
    KEST_ASSERT(type_);
    KEST_ASSERT((constant != nullptr) == (stage == core::EvaluationStage::kConstant));
    if (constant != nullptr) {
        KEST_ASSERT(type_ == constant->Type());
    }
    // These differ only when StageBits replaced a stage above 3 with the runtime stage.
    KEST_ASSERT(Stage() == stage);
    if (constant == nullptr) {
        return;
    }
    const uintptr_t stage_bits = value_ & kStageMask;
    // Reached when constant and type agree but a stage check failed, for example a constant given
    // with the runtime stage.
    if (type != nullptr && type == constant->Type()) [[likely]] {
        value_ = reinterpret_cast<uintptr_t>(constant) | kHoldsConstantBit | stage_bits;
        return;
    }
    // Out of agreement after an internal error: both are kept, so that each reads back as given.
    const ast::Expression* declaration = Declaration();
    const uint32_t type_word =
        type != nullptr ? RootWord::EncodeFar(type, declaration) : RootWord::kFarBit;
    const uint32_t constant_word = RootWord::EncodeFar(constant, declaration);
    // The type's index takes the upper 32 bits and the constant's the lower 32, sharing its low
    // three bits with the flags.
    value_ = (uintptr_t{type_word} << 32) | constant_word | kHoldsConstantBit | stage_bits;
    // Without this bit the readers would take the two packed indices for an address.
    root_word_ |= kPairBit;
}

const core::type::Type* ValueExpression::TypeOfConstant() const {
    // Must be tested before the word is used as a pointer.
    if ((root_word_ & kPairBit) != 0) [[unlikely]] {
        return static_cast<const core::type::Type*>(
            RootWord::DecodeFar(static_cast<uint32_t>(value_ >> 32), Declaration()));
    }
    return reinterpret_cast<const core::constant::Value*>(value_ & ~kValueBitsMask)->Type();
}

const core::constant::Value* ValueExpression::PairConstant() const {
    // The cast drops the type's half, and the mask removes the stage and constant flags.
    return static_cast<const core::constant::Value*>(
        RootWord::DecodeFar(static_cast<uint32_t>(value_) & ~kValueBitsMask, Declaration()));
}

// Usable from the constructor's initializer list because the base, which holds the declaration, is
// built first.
uint32_t ValueExpression::EncodeFarRoot(const void* target) const {
    return RootWord::EncodeFar(target, Declaration());
}

const void* ValueExpression::FarRoot() const {
    return RootWord::DecodeFar(root_word_, Declaration());
}

const Variable* ValueExpression::RootThroughFlag() const {
    static_assert(alignof(Variable) >= 8 && alignof(ValueExpression) >= 8,
                  "the root's word counts the distance in 8-byte steps");
    // Tested first because both flags together (3) would also pass the single-bit test below.
    if ((root_word_ & kRootFlagMask) == kOtherInRootFieldBits) {
        return nullptr;
    }
    if ((root_word_ & kRootOfInitializerBit) != 0) {
        // The initializer may itself defer to another node, so the lookup recurses until one keeps
        // its root directly or has none.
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

// Removes one layer only: a load around a materialization yields the materialization, not its
// operand.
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
