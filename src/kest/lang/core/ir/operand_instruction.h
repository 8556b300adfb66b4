// ir::OperandInstruction: an instruction's operand and result lists, with exact use tracking.

#ifndef SRC_KEST_LANG_CORE_IR_OPERAND_INSTRUCTION_H_
#define SRC_KEST_LANG_CORE_IR_OPERAND_INSTRUCTION_H_

#include <cstddef>
#include <cstdint>

#include "kest/lang/core/ir/instruction.h"
#include "kest/lang/core/ir/instruction_result.h"
#include "kest/lang/core/ir/value.h"
#include "kest/utils/ice/ice.h"

namespace kest::core::ir {

namespace operand_instruction_detail {
/// "Op" followed by the two inline room digits.
template <size_t N, size_t M>
inline constexpr char kName[] = {'O', 'p', static_cast<char>('0' + N), static_cast<char>('0' + M),
                                 '\0'};
}  // namespace operand_instruction_detail

/// An instruction with room for N operands and M results inline; both lists grow beyond that.
/// Every non-null operand v at index i has exactly one use {this, i} in v's use list.
template <size_t N, size_t M>
class OperandInstruction : public Castable<OperandInstruction<N, M>, Instruction> {
  public:
    KEST_CLASS_RECORD_NAMED(OperandInstruction, (operand_instruction_detail::kName<N, M>));

    ~OperandInstruction() override = default;

    void SetOperand(size_t index, Value* value) override {
        if (index >= operands_.Length()) {
            KEST_ASSERT(index < operands_.Length());
            return;
        }
        if (Value* old = operands_[index]) {
            old->DetachUse(Usage{this, static_cast<uint32_t>(index)}, use_hints_[index]);
        }
        operands_[index] = value;
        if (value != nullptr) {
            use_hints_[index] = value->AttachUse(Usage{this, static_cast<uint32_t>(index)});
        }
    }

    VectorRef<Value*> Operands() const override { return operands_; }
    bool HasResults() const override { return !results_.IsEmpty(); }
    bool HasMultiResults() const override { return results_.Length() > 1; }
    InstructionResult* Result() const override {
        return results_.Length() == 1 ? results_[0] : nullptr;
    }
    VectorRef<InstructionResult*> Results() const override { return results_; }

    void Destroy() override {
        ClearOperands();
        Instruction::Destroy();
    }

    void SetUseHint(size_t index, uint32_t position) override {
        if (index < use_hints_.Length()) {
            use_hints_[index] = position;
        }
    }

    uint32_t UseHint(size_t index) const override {
        return index < use_hints_.Length() ? use_hints_[index] : UINT32_MAX;
    }

    /// Appends `value` as operand `index`, which must be the operand count.
    void AddOperand(size_t index, Value* value) {
        KEST_ASSERT(index == operands_.Length());
        const uint64_t position = operands_.Length();
        if (position >= UINT32_MAX) {
            // A use names its slot in 32 bits; a slot past them could not be told apart.
            KEST_ASSERT(operands_.Length() < UINT32_MAX);
            return;
        }
        uint32_t hint = 0;
        if (value != nullptr) {
            hint = value->AttachUse(Usage{this, static_cast<uint32_t>(position)});
        }
        operands_.Push(value);
        use_hints_.Push(hint);
    }

    /// AddOperand of each of `values`, from index `start` on.
    void AddOperands(size_t start, VectorRef<Value*> values) {
        size_t index = start;
        for (Value* value : values) {
            AddOperand(index++, value);
        }
    }

    /// Appends `result` (may be null) and makes this instruction its source.
    void AddResult(InstructionResult* result) {
        if (result != nullptr) {
            result->SetSource(this);
        }
        results_.Push(result);
    }

    /// Replaces the result list. The old results lose their source but are not destroyed.
    void SetResults(VectorRef<InstructionResult*> results) {
        for (InstructionResult* result : results_) {
            if (result != nullptr) {
                result->SetSource(nullptr);
            }
        }
        results_ = Vector<InstructionResult*, M>(results);
        for (InstructionResult* result : results_) {
            if (result != nullptr) {
                result->SetSource(this);
            }
        }
    }

    /// Drops every operand and its use.
    void ClearOperands() {
        for (size_t index = 0; index < operands_.Length(); index++) {
            if (Value* value = operands_[index]) {
                value->DetachUse(Usage{this, static_cast<uint32_t>(index)}, use_hints_[index]);
            }
        }
        operands_.Clear();
        use_hints_.Clear();
    }

  protected:
    OperandInstruction() = default;

    /// The operand at `index`, or null past the end.
    Value* OperandAt(size_t index) const {
        return index < operands_.Length() ? operands_[index] : nullptr;
    }
    /// The operands from `start` on; empty past the end.
    Slice<Value* const> OperandsFrom(size_t start) const {
        if (start >= operands_.Length()) {
            return {};
        }
        return Slice<Value* const>(operands_.begin() + start, operands_.Length() - start,
                                   operands_.Length() - start);
    }

    Vector<Value*, N> operands_;
    Vector<uint32_t, N> use_hints_;
    Vector<InstructionResult*, M> results_;
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_OPERAND_INSTRUCTION_H_
