// ir::transform::InstructionCensus: a module's instructions of the classes that transforms look
// for, by class.

#include "kest/lang/core/ir/transform/instruction_census.h"

#include <algorithm>

namespace kest::core::ir::transform {

InstructionCensus::InstructionCensus(Module& mod) : mod_(mod) {}

namespace {

/// The slots of the table that sorts instructions by class record: a power of two, four times
/// the classes recorded, so that most classes that are not recorded find an empty slot at once.
constexpr uint32_t kSlots = 32;

/// The first slot that the class record offset `cls` looks at.
uint32_t SlotOf(int32_t cls) {
    return (static_cast<uint32_t>(cls) * 2654435769u) >> 27;
}

}  // namespace

void InstructionCensus::Refresh() {
    auto& arena = mod_.instruction_arena;
    const size_t count = arena.Count();
    if (walked_ >= count) {
        return;
    }
    static_assert(kSlots == 1u << (32 - 27) && kSlots >= 4 * kKindCount);
    // One look at each new instruction's class record sorts it, through a small open-addressed
    // table from class record offsets to kinds (0 for an empty slot, else the kind plus one).
    const int32_t classes[kKindCount] = {
        kest::detail::kRecordOffset<Access>,
        kest::detail::kRecordOffset<Binary>,
        kest::detail::kRecordOffset<Construct>,
        kest::detail::kRecordOffset<Convert>,
        kest::detail::kRecordOffset<CoreBuiltinCall>,
        kest::detail::kRecordOffset<LoadVectorElement>,
        kest::detail::kRecordOffset<Store>,
        kest::detail::kRecordOffset<StoreVectorElement>,
    };
    uint8_t kinds[kSlots] = {};
    int32_t keys[kSlots] = {};
    for (size_t kind = 0; kind < kKindCount; kind++) {
        uint32_t slot = SlotOf(classes[kind]);
        while (kinds[slot] != 0) {
            slot = (slot + 1) % kSlots;
        }
        kinds[slot] = static_cast<uint8_t>(kind + 1);
        keys[slot] = classes[kind];
    }

    Iterator it = arena.Objects().begin();
    if (last_.has_value()) {
        // The position of the last instruction walked stays valid as the arena grows: the
        // step from it leads to the first one created after it.
        it = *last_;
        ++it;
    }
    for (;;) {
        Instruction* inst = *it;
        const int32_t cls = inst->ClassRecordOffset();
        for (uint32_t slot = SlotOf(cls); kinds[slot] != 0; slot = (slot + 1) % kSlots) {
            if (keys[slot] == cls) {
                if (inst->Alive()) {
                    lists_[kinds[slot] - 1].Push(Entry{inst, walked_});
                }
                break;
            }
        }
        walked_++;
        if (walked_ == count) {
            last_ = it;
            return;
        }
        ++it;
    }
}

Vector<Instruction*, 64> InstructionCensus::Gather(std::initializer_list<Kind> kinds) {
    Refresh();
    Vector<const Vector<Entry, 0>*, kKindCount> lists;
    Vector<size_t, kKindCount> next;
    for (Kind kind : kinds) {
        lists.Push(&Of(kind));
        next.Push(0);
    }
    // A merge of the lists by ordinal: the list with the earliest next entry gives its entries
    // up to the next entry of any other list, so that the lists are compared once a run.
    Vector<Instruction*, 64> gathered;
    for (;;) {
        size_t earliest = lists.Length();
        size_t bound = SIZE_MAX;
        for (size_t i = 0; i < lists.Length(); i++) {
            if (next[i] == lists[i]->Length()) {
                continue;
            }
            const size_t ordinal = (*lists[i])[next[i]].ordinal;
            if (earliest == lists.Length()) {
                earliest = i;
            } else if (ordinal < (*lists[earliest])[next[earliest]].ordinal) {
                bound = std::min(bound, (*lists[earliest])[next[earliest]].ordinal);
                earliest = i;
            } else {
                bound = std::min(bound, ordinal);
            }
        }
        if (earliest == lists.Length()) {
            return gathered;
        }
        const Vector<Entry, 0>& list = *lists[earliest];
        size_t& position = next[earliest];
        do {
            Instruction* inst = list[position].inst;
            if (inst->Alive()) {
                gathered.Push(inst);
            }
            position++;
        } while (position < list.Length() && list[position].ordinal < bound);
    }
}

}  // namespace kest::core::ir::transform
