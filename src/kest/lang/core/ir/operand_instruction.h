// ir::OperandInstruction: an instruction's operand and result lists, with exact use tracking.

#ifndef SRC_KEST_LANG_CORE_IR_OPERAND_INSTRUCTION_H_
#define SRC_KEST_LANG_CORE_IR_OPERAND_INSTRUCTION_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "kest/lang/core/ir/instruction.h"
#include "kest/lang/core/ir/instruction_result.h"
#include "kest/lang/core/ir/spill_pool.h"
#include "kest/lang/core/ir/value.h"
#include "kest/utils/ice/ice.h"

namespace kest::core::ir {

namespace operand_instruction_detail {
/// "Op" followed by the two inline room digits, and "n" for a kind of one result without room
/// to make it in place.
template <size_t N, size_t M, bool R>
inline constexpr char kName[] = {
    'O', 'p', static_cast<char>('0' + N), static_cast<char>('0' + M), R == (M == 1) ? '\0' : 'n',
    '\0'};

/// An instruction's results in one word: nothing, one result in place, or a heap array of any
/// number (one that is null included). Which of them is kept in the instruction's flags, so
/// that the list costs each instruction one pointer.
class ResultList {
  public:
    ResultList() : single_(nullptr) {}
    ResultList(const ResultList&) = delete;
    ResultList& operator=(const ResultList&) = delete;

    /// The results, given the instruction's flags. Always inline: a call costs more than the
    /// two tests, and the printer asks for results of nearly every instruction.
    [[gnu::always_inline]] ListView<InstructionResult*> View(uint32_t flags) const {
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

    /// Makes `result`, not null, the one result of the list, which is empty and not on the heap.
    void SetOnly(uint32_t& flags, InstructionResult* result) {
        single_ = result;
        flags |= Instruction::kOneResult;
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
            SpillPool::Free(heap_, BytesFor(heap_->capacity));
        }
    }

    /// Takes over the results of `other`, given the instruction's flags; `other` is then
    /// dropped without being freed.
    void TakeFrom(uint32_t flags, const ResultList& other) {
        if ((flags & Instruction::kHeapResults) != 0) {
            heap_ = other.heap_;
        } else {
            single_ = other.single_;
        }
    }

  private:
    struct Heap {
        uint32_t length;
        uint32_t capacity;
    };
    /// The bytes of a heap array of room `capacity`.
    static size_t BytesFor(uint64_t capacity) {
        return sizeof(Heap) + capacity * sizeof(InstructionResult*);
    }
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
        auto* heap = static_cast<Heap*>(SpillPool::Allocate(BytesFor(capacity)));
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
/// What a kind without room for results inline holds in place of the result list.
struct NoResults {};
/// What a kind without room to make its result holds in place of the room: a type of its own,
/// since two empty members of one type cannot share an address, and would grow the object.
struct NoResultRoom {};
/// Room for one result that the instruction makes itself, constructed only when it does so.
union ResultRoom {
    ResultRoom() {}
    ~ResultRoom() {}
    InstructionResult result;
};
}  // namespace operand_instruction_detail

/// An instruction with room for N operands inline, which grow beyond that, and M results, the
/// most its kind usually has (every kind keeps one result in place and more on the heap).
/// Every non-null operand v at index i has exactly one use {this, i} in v's use list.
///
/// The operands are viewed by value (see ListView), so the instruction keeps no list header
/// for them: the inline slots and the pointer to a heap block share their room, a flag tells
/// which is in use, and the count fills the word the hints leave.
///
/// A kind with no room for results (M of 0: stores and terminators) keeps no result list in
/// place: the rare results it is given live in the header of its operands' heap block, to
/// which its operands move then.
///
/// A kind with room R (by default those of one result, calls included; control instructions,
/// whose results come from elsewhere, have none) can also make its result itself, in the
/// instruction (see ResultArg), where the value would otherwise be an object of the value
/// arena: one allocation less, and the value lies beside the instruction that makes it. The
/// room lives as long as the instruction's storage, so the result may still move to another
/// instruction (which then only points at it); the arena's destruction of the instruction
/// destroys it.
template <size_t N, size_t M, bool R = (M == 1)>
class OperandInstruction : public Castable<OperandInstruction<N, M, R>, Instruction> {
  public:
    KEST_CLASS_RECORD_NAMED(OperandInstruction, (operand_instruction_detail::kName<N, M, R>));

