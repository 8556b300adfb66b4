// FunctionEmitter: the emission of one function, from its declaration to its body; the other
// function_*.cc files hold the analysis, the walk, the instructions and the wrapper.

#include "kest/lang/spirv/reader/ast_parser/function.h"

#include <string>

#include "kest/lang/spirv/reader/ast_parser/function_records.h"
#include "kest/lang/spirv/reader/ast_parser/spirv_word.h"
#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/bitcast_expression.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "source/opt/function.h"
#include "source/opt/instruction.h"

namespace kest::spirv::reader::ast_parser {

// --- The emitter ---------------------------------------------------------------------------------

FunctionEmitter::FunctionEmitter(ASTParser* parser,
                                 const spvtools::opt::Function& function,
                                 const EntryPointRecord* entry_point)
    : parser_(*parser),
      builder_(parser->builder()),
      types_(parser->types()),
      namer_(parser->namer()),
      function_(function),
      entry_point_(entry_point) {
    // The bottom frame holds the function's own statements and has no construct or end block. Emit
    // counts on it being alone on the stack both before and after the walk of the blocks.
    statements_stack_.Push(StatementFrame(nullptr, 0, nullptr));
}

FunctionEmitter::~FunctionEmitter() = default;

const ast::Expression* FunctionEmitter::Id(const std::string& name) {
    return b().Expr(b().Ident(Source{}, name));
}

const Type* FunctionEmitter::ResultType(const Instruction& inst) {
    return parser_.ConvertType(inst.type_id());
}

// An invalid expression, a null target type or a type that is already the same comes back
// untouched, so callers can chain conversions without checks. Aliases are unwrapped first and the
// types compared as pointers, so an alias of the target type gets no bitcast.
TypedExpression FunctionEmitter::Bitcast(TypedExpression expr, const Type* to) {
    if (!expr || to == nullptr || expr.type->UnwrapAlias() == to->UnwrapAlias()) {
        return expr;
    }
    return {to, b().Bitcast(Source{}, to->Build(b()), expr.expr)};
}

// Only u32 and vectors of u32 change: a three-element u32 vector is bitcast to a three-element i32
// vector. Floats, bools and values that are already signed pass through as they are.
TypedExpression FunctionEmitter::AsSigned(TypedExpression expr) {
    if (!expr) {
        return expr;
    }
    const Type* type = expr.type->UnwrapAlias();
    if (type->Is<U32>()) {
        return Bitcast(expr, types_.I32());
    }
    if (auto* vec = type->As<Vector>(); vec && vec->type->Is<U32>()) {
        return Bitcast(expr, types_.Vector(types_.I32(), vec->size));
    }
    return expr;
}

TypedExpression FunctionEmitter::AsUnsigned(TypedExpression expr) {
    if (!expr) {
        return expr;
    }
    const Type* type = expr.type->UnwrapAlias();
    if (type->Is<I32>()) {
        return Bitcast(expr, types_.U32());
    }
    if (auto* vec = type->As<Vector>(); vec && vec->type->Is<I32>()) {
        return Bitcast(expr, types_.Vector(types_.U32(), vec->size));
    }
    return expr;
}

// Goes from the value to its definition and from there to the definition of its type; an unknown
// id at either step gives false. For a pointer type, in-operand 0 is the storage class.
bool FunctionEmitter::IsHandleValue(uint32_t id) {
    const Instruction* def = parser_.DefinitionOf(id);
    const Instruction* type = def != nullptr ? parser_.DefinitionOf(def->type_id()) : nullptr;
    return type != nullptr &&
           (type->opcode() == spv::Op::OpTypeImage || type->opcode() == spv::Op::OpTypeSampler ||
            (type->opcode() == spv::Op::OpTypePointer &&
             type->GetSingleWordInOperand(0) == Word(spv::StorageClass::UniformConstant)));
}

const Type* FunctionEmitter::StoreTypeOfVariable(const Instruction& var) {
    const Instruction* type = parser_.DefinitionOf(var.type_id());
    if (type == nullptr || type->opcode() != spv::Op::OpTypePointer) {
        return nullptr;
    }
    // In-operand 1 of OpTypePointer is the pointee type, which is what the variable stores;
    // in-operand 0 is the storage class.
    return parser_.ConvertType(type->GetSingleWordInOperand(1));
}

// Runs the steps in a fixed order: declaration, block analysis, structured order, constructs and
// edges, hoisting, and only then the walk that makes statements. Every step reads records left by
// earlier ones, and a false result ends the emission at once.
bool FunctionEmitter::Emit() {
    if (!Succeeded()) {
        return false;
    }
    // A function without blocks is only a declaration, so there is nothing to emit and that counts
    // as success.
    if (function_.begin() == function_.end()) {
        return true;
    }
    if (entry_point_ != nullptr && !CheckInterfaceSize()) {
        return false;
    }
    if (entry_point_ != nullptr && !entry_point_->first_for_function) {
        // The emission of the function's first entry point makes the inner function.
        return EmitEntryPointWrapper();
    }
    kest::Vector<const ast::Parameter*, 8> params;
    const Type* return_type = nullptr;
    if (!ParseFunctionDeclaration(&params, &return_type)) {
        return false;
    }
    function_result_ = return_type;
    if (!AnalyzeBlocks()) {
        return false;
    }
    OrderBlocks();
    // The order of this chain matters, and it stops at the first refusal. ComputeHoisting compares
    // positions in the structured order and the constructs of blocks, so it can only run once the
    // blocks are ordered and labelled.
    if (!CheckHeaderOrder() || !LabelControlFlowConstructs() || !MarkSwitchCases() ||
        !ClassifyCFGEdges() || !MarkIfClauses() || !RejectUnknownPointers() || !ComputeHoisting()) {
        return false;
    }
    KEST_ASSERT(statements_stack_.Length() == 1);
    if (!EmitBlocksInOrder()) {
        return false;
    }
    // Only the bottom frame is read for the body, so statements in a frame still open here would
    // be lost; the emission fails instead.
    if (statements_stack_.Length() != 1) {
        return Fail() << "internal error: statement-list stack should have 1 element but has "
                      << statements_stack_.Length(),
               false;
    }
    statements_stack_[0].Finalize(b());
    // The list is copied out of the frame because the Clear below destroys the frame that owns it.
    // Finalize has to come before the copy.
    const StatementList body = statements_stack_[0].statements();
    statements_stack_.Clear();
    // The stack is left with one fresh frame, now tied to the outermost construct. Taking the
    // front of `constructs_` relies on LabelControlFlowConstructs having made at least one.
    statements_stack_.Push(StatementFrame(constructs_.front().get(), 0, nullptr));
    std::string name = entry_point_ ? entry_point_->inner_implementation_name
                                    : namer_.GetOrMakeName(function_.result_id());
    // The inner function of an entry point is made without parameters, whatever the declaration
    // gave. ParseFunctionDeclaration still had to run for the return type and its checks.
    if (entry_point_) {
        params.Clear();
    }
    b().Func(Source{}, name, params, return_type->Build(b()), body);
    if (entry_point_) {
        return EmitEntryPointWrapper();
    }
    return Succeeded();
}

bool FunctionEmitter::ParseFunctionDeclaration(kest::Vector<const ast::Parameter*, 8>* params,
                                               const Type** return_type) {
    const Instruction& def = function_.DefInst();
    *return_type = parser_.ConvertType(def.type_id());
    // A failed conversion has reported its own error, so the internal error below is kept for a
    // null type that nobody explained.
    if (!Succeeded()) {
        return false;
    }
    if (*return_type == nullptr) {
        return Fail() << "internal error: unregistered return type for function with ID "
                      << function_.result_id(),
               false;
    }
    // The callback returns nothing and so cannot end the iteration. Once this flag is false, the
    // calls for the remaining parameters return at once, and only the first bad parameter is
    // reported.
    bool ok = true;
    function_.ForEachParam([&](const Instruction* param) {
        if (!ok) {
            return;
        }
        const Type* type = nullptr;
        // A handle's type is worked out from the parameter instruction itself, not from its type
        // id alone, as is enough for other parameters.
        if (IsHandleValue(param->result_id())) {
            type = parser_.HandleTypeOf(*param);
        } else {
            type = parser_.ConvertType(param->type_id());
        }
        if (type == nullptr) {
            if (Succeeded()) {
                Fail() << "unhandled function parameter type: " << Print(*param);
            }
            ok = false;
            return;
        }
        // Pointers may only point into function, private or workgroup memory; a pointer to storage
        // memory, for instance, ends the emission here.
        if (auto* ptr = type->As<Pointer>(); ptr &&
                                             ptr->address_space != core::AddressSpace::kFunction &&
                                             ptr->address_space != core::AddressSpace::kPrivate &&
                                             ptr->address_space != core::AddressSpace::kWorkgroup) {
            Fail() << "pointer parameters in this address space are not supported: "
                   << Print(*param);
            ok = false;
            return;
        }
        // Parameters are pushed in the order of the declaration, so their positions match the
        // arguments of a call.
        params->Push(b().create<ast::Parameter>(
            Source{}, b().Ident(Source{}, namer_.GetOrMakeName(param->result_id())),
            type->Build(b()), kest::VectorRef<const ast::Attribute*>{}));
        declared_types_.emplace(param->result_id(), type);
    });
    return ok && Succeeded();
}

}  // namespace kest::spirv::reader::ast_parser
