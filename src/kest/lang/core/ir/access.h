// ir::Access: the address or value of an element of a composite, through a chain of indices.

#ifndef SRC_KEST_LANG_CORE_IR_ACCESS_H_
#define SRC_KEST_LANG_CORE_IR_ACCESS_H_

#include <string>

#include "kest/lang/core/ir/operand_instruction.h"

namespace kest::core::ir {

/// Operand 0 is the object, the indices follow.
class Access final : public Castable<Access, OperandInstruction<3, 1>> {
  public:
    KEST_CLASS_RECORD(kest::core::ir::Access);

    static constexpr size_t kObjectOperandOffset = 0;
    static constexpr size_t kIndicesOperandOffset = 1;

    Access(ResultArg result, Value* object, VectorRef<Value*> indices);
    ~Access() = default;

    std::string FriendlyName() const { return "access"; }
    Access* Clone(CloneContext& ctx);

    Value* Object() const { return OperandAt(kObjectOperandOffset); }
    Slice<Value* const> Indices() const { return OperandsFrom(kIndicesOperandOffset); }
    /// Extends the chain by one index.
    void AddIndex(Value* index) { AddOperand(OperandCount(), index); }
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_ACCESS_H_
