// ASTPrinter: functions, entry points and statements of the HLSL printer.

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/reference.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/core/type/void.h"
#include "kest/lang/hlsl/writer/ast_printer/ast_printer.h"
#include "kest/lang/hlsl/writer/ast_raise/buffer_accesses.h"
#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/break_if_statement.h"
#include "kest/lang/wgsl/ast/break_statement.h"
#include "kest/lang/wgsl/ast/call_statement.h"
#include "kest/lang/wgsl/ast/case_statement.h"
#include "kest/lang/wgsl/ast/compound_assignment_statement.h"
#include "kest/lang/wgsl/ast/const.h"
#include "kest/lang/wgsl/ast/const_assert.h"
#include "kest/lang/wgsl/ast/continue_statement.h"
#include "kest/lang/wgsl/ast/discard_statement.h"
#include "kest/lang/wgsl/ast/for_loop_statement.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/if_statement.h"
#include "kest/lang/wgsl/ast/increment_decrement_statement.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/internal_attribute.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/loop_statement.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/return_statement.h"
#include "kest/lang/wgsl/ast/switch_statement.h"
#include "kest/lang/wgsl/ast/traverse_expressions.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "kest/lang/wgsl/ast/while_statement.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/switch_statement.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/lang/wgsl/sem/variable.h"
#include "kest/utils/ice/ice.h"

namespace kest::hlsl::writer {

namespace {

/// Restores the printer's continuing emitter when it goes out of scope.
class ContinuingScope {
  public:
    // The old emitter is moved into previous_ before slot_ is overwritten. Loops nest by stacking
    // these scopes: the inner loop's emitter is active until its scope ends, then the outer loop's
    // comes back.
    ContinuingScope(std::function<bool()>& slot, std::function<bool()> emitter)
        : slot_(slot), previous_(std::move(slot)) {
        slot_ = std::move(emitter);
    }
    // Runs on early returns as well, so a loop whose body fails to print still hands the outer
    // loop its own emitter.
    ~ContinuingScope() { slot_ = std::move(previous_); }

