// ir::Instruction: the base of every IR instruction, with its links into a block.

#ifndef SRC_KEST_LANG_CORE_IR_INSTRUCTION_H_
#define SRC_KEST_LANG_CORE_IR_INSTRUCTION_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>

#include "kest/lang/core/ir/list_view.h"
#include "kest/lang/core/ir/near_link.h"
#include "kest/utils/casting/castable.h"
#include "kest/utils/containers/vector.h"

namespace kest::core::intrinsic {
struct DialectTable;
}  // namespace kest::core::intrinsic

namespace kest::core::ir {

class Block;
class CloneContext;
class ControlInstruction;
class Instruction;
class InstructionResult;
class Value;

/// An instruction's operands, the hints of their uses and its results, as one call reads them: a
/// walk over every instruction (the validator's) asks for all three at once.
struct InstructionLists {
    ListView<Value*> operands;
    /// The use hint of each operand (see Instruction::UseHint).
    const uint32_t* use_hints = nullptr;
    ListView<InstructionResult*> results;
};

/// What an instruction class does where a virtual function would serve: one constant per class,
/// found through the class record (see ClassInfo::ops), so that instructions need no virtual
/// table. Instruction makes it for every class; the family roots (ControlInstruction,
/// Terminator, Call, BuiltinCall) fill in the entries of their families. The entries a class has
/// no use for are null.
struct InstructionClassOps {
    void (*set_operand)(Instruction& inst, size_t index, Value* value);
    ListView<Value*> (*operands)(const Instruction& inst);
    ListView<InstructionResult*> (*results)(const Instruction& inst);
    void (*destroy)(Instruction& inst);
    std::string (*friendly_name)(const Instruction& inst);
    Instruction* (*clone)(Instruction& inst, CloneContext& ctx);
    void (*set_use_hint)(Instruction& inst, size_t index, uint32_t position);
    uint32_t (*use_hint)(const Instruction& inst, size_t index);
    InstructionLists (*lists)(const Instruction& inst);
    /// For a value whose uses all move at once (Value::ReplaceAllUsesWith): when operand
    /// `index` holds `from`, makes it `to` and records that use in `to`'s list only; `from`'s
    /// list is the caller's to empty. Returns whether the slot held `from`.
    bool (*move_use)(Instruction& inst, size_t index, const Value* from, Value* to);
    /// ControlInstruction::ForeachBlock.
    void (*foreach_block)(const Instruction& inst, const std::function<void(Block*)>& fn);
    /// Terminator::Args and Call::Args, where the class has its own.
    Slice<Value* const> (*args)(const Instruction& inst);
    /// BuiltinCall::FuncNumber and BuiltinCall::TableData.
    size_t (*func_number)(const Instruction& inst);
    const core::intrinsic::DialectTable& (*table_data)(const Instruction& inst);
};

namespace instruction_detail {

/// True when the member function `kMember` that class T finds is not ROOT's own, the one that
/// calls the object's through the record.
template <typename ROOT, auto kMember>
constexpr bool kNotRoot = !std::is_same_v<typename MemberClassOf<decltype(kMember)>::Type, ROOT>;

}  // namespace instruction_detail

/// The base of every instruction. Instructions are made in the instruction arena of a module and
/// never freed on their own: Destroy unlinks and marks them.
class Instruction : public Castable<Instruction> {
    // First, so that the flags fill the four bytes after the class record.
    uint32_t flags_ = 0;

  public:
    KEST_CLASS_RECORD(kest::core::ir::Instruction);

    /// The bits of the flags.
    enum Flag : uint32_t {
        kDead = 1u << 0,
        /// Loads, stores, calls and control instructions: they keep their order.
        kSequenced = 1u << 1,
        /// The result list holds one result in place (see OperandInstruction).
        kOneResult = 1u << 2,
        /// The result list lives in a heap array.
        kHeapResults = 1u << 3,
        /// The operands live in a heap block (see OperandInstruction).
        kHeapOperands = 1u << 4,
        /// The instruction made a result in its own room (see OperandInstruction).
        kResultInPlace = 1u << 24,
    };

