// ir::Store: writes a value through a pointer.

#ifndef SRC_KEST_LANG_CORE_IR_STORE_H_
#define SRC_KEST_LANG_CORE_IR_STORE_H_

#include <string>

#include "kest/lang/core/ir/operand_instruction.h"

namespace kest::core::ir {

/// Operand 0 is the pointer stored through, operand 1 the value stored.
class Store final : public Castable<Store, OperandInstruction<2, 0>> {
  public:
    KEST_CLASS_RECORD(kest::core::ir::Store);

    static constexpr size_t kToOperandOffset = 0;
    static constexpr size_t kFromOperandOffset = 1;

    Store(Value* to, Value* from);
    ~Store() = default;

    std::string FriendlyName() const { return "store"; }
    Store* Clone(CloneContext& ctx);

    Value* To() const { return OperandAt(kToOperandOffset); }
    Value* From() const { return OperandAt(kFromOperandOffset); }
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_STORE_H_