    /// Whether the kind has room to make its result in place (see ResultArg).
    static constexpr bool kHasResultRoom = R;

    ~OperandInstruction() {
        if (ResultList* results = ResultListInUse()) {
            results->Free(this->Flags());
        }
        FreeOperands();
        if constexpr (R) {
            if ((this->Flags() & Instruction::kResultInPlace) != 0) {
                result_room_.result.~InstructionResult();
            }
        }
    }
    OperandInstruction(const OperandInstruction&) = delete;
    OperandInstruction& operator=(const OperandInstruction&) = delete;

    void SetOperand(size_t index, Value* value) {
        if (index >= OperandCount()) {
            KEST_ASSERT(index < OperandCount());
            return;
        }
        Value** values = Values();
        if (Value* old = values[index]) {
            old->DetachUse(Usage{this, static_cast<uint32_t>(index)}, Hints()[index]);
        }
        values[index] = value;
        if (value != nullptr) {
            Hints()[index] = value->AttachUse(Usage{this, static_cast<uint32_t>(index)});
        }
    }

    ListView<Value*> Operands() const { return ListView<Value*>(Values(), CountOfOperands()); }
    bool HasResults() const { return !Results().IsEmpty(); }
    bool HasMultiResults() const { return Results().Length() > 1; }
    InstructionResult* Result() const {
        const ListView<InstructionResult*> results = Results();
        return results.Length() == 1 ? results[0] : nullptr;
    }
    [[gnu::always_inline]] ListView<InstructionResult*> Results() const {
        if (const ResultList* results = ResultListInUse()) {
            return results->View(this->Flags());
        }
        return {};
    }

    void SetUseHint(size_t index, uint32_t position) {
        if (index < OperandCount()) {
            Hints()[index] = position;
        }
    }

    uint32_t UseHint(size_t index) const {
        return index < OperandCount() ? Hints()[index] : UINT32_MAX;
    }

    InstructionLists Lists() const { return {Operands(), Hints(), Results()}; }

    /// See InstructionClassOps::move_use.
    bool MoveUse(size_t index, const Value* from, Value* to) {
        if (index >= CountOfOperands() || Values()[index] != from) {
            return false;
        }
        Values()[index] = to;
        if (to != nullptr) {
            Hints()[index] = to->AttachUse(Usage{this, static_cast<uint32_t>(index)});
        }
        return true;
    }

    /// Appends `value` as operand `index`, which must be the operand count.
    void AddOperand(size_t index, Value* value) {
        // Most operands go to a free inline slot: the count is in the flags, and no check of
        // where the operands live is repeated.
        if (!OnHeap()) {
            uint32_t& flags = this->MutableFlags();
            const uint32_t count = (flags & Instruction::kInlineOperandCountMask) >>
                                   Instruction::kInlineOperandCountShift;
            if (index == count && count < N) [[likely]] {
                uint32_t hint = 0;
                if (value != nullptr) {
                    hint = value->AttachUse(Usage{this, count});
                }
                storage_.inline_values[count] = value;
                inline_hints_[count] = hint;
                flags += uint32_t{1} << Instruction::kInlineOperandCountShift;
                return;
            }
        }
        AddOperandAfterTheInlineSlots(index, value);
    }