  protected:
    /// The entries of InstructionClassOps shared by every class T.
    template <typename T>
    static constexpr InstructionClassOps CommonOps() {
        if constexpr (std::is_same_v<T, Instruction>) {
            return {};
        } else {
            InstructionClassOps ops{};
            ops.set_operand = [](Instruction& inst, size_t index, Value* value) {
                static_cast<T&>(inst).T::SetOperand(index, value);
            };
            ops.operands = [](const Instruction& inst) {
                return static_cast<const T&>(inst).T::Operands();
            };
            ops.results = [](const Instruction& inst) {
                return static_cast<const T&>(inst).T::Results();
            };
            ops.destroy = [](Instruction& inst) { static_cast<T&>(inst).T::DestroyOwn(); };
            if constexpr (instruction_detail::kNotRoot<Instruction, &T::FriendlyName>) {
                ops.friendly_name = [](const Instruction& inst) {
                    return static_cast<const T&>(inst).T::FriendlyName();
                };
            }
            if constexpr (instruction_detail::kNotRoot<Instruction, &T::Clone>) {
                ops.clone = [](Instruction& inst, CloneContext& ctx) -> Instruction* {
                    return static_cast<T&>(inst).T::Clone(ctx);
                };
            }
            ops.set_use_hint = [](Instruction& inst, size_t index, uint32_t position) {
                static_cast<T&>(inst).T::SetUseHint(index, position);
            };
            ops.use_hint = [](const Instruction& inst, size_t index) {
                return static_cast<const T&>(inst).T::UseHint(index);
            };
            ops.lists = [](const Instruction& inst) {
                return static_cast<const T&>(inst).T::Lists();
            };
            ops.move_use = [](Instruction& inst, size_t index, const Value* from, Value* to) {
                return static_cast<T&>(inst).T::MoveUse(index, from, to);
            };
            return ops;
        }
    }

    /// CommonOps, with class T's own Args where it has one rather than ROOT's (calls and
    /// terminators).
    template <typename ROOT, typename T>
    static constexpr InstructionClassOps CommonOpsWithArgs() {
        InstructionClassOps ops = CommonOps<T>();
        if constexpr (instruction_detail::kNotRoot<ROOT, &T::Args>) {
            ops.args = [](const Instruction& inst) {
                return static_cast<const T&>(inst).T::Args();
            };
        }
        return ops;
    }

  public:
    /// The operations of instruction class T (see InstructionClassOps).
    template <typename T>
    static constexpr InstructionClassOps kKestClassOps = CommonOps<T>();

    // Each function below calls the instruction's own through its class operations. The kinds
    // declare their own Clone and FriendlyName, and OperandInstruction the operand and result
    // functions, each hiding the one here, so that a call on a known kind is direct.

    /// Replaces operand `index` with `value` (may be null).
    void SetOperand(size_t index, Value* value) { ClassOps().set_operand(*this, index, value); }
    /// The operands in order; an absent operand is null.
    ListView<Value*> Operands() const { return ClassOps().operands(*this); }
    bool HasResults() const { return !Results().IsEmpty(); }
    bool HasMultiResults() const { return Results().Length() > 1; }
    /// The single result; null when there are none or several.
    InstructionResult* Result() const {
        const ListView<InstructionResult*> results = Results();
        return results.Length() == 1 ? results[0] : nullptr;
    }
    ListView<InstructionResult*> Results() const { return ClassOps().results(*this); }
    /// Detaches the instruction from its block and its operands, kills its results, and marks it
    /// dead.
    void Destroy() { ClassOps().destroy(*this); }
    /// The kind's name, as messages and the disassembly write it.
    std::string FriendlyName() const { return ClassOps().friendly_name(*this); }
    /// A copy made in the module of `ctx`, in no block.
    Instruction* Clone(CloneContext& ctx) { return ClassOps().clone(*this, ctx); }

