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

/// An instruction's results in one word: nothing, one result in place, or a heap array of any
/// number (one that is null included). Which of them is kept in the instruction's flags, so
/// that the list costs each instruction one pointer.
class ResultList {
  public:
    ResultList() : single_(nullptr) {}
    ResultList(const ResultList&) = delete;
    ResultList& operator=(const ResultList&) = delete;

    /// The results, given the instruction's flags.
    ListView<InstructionResult*> View(uint32_t flags) const {
        if ((flags & Instruction::kHeapResults) != 0) {
            return ListView<InstructionResult*>(Items(heap_), heap_->length);
        }
        return ListView<InstructionResult*>(&single_, (flags & Instruction::kOneResult) != 0);
    }

    /// Appends `result`, updating `flags`.
    void Push(uint32_t& flags, InstructionResult* result) {
        if ((flags & Instruction::kHeapResults) != 0) {
            if (heap_->length == heap_->capacity) {
                Regrow(flags, heap_->capacity * 2);
            }
            Items(heap_)[heap_->length++] = result;
        } else if ((flags & Instruction::kOneResult) == 0 && result != nullptr) {
            single_ = result;
            flags |= Instruction::kOneResult;
        } else {
            Regrow(flags, 2);
            Items(heap_)[heap_->length++] = result;
        }
    }

    /// Empties the list, keeping any heap array for the next results.
    void Clear(uint32_t& flags) {
        if ((flags & Instruction::kHeapResults) != 0) {
            heap_->length = 0;
        } else {
            single_ = nullptr;
            flags &= ~Instruction::kOneResult;
        }
    }

    void Free(uint32_t flags) {
        if ((flags & Instruction::kHeapResults) != 0) {
            ::operator delete(heap_);
        }
    }

  private:
    struct Heap {
        uint32_t length;
        uint32_t capacity;
    };
    static InstructionResult** Items(Heap* heap) {
        return reinterpret_cast<InstructionResult**>(heap + 1);
    }
    static InstructionResult* const* Items(const Heap* heap) {
        return reinterpret_cast<InstructionResult* const*>(heap + 1);
    }

    /// Moves the results to a heap array of room `capacity`.
    void Regrow(uint32_t& flags, uint64_t capacity) {
        const ListView<InstructionResult*> old = View(flags);
        if (capacity > UINT32_MAX) {
            capacity = UINT32_MAX;
        }
        auto* heap = static_cast<Heap*>(
            ::operator new(sizeof(Heap) + capacity * sizeof(InstructionResult*)));
        heap->length = static_cast<uint32_t>(old.Length());
        heap->capacity = static_cast<uint32_t>(capacity);
        for (uint64_t i = 0; i < old.Length(); i++) {
            Items(heap)[i] = old[i];
        }
        Free(flags);
        heap_ = heap;
        flags = (flags & ~Instruction::kOneResult) | Instruction::kHeapResults;
    }

    union {
        InstructionResult* single_;
        Heap* heap_;
    };
};
}  // namespace operand_instruction_detail

/// An instruction with room for N operands inline, which grow beyond that, and M results, the
/// most its kind usually has (every kind keeps one result in place and more on the heap).
/// Every non-null operand v at index i has exactly one use {this, i} in v's use list.
template <size_t N, size_t M>
class OperandInstruction : public Castable<OperandInstruction<N, M>, Instruction> {
  public:
    KEST_CLASS_RECORD_NAMED(OperandInstruction, (operand_instruction_detail::kName<N, M>));

    ~OperandInstruction() override {
        FreeOperands();
        results_.Free(this->Flags());
    }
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
    bool HasResults() const override { return !Results().IsEmpty(); }
    bool HasMultiResults() const override { return Results().Length() > 1; }
    InstructionResult* Result() const override {
        const ListView<InstructionResult*> results = Results();
        return results.Length() == 1 ? results[0] : nullptr;
    }
    ListView<InstructionResult*> Results() const override { return results_.View(this->Flags()); }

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
        results_.Push(this->MutableFlags(), result);
    }

    /// Replaces the result list. The old results lose their source but are not destroyed.
    void SetResults(VectorRef<InstructionResult*> results) {
        for (InstructionResult* result : Results()) {
            if (result != nullptr) {
                result->SetSource(nullptr);
            }
        }
        results_.Clear(this->MutableFlags());
        for (InstructionResult* result : results) {
            AddResult(result);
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
    operand_instruction_detail::ResultList results_;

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
