// ir::InstructionResult: a value produced by an instruction.

#ifndef SRC_KEST_LANG_CORE_IR_INSTRUCTION_RESULT_H_
#define SRC_KEST_LANG_CORE_IR_INSTRUCTION_RESULT_H_

#include <cstddef>
#include <cstdint>

#include "kest/lang/core/ir/value.h"
#include "kest/utils/ice/ice.h"

namespace kest::core::ir {

/// A result of an instruction, used by other instructions through its use list.
class InstructionResult : public Castable<InstructionResult, Value> {
  public:
    KEST_CLASS_RECORD(kest::core::ir::InstructionResult);

    explicit InstructionResult(const core::type::Type* type) : Base(type) {
        KEST_ASSERT(type != nullptr);
    }
    ~InstructionResult() = default;

    /// Inline, as instructions destroy their results with themselves.
    void Destroy() {
        KEST_ASSERT(source_ == nullptr);
        MarkDead();
    }
    InstructionResult* Clone(CloneContext& ctx);

    /// The instruction whose result this is; null before it is attached and after that
    /// instruction is destroyed.
    Instruction* Source() const { return source_; }
    void SetSource(Instruction* source) { source_ = source; }

  private:
    Instruction* source_ = nullptr;
};

/// The result an instruction is made with: one made already (or none), or the type of one that
/// the instruction makes in room of its own (see OperandInstruction), which the builder asks for
/// so that the common single result is no object of its own.
///
/// One word, so that it is passed in a register: the address of the result made already, or the
/// address of the type with the low bit set (types, like results, are aligned to more than a
/// byte).
class ResultArg {
  public:
    ResultArg(InstructionResult* result)  // NOLINT(runtime/explicit)
        : word_(reinterpret_cast<uintptr_t>(result)) {}
    ResultArg(std::nullptr_t) {}  // NOLINT(runtime/explicit)

    /// A result of `type` for the instruction to make in place.
    static ResultArg InPlace(const core::type::Type* type) {
        ResultArg arg(nullptr);
        arg.word_ = reinterpret_cast<uintptr_t>(type) | kInPlace;
        return arg;
    }

    /// True when there is no result at all.
    bool IsNull() const { return word_ == 0; }
    bool IsInPlace() const { return (word_ & kInPlace) != 0; }
    /// The result made already; null for one made in place.
    InstructionResult* Made() const {
        return IsInPlace() ? nullptr : reinterpret_cast<InstructionResult*>(word_);
    }
    /// The type of the result; null when there is none.
    const core::type::Type* Type() const {
        if (IsInPlace()) {
            return reinterpret_cast<const core::type::Type*>(word_ & ~kInPlace);
        }
        const InstructionResult* made = Made();
        return made != nullptr ? made->Type() : nullptr;
    }

  private:
    static constexpr uintptr_t kInPlace = 1;

    uintptr_t word_ = 0;
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_INSTRUCTION_RESULT_H_