  private:
    /// AddOperand where the operand does not go to a free inline slot.
    void AddOperandAfterTheInlineSlots(size_t index, Value* value) {
        KEST_ASSERT(index == OperandCount());
        const uint32_t position = CountOfOperands();
        if (position == UINT32_MAX) {
            // A use names its slot in 32 bits; a slot past them could not be told apart.
            KEST_ASSERT(OperandCount() < UINT32_MAX);
            return;
        }
        if (position == Capacity()) {
            GrowOperands();
        }
        uint32_t hint = 0;
        if (value != nullptr) {
            hint = value->AttachUse(Usage{this, position});
        }
        Values()[position] = value;
        Hints()[position] = hint;
        SetCountOfOperands(position + 1);
    }

  public:
    /// AddOperand of each of `values`, from index `start` on, which must be the operand count.
    /// The operands that fit the free inline slots go there with one test; the others move the
    /// operands to a heap block made once at the room they all need.
    void AddOperands(size_t start, VectorRef<Value*> values) {
        const uint64_t length = values.Length();
        if (length == 0) {
            return;
        }
        Value* const* added = values.begin();
        if (!OnHeap()) {
            uint32_t& flags = this->MutableFlags();
            const uint32_t count = (flags & Instruction::kInlineOperandCountMask) >>
                                   Instruction::kInlineOperandCountShift;
            if (start == count && length <= N - count) [[likely]] {
                for (uint32_t i = 0; i < length; i++) {
                    Value* value = added[i];
                    uint32_t hint = 0;
                    if (value != nullptr) {
                        hint = value->AttachUse(Usage{this, count + i});
                    }
                    storage_.inline_values[count + i] = value;
                    inline_hints_[count + i] = hint;
                }
                flags += static_cast<uint32_t>(length) << Instruction::kInlineOperandCountShift;
                return;
            }
        }
        const uint64_t count = CountOfOperands();
        if (start != count || count + length >= UINT32_MAX) {
            // Off the end, or past what a use can index: one at a time, as AddOperand checks.
            for (uint64_t i = 0; i < length; i++) {
                AddOperand(start + i, added[i]);
            }
            return;
        }
        const uint32_t total = static_cast<uint32_t>(count + length);
        if (total > Capacity()) {
            GrowOperands(total);
        }
        Value** slots = Values();
        uint32_t* hints = Hints();
        for (uint32_t position = static_cast<uint32_t>(count); position < total; position++) {
            Value* value = added[position - count];
            uint32_t hint = 0;
            if (value != nullptr) {
                hint = value->AttachUse(Usage{this, position});
            }
            slots[position] = value;
            hints[position] = hint;
        }
        SetCountOfOperands(total);
    }

    /// Appends the result `arg` names, making it first when it is to be made in place: once,
    /// by a kind with room for it.
    void AddResult(const ResultArg& arg) {
        if (!arg.IsInPlace()) {
            AddResult(arg.Made());
            return;
        }
        if constexpr (R) {
            uint32_t& flags = this->MutableFlags();
            if ((flags & Instruction::kResultInPlace) == 0) {
                auto* result = new (&result_room_.result) InstructionResult(arg.Type());
                result->SetSource(this);
                // Most often the first result: it goes in place without the list's tests.
                if ((flags & (Instruction::kOneResult | Instruction::kHeapResults)) == 0) {
                    results_.SetOnly(flags, result);
                    flags |= Instruction::kResultInPlace;
                    return;
                }
                flags |= Instruction::kResultInPlace;
                results_.Push(flags, result);
                return;
            }
        }
        KEST_ASSERT(R && (this->Flags() & Instruction::kResultInPlace) == 0);
    }

    /// Appends `result` (may be null) and makes this instruction its source.
    void AddResult(InstructionResult* result) {
        if (result != nullptr) {
            result->SetSource(this);
            if constexpr (M > 0) {
                // Most often the first result: it goes in place without the list's tests.
                uint32_t& flags = this->MutableFlags();
                if ((flags & (Instruction::kOneResult | Instruction::kHeapResults)) == 0) {
                    results_.SetOnly(flags, result);
                    return;
                }
            }
        }
        if constexpr (M == 0) {
            if (!OnHeap()) {
                GrowOperands();
            }
        }
        ResultListInUse()->Push(this->MutableFlags(), result);
    }

