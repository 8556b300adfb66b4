// DemoteToHelper: the functions that can discard, the flag, and the masking of each visible
// write.

#include "kest/lang/wgsl/ast/transform/demote_to_helper.h"

#include <utility>

#include "kest/lang/core/address_space.h"
#include "kest/lang/core/builtin_type.h"
#include "kest/lang/core/type/reference.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/bool_literal_expression.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/call_statement.h"
#include "kest/lang/wgsl/ast/discard_statement.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/if_statement.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/phony_expression.h"
#include "kest/lang/wgsl/ast/return_statement.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/struct_member.h"
#include "kest/lang/wgsl/ast/transform/hoist_to_decl_before.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/block_statement.h"
#include "kest/lang/wgsl/sem/builtin_fn.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/local_variable.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/hashset.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast::transform {

/// The state of one Apply.
struct DemoteToHelper::State {
    // Members are initialised in the order they are declared, so ctx has to stay declared above
    // hoister, which is built from it. The function set and the flag symbol start out empty and
    // are filled in by Apply.
    State(const Program& source, ProgramBuilder& builder)
        : src(source),
          b(builder),
          ctx(&builder, &source, /* auto_clone_symbols */ true),
          hoister(ctx) {}

    // Builds a new node at each call, so every place that tests or sets the flag gets its own
    // identifier expression. Apply has to set the symbol before anything calls this.
    const Expression* Flag() { return b.Expr(b.Ident(flag)); }

    /// `if (!(kest_discarded)) { statement }`
    const Statement* Masked(const Statement* statement) {
        const Source& source = b.CurrentSource();
        return b.If(source, b.Unary(source, core::UnaryOp::kNot, Flag()),
                    b.Block(source, Vector<const Statement*, 1>{statement}));
    }

    /// `if (kest_discarded) { discard; }`
    const Statement* DiscardCheck() {
        const Source& source = b.CurrentSource();
        return b.If(source, Flag(),
                    b.Block(source, Vector<const Statement*, 1>{b.Discard(source)}));
    }

    // Accepts a null statement and one outside any function, and answers false for both, so
    // callers can pass on a semantic lookup without testing it first.
    bool InSet(const sem::Statement* statement) const {
        return statement != nullptr && statement->Function() != nullptr &&
               functions.Contains(statement->Function());
    }

    // Wraps an assignment through a storage reference: `buf.x = 1;` becomes `if
    // (!(kest_discarded)) { buf.x = 1; }`, while `local = 1;` on a function variable stays as it
    // is. A phony assignment `_ = f();` stores nothing and is left alone; calls on its right side
    // are handled by MaskCall.
    void MaskAssignment(const AssignmentStatement* assignment) {
        if (!InSet(src.Sem().Get(assignment)) || assignment->lhs->Is<PhonyExpression>()) {
            return;
        }
        const sem::ValueExpression* target = src.Sem().Get(assignment->lhs);
        // A left side without a reference type gives kUndefined, which ends in the unreachable
        // case of the switch rather than passing as a harmless write.
        auto* reference = target != nullptr ? target->Type()->As<core::type::Reference>() : nullptr;
        const core::AddressSpace space =
            reference != nullptr ? reference->AddressSpace() : core::AddressSpace::kUndefined;
        switch (space) {
            case core::AddressSpace::kOut:
            case core::AddressSpace::kFunction:
            case core::AddressSpace::kPrivate:
                return;  // nobody else sees these
            case core::AddressSpace::kStorage:
                break;
            default:
                KEST_UNREACHABLE << "write to unhandled address space: " << core::ToString(space);
                break;
        }
        // Copied now, with the edits registered for what it holds.
        ctx.ctx.Replace(assignment, Masked(ctx.ctx.Clone(assignment)));
    }

