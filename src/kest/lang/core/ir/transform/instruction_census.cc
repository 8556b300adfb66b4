// ir::transform::InstructionCensus: a module's instructions of the classes that transforms look
// for, by class.

#include "kest/lang/core/ir/transform/instruction_census.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace kest::core::ir::transform {

InstructionCensus::InstructionCensus(Module& mod) : mod_(mod) {}

void InstructionCensus::List::Reserve(size_t n) {
    if (n <= capacity_) {
        return;
    }
    const size_t capacity = std::max(n, 2 * capacity_);
    auto heap = std::make_unique_for_overwrite<Instruction*[]>(capacity);
    std::copy(data_, data_ + length_, heap.get());
    heap_ = std::move(heap);
    data_ = heap_.get();
    capacity_ = capacity;
}

void InstructionCensus::Refresh() {
    const InstructionArena& arena = mod_.instruction_arena;
    const size_t noted = arena.NotedCount();
    if (read_ >= noted) {
        return;
    }
    // The arena counts its notes by class, so that each list grows once, to its full length,
    // before the new notes are read into it. The instructions themselves are not read, being
    // seldom in a cache by now: the destroyed ones are left out when the lists are used.
    Instruction** ends[kKindCount];
    for (size_t kind = 0; kind < kKindCount; kind++) {
        List& list = lists_[kind];
        list.Reserve(arena.NotedCount(static_cast<Kind>(kind)));
        ends[kind] = list.data_ + list.length_;
        list.length_ = arena.NotedCount(static_cast<Kind>(kind));
    }
    arena.VisitNotedSince(position_, [&](Instruction* inst, NotedClass cls) {
        *ends[static_cast<size_t>(cls)]++ = inst;
    });
    read_ = noted;
}

Vector<Instruction*, 64> InstructionCensus::Gather(std::initializer_list<Kind> kinds) {
    bool wanted[kKindCount] = {};
    for (Kind kind : kinds) {
        wanted[static_cast<size_t>(kind)] = true;
    }
    Vector<Instruction*, 64> gathered;
    InstructionArena::Position from;
    mod_.instruction_arena.VisitNotedSince(from, [&](Instruction* inst, NotedClass cls) {
        if (wanted[static_cast<size_t>(cls)] && inst->Alive()) {
            gathered.Push(inst);
        }
    });
    return gathered;
}

}  // namespace kest::core::ir::transform