    /// Replaces the result list. The old results lose their source but are not destroyed.
    void SetResults(VectorRef<InstructionResult*> results) {
        for (InstructionResult* result : Results()) {
            if (result != nullptr) {
                result->SetSource(nullptr);
            }
        }
        if (ResultList* list = ResultListInUse()) {
            list->Clear(this->MutableFlags());
        }
        for (InstructionResult* result : results) {
            AddResult(result);
        }
    }

    /// Drops every operand and its use.
    void ClearOperands() {
        Value** values = Values();
        const uint32_t* hints = Hints();
        const uint32_t count = CountOfOperands();
        for (uint32_t index = 0; index < count; index++) {
            if (Value* value = values[index]) {
                value->DetachUse(Usage{this, index}, hints[index]);
            }
        }
        SetCountOfOperands(0);
    }

  protected:
    friend class Instruction;

    // Provided, not defaulted: a kind's constructor value-initializes its base, which for a
    // defaulted constructor would zero the whole object first, the inline slots and the room
    // for a result included, none of which is read before it is written.
    OperandInstruction() {}

    /// Takes over every operand of `other`, which is left with none, while this instruction has
    /// none yet. Each value's use of a slot of `other` becomes the use of the same slot of this
    /// one in its place in the use list, so no use moves and no list grows.
    void TakeOperandsFrom(OperandInstruction& other) {
        static_assert(M > 0, "the operands' heap block holds no results");
        if (CountOfOperands() != 0 || OnHeap() || &other == this) {
            KEST_ASSERT(CountOfOperands() == 0 && !OnHeap() && &other != this);
            return;
        }
        const uint32_t count = other.CountOfOperands();
        if (other.OnHeap()) {
            storage_.heap = other.storage_.heap;
            this->MutableFlags() = (this->MutableFlags() & ~Instruction::kInlineOperandCountMask) |
                                   Instruction::kHeapOperands;
            other.MutableFlags() &= ~Instruction::kHeapOperands;
            other.storage_.inline_values[0] = nullptr;
        } else {
            for (uint32_t i = 0; i < count; i++) {
                storage_.inline_values[i] = other.storage_.inline_values[i];
                inline_hints_[i] = other.inline_hints_[i];
            }
            SetCountOfOperands(count);
        }
        other.SetCountOfOperands(0);
        Value** values = Values();
        uint32_t* hints = Hints();
        for (uint32_t index = 0; index < count; index++) {
            Value* value = values[index];
            if (value == nullptr) {
                continue;
            }
            const uint32_t position = value->RetargetUse(Usage{&other, index}, hints[index], this);
            hints[index] = position != UINT32_MAX ? position : value->AttachUse(Usage{this, index});
        }
    }

    /// For a kind's constructor: `values` as the first operands. A new instruction has none, so
    /// they go to the inline slots without AddOperand's tests of each; an instruction with
    /// operands already takes them as AddOperand at indices 0, 1 and so on would.
    template <typename... VALUES>
    void AddFirstOperands(VALUES*... values) {
        static_assert(sizeof...(VALUES) <= N, "the first operands fit the inline slots");
        uint32_t& flags = this->MutableFlags();
        if ((flags & (Instruction::kInlineOperandCountMask | Instruction::kHeapOperands)) != 0)
            [[unlikely]] {
            size_t index = 0;
            (AddOperand(index++, values), ...);
            return;
        }
        uint32_t slot = 0;
        (FillInlineSlot(slot++, values), ...);
        flags |= uint32_t{sizeof...(VALUES)} << Instruction::kInlineOperandCountShift;
    }

