// FunctionEmitter's extended instructions: GLSL.std.450, read through the table the SPIR-V
// writers share, and the sets whose instructions are ignored.

#include "kest/lang/spirv/reader/ast_parser/function.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "kest/lang/spirv/glsl_std450.h"
#include "kest/lang/spirv/reader/ast_parser/function_records.h"
#include "kest/lang/wgsl/ast/binary_expression.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/float_literal_expression.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "kest/utils/ice/ice.h"
#include "source/opt/instruction.h"

namespace kest::spirv::reader::ast_parser {

// --- GLSL.std.450 --------------------------------------------------------------------------------

std::optional<bool> FunctionEmitter::EmitExtendedInstruction(const Instruction& inst,
                                                             StatementList& out) {
    switch (inst.opcode()) {
        case spv::Op::OpExtInst: {
            if (parser_.IsIgnoredExtendedInstruction(inst)) {
                return true;
            }
            if (!parser_.IsGlslStd450Instruction(inst)) {
                return Fail() << "unhandled extended instruction import with ID "
                              << inst.GetSingleWordInOperand(0),
                       false;
            }
            return EmitConstDefOrWriteToHoisted(inst, MakeGlslStd450(inst, out), out);
        }
        default:
            return std::nullopt;
    }
}

TypedExpression FunctionEmitter::MakeGlslStd450(const Instruction& inst, StatementList& out) {
    const uint32_t ext_opcode = inst.GetSingleWordInOperand(1);
    const Type* result = ResultType(inst);
    if (result == nullptr) {
        return {};
    }
    if (result->UnwrapAlias()->IsScalar()) {
        if (std::optional<TypedExpression> value = MakeScalarGlslStd450(inst)) {
            return *value;
        }
    } else if (ext_opcode == GLSLstd450MatrixInverse) {
        return MakeMatrixInverse(inst, out);
    }
    const GlslStd450Row<wgsl::BuiltinFn>* entry = GlslStd450RowOf<wgsl::BuiltinFn>(ext_opcode);
    if (entry == nullptr || entry->read == GlslStd450Read::kRefused ||
        entry->read == GlslStd450Read::kExpanded) {
        return Fail() << "unhandled GLSL.std.450 instruction " << ext_opcode, TypedExpression{};
    }
    kest::Vector<const ast::Expression*, 4> args;
    const Type* value_type = result;
    for (uint32_t i = 2; i < inst.NumInOperands(); i++) {
        TypedExpression arg = MakeOperand(inst, i);
        if (!arg) {
            return {};
        }
        if (entry->read == GlslStd450Read::kSigned) {
            arg = AsSigned(arg);
            value_type = AsSigned({result, Id("x")}).type;
        } else if (entry->read == GlslStd450Read::kUnsigned) {
            arg = AsUnsigned(arg);
            value_type = AsUnsigned({result, Id("x")}).type;
        } else if (arg.type->IsIntegerScalarOrVector() && result->IsIntegerScalarOrVector() &&
                   ext_opcode == GLSLstd450FindILsb) {
            value_type = arg.type;
        }
        args.Push(arg.expr);
    }
    if (ext_opcode == GLSLstd450Ldexp && args.Length() == 2) {
        // The exponent of ldexp is signed.
        TypedExpression exponent = AsSigned(MakeOperand(inst, 3));
        args[1] = exponent.expr;
    }
    return parser_.RectifySignedness(
        {value_type, b().Call(Source{}, b().Expr(entry->builtin), args)}, result);
}

std::optional<TypedExpression> FunctionEmitter::MakeScalarGlslStd450(const Instruction& inst) {
    const uint32_t ext_opcode = inst.GetSingleWordInOperand(1);
    if (ext_opcode != GLSLstd450Normalize && ext_opcode != GLSLstd450FaceForward &&
        ext_opcode != GLSLstd450Reflect && ext_opcode != GLSLstd450Refract) {
        return std::nullopt;
    }
    const uint32_t count = ext_opcode == GLSLstd450Reflect     ? 2
                           : ext_opcode == GLSLstd450Normalize ? 1
                                                               : 3;
    kest::Vector<TypedExpression, 3> operands;
    for (uint32_t i = 0; i < count; i++) {
        operands.Push(MakeOperand(inst, 2 + i));
        if (!operands.Back()) {
            return TypedExpression{};
        }
        KEST_ASSERT(operands.Back().type->UnwrapAlias()->Is<F32>());
    }
    // The first use of an operand; a second use is a node of its own.
    const ast::Expression* first = operands[0].expr;
    const ast::Expression* second = count > 1 ? operands[1].expr : nullptr;
    auto again = [&](uint32_t operand) { return MakeOperand(inst, 2 + operand).expr; };
    auto literal = [&](double value) {
        return b().Literal(Source{}, value, ast::FloatLiteralExpression::Suffix::kF);
    };
    auto multiply = [&](const ast::Expression* lhs, const ast::Expression* rhs) {
        return b().Binary(Source{}, BinaryOp::kMultiply, lhs, rhs);
    };
    const Type* f32 = types_.F32();
    switch (ext_opcode) {
        case GLSLstd450Normalize:
            // x / |x| of a scalar is its sign.
            return TypedExpression{f32,
                                   b().Call(Source{}, b().Expr(wgsl::BuiltinFn::kSign), first)};
        case GLSLstd450FaceForward: {
            // N when I and Nref point opposite ways, -N otherwise: the product of the scalars
            // has the sign of their dot product. The operands are N, I and Nref.
            const ast::Expression* opposite = b().Binary(
                Source{}, BinaryOp::kLessThan, multiply(second, operands[2].expr), literal(0.0));
            return TypedExpression{
                f32,
                b().Call(Source{}, b().Expr(wgsl::BuiltinFn::kSelect),
                         b().Unary(Source{}, core::UnaryOp::kNegation, first), again(0), opposite)};
        }
        case GLSLstd450Reflect: {
            // I - 2 (N . I) N; the operands are I and N.
            return TypedExpression{
                f32,
                b().Binary(Source{}, BinaryOp::kSubtract, first,
                           multiply(literal(2.0), multiply(second, multiply(again(1), again(0)))))};
        }
        default: {
            // In two dimensions with a zero second component, of which the first is the answer;
            // the operands are I, N and eta.
            auto planar = [&](const ast::Expression* value) {
                return b().Call(Source{}, b().Expr(b().Ident(Source{}, "vec2f")), value,
                                literal(0.0));
            };
            const ast::Expression* refracted =
                b().Call(Source{}, b().Expr(wgsl::BuiltinFn::kRefract), planar(first),
                         planar(second), operands[2].expr);
            return TypedExpression{operands[2].type, b().MemberAccessor(Source{}, refracted,
                                                                        b().Ident(Source{}, "x"))};
        }
    }
}

TypedExpression FunctionEmitter::MakeMatrixInverse(const Instruction& inst, StatementList& out) {
    TypedExpression first = MakeOperand(inst, 2);
    if (!first) {
        return {};
    }
    const auto* matrix = first.type->UnwrapAlias()->As<Matrix>();
    if (matrix == nullptr) {
        KEST_ICE << "the operand of a matrix inverse is no matrix: " << Print(inst);
        return {};
    }
    KEST_ASSERT(matrix->columns == matrix->rows);
    const uint32_t size = matrix->columns;
    // The reciprocal of the determinant, named once and multiplied into every element.
    const std::string reciprocal = namer_.ReserveDerivedName("s");
    out.Push(b().Decl(
        b().Let(Source{}, b().Symbols().Register(reciprocal),
                b().Binary(Source{}, BinaryOp::kDivide,
                           b().Literal(Source{}, 1.0, ast::FloatLiteralExpression::Suffix::kF),
                           b().Call(Source{}, b().Expr(wgsl::BuiltinFn::kDeterminant),
                                    MakeOperand(inst, 2).expr)))));
    if (size < 2 || size > 4) {
        return Fail() << "invalid matrix size for ", TypedExpression{};
    }
    // Every use of an element, of the reciprocal and of a minor is a node of its own.
    auto element = [&](uint32_t column, uint32_t row) -> const ast::Expression* {
        auto index = [&](uint32_t value) {
            return b().Literal(Source{}, value, ast::IntLiteralExpression::Suffix::kU);
        };
        return b().IndexAccessor(
            Source{}, b().IndexAccessor(Source{}, MakeOperand(inst, 2).expr, index(column)),
            index(row));
    };
    auto s = [&] { return Id(reciprocal); };
    auto negate = [&](const ast::Expression* value) {
        return b().Unary(Source{}, core::UnaryOp::kNegation, value);
    };
    auto multiply = [&](const ast::Expression* lhs, const ast::Expression* rhs) {
        return b().Binary(Source{}, BinaryOp::kMultiply, lhs, rhs);
    };
    auto subtract = [&](const ast::Expression* lhs, const ast::Expression* rhs) {
        return b().Binary(Source{}, BinaryOp::kSubtract, lhs, rhs);
    };
    auto add = [&](const ast::Expression* lhs, const ast::Expression* rhs) {
        return b().Binary(Source{}, BinaryOp::kAdd, lhs, rhs);
    };
    auto construct = [&](const char* type, kest::VectorRef<const ast::Expression*> args) {
        return b().Call(Source{}, b().Expr(b().Ident(Source{}, type)), std::move(args));
    };
    // The indices below `size` but `left_out`, in order.
    auto others = [size](uint32_t left_out) {
        std::array<uint32_t, 3> rest{};
        uint32_t count = 0;
        for (uint32_t i = 0; i < size; i++) {
            if (i != left_out) {
                rest[count++] = i;
            }
        }
        return rest;
    };
    // m[x][i] m[y][j] - m[x][j] m[y][i], of columns x and y and rows i and j.
    auto minor = [&](uint32_t x, uint32_t y, uint32_t i, uint32_t j) {
        return subtract(multiply(element(x, i), element(y, j)),
                        multiply(element(x, j), element(y, i)));
    };
    // Row r of column c is the cofactor of m[r][c]: the determinant of m without column r and
    // row c, negated when r + c is odd. A 2x2 one scales each element on its own; the others are
    // scaled as a whole.
    auto cofactor = [&](uint32_t c, uint32_t r) -> const ast::Expression* {
        const std::array<uint32_t, 3> columns = others(r);
        const std::array<uint32_t, 3> rows = others(c);
        const bool negated = (r + c) % 2 != 0;
        if (size == 2) {
            return multiply(negated ? negate(s()) : s(), element(columns[0], rows[0]));
        }
        if (size == 3) {
            // Negated by its rows swapped.
            return negated ? minor(columns[0], columns[1], rows[1], rows[0])
                           : minor(columns[0], columns[1], rows[0], rows[1]);
        }
        // Expanded along its first column: each element of that column times the minor of the
        // other two columns and rows; when r + c is odd the first term is negated and the others
        // added and subtracted, otherwise subtracted and added.
        auto term = [&](uint32_t k) {
            const ast::Expression* u = element(columns[0], rows[k]);
            return multiply(
                k == 0 && negated ? negate(u) : u,
                minor(columns[1], columns[2], rows[k == 0 ? 1 : 0], rows[k == 2 ? 1 : 2]));
        };
        return negated ? subtract(add(term(0), term(1)), term(2))
                       : add(subtract(term(0), term(1)), term(2));
    };
    const std::string column_type = "vec" + std::to_string(size) + "f";
    const std::string matrix_type = "mat" + std::to_string(size) + "x" + std::to_string(size) + "f";
    kest::Vector<const ast::Expression*, 4> columns;
    for (uint32_t c = 0; c < size; c++) {
        kest::Vector<const ast::Expression*, 4> components;
        for (uint32_t r = 0; r < size; r++) {
            components.Push(cofactor(c, r));
        }
        columns.Push(construct(column_type.c_str(), std::move(components)));
    }
    const ast::Expression* adjugate = construct(matrix_type.c_str(), std::move(columns));
    return {first.type, size == 2 ? adjugate : multiply(s(), adjugate)};
}

}  // namespace kest::spirv::reader::ast_parser
