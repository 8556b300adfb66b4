// ir::InstructionResult: a value produced by an instruction.

#ifndef SRC_KEST_LANG_CORE_IR_INSTRUCTION_RESULT_H_
#define SRC_KEST_LANG_CORE_IR_INSTRUCTION_RESULT_H_

#include <cstddef>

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
class ResultArg {
  public:
    ResultArg(InstructionResult* result) : result_(result) {}  // NOLINT(runtime/explicit)
    ResultArg(std::nullptr_t) {}                               // NOLINT(runtime/explicit)

    /// A result of `type` for the instruction to make in place.
    static ResultArg InPlace(const core::type::Type* type) {
        ResultArg arg(nullptr);
        arg.type_ = type;
        arg.in_place_ = true;
        return arg;
    }

    /// True when there is no result at all.
    bool IsNull() const { return !in_place_ && result_ == nullptr; }
    bool IsInPlace() const { return in_place_; }
    /// The result made already; null for one made in place.
    InstructionResult* Made() const { return result_; }
    /// The type of the result; null when there is none.
    const core::type::Type* Type() const {
        return in_place_ ? type_ : (result_ != nullptr ? result_->Type() : nullptr);
    }

  private:
    InstructionResult* result_ = nullptr;
    const core::type::Type* type_ = nullptr;
    bool in_place_ = false;
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_INSTRUCTION_RESULT_H_
