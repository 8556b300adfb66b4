// ir::Value: use lists kept exact with constant-time updates, and their replacement.

#include "kest/lang/core/ir/value.h"

#include <algorithm>

#include "kest/lang/core/ir/instruction.h"
#include "kest/lang/core/ir/spill_pool.h"
#include "kest/utils/ice/ice.h"

namespace kest::core::ir {

void Value::FreeUses() {
    SpillPool::Free(uses_.heap.data, uses_.heap.capacity * sizeof(Usage));
}

void Value::MarkDead() {
    KEST_ASSERT(Alive());
    state_ |= kDead;
}

bool Value::HasUsage(const Usage& usage) const {
    for (const Usage& use : Usages()) {
        if (use == usage) {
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

void Value::PushUse(const Usage& usage) {
    const uint32_t count = UseCount();
    if (count >= kMaxUses) {
        KEST_ASSERT(count < kMaxUses);
        return;
    }
    if ((state_ & kHeapUses) == 0) {
        if (count == 0) {
            uses_.single = usage;
            state_ |= kOneUse;
            return;
        }
        auto* data = static_cast<Usage*>(SpillPool::Allocate(2 * sizeof(Usage)));
        data[0] = uses_.single;
        uses_.heap.data = data;
        uses_.heap.count = 1;
        uses_.heap.capacity = 2;
        state_ = (state_ & ~kOneUse) | kHeapUses;
    } else if (count == uses_.heap.capacity) {
        const uint64_t capacity = std::min<uint64_t>(uint64_t{count} * 2, kMaxUses);
        auto* data = static_cast<Usage*>(SpillPool::Allocate(capacity * sizeof(Usage)));
        for (uint32_t i = 0; i < count; i++) {
            data[i] = uses_.heap.data[i];
        }
        SpillPool::Free(uses_.heap.data, uses_.heap.capacity * sizeof(Usage));
        uses_.heap.data = data;
        uses_.heap.capacity = static_cast<uint32_t>(capacity);
    }
    uses_.heap.data[count] = usage;
    uses_.heap.count = count + 1;
}

void Value::DetachUse(const Usage& usage, uint32_t hint) {
    const Usage* data = Data();
    const uint32_t count = UseCount();
    if (hint < count && data[hint] == usage) {
        RemoveAt(hint);
        return;
    }
    for (uint32_t position = 0; position < count; position++) {
        if (data[position] == usage) {
            RemoveAt(position);
            return;
        }
    }
}

uint32_t Value::RetargetUse(const Usage& from, uint32_t hint, Instruction* to) {
    Usage* data = Data();
    const uint32_t count = UseCount();
    uint32_t position = hint;
    if (hint >= count || !(data[hint] == from)) {
        for (position = 0; position < count; position++) {
            if (data[position] == from) {
                break;
            }
        }
        if (position == count) {
            return UINT32_MAX;
        }
    }
    data[position].instruction = to;
    return position;
}

void Value::RemoveAt(uint32_t position) {
    Usage* data = Data();
    const uint32_t last = UseCount() - 1;
    if (position != last) {
        const Usage moved = data[last];
        data[position] = moved;
        if (moved.instruction != nullptr) {
            moved.instruction->SetUseHint(moved.operand_index, position);
        }
    }
    PopUse();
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
    while (IsUsed()) {
        const Usage use = Usages().Back();
        if (use.instruction == nullptr) {
            PopUse();
            continue;
        }
        const uint32_t before = UseCount();
        use.instruction->SetOperand(use.operand_index, replacement);
        if (UseCount() >= before) {
            // The instruction did not hold this value at that slot: drop the stale use rather
            // than loop over it forever.
            RemoveUsage(use);
        }
    }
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