    // Picks out the builtin calls that write: textureStore and the atomics other than atomicLoad.
    // Calls to user functions need no mask here, because a callee of a function in the set is in
    // the set too and has its own writes masked.
    void MaskCall(const CallExpression* call) {
        auto* sem_call = ExactlyAs<sem::Call>(src.Sem().Get(call));
        if (sem_call == nullptr || !InSet(sem_call->Stmt())) {
            return;
        }
        auto* builtin = ExactlyAs<sem::BuiltinFn>(sem_call->Target());
        if (builtin == nullptr) {
            return;
        }
        auto* statement = static_cast<const Statement*>(sem_call->Stmt()->Declaration());
        // textureStore returns no value, so the call cannot be part of a larger expression and the
        // whole statement can go under the mask.
        if (builtin->Fn() == wgsl::BuiltinFn::kTextureStore) {
            ctx.ctx.Replace(statement, Masked(ctx.ctx.Clone(statement)));
            return;
        }
        if (!builtin->IsAtomic() || builtin->Fn() == wgsl::BuiltinFn::kAtomicLoad) {
            return;
        }
        // The result is unused only if the call is the statement's entire expression. For
        // `atomicAdd(&a, 1);` the statement is wrapped; in `let x = atomicAdd(&a, 1);` wrapping
        // would put x out of scope for the code after it, so just the call is rewritten.
        auto* call_statement = statement->As<CallStatement>();
        if (call_statement != nullptr && call_statement->expr == call) {
            ctx.ctx.Replace(statement, Masked(ctx.ctx.Clone(statement)));
            return;
        }
        MaskAtomicValue(call, sem_call);
    }

    /// An atomic whose result is used: the result goes through a variable that keeps its zero
    /// value when the invocation has discarded.
    void MaskAtomicValue(const CallExpression* call, const sem::Call* sem_call) {
        const Source& source = b.CurrentSource();
        // For `let x = atomicAdd(&a, 1);` on an i32 atomic the output is `var r : i32; if
        // (!(kest_discarded)) { r = atomicAdd(&a, 1); } let x = r;`. After a discard the atomic is
        // not touched and x is 0, since a WGSL variable without an initialiser starts at zero.
        const Symbol result = b.Symbols().New();
        Type result_type;
        const Statement* guarded = nullptr;
        if (ExactlyAs<sem::BuiltinFn>(sem_call->Target())->Fn() ==
            wgsl::BuiltinFn::kAtomicCompareExchangeWeak) {
            // The builtin's result structure cannot be named; a structure of the same members
            // can.
            auto* builtin_result = sem_call->Type()->As<core::type::Struct>();
            // The first member is the old value, so its type is the atomic's own type and selects
            // the generated structure.
            result_type = b.ty(ResultStructure(builtin_result->Members()[0]->Type()));
            const Symbol tmp = b.Symbols().New();
            // The two structures are distinct types even with equal members, so the result cannot
            // be assigned as a whole and is copied one member at a time.
            auto copy_member = [&](const char* member) {
                return b.Assign(
                    source,
                    b.MemberAccessor(source, b.Expr(b.Ident(result)), b.Ident(source, member)),
                    b.MemberAccessor(source, b.Expr(b.Ident(tmp)), b.Ident(source, member)));
            };
            // The `let` has no written type and takes the builtin's from its initialiser. It sits
            // inside the guarded block, so the exchange itself is skipped after a discard.
            const Statement* tmp_decl =
                b.Decl(b.Let(source, tmp, ctx.ctx.CloneWithoutReplacement(call)));
            const Statement* old_value = copy_member("old_value");
            const Statement* exchanged = copy_member("exchanged");
            guarded =
                b.If(source, b.Unary(source, core::UnaryOp::kNot, Flag()),
                     b.Block(source, Vector<const Statement*, 3>{tmp_decl, old_value, exchanged}));
        } else {
            result_type = Transform::CreateASTTypeFor(ctx, sem_call->Type());
            // The copy placed under the guard has to remain the real call. The replacement
            // registered below is for the original position; applied here it would give the
            // variable assigned to itself.
            guarded = Masked(
                b.Assign(source, b.Expr(b.Ident(result)), ctx.ctx.CloneWithoutReplacement(call)));
        }
        const Statement* decl = b.Decl(b.Var(source, result, result_type));
        hoister.PrepareStatement(sem_call);
        // The declaration goes in first because the guarded statement assigns to the variable.
        // Both stand before the statement that used the call, which then reads the finished
        // result.
        hoister.InsertBefore(sem_call->Stmt(), decl);
        hoister.InsertBefore(sem_call->Stmt(), guarded);
        ctx.ctx.Replace(call, b.Expr(b.Ident(result)));
    }

    /// The generated structure for the compare-exchange results on atomics of `inner`.
    Symbol ResultStructure(const core::type::Type* inner) {
        // One structure per atomic type, shared by the masked calls and by RetypeExchangeResult. A
        // second structure for the same type would make a variable's declared type differ from
        // that of the value stored in it.
        if (std::optional<Symbol> found = exchange_results.Get(inner)) {
            return *found;
        }
        const Source& source = b.CurrentSource();
        const Symbol structure = b.Symbols().New();
        Vector<const StructMember*, 2> members{
            b.Member(source, b.Ident(source, "old_value"), Transform::CreateASTTypeFor(ctx, inner)),
            b.Member(source, b.Ident(source, "exchanged"), b.ty.bool_()),
        };
        b.AST()->AddTypeDecl(b.Struct(source, b.Ident(structure), std::move(members)));
        exchange_results.Replace(inner, structure);
        return structure;
    }