    /// For a kind's constructor: `values`, then the operands of `rest`, as the first operands.
    /// When they all fit the inline slots of a new instruction they go there in one pass, with
    /// the count set once; otherwise as AddFirstOperands and AddOperands would put them.
    template <typename... VALUES>
    void AddFirstOperandsAndList(VectorRef<Value*> rest, VALUES*... values) {
        constexpr uint32_t kFirst = sizeof...(VALUES);
        static_assert(kFirst <= N, "the first operands fit the inline slots");
        const uint64_t length = rest.Length();
        uint32_t& flags = this->MutableFlags();
        if ((flags & (Instruction::kInlineOperandCountMask | Instruction::kHeapOperands)) == 0 &&
            length <= N - kFirst) [[likely]] {
            uint32_t slot = 0;
            (FillInlineSlot(slot++, values), ...);
            Value* const* added = rest.begin();
            for (uint32_t i = 0; i < length; i++) {
                FillInlineSlot(kFirst + i, added[i]);
            }
            flags |= (kFirst + static_cast<uint32_t>(length))
                     << Instruction::kInlineOperandCountShift;
            return;
        }
        if constexpr (kFirst > 0) {
            AddFirstOperands(values...);
        }
        AddOperands(kFirst, rest);
    }

    /// Clears the operands before the instruction's Destroy.
    void DestroyOwn() {
        ClearOperands();
        Instruction::DestroyOwn(Results());
    }

    uint64_t OperandCount() const { return CountOfOperands(); }
    /// The operand at `index`, or null past the end.
    Value* OperandAt(size_t index) const {
        return index < CountOfOperands() ? Values()[index] : nullptr;
    }
    /// The operands from `start` on; empty past the end.
    Slice<Value* const> OperandsFrom(size_t start) const {
        const uint32_t count = CountOfOperands();
        if (start >= count) {
            return {};
        }
        return Slice<Value* const>(Values() + start, count - start, count - start);
    }

  private:
    static_assert(N > 0, "every kind has room for an operand inline");

    using ResultList = operand_instruction_detail::ResultList;
    using ResultListRoom =
        std::conditional_t<(M > 0), ResultList, operand_instruction_detail::NoResults>;
    static_assert(!R || M > 0, "room for a result made in place needs a result list");

    /// The header of the heap block the operands move to once they outgrow the inline slots:
    /// the values follow it, and their hints follow the values.
    struct OperandHeap {
        uint32_t capacity;
        uint32_t count;
        /// The results of a kind without room for them in place.
        [[no_unique_address]] std::
            conditional_t<(M == 0), ResultList, operand_instruction_detail::NoResults>
                results;
    };
    static_assert(sizeof(OperandHeap) % alignof(Value*) == 0, "the values follow the header");

    /// The result list: in place, or for a kind without room for results in the heap block's
    /// header; null while such a kind has no heap block.
    const ResultList* ResultListInUse() const {
        if constexpr (M > 0) {
            return &results_;
        } else {
            return OnHeap() ? &storage_.heap->results : nullptr;
        }
    }
    ResultList* ResultListInUse() {
        return const_cast<ResultList*>(
            static_cast<const OperandInstruction*>(this)->ResultListInUse());
    }
    static_assert(N <= Instruction::kMostInlineOperands, "the flags count the inline operands");

    /// The operand count: in the heap block's header once the operands live there, else in the
    /// flags.
    uint32_t CountOfOperands() const {
        if (OnHeap()) {
            return storage_.heap->count;
        }
        return (this->Flags() & Instruction::kInlineOperandCountMask) >>
               Instruction::kInlineOperandCountShift;
    }
    void SetCountOfOperands(uint32_t count) {
        if (OnHeap()) {
            storage_.heap->count = count;
            return;
        }
        uint32_t& flags = this->MutableFlags();
        flags = (flags & ~Instruction::kInlineOperandCountMask) |
                ((count << Instruction::kInlineOperandCountShift) &
                 Instruction::kInlineOperandCountMask);
    }

