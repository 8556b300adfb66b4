// The uniformity graph of expressions, identifiers and the targets of stores.

#include <string>

#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/reference.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/wgsl/ast/accessor_expression.h"
#include "kest/lang/wgsl/ast/binary_expression.h"
#include "kest/lang/wgsl/ast/bitcast_expression.h"
#include "kest/lang/wgsl/ast/builtin_attribute.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/literal_expression.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/struct_member.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/resolver/uniformity_analyzer.h"
#include "kest/lang/wgsl/sem/builtin_enum_expression.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/lang/wgsl/sem/load.h"
#include "kest/lang/wgsl/sem/local_variable.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/struct.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/lang/wgsl/sem/variable_user.h"

namespace kest::wgsl::resolver {
namespace {

/// Whether a read of a module-scope variable may give each invocation a different value.
bool IsWritableGlobal(const sem::GlobalVariable* global) {
    // Any access other than read counts as writable, so write and read_write variables both count.
    return global->Access() != core::Access::kRead;
}

}  // namespace

// Returns the control-flow node in force after the expression and the node that stands for its
// value; DependOn adds the edges by which non-uniformity reaches that value. Operands are walked
// in evaluation order, each starting from the flow the previous one left. The load_rule flag says
// whether the contents of a variable are wanted or just the reference or pointer to it, and
// ProcessIdentifier acts on it at the bottom of the walk.
UniformityAnalyzer::FlowAndValue UniformityAnalyzer::ProcessExpression(UniformityNode* cf,
                                                                       const ast::Expression* expr,
                                                                       bool load_rule) {
    prefetcher_->Step();
    // A loaded expression stands for the contents of the memory it names.
    if (Is<sem::Load>(sem_.Get(expr))) {
        // The flag is switched on here and handed down, because in a loaded s.a[i] the load
        // belongs to the outermost expression while the identifier s, which needs to know about
        // it, sits two levels below.
        load_rule = true;
    }
    if (auto* binary = As<ast::BinaryExpression>(expr)) {
        if (binary->op == core::BinaryOp::kLogicalAnd || binary->op == core::BinaryOp::kLogicalOr) {
            // The right operand is evaluated or not depending on the left one.
            FlowAndValue lhs = ProcessExpression(cf, binary->lhs);
            UniformityNode* branch = NewNode(binary);
            branch->MarkControlPoint();
            DependOn(branch, lhs.value);
            FlowAndValue rhs = ProcessExpression(branch, binary->rhs);
            // The left operand needs no direct edge here, since it reaches the result through the
            // branch node. In x && true the literal's value is the branch node itself, which
            // depends on x. The flow returns to cf because both outcomes meet again after the
            // operator, so code that follows does not inherit the dependence on the left operand.
            return {cf, rhs.value};
        }
        FlowAndValue lhs = ProcessExpression(cf, binary->lhs);
        FlowAndValue rhs = ProcessExpression(lhs.flow, binary->rhs);
        UniformityNode* result = NewNode(binary);
        DependOn(result, lhs.value);
        DependOn(result, rhs.value);
        return {rhs.flow, result};
    }
    if (auto* bitcast = As<ast::BitcastExpression>(expr)) {
        return ProcessExpression(cf, bitcast->expr);
    }
    if (auto* call = As<ast::CallExpression>(expr)) {
        return ProcessCall(cf, call);
    }
    if (auto* ident = As<ast::IdentifierExpression>(expr)) {
        return ProcessIdentifier(cf, ident, load_rule);
    }
    if (auto* index = As<ast::IndexAccessorExpression>(expr)) {
        // The flag goes to the object but not to the index. In a loaded a[i] the load concerns a;
        // the index is an expression of its own and turns the flag on by itself if it is loaded.
        FlowAndValue object = ProcessExpression(cf, index->object, load_rule);
        FlowAndValue idx = ProcessExpression(object.flow, index->index);
        UniformityNode* result = NewNode();
        // Both edges are needed: a uniform array read at a non-uniform index gives a non-uniform
        // element, and so does a non-uniform array read at a constant index.
        DependOn(result, object.value);
        DependOn(result, idx.value);
        return {idx.flow, result};
    }
    if (Is<ast::LiteralExpression>(expr)) {
        // As uniform as the control flow that evaluates it.
        return {cf, cf};
    }
    if (auto* member = As<ast::MemberAccessorExpression>(expr)) {
        // Structures are tracked as a whole, so s.a is as uniform as s: a non-uniform value stored
        // in s.b also makes a read of s.a non-uniform.
        return ProcessExpression(cf, member->object, load_rule);
    }
    if (auto* unary = As<ast::UnaryOpExpression>(expr)) {
        // For a loaded *p the flag travels on to p, where ProcessIdentifier adds the pointed-to
        // contents. For &v no load is involved, so v contributes just its reference.
        return ProcessExpression(cf, unary->expr, load_rule);
    }
    InternalError(std::string("unknown expression type: ") +
                      (expr != nullptr ? expr->ClassRecord().name : "<null>"),
                  expr != nullptr ? expr->source : Source{});
    return {};
}

// Tells whether an entry point input is the same across a workgroup. An input without a builtin
// attribute, such as one that has just a location, gives false.
bool UniformityAnalyzer::IsUniformBuiltinInput(VectorRef<const ast::Attribute*> attributes) {
    for (const ast::Attribute* attribute : attributes) {
        auto* builtin = As<ast::BuiltinAttribute>(attribute);
        if (builtin == nullptr) {
            continue;
        }
        // The first builtin attribute decides.
        using BuiltinValueExpression = sem::BuiltinEnumExpression<core::BuiltinValue>;
        auto* value = sem_.Get<BuiltinValueExpression>(builtin->builtin);
        if (value == nullptr) {
            // The semantic value may be recorded under the attribute's expression or under the
            // attribute itself, so both are tried before it is reported as missing.
            value = sem_.Get<BuiltinValueExpression>(builtin);
        }
        if (value == nullptr) {
            MissingSemantics(builtin);
            return false;
        }
        // These two values are shared by the invocations of a workgroup. Other builtins, such as
        // local_invocation_id, give false.
        return value->Value() == core::BuiltinValue::kNumWorkgroups ||
               value->Value() == core::BuiltinValue::kWorkgroupId;
    }
    return false;
}

// Reading a name does not alter control flow, so cf is handed back unchanged. The new node gets
// edges according to the kind of variable and to whether its contents are read.
UniformityAnalyzer::FlowAndValue UniformityAnalyzer::ProcessIdentifier(
    UniformityNode* cf,
    const ast::IdentifierExpression* ident,
    bool load_rule) {
    UniformityNode* node = NewNode(ident);
    const sem::ValueExpression* sem_ident = sem_.Get(ident);
    if (sem_ident == nullptr) {
        InternalError("KEST_ASSERT(sem_ident)", ident->source);
        return {};
    }
    auto* user = sem_ident->Unwrap()->As<sem::VariableUser>();
    // A null variable matches none of the kinds tested below and ends in the internal error at the
    // bottom.
    const sem::Variable* variable = user != nullptr ? user->Variable() : nullptr;
    FunctionUniformity* function = current_function_;

    if (auto* param = As<sem::Parameter>(variable)) {
        auto* owner = As<sem::Function>(param->Owner());
        if (owner != nullptr && owner->Declaration()->IsEntryPoint()) {
            bool uniform = false;
            if (auto* structure = param->Type()->As<sem::Struct>()) {
                // The structure has a single node, so one member that fails the test makes the
                // whole parameter non-uniform: workgroup_id together with local_invocation_id
                // counts as non-uniform.
                uniform = true;
                for (const core::type::StructMember* member : structure->Members()) {
                    auto* sem_member = member->As<sem::StructMember>();
                    if (sem_member == nullptr || sem_member->Declaration() == nullptr ||
                        !IsUniformBuiltinInput(sem_member->Declaration()->attributes)) {
                        uniform = false;
                        break;
                    }
                }
            } else {
                uniform = IsUniformBuiltinInput(param->Declaration()->attributes);
            }
            DependOn(node, uniform ? cf : function->maybe_non_uniform);
        } else if (param->Type()->Is<core::type::Pointer>() && !load_rule) {
            // The pointer value itself, not what it points to.
            DependOn(node, cf);
            if (param->Index() < function->params.Length()) {
                DependOn(node, function->params[param->Index()].value);
            } else {
                InternalError("KEST_ASSERT(i < Length())", ident->source);
            }
        } else {
            DependOn(node, cf);
            // A pointer parameter arrives here when it is read through, so the value current at
            // this point of the function counts, including earlier stores.
            DependOn(node, CurrentValue(param));
        }
        return {cf, node};
    }
    if (auto* global = As<sem::GlobalVariable>(variable)) {
        const bool is_var = global->Declaration()->Is<ast::Var>();
        // Naming a module-scope var without loading it, as in &g, gives the same reference to each
        // invocation and depends on control flow alone. The same goes for declarations that are
        // not var and for read-only variables.
        DependOn(node, is_var && load_rule && IsWritableGlobal(global) ? function->maybe_non_uniform
                                                                       : cf);
        return {cf, node};
    }
    if (auto* local = As<sem::LocalVariable>(variable)) {
        const core::type::Type* type = local->Type();
        DependOn(node, cf);
        if (type->Is<core::type::Pointer>()) {
            if (load_rule) {
                // The pointed-to contents, then the pointer itself.
                const sem::Variable* root = user->RootIdentifier();
                if (auto* root_global = As<sem::GlobalVariable>(root)) {
                    if (IsWritableGlobal(root_global)) {
                        DependOn(node, function->maybe_non_uniform);
                    }
                } else {
                    DependOn(node, CurrentValue(root));
                }
            }
            // The pointer counts even when the contents are uniform: with let p = &a[i] and a
            // non-uniform i, *p may pick a different element in each invocation.
            DependOn(node, CurrentValue(local));
        } else if (!type->Is<core::type::Reference>() || load_rule) {
            DependOn(node, CurrentValue(local));
        }
        return {cf, node};
    }
    InternalError(std::string("unknown identifier expression type: ") +
                      (variable != nullptr ? variable->ClassRecord().name
                                           : sem_ident->Unwrap()->ClassRecord().name),
                  ident->source);
    return {};
}

// Walks the target of a store and returns the flow after its index expressions, the node that is
// to receive the stored value, and the variable whose value that node becomes. The root is null
// for a module-scope variable named directly. Passing an index or member accessor sets
// partial_reference, meaning that part of the variable survives the store.
UniformityAnalyzer::LValue UniformityAnalyzer::ProcessLValue(UniformityNode* cf,
                                                             const ast::Expression* expr,
                                                             bool partial_reference) {
    if (auto* ident = As<ast::IdentifierExpression>(expr)) {
        const sem::ValueExpression* sem_ident = SemOf(ident);
        if (sem_ident == nullptr) {
            return {};
        }
        auto* user = sem_ident->UnwrapLoad()->As<sem::VariableUser>();
        const sem::Variable* variable = user != nullptr ? user->Variable() : nullptr;
        if (Is<sem::GlobalVariable>(variable)) {
            // The store makes the sink depend on the stored value.
            return {cf, current_function_->maybe_non_uniform, nullptr};
        }
        if (Is<sem::LocalVariable>(variable)) {
            // A whole store starts from a node without edges to the past, so v = 1 makes a
            // formerly non-uniform v uniform again if control flow is uniform. After v.x = 1 the
            // other members still hold old data, hence the edge to the old value.
            UniformityNode* value = partial_reference ? NewValueNode(variable) : NewNode();
            if (partial_reference) {
                // The rest of the variable keeps its old value.
                if (UniformityNode* old_value = CurrentValue(variable)) {
                    DependOn(value, old_value);
                }
            }
            return {cf, value, variable};
        }
        InternalError(std::string("unknown lvalue identifier expression type: ") +
                          (variable != nullptr ? variable->ClassRecord().name
                                               : sem_ident->UnwrapLoad()->ClassRecord().name),
                      ident->source);
        return {};
    }
    if (auto* index = As<ast::IndexAccessorExpression>(expr)) {
        // The object comes first so that in a[i][j] = x the flow runs through i before j.
        LValue object = ProcessLValue(cf, index->object, /* partial_reference */ true);
        FlowAndValue idx = ProcessExpression(object.flow, index->index);
        // A store through a non-uniform index is a non-uniform store.
        DependOn(object.value, idx.value);
        return {idx.flow, object.value, object.root};
    }
    if (auto* member = As<ast::MemberAccessorExpression>(expr)) {
        return ProcessLValue(cf, member->object, /* partial_reference */ true);
    }
    if (auto* unary = As<ast::UnaryOpExpression>(expr)) {
        // Other unary operators, such as the & in *&v, are looked through. An indirection ends the
        // walk, because the variable behind it comes from the semantic root identifier and not
        // from the syntax below.
        if (unary->op != core::UnaryOp::kIndirection) {
            return ProcessLValue(cf, unary->expr, partial_reference);
        }
        // A store through a pointer replaces the value of the variable it points into.
        const sem::ValueExpression* sem_deref = SemOf(unary);
        if (sem_deref == nullptr) {
            return {};
        }
        const sem::Variable* root = sem_deref->RootIdentifier();
        // A store to part of the variable keeps the rest of its old value.
        UniformityNode* old_value = CurrentValue(root);
        // The old value is kept for (*p).x = 1, where partial_reference is set, and for *p = 1
        // when p refers to part of a variable. With let p = &v, the store *p = 1 replaces v
        // entirely and drops the old edge.
        const bool keeps_old =
            old_value != nullptr && (partial_reference || IsDerefOfPartialPointer(unary));
        UniformityNode* value = keeps_old ? NewValueNode(root) : NewNode();
        if (keeps_old) {
            DependOn(value, old_value);
        }
        return {cf, value, root};
    }
    InternalError(std::string("unknown lvalue expression type: ") +
                      (expr != nullptr ? expr->ClassRecord().name : "<null>"),
                  expr != nullptr ? expr->source : Source{});
    return {};
}

// Strips nested & and * down to the first expression that is neither, so &*&v gives v.
const ast::Expression* UniformityAnalyzer::UnwrapAddressOfAndIndirection(
    const ast::Expression* expr) {
    while (auto* unary = As<ast::UnaryOpExpression>(expr)) {
        if (unary->op != core::UnaryOp::kAddressOf && unary->op != core::UnaryOp::kIndirection) {
            break;
        }
        expr = unary->expr;
    }
    return expr;
}

bool UniformityAnalyzer::IsDerefOfPartialPointer(const ast::UnaryOpExpression* unary) {
    if (unary->op != core::UnaryOp::kIndirection) {
        InternalError("KEST_ASSERT(u->op == core::UnaryOp::kIndirection)", unary->source);
    }
    const ast::Expression* expr = UnwrapAddressOfAndIndirection(unary->expr);
    if (auto* user = As<sem::VariableUser>(sem_.Get(expr))) {
        // The syntax of *p does not show whether p covers a whole variable, so the answer comes
        // from the set of partial pointers kept in the current state.
        return state_->partial_pointers.Contains(user->Variable());
    }
    if (!Is<ast::AccessorExpression>(expr)) {
        InternalError("KEST_ASSERT(e->Is<ast::AccessorExpression>())",
                      expr != nullptr ? expr->source : unary->source);
    }
    // An accessor under the operators, as in *&v.x, names part of a variable by its form, so the
    // old value has to be kept.
    return true;
}

}  // namespace kest::wgsl::resolver
