// ir::Value: use lists kept exact with constant-time updates, and their replacement.

#include "kest/lang/core/ir/value.h"

#include "kest/lang/core/ir/instruction.h"
#include "kest/utils/ice/ice.h"

namespace kest::core::ir {

Value::Value() = default;

Value::~Value() = default;

const core::type::Type* Value::Type() const {
    return nullptr;
}

void Value::Destroy() {
    KEST_ASSERT(Alive());
    alive_ = false;
}

bool Value::HasUsage(const Usage& usage) const {
    for (const Usage& use : uses_) {
        if (use == usage) {
            return true;
        }
    }
    return false;
}

void Value::AddUsage(const Usage& usage) {
    if (!HasUsage(usage)) {
        uses_.Push(usage);
    }
}

void Value::RemoveUsage(const Usage& usage) {
    DetachUse(usage, UINT32_MAX);
}

uint32_t Value::AttachUse(const Usage& usage) {
    const auto position = static_cast<uint32_t>(uses_.Length());
    uses_.Push(usage);
    return position;
}

void Value::DetachUse(const Usage& usage, uint32_t hint) {
    if (hint < uses_.Length() && uses_[hint] == usage) {
        RemoveAt(hint);
        return;
    }
    for (uint32_t position = 0; position < uses_.Length(); position++) {
        if (uses_[position] == usage) {
            RemoveAt(position);
            return;
        }
    }
}

void Value::RemoveAt(uint32_t position) {
    const auto last = static_cast<uint32_t>(uses_.Length() - 1);
    if (position != last) {
        const Usage moved = uses_[last];
        uses_[position] = moved;
        if (moved.instruction != nullptr) {
            moved.instruction->SetUseHint(moved.operand_index, position);
        }
    }
    uses_.Pop();
}

void Value::ForEachUse(const std::function<void(Usage)>& fn) const {
    const Vector<Usage, 4> snapshot(uses_);
    for (const Usage& use : snapshot) {
        fn(use);
    }
}

void Value::ReplaceAllUsesWith(Value* replacement) {
    if (replacement == this) {
        return;
    }
    while (!uses_.IsEmpty()) {
        const Usage use = uses_.Back();
        if (use.instruction == nullptr) {
            uses_.Pop();
            continue;
        }
        const uint64_t before = uses_.Length();
        use.instruction->SetOperand(use.operand_index, replacement);
        if (uses_.Length() >= before) {
            // The instruction did not hold this value at that slot: drop the stale use rather
            // than loop over it forever.
            RemoveUsage(use);
        }
    }
}

void Value::ReplaceAllUsesWith(const std::function<Value*(Usage)>& replacer) {
    Vector<Usage, 4> kept;
    while (!uses_.IsEmpty()) {
        const Usage use = uses_.Back();
        if (use.instruction == nullptr) {
            uses_.Pop();
            continue;
        }
        Value* replacement = replacer(use);
        if (replacement == this) {
            kept.Push(use);
            RemoveUsage(use);
            continue;
        }
        const uint64_t before = uses_.Length();
        use.instruction->SetOperand(use.operand_index, replacement);
        if (uses_.Length() >= before) {
            RemoveUsage(use);
        }
    }
    for (const Usage& use : kept) {
        uses_.Push(use);
        use.instruction->SetUseHint(use.operand_index, static_cast<uint32_t>(uses_.Length() - 1));
    }
}

}  // namespace kest::core::ir