    /// A local `let` or `var` that names the builtin's compare-exchange result type, as an
    /// earlier rewrite may have written it: in a masked function its values are the generated
    /// structure's, so it names that structure instead.
    void RetypeExchangeResult(const Variable* variable) {
        // Without a written type the variable takes its type from the initialiser, and so follows
        // the rewritten call by itself.
        if (!variable->type) {
            return;
        }
        auto* local = src.Sem().Get<sem::LocalVariable>(variable);
        if (local == nullptr || !InSet(local->Stmt())) {
            return;
        }
        // A `var` has a reference type and a `let` a plain one; unwrapping lets both be tested
        // alike.
        auto* structure = local->Type()->UnwrapRef()->As<core::type::Struct>();
        if (structure == nullptr || !IsExchangeResult(structure)) {
            return;
        }
        const Symbol replacement = ResultStructure(structure->Members()[0]->Type());
        ctx.ctx.Replace(variable->type.expr, b.Expr(b.Ident(replacement)));
    }

    // Compares names rather than members, so a user's structure that happens to have the same two
    // members is not retyped.
    bool IsExchangeResult(const core::type::Struct* structure) const {
        const std::string_view name = structure->Name().NameView();
        return name == core::ToString(core::BuiltinType::kAtomicCompareExchangeResultI32) ||
               name == core::ToString(core::BuiltinType::kAtomicCompareExchangeResultU32);
    }

    // Only returns of entry points get the check. A return in a helper function goes back to its
    // caller, which must carry on with the flag set until the entry point itself ends.
    void CheckBeforeReturn(const ReturnStatement* ret) {
        const sem::Statement* statement = src.Sem().Get(ret);
        if (!InSet(statement) || !statement->Function()->Declaration()->IsEntryPoint()) {
            return;
        }
        // The insertion needs the statement list that directly holds the return, hence the nearest
        // enclosing block and not the function body: in `if (c) { return; }` the check goes inside
        // the braces.
        const sem::BlockStatement* block = statement->FindFirstParent<sem::BlockStatement>();
        ctx.ctx.InsertBefore(block->Declaration()->statements, static_cast<const Statement*>(ret),
                             [this] { return DiscardCheck(); });
    }

    const Program& src;
    ProgramBuilder& b;
    program::CloneContext ctx;
    HoistToDeclBefore hoister;
    // Moved in by Apply before the walk over the nodes, as InSet consults it for each candidate.
    Hashset<const sem::Function*, 8> functions;
    Symbol flag;
    // Maps the type of the old value to the symbol of its generated structure.
    Hashmap<const core::type::Type*, Symbol, 2> exchange_results;
};

DemoteToHelper::DemoteToHelper() = default;
DemoteToHelper::~DemoteToHelper() = default;

