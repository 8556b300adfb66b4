// ir::Swizzle: picks and repeats components of a vector.

#ifndef SRC_KEST_LANG_CORE_IR_SWIZZLE_H_
#define SRC_KEST_LANG_CORE_IR_SWIZZLE_H_

#include <cstdint>
#include <string>

#include "kest/lang/core/ir/operand_instruction.h"

namespace kest::core::ir {

/// Operand 0 is the vector; the indices (each below 4) pick its components.
class Swizzle final : public Castable<Swizzle, OperandInstruction<1, 1>> {
  public:
    KEST_CLASS_RECORD(kest::core::ir::Swizzle);

    static constexpr size_t kObjectOperandOffset = 0;

    Swizzle(ResultArg result, Value* object, VectorRef<uint32_t> indices);
    ~Swizzle() = default;

    std::string FriendlyName() const { return "swizzle"; }
    Swizzle* Clone(CloneContext& ctx);

    Value* Object() const { return OperandAt(kObjectOperandOffset); }
    VectorRef<uint32_t> Indices() const { return indices_; }

  private:
    Vector<uint32_t, 4> indices_;
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_SWIZZLE_H_