    /// For the values' use lists: where the use of operand `index` sits in its value's list.
    void SetUseHint(size_t index, uint32_t position) {
        ClassOps().set_use_hint(*this, index, position);
    }
    /// The position last recorded for the use of operand `index`; a hint, to be checked.
    uint32_t UseHint(size_t index) const { return ClassOps().use_hint(*this, index); }
    /// The operands, their use hints and the results, in one call.
    InstructionLists Lists() const { return ClassOps().lists(*this); }

    /// The operations of the instruction's class.
    const InstructionClassOps& ClassOps() const {
        return *static_cast<const InstructionClassOps*>(ClassRecord().ops);
    }

    bool Alive() const { return (flags_ & kDead) == 0; }
    bool Sequenced() const { return (flags_ & kSequenced) != 0; }
    /// For the validator only: the number of the last validation whose walk reached the
    /// instruction (see Module::last_validation_mark). The orphan check reads it instead of a set
    /// of every instruction.
    uint8_t ValidatorMark() const { return static_cast<uint8_t>(flags_ >> kMarkShift); }
    void SetValidatorMark(uint8_t mark) {
        flags_ = (flags_ & ~(0xffu << kMarkShift)) | (uint32_t{mark} << kMarkShift);
    }
    ir::Block* Block() const { return block_; }

    /// Links this instruction, which is in no block, right before `before`.
    void InsertBefore(Instruction* before);
    /// Links this instruction, which is in no block, right after `after`.
    void InsertAfter(Instruction* after);
    /// Puts `replacement`, which is in no block, in this instruction's place.
    void ReplaceWith(Instruction* replacement);
    /// Unlinks this instruction from its block.
    void Remove();

    /// The next and previous instructions of the same block; null at the ends and outside any
    /// block. Written by the block. They read as pointers and take four bytes each (see
    /// NearLink).
    NearLink<Instruction> next;
    NearLink<Instruction> prev;

  protected:
    // Inline, so that the kinds' constructors see the flags start empty.
    Instruction() = default;
    /// Not virtual, and so not public: the instruction arena destroys each instruction as its own
    /// class, through its class record.
    ~Instruction() = default;

    /// What Destroy does for every instruction: unlinks it, kills its results and marks it dead.
    /// The classes that do more declare their own, which call their base's.
    void DestroyOwn() { DestroyOwn(Results()); }
    /// As DestroyOwn, given the instruction's results, which a kind reads without a call
    /// through its class operations.
    void DestroyOwn(ListView<InstructionResult*> results);

    void SetFlag(Flag flag) { flags_ |= flag; }
    uint32_t Flags() const { return flags_; }
    uint32_t& MutableFlags() { return flags_; }

    /// Three bits of the flags that count an operand instruction's operands while they are
    /// inline (see OperandInstruction), where a member would take four bytes.
    static constexpr uint32_t kInlineOperandCountShift = 5;
    static constexpr uint32_t kInlineOperandCountMask = 7u << kInlineOperandCountShift;
    static constexpr uint32_t kMostInlineOperands = 7;

    /// Eight bits of the flags that a kind keeps a small field of its own in (a binary
    /// instruction's operation), where a member would grow the object by a padded word.
    uint8_t KindBits() const { return static_cast<uint8_t>(flags_ >> kKindShift); }
    void SetKindBits(uint8_t bits) {
        flags_ = (flags_ & ~(0xffu << kKindShift)) | (uint32_t{bits} << kKindShift);
    }

  private:
    static constexpr uint32_t kMarkShift = 8;
    static constexpr uint32_t kKindShift = 16;
    static_assert(kKindShift + 8 <= 24, "the kind bits stay below kResultInPlace");

  private:
    friend class ir::Block;

    NearLink<ir::Block> block_;
};

static_assert(sizeof(Instruction) == 20, "an instruction's header is five words");

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_INSTRUCTION_H_
