// ir::OperandInstruction: an instruction's operand and result lists, with exact use tracking.

#ifndef SRC_KEST_LANG_CORE_IR_OPERAND_INSTRUCTION_H_
#define SRC_KEST_LANG_CORE_IR_OPERAND_INSTRUCTION_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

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

/// The result list of a kind with no room for results inline (stores, terminators): a null
/// pointer until the first result comes, so that the list costs such an instruction one pointer
/// instead of an empty list header.
class OutOfLineResults {
    using List = Vector<InstructionResult*, 0>;

  public:
    bool IsEmpty() const { return list_ == nullptr || list_->IsEmpty(); }
    uint64_t Length() const { return list_ == nullptr ? 0 : list_->Length(); }
    InstructionResult* operator[](size_t index) const {
        return list_ != nullptr ? (*list_)[index] : nullptr;
    }
    operator VectorRef<InstructionResult*>() const {
        return list_ != nullptr ? VectorRef<InstructionResult*>(*list_)
                                : VectorRef<InstructionResult*>();
    }
    InstructionResult* const* begin() const { return list_ != nullptr ? list_->begin() : nullptr; }
    InstructionResult* const* end() const { return list_ != nullptr ? list_->end() : nullptr; }

    void Push(InstructionResult* result) { Get().Push(result); }
    OutOfLineResults& operator=(List&& results) {
        if (list_ != nullptr || !results.IsEmpty()) {
            Get() = std::move(results);
        }
        return *this;
    }

  private:
    List& Get() {
        if (list_ == nullptr) {
            list_ = std::make_unique<List>();
        }
        return *list_;
    }

    std::unique_ptr<List> list_;
};

/// The result list of a kind with room for M results inline.
template <size_t M>
using Results = std::conditional_t<M == 0, OutOfLineResults, Vector<InstructionResult*, M>>;
}  // namespace operand_instruction_detail

/// An instruction with room for N operands and M results inline; both lists grow beyond that.
/// Every non-null operand v at index i has exactly one use {this, i} in v's use list.
template <size_t N, size_t M>
class OperandInstruction : public Castable<OperandInstruction<N, M>, Instruction> {
  public:
    KEST_CLASS_RECORD_NAMED(OperandInstruction, (operand_instruction_detail::kName<N, M>));

    ~OperandInstruction() override { FreeOperands(); }
    OperandInstruction(const OperandInstruction&) = delete;
    OperandInstruction& operator=(const OperandInstruction&) = delete;

    void SetOperand(size_t index, Value* value) override {
        if (index >= operands_.Length()) {
            KEST_ASSERT(index < operands_.Length());
            return;
        }
        if (Value* old = operands_.data[index]) {
            old->DetachUse(Usage{this, static_cast<uint32_t>(index)}, Hints()[index]);
        }
        operands_.data[index] = value;
        if (value != nullptr) {
            Hints()[index] = value->AttachUse(Usage{this, static_cast<uint32_t>(index)});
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
        if (index < operands_.Length()) {
            Hints()[index] = position;
        }
    }

    uint32_t UseHint(size_t index) const override {
        return index < operands_.Length() ? Hints()[index] : UINT32_MAX;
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
        if (operands_.len == operands_.cap) {
            GrowOperands();
        }
        operands_.data[operands_.len] = value;
        Hints()[operands_.len] = hint;
        operands_.len++;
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
            if (Value* value = operands_.data[index]) {
                value->DetachUse(Usage{this, static_cast<uint32_t>(index)}, Hints()[index]);
            }
        }
        operands_.len = 0;
    }

  protected:
    OperandInstruction() = default;

    /// The operand at `index`, or null past the end.
    Value* OperandAt(size_t index) const {
        return index < operands_.Length() ? operands_.data[index] : nullptr;
    }
    /// The operands from `start` on; empty past the end.
    Slice<Value* const> OperandsFrom(size_t start) const {
        if (start >= operands_.Length()) {
            return {};
        }
        return Slice<Value* const>(operands_.data + start, operands_.Length() - start,
                                   operands_.Length() - start);
    }

    /// The operands in order, viewed in place by Operands(). Each operand's use hint lies beside
    /// the operands: in `inline_hints_` while the operands fit `inline_operands_`, and after
    /// them in the same heap block once they outgrow it, so that a slot and its hint cost one
    /// list header between them.
    Slice<Value*> operands_{inline_operands_, 0, N};
    operand_instruction_detail::Results<M> results_;

  private:
    static_assert(N > 0, "every kind has room for an operand inline");

    uint32_t* Hints() const {
        if (operands_.data == inline_operands_) {
            return const_cast<uint32_t*>(inline_hints_);
        }
        return reinterpret_cast<uint32_t*>(operands_.data + operands_.cap);
    }

    /// Doubles the room of the operands, moving them and their hints to one heap block.
    void GrowOperands() {
        const uint64_t capacity = uint64_t{operands_.cap} * 2;
        void* block = ::operator new(capacity*(sizeof(Value*) + sizeof(uint32_t)));
        auto* values = static_cast<Value**>(block);
        auto* hints = reinterpret_cast<uint32_t*>(values + capacity);
        const uint32_t* old_hints = Hints();
        for (uint32_t i = 0; i < operands_.len; i++) {
            values[i] = operands_.data[i];
            hints[i] = old_hints[i];
        }
        FreeOperands();
        operands_ = Slice<Value*>(values, operands_.len, capacity);
    }

    void FreeOperands() {
        if (operands_.data != inline_operands_) {
            ::operator delete(operands_.data);
        }
    }

    Value* inline_operands_[N] = {};
    uint32_t inline_hints_[N] = {};
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_OPERAND_INSTRUCTION_H_
