// RemovePhonies: collecting the calls to keep, and the sink functions shared by signature.

#include "kest/lang/wgsl/ast/transform/remove_phonies.h"

#include <string>
#include <utility>

#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/call_statement.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/phony_expression.h"
#include "kest/lang/wgsl/ast/traverse_expressions.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/block_statement.h"
#include "kest/lang/wgsl/sem/builtin_fn.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/vector.h"

namespace kest::ast::transform {

/// The state of one Apply.
struct RemovePhonies::State {
    using Calls = Vector<const CallExpression*, 8>;
    /// The value types of the calls one sink takes, references replaced by their store types.
    using Signature = Vector<const core::type::Type*, 8>;

    State(const Program& source, ProgramBuilder& builder)
        : src(source), b(builder), ctx(&builder, &source, /* auto_clone_symbols */ true) {}

    /// Rewrites the phony assignment `assignment`.
    void RemovePhony(const AssignmentStatement* assignment) {
        Calls retained;
        const bool known = TraverseExpressions<TraverseOrder::kLeftToRight, CallExpression>(
            assignment->rhs, [&](const CallExpression* call) {
                auto* sem_call = ExactlyAs<sem::Call>(src.Sem().Get(call));
                if (sem_call == nullptr) {
                    // Evaluated when the shader was made: nothing of it runs.
                    return TraverseAction::kSkip;
                }
                if (sem_call->Target()->IsAnyOf<sem::Function, sem::BuiltinFn>() &&
                    sem_call->HasSideEffects()) {
                    retained.Push(call);  // its arguments go with it
                    return TraverseAction::kSkip;
                }
                return TraverseAction::kDescend;
            });
        if (!known) {
            return;
        }
        if (retained.IsEmpty()) {
            Transform::RemoveStatement(ctx, assignment);
            return;
        }
        if (retained.Length() == 1) {
            const CallExpression* call = retained[0];
            auto* sem_call = src.Sem().Get(call)->Unwrap()->As<sem::Call>();
            if (sem_call != nullptr && sem_call->Target()->MustUse()) {
                ctx.ctx.Replace(assignment, [this, call] {
                    const Symbol name = b.Symbols().New("kest_phony");
                    return b.Decl(b.Let(b.CurrentSource(), name, ctx.ctx.Clone(call)));
                });
            } else {
                ctx.ctx.Replace(assignment, [this, call] {
                    return b.CallStmt(b.CurrentSource(), ctx.ctx.Clone(call));
                });
            }
            return;
        }
        ctx.ctx.Replace(assignment, [this, retained] { return SinkCall(retained); });
    }

    /// Whether the call of `statement` was evaluated when the shader was made and has no side
    /// effects.
    static bool IsConstantCall(const Program& program, const CallStatement* statement) {
        const sem::ValueExpression* value = program.Sem().Get(statement->expr);
        return value != nullptr && value->ConstantValue() != nullptr && !value->HasSideEffects();
    }

    /// Removes `statement` when its call was evaluated when the shader was made and has no side
    /// effects.
    void RemoveConstantCall(const CallStatement* statement) {
        if (!IsConstantCall(src, statement)) {
            return;
        }
        auto* block = src.Sem().Get(statement)->FindFirstParent<sem::BlockStatement>();
        ctx.ctx.Remove(block->Declaration()->statements, statement);
    }

    /// The call of the sink for `calls`, made along with the sink when it is the first of its
    /// signature; the sink lands in front of the function being copied.
    const Statement* SinkCall(const Calls& calls) {
        const Source& source = b.CurrentSource();
        Signature signature;
        for (const CallExpression* call : calls) {
            signature.Push(src.Sem().Get(call)->Type()->UnwrapRef());
        }
        Symbol sink;
        if (std::optional<Symbol> found = sinks.Get(signature)) {
            sink = *found;
        } else {
            sink = b.Symbols().New("phony_sink");
            Vector<const Parameter*, 8> params;
            for (size_t i = 0; i < signature.Length(); i++) {
                params.Push(b.create<Parameter>(b.Ident(source, "p" + std::to_string(i)),
                                                Transform::CreateASTTypeFor(ctx, signature[i]),
                                                Vector<const Attribute*, 0>{}));
            }
            b.Func(source, sink, std::move(params), Type{}, Vector<const Statement*, 0>{});
            sinks.Replace(signature, sink);
        }
        Vector<const Expression*, 8> arguments;
        for (const CallExpression* call : calls) {
            arguments.Push(ctx.ctx.Clone(call));
        }
        return b.CallStmt(source, b.Call(source, b.Ident(sink), std::move(arguments)));
    }

    const Program& src;
    ProgramBuilder& b;
    program::CloneContext ctx;
    Hashmap<Signature, Symbol, 4> sinks;
};

RemovePhonies::RemovePhonies() = default;
RemovePhonies::~RemovePhonies() = default;

Transform::ApplyResult RemovePhonies::Apply(const Program& src, const DataMap&, DataMap&) const {
    // The statements the loop below rewrites: without one, no copy is prepared.
    const bool any = AnyNode(src, [&src](const Node* node) {
        if (auto* assignment = node->As<AssignmentStatement>()) {
            return assignment->lhs->Is<PhonyExpression>();
        }
        if (auto* call = node->As<CallStatement>()) {
            return State::IsConstantCall(src, call);
        }
        return false;
    });
    if (!any) {
        return std::nullopt;
    }

    ProgramBuilder b;
    State state(src, b);

    for (const Node* node : src.ASTNodes().Objects()) {
        if (auto* assignment = node->As<AssignmentStatement>()) {
            if (assignment->lhs->Is<PhonyExpression>()) {
                state.RemovePhony(assignment);
            }
        } else if (auto* call = node->As<CallStatement>()) {
            state.RemoveConstantCall(call);
        }
    }
    state.ctx.Clone();
    return wgsl::resolver::Resolve(b);
}

}  // namespace kest::ast::transform
