// ir::StoreVectorElement: writes one element of a vector through a pointer to the vector.

#ifndef SRC_KEST_LANG_CORE_IR_STORE_VECTOR_ELEMENT_H_
#define SRC_KEST_LANG_CORE_IR_STORE_VECTOR_ELEMENT_H_

#include <string>

#include "kest/lang/core/ir/operand_instruction.h"

namespace kest::core::ir {

/// Operand 0 is the pointer to the vector, operand 1 the element index, operand 2 the value.
class StoreVectorElement final : public Castable<StoreVectorElement, OperandInstruction<3, 0>> {
  public:
    KEST_CLASS_RECORD(kest::core::ir::StoreVectorElement);

    static constexpr size_t kToOperandOffset = 0;
    static constexpr size_t kIndexOperandOffset = 1;
    static constexpr size_t kValueOperandOffset = 2;

    StoreVectorElement(ir::Value* to, ir::Value* index, ir::Value* value);
    ~StoreVectorElement() = default;

    std::string FriendlyName() const { return "store_vector_element"; }
    StoreVectorElement* Clone(CloneContext& ctx);

    ir::Value* To() const { return OperandAt(kToOperandOffset); }
    ir::Value* Index() const { return OperandAt(kIndexOperandOffset); }
    ir::Value* Value() const { return OperandAt(kValueOperandOffset); }
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_STORE_VECTOR_ELEMENT_H_
