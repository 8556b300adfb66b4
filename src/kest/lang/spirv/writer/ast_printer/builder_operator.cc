// Builder: unary, bitcast and binary expressions.

#include "kest/lang/spirv/writer/ast_printer/builder.h"

#include <optional>
#include <utility>

#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/numeric_scalar.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/spirv/writer/conversions_and_products.h"
#include "kest/lang/wgsl/ast/binary_expression.h"
#include "kest/lang/wgsl/ast/bitcast_expression.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"

namespace kest::spirv::writer {
namespace {

using core::type::Type;

}  // namespace

// --- Unary, bitcast and binary expressions -------------------------------------------------------

uint32_t Builder::GenerateUnaryOpExpression(const ast::UnaryOpExpression* expr) {
    // The result id is drawn before the operand is generated, so it is the lower of the two: `-x`
    // becomes `%21 = OpFNegate %3 %22`. Moving this call renumbers the modules that the tests
    // compare literally.
    const uint32_t result_id = NextId();
    uint32_t op = 0;
    switch (expr->op) {
        case core::UnaryOp::kComplement:
            op = OpNot;
            break;
        case core::UnaryOp::kNegation:
            // SPIR-V negates floats and integers with different instructions. The type is that of
            // the whole expression, which serves for scalars and vectors alike.
            op = builder_.TypeOf(expr)->IsFloatScalarOrVector() ? OpFNegate : OpSNegate;
            break;
        case core::UnaryOp::kNot:
            op = OpLogicalNot;
            break;
        // No instruction is emitted, so the id drawn above stays unused and leaves a gap in the
        // numbering. Ids need only be unique and below the bound, so a gap is valid.
        case core::UnaryOp::kAddressOf:
        case core::UnaryOp::kIndirection:
            // A pointer and the reference it denotes are one id.
            return GenerateExpression(expr->expr);
    }
    // An id of 0 means failure throughout these methods. It must be passed on at once, because
    // SPIR-V has no id 0 and an instruction that used it would be invalid.
    const uint32_t value_id = GenerateExpression(expr->expr);
    if (value_id == 0) {
        return 0;
    }
    const uint32_t type_id = GenerateType(builder_.TypeOf(expr));
    if (type_id == 0) {
        return 0;
    }
    if (!push_function_instruction(op, {type_id, result_id, value_id})) {
        return 0;
    }
    return result_id;
}

uint32_t Builder::GenerateBitcastExpression(const ast::BitcastExpression* expr) {
    // As in the unary case, the result id comes before that of the operand. The type is generated
    // in between, so a type that cannot be written stops the method before the operand emits any
    // code.
    const uint32_t result_id = NextId();
    const Type* type = builder_.TypeOf(expr);
    const uint32_t type_id = GenerateType(type);
    if (type_id == 0) {
        return 0;
    }
    const uint32_t value_id = GenerateExpression(expr->expr);
    if (value_id == 0) {
        return 0;
    }
    // A cast to the operand's own type is written as a copy, which still gives the expression an
    // id of its own. References are stripped from both sides first, so a variable of type f32 cast
    // to f32 counts as the same type. The types are compared by address, which works only while
    // equal types share one object.
    const uint32_t op =
        type->UnwrapRef() == builder_.TypeOf(expr->expr)->UnwrapRef() ? OpCopyObject : OpBitcast;
    if (!push_function_instruction(op, {type_id, result_id, value_id})) {
        return 0;
    }
    return result_id;
}

uint32_t Builder::GenerateBinaryExpression(const ast::BinaryExpression* expr) {
    // These two must branch off before either operand is generated. The code below emits both
    // operands one after the other in the current block, which would evaluate the right one even
    // where the left has already decided the result.
    if (expr->op == core::BinaryOp::kLogicalAnd || expr->op == core::BinaryOp::kLogicalOr) {
        return GenerateShortCircuitBinaryExpression(expr);
    }
    // The left operand's code is emitted first, which keeps the left-to-right evaluation order of
    // the source when both sides have effects.
    const uint32_t lhs_id = GenerateExpression(expr->lhs);
    if (lhs_id == 0) {
        return 0;
    }
    const uint32_t rhs_id = GenerateExpression(expr->rhs);
    if (rhs_id == 0) {
        return 0;
    }
    return GenerateBinaryOperation(expr->op, lhs_id, builder_.TypeOf(expr->lhs), rhs_id,
                                   builder_.TypeOf(expr->rhs), builder_.TypeOf(expr));
}

namespace {

/// The shape of a float scalar, vector or matrix; nullopt for any other type.
std::optional<OperandShape> FloatShapeOf(const Type* type) {
    if (type->IsFloatScalar()) {
        return OperandShape::kScalar;
    }
    if (type->IsFloatVector()) {
        return OperandShape::kVector;
    }
    if (type->IsFloatMatrix()) {
        return OperandShape::kMatrix;
    }
    return std::nullopt;
}

/// The opcode of `lhs * rhs` for operands of `lhs_type` and `rhs_type`; `swapped` when SPIR-V
/// takes them the other way round. 0 after reporting a pair that no product takes.
uint32_t MultiplyOpcodeOf(const Type* lhs_type, const Type* rhs_type, bool& swapped) {
    // Looking at the left operand is enough for integers: the caller has already turned an integer
    // vector and scalar into two vectors, and OpIMul takes scalars and vectors alike.
    if (lhs_type->IsIntegerScalarOrVector()) {
        return OpIMul;
    }
    const std::optional<OperandShape> lhs_shape = FloatShapeOf(lhs_type);
    const std::optional<OperandShape> rhs_shape = FloatShapeOf(rhs_type);
    // This catches a bool operand, for instance, or a float on the left with an integer on the
    // right, since FloatShapeOf has no shape for either.
    if (!lhs_shape.has_value() || !rhs_shape.has_value()) {
        KEST_ICE << "invalid multiply expression";
        return 0;
    }
    const ProductRow* product = ProductRowOf(*lhs_shape, *rhs_shape);
    if (product == nullptr) {
        // Two scalars or two vectors.
        return OpFMul;
    }
    // The flag is only ever set here and never cleared, so the caller has to pass it in as false.
    // For `2.0 * v` the operands must trade places, because OpVectorTimesScalar takes the vector
    // first.
    if (product->order == ProductOrder::kSwapped) {
        swapped = true;
    }
    return product->opcode;
}

/// The opcode of `lhs op rhs` for operands of `lhs_type` and `rhs_type`, vectors and scalars
/// already matched; `swapped` when SPIR-V takes the operands the other way round. 0 after
/// reporting an operator or operand types that have none.
uint32_t BinaryOpcodeOf(core::BinaryOp binary_op,
                        const Type* lhs_type,
                        const Type* rhs_type,
                        bool& swapped) {
    // The kind is read from the left operand alone; the right type matters only to the multiply
    // case. That relies on the caller having matched the operands beforehand.
    const bool lhs_is_float = lhs_type->IsFloatScalarOrVector();
    const bool lhs_is_unsigned = lhs_type->IsUnsignedIntegerScalarOrVector();
    const bool lhs_is_integer = lhs_type->IsIntegerScalarOrVector();
    const bool lhs_is_bool = lhs_type->IsBoolScalarOrVector();
    // The opcode for float, unsigned and other operands.
    auto by_kind = [&](uint32_t float_op, uint32_t unsigned_op, uint32_t signed_op) {
        // The signed opcode is the fallback: whatever is neither float nor unsigned ends up there
        // without a report. For `%`, f32 gives OpFRem, u32 gives OpUMod and i32 gives OpSRem.
        return lhs_is_float ? float_op : lhs_is_unsigned ? unsigned_op : signed_op;
    };
    // The opcode of & or | for integer and bool operands; 0 after reporting any other.
    auto bitwise_or_logical = [&](uint32_t integer_op, uint32_t bool_op, const char* error) {
        if (lhs_is_integer) {
            return integer_op;
        }
        // SPIR-V's bitwise instructions take integers only, so `&` and `|` on bools need the
        // logical ones. Unlike `&&` and `||`, they have both operands evaluated by now.
        if (lhs_is_bool) {
            return bool_op;
        }
        KEST_ICE << error;
        // The suffix matters: the lambda's return type is deduced, and a plain 0 would be an int
        // that conflicts with the uint32_t of the other returns.
        return 0u;
    };
    // The opcode of == or != for bool, float and integer operands; 0 after reporting any other.
    auto equality = [&](uint32_t bool_op, uint32_t float_op, uint32_t integer_op,
                        const char* error) {
        if (lhs_is_bool) {
            return bool_op;
        }
        if (lhs_is_float) {
            return float_op;
        }
        if (lhs_is_integer) {
            return integer_op;
        }
        KEST_ICE << error;
        return 0u;
    };

    uint32_t op = 0;
    switch (binary_op) {
        case core::BinaryOp::kAnd:
            op = bitwise_or_logical(OpBitwiseAnd, OpLogicalAnd, "invalid and expression");
            break;
        case core::BinaryOp::kOr:
            op = bitwise_or_logical(OpBitwiseOr, OpLogicalOr, "invalid or expression");
            break;
        case core::BinaryOp::kXor:
            op = OpBitwiseXor;
            break;
        case core::BinaryOp::kEqual:
            op = equality(OpLogicalEqual, OpFOrdEqual, OpIEqual, "invalid equal expression");
            break;
        case core::BinaryOp::kNotEqual:
            op = equality(OpLogicalNotEqual, OpFOrdNotEqual, OpINotEqual,
                          "invalid not-equal expression");
            break;
        case core::BinaryOp::kLessThan:
            op = by_kind(OpFOrdLessThan, OpULessThan, OpSLessThan);
            break;
        case core::BinaryOp::kGreaterThan:
            op = by_kind(OpFOrdGreaterThan, OpUGreaterThan, OpSGreaterThan);
            break;
        case core::BinaryOp::kLessThanEqual:
            op = by_kind(OpFOrdLessThanEqual, OpULessThanEqual, OpSLessThanEqual);
            break;
        case core::BinaryOp::kGreaterThanEqual:
            op = by_kind(OpFOrdGreaterThanEqual, OpUGreaterThanEqual, OpSGreaterThanEqual);
            break;
        case core::BinaryOp::kShiftLeft:
            op = OpShiftLeftLogical;
            break;
        case core::BinaryOp::kShiftRight:
            // A signed left operand keeps its sign: -8 >> 1 is -4. An unsigned one is filled with
            // zeros from the top. The shift count's type plays no part.
            op = lhs_type->IsSignedIntegerScalarOrVector() ? OpShiftRightArithmetic
                                                           : OpShiftRightLogical;
            break;
        case core::BinaryOp::kAdd:
            op = lhs_is_float ? OpFAdd : OpIAdd;
            break;
        case core::BinaryOp::kSubtract:
            op = lhs_is_float ? OpFSub : OpISub;
            break;
        case core::BinaryOp::kMultiply:
            op = MultiplyOpcodeOf(lhs_type, rhs_type, swapped);
            break;
        case core::BinaryOp::kDivide:
            op = by_kind(OpFDiv, OpUDiv, OpSDiv);
            break;
        case core::BinaryOp::kModulo:
            // OpSRem and OpFRem take the sign of the left operand, as a truncating division
            // requires: -7 % 3 gives -1, where OpSMod would give 2.
            op = by_kind(OpFRem, OpUMod, OpSRem);
            break;
        default:
            // The short-circuit operators would land here as well, since they have no single
            // opcode. The 0 that op started with then tells the caller to stop.
            KEST_ICE << "unknown binary expression";
            break;
    }
    return op;
}

}  // namespace

uint32_t Builder::GenerateBinaryOperation(core::BinaryOp binary_op,
                                          uint32_t lhs_id,
                                          const Type* lhs_operand_type,
                                          uint32_t rhs_id,
                                          const Type* rhs_operand_type,
                                          const Type* result_type) {
    // Drawn before any splat, so the result of `v + 1.0` has a lower id than the vector built for
    // its right side. When the matrix path below is taken, this id goes unused.
    const uint32_t result_id = NextId();
    const uint32_t type_id = GenerateType(result_type);
    if (type_id == 0) {
        return 0;
    }
    // Operand types may still be references when they come from variables. The tests below ask
    // about the value type, so the reference has to go first.
    const Type* lhs_type = lhs_operand_type->UnwrapRef();
    const Type* rhs_type = rhs_operand_type->UnwrapRef();

    const bool is_add_or_sub =
        binary_op == core::BinaryOp::kAdd || binary_op == core::BinaryOp::kSubtract;
    // OpFAdd and OpFSub work on scalars and vectors but not on matrices, so a matrix pair is
    // handed to a method that works through the columns.
    if (is_add_or_sub && lhs_type->IsFloatMatrix() && rhs_type->IsFloatMatrix()) {
        auto* lhs_matrix = lhs_type->As<core::type::Matrix>();
        auto* rhs_matrix = rhs_type->As<core::type::Matrix>();
        // Columns are paired by index, so a mat2x3 and a mat3x2 could not be combined even though
        // they have six elements each.
        if (lhs_matrix->Rows() != rhs_matrix->Rows() ||
            lhs_matrix->Columns() != rhs_matrix->Columns()) {
            KEST_ICE << "matrices must have same dimensionality for add or subtract";
            return 0;
        }
        return GenerateMatrixAddOrSub(lhs_id, rhs_id, lhs_matrix,
                                      binary_op == core::BinaryOp::kAdd ? OpFAdd : OpFSub);
    }

    // Arithmetic between a vector and a scalar goes on two vectors, except the float products
    // that SPIR-V has an instruction of their own for.
    const bool is_arithmetic = is_add_or_sub || binary_op == core::BinaryOp::kMultiply ||
                               binary_op == core::BinaryOp::kDivide ||
                               binary_op == core::BinaryOp::kModulo;
    const bool is_float_vector_scalar_product =
        binary_op == core::BinaryOp::kMultiply &&
        ((lhs_type->IsFloatScalar() && rhs_type->IsFloatVector()) ||
         (lhs_type->IsFloatVector() && rhs_type->IsFloatScalar()));
    if (is_arithmetic && !is_float_vector_scalar_product) {
        // A matrix is not a Vector here, so a matrix times a scalar matches neither branch and
        // reaches the opcode choice with its types untouched.
        if (lhs_type->Is<core::type::Vector>() && rhs_type->Is<core::type::NumericScalar>()) {
            rhs_id = GenerateSplat(rhs_id, lhs_type);
            if (rhs_id == 0) {
                return 0;
            }
            // The type has to follow the id: from here on the right operand is a vector, and the
            // opcode is chosen from the types and not from the ids.
            rhs_type = lhs_type;
        } else if (lhs_type->Is<core::type::NumericScalar>() &&
                   rhs_type->Is<core::type::Vector>()) {
            lhs_id = GenerateSplat(lhs_id, rhs_type);
            if (lhs_id == 0) {
                return 0;
            }
            lhs_type = rhs_type;
        }
    }

    bool swapped = false;
    const uint32_t op = BinaryOpcodeOf(binary_op, lhs_type, rhs_type, swapped);
    if (op == 0) {
        return 0;
    }

    if (swapped) {
        // Only the ids trade places. The types have done their work once the opcode is known, so
        // they can stay as they are.
        std::swap(lhs_id, rhs_id);
    }
    if (!push_function_instruction(op, {type_id, result_id, lhs_id, rhs_id})) {
        return 0;
    }
    return result_id;
}

uint32_t Builder::GenerateShortCircuitBinaryExpression(const ast::BinaryExpression* expr) {
    const uint32_t lhs_id = GenerateExpression(expr->lhs);
    if (lhs_id == 0) {
        return 0;
    }
    // This must be read after the left operand is generated and before the new label. The left
    // side may contain a short circuit of its own and end in another block than it began in, and
    // OpPhi wants the block that actually branches to the merge.
    const uint32_t lhs_block_id = current_label_id_;
    const uint32_t type_id = GenerateType(builder_.TypeOf(expr));
    if (type_id == 0) {
        return 0;
    }
    // Both ids are reserved up front because the merge and branch instructions name their blocks
    // before the labels are written.
    const uint32_t merge_id = NextId();
    const uint32_t rhs_block_id = NextId();
    // SPIR-V requires the merge instruction directly before the branch, so nothing may be emitted
    // between these two pushes.
    if (!push_function_instruction(OpSelectionMerge, {merge_id, SelectionControlNone})) {
        return 0;
    }
    const bool is_and = expr->op == core::BinaryOp::kLogicalAnd;
    // For `&&`, true goes on to the right operand and false jumps to the merge; for `||` the
    // targets are exchanged. On the jump, the left value is itself the result, which is why OpPhi
    // can use lhs_id directly.
    if (!push_function_instruction(OpBranchConditional, {lhs_id, is_and ? rhs_block_id : merge_id,
                                                         is_and ? merge_id : rhs_block_id})) {
        return 0;
    }
    if (!GenerateLabel(rhs_block_id)) {
        return 0;
    }
    // The right operand's block does not dominate what follows the merge: its composites stay in
    // a scope of their own.
    PushScope();
    const uint32_t rhs_id = GenerateExpression(expr->rhs);
    // The scope is closed before the result is checked, so that a failing operand leaves the
    // scopes balanced too.
    PopScope();
    if (rhs_id == 0) {
        return 0;
    }
    // Not necessarily rhs_block_id: in `a || (b && c)` the right operand starts in one block and
    // ends in the merge block of the inner `&&`.
    const uint32_t rhs_end_block_id = current_label_id_;
    if (!push_function_instruction(OpBranch, {merge_id}) || !GenerateLabel(merge_id)) {
        return 0;
    }
    const uint32_t result_id = NextId();
    // OpPhi has to come before the other instructions of its block, so it follows the merge label
    // immediately. Its operands are pairs of a value and the block that the value arrives from.
    if (!push_function_instruction(
            OpPhi, {type_id, result_id, lhs_id, lhs_block_id, rhs_id, rhs_end_block_id})) {
        return 0;
    }
    return result_id;
}

uint32_t Builder::GenerateSplat(uint32_t scalar_id, const Type* type) {
    // The function variable is what the builder has always emitted here: nothing refers to it,
    // and it does the module no harm.
    const uint32_t variable_id = NextId();
    auto* pointer =
        builder_.Types().GetPtr(core::AddressSpace::kFunction, type, core::Access::kReadWrite);
    const uint32_t pointer_type_id = GenerateType(pointer);
    const uint32_t null_id = GenerateConstantNull(type);
    // The variable goes to a list separate from the instructions, because SPIR-V wants function
    // variables at the start of the first block, even when the splat is needed much later.
    push_function_var({pointer_type_id, variable_id, StorageClassFunction, null_id});

    const uint32_t result_id = NextId();
    const uint32_t type_id = GenerateType(type);
    OperandList operands{type_id, result_id};
    // The type must be a vector, since the cast is used without a check; both callers test for
    // that. For a vec3 and the scalar %16, the operands end in %16 %16 %16.
    const uint32_t width = type->As<core::type::Vector>()->Width();
    for (uint32_t i = 0; i < width; i++) {
        operands.emplace_back(scalar_id);
    }
    if (!push_function_instruction(OpCompositeConstruct, std::move(operands))) {
        return 0;
    }
    return result_id;
}

uint32_t Builder::GenerateMatrixAddOrSub(uint32_t lhs_id,
                                         uint32_t rhs_id,
                                         const core::type::Matrix* type,
                                         uint32_t opcode) {
    // A column has as many components as the matrix has rows. For mat2x3<f32>, with two columns
    // and three rows, the type is vec3<f32> and the loop runs twice.
    const auto* column_type = builder_.Types().GetVec(type->ElementType(), type->Rows());
    const uint32_t column_type_id = GenerateType(column_type);
    // The 0 holds the place of the result id, which is drawn only after the loop so that it
    // follows the ids of the columns. It has to be overwritten before the operands are pushed.
    OperandList operands{GenerateType(type), 0u};
    for (uint32_t i = 0; i < type->Columns(); i++) {
        const uint32_t lhs_column = NextId();
        // OpCompositeExtract takes its index as a literal, so i goes in as a number and needs no
        // constant.
        if (!push_function_instruction(OpCompositeExtract,
                                       {column_type_id, lhs_column, lhs_id, i})) {
            return 0;
        }
        const uint32_t rhs_column = NextId();
        if (!push_function_instruction(OpCompositeExtract,
                                       {column_type_id, rhs_column, rhs_id, i})) {
            return 0;
        }
        const uint32_t column = NextId();
        if (!push_function_instruction(opcode, {column_type_id, column, lhs_column, rhs_column})) {
            return 0;
        }
        operands.emplace_back(column);
    }
    const uint32_t result_id = NextId();
    operands[1] = result_id;
    if (!push_function_instruction(OpCompositeConstruct, std::move(operands))) {
        return 0;
    }
    return result_id;
}

}  // namespace kest::spirv::writer