  private:
    // Held by reference, so the slot must outlive this object.
    std::function<bool()>& slot_;
    std::function<bool()> previous_;
};

/// Whether `expr` has no constant value.
bool IsDynamic(const sem::Info& sem, const ast::Expression* expr) {
    // An expression without value semantics counts as dynamic too, which sends an indexed
    // assignment to a setter helper rather than to a plain index.
    auto* value = sem.Get<sem::ValueExpression>(expr);
    return value == nullptr || value->ConstantValue() == nullptr;
}

}  // namespace

// Prints a function that is not an entry point: signature first, then body. It returns true
// without printing anything for functions that exist only to carry an attribute, so true does not
// mean that text was produced.
bool ASTPrinter::EmitFunction(const ast::Function* func) {
    for (const ast::Attribute* attr : func->attributes) {
        if (auto* intrinsic = As<DecomposeMemoryAccess::Intrinsic>(attr)) {
            // Among the memory-access intrinsics only atomics on storage buffers need a function
            // of their own in the output. The rest are accepted here without a definition.
            if (intrinsic->address_space == core::AddressSpace::kStorage && intrinsic->IsAtomic()) {
                return EmitStorageAtomicHelper(func, intrinsic);
            }
            return true;
        }
    }
    for (const ast::Attribute* attr : func->attributes) {
        if (attr->Is<ast::InternalAttribute>()) {
            return true;
        }
    }
    auto* sem = Sem().Get(func);
    if (sem == nullptr) {
        KEST_ICE << "function without semantic information";
        return false;
    }
    const std::string name(func->name->symbol.NameView());
    {
        // The signature's writer stays open until the end of this block. A line reaches the buffer
        // when its writer is destroyed, so whatever is written through other writers in the
        // meantime lands above the signature.
        auto out = Line();
        // HLSL cannot name an array type directly as a return type, so the array gets a typedef
        // and the function returns that. For a function f the alias starts from f_ret and is made
        // unique. The inner writer, pre, closes before out does, which puts the typedef above the
        // signature that uses it.
        if (sem->ReturnType()->Is<core::type::Array>()) {
            const std::string typedef_name = UniqueIdentifier(name + "_ret");
            auto pre = Line();
            pre << "typedef ";
            if (!EmitTypeAndName(pre, sem->ReturnType(), core::AddressSpace::kUndefined,
                                 core::Access::kReadWrite, typedef_name)) {
                return false;
            }
            pre << ";";
            out << typedef_name;
        } else if (!EmitType(out, sem->ReturnType(), core::AddressSpace::kUndefined,
                             core::Access::kReadWrite, "")) {
            return false;
        }
        out << " " << name << "(";
        bool first = true;
        for (const sem::Parameter* param : sem->Parameters()) {
            if (!first) {
                out << ", ";
            }
            first = false;
            const core::type::Type* type = param->Type();
            core::AddressSpace address_space = core::AddressSpace::kUndefined;
            core::Access access = core::Access::kUndefined;
            // HLSL has no pointers. A pointer to storage or uniform memory is printed as its store
            // type with the address space and access passed on to the type printer; a pointer to
            // other memory becomes an inout parameter of the store type, so writes reach the
            // caller's variable.
            if (auto* ptr = type->As<core::type::Pointer>()) {
                type = ptr->StoreType();
                if (ptr->AddressSpace() == core::AddressSpace::kStorage ||
                    ptr->AddressSpace() == core::AddressSpace::kUniform) {
                    address_space = ptr->AddressSpace();
                    access = ptr->Access();
                } else {
                    out << "inout ";
                }
            }
            if (!EmitTypeAndName(out, type, address_space, access,
                                 param->Declaration()->name->symbol.NameView())) {
                return false;
            }
        }
        out << ") {";
    }
    // A void function may simply end after a discard, so only functions that return a value need
    // the special body.
    if (sem->DiscardStatement() != nullptr && !sem->ReturnType()->Is<core::type::Void>()) {
        if (!EmitFunctionBodyWithDiscard(func)) {
            return false;
        }
    } else if (!EmitStatementsWithIndent(func->body->statements)) {
        return false;
    }
    Line() << "}";
    return true;
}

// Prints the body of a value-returning function that contains a discard. The body goes inside if
// (true) { ... }, followed by a declared but unassigned variable and a return of it, so the
// function text ends in a return even where the original statements end in a discard. The caller
// prints the signature and the closing brace.
bool ASTPrinter::EmitFunctionBodyWithDiscard(const ast::Function* func) {
    auto* sem = Sem().Get(func);
    if (sem == nullptr) {
        KEST_ICE << "function without semantic information";
        return false;
    }
    KEST_ASSERT(sem->DiscardStatement() && !sem->ReturnType()->Is<core::type::Void>());
    ScopedIndent indent(this);
    Line() << "if (true) {";
    if (!EmitStatementsWithIndent(func->body->statements)) {
        return false;
    }
    Line() << "}";
    // Made unique because the variable shares the function's scope with names taken from the
    // source program.
    const std::string unused = UniqueIdentifier("unused");
    {
        auto out = Line();
        if (!EmitTypeAndName(out, sem->ReturnType(), core::AddressSpace::kUndefined,
                             core::Access::kReadWrite, unused)) {
            return false;
        }
        out << ";";
    }
    Line() << "return " << unused << ";";
    return true;
}

// Prints an entry point. Unlike EmitFunction it writes the workgroup attribute for compute stages,
// passes each parameter's own address space and access to the type printer, and closes the body
// with a return if the last statement is not one.
bool ASTPrinter::EmitEntryPointFunction(const ast::Function* func) {
    auto* sem = Sem().Get(func);
    if (sem == nullptr) {
        KEST_ICE << "entry point without semantic information";
        return false;
    }
    {
        auto out = Line();
        if (func->PipelineStage() == ast::PipelineStage::kCompute) {
            const sem::WorkgroupSize& size = sem->WorkgroupSize();
            // Each dimension is optional and is empty while it still depends on an override. All
            // three must be known numbers here, since numthreads takes literal sizes.
            if (!size[0] || !size[1] || !size[2]) {
                AddError(
                    "override-expressions should have been removed with the SubstituteOverride "
                    "transform");
                return false;
            }
            // The attribute shares a writer with the signature, and the embedded newline splits
            // them. Sizes 8, 8 and 1 give [numthreads(8, 8, 1)] directly above the function.
            out << "[numthreads(" << *size[0] << ", " << *size[1] << ", " << *size[2] << ")]\n";
        }
        if (!EmitTypeAndName(out, sem->ReturnType(), core::AddressSpace::kUndefined,
                             core::Access::kUndefined, func->name->symbol.NameView())) {
            return false;
        }
        out << "(";
        bool first = true;
        for (const sem::Parameter* param : sem->Parameters()) {
            if (!first) {
                out << ", ";
            }
            first = false;
            if (!param->Type()->Is<core::type::Struct>()) {
                KEST_ICE << "Unsupported non-struct entry point parameter";
            }
            if (!EmitTypeAndName(out, param->Type(), param->AddressSpace(), param->Access(),
                                 param->Declaration()->name->symbol.NameView())) {
                return false;
            }
        }
        out << ") {";
    }
    {
        ScopedIndent indent(this);
        if (!EmitStatements(func->body->statements)) {
            return false;
        }
        // The emptiness test has to come first, because Back() needs at least one element.
        if (func->body->statements.IsEmpty() ||
            !func->body->statements.Back()->Is<ast::ReturnStatement>()) {
            Line() << "return;";
        }
    }
    Line() << "}";
    return true;
}

// Stops at the first statement that fails. Lines already written stay in the buffer, so a false
// result means the text is incomplete and must not be used.
bool ASTPrinter::EmitStatements(VectorRef<const ast::Statement*> stmts) {
    for (const ast::Statement* stmt : stmts) {
        if (!EmitStatement(stmt)) {
            return false;
        }
    }
    return true;
}

bool ASTPrinter::EmitStatementsWithIndent(VectorRef<const ast::Statement*> stmts) {
    ScopedIndent indent(this);
    return EmitStatements(stmts);
}

// Prints one statement by dispatching on its node type. Statements that need no run-time code
// return true without a line, and an unknown type is reported as an error.
bool ASTPrinter::EmitStatement(const ast::Statement* stmt) {
    // accesses_ is null when this printer does not write the buffer accesses itself. Otherwise the
    // size reads are handled before the statement opens its own line, so anything printed for them
    // precedes it.
    if (accesses_ != nullptr && !EmitSizeReads(stmt)) {
        return false;
    }
    if (auto* assign = stmt->As<ast::AssignmentStatement>()) {
        if (accesses_ != nullptr) {
            // An assignment registered as a buffer store must be caught before EmitAssign, which
            // would print it as an ordinary assignment with an equals sign.
            if (const BufferStore* store = accesses_->StoreAt(assign)) {
                return EmitBufferStore(*store);
            }
        }
        return EmitAssign(assign);
    }
    if (stmt->IsAnyOf<ast::CompoundAssignmentStatement, ast::IncrementDecrementStatement>()) {
        return EmitCompoundAssign(stmt);
    }
    if (auto* block = stmt->As<ast::BlockStatement>()) {
        return EmitBlock(block);
    }
    if (stmt->Is<ast::BreakStatement>()) {
        Line() << "break;";
        return true;
    }
    if (auto* break_if = stmt->As<ast::BreakIfStatement>()) {
        return EmitBreakIf(break_if);
    }
    if (auto* call = stmt->As<ast::CallStatement>()) {
        // Opened before the call is printed but written out only when it goes out of scope, so
        // lines that the arguments need in front of them still come first.
        auto out = Line();
        if (!EmitCall(out, call->expr)) {
            return false;
        }
        out << ";";
        return true;
    }
    if (stmt->Is<ast::ContinueStatement>()) {
        return EmitContinue();
    }
    if (stmt->Is<ast::DiscardStatement>()) {
        Line() << "discard;";
        return true;
    }
    if (auto* if_stmt = stmt->As<ast::IfStatement>()) {
        return EmitIf(if_stmt);
    }
    if (auto* loop = stmt->As<ast::LoopStatement>()) {
        return EmitLoop(loop);
    }
    if (auto* for_loop = stmt->As<ast::ForLoopStatement>()) {
        return EmitForLoop(for_loop);
    }
    if (auto* while_stmt = stmt->As<ast::WhileStatement>()) {
        return EmitWhile(while_stmt);
    }
    if (auto* ret = stmt->As<ast::ReturnStatement>()) {
        return EmitReturn(ret);
    }
    if (auto* switch_stmt = stmt->As<ast::SwitchStatement>()) {
        return EmitSwitch(switch_stmt);
    }
    if (auto* decl = stmt->As<ast::VariableDeclStatement>()) {
        const ast::Variable* var = decl->variable.Get();
        if (var->Is<ast::Var>()) {
            return EmitVar(var);
        }
        if (var->Is<ast::Let>()) {
            return EmitLet(var);
        }
        // A const is evaluated when the shader is compiled, so no declaration is needed at run
        // time.
        if (var->Is<ast::Const>()) {
            return true;
        }
        KEST_ICE << "unknown variable type: " << var->ClassRecord().name;
        return false;
    }
    // A const_assert is checked at compile time and leaves nothing to execute.
    if (stmt->Is<ast::ConstAssert>()) {
        return true;
    }
    AddError(std::string("unknown statement type: ") + stmt->ClassRecord().name);
    return false;
}

bool ASTPrinter::EmitBlock(const ast::BlockStatement* stmt) {
    Line() << "{";
    if (!EmitStatementsWithIndent(stmt->statements)) {
        return false;
    }
    Line() << "}";
    return true;
}

// Prints the exit test on one line. The surrounding continuing block is printed inline in a while
// (true) loop, so a plain break leaves that loop.
bool ASTPrinter::EmitBreakIf(const ast::BreakIfStatement* stmt) {
    auto out = Line();
    out << "if (";
    if (!EmitExpression(out, stmt->condition)) {
        return false;
    }
    out << ") { break; }";
    return true;
}

// Prints an assignment. Writes to a vector component, matrix column or matrix element picked by a
// run-time index go through generated setter functions; the rest become a plain lhs = rhs.
bool ASTPrinter::EmitAssign(const ast::AssignmentStatement* stmt) {
    const sem::Info& sem = Sem();
    if (auto* row = stmt->lhs.Get()->As<ast::IndexAccessorExpression>()) {
        // In m[c][r] the outer accessor holds the row index and its object, m[c], holds the column
        // index. This case has to be tried first: m[c] is itself a vector, so the vector case
        // below would otherwise take m[c][i] and pass m[c] as the container.
        if (auto* column = row->object->As<ast::IndexAccessorExpression>()) {
            auto* object = sem.Get<sem::ValueExpression>(column->object.Get());
            if (object != nullptr) {
                if (auto* mat = object->Type()->UnwrapRef()->As<core::type::Matrix>()) {
                    // One run-time index is enough. In m[i][1] the constant 1 is just passed to
                    // the helper as an ordinary argument.
                    if (IsDynamic(sem, row->index) || IsDynamic(sem, column->index)) {
                        return EmitDynamicMatrixScalarAssignment(stmt, mat);
                    }
                }
            }
        }
        // Handles a single index, or the last one of a chain. With an array of matrices, a[i][j] =
        // v skips the case above because a is not a matrix, and arrives here with a[i] as the
        // matrix.
        auto* object = sem.Get<sem::ValueExpression>(row->object.Get());
        if (object != nullptr) {
            const core::type::Type* type = object->Type()->UnwrapRef();
            if (auto* mat = type->As<core::type::Matrix>()) {
                if (IsDynamic(sem, row->index)) {
                    return EmitDynamicMatrixVectorAssignment(stmt, mat);
                }
            }
            if (auto* vec = type->As<core::type::Vector>()) {
                if (IsDynamic(sem, row->index)) {
                    return EmitDynamicVectorAssignment(stmt, vec);
                }
            }
        }
    }
    // Asked before the line is opened, so a refused value prints nothing of the assignment.
    if (!SpendStoredValue(stmt->rhs)) {
        return false;
    }
    auto out = Line();
    if (!EmitExpression(out, stmt->lhs.Get())) {
        return false;
    }
    out << " = ";
    if (!EmitExpression(out, stmt->rhs)) {
        return false;
    }
    out << ";";
    return true;
}

namespace {

/// The text of `op` where a compound assignment may be written out by the printer; null for an
/// operator that a polyfill rewrites.
const char* ExpandableOperatorText(core::BinaryOp op) {
    switch (op) {
        case core::BinaryOp::kDivide:
        case core::BinaryOp::kModulo:
        case core::BinaryOp::kShiftLeft:
        case core::BinaryOp::kShiftRight:
            return nullptr;
        default:
            return ASTPrinter::BinaryOperatorText(op);
    }
}

/// The target of `stmt`, a compound assignment or an increment or decrement, and its operator.
std::pair<const ast::Expression*, core::BinaryOp> CompoundTarget(const ast::Statement* stmt) {
    if (auto* compound = stmt->As<ast::CompoundAssignmentStatement>()) {
        return {compound->lhs.Get(), compound->op};
    }
    if (auto* step = stmt->As<ast::IncrementDecrementStatement>()) {
        return {step->lhs, step->increment ? core::BinaryOp::kAdd : core::BinaryOp::kSubtract};
    }
    // Callers recognise an unsupported statement by the null target; the operator beside it is
    // only a filler.
    return {nullptr, core::BinaryOp::kAdd};
}

}  // namespace

// Decides whether a compound assignment, increment or decrement may be printed as target = (target
// op value). The target text appears twice, so only simple targets qualify. EmitCompoundAssign
// treats a false result as an internal error, so statements rejected here must have been rewritten
// before they reach the printer.
bool ASTPrinter::ExpandsCompoundAssignment(const sem::Info& sem, const ast::Statement* stmt) {
    auto [target, op] = CompoundTarget(stmt);
    if (target == nullptr || ExpandableOperatorText(op) == nullptr) {
        return false;
    }
    const ast::Expression* root = target;
    // One member step is looked through, and no more. x += 1 and s.f += 1 qualify; s.t.f += 1 does
    // not, because s.t is not an identifier, and neither does a[i] += 1, whose index would be
    // evaluated twice.
    if (auto* member = target->As<ast::MemberAccessorExpression>()) {
        root = member->object.Get();
    }
    if (!root->Is<ast::IdentifierExpression>()) {
        return false;
    }
    auto* root_value = sem.Get<sem::ValueExpression>(root);
    auto* target_value = sem.Get<sem::ValueExpression>(target);
    if (root_value == nullptr || target_value == nullptr) {
        return false;
    }
    auto* ref = root_value->Type()->As<core::type::Reference>();
    // The root must be a reference, which rules out access through a pointer variable. Matrices
    // are excluded here and on the right-hand side because the HLSL * operator multiplies them
    // component by component.
    if (ref == nullptr || target_value->Type()->UnwrapRef()->Is<core::type::Matrix>()) {
        return false;
    }
    // Only variables in these address spaces are written with a plain assignment. Storage buffers
    // are among those turned away, as their writes take another form.
    switch (ref->AddressSpace()) {
        case core::AddressSpace::kFunction:
        case core::AddressSpace::kPrivate:
        case core::AddressSpace::kWorkgroup:
            break;
        default:
            return false;
    }
    if (auto* compound = stmt->As<ast::CompoundAssignmentStatement>()) {
        auto* value = sem.Get<sem::ValueExpression>(compound->rhs);
        // The value is printed after the second copy of the target, so it must not have effects
        // that could interfere with that read.
        return value != nullptr && !value->HasSideEffects() &&
               !value->Type()->UnwrapRef()->Is<core::type::Matrix>();
    }
    // An increment or decrement has no right-hand expression, so the checks on the target are
    // sufficient.
    return true;
}

// Writes the statement out in full: x += 2 becomes x = (x + 2); and i-- becomes i = (i - 1); for a
// signed i. The parentheses keep the right-hand side together as one operation.
bool ASTPrinter::EmitCompoundAssign(const ast::Statement* stmt) {
    if (!ExpandsCompoundAssignment(Sem(), stmt)) {
        KEST_ICE << "a compound assignment reached the HLSL printer that it cannot write out";
        return false;
    }
    auto [target, op] = CompoundTarget(stmt);
    auto out = Line();
    if (!EmitExpression(out, target)) {
        return false;
    }
    out << " = (";
    if (!EmitExpression(out, target)) {
        return false;
    }
    // The check at the top has already ruled out operators for which this text is null.
    out << " " << ExpandableOperatorText(op) << " ";
    if (auto* compound = stmt->As<ast::CompoundAssignmentStatement>()) {
        if (!EmitExpression(out, compound->rhs)) {
            return false;
        }
    } else {
        // The 1 takes the target's type, as ExpandCompoundAssignment's abstract 1 does.
        auto* value = Sem().Get<sem::ValueExpression>(target);
        // The check at the top also required semantic information for the target, so value is not
        // null.
        out << (value->Type()->UnwrapRef()->Is<core::type::U32>() ? "1u" : "1");
    }
    out << ");";
    return true;
}

namespace {

/// " = (<name>.xxx == int3(0, 1, 2)) ? val.xxx : " for `width`; empty for another width.
std::string SelectByIndex(const char* name, uint32_t width) {
    // The comparison works per component, and val is a scalar repeated to the full width. With
    // width 3 and index 1 the mask is (false, true, false), so only the y component takes val and
    // the others keep what follows the colon. An index outside the width matches nothing and
    // leaves the vector unchanged.
    switch (width) {
        case 2:
            return std::string(" = (") + name + ".xx == int2(0, 1)) ? val.xx : ";
        case 3:
            return std::string(" = (") + name + ".xxx == int3(0, 1, 2)) ? val.xxx : ";
        case 4:
            return std::string(" = (") + name + ".xxxx == int4(0, 1, 2, 3)) ? val.xxxx : ";
        default:
            return "";
    }
}

}  // namespace

// Prints a call as a statement of its own. The arguments must be in the order of the helper's
// parameters, and the first one must be assignable because the setters take it as inout.
bool ASTPrinter::EmitHelperCallStatement(const std::string& name,
                                         std::initializer_list<const ast::Expression*> args) {
    auto out = Line();
    out << name << "(";
    bool first = true;
    for (const ast::Expression* arg : args) {
        if (!first) {
            out << ", ";
        }
        first = false;
        if (!EmitExpression(out, arg)) {
            return false;
        }
    }
    out << ");";
    return true;
}

// Opens a setter function in helpers_, apart from the text of the current function, and leaves the
// body and closing brace to the caller. The indices text must end in a comma and a space, because
// the value parameter is appended straight after it. For a float3 with prefix set_ the result is:
// void set_float3(inout float3 vec, int idx, float val) {
bool ASTPrinter::DeclareSetterHelper(const char* prefix,
                                     const core::type::Type* container,
                                     const char* container_name,
                                     const char* indices,
                                     const core::type::Type* value,
                                     std::string& name) {
    StringStream type_text;
    if (!EmitType(type_text, container, core::AddressSpace::kUndefined, core::Access::kUndefined,
                  "")) {
        return false;
    }
    name = UniqueIdentifier(prefix + type_text.str());
    auto decl = Line(&helpers_);
    decl << "void " << name << "(inout ";
    if (!EmitTypeAndName(decl, container, core::AddressSpace::kUndefined, core::Access::kUndefined,
                         container_name)) {
        // Clearing the name marks the failure while the result stays true, so the caller still
        // writes the body and closes the brace. The callers test for an empty name afterwards.
        name.clear();
    }
    decl << ", " << indices;
    if (!EmitTypeAndName(decl, value, core::AddressSpace::kUndefined, core::Access::kUndefined,
                         "val")) {
        name.clear();
    }
    decl << ") {";
    return true;
}

// Turns v[i] = x into set_float3(v, i, x); and generates the helper on the first such write for a
// vector type. Later writes to the same type reuse it through the map.
bool ASTPrinter::EmitDynamicVectorAssignment(const ast::AssignmentStatement* stmt,
                                             const core::type::Vector* vec) {
    auto it = dynamic_vector_write_.find(vec);
    std::string name;
    if (it != dynamic_vector_write_.end()) {
        name = it->second;
    } else {
        if (DeclareSetterHelper("set_", vec, "vec", "int idx, ", vec->ElementType(), name)) {
            {
                ScopedIndent indent(&helpers_);
                const std::string select = SelectByIndex("idx", vec->Width());
                if (select.empty()) {
                    KEST_UNREACHABLE << "invalid vector size " << vec->Width();
                } else {
                    // Forms the whole helper body. For three components: vec = (idx.xxx == int3(0,
                    // 1, 2)) ? val.xxx : vec;
                    Line(&helpers_) << "vec" << select << "vec;";
                }
            }
            Line(&helpers_) << "}";
            Line(&helpers_);
        }
        // Stored even when the name is empty, so a type whose helper failed fails again on later
        // assignments without a second attempt at the declaration.
        dynamic_vector_write_.emplace(vec, name);
    }
    if (name.empty()) {
        return false;
    }
    auto* lhs = stmt->lhs.Get()->As<ast::IndexAccessorExpression>();
    return EmitHelperCallStatement(name, {lhs->object.Get(), lhs->index, stmt->rhs});
}

// Turns m[i] = v into a call that passes the matrix, the column index and the new column. The map
// keeps one helper per matrix type, and an empty name again stands for failure.
bool ASTPrinter::EmitDynamicMatrixVectorAssignment(const ast::AssignmentStatement* stmt,
                                                   const core::type::Matrix* mat) {
    auto it = dynamic_matrix_vector_write_.find(mat);
    std::string name;
    if (it != dynamic_matrix_vector_write_.end()) {
        name = it->second;
    } else {
        if (DeclareSetterHelper("set_vector_", mat, "mat", "int col, ", mat->ColumnType(), name)) {
            {
                ScopedIndent indent(&helpers_);
                Line(&helpers_) << "switch (col) {";
                {
                    ScopedIndent cases(&helpers_);
                    // One case per column, each with a constant index. In the printed text mat[i]
                    // is a whole column of the source matrix, so val can be assigned in one step.
                    // There is no default case, so an index outside the range changes nothing.
                    for (uint32_t i = 0; i < mat->Columns(); ++i) {
                        Line(&helpers_) << "case " << i << ": mat[" << i << "] = val; break;";
                    }
                }
                Line(&helpers_) << "}";
            }
            Line(&helpers_) << "}";
            Line(&helpers_);
        }
        dynamic_matrix_vector_write_.emplace(mat, name);
    }
    if (name.empty()) {
        return false;
    }
    auto* lhs = stmt->lhs.Get()->As<ast::IndexAccessorExpression>();
    return EmitHelperCallStatement(name, {lhs->object.Get(), lhs->index, stmt->rhs});
}

// Replaces one element of a matrix by combining the two techniques above: a switch selects the
// column and a component mask selects the row. The same helper serves writes where only one of the
// two indices is dynamic.
bool ASTPrinter::EmitDynamicMatrixScalarAssignment(const ast::AssignmentStatement* stmt,
                                                   const core::type::Matrix* mat) {
    auto it = dynamic_matrix_scalar_write_.find(mat);
    std::string name;
    if (it != dynamic_matrix_scalar_write_.end()) {
        name = it->second;
    } else {
        if (DeclareSetterHelper("set_scalar_", mat, "mat", "int col, int row, ", mat->ElementType(),
                                name)) {
            {
                ScopedIndent indent(&helpers_);
                Line(&helpers_) << "switch (col) {";
                {
                    ScopedIndent cases(&helpers_);
                    for (uint32_t i = 0; i < mat->Columns(); ++i) {
                        Line(&helpers_) << "case " << i << ":";
                        ScopedIndent body(&helpers_);
                        // The mask needs one component per row, which is the width of a column.
                        // With col 1 and row 2 on three rows, case 1 runs mat[1] = (row.xxx ==
                        // int3(0, 1, 2)) ? val.xxx : mat[1]; and only the third component changes.
                        const std::string select = SelectByIndex("row", mat->Rows());
                        if (select.empty()) {
                            KEST_UNREACHABLE << "invalid vector size "
                                             << mat->ColumnType()->Width();
                        } else {
                            Line(&helpers_) << "mat[" << i << "]" << select << "mat[" << i << "];";
                        }
                        Line(&helpers_) << "break;";
                    }
                }
                Line(&helpers_) << "}";
            }
            Line(&helpers_) << "}";
            Line(&helpers_);
        }
        dynamic_matrix_scalar_write_.emplace(mat, name);
    }
    if (name.empty()) {
        return false;
    }
    // Same nesting as in EmitAssign: the outer accessor carries the row and the inner one the
    // column. The arguments are passed column first to match int col, int row.
    auto* row = stmt->lhs.Get()->As<ast::IndexAccessorExpression>();
    auto* column = row->object->As<ast::IndexAccessorExpression>();
    return EmitHelperCallStatement(name,
                                   {column->object.Get(), column->index, row->index, stmt->rhs});
}

bool ASTPrinter::EmitIf(const ast::IfStatement* stmt) {
    {
        // Enclosed in its own block so that the line with the condition is written before the
        // body's lines.
        auto out = Line();
        out << "if (";
        if (!EmitExpression(out, stmt->condition.Get())) {
            return false;
        }
        out << ") {";
    }
    if (!EmitStatementsWithIndent(stmt->body->statements)) {
        return false;
    }
    if (stmt->else_statement != nullptr) {
        Line() << "} else {";
        if (auto* block = stmt->else_statement->As<ast::BlockStatement>()) {
            if (!EmitStatementsWithIndent(block->statements)) {
                return false;
            }
        } else {
            // An else-if is printed as a nested if inside the else braces, never as else if. Lines
            // that the inner condition needs in front of it then stay in the else branch and run
            // only when that branch is taken.
            Vector<const ast::Statement*, 1> single{stmt->else_statement};
            if (!EmitStatementsWithIndent(single)) {
                return false;
            }
        }
    }
    Line() << "}";
    return true;
}

// Prints the enclosing loop's continuing code, then continue;. This order matters because in a
// while (true) loop the jump would skip a continuing part placed at the end of the body. An empty
// emitter slot makes the statement fail.
bool ASTPrinter::EmitContinue() {
    if (!emit_continuing_ || !emit_continuing_()) {
        return false;
    }
    Line() << "continue;";
    return true;
}

// Prints a loop as while (true). The continuing block is copied in front of each continue and once
// at the end of the body, and each copy gets its own braces so that its declarations do not clash
// with the surrounding ones.
bool ASTPrinter::EmitLoop(const ast::LoopStatement* stmt) {
    ContinuingScope scope(emit_continuing_, [this, stmt]() {
        if (stmt->continuing != nullptr && !stmt->continuing->statements.IsEmpty()) {
            return EmitBlock(stmt->continuing);
        }
        return true;
    });
    Line() << "while (true) {";
    {
        ScopedIndent indent(this);
        if (!EmitStatements(stmt->body->statements)) {
            return false;
        }
        // This copy serves the iterations that reach the end of the body without a continue.
        if (!emit_continuing_()) {
            return false;
        }
    }
    Line() << "}";
    return true;
}

bool ASTPrinter::EmitForLoop(const ast::ForLoopStatement* stmt) {
    // The outer block holds what the initializer declares.
    Line() << "{";
    // Paired with the DecrementIndent after the lambda. The lambda's failure returns only leave
    // the lambda, so the indentation and the outer brace are always closed again.
    IncrementIndent();
    TextBuffer* const outer = current_buffer_;
    bool ok = [&]() {
        // Initializer, condition and continuing part are first printed into buffers of their own,
        // because their line counts decide whether a for header can hold them. Each step points
        // current_buffer_ at its buffer and restores it before testing for failure.
        TextBuffer init_buf;
        if (stmt->initializer != nullptr) {
            current_buffer_ = &init_buf;
            const bool done = EmitStatement(stmt->initializer);
            current_buffer_ = outer;
            if (!done) {
                return false;
            }
        }
        TextBuffer cond_pre;
        // A stream of the pool (a line writer without a buffer), cheaper than a new one.
        LineWriter cond_writer(nullptr);
        StringStream& cond_text = cond_writer;
        if (stmt->condition != nullptr) {
            current_buffer_ = &cond_pre;
            // The expression itself goes to cond_text, while statements it needs beforehand are
            // caught in cond_pre through current_buffer_.
            const bool done = EmitExpression(cond_text, stmt->condition);
            current_buffer_ = outer;
            if (!done) {
                return false;
            }
        }
        TextBuffer cont_buf;
        if (stmt->continuing != nullptr) {
            current_buffer_ = &cont_buf;
            const bool done = EmitStatement(stmt->continuing);
            current_buffer_ = outer;
            if (!done) {
                return false;
            }
        }
        // A for header has no room for statements ahead of the condition, nor for a continuing
        // part of several lines. Either one forces the while (true) form.
        const bool emit_as_loop = !cond_pre.lines.empty() || cont_buf.lines.size() > 1;
        // An initializer that does not fit the header, or has no header to go in, is printed above
        // the loop inside the outer block. Clearing the buffer then keeps the header from printing
        // it a second time.
        if (init_buf.lines.size() > 1 || (stmt->initializer != nullptr && emit_as_loop)) {
            current_buffer_->Append(init_buf);
            init_buf.Clear();
        }
        if (emit_as_loop) {
            // With no header to run the continuing part, its lines are appended before each
            // continue and at the end of the body. The buffer is captured by reference and
            // outlives this scope.
            ContinuingScope scope(emit_continuing_, [this, &cont_buf]() {
                current_buffer_->Append(cont_buf);
                return true;
            });
            Line() << "while (true) {";
            IncrementIndent();
            bool body_ok = [&]() {
                if (stmt->condition != nullptr) {
                    // Placed inside the loop so that the statements behind the condition run again
                    // on every iteration, directly before the exit test.
                    current_buffer_->Append(cond_pre);
                    Line() << "if (!(" << cond_text.str() << ")) { break; }";
                }
                if (!EmitStatements(stmt->body->statements)) {
                    return false;
                }
                return emit_continuing_();
            }();
            DecrementIndent();
            Line() << "}";
            return body_ok;
        }
        {
            // A loop over a signed i from 0 with i++ gives a header that starts with int i = 0;
            // and ends with i = (i + 1), with the condition between them.
            auto out = Line();
            out << "for";
            {
                ScopedParen paren(out);
                // The initializer's text brings its own semicolon, so only a space follows it. The
                // other branch covers an absent initializer, one that printed nothing, such as a
                // const, and one already moved above the loop.
                if (!init_buf.lines.empty()) {
                    out << init_buf.Content(0) << " ";
                } else {
                    out << "; ";
                }
                out << cond_text.str() << "; ";
                if (!cont_buf.lines.empty()) {
                    std::string_view cont = cont_buf.Content(0);
                    // The continuing part was printed as a statement, but the last clause of a for
                    // header takes no semicolon.
                    if (!cont.empty() && cont.back() == ';') {
                        cont.remove_suffix(1);
                    }
                    out << cont;
                }
            }
            out << " {";
        }
        {
            // The header's last clause already runs on continue, so the emitter prints nothing. It
            // still has to be set: EmitContinue fails on an empty slot, and an outer loop's
            // emitter would insert that loop's code.
            ContinuingScope scope(emit_continuing_, []() { return true; });
            if (!EmitStatementsWithIndent(stmt->body->statements)) {
                return false;
            }
        }
        Line() << "}";
        return true;
    }();
    current_buffer_ = outer;
    DecrementIndent();
    Line() << "}";
    return ok;
}

// Prints a while loop directly if its condition is a single expression. If the condition needs
// statements first, they move into a while (true) body ahead of an explicit exit test.
bool ASTPrinter::EmitWhile(const ast::WhileStatement* stmt) {
    TextBuffer cond_pre;
    // A stream of the pool (a line writer without a buffer), cheaper than a new one.
    LineWriter cond_writer(nullptr);
    StringStream& cond_text = cond_writer;
    {
        TextBuffer* const outer = current_buffer_;
        current_buffer_ = &cond_pre;
        const bool done = EmitExpression(cond_text, stmt->condition);
        current_buffer_ = outer;
        if (!done) {
            return false;
        }
    }
    // A while loop has no continuing part. In both forms below a continue returns to the place
    // where the condition is evaluated, so nothing has to be printed before it.
    ContinuingScope scope(emit_continuing_, []() { return true; });
    if (cond_pre.lines.empty()) {
        {
            auto out = Line();
            out << "while";
            {
                ScopedParen paren(out);
                out << cond_text.str();
            }
            out << " {";
        }
        if (!EmitStatementsWithIndent(stmt->body->statements)) {
            return false;
        }
        Line() << "}";
        return true;
    }
    Line() << "while (true) {";
    IncrementIndent();
    // Appended inside the loop, not above it, so each iteration recomputes what the condition
    // depends on.
    current_buffer_->Append(cond_pre);
    Line() << "if (!(" << cond_text.str() << ")) { break; }";
    const bool ok = EmitStatements(stmt->body->statements);
    DecrementIndent();
    Line() << "}";
    return ok;
}

// Prints a switch clause by clause, except for one whose single clause has default as its only
// selector. A clause such as case 1, default has two selectors and takes the ordinary route.
bool ASTPrinter::EmitSwitch(const ast::SwitchStatement* stmt) {
    if (stmt->body.Length() == 1 && stmt->body[0]->selectors.Length() == 1 &&
        stmt->body[0]->ContainsDefault()) {
        return EmitDefaultOnlySwitch(stmt);
    }
    {
        auto out = Line();
        out << "switch(";
        if (!EmitExpression(out, stmt->condition)) {
            return false;
        }
        out << ") {";
    }
    {
        ScopedIndent indent(this);
        for (size_t i = 0; i < stmt->body.Length(); ++i) {
            if (!EmitCase(stmt, i)) {
                return false;
            }
        }
    }
    Line() << "}";
    return true;
}

// Nothing is left to select when default is the only choice, so the body becomes do { ... } while
// (false);. It runs exactly once, and a break in it still leaves just this construct.
bool ASTPrinter::EmitDefaultOnlySwitch(const ast::SwitchStatement* stmt) {
    KEST_ASSERT(stmt->body.Length() == 1 && stmt->body[0]->ContainsDefault());
    auto* cond = Sem().Get<sem::ValueExpression>(stmt->condition);
    // A buffer load that this printer writes itself is, where the memory-access transform runs
    // instead, a call of its access function, which the condition then keeps as a statement:
    // the printed text must not depend on which of the two wrote the load.
    bool loads_from_buffer = false;
    if (accesses_ != nullptr) {
        ast::TraverseExpressions(stmt->condition, [&](const ast::Expression* expr) {
            if (accesses_->LoadAt(expr) != nullptr) {
                loads_from_buffer = true;
                // One load is enough to decide, so the traversal ends at the first match.
                return ast::TraverseAction::kStop;
            }
            return ast::TraverseAction::kDescend;
        });
    }
    // A condition without side effects or buffer loads is dropped, since its value selects
    // nothing. With a side effect, switch (f()) prints f(); ahead of the do.
    if (cond != nullptr && (cond->HasSideEffects() || loads_from_buffer)) {
        auto out = Line();
        if (!EmitExpression(out, stmt->condition)) {
            return false;
        }
        out << ";";
    }
    Line() << "do {";
    if (stmt->body.IsEmpty()) {
        Line() << "} while (false);";
        return true;
    }
    if (!EmitStatementsWithIndent(stmt->body[0]->body->statements)) {
        return false;
    }
    Line() << "} while (false);";
    return true;
}

// Prints the clause at case_idx with all its selectors. The selector values come from the semantic
// node, where they are already evaluated constants.
bool ASTPrinter::EmitCase(const ast::SwitchStatement* stmt, size_t case_idx) {
    const ast::CaseStatement* clause = stmt->body[case_idx];
    auto* sem = Sem().Get<sem::CaseStatement>(clause);
    if (sem == nullptr) {
        KEST_ICE << "case without semantic information";
        return false;
    }
    const auto selectors = sem->Selectors();
    for (size_t i = 0; i < selectors.Length(); ++i) {
        auto out = Line();
        const sem::CaseSelector* selector = selectors[i];
        if (selector->IsDefault()) {
            out << "default";
        } else {
            out << "case ";
            if (!EmitConstant(out, selector->Value(), false)) {
                return false;
            }
        }
        out << ":";
        // Selectors are stacked one per line and only the last opens the body: case 1, 2 prints
        // case 1: and then case 2: {.
        if (i + 1 == selectors.Length()) {
            out << " {";
        }
    }
    bool ok;
    {
        ScopedIndent indent(this);
        ok = EmitStatements(clause->body->statements);
        // WGSL clauses do not fall through, so each body has to end in a break. Only a trailing
        // break statement suppresses the added one; after a trailing return it is still printed.
        if (ok && (clause->body->statements.IsEmpty() ||
                   !clause->body->statements.Back()->Is<ast::BreakStatement>())) {
            Line() << "break;";
        }
    }
    // Also written when the body failed, so the braces stay balanced before the failure is passed
    // on.
    Line() << "}";
    return ok;
}

bool ASTPrinter::EmitReturn(const ast::ReturnStatement* stmt) {
    if (stmt->value == nullptr) {
        Line() << "return;";
        return true;
    }
    // The writer is opened before the value is printed but flushed on leaving the function, so
    // lines the expression needs appear above the return.
    auto out = Line();
    out << "return ";
    if (!EmitExpression(out, stmt->value)) {
        return false;
    }
    out << ";";
    return true;
}

// Prints a variable with its address space and access. The declared type is a reference to the
// stored type, so it is unwrapped before printing.
bool ASTPrinter::EmitVar(const ast::Variable* var) {
    auto* sem = Sem().Get(var);
    if (sem == nullptr) {
        KEST_ICE << "variable without semantic information";
        return false;
    }
    const core::type::Type* type = sem->Type()->UnwrapRef();
    auto out = Line();
    if (!EmitTypeAndName(out, type, sem->AddressSpace(), sem->Access(),
                         var->name->symbol.NameView())) {
        return false;
    }
    out << " = ";
    if (var->initializer != nullptr) {
        // The order counts: SpendStoredValue must accept the initializer before any of its text is
        // printed.
        if (!SpendStoredValue(var->initializer) || !EmitExpression(out, var->initializer)) {
            return false;
        }
    } else if (!EmitZeroValue(out, type)) {
        return false;
    }
    out << ";";
    return true;
}

// Prints a let as a const local. There is no test for an absent initializer because WGSL requires
// one. Unlike EmitVar it does not call SpendStoredValue; a non-zero constant held by the
// initializer is recorded in constant_lets_ instead.
bool ASTPrinter::EmitLet(const ast::Variable* let) {
    auto* sem = Sem().Get(let);
    if (sem == nullptr) {
        KEST_ICE << "let without semantic information";
        return false;
    }
    auto out = Line();
    out << "const ";
    if (!EmitTypeAndName(out, sem->Type()->UnwrapRef(), core::AddressSpace::kUndefined,
                         core::Access::kUndefined, let->name->symbol.NameView())) {
        return false;
    }
    out << " = ";
    if (!EmitExpression(out, let->initializer)) {
        return false;
    }
    out << ";";
    // Each use of the `let` copies its value as a use of the constant would; a zero counts its
    // elements where it is printed.
    if (const core::constant::Value* held = HeldConstantOf(let->initializer);
        held != nullptr && !held->AllZero()) {
        // Keyed by the semantic variable, so a later use of the let can be matched to the constant
        // it holds.
        constant_lets_.Add(sem, held);
    }
    return true;
}

}  // namespace kest::hlsl::writer
