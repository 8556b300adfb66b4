// ValueExpression: an expression with a type, an evaluation stage and maybe a constant value.

#ifndef SRC_KEST_LANG_WGSL_SEM_VALUE_EXPRESSION_H_
#define SRC_KEST_LANG_WGSL_SEM_VALUE_EXPRESSION_H_

#include <cstdint>

#include "kest/lang/core/evaluation_stage.h"
#include "kest/lang/wgsl/sem/behavior.h"
#include "kest/lang/wgsl/sem/expression.h"
#include "kest/lang/wgsl/sem/near_node.h"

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
///
/// A program holds one for most of its syntax nodes, so the fields share words: 32 bytes in all,
/// with 4 bytes at the end for a derived class (see VariableUser). A constant knows its type, so
/// an expression with a constant keeps the constant alone and asks it for the type; the other
/// expressions keep the type. The root (or what stands in its place, see KeepInRootField) is a
/// semantic node of the same arena, kept as a NearNode.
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
          value_(reinterpret_cast<uintptr_t>(type) | StageBits(stage)),
          root_word_(EncodeRoot(root_identifier) | PackedBehaviors::kNextBit |
                     (has_side_effects ? kSideEffectsBit : 0)) {
        // Inline, as one node is made for most syntax nodes: a runtime or override expression
        // that passes the checks below needs no call. A constant, whose type is asked through a
        // virtual call, and any failure go to KeepConstant, which runs (and reports) every check
        // in full and then keeps the constant.
        if (constant != nullptr || type == nullptr || stage == core::EvaluationStage::kConstant ||
            Stage() != stage) [[unlikely]] {
            KeepConstant(type, stage, constant);
        }
    }

    /// Never null for a well-formed expression.
    const core::type::Type* Type() const {
        if ((value_ & kHoldsConstantBit) == 0) [[likely]] {
            return reinterpret_cast<const core::type::Type*>(value_ & ~kValueBitsMask);
        }
        return TypeOfConstant();
    }

    core::EvaluationStage Stage() const {
        return static_cast<core::EvaluationStage>(value_ & kStageMask);
    }

    /// The compile-time value; null unless the stage is the constant stage.
    const core::constant::Value* ConstantValue() const {
        if ((value_ & kHoldsConstantBit) == 0) [[likely]] {
            return nullptr;
        }
        if ((root_word_ & kPairBit) != 0) [[unlikely]] {
            return PairConstant();
        }
        return reinterpret_cast<const core::constant::Value*>(value_ & ~kValueBitsMask);
    }

    /// The variable (or parameter) that the expression ultimately refers to, or null: for `p.x`
    /// or `*&v` the variable itself.
    const Variable* RootIdentifier() const {
        if ((root_word_ & kRootFlagMask) != 0) {
            return RootThroughFlag();
        }
        return static_cast<const Variable*>(RootField());
    }

    /// How control can leave the expression; {Next} until the resolver widens it.
    BehaviorsRef Behaviors() { return BehaviorsRef(DeclarationWord(), root_word_); }
    sem::Behaviors Behaviors() const {
        return PackedBehaviors::Read(DeclarationWord(), root_word_);
    }

    /// Sets the behaviours to those of `other`, or with `also` to those of both: the bits are
    /// copied as they lie, which is what the resolver does for nearly every expression.
    void SetBehaviorsOf(const ValueExpression* other) {
        DeclarationWord() = (DeclarationWord() & ~PackedBehaviors::kLowMask) |
                            (other->DeclarationWord() & PackedBehaviors::kLowMask);
        root_word_ = (root_word_ & ~kNextBit) | (other->root_word_ & kNextBit);
    }
    void SetBehaviorsOf(const ValueExpression* other, const ValueExpression* also) {
        DeclarationWord() =
            (DeclarationWord() & ~PackedBehaviors::kLowMask) |
            ((other->DeclarationWord() | also->DeclarationWord()) & PackedBehaviors::kLowMask);
        root_word_ = (root_word_ & ~kNextBit) | ((other->root_word_ | also->root_word_) & kNextBit);
    }

    bool HasSideEffects() const { return (root_word_ & kSideEffectsBit) != 0; }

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
        SetRootField(pointer_variable, kRootOfInitializerBit);
    }

    /// The variable given to SetRootToThatOfInitializer, or the root.
    const Variable* RootOrPointerVariable() const {
        return static_cast<const Variable*>(RootField());
    }

    /// Stands for the root of `operand` (which may be null), worked out when asked: the
    /// expression then keeps its operand instead of the root (see Load and Materialize).
    void SetRootToThatOfOperand(const ValueExpression* operand) {
        SetRootField(operand, kRootOfOperandBit);
    }

    /// Says that the expression has no root and keeps `other` in the root's field instead (see
    /// Call): an expression whose root is always null need not spend a field of its own.
    void KeepInRootField(const void* other) { SetRootField(other, kOtherInRootFieldBits); }

    /// The pointer given to KeepInRootField.
    const void* KeptInRootField() const { return RootField(); }

    /// The operand given to SetRootToThatOfOperand.
    const ValueExpression* RootOperand() const {
        return static_cast<const ValueExpression*>(RootField());
    }

  private:
    // The root's word holds, beside the root, whether it stands for a pointer variable, whose
    // initializer has the root, or an operand, which has it, or (both bits) something else of
    // an expression that has no root. A variable use, a load, a materialization and a call then
    // need no field of their own for their variable, operand or target. The third bit holds the
    // Next behaviour (see PackedBehaviors), the fourth whether the expression has side effects
    // and the fifth whether type and constant are kept apart (see KeepConstant).
    static constexpr uint32_t kRootOfInitializerBit = 1;
    static constexpr uint32_t kRootOfOperandBit = 2;
    static constexpr uint32_t kRootFlagMask = kRootOfInitializerBit | kRootOfOperandBit;
    /// Both flags: the field holds what KeepInRootField was given, and the root is null.
    static constexpr uint32_t kOtherInRootFieldBits = kRootFlagMask;
    static constexpr uint32_t kNextBit = PackedBehaviors::kNextBit;
    static constexpr uint32_t kSideEffectsBit = 8;
    static constexpr uint32_t kPairBit = 16;
    using RootWord = NearNode<5>;
    static_assert(RootWord::kFlagMask == (kRootFlagMask | kNextBit | kSideEffectsBit | kPairBit));

    // Types and constants are aligned to at least 8 bytes, so the three low bits of the value's
    // word hold the evaluation stage (whose four values take two bits) and whether the word
    // holds the constant rather than the type.
    static constexpr uintptr_t kStageMask = 3;
    static constexpr uintptr_t kHoldsConstantBit = 4;
    static constexpr uintptr_t kValueBitsMask = kStageMask | kHoldsConstantBit;

    /// The stage, which the constructor's check keeps within two bits; any other value reads as
    /// the runtime stage.
    static constexpr uintptr_t StageBits(core::EvaluationStage stage) {
        const auto bits = static_cast<uintptr_t>(stage);
        return bits <= kStageMask ? bits : static_cast<uintptr_t>(core::EvaluationStage::kRuntime);
    }

    /// The root's word for `target` without flags. Null, the common case, takes no call.
    uint32_t EncodeRoot(const void* target) const {
        uint32_t word;
        if (target == nullptr) {
            return RootWord::kFarBit;
        }
        if (RootWord::EncodeNear(this, target, word)) [[likely]] {
            return word;
        }
        return EncodeFarRoot(target);
    }
    [[gnu::noinline]] uint32_t EncodeFarRoot(const void* target) const;

    /// What the root's word points at.
    const void* RootField() const {
        if (!RootWord::IsNear(root_word_)) [[unlikely]] {
            return RootWord::IsNull(root_word_) ? nullptr : FarRoot();
        }
        return RootWord::DecodeNear(this, root_word_);
    }
    [[gnu::noinline]] const void* FarRoot() const;

    void SetRootField(const void* target, uint32_t flags) {
        root_word_ =
            EncodeRoot(target) | flags | (root_word_ & (kNextBit | kSideEffectsBit | kPairBit));
    }

    /// The constructor's checks of type, stage and constant, each reporting an internal compiler
    /// error when it fails; then keeps `constant`. A constant of the given type is kept in the
    /// type's place; a constant that does not agree with the type (after an internal error) is
    /// kept beside it, both among the nodes of the declaration's origin, so that the expression
    /// reads back exactly what it was made with.
    [[gnu::noinline]] void KeepConstant(const core::type::Type* type,
                                        core::EvaluationStage stage,
                                        const core::constant::Value* constant);

    /// Type and ConstantValue of an expression whose word holds a constant.
    const core::type::Type* TypeOfConstant() const;
    [[gnu::noinline]] const core::constant::Value* PairConstant() const;

    const Variable* RootThroughFlag() const;

    /// The type, or the constant, beside the flags above; or, with kPairBit in the root's word,
    /// the indices of both as they are kept.
    uintptr_t value_;
    uint32_t root_word_;
};

static_assert(sizeof(ValueExpression) == 32, "a value expression takes four words");

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_VALUE_EXPRESSION_H_
