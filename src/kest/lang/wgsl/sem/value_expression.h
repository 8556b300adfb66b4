// ValueExpression: an expression with a type, an evaluation stage and maybe a constant value.

#ifndef SRC_KEST_LANG_WGSL_SEM_VALUE_EXPRESSION_H_
#define SRC_KEST_LANG_WGSL_SEM_VALUE_EXPRESSION_H_

#include <cstdint>

#include "kest/lang/core/evaluation_stage.h"
#include "kest/lang/wgsl/sem/behavior.h"
#include "kest/lang/wgsl/sem/expression.h"
#include "kest/utils/memory/tagged_pointer.h"

namespace kest::core::constant {
class Value;
}  // namespace kest::core::constant
namespace kest::core::type {
class Type;
}  // namespace kest::core::type

namespace kest::sem {

class Variable;

/// An expression that has a value: its type, the stage at which it can be evaluated, and its
/// compile-time value when that stage is the constant stage.
class ValueExpression : public Castable<ValueExpression, Expression> {
  public:
    KEST_CLASS_RECORD(kest::sem::ValueExpression);

    /// `constant` is given exactly when `stage` is the constant stage, and then has `type`.
    /// `root_identifier` is the variable the expression ultimately denotes, or null.
    ValueExpression(const ast::Expression* declaration,
                    const core::type::Type* type,
                    core::EvaluationStage stage,
                    const Statement* statement,
                    const core::constant::Value* constant,
                    bool has_side_effects,
                    const Variable* root_identifier = nullptr)
        : Base(declaration, statement),
          root_and_flags_(reinterpret_cast<uintptr_t>(root_identifier) | PackedBehaviors::kNextBit),
          type_and_flags_(type, StageBits(stage) | (has_side_effects ? kSideEffectsBit : 0)),
          constant_and_behaviors_(reinterpret_cast<uintptr_t>(constant)) {
        // Inline, as one node is made for most syntax nodes: a runtime or override expression
        // that passes the checks below needs no call. A constant, whose type is asked through a
        // virtual call, and any failure go to CheckConstruction, which runs (and reports) every
        // check in full.
        if (constant != nullptr || Type() == nullptr || stage == core::EvaluationStage::kConstant ||
            Stage() != stage) [[unlikely]] {
            CheckConstruction(stage, constant);
        }
    }

    /// Never null for a well-formed expression.
    const core::type::Type* Type() const { return type_and_flags_.Pointer(); }

    core::EvaluationStage Stage() const {
        return static_cast<core::EvaluationStage>(type_and_flags_.Bits() & kStageMask);
    }

    /// The compile-time value; null unless the stage is the constant stage.
    const core::constant::Value* ConstantValue() const {
        return reinterpret_cast<const core::constant::Value*>(constant_and_behaviors_ &
                                                              ~PackedBehaviors::kLowMask);
    }

    /// The variable (or parameter) that the expression ultimately refers to, or null: for `p.x`
    /// or `*&v` the variable itself.
    const Variable* RootIdentifier() const {
        if ((root_and_flags_ & kRootFlagMask) != 0) {
            return RootThroughFlag();
        }
        return reinterpret_cast<const Variable*>(root_and_flags_ & ~kRootFieldMask);
    }

    /// How control can leave the expression; {Next} until the resolver widens it.
    BehaviorsRef Behaviors() { return BehaviorsRef(constant_and_behaviors_, root_and_flags_); }
    sem::Behaviors Behaviors() const {
        return PackedBehaviors::Read(constant_and_behaviors_, root_and_flags_);
    }

    /// Sets the behaviours to those of `other`, or with `also` to those of both: the bits are
    /// copied as they lie, which is what the resolver does for nearly every expression.
    void SetBehaviorsOf(const ValueExpression* other) {
        constant_and_behaviors_ = (constant_and_behaviors_ & ~PackedBehaviors::kLowMask) |
                                  (other->constant_and_behaviors_ & PackedBehaviors::kLowMask);
        root_and_flags_ = (root_and_flags_ & ~PackedBehaviors::kNextBit) |
                          (other->root_and_flags_ & PackedBehaviors::kNextBit);
    }
    void SetBehaviorsOf(const ValueExpression* other, const ValueExpression* also) {
        constant_and_behaviors_ =
            (constant_and_behaviors_ & ~PackedBehaviors::kLowMask) |
            ((other->constant_and_behaviors_ | also->constant_and_behaviors_) &
             PackedBehaviors::kLowMask);
        root_and_flags_ =
            (root_and_flags_ & ~PackedBehaviors::kNextBit) |
            ((other->root_and_flags_ | also->root_and_flags_) & PackedBehaviors::kNextBit);
    }

