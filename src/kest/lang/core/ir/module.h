// ir::Module: the owner of one program's IR: arenas, types and constants, names and functions.

#ifndef SRC_KEST_LANG_CORE_IR_MODULE_H_
#define SRC_KEST_LANG_CORE_IR_MODULE_H_

#include <memory>
#include <string_view>

#include "kest/lang/core/constant/manager.h"
#include "kest/lang/core/ir/block.h"
#include "kest/lang/core/ir/instruction.h"
#include "kest/lang/core/ir/instruction_arena.h"
#include "kest/lang/core/ir/value.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/memory/block_allocator.h"
#include "kest/utils/symbol/generation_id.h"
#include "kest/utils/symbol/symbol.h"
#include "kest/utils/symbol/symbol_table.h"

namespace kest::core::constant {
class Value;
}  // namespace kest::core::constant

namespace kest::core::ir {

class Constant;
class Function;

/// One shader program as IR. Every value, instruction and block of the module lives in one of
/// its three arenas until the module is destroyed; the module is moved, never copied.
class Module {
  public:
    Module();
    Module(Module&& other);
    Module& operator=(Module&& other);
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    ~Module();

    /// The name of the instruction's single result.
    Symbol NameOf(const Instruction* inst) const;
    /// The name of `value`, or the invalid symbol. The writers ask it of every value they print
    /// and most have none: those are answered inline, by their empty slot and an empty map.
    [[gnu::always_inline]] Symbol NameOf(const Value* value) const {
        if (value != nullptr && value->NameSlot() == 0 && other_names_.IsEmpty()) {
            return Symbol{};
        }
        return NameInSlotOf(value);
    }
    /// Names the instruction's single result.
    void SetName(Instruction* inst, std::string_view name);
    /// Names `value`, replacing an earlier name. Names are not made unique.
    void SetName(Value* value, std::string_view name);
    void SetName(Value* value, Symbol name);

  private:
    /// NameOf for a value that may be named.
    Symbol NameInSlotOf(const Value* value) const;
    /// NameInSlotOf for a value whose slot does not hold its name.
    [[gnu::noinline]] Symbol OtherNameOf(const Value* value) const;

    /// A name and the value it names, in the slot that the value records (see Value::NameSlot).
    struct NamedValue {
        const Value* value = nullptr;
        Symbol name;
    };

    GenerationID generation_id_;
    /// The names in the order they were first given; a value's slot is its index plus one.
    Vector<NamedValue, 0> names_;
    /// The names of values whose slot is taken by another module's name, or that have run out
    /// of slots.
    Hashmap<const Value*, Symbol, 0> other_names_;

  public:
    /// Every block and multi-in block.
    BlockAllocator<Block> block_arena;
    /// The constant values, and in them the module's types (`constant_manager.types`).
    core::constant::Manager constant_manager;
    /// Every instruction, in creation order, destroyed ones included, and the notes of those of
    /// the classes that transforms look for.
    InstructionArena instruction_arena;
    /// Every value: constants, results, functions and parameters.
    BlockAllocator<Value> value_arena;
    /// The functions in creation order.
    Vector<Function*, 8> functions;
    /// The module-scope declarations.
    Block* root_block = nullptr;
    SymbolTable symbol_table;
    /// The one ir::Constant of each constant value.
    Hashmap<const core::constant::Value*, Constant*, 0> constant_cache;
    /// The disassembly that the validator's diagnostics point into; null until it makes one.
    std::unique_ptr<Source::File> disassembly;

    /// For the validator: the number of the last validation (1 to 255; 0 before the first).
    /// Each validation marks the instructions it reaches with its own number.
    uint8_t last_validation_mark = 0;

    /// The module's types.
    core::type::Manager& Types() { return constant_manager.types; }
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_MODULE_H_
