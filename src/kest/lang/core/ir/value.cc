// ir::Value: use lists kept exact with constant-time updates, and their replacement.

#include "kest/lang/core/ir/value.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "kest/lang/core/ir/instruction.h"
#include "kest/lang/core/ir/spill_pool.h"
#include "kest/utils/ice/ice.h"

namespace kest::core::ir {

// A use kept in a value names its instruction in units of four bytes, which every distance
// between a value and an instruction is a whole number of.
static_assert(alignof(Instruction) % 4 == 0 && alignof(Value) % 4 == 0);

// The state, the uses and the type follow the class record with no padding between them.
static_assert(sizeof(Value) == sizeof(void*) + sizeof(uint32_t) + 20 + sizeof(void*));

// A heap array of uses is copied use by use as bytes when it grows.
static_assert(std::is_trivially_copyable_v<Usage>);

void Value::FreeUses() {
    SpillPool::Free(HeapData(), uses_.heap.capacity * sizeof(Usage));
}

bool Value::HasUsage(const Usage& usage) const {
    const uint32_t count = UseCount();
    for (uint32_t position = 0; position < count; position++) {
        if (UseAtIs(position, usage)) {
            return true;
        }
    }
    return false;
}

void Value::AddUsage(const Usage& usage) {
    if (!HasUsage(usage)) {
        PushUse(usage);
    }
}

void Value::RemoveUsage(const Usage& usage) {
    DetachUse(usage, UINT32_MAX);
}

void Value::SpillUses(uint32_t capacity) {
    const uint32_t count = NearCount();
    auto* data = static_cast<Usage*>(SpillPool::Allocate(uint64_t{capacity} * sizeof(Usage)));
    for (uint32_t i = 0; i < count; i++) {
        data[i] = UseAt(i);
    }
    SetHeapData(data);
    uses_.heap.count = count;
    uses_.heap.capacity = capacity;
    state_ = (state_ & ~kNearCountMask) | kHeapUses;
}

void Value::PushUse(const Usage& usage) {
    const uint32_t count = UseCount();
    if (count >= kMaxUses) {
        KEST_ASSERT(count < kMaxUses);
        return;
    }
    if ((state_ & kHeapUses) == 0) {
        uint32_t word = 0;
        if (count < kNearRoom && usage.operand_index <= value_detail::kMostNearOperandIndex &&
            NearWord(usage.instruction, word)) {
            uses_.near.instruction[count] = word;
            uses_.near.operand_index[count] = static_cast<uint16_t>(usage.operand_index);
            state_ += 1u << kNearCountShift;
            return;
        }
        SpillUses(2 * kNearRoom);
    } else if (count == uses_.heap.capacity) {
        const uint64_t capacity = std::min<uint64_t>(uint64_t{count} * 2, kMaxUses);
        auto* data = static_cast<Usage*>(SpillPool::Allocate(capacity * sizeof(Usage)));
        Usage* const old = HeapData();
        // Each use as its whole 16 bytes, padding included: one load and one store, where
        // copying its members takes two of each. The arrays that grow are those of the values
        // used most, up to thousands of uses.
        for (uint32_t i = 0; i < count; i++) {
            std::memcpy(static_cast<void*>(data + i), old + i, sizeof(Usage));
        }
        SpillPool::Free(old, uses_.heap.capacity * sizeof(Usage));
        SetHeapData(data);
        uses_.heap.capacity = static_cast<uint32_t>(capacity);
    }
    HeapData()[count] = usage;
    uses_.heap.count = count + 1;
}

void Value::DetachUseAnywhere(const Usage& usage) {
    const uint32_t count = UseCount();
    for (uint32_t position = 0; position < count; position++) {
        if (UseAtIs(position, usage)) {
            RemoveAt(position);
            return;
        }
    }
}

uint32_t Value::RetargetUse(const Usage& from, uint32_t hint, Instruction* to) {
    const uint32_t count = UseCount();
    uint32_t position = hint;
    if (hint >= count || !UseAtIs(hint, from)) {
        for (position = 0; position < count; position++) {
            if (UseAtIs(position, from)) {
                break;
            }
        }
        if (position == count) {
            return UINT32_MAX;
        }
    }
    if ((state_ & kHeapUses) == 0) {
        uint32_t word = 0;
        if (NearWord(to, word)) {
            uses_.near.instruction[position] = word;
            return position;
        }
        SpillUses(2 * kNearRoom);
    }
    HeapData()[position].instruction = to;
    return position;
}

void Value::MoveLastTo(uint32_t position) {
    const uint32_t last = UseCount() - 1;
    Instruction* moved_instruction = nullptr;
    uint32_t moved_index = 0;
    if ((state_ & kHeapUses) != 0) {
        Usage* const data = HeapData();
        const Usage moved = data[last];
        data[position] = moved;
        moved_instruction = moved.instruction;
        moved_index = moved.operand_index;
    } else {
        // Both are measured from the value, so the use moves as it is.
        const uint32_t word = uses_.near.instruction[last];
        moved_index = uses_.near.operand_index[last];
        uses_.near.instruction[position] = word;
        uses_.near.operand_index[position] = static_cast<uint16_t>(moved_index);
        moved_instruction = value_detail::NearInstruction(reinterpret_cast<uintptr_t>(this), word);
    }
    if (moved_instruction != nullptr) {
        moved_instruction->SetUseHint(moved_index, position);
    }
}

void Value::ForEachUse(const std::function<void(Usage)>& fn) const {
    const Vector<Usage, 4> snapshot(Usages());
    for (const Usage& use : snapshot) {
        fn(use);
    }
}

void Value::ReplaceAllUsesWith(Value* replacement) {
    if (replacement == this) {
        return;
    }
    // Every use leaves at once, so each user's slot is rewritten in place and only the
    // replacement's list is updated; this list is emptied at the end. From the last use to the
    // first, as removing them one by one from the end would. A use whose instruction does not
    // hold this value at that slot is dropped and its instruction left alone.
    for (uint32_t position = UseCount(); position-- > 0;) {
        const Usage use = UseAt(position);
        if (use.instruction != nullptr) {
            use.instruction->ClassOps().move_use(*use.instruction, use.operand_index, this,
                                                 replacement);
        }
    }
    SetUseCount(0);
}

void Value::ReplaceAllUsesWith(const std::function<Value*(Usage)>& replacer) {
    Vector<Usage, 4> kept;
    while (IsUsed()) {
        const Usage use = Usages().Back();
        if (use.instruction == nullptr) {
            PopUse();
            continue;
        }
        Value* replacement = replacer(use);
        if (replacement == this) {
            kept.Push(use);
            RemoveUsage(use);
            continue;
        }
        const uint32_t before = UseCount();
        use.instruction->SetOperand(use.operand_index, replacement);
        if (UseCount() >= before) {
            RemoveUsage(use);
        }
    }
    for (const Usage& use : kept) {
        PushUse(use);
        use.instruction->SetUseHint(use.operand_index, UseCount() - 1);
    }
}

}  // namespace kest::core::ir
