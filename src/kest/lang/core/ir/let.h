// ir::Let: binds a value to a name.

#ifndef SRC_KEST_LANG_CORE_IR_LET_H_
#define SRC_KEST_LANG_CORE_IR_LET_H_

#include <string>

#include "kest/lang/core/ir/operand_instruction.h"

namespace kest::core::ir {

/// Operand 0 is the value bound; the result has its type.
class Let final : public Castable<Let, OperandInstruction<1, 1>> {
  public:
    KEST_CLASS_RECORD(kest::core::ir::Let);

    static constexpr size_t kValueOperandOffset = 0;

    Let(ResultArg result, ir::Value* value);
    ~Let() = default;

    std::string FriendlyName() const { return "let"; }
    Let* Clone(CloneContext& ctx);

    ir::Value* Value() const { return OperandAt(kValueOperandOffset); }
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_LET_H_