namespace {

/// The functions of every entry point of `src` that can discard: the entry point and every
/// function it calls, directly or through callees, added in that order.
Hashset<const sem::Function*, 8> DiscardingFunctions(const Program& src) {
    // Whether each function reaches a discard is worked out once, and a function already added
    // came with everything it calls: each function is walked once, however many entry points
    // share it.
    Hashmap<const sem::Function*, bool, 8> discards;
    // Pairs a function with the index of its next callee to visit. Both walks below use it, and
    // each leaves it empty for the next.
    Vector<std::pair<const sem::Function*, size_t>, 16> stack;
    // Walks the calls with an explicit stack and settles a function after its callees. If main
    // calls a and b, and a calls c, which discards, then c is settled first (true), then a (true
    // through c), b (false) and main (true). The loop ends because WGSL forbids recursion; a cycle
    // would be pushed again and again.
    auto reaches_discard = [&](const sem::Function* root) {
        if (auto known = discards.Get(root)) {
            return *known;
        }
        stack.Push({root, 0});
        while (!stack.IsEmpty()) {
            auto& [function, next] = stack.Back();
            VectorRef<const sem::Function*> callees = function->DirectlyCalledFunctions();
            if (next < callees.Length()) {
                // The index is advanced before the push, since Push may move the stack's storage
                // and leave `function` and `next` dangling. Neither is used again in this round.
                const sem::Function* callee = callees[next++];
                if (!discards.Contains(callee)) {
                    stack.Push({callee, 0});
                }
                continue;
            }
            bool found = function->DiscardStatement() != nullptr;
            for (const sem::Function* callee : callees) {
                // Each callee already has its entry here, because a function gets past the branch
                // above only once its last callee has been settled.
                found = found || discards.Get(callee).value_or(false);
            }
            discards.Add(function, found);
            stack.Pop();
        }
        return *discards.Get(root);
    };
    Hashset<const sem::Function*, 8> functions;
    for (const Function* function : src.AST()->functions) {
        if (!function->IsEntryPoint()) {
            continue;
        }
        const sem::Function* entry_point = src.Sem().Get(function);
        // Helpers called only from entry points that stop here stay out of the set, and their
        // writes stay unmasked.
        if (!reaches_discard(entry_point)) {
            continue;
        }
        functions.Add(entry_point);
        // Depth first, each callee before what it calls, as TransitivelyCalledFunctions lists
        // them.
        stack.Push({entry_point, 0});
        while (!stack.IsEmpty()) {
            auto& [caller, next] = stack.Back();
            VectorRef<const sem::Function*> callees = caller->DirectlyCalledFunctions();
            if (next == callees.Length()) {
                stack.Pop();
                continue;
            }
            const sem::Function* callee = callees[next++];
            // Callees are added even if they contain no discard: with `a(); b();` where a
            // discards, b runs afterwards and its writes must be masked. Add gives false for a
            // function already present, which is then not walked again.
            if (functions.Add(callee)) {
                stack.Push({callee, 0});
            }
        }
    }
    return functions;
}

}  // namespace

// Asks the same question as Apply, so the answer is false exactly when Apply returns nullopt.
bool DemoteToHelper::Changes(const Program& program) {
    return !DiscardingFunctions(program).IsEmpty();
}

Transform::ApplyResult DemoteToHelper::Apply(const Program& src, const DataMap&, DataMap&) const {
    // The functions that can discard, decided before a copy is prepared: most programs have none.
    Hashset<const sem::Function*, 8> functions = DiscardingFunctions(src);
    if (functions.IsEmpty()) {
        return std::nullopt;
    }

    ProgramBuilder b;
    State state(src, b);
    state.functions = std::move(functions);

    const Source& source = b.CurrentSource();
    state.flag = b.Symbols().New("kest_discarded");
    // Private variables exist once per invocation, so one invocation's discard does not affect
    // another. Starting at false, the flag also lets a helper shared with an entry point that
    // never discards write as before.
    b.AST()->AddGlobalVariable(
        b.Var(source, state.flag, core::AddressSpace::kPrivate, b.Literal(source, false)));

    // A discard now only sets the flag and execution continues, which is why later writes need the
    // mask and the entry point needs a real discard at its end. The walk below visits nodes of the
    // source program, so it does not see these new assignments.
    state.ctx.ctx.ReplaceAll([&state](const DiscardStatement*) -> const Node* {
        return state.b.Assign(state.b.CurrentSource(), state.Flag(),
                              state.b.Literal(state.b.CurrentSource(), true));
    });

    for (const Function* function : src.AST()->functions) {
        const sem::Function* sem_function = src.Sem().Get(function);
        if (!function->IsEntryPoint() || !state.functions.Contains(sem_function)) {
            continue;
        }
        const sem::BlockStatement* body = src.Sem().Get(function->body);
        // kNext means control can run off the end of the body. A body that leaves by return on
        // every path gets its checks from CheckBeforeReturn instead, and one added here could not
        // be reached.
        if (body != nullptr && body->Behaviors().Contains(sem::Behavior::kNext)) {
            state.ctx.ctx.InsertBack(function->body->statements,
                                     [&state] { return state.DiscardCheck(); });
        }
    }

    // The order of the nodes matters: masking a statement clones it at once, so the rewrite of an
    // atomic inside it has to be registered before the statement is reached.
    for (const Node* node : src.ASTNodes().Objects()) {
        if (auto* assignment = node->As<AssignmentStatement>()) {
            state.MaskAssignment(assignment);
        } else if (auto* call = node->As<CallExpression>()) {
            state.MaskCall(call);
        } else if (auto* ret = node->As<ReturnStatement>()) {
            state.CheckBeforeReturn(ret);
        } else if (auto* variable = node->As<Variable>()) {
            state.RetypeExchangeResult(variable);
        }
    }

    // The copy comes last, once the replacements and insertions are registered. Resolving then
    // rebuilds the semantic information for the new tree.
    state.ctx.Clone();
    return wgsl::resolver::Resolve(b);
}

}  // namespace kest::ast::transform
