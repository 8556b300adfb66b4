// FunctionEmitter's instructions: the dispatch over their kinds, calls and barriers, operations,
// conversions and bit fields.

#include "kest/lang/spirv/reader/ast_parser/function.h"

#include <cstdint>
#include <optional>

#include "kest/lang/spirv/reader/ast_parser/function_records.h"
#include "kest/lang/spirv/reader/ast_parser/spirv_word.h"
#include "kest/lang/wgsl/ast/binary_expression.h"
#include "kest/lang/wgsl/ast/bitcast_expression.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/call_statement.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/builtin_fn.h"
#include "source/opt/constants.h"
#include "source/opt/instruction.h"

namespace kest::spirv::reader::ast_parser {

// --- Instructions --------------------------------------------------------------------------------

bool FunctionEmitter::EmitInstruction(const Instruction& inst, StatementList& out) {
    // Once a failure is recorded, this returns at once and the per-vertex check is not run, so no
    // statements are emitted for later instructions.
    if (!Succeeded() || !CheckPerVertexResult(inst)) {
        return false;
    }
    // Atomics are taken out before the chain of emitters below, so EmitAtomic's answer is final
    // and none of the others sees them.
    if (ASTParser::IsAtomicInstruction(inst)) {
        return EmitAtomic(inst, out);
    }
    // Result id 0 means that the instruction defines nothing, as with a store. The memory emitter
    // then gets a null def instead of an entry for an id that does not exist.
    DefInfo* def = inst.result_id() ? &defs_[inst.result_id()] : nullptr;
    // Each kind's emitter takes the opcodes of its kind and passes the others on.
    std::optional<bool> emitted = EmitMemoryInstruction(inst, def, out);
    // The test is whether the optional holds an answer, not what the answer is. An emitter that
    // returns false has taken the instruction and failed, which ends the chain just as true does;
    // only nullopt hands the instruction to the next emitter.
    if (!emitted) {
        emitted = EmitCallInstruction(inst, out);
    }
    if (!emitted) {
        emitted = EmitCompositeInstruction(inst, out);
    }
    if (!emitted) {
        emitted = EmitOperationInstruction(inst, out);
    }
    if (!emitted) {
        emitted = EmitConversionInstruction(inst, out);
    }
    if (!emitted) {
        emitted = EmitExtendedInstruction(inst, out);
    }
    if (!emitted) {
        emitted = EmitImageInstruction(inst, out);
    }
    if (emitted) {
        return *emitted;
    }
    // What is left with a result and two operands is treated as a binary operator. This has to
    // stay behind the emitters: OpDot, or a call with one argument, also has a result and two
    // in-operands and would be built as an operator here.
    if (inst.result_id() != 0 && inst.NumInOperands() == 2) {
        TypedExpression value = MakeBinary(inst);
        if (!value) {
            return false;
        }
        return EmitConstDefOrWriteToHoisted(inst, value, out);
    }
    return FailUnhandled(inst);
}

bool FunctionEmitter::FailUnhandled(const Instruction& inst) {
    // The comma operator evaluates the whole message first and then yields false, so a caller can
    // record the failure and return in one statement. The other failures in these emitters use the
    // same form.
    return Fail() << "unhandled instruction with opcode " << static_cast<uint32_t>(inst.opcode())
                  << ": " << Print(inst),
           false;
}

// --- Calls and barriers --------------------------------------------------------------------------

TypedExpression FunctionEmitter::MakeCall(const Instruction& inst) {
    // In-operand 0 is the id of the called function and the arguments start at 1, so a call with
    // two arguments has three in-operands and the loop visits 1 and 2.
    const uint32_t callee = inst.GetSingleWordInOperand(0);
    kest::Vector<const ast::Expression*, 8> args;
    for (uint32_t i = 1; i < inst.NumInOperands(); i++) {
        // A handle is passed as the variable or parameter it comes from; one that comes from
        // none (an undefined image, say) has nothing WGSL could pass.
        const uint32_t arg_id = inst.GetSingleWordInOperand(i);
        const Instruction* arg_def = parser_.DefinitionOf(arg_id);
        // Stays null when the argument's definition is not found. The argument then counts as not
        // being a sampler, and the lookup below gets true as its second argument.
        const Instruction* arg_type =
            arg_def != nullptr ? parser_.DefinitionOf(arg_def->type_id()) : nullptr;
        const bool is_sampler = arg_type != nullptr && arg_type->opcode() == spv::Op::OpTypeSampler;
        if (IsHandleValue(arg_id) &&
            parser_.MemoryObjectDeclarationOf(arg_id, !is_sampler) == nullptr) {
            // The message is added only while nothing has failed yet, so an earlier and more
            // specific failure is not followed by this general one.
            if (Succeeded()) {
                Fail() << "invalid handle object passed as function parameter";
            }
            return {};
        }
        TypedExpression arg = MakeOperand(inst, i);
        if (!arg) {
            return {};
        }
        // WGSL has no parameters of reference type, only pointers. An argument that evaluates to a
        // reference is therefore passed as its address, for example &x for a variable x.
        if (arg.type->Is<Reference>()) {
            args.Push(b().Unary(Source{}, core::UnaryOp::kAddressOf, arg.expr));
        } else {
            args.Push(arg.expr);
        }
    }
    const Type* result = ResultType(inst);
    if (result == nullptr) {
        return {};
    }
    // An empty expression stands for failure on every path above, so callers must test the result
    // before they use its type or expr.
    return {result,
            b().Call(Source{}, b().Expr(b().Ident(Source{}, namer_.GetOrMakeName(callee))), args)};
}

bool FunctionEmitter::EmitBarrier(const Instruction& inst, StatementList& out) {
    // Scopes and semantics are constants: each is its first word, or 0 for a constant that is
    // not an integer.
    uint32_t values[3] = {0, 0, 0};
    // With fewer than three operands the loop is skipped altogether, and the instruction fails
    // with the same message as one whose operands are not constants.
    bool all_constant = inst.NumInOperands() >= 3;
    for (uint32_t i = 0; all_constant && i < 3; i++) {
        const auto* constant =
            parser_.constants()->FindDeclaredConstant(inst.GetSingleWordInOperand(i));
        if (constant == nullptr) {
            all_constant = false;
            break;
        }
        // A constant that is not an integer leaves its 0 in place and is not rejected here. The
        // checks below do that: 0 is not the Workgroup scope, and 0 has no acquire-release bit.
        if (const auto* integer = constant->AsIntConstant();
            integer != nullptr && !integer->words().empty()) {
            values[i] = integer->words()[0];
        }
    }
    if (!all_constant) {
        return Fail() << "invalid or missing operands for control barrier", false;
    }
    const uint32_t execution_scope = values[0];
    const uint32_t memory_scope = values[1];
    uint32_t semantics = values[2];
    if (execution_scope != Word(spv::Scope::Workgroup)) {
        return Fail() << "unsupported control barrier execution scope: "
                      << "expected Workgroup (2), got: " << execution_scope,
               false;
    }
    constexpr uint32_t kAcquireRelease = Word(spv::MemorySemanticsMask::AcquireRelease);
    if ((semantics & kAcquireRelease) == 0) {
        return Fail() << "control barrier semantics requires acquire and release", false;
    }
    // Each bit is cleared once it has been dealt with, so whatever remains at the end is what WGSL
    // cannot express. For 0x148, clearing 0x8 leaves 0x140; the workgroup bit 0x100 and the
    // uniform bit 0x40 then give workgroupBarrier() followed by storageBarrier(), and 0 remains.
    semantics &= ~kAcquireRelease;
    // WGSL's barriers order memory for the workgroup only: a wider memory scope has no
    // counterpart.
    struct Barrier {
        uint32_t bit;
        wgsl::BuiltinFn builtin;
    };
    // The order of the table is the order of the emitted calls when several memory bits are set.
    const Barrier barriers[] = {
        {Word(spv::MemorySemanticsMask::WorkgroupMemory), wgsl::BuiltinFn::kWorkgroupBarrier},
        {Word(spv::MemorySemanticsMask::UniformMemory), wgsl::BuiltinFn::kStorageBarrier},
        {Word(spv::MemorySemanticsMask::ImageMemory), wgsl::BuiltinFn::kTextureBarrier},
    };
    for (const Barrier& barrier : barriers) {
        if ((semantics & barrier.bit) == 0) {
            continue;
        }
        // The memory scope is checked only for a bit that is set, because it matters only where
        // some memory is being ordered.
        if (memory_scope != Word(spv::Scope::Workgroup)) {
            return Fail() << wgsl::ToString(barrier.builtin) << " requires workgroup memory scope",
                   false;
        }
        if (barrier.builtin == wgsl::BuiltinFn::kTextureBarrier) {
            // The extension is enabled only when a texture barrier is really emitted, so modules
            // without one do not ask for it.
            parser_.EnableExtension(wgsl::Extension::kBrisalinExperimentalReadWriteStorageTexture);
        }
        out.Push(b().CallStmt(Source{}, b().Call(Source{}, b().Expr(barrier.builtin),
                                                 kest::VectorRef<const ast::Expression*>{})));
        semantics &= ~barrier.bit;
    }
    // Bits without a counterpart must fail here. If they were ignored, the output would promise
    // weaker ordering than the input without any sign of it.
    if (semantics != 0) {
        return Fail() << "unsupported control barrier semantics: " << semantics, false;
    }
    return true;
}

std::optional<bool> FunctionEmitter::EmitCallInstruction(const Instruction& inst,
                                                         StatementList& out) {
    switch (inst.opcode()) {
        case spv::Op::OpFunctionCall: {
            TypedExpression call = MakeCall(inst);
            if (!call) {
                return false;
            }
            // A void call has no value to bind to a name, so it becomes a statement of its own.
            // The cast holds because a non-empty result of MakeCall is built as a call expression.
            if (call.type->Is<Void>()) {
                out.Push(b().CallStmt(Source{}, call.expr->As<ast::CallExpression>()));
                return true;
            }
            return EmitConstDefOrWriteToHoisted(inst, call, out);
        }
        case spv::Op::OpControlBarrier:
            return EmitBarrier(inst, out);
        default:
            return std::nullopt;
    }
}

// --- Operations ----------------------------------------------------------------------------------

namespace {

/// The SPIR-V instructions that are one call of a WGSL builtin, with their builtin.
struct BuiltinOperation {
    spv::Op op;
    wgsl::BuiltinFn fn;
};
// Each opcode here also needs its case label in EmitOperationInstruction, and the other way round.
// An entry without a label is never looked up, and a label without an entry gets kNone as its
// builtin.
constexpr BuiltinOperation kBuiltinOperations[] = {
    {spv::Op::OpAny, wgsl::BuiltinFn::kAny},
    {spv::Op::OpAll, wgsl::BuiltinFn::kAll},
    {spv::Op::OpDot, wgsl::BuiltinFn::kDot},
    {spv::Op::OpTranspose, wgsl::BuiltinFn::kTranspose},
    {spv::Op::OpBitCount, wgsl::BuiltinFn::kCountOneBits},
    {spv::Op::OpBitReverse, wgsl::BuiltinFn::kReverseBits},
    {spv::Op::OpDPdx, wgsl::BuiltinFn::kDpdx},
    {spv::Op::OpDPdy, wgsl::BuiltinFn::kDpdy},
    {spv::Op::OpFwidth, wgsl::BuiltinFn::kFwidth},
    {spv::Op::OpDPdxFine, wgsl::BuiltinFn::kDpdxFine},
    {spv::Op::OpDPdyFine, wgsl::BuiltinFn::kDpdyFine},
    {spv::Op::OpFwidthFine, wgsl::BuiltinFn::kFwidthFine},
    {spv::Op::OpDPdxCoarse, wgsl::BuiltinFn::kDpdxCoarse},
    {spv::Op::OpDPdyCoarse, wgsl::BuiltinFn::kDpdyCoarse},
    {spv::Op::OpFwidthCoarse, wgsl::BuiltinFn::kFwidthCoarse},
    {spv::Op::OpQuantizeToF16, wgsl::BuiltinFn::kQuantizeToF16},
};

wgsl::BuiltinFn BuiltinOperationOf(spv::Op op) {
    for (const BuiltinOperation& operation : kBuiltinOperations) {
        if (operation.op == op) {
            return operation.fn;
        }
    }
    return wgsl::BuiltinFn::kNone;
}

}  // namespace

std::optional<bool> FunctionEmitter::EmitOperationInstruction(const Instruction& inst,
                                                              StatementList& out) {
    const spv::Op op = inst.opcode();
    switch (op) {
        // These fail here instead of returning nullopt because they have a result and two
        // operands: passed on, they would end in EmitInstruction's binary fallback and be treated
        // as plain operators.
        case spv::Op::OpIAddCarry:
        case spv::Op::OpISubBorrow:
        case spv::Op::OpUMulExtended:
        case spv::Op::OpSMulExtended:
            // Their two results, a structure of two integers, have no WGSL builtin yet.
            return Fail() << "extended arithmetic is not finalized for WGSL: "
                             "https://github.com/gpuweb/gpuweb/issues/1565: "
                          << Print(inst),
                   false;
        case spv::Op::OpOuterProduct:
            return EmitConstDefOrWriteToHoisted(inst, MakeOuterProduct(inst), out);
        case spv::Op::OpSelect: {
            TypedExpression cond = MakeOperand(inst, 0);
            TypedExpression t = MakeOperand(inst, 1);
            TypedExpression f = MakeOperand(inst, 2);
            if (!cond || !t || !f) {
                return false;
            }
            // The operands change order. SPIR-V gives condition, true value, false value, while
            // WGSL's select takes the false value first and the condition last: OpSelect c a b
            // becomes select(b, a, c).
            return EmitConstDefOrWriteToHoisted(
                inst,
                {ResultType(inst),
                 b().Call(Source{}, b().Expr(wgsl::BuiltinFn::kSelect),
                          kest::Vector<const ast::Expression*, 3>{f.expr, t.expr, cond.expr})},
                out);
        }
        case spv::Op::OpSNegate: {
            const Type* result = ResultType(inst);
            // SPIR-V allows this negation on unsigned integers, but WGSL has no unary minus for
            // u32. The operand is negated as signed and the outcome is turned back to the result
            // type: 5u becomes 5, then -5, then 4294967291u.
            TypedExpression value = AsSigned(MakeOperand(inst, 0));
            if (!value || result == nullptr) {
                return false;
            }
            return EmitConstDefOrWriteToHoisted(
                inst,
                parser_.RectifySignedness(
                    {value.type, b().Unary(Source{}, core::UnaryOp::kNegation, value.expr)},
                    result),
                out);
        }
        case spv::Op::OpFNegate:
        case spv::Op::OpNot:
        case spv::Op::OpLogicalNot: {
            const Type* result = ResultType(inst);
            TypedExpression value = MakeOperand(inst, 0);
            if (!value || result == nullptr) {
                return false;
            }
            // WGSL's ~ returns the type of its operand, so a difference in signedness has to be
            // settled on the operand before the operator is applied. The other two opcodes work on
            // floats and booleans, which have no signedness.
            if (op == spv::Op::OpNot) {
                value = parser_.RectifySignedness(value, result);
            }
            const core::UnaryOp unary = op == spv::Op::OpFNegate ? core::UnaryOp::kNegation
                                        : op == spv::Op::OpNot   ? core::UnaryOp::kComplement
                                                                 : core::UnaryOp::kNot;
            return EmitConstDefOrWriteToHoisted(
                inst, {result, b().Unary(Source{}, unary, value.expr)}, out);
        }
        case spv::Op::OpAny:
        case spv::Op::OpAll:
        case spv::Op::OpDot:
        case spv::Op::OpTranspose:
        case spv::Op::OpBitCount:
        case spv::Op::OpBitReverse:
        case spv::Op::OpDPdx:
        case spv::Op::OpDPdy:
        case spv::Op::OpFwidth:
        case spv::Op::OpDPdxFine:
        case spv::Op::OpDPdyFine:
        case spv::Op::OpFwidthFine:
        case spv::Op::OpDPdxCoarse:
        case spv::Op::OpDPdyCoarse:
        case spv::Op::OpFwidthCoarse:
        case spv::Op::OpQuantizeToF16: {
            const wgsl::BuiltinFn fn = BuiltinOperationOf(op);
            const Type* result = ResultType(inst);
            if (result == nullptr) {
                return false;
            }
            kest::Vector<const ast::Expression*, 2> args;
            const Type* arg_type = nullptr;
            // One loop serves both the builtins with a single operand and OpDot, which has two;
            // the operands keep their SPIR-V order.
            for (uint32_t i = 0; i < inst.NumInOperands(); i++) {
                TypedExpression arg = MakeOperand(inst, i);
                if (!arg) {
                    return false;
                }
                // In WGSL these two builtins return the type of their argument, while SPIR-V lets
                // the signedness differ. Counting the bits of an i32 into a u32 result therefore
                // needs the argument as u32 first; the bits, and so the count, stay the same.
                if (op == spv::Op::OpBitCount || op == spv::Op::OpBitReverse) {
                    arg = parser_.RectifySignedness(arg, result);
                }
                arg_type = arg.type;
                args.Push(arg.expr);
            }
            (void)arg_type;
            return EmitConstDefOrWriteToHoisted(
                inst, {result, b().Call(Source{}, b().Expr(fn), args)}, out);
        }
        case spv::Op::OpIsNan: {
            TypedExpression value = MakeOperand(inst, 0);
            if (!value) {
                return false;
            }
            // NaN is the only floating-point value that is not equal to itself, so comparing the
            // operand with itself gives the answer, for each component in the case of a vector.
            return EmitConstDefOrWriteToHoisted(
                inst,
                {ResultType(inst),
                 b().Binary(Source{}, BinaryOp::kNotEqual, value.expr, MakeOperand(inst, 0).expr)},
                out);
        }
        case spv::Op::OpIsInf: {
            // Infinite exactly when the bits without the sign are those of infinity.
            const Type* result = ResultType(inst);
            TypedExpression value = MakeOperand(inst, 0);
            if (!value || result == nullptr) {
                return false;
            }
            // The alias is unwrapped first, since an alias of a vector type is not itself a Vector
            // and would be handled as a scalar.
            const auto* vec = value.type->UnwrapAlias()->As<Vector>();
            const Type* bits_type =
                vec ? static_cast<const Type*>(types_.Vector(types_.U32(), vec->size))
                    : types_.U32();
            // For a vector operand the scalar is spread over all components, as in
            // vec3<u32>(0x7fffffffu), so that both sides of the operators below have the same
            // type.
            auto literal = [&](uint32_t bits) -> const ast::Expression* {
                const ast::Expression* scalar =
                    b().Literal(Source{}, bits, ast::IntLiteralExpression::Suffix::kU);
                return vec ? b().Call(Source{}, bits_type->Build(b()).expr, scalar) : scalar;
            };
            // This must be a bitcast and not a conversion, because the test reads the float's bit
            // pattern and not its numeric value.
            const ast::Expression* bits = b().Bitcast(Source{}, bits_type->Build(b()), value.expr);
            // Clearing the top bit drops the sign, so one comparison covers both infinities:
            // 0xff800000 for negative infinity becomes 0x7f800000 and matches. A NaN such as
            // 0x7fc00000 keeps mantissa bits and does not match.
            const ast::Expression* magnitude =
                b().Binary(Source{}, BinaryOp::kAnd, bits, literal(0x7fffffffu));
            return EmitConstDefOrWriteToHoisted(
                inst,
                {result, b().Binary(Source{}, BinaryOp::kEqual, magnitude, literal(0x7f800000u))},
                out);
        }
        default:
            return std::nullopt;
    }
}

// --- Conversions and bit fields ------------------------------------------------------------------

std::optional<bool> FunctionEmitter::EmitConversionInstruction(const Instruction& inst,
                                                               StatementList& out) {
    const spv::Op op = inst.opcode();
    switch (op) {
        case spv::Op::OpConvertFToS:
        case spv::Op::OpConvertFToU:
        case spv::Op::OpConvertSToF:
        case spv::Op::OpConvertUToF: {
            const Type* result = ResultType(inst);
            TypedExpression value = MakeOperand(inst, 0);
            if (!value || result == nullptr) {
                return false;
            }
            // The opcode, not the operand's declared type, says how the integer is read. A u32
            // holding 0xffffffff must give -1.0 under OpConvertSToF, so it is reinterpreted as
            // signed before the conversion.
            if (op == spv::Op::OpConvertSToF) {
                value = AsSigned(value);
            } else if (op == spv::Op::OpConvertUToF) {
                value = AsUnsigned(value);
            }
            // The conversion gives the signedness the instruction names; then the result type's.
            const Type* converted = result;
            // Converting straight to the result type could change the value. For OpConvertFToS
            // with a u32 result, -1.5 goes through i32 to -1 and is then reinterpreted as
            // 4294967295u, whereas u32(-1.5) would lose the negative value. Conversions to float
            // skip this step and keep the result type.
            if (op == spv::Op::OpConvertFToS || op == spv::Op::OpConvertFToU) {
                const Type* scalar = op == spv::Op::OpConvertFToS
                                         ? static_cast<const Type*>(types_.I32())
                                         : types_.U32();
                if (auto* vec = result->As<Vector>()) {
                    converted = types_.Vector(scalar, vec->size);
                } else {
                    converted = scalar;
                }
            }
            TypedExpression conversion{
                converted, b().Call(Source{}, converted->Build(b()).expr,
                                    kest::Vector<const ast::Expression*, 1>{value.expr})};
            return EmitConstDefOrWriteToHoisted(inst, parser_.RectifySignedness(conversion, result),
                                                out);
        }
        case spv::Op::OpBitcast: {
            const Type* result = ResultType(inst);
            TypedExpression value = MakeOperand(inst, 0);
            if (!value || result == nullptr) {
                return false;
            }
            return EmitConstDefOrWriteToHoisted(
                inst, {result, b().Bitcast(Source{}, result->Build(b()), value.expr)}, out);
        }
        case spv::Op::OpSConvert:
        case spv::Op::OpUConvert:
        case spv::Op::OpFConvert: {
            // Only 32-bit types exist here, so these change at most the signedness.
            TypedExpression value = MakeOperand(inst, 0);
            if (!value) {
                return false;
            }
            // The operand itself serves as the result, reinterpreted if its signedness differs; no
            // conversion call is built.
            return EmitConstDefOrWriteToHoisted(
                inst, parser_.RectifySignedness(value, ResultType(inst)), out);
        }
        case spv::Op::OpBitFieldInsert:
        case spv::Op::OpBitFieldSExtract:
        case spv::Op::OpBitFieldUExtract: {
            const Type* result = ResultType(inst);
            if (result == nullptr) {
                return false;
            }
            kest::Vector<const ast::Expression*, 4> args;
            // The number of leading operands that carry data: base and insert for an insertion,
            // only the base for an extraction. The operands after them are the offset and the bit
            // count, which WGSL requires to be u32 whatever their SPIR-V type.
            const uint32_t values = op == spv::Op::OpBitFieldInsert ? 2 : 1;
            for (uint32_t i = 0; i < inst.NumInOperands(); i++) {
                TypedExpression arg = MakeOperand(inst, i);
                if (!arg) {
                    return false;
                }
                if (i < values) {
                    // The signedness of the base decides whether extractBits extends the sign, as
                    // both extractions share that builtin. Four bits at offset 4 of 0xf0 are 1111,
                    // which gives -1 from an i32 base and 15 from a u32 base.
                    arg = op == spv::Op::OpBitFieldSExtract ? AsSigned(arg)
                          : op == spv::Op::OpBitFieldUExtract
                              ? AsUnsigned(arg)
                              : parser_.RectifySignedness(arg, result);
                } else {
                    arg = AsUnsigned(arg);
                }
                args.Push(arg.expr);
            }
            const auto fn = op == spv::Op::OpBitFieldInsert ? wgsl::BuiltinFn::kInsertBits
                                                            : wgsl::BuiltinFn::kExtractBits;
            // AsSigned and AsUnsigned are used here only to work out the type the builtin returns;
            // the identifier x is a placeholder that is dropped with the rest of the expression.
            // The call must be labelled with this type and not with the result type, so that
            // RectifySignedness below can see a difference and correct it, as for a signed
            // extraction into a u32.
            const Type* value_type =
                op == spv::Op::OpBitFieldSExtract   ? AsSigned({result, Id("x")}).type
                : op == spv::Op::OpBitFieldUExtract ? AsUnsigned({result, Id("x")}).type
                                                    : result;
            return EmitConstDefOrWriteToHoisted(
                inst,
                parser_.RectifySignedness({value_type, b().Call(Source{}, b().Expr(fn), args)},
                                          result),
                out);
        }
        default:
            return std::nullopt;
    }
}

}  // namespace kest::spirv::reader::ast_parser