    bool HasSideEffects() const { return type_and_flags_.Has(kSideEffectsBit); }

    /// The materialized expression when this is a materialization, else this expression.
    const ValueExpression* UnwrapMaterialize() const;

    /// The loaded reference when this is a load, else this expression.
    const ValueExpression* UnwrapLoad() const;

    /// One level of load or materialization removed, else this expression.
    const ValueExpression* Unwrap() const;

  protected:
    /// Stands for the root of `pointer_variable`'s initializer, worked out when asked: the
    /// expression then keeps the variable instead of the root (see VariableUser).
    void SetRootToThatOfInitializer(const Variable* pointer_variable) {
        root_and_flags_ = reinterpret_cast<uintptr_t>(pointer_variable) | kRootOfInitializerBit |
                          (root_and_flags_ & PackedBehaviors::kNextBit);
    }

    /// The variable given to SetRootToThatOfInitializer, or the root.
    const Variable* RootOrPointerVariable() const {
        return reinterpret_cast<const Variable*>(root_and_flags_ & ~kRootFieldMask);
    }

    /// Stands for the root of `operand` (which may be null), worked out when asked: the
    /// expression then keeps its operand instead of the root (see Load and Materialize).
    void SetRootToThatOfOperand(const ValueExpression* operand) {
        root_and_flags_ = reinterpret_cast<uintptr_t>(operand) | kRootOfOperandBit |
                          (root_and_flags_ & PackedBehaviors::kNextBit);
    }

    /// Says that the expression has no root and keeps `other` in the root's field instead (see
    /// Call): an expression whose root is always null need not spend a field of its own.
    void KeepInRootField(const void* other) {
        root_and_flags_ = reinterpret_cast<uintptr_t>(other) | kOtherInRootFieldBits |
                          (root_and_flags_ & PackedBehaviors::kNextBit);
    }

    /// The pointer given to KeepInRootField.
    const void* KeptInRootField() const {
        return reinterpret_cast<const void*>(root_and_flags_ & ~kRootFieldMask);
    }

    /// The operand given to SetRootToThatOfOperand.
    const ValueExpression* RootOperand() const {
        return reinterpret_cast<const ValueExpression*>(root_and_flags_ & ~kRootFieldMask);
    }

  private:
    // Variables and expressions are aligned to at least 8 bytes, so the low bits of the root's
    // address are free to say that the field holds a pointer variable, whose initializer has the
    // root, or an operand, which has it, or (both bits) something else of an expression that
    // has no root. A variable use, a load, a materialization and a call then need no field of
    // their own for their variable, operand or target. The third bit holds the Next behaviour
    // (see PackedBehaviors).
    static constexpr uintptr_t kRootOfInitializerBit = 1;
    static constexpr uintptr_t kRootOfOperandBit = 2;
    static constexpr uintptr_t kRootFlagMask = kRootOfInitializerBit | kRootOfOperandBit;
    /// Both flags: the field holds what KeepInRootField was given, and the root is null.
    static constexpr uintptr_t kOtherInRootFieldBits = kRootFlagMask;
    static constexpr uintptr_t kRootFieldMask = kRootFlagMask | PackedBehaviors::kNextBit;

    /// The stage, which the constructor's check keeps within two bits; any other value reads as
    /// the runtime stage.
    static constexpr uintptr_t StageBits(core::EvaluationStage stage) {
        const auto bits = static_cast<uintptr_t>(stage);
        return bits <= kStageMask ? bits : static_cast<uintptr_t>(core::EvaluationStage::kRuntime);
    }

    /// The constructor's checks of type, stage and constant, each reporting an internal compiler
    /// error when it fails.
    void CheckConstruction(core::EvaluationStage stage,
                           const core::constant::Value* constant) const;

    const Variable* RootThroughFlag() const;

    uintptr_t root_and_flags_;

    // Types are aligned to at least 8 bytes, so the three low bits of the type's address hold the
    // evaluation stage (whose four values take two bits) and whether the expression has side
    // effects. An expression is then 8 bytes smaller than with fields of their own; a program
    // holds one for most of its syntax nodes.
    static constexpr uintptr_t kStageMask = 3;
    static constexpr uintptr_t kSideEffectsBit = 4;

    const TaggedPointer<const core::type::Type, 3> type_and_flags_;
    // Constants are aligned to at least 8 bytes: the three low bits of the constant's address hold
    // the other behaviours.
    uintptr_t constant_and_behaviors_;
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_VALUE_EXPRESSION_H_
