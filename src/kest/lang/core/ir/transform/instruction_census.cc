// ir::transform::InstructionCensus: a module's instructions of the classes that transforms look
// for, by class.

#include "kest/lang/core/ir/transform/instruction_census.h"

#include <algorithm>
#include <utility>
#include <vector>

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
    // The count is kept in a local, which the stores into the lists cannot alias.
    for (size_t walked = walked_;;) {
        Instruction* inst = *it;
        const int32_t cls = inst->ClassRecordOffset();
        for (uint32_t slot = SlotOf(cls); kinds[slot] != 0; slot = (slot + 1) % kSlots) {
            if (keys[slot] == cls) {
                if (inst->Alive()) {
                    lists_[kinds[slot] - 1].Push(Entry{inst, walked});
                }
                break;
            }
        }
        if (++walked == count) {
            walked_ = walked;
            last_ = it;
            return;
        }
        ++it;
    }
}

namespace {

/// The entries of `a` and `b` (each in ordinal order) in ordinal order, into `out`.
void Merge(const InstructionCensus::Entry* a,
           const InstructionCensus::Entry* a_end,
           const InstructionCensus::Entry* b,
           const InstructionCensus::Entry* b_end,
           std::vector<InstructionCensus::Entry>& out) {
    out.clear();
    out.reserve(static_cast<size_t>((a_end - a) + (b_end - b)));
    while (a != a_end && b != b_end) {
        out.push_back(b->ordinal < a->ordinal ? *b++ : *a++);
    }
    out.insert(out.end(), a, a_end);
    out.insert(out.end(), b, b_end);
}

}  // namespace

Vector<Instruction*, 64> InstructionCensus::Gather(std::initializer_list<Kind> kinds) {
    Refresh();
    // The lists are merged two at a time, the shortest first, so that the long ones (the
    // accesses of a large module) are copied once or twice.
    Vector<const Vector<Entry, 0>*, kKindCount> lists;
    for (Kind kind : kinds) {
        lists.Push(&Of(kind));
    }
    std::sort(lists.begin(), lists.end(),
              [](const auto* a, const auto* b) { return a->Length() < b->Length(); });
    std::vector<Entry> merged;
    std::vector<Entry> next;
    for (const Vector<Entry, 0>* list : lists) {
        Merge(merged.data(), merged.data() + merged.size(), list->begin(),
              list->begin() + list->Length(), next);
        std::swap(merged, next);
    }
    Vector<Instruction*, 64> gathered;
    gathered.Reserve(merged.size());
    for (const Entry& entry : merged) {
        if (entry.inst->Alive()) {
            gathered.Push(entry.inst);
        }
    }
    return gathered;
}

}  // namespace kest::core::ir::transform