    bool OnHeap() const { return (this->Flags() & Instruction::kHeapOperands) != 0; }
    uint32_t Capacity() const { return OnHeap() ? storage_.heap->capacity : uint32_t{N}; }

    Value** Values() const {
        if (OnHeap()) {
            return reinterpret_cast<Value**>(storage_.heap + 1);
        }
        return const_cast<Value**>(storage_.inline_values);
    }

    uint32_t* Hints() const {
        if (OnHeap()) {
            return reinterpret_cast<uint32_t*>(Values() + storage_.heap->capacity);
        }
        return const_cast<uint32_t*>(inline_hints_);
    }

    /// The bytes of an operand heap block of room `capacity`.
    static size_t OperandHeapBytes(uint64_t capacity) {
        return sizeof(OperandHeap) + capacity * (sizeof(Value*) + sizeof(uint32_t));
    }

    /// Puts `value` in inline slot `slot`, which is free, with its use.
    void FillInlineSlot(uint32_t slot, Value* value) {
        uint32_t hint = 0;
        if (value != nullptr) {
            hint = value->AttachUse(Usage{this, slot});
        }
        storage_.inline_values[slot] = value;
        inline_hints_[slot] = hint;
    }

    /// Doubles the room of the operands, or makes it `least` when that is more, moving them and
    /// their hints to one heap block.
    void GrowOperands(uint64_t least = 0) {
        const uint32_t count = CountOfOperands();
        const uint64_t capacity = std::clamp<uint64_t>(
            std::max<uint64_t>(uint64_t{Capacity()} * 2, least), 2 * N, UINT32_MAX);
        void* block = SpillPool::Allocate(OperandHeapBytes(capacity));
        auto* heap = new (block) OperandHeap{};
        heap->capacity = static_cast<uint32_t>(capacity);
        heap->count = count;
        if constexpr (M == 0) {
            if (OnHeap()) {
                heap->results.TakeFrom(this->Flags(), storage_.heap->results);
            }
        }
        auto* values = reinterpret_cast<Value**>(heap + 1);
        auto* hints = reinterpret_cast<uint32_t*>(values + capacity);
        const Value* const* old_values = Values();
        const uint32_t* old_hints = Hints();
        for (uint32_t i = 0; i < count && i < capacity; i++) {
            values[i] = const_cast<Value*>(old_values[i]);
            hints[i] = old_hints[i];
        }
        FreeOperands();
        storage_.heap = heap;
        this->MutableFlags() = (this->MutableFlags() & ~Instruction::kInlineOperandCountMask) |
                               Instruction::kHeapOperands;
    }

    void FreeOperands() {
        if (OnHeap()) {
            SpillPool::Free(storage_.heap, OperandHeapBytes(storage_.heap->capacity));
            this->MutableFlags() &= ~Instruction::kHeapOperands;
        }
    }

    /// First, so that the hints of the first operands fill the four bytes after the
    /// instruction's header. Only those of the operands the count takes in are ever read.
    uint32_t inline_hints_[N];
    /// The inline slots, or the heap block once they are outgrown. The slots are written before
    /// they are read: only those the count takes in are read.
    union Storage {
        Storage() {}
        Value* inline_values[N];
        OperandHeap* heap;
    } storage_;
    [[no_unique_address]] ResultListRoom results_;
    [[no_unique_address]] std::conditional_t<R,
                                             operand_instruction_detail::ResultRoom,
                                             operand_instruction_detail::NoResultRoom>
        result_room_;
};

static_assert(sizeof(OperandInstruction<1, 0>) == 32,
              "a kind without results is its header, its inline operands and their hints");
static_assert(sizeof(OperandInstruction<1, 1>) == 40 + sizeof(InstructionResult),
              "the room for a result made in place is the result alone");

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_OPERAND_INSTRUCTION_H_
