// ir::Binary: construction, copying and the names of the operations.

#include "kest/lang/core/ir/binary.h"

#include "kest/lang/core/ir/clone_context.h"
#include "kest/lang/core/ir/module.h"

namespace kest::core::ir {

Binary::Binary(InstructionResult* result, enum Operation op, Value* lhs, Value* rhs)
    : operation_(op) {
    AddOperand(kLhsOperandOffset, lhs);
    AddOperand(kRhsOperandOffset, rhs);
    AddResult(result);
}

Binary::~Binary() = default;

Binary* Binary::Clone(CloneContext& ctx) {
    auto* new_result = ctx.Clone(Result());
    return ctx.ir.instruction_arena.Create<Binary>(new_result, operation_, ctx.Remap(LHS()),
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
