// ValuesBuiltWhole: the zero values, constant copies and whole stores of an IR module's
// instructions, which drivers build element by element, counted against the module's budgets.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_PRINTER_VALUES_BUILT_WHOLE_H_
#define SRC_KEST_LANG_SPIRV_WRITER_PRINTER_VALUES_BUILT_WHOLE_H_

#include <cstdint>
#include <optional>
#include <string>

#include "kest/lang/core/unfolding_limits.h"
#include "kest/lang/spirv/writer/printer/instruction_kind.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/vector.h"

namespace kest::core::constant {
class Value;
}  // namespace kest::core::constant

namespace kest::core::ir {
class Block;
class Instruction;
class Module;
class Store;
class Value;
class Var;
}  // namespace kest::core::ir

namespace kest::core::type {
class Type;
}  // namespace kest::core::type

namespace kest::spirv::writer {

/// Each variable without an initializer, but in workgroup memory, which drivers zero in loops, is
/// given the zero value of its type. Each use of a constant array or structure, as an operand or
/// through `let`s and constructions that only name it, builds it wherever it is: its zeros count
/// against the zero values' budget (kMaxZeroValueElements), the rest of its copy against the
/// constant copies' (kMaxConstantCopyElements). The other arrays and structures stored whole, in
/// a function variable's initializer or by a store, count against the stored values' budget
/// (kMaxStoredValueElements). Each budget is that of the module's instructions and of the parts
/// of the types (and, for the copies, of the constants) that it counts.
///
/// The instructions are noted one by one, each once, in any order: whether the values noted pass
/// a budget does not depend on it, so the printer notes them as it prints them. Which value the
/// refusal names does, and is the one at which the count passes in the module's order, which
/// Refusal() finds with a walk of its own when there is a refusal to give.
class ValuesBuiltWhole {
  public:
    /// An empty count for `module`, whose constant arrays and structures it finds among the
    /// module's few distinct constants.
    ValuesBuiltWhole(const core::ir::Module& module, const InstructionKinds& kinds);
    ~ValuesBuiltWhole();

    ValuesBuiltWhole(const ValuesBuiltWhole&) = delete;
    ValuesBuiltWhole& operator=(const ValuesBuiltWhole&) = delete;

    /// Whether each operand of each instruction is to be noted, with NoteOperands: the module
    /// has constant arrays or structures. Most modules have none, and their operands need no
    /// look.
    bool WatchesOperands() const { return !constants_.IsEmpty(); }

    /// Notes a variable: its zero value, and its initializer as a store.
    void NoteVar(const core::ir::Var* var);
    /// Notes the value that `store` stores.
    void NoteStore(const core::ir::Store* store);
    /// Notes the uses of constant arrays and structures among the operands of `instruction`.
    void NoteOperands(const core::ir::Instruction* instruction);
    /// Notes whatever of the above applies to `instruction`.
    void Note(const core::ir::Instruction* instruction);
    /// Notes each instruction of `block` and of the blocks of its control instructions, in the
    /// module's order: each block's own instructions, then the blocks of its control
    /// instructions.
    void NoteBlocks(core::ir::Block* block);

    /// The refusal of the values noted, past any of the budgets, or none. Given a refusal, it
    /// names the value at which the count passes in the module's order, whatever the order of
    /// the notes.
    std::optional<std::string> Refusal() const;

  private:
    /// The refusal at the value at which the count passes in the order of the notes.
    std::optional<std::string> RefusalInNoteOrder() const;

    /// A constant array or structure, with whether it holds zeros and whether it copies anything
    /// besides.
    struct Constant {
        const core::constant::Value* value = nullptr;
        bool zeros = false;
        bool copies = false;
    };
    /// A zero value of `type` (with no `value`), or a use of the constant `value` of `type`.
    struct Use {
        const core::type::Type* type = nullptr;
        const core::constant::Value* value = nullptr;
    };

    /// Whether `instruction` only names its one operand: a `let`, or a construction of a value
    /// of the operand's own type.
    bool OnlyNames(const core::ir::Instruction* instruction) const;
    /// Notes the use of `constant` by `user`; or, where `user` only names it, the uses of its
    /// result in turn.
    void NoteUse(const core::ir::Instruction* user, const Constant& constant);
    /// Notes `value` stored whole, unless it only names a constant.
    void NoteStoredValue(const core::ir::Value* value);

    const core::ir::Module& module_;
    const InstructionKinds& kinds_;
    Hashmap<const core::ir::Value*, Constant, 4> constants_;
    Vector<Use, 8> uses_;
    core::TypeParts zero_parts_;
    core::TypeParts copy_parts_;
    core::ConstantParts constant_parts_;
    /// The results that only name a constant, whose uses are still to be noted.
    Vector<const core::ir::Value*, 4> naming_;
    /// The types of the arrays and structures stored whole that are not constants.
    Vector<const core::type::Type*, 8> stored_;
    core::TypeParts stored_parts_;
    /// Whether a value only names a constant, through the instructions that only name their
    /// operand: known for each value of a chain once it is walked, so that stores along one long
    /// chain walk it once.
    Hashmap<const core::ir::Value*, bool, 8> names_constant_;
    Vector<const core::ir::Value*, 8> chain_;
};

}  // namespace kest::spirv::writer

#endif  // SRC_KEST_LANG_SPIRV_WRITER_PRINTER_VALUES_BUILT_WHOLE_H_
