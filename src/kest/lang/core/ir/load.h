// ir::Load: reads the value a pointer points to.

#ifndef SRC_KEST_LANG_CORE_IR_LOAD_H_
#define SRC_KEST_LANG_CORE_IR_LOAD_H_

#include <string>

#include "kest/lang/core/ir/operand_instruction.h"

namespace kest::core::ir {

/// Operand 0 is the pointer loaded from; the result has the pointee type.
class Load final : public Castable<Load, OperandInstruction<1, 1>> {
  public:
    KEST_CLASS_RECORD(kest::core::ir::Load);

    static constexpr size_t kFromOperandOffset = 0;

    Load(ResultArg result, Value* from);
    ~Load() = default;

    std::string FriendlyName() const { return "load"; }
    Load* Clone(CloneContext& ctx);

    Value* From() const { return OperandAt(kFromOperandOffset); }
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_LOAD_H_
