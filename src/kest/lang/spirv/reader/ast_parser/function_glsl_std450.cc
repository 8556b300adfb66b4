// FunctionEmitter's extended instructions: GLSL.std.450, read through the table the SPIR-V
// writers share, and the sets whose instructions are ignored.

#include "kest/lang/spirv/reader/ast_parser/function.h"

#include <cstdint>
#include <optional>

#include "kest/lang/spirv/glsl_std450.h"
#include "kest/lang/spirv/reader/ast_parser/function_records.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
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
            return EmitConstDefOrWriteToHoisted(inst, MakeGlslStd450(inst), out);
        }
        default:
            return std::nullopt;
    }
}

TypedExpression FunctionEmitter::MakeGlslStd450(const Instruction& inst) {
    const uint32_t ext_opcode = inst.GetSingleWordInOperand(1);
    const Type* result = ResultType(inst);
    if (result == nullptr) {
        return {};
    }
    const GlslStd450Row<wgsl::BuiltinFn>* entry = GlslStd450RowOf<wgsl::BuiltinFn>(ext_opcode);
    if (entry == nullptr || entry->read == GlslStd450Read::kRefused) {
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

}  // namespace kest::spirv::reader::ast_parser
