// FunctionEmitter's memory instructions: variables, loads, stores and copies, and atomics as calls
// of stubs that the atomics lowering replaces.

#include "kest/lang/spirv/reader/ast_parser/function.h"

#include <cstdint>
#include <optional>
#include <string>

#include "kest/lang/spirv/reader/ast_lower/atomics.h"
#include "kest/lang/spirv/reader/ast_parser/function_records.h"
#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/call_statement.h"
#include "kest/lang/wgsl/ast/disable_validation_attribute.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "source/opt/instruction.h"

namespace kest::spirv::reader::ast_parser {

// --- Variables, loads and stores -----------------------------------------------------------------

std::optional<bool> FunctionEmitter::EmitMemoryInstruction(const Instruction& inst,
                                                           DefInfo* def,
                                                           StatementList& out) {
    // The three results mean different things: nullopt says the opcode is not one of these memory
    // instructions, false that emission failed, and true that the instruction is dealt with, even
    // when nothing was pushed to `out`.
    switch (inst.opcode()) {
        case spv::Op::OpVariable: {
            const Type* store = StoreTypeOfVariable(inst);
            if (store == nullptr) {
                return false;
            }
            const std::string name = namer_.GetOrMakeName(inst.result_id());
            // In-operand 0 of a variable is its storage class, so an initializer, if present, is
            // in-operand 1.
            if (inst.NumInOperands() > 1) {
                TypedExpression init = MakeOperand(inst, 1);
                if (!init) {
                    return false;
                }
                out.Push(b().Decl(b().Var(Source{}, name, store->Build(b()), init.expr)));
            } else {
                // WGSL zero-initializes a variable declared without a value. SPIR-V leaves the
                // contents undefined in this case, so zero is as good as anything else.
                out.Push(b().Decl(b().Var(Source{}, name, store->Build(b()))));
            }
            return true;
        }
        case spv::Op::OpAccessChain:
        case spv::Op::OpInBoundsAccessChain:
            // Made where used; its path is checked here, where it is defined.
            if (def && IsMemoryPointer(*def)) {
                // PathOf checks the constant indices and stores the path it finds, so a bad chain
                // fails here even if nothing uses the pointer, and later uses take the stored
                // path. No statement is pushed.
                return PathOf(inst.result_id()) != nullptr;
            }
            return true;
        case spv::Op::OpSampledImage:
        case spv::Op::OpImage:
            return true;  // made where used
        case spv::Op::OpCopyObject:
            if (def && def->inlined) {
                // An inlined copy declares nothing. A copy of a memory pointer has its path worked
                // out now, as a chain does; any other inlined copy, such as one of a handle, has
                // no path to check and succeeds at once.
                return !IsMemoryPointer(*def) || PathOf(inst.result_id()) != nullptr;
            }
            return EmitConstDefOrWriteToHoisted(inst, MakeOperand(inst, 0), out);
        case spv::Op::OpUndef:
            if (def && def->inlined) {
                // An image or a sampler (undefined pointers were refused): it has no value to
                // declare, and an image instruction on it finds no image.
                return true;
            }
            // Any value may stand for an undefined one, so the null value of the result type gives
            // the uses something definite to read.
            return EmitConstDefOrWriteToHoisted(inst, parser_.MakeNullExpression(ResultType(inst)),
                                                out);
        case spv::Op::OpLoad: {
            if (def && (def->inlined || def->point_size_value)) {
                // A handle, made where used; or the point size, which every use reads as 1.0.
                return true;
            }
            TypedExpression ptr = MakeOperand(inst, 0);
            if (!ptr) {
                return false;
            }
            // The pointer's expression is a WGSL reference, and reading it needs no operator.
            // Pairing that expression with the result type, instead of the reference type, is what
            // turns it into the loaded value. The load goes out as a statement at this point, so
            // that stores emitted later do not change what it read.
            return EmitConstDefOrWriteToHoisted(inst, {ResultType(inst), ptr.expr}, out);
        }
        case spv::Op::OpStore: {
            const uint32_t ptr_id = inst.GetSingleWordInOperand(0);
            const Instruction* ptr_def = parser_.DefinitionOf(ptr_id);
            // Zero means that the module has no pointer type for a per-vertex block, hence the
            // test for it below. The comparison is by type, so it catches the block's variable and
            // any other pointer to the whole block alike.
            const uint32_t per_vertex_pointer = parser_.position_builtin().struct_pointer_type_id;
            if (ptr_def != nullptr && per_vertex_pointer != 0 &&
                ptr_def->type_id() == per_vertex_pointer) {
                return Fail() << "storing to the whole per-vertex structure is not supported: "
                              << Print(inst),
                       false;
            }
            // This has to come before the pointer operand is made: a point size path has no memory
            // behind it, and MakePathExpression refuses to build an expression for one.
            if (IsPointSizePointer(ptr_id)) {
                // WGSL's point size is 1.0: storing that changes nothing, storing any other value
                // would be lost.
                if (IsConstantOne(inst.GetSingleWordInOperand(1))) {
                    return true;
                }
                return Fail() << "cannot store a value other than constant 1.0 to PointSize "
                                 "builtin: "
                              << Print(inst),
                       false;
            }
            // IsPointSizePointer answers false both for an ordinary pointer and when PathOf fails.
            // Only the failure state tells these apart, so it is checked before going on.
            if (!Succeeded()) {
                return false;
            }
            TypedExpression ptr = MakeOperand(inst, 0);
            if (!ptr) {
                return false;
            }
            TypedExpression value = MakeOperand(inst, 1);
            if (!value) {
                return false;
            }
            // The left side is the reference itself, so no dereference is written.
            out.Push(b().Assign(Source{}, ptr.expr, value.expr));
            return true;
        }
        case spv::Op::OpCopyMemory: {
            TypedExpression dst = MakeOperand(inst, 0);
            TypedExpression src = MakeOperand(inst, 1);
            if (!dst || !src) {
                return false;
            }
            // In-operand 0 is the target and in-operand 1 the source. Both are references; WGSL
            // loads the right side of an assignment by itself, so the copy needs no temporary.
            out.Push(b().Assign(Source{}, dst.expr, src.expr));
            return true;
        }
        case spv::Op::OpArrayLength: {
            TypedExpression base = MakeOperand(inst, 0);
            if (!base) {
                return false;
            }
            const auto* ref = base.type->As<Reference>();
            // The operand must refer to a structure, since the array is named as one of its
            // members. A base that is no reference leaves `str` null and is refused together with
            // a member index that is too big.
            const auto* str = ref ? ref->type->UnwrapAlias()->As<Struct>() : nullptr;
            // This operand is a literal member number, not the id of a constant, so it is read
            // directly and not through MakeOperand.
            const uint32_t member = inst.GetSingleWordInOperand(1);
            if (str == nullptr || member >= str->members.size()) {
                return Fail() << "invalid array length operand: " << Print(inst), false;
            }
            const ast::Expression* array = b().MemberAccessor(
                Source{}, base.expr,
                b().Ident(Source{},
                          namer_.LookupMemberName(parser_.StructIdOf(str->name), member)));
            // The builtin takes a pointer, hence the address-of: for a member `m` of a buffer `s`
            // the call is `arrayLength(&s.m)`. Its value is a u32, so it is labelled as such first
            // and then fitted to the signedness of the instruction's result type.
            return EmitConstDefOrWriteToHoisted(
                inst,
                parser_.RectifySignedness(
                    {types_.U32(), b().Call(Source{}, b().Expr(wgsl::BuiltinFn::kArrayLength),
                                            b().Unary(Source{}, core::UnaryOp::kAddressOf, array))},
                    ResultType(inst)),
                out);
        }
        default:
            return std::nullopt;
    }
}

// --- Atomics -------------------------------------------------------------------------------------

bool FunctionEmitter::EmitAtomic(const Instruction& inst, StatementList& out) {
    // Each instruction calls a stub of its own that stands for the builtin; the lowering makes
    // the memory atomic and calls the builtin instead.
    const spv::Op op = inst.opcode();
    // Zero is free to mark the literal because in-operand 0 is the pointer in each of these
    // instructions, and the pointer is added to the arguments separately.
    wgsl::BuiltinFn builtin = wgsl::BuiltinFn::kNone;
    // The in-operands after the pointer, in the builtin's order; 0 stands for the literal 1.
    kest::Vector<uint32_t, 2> operands;
    switch (op) {
        case spv::Op::OpAtomicLoad:
            builtin = wgsl::BuiltinFn::kAtomicLoad;
            break;
        case spv::Op::OpAtomicStore:
            builtin = wgsl::BuiltinFn::kAtomicStore;
            // In-operands 1 and 2 are the memory scope and the semantics, which the WGSL builtins
            // do not take. The value therefore comes from in-operand 3, here and in the other
            // instructions that have a single value.
            operands.Push(3);
            break;
        case spv::Op::OpAtomicExchange:
            builtin = wgsl::BuiltinFn::kAtomicExchange;
            operands.Push(3);
            break;
        case spv::Op::OpAtomicCompareExchange:
        case spv::Op::OpAtomicCompareExchangeWeak:
            builtin = wgsl::BuiltinFn::kAtomicCompareExchangeWeak;
            // Compare-exchange has two semantics operands, in 2 and 3, which moves the new value
            // to 4 and the comparator to 5. WGSL wants the comparator first, so 5 is pushed before
            // 4; swapping them would store the comparator.
            operands.Push(5);
            operands.Push(4);
            break;
        case spv::Op::OpAtomicIIncrement:
            builtin = wgsl::BuiltinFn::kAtomicAdd;
            // Increment and decrement carry no value operand, so the amount to add or subtract has
            // to be supplied as a literal.
            operands.Push(0);
            break;
        case spv::Op::OpAtomicIDecrement:
            builtin = wgsl::BuiltinFn::kAtomicSub;
            operands.Push(0);
            break;
        case spv::Op::OpAtomicIAdd:
            builtin = wgsl::BuiltinFn::kAtomicAdd;
            operands.Push(3);
            break;
        case spv::Op::OpAtomicISub:
            builtin = wgsl::BuiltinFn::kAtomicSub;
            operands.Push(3);
            break;
        case spv::Op::OpAtomicSMin:
        case spv::Op::OpAtomicUMin:
            builtin = wgsl::BuiltinFn::kAtomicMin;
            operands.Push(3);
            break;
        case spv::Op::OpAtomicSMax:
        case spv::Op::OpAtomicUMax:
            builtin = wgsl::BuiltinFn::kAtomicMax;
            operands.Push(3);
            break;
        case spv::Op::OpAtomicAnd:
            builtin = wgsl::BuiltinFn::kAtomicAnd;
            operands.Push(3);
            break;
        case spv::Op::OpAtomicOr:
            builtin = wgsl::BuiltinFn::kAtomicOr;
            operands.Push(3);
            break;
        case spv::Op::OpAtomicXor:
            builtin = wgsl::BuiltinFn::kAtomicXor;
            operands.Push(3);
            break;
        case spv::Op::OpAtomicFlagTestAndSet:
        case spv::Op::OpAtomicFlagClear:
        case spv::Op::OpAtomicFMinEXT:
        case spv::Op::OpAtomicFMaxEXT:
        case spv::Op::OpAtomicFAddEXT:
            return Fail() << "unsupported atomic op: " << Print(inst), false;
        default:
            return Fail() << "unhandled atomic op: " << Print(inst), false;
    }
    TypedExpression pointer = MakeOperand(inst, 0);
    if (!pointer) {
        return false;
    }
    // The builtins of the two signednesses are one WGSL builtin, which takes its signedness from
    // the memory: a signed minimum or maximum on unsigned memory (or the other way round) would
    // compute something else.
    const auto* location = pointer.type->As<Reference>();
    // `element` stays null if the pointer's type is not a reference, and the signedness test is
    // then skipped.
    const Type* element = location ? location->type->UnwrapAlias() : nullptr;
    const bool is_signed = op == spv::Op::OpAtomicSMin || op == spv::Op::OpAtomicSMax;
    const bool is_unsigned = op == spv::Op::OpAtomicUMin || op == spv::Op::OpAtomicUMax;
    // With the memory word 0xFFFFFFFF and the operand 1, a signed minimum keeps the word, which is
    // -1, while an unsigned minimum stores 1.
    if (element != nullptr &&
        ((is_signed && !element->Is<I32>()) || (is_unsigned && !element->Is<U32>()))) {
        return Fail() << "the signedness of " << Print(inst) << " differs from its memory's", false;
    }
    // A store has no result type. A null `result` stands for this from here on: the stub then
    // returns nothing and the call becomes a plain statement.
    const Type* result = inst.type_id() != 0 ? ResultType(inst) : nullptr;
    kest::Vector<TypedExpression, 3> args{pointer};
    for (uint32_t operand : operands) {
        // The literal 1 must have the same type as the memory's value, which for these
        // instructions is the result type: `1i` for i32 and `1u` for u32.
        if (operand != 0) {
            args.Push(MakeOperand(inst, operand));
        } else if (result != nullptr && result->UnwrapAlias()->Is<I32>()) {
            args.Push(
                {result, b().Literal(Source{}, int32_t{1}, ast::IntLiteralExpression::Suffix::kI)});
        } else if (result != nullptr && result->UnwrapAlias()->Is<U32>()) {
            args.Push({result,
                       b().Literal(Source{}, uint32_t{1}, ast::IntLiteralExpression::Suffix::kU)});
        } else {
            // No literal is made for any other result type. The empty entry makes the check below
            // fail the instruction.
            args.Push({});
        }
        if (!args.Back()) {
            // Making the operand may already have reported a failure of its own. A message is
            // added only if none was, so that an empty operand does not end emission silently.
            if (Succeeded()) {
                Fail() << "an operand of an atomic instruction has no WGSL value: " << Print(inst);
            }
            return false;
        }
    }
    kest::Vector<const ast::Parameter*, 3> params;
    kest::Vector<const ast::Expression*, 3> call_args;
    // The parameters take their types from the arguments, so the signature fits its one call by
    // construction. A compare-exchange gets `p0` for the pointer, `p1` for the comparator and `p2`
    // for the new value.
    for (size_t i = 0; i < args.Length(); i++) {
        params.Push(b().create<ast::Parameter>(
            Source{}, b().Ident(Source{}, "p" + std::to_string(i)), args[i].type->Build(b()),
            kest::VectorRef<const ast::Attribute*>{}));
        call_args.Push(args[i].expr);
    }
    // Several instructions may ask for the same base name, so the stub and its call share the
    // symbol returned here and do not rely on the string.
    const Symbol name = b().Symbols().New(std::string("stub_") + wgsl::ToString(builtin));
    // The stub attribute records which builtin is meant, so the lowering need not parse the name.
    // The second attribute lets a function without a body through validation until then.
    kest::Vector<const ast::Attribute*, 2> attributes{
        b().create<Atomics::Stub>(builtin),
        b().create<ast::DisableValidationAttribute>(ast::ValidationKind::kFunctionHasNoBody)};
    // The declaration goes straight to the module, while only the call goes into the statement
    // list of the function being emitted.
    b().AST()->AddFunction(b().create<ast::Function>(
        Source{}, b().Ident(name), params, result ? result->Build(b()) : ast::Type{}, nullptr,
        attributes, kest::VectorRef<const ast::Attribute*>{}));
    const ast::CallExpression* call = b().Call(Source{}, b().Expr(b().Ident(name)), call_args);
    if (result == nullptr) {
        out.Push(b().CallStmt(Source{}, call));
        return true;
    }
    // A call with a result is emitted as a definition, like a load, so the atomic operation runs
    // once at this place however many uses its result has.
    return EmitConstDefOrWriteToHoisted(inst, {result, call}, out);
}

}  // namespace kest::spirv::reader::ast_parser
