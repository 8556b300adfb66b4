// ir::Binary: an arithmetic, bitwise, comparison or shift operation on two values.

#ifndef SRC_KEST_LANG_CORE_IR_BINARY_H_
#define SRC_KEST_LANG_CORE_IR_BINARY_H_

#include <cstdint>
#include <string>

#include "kest/lang/core/ir/operand_instruction.h"

namespace kest::core::ir {

/// Operand 0 is the left-hand side, operand 1 the right-hand side.
class Binary final : public Castable<Binary, OperandInstruction<2, 1>> {
  public:
    KEST_CLASS_RECORD(kest::core::ir::Binary);

    /// The IR's own operations, numbered independently of the syntax tree's.
    enum class Operation : uint32_t {
        kAdd,
        kSubtract,
        kMultiply,
        kDivide,
        kModulo,
        kAnd,
        kOr,
        kXor,
        kEqual,
        kNotEqual,
        kLessThan,
        kGreaterThan,
        kLessThanEqual,
        kGreaterThanEqual,
        kShiftLeft,
        kShiftRight,
    };

    static constexpr size_t kLhsOperandOffset = 0;
    static constexpr size_t kRhsOperandOffset = 1;

    Binary(ResultArg result, enum Operation op, Value* lhs, Value* rhs);
    ~Binary() = default;

    std::string FriendlyName() const { return "binary"; }
    Binary* Clone(CloneContext& ctx);

    enum Operation Operation() const { return static_cast<enum Operation>(KindBits()); }
    Value* LHS() const { return OperandAt(kLhsOperandOffset); }
    Value* RHS() const { return OperandAt(kRhsOperandOffset); }
};

/// The operation's name ("not equal"); "<unknown>" for any other value.
const char* ToString(enum Binary::Operation op);

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_BINARY_H_
