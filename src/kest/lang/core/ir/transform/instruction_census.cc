// ir::transform::InstructionCensus: a module's instructions of the classes that transforms look
// for, by class.

#include "kest/lang/core/ir/transform/instruction_census.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace kest::core::ir::transform {

InstructionCensus::InstructionCensus(Module& mod) : mod_(mod) {}

void InstructionCensus::Refresh() {
    const InstructionArena& arena = mod_.instruction_arena;
    const size_t noted = arena.NotedCount();
    if (read_ >= noted) {
        return;
    }
    // The arena counts its notes by class, so that each list grows once, to its full length,
    // before the new notes are read into it. The instructions themselves are not read, being
    // seldom in a cache by now: the destroyed ones are left out when the lists are used.
    Entry* ends[kKindCount];
    for (size_t kind = 0; kind < kKindCount; kind++) {
        Vector<Entry, 0>& list = lists_[kind];
        const size_t length = list.Length();
        const size_t needed = arena.NotedCount(static_cast<Kind>(kind));
        if (needed > list.Capacity()) {
            // At least doubled, as pushing would: the few notes of a later reading do not copy
            // a long list each time.
            list.Reserve(std::max<size_t>(needed, 2 * list.Capacity()));
        }
        list.Resize(needed);
        ends[kind] = list.begin() + length;
    }
    // The count is kept in a local, which the stores into the lists cannot alias.
    size_t read = read_;
    arena.VisitNotedSince(position_, [&](Instruction* inst, NotedClass cls) {
        *ends[static_cast<size_t>(cls)]++ = Entry{inst, read++};
    });
    read_ = read;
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
