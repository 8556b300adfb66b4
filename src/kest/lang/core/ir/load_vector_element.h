// ir::LoadVectorElement: reads one element of a vector through a pointer to the vector.

#ifndef SRC_KEST_LANG_CORE_IR_LOAD_VECTOR_ELEMENT_H_
#define SRC_KEST_LANG_CORE_IR_LOAD_VECTOR_ELEMENT_H_

#include <string>

#include "kest/lang/core/ir/operand_instruction.h"

namespace kest::core::ir {

/// Operand 0 is the pointer to the vector, operand 1 the element index.
class LoadVectorElement final : public Castable<LoadVectorElement, OperandInstruction<2, 1>> {
  public:
    KEST_CLASS_RECORD(kest::core::ir::LoadVectorElement);

    static constexpr size_t kFromOperandOffset = 0;
    static constexpr size_t kIndexOperandOffset = 1;

    LoadVectorElement(ResultArg result, Value* from, Value* index);
    ~LoadVectorElement() = default;

    std::string FriendlyName() const { return "load_vector_element"; }
    LoadVectorElement* Clone(CloneContext& ctx);

    Value* From() const { return OperandAt(kFromOperandOffset); }
    Value* Index() const { return OperandAt(kIndexOperandOffset); }
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_LOAD_VECTOR_ELEMENT_H_
