// ir::Binary: construction, copying and the names of the operations.

#include "kest/lang/core/ir/binary.h"

#include <algorithm>
#include <cstdint>

#include "kest/lang/core/ir/clone_context.h"
#include "kest/lang/core/ir/module.h"

namespace kest::core::ir {

Binary::Binary(ResultArg result, enum Operation op, Value* lhs, Value* rhs) {
    // The operation lives in the kind bits of the flags. They hold every operation; a value
    // past them all is kept as the largest one they hold, so that it stays no operation.
    static_assert(static_cast<uint32_t>(Operation::kShiftRight) < UINT8_MAX);
    SetKindBits(static_cast<uint8_t>(std::min<uint32_t>(static_cast<uint32_t>(op), UINT8_MAX)));
    static_assert(kLhsOperandOffset == 0 && kRhsOperandOffset == 1);
    AddFirstOperands(lhs, rhs);
    AddResult(result);
}

Binary* Binary::Clone(CloneContext& ctx) {
    auto* new_result = ctx.Clone(Result());
    return ctx.ir.instruction_arena.Create<Binary>(new_result, Operation(), ctx.Remap(LHS()),
                                                   ctx.Remap(RHS()));
}

const char* ToString(enum Binary::Operation op) {
    switch (op) {
        case Binary::Operation::kAdd:
            return "add";
        case Binary::Operation::kSubtract:
            return "subtract";
        case Binary::Operation::kMultiply:
            return "multiply";
        case Binary::Operation::kDivide:
            return "divide";
        case Binary::Operation::kModulo:
            return "modulo";
        case Binary::Operation::kAnd:
            return "and";
        case Binary::Operation::kOr:
            return "or";
        case Binary::Operation::kXor:
            return "xor";
        case Binary::Operation::kEqual:
            return "equal";
        case Binary::Operation::kNotEqual:
            return "not equal";
        case Binary::Operation::kLessThan:
            return "less than";
        case Binary::Operation::kGreaterThan:
            return "greater than";
        case Binary::Operation::kLessThanEqual:
            return "less than equal";
        case Binary::Operation::kGreaterThanEqual:
            return "greater than equal";
        case Binary::Operation::kShiftLeft:
            return "shift left";
        case Binary::Operation::kShiftRight:
            return "shift right";
    }
    return "<unknown>";
}

}  // namespace kest::core::ir
