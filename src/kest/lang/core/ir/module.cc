// ir::Module: construction, moves and the names of values.

#include "kest/lang/core/ir/module.h"

#include <utility>

#include "kest/lang/core/ir/constant.h"
#include "kest/lang/core/ir/function.h"
#include "kest/lang/core/ir/instruction_result.h"
#include "kest/utils/ice/ice.h"

namespace kest::core::ir {

// Sets up a module with its root block and keeps the names of its values. A name normally sits in
// names_, found through the slot number that the value itself carries, so that a lookup needs no
// hashing; other_names_ holds the rest. Reading and writing both check that the entry belongs to
// the very value asked about before they use it.
Module::Module() : symbol_table(generation_id_) {
    root_block = block_arena.Create<Block>();
    constant_cache.Reserve(16);
}

Module::Module(Module&& other) = default;

Module& Module::operator=(Module&& other) = default;

Module::~Module() = default;

Symbol Module::NameOf(const Instruction* inst) const {
    if (inst == nullptr || !inst->HasResults() || inst->HasMultiResults()) {
        ::kest::ice_detail::AssertionFailed(
            __FILE__, __LINE__, "KEST_ASSERT(inst->HasResults() && !inst->HasMultiResults())");
        return NameOf(inst != nullptr ? static_cast<const Value*>(inst->Result()) : nullptr);
    }
    return NameOf(inst->Result());
}

Symbol Module::NameInSlotOf(const Value* value) const {
    if (value != nullptr) {
        // The slot may be another module's: the entry tells. The names' storage is read
        // directly, so that the usual answer, from the slot, needs no frame.
        const uint32_t slot = value->NameSlot();
        // Slot 0 means no slot, so slots count from 1: slot 3 is read from index 2. The length
        // check matters because a slot given by a larger module can lie past the end here.
        if (slot != 0 && slot <= names_.Length()) {
            const NamedValue& named = names_.begin()[slot - 1];
            if (named.value == value) {
                return named.name;
            }
        }
    }
    return OtherNameOf(value);
}

Symbol Module::OtherNameOf(const Value* value) const {
    // Names rarely live outside the slots: most unnamed values are answered without hashing.
    if (other_names_.IsEmpty()) {
        return Symbol{};
    }
    if (auto name = other_names_.Get(value)) {
        return *name;
    }
    return Symbol{};
}

void Module::SetName(Instruction* inst, std::string_view name) {
    if (inst == nullptr || !inst->HasResults() || inst->HasMultiResults()) {
        ::kest::ice_detail::AssertionFailed(
            __FILE__, __LINE__, "KEST_ASSERT(inst->HasResults() && !inst->HasMultiResults())");
    }
    SetName(inst != nullptr ? inst->Result() : nullptr, name);
}

void Module::SetName(Value* value, std::string_view name) {
    KEST_ASSERT(!name.empty());
    SetName(value, symbol_table.Register(name));
}

void Module::SetName(Value* value, Symbol name) {
    KEST_ASSERT(name.IsValid());
    if (value != nullptr) {
        const uint32_t slot = value->NameSlot();
        if (slot != 0 && slot <= names_.Length()) {
            NamedValue& named = names_.begin()[slot - 1];
            if (named.value == value) {
                // Renaming overwrites the entry, so the value keeps its slot.
                named.name = name;
                return;
            }
        }
        // A slot that another module gave is left alone, so that the value's name there can still
        // be found. The bound keeps the highest slot given at kNameSlotMask.
        if (slot == 0 && names_.Length() < Value::kNameSlotMask) {
            names_.Push(NamedValue{value, name});
            // Taken after the push, when the length is the new entry's index plus one: the first
            // value named gets slot 1.
            value->SetNameSlot(static_cast<uint32_t>(names_.Length()));
            return;
        }
    }
    other_names_.Replace(value, name);
}

}  // namespace kest::core::ir
