// ir::InstructionResult: a value produced by an instruction.

#ifndef SRC_KEST_LANG_CORE_IR_INSTRUCTION_RESULT_H_
#define SRC_KEST_LANG_CORE_IR_INSTRUCTION_RESULT_H_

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
    ~InstructionResult();

    void Destroy();
    InstructionResult* Clone(CloneContext& ctx);

    /// The instruction whose result this is; null before it is attached and after that
    /// instruction is destroyed.
    Instruction* Source() const { return source_; }
    void SetSource(Instruction* source) { source_ = source; }

  private:
    Instruction* source_ = nullptr;
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_INSTRUCTION_RESULT_H_
