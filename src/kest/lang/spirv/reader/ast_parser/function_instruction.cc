// FunctionEmitter's instructions: the dispatch over their kinds, and calls and barriers.

#include "kest/lang/spirv/reader/ast_parser/function.h"

#include <cstdint>
#include <string>

#include "kest/lang/spirv/glsl_std450.h"
#include "kest/lang/spirv/reader/ast_lower/atomics.h"
#include "kest/lang/spirv/reader/ast_parser/function_records.h"
#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/binary_expression.h"
#include "kest/lang/wgsl/ast/bitcast_expression.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/call_statement.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "kest/lang/wgsl/ast/workgroup_attribute.h"
#include "source/opt/constants.h"
#include "source/opt/instruction.h"

namespace kest::spirv::reader::ast_parser {

// --- Instructions --------------------------------------------------------------------------------

TypedExpression FunctionEmitter::MakeCall(const Instruction& inst) {
    const uint32_t callee = inst.GetSingleWordInOperand(0);
    kest::Vector<const ast::Expression*, 8> args;
    for (uint32_t i = 1; i < inst.NumInOperands(); i++) {
        TypedExpression arg = MakeOperand(inst, i);
        if (!arg) {
            return {};
        }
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
    return {result,
            b().Call(Source{}, b().Expr(b().Ident(Source{}, namer_.GetOrMakeName(callee))), args)};
}

bool FunctionEmitter::EmitBarrier(const Instruction& inst, StatementList& out) {
    // Scopes and semantics are constants: each is its first word, or 0 for a constant that is
    // not an integer.
    uint32_t values[3] = {0, 0, 0};
    bool all_constant = inst.NumInOperands() >= 3;
    for (uint32_t i = 0; all_constant && i < 3; i++) {
        const auto* constant =
            parser_.constants()->FindDeclaredConstant(inst.GetSingleWordInOperand(i));
        if (constant == nullptr) {
            all_constant = false;
            break;
        }
        if (const auto* integer = constant->AsIntConstant();
            integer != nullptr && !integer->words().empty()) {
            values[i] = integer->words()[0];
        }
    }
    if (!all_constant) {
        return Fail() << "invalid or missing operands for control barrier", false;
    }
    constexpr uint32_t kWorkgroupScope = 2;
    const uint32_t execution_scope = values[0];
    const uint32_t memory_scope = values[1];
    uint32_t semantics = values[2];
    if (execution_scope != kWorkgroupScope) {
        return Fail() << "unsupported control barrier execution scope: "
                      << "expected Workgroup (2), got: " << execution_scope,
               false;
    }
    constexpr uint32_t kAcquireRelease = 0x8;
    if ((semantics & kAcquireRelease) == 0) {
        return Fail() << "control barrier semantics requires acquire and release", false;
    }
    semantics &= ~kAcquireRelease;
    // WGSL's barriers order memory for the workgroup only: a wider memory scope has no
    // counterpart.
    struct Barrier {
        uint32_t bit;
        wgsl::BuiltinFn builtin;
        const char* name;
    };
    const Barrier barriers[] = {
        {0x100, wgsl::BuiltinFn::kWorkgroupBarrier, "workgroupBarrier"},
        {0x40, wgsl::BuiltinFn::kStorageBarrier, "storageBarrier"},
        {0x800, wgsl::BuiltinFn::kTextureBarrier, "textureBarrier"},
    };
    for (const Barrier& barrier : barriers) {
        if ((semantics & barrier.bit) == 0) {
            continue;
        }
        if (memory_scope != kWorkgroupScope) {
            return Fail() << barrier.name << " requires workgroup memory scope", false;
        }
        if (barrier.builtin == wgsl::BuiltinFn::kTextureBarrier) {
            parser_.EnableExtension(wgsl::Extension::kBrisalinExperimentalReadWriteStorageTexture);
        }
        out.Push(b().CallStmt(Source{}, b().Call(Source{}, b().Expr(barrier.builtin),
                                                 kest::VectorRef<const ast::Expression*>{})));
        semantics &= ~barrier.bit;
    }
    if (semantics != 0) {
        return Fail() << "unsupported control barrier semantics: " << semantics, false;
    }
    return true;
}

bool FunctionEmitter::EmitInstruction(const Instruction& inst, StatementList& out) {
    const spv::Op op = inst.opcode();
    if (ASTParser::IsAtomicInstruction(inst)) {
        return EmitAtomic(inst, out);
    }
    DefInfo* def = inst.result_id() ? &defs_[inst.result_id()] : nullptr;
    switch (op) {
        case spv::Op::OpVariable: {
            const Type* store = StoreTypeOfVariable(inst);
            if (store == nullptr) {
                return false;
            }
            const std::string name = namer_.GetOrMakeName(inst.result_id());
            if (inst.NumInOperands() > 1) {
                TypedExpression init = MakeOperand(inst, 1);
                if (!init) {
                    return false;
                }
                out.Push(b().Decl(b().Var(Source{}, name, store->Build(b()), init.expr)));
            } else {
                out.Push(b().Decl(b().Var(Source{}, name, store->Build(b()))));
            }
            return true;
        }
        case spv::Op::OpAccessChain:
        case spv::Op::OpInBoundsAccessChain:
        case spv::Op::OpSampledImage:
        case spv::Op::OpImage:
            return true;  // made where used
        case spv::Op::OpCopyObject:
            if (def && def->inlined) {
                return true;
            }
            return EmitConstDefOrWriteToHoisted(inst, MakeOperand(inst, 0), out);
        case spv::Op::OpUndef:
            return EmitConstDefOrWriteToHoisted(inst, parser_.MakeNullExpression(ResultType(inst)),
                                                out);
        case spv::Op::OpLoad: {
            if (def && def->inlined) {
                return true;  // a handle
            }
            if (ignored_pointers_.count(inst.GetSingleWordInOperand(0))) {
                return EmitConstDefOrWriteToHoisted(
                    inst, parser_.MakeNullExpression(ResultType(inst)), out);
            }
            TypedExpression ptr = MakeOperand(inst, 0);
            if (!ptr) {
                return false;
            }
            if (ignored_pointers_.count(inst.GetSingleWordInOperand(0))) {
                return EmitConstDefOrWriteToHoisted(
                    inst, parser_.MakeNullExpression(ResultType(inst)), out);
            }
            return EmitConstDefOrWriteToHoisted(inst, {ResultType(inst), ptr.expr}, out);
        }
        case spv::Op::OpStore: {
            if (parser_.IsIgnoredVariable(inst.GetSingleWordInOperand(0))) {
                return true;
            }
            TypedExpression ptr = MakeOperand(inst, 0);
            if (!ptr) {
                return false;
            }
            if (ignored_pointers_.count(inst.GetSingleWordInOperand(0))) {
                return true;  // the point size has no counterpart
            }
            TypedExpression value = MakeOperand(inst, 1);
            if (!value) {
                return false;
            }
            out.Push(b().Assign(Source{}, ptr.expr, value.expr));
            return true;
        }
        case spv::Op::OpCopyMemory: {
            TypedExpression dst = MakeOperand(inst, 0);
            TypedExpression src = MakeOperand(inst, 1);
            if (!dst || !src) {
                return false;
            }
            out.Push(b().Assign(Source{}, dst.expr, src.expr));
            return true;
        }
        case spv::Op::OpFunctionCall: {
            TypedExpression call = MakeCall(inst);
            if (!call) {
                return false;
            }
            if (call.type->Is<Void>()) {
                out.Push(b().CallStmt(Source{}, call.expr->As<ast::CallExpression>()));
                return true;
            }
            return EmitConstDefOrWriteToHoisted(inst, call, out);
        }
        case spv::Op::OpControlBarrier:
            return EmitBarrier(inst, out);
        case spv::Op::OpCompositeExtract:
            return EmitConstDefOrWriteToHoisted(inst, MakeCompositeExtract(inst), out);
        case spv::Op::OpCompositeConstruct: {
            const Type* result = ResultType(inst);
            if (result == nullptr) {
                return false;
            }
            kest::Vector<const ast::Expression*, 4> args;
            for (uint32_t i = 0; i < inst.NumInOperands(); i++) {
                TypedExpression arg = MakeOperand(inst, i);
                if (!arg) {
                    return false;
                }
                args.Push(arg.expr);
            }
            return EmitConstDefOrWriteToHoisted(
                inst, {result, b().Call(Source{}, result->Build(b()).expr, args)}, out);
        }
        case spv::Op::OpCompositeInsert:
        case spv::Op::OpVectorInsertDynamic: {
            // A copy of the composite with one part replaced.
            const Type* result = ResultType(inst);
            const bool dynamic = op == spv::Op::OpVectorInsertDynamic;
            TypedExpression object = MakeOperand(inst, dynamic ? 1 : 0);
            TypedExpression composite = MakeOperand(inst, dynamic ? 0 : 1);
            if (!object || !composite || result == nullptr) {
                return false;
            }
            const std::string temp =
                namer_.ReserveDerivedName(namer_.GetOrMakeName(inst.result_id()) + "_1");
            out.Push(b().Decl(b().Var(Source{}, temp, result->Build(b()), composite.expr)));
            const ast::Expression* target = Id(temp);
            if (dynamic) {
                TypedExpression index = MakeOperand(inst, 2);
                if (!index) {
                    return false;
                }
                target = b().IndexAccessor(Source{}, target, index.expr);
            } else {
                const Type* type = result;
                static constexpr const char* kSwizzle[] = {"x", "y", "z", "w"};
                for (uint32_t i = 2; i < inst.NumInOperands(); i++) {
                    const uint32_t index = inst.GetSingleWordInOperand(i);
                    const Type* unwrapped = type->UnwrapAlias();
                    if (auto* str = unwrapped->As<Struct>()) {
                        if (index >= str->members.size()) {
                            return Fail() << "member index out of range: " << Print(inst), false;
                        }
                        target = b().MemberAccessor(
                            Source{}, target,
                            b().Ident(Source{}, namer_.LookupMemberName(
                                                    parser_.StructIdOf(str->name), index)));
                        type = str->members[index];
                    } else if (auto* vec = unwrapped->As<Vector>()) {
                        if (index >= vec->size || index >= 4) {
                            return Fail() << "component index out of range: " << Print(inst), false;
                        }
                        target = b().MemberAccessor(Source{}, target,
                                                    b().Ident(Source{}, kSwizzle[index]));
                        type = vec->type;
                    } else {
                        target =
                            b().IndexAccessor(Source{}, target,
                                              b().Literal(Source{}, static_cast<int32_t>(index),
                                                          ast::IntLiteralExpression::Suffix::kI));
                        if (auto* mat = unwrapped->As<Matrix>()) {
                            type = types_.Vector(mat->type, mat->rows);
                        } else if (auto* arr = unwrapped->As<Array>()) {
                            type = arr->type;
                        } else {
                            return Fail() << "can't insert into " << Print(inst), false;
                        }
                    }
                }
            }
            out.Push(b().Assign(Source{}, target, object.expr));
            return EmitConstDefOrWriteToHoisted(inst, {result, Id(temp)}, out);
        }
        case spv::Op::OpVectorExtractDynamic: {
            TypedExpression vec = MakeOperand(inst, 0);
            TypedExpression index = MakeOperand(inst, 1);
            if (!vec || !index) {
                return false;
            }
            return EmitConstDefOrWriteToHoisted(
                inst, {ResultType(inst), b().IndexAccessor(Source{}, vec.expr, index.expr)}, out);
        }
        case spv::Op::OpVectorShuffle:
            return EmitConstDefOrWriteToHoisted(inst, MakeVectorShuffle(inst), out);
        case spv::Op::OpSelect: {
            TypedExpression cond = MakeOperand(inst, 0);
            TypedExpression t = MakeOperand(inst, 1);
            TypedExpression f = MakeOperand(inst, 2);
            if (!cond || !t || !f) {
                return false;
            }
            return EmitConstDefOrWriteToHoisted(
                inst,
                {ResultType(inst),
                 b().Call(Source{}, b().Expr(wgsl::BuiltinFn::kSelect),
                          kest::Vector<const ast::Expression*, 3>{f.expr, t.expr, cond.expr})},
                out);
        }
        case spv::Op::OpSNegate: {
            const Type* result = ResultType(inst);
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
            wgsl::BuiltinFn fn = wgsl::BuiltinFn::kNone;
            switch (op) {
                case spv::Op::OpAny:
                    fn = wgsl::BuiltinFn::kAny;
                    break;
                case spv::Op::OpAll:
                    fn = wgsl::BuiltinFn::kAll;
                    break;
                case spv::Op::OpDot:
                    fn = wgsl::BuiltinFn::kDot;
                    break;
                case spv::Op::OpTranspose:
                    fn = wgsl::BuiltinFn::kTranspose;
                    break;
                case spv::Op::OpBitCount:
                    fn = wgsl::BuiltinFn::kCountOneBits;
                    break;
                case spv::Op::OpBitReverse:
                    fn = wgsl::BuiltinFn::kReverseBits;
                    break;
                case spv::Op::OpDPdx:
                    fn = wgsl::BuiltinFn::kDpdx;
                    break;
                case spv::Op::OpDPdy:
                    fn = wgsl::BuiltinFn::kDpdy;
                    break;
                case spv::Op::OpFwidth:
                    fn = wgsl::BuiltinFn::kFwidth;
                    break;
                case spv::Op::OpDPdxFine:
                    fn = wgsl::BuiltinFn::kDpdxFine;
                    break;
                case spv::Op::OpDPdyFine:
                    fn = wgsl::BuiltinFn::kDpdyFine;
                    break;
                case spv::Op::OpFwidthFine:
                    fn = wgsl::BuiltinFn::kFwidthFine;
                    break;
                case spv::Op::OpDPdxCoarse:
                    fn = wgsl::BuiltinFn::kDpdxCoarse;
                    break;
                case spv::Op::OpDPdyCoarse:
                    fn = wgsl::BuiltinFn::kDpdyCoarse;
                    break;
                case spv::Op::OpFwidthCoarse:
                    fn = wgsl::BuiltinFn::kFwidthCoarse;
                    break;
                default:
                    fn = wgsl::BuiltinFn::kQuantizeToF16;
                    break;
            }
            const Type* result = ResultType(inst);
            if (result == nullptr) {
                return false;
            }
            kest::Vector<const ast::Expression*, 2> args;
            const Type* arg_type = nullptr;
            for (uint32_t i = 0; i < inst.NumInOperands(); i++) {
                TypedExpression arg = MakeOperand(inst, i);
                if (!arg) {
                    return false;
                }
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
            const auto* vec = value.type->UnwrapAlias()->As<Vector>();
            const Type* bits_type =
                vec ? static_cast<const Type*>(types_.Vector(types_.U32(), vec->size))
                    : types_.U32();
            auto literal = [&](uint32_t bits) -> const ast::Expression* {
                const ast::Expression* scalar =
                    b().Literal(Source{}, bits, ast::IntLiteralExpression::Suffix::kU);
                return vec ? b().Call(Source{}, bits_type->Build(b()).expr, scalar) : scalar;
            };
            const ast::Expression* bits = b().Bitcast(Source{}, bits_type->Build(b()), value.expr);
            const ast::Expression* magnitude =
                b().Binary(Source{}, BinaryOp::kAnd, bits, literal(0x7fffffffu));
            return EmitConstDefOrWriteToHoisted(
                inst,
                {result, b().Binary(Source{}, BinaryOp::kEqual, magnitude, literal(0x7f800000u))},
                out);
        }
        case spv::Op::OpConvertFToS:
        case spv::Op::OpConvertFToU:
        case spv::Op::OpConvertSToF:
        case spv::Op::OpConvertUToF: {
            const Type* result = ResultType(inst);
            TypedExpression value = MakeOperand(inst, 0);
            if (!value || result == nullptr) {
                return false;
            }
            if (op == spv::Op::OpConvertSToF) {
                value = AsSigned(value);
            } else if (op == spv::Op::OpConvertUToF) {
                value = AsUnsigned(value);
            }
            // The conversion gives the signedness the instruction names; then the result type's.
            const Type* converted = result;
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
            const uint32_t values = op == spv::Op::OpBitFieldInsert ? 2 : 1;
            for (uint32_t i = 0; i < inst.NumInOperands(); i++) {
                TypedExpression arg = MakeOperand(inst, i);
                if (!arg) {
                    return false;
                }
                if (i < values) {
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
        case spv::Op::OpArrayLength: {
            TypedExpression base = MakeOperand(inst, 0);
            if (!base) {
                return false;
            }
            const auto* ref = base.type->As<Reference>();
            const auto* str = ref ? ref->type->UnwrapAlias()->As<Struct>() : nullptr;
            const uint32_t member = inst.GetSingleWordInOperand(1);
            if (str == nullptr || member >= str->members.size()) {
                return Fail() << "invalid array length operand: " << Print(inst), false;
            }
            const ast::Expression* array = b().MemberAccessor(
                Source{}, base.expr,
                b().Ident(Source{},
                          namer_.LookupMemberName(parser_.StructIdOf(str->name), member)));
            return EmitConstDefOrWriteToHoisted(
                inst,
                parser_.RectifySignedness(
                    {types_.U32(), b().Call(Source{}, b().Expr(wgsl::BuiltinFn::kArrayLength),
                                            b().Unary(Source{}, core::UnaryOp::kAddressOf, array))},
                    ResultType(inst)),
                out);
        }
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
        case spv::Op::OpImageSampleImplicitLod:
        case spv::Op::OpImageSampleExplicitLod:
        case spv::Op::OpImageSampleDrefImplicitLod:
        case spv::Op::OpImageSampleDrefExplicitLod:
        case spv::Op::OpImageSampleProjImplicitLod:
        case spv::Op::OpImageSampleProjExplicitLod:
        case spv::Op::OpImageSampleProjDrefImplicitLod:
        case spv::Op::OpImageSampleProjDrefExplicitLod:
        case spv::Op::OpImageFetch:
        case spv::Op::OpImageRead:
        case spv::Op::OpImageGather:
        case spv::Op::OpImageDrefGather:
        case spv::Op::OpImageQuerySize:
        case spv::Op::OpImageQuerySizeLod:
        case spv::Op::OpImageQueryLevels:
        case spv::Op::OpImageQuerySamples: {
            TypedExpression value = MakeImageAccess(inst, out);
            if (!value) {
                return false;
            }
            return EmitConstDefOrWriteToHoisted(inst, value, out);
        }
        case spv::Op::OpImageWrite: {
            TypedExpression value = MakeImageAccess(inst, out);
            return static_cast<bool>(value) || Succeeded();
        }

        default:
            break;
    }
    if (inst.result_id() != 0 && inst.NumInOperands() == 2) {
        TypedExpression value = MakeBinary(inst);
        if (!value) {
            return false;
        }
        return EmitConstDefOrWriteToHoisted(inst, value, out);
    }
    return Fail() << "unhandled instruction: " << Print(inst), false;
}

}  // namespace kest::spirv::reader::ast_parser
