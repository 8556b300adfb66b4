// HoistToDeclBefore: the insertion routine, and the rewrites of `for`, `while` and `else if`
// made when the copy reaches them.

#include "kest/lang/wgsl/ast/transform/hoist_to_decl_before.h"

#include <utility>

#include "kest/lang/core/type/type.h"
#include "kest/lang/core/unfolding_limits.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/break_statement.h"
#include "kest/lang/wgsl/ast/const.h"
#include "kest/lang/wgsl/ast/for_loop_statement.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/if_statement.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/loop_statement.h"
#include "kest/lang/wgsl/ast/transform/transform.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "kest/lang/wgsl/ast/while_statement.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/sem/block_statement.h"
#include "kest/lang/wgsl/sem/for_loop_statement.h"
#include "kest/lang/wgsl/sem/if_statement.h"
#include "kest/lang/wgsl/sem/materialize.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/lang/wgsl/sem/while_statement.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/symbol/symbol.h"

namespace kest::ast::transform {

// Turns requests to put statements before a source statement into edits that take effect while the
// clone context copies the program. Each request goes through PlaceBefore, which either registers
// a plain insertion in the enclosing block or records a builder in a map entry for the `for`,
// `while` or `else if` concerned. The first entry of a map registers a handler for that class of
// node; during the copy, the handler rewrites the nodes that have an entry and leaves the others
// alone. The handlers and builders capture this object, so it must outlive the copy.
struct HoistToDeclBefore::State {
    /// What goes before the parts of one loop, in the order recorded.
    struct PendingLoop {
        Vector<StatementBuilder, 8> before_init;
        // Goes at the top of the new loop's body, so it runs again at each test of the condition.
        // A `while` uses this list alone.
        Vector<StatementBuilder, 8> before_cond;
        Vector<StatementBuilder, 8> before_cont;
    };
    /// What goes before the condition of one `else if`.
    struct PendingElseIf {
        Vector<StatementBuilder, 8> before_cond;
    };

    explicit State(program::CloneContext& clone_context)
        : context(clone_context), program_builder(*clone_context.dst) {}

    // Reserves the name, places the declaration, then redirects the copies of `value` to that
    // name. The last step waits until PlaceBefore has accepted, so a refused request leaves
    // `value` as written and answers an invalid symbol.
    Symbol Add(const sem::ValueExpression* anchor_expr,
               const Expression* value,
               VariableKind kind,
               const char* name_prefix) {
        ProgramBuilder& b = program_builder;
        // Made now rather than in the builder: the declaration and the uses are built at different
        // moments of the copy and must share one symbol.
        const Symbol name = b.Symbols().New(name_prefix != nullptr ? name_prefix : "");

        const core::type::Type* ty = nullptr;
        if (kind != VariableKind::kConst) {
            const sem::ValueExpression* sem_value = context.src->Sem().Get(value);
            ty = sem_value != nullptr ? sem_value->Type() : nullptr;
            if (ty != nullptr) {
                // A `let` or `var` cannot have an abstract type, so `value` must already have a
                // concrete one.
                KEST_ASSERT(!ty->HoldsAbstract());
            }
        }

        // A type deeper than a writer spells at each use is left for the initializer to give,
        // which it does unless it was materialized from an abstract value.
        const bool typed = ty == nullptr || core::SpelledDepth(ty) <= core::kMaxSpelledArrayDepth ||
                           context.src->Sem().Get(value)->Is<sem::Materialize>();
        // Runs during the copy, after Add has returned, hence the captures by value.
        auto builder = [this, value, name, ty, kind, typed]() -> const Statement* {
            ProgramBuilder& b = program_builder;
            // A plain Clone would meet the replacement registered below and make the variable its
            // own initializer, as in `let v = v`.
            const Expression* initializer = context.ctx.CloneWithoutReplacement(value);
            const Identifier* identifier = b.Ident(name);
            // A const takes the type of its value, which may be abstract.
            const Type type = typed && kind != VariableKind::kConst
                                  ? Transform::CreateASTTypeFor(context, ty)
                                  : Type{};
            const Variable* variable = nullptr;
            switch (kind) {
                case VariableKind::kVar:
                    variable = b.create<Var>(identifier, type, nullptr, nullptr, initializer,
                                             Vector<const Attribute*, 0>{});
                    break;
                case VariableKind::kLet:
                    variable =
                        b.create<Let>(identifier, type, initializer, Vector<const Attribute*, 0>{});
                    break;
                case VariableKind::kConst:
                    variable = b.create<Const>(identifier, Type{}, initializer,
                                               Vector<const Attribute*, 0>{});
                    break;
            }
            return b.Decl(variable);
        };

        if (!PlaceBefore(anchor_expr->Stmt(), builder)) {
            return Symbol();
        }
        // Built when reached, so that a value that the copy leaves out makes no node.
        edited = true;
        context.ctx.Replace(
            value, [this, name] { return program_builder.Expr(program_builder.Ident(name)); });
        return name;
    }

    bool InsertBefore(const sem::Statement* anchor, const StatementBuilder* builder) {
        return PlaceBefore(anchor, builder != nullptr ? *builder : StatementBuilder{});
    }

    // The empty builder records no statement but has a loop or `else if` around the target
    // rewritten first. When the target is the continuing statement of a `for`, the loop becomes a
    // `loop` and the replacement stands in its `continuing` block.
    bool Replace(const sem::Statement* target, const StatementBuilder& builder) {
        if (!PlaceBefore(target, StatementBuilder{})) {
            return false;
        }
        // Set here because PlaceBefore leaves the flag alone for an empty builder and a target
        // already in a block.
        edited = true;
        context.ctx.Replace(target->Declaration(), [builder] { return builder(); });
        return true;
    }

    /// Records `builder` (when not empty) to go before `anchor`, preparing the construct around
    /// it.
    bool PlaceBefore(const sem::Statement* anchor, const StatementBuilder& builder) {
        if (anchor == nullptr) {
            KEST_ICE << "unhandled expression parent statement type: <none>";
            return false;
        }
        const Node* ip = anchor->Declaration();

        // An `if` whose direct parent is an `if` is an `else if`. One inside a body has a block as
        // parent and falls through to the block case below, where the statement simply goes before
        // the whole `if`.
        if (auto* else_if = ExactlyAs<sem::IfStatement>(anchor);
            else_if != nullptr && IsExactly<sem::IfStatement>(else_if->Parent())) {
            // Must come before the entry is added: the map is empty only for the first request, so
            // the handler is registered once.
            if (pending_else_ifs.IsEmpty()) {
                RegisterElseIfTransform();
            }
            auto* node = static_cast<const IfStatement*>(ip);
            edited = true;
            PendingElseIf& entry = *pending_else_ifs.GetOrAddDefault(node);
            Record(entry.before_cond, builder);
            return true;
        }
        // An expression in the condition has the loop itself as its statement, so this anchor
        // stands for the condition, not for the place in front of the loop. The initializer and
        // the continuing statement are anchors of their own, handled further down.
        if (auto* for_loop = ExactlyAs<sem::ForLoopStatement>(anchor)) {
            Record(ForLoopEntry(for_loop).before_cond, builder);
            return true;
        }
        if (auto* while_loop = ExactlyAs<sem::WhileStatement>(anchor)) {
            Record(WhileLoopEntry(while_loop).before_cond, builder);
            return true;
        }

        const sem::CompoundStatement* parent = anchor->Parent();
        if (auto* block = kest::As<sem::BlockStatement>(parent)) {
            // A block already takes statements, so with an empty builder there is nothing to do
            // and `edited` stays as it is.
            if (builder) {
                edited = true;
                context.ctx.InsertBefore(block->Declaration()->statements,
                                         static_cast<const Statement*>(ip),
                                         [builder] { return builder(); });
            }
            return true;
        }
        // The initializer, the continuing statement and the body all have the loop as parent and
        // are told apart by comparing nodes. The body matches neither case and is refused.
        if (auto* for_loop = ExactlyAs<sem::ForLoopStatement>(parent)) {
            const ForLoopStatement* node = for_loop->Declaration();
            if (node->initializer == ip) {
                Record(ForLoopEntry(for_loop).before_init, builder);
                return true;
            }
            if (node->continuing == ip) {
                Record(ForLoopEntry(for_loop).before_cont, builder);
                return true;
            }
            KEST_ICE << "unhandled use of expression in for-loop";
            return false;
        }
        // Reached, for example, with the body of an `if` as anchor: its parent is the `if`, not a
        // block.
        KEST_ICE << "unhandled expression parent statement type: "
                 << (parent != nullptr ? parent->ClassRecord().name : "<none>");
        return false;
    }

    // An empty builder adds nothing, but the caller has made the entry by then, and the entry
    // alone brings about the rewrite.
    static void Record(Vector<StatementBuilder, 8>& list, const StatementBuilder& builder) {
        if (builder) {
            list.Push(builder);
        }
    }

    // Asking for the entry already commits the loop to being rewritten, which is why `edited` is
    // set even if no statement follows. The reference holds only until the map's storage moves, so
    // callers use it at once.
    PendingLoop& ForLoopEntry(const sem::ForLoopStatement* loop) {
        edited = true;
        if (pending_for_loops.IsEmpty()) {
            RegisterForLoopTransform();
        }
        return *pending_for_loops.GetOrAddDefault(loop);
    }

    PendingLoop& WhileLoopEntry(const sem::WhileStatement* loop) {
        edited = true;
        if (pending_while_loops.IsEmpty()) {
            RegisterWhileLoopTransform();
        }
        return *pending_while_loops.GetOrAddDefault(loop);
    }

    /// The statements of `builders`, built in order.
    static Vector<const Statement*, 8> BuildAll(const Vector<StatementBuilder, 8>& builders) {
        Vector<const Statement*, 8> statements;
        for (const StatementBuilder& builder : builders) {
            if (const Statement* statement = builder()) {
                statements.Push(statement);
            }
        }
        return statements;
    }

    /// `if (!(condition)) { break; }`
    const Statement* ExitTest(const Expression* condition) {
        ProgramBuilder& b = program_builder;
        const Source& source = b.CurrentSource();
        // The condition says when to go on, so its negation says when to leave: `i < 4` becomes
        // `if (!(i < 4)) { break; }`.
        auto* negated = b.Unary(source, core::UnaryOp::kNot, condition);
        return b.If(source, negated, b.Block(source, Vector<const Statement*, 1>{b.Break(source)}));
    }

    /// A copy of the entry of the loop `node` in `pending_loops`, if it has one: building may
    /// record more, which can move the map's storage.
    template <typename SEM, typename AST>
    std::optional<PendingLoop> PendingOf(const Hashmap<const SEM*, PendingLoop, 4>& pending_loops,
                                         const AST* node) const {
        auto* loop = context.src->Sem().Get(node);
        return loop != nullptr ? pending_loops.Get(loop) : std::nullopt;
    }

    void RegisterForLoopTransform() {
        context.ctx.ReplaceAll([this](const ForLoopStatement* loop_node) -> const Node* {
            std::optional<PendingLoop> found = PendingOf(pending_for_loops, loop_node);
            if (!found) {
                // No request concerned this loop: null leaves it to the ordinary copy, and it
                // stays a `for`.
                return nullptr;
            }
            const PendingLoop pending = std::move(*found);
            ProgramBuilder& b = program_builder;
            const Source& source = b.CurrentSource();

            // The hoisted statements come before the exit test because its condition may name what
            // they declare. Inside the loop, they run on each iteration, just as the condition
            // did.
            Vector<const Statement*, 8> body = BuildAll(pending.before_cond);
            // `for (;;)` has no condition and gets no exit test, so leaving the loop is up to its
            // body.
            if (loop_node->condition != nullptr) {
                body.Push(ExitTest(context.ctx.Clone(loop_node->condition)));
            }
            // The body stays a block of its own inside the new one. Its declarations cannot clash
            // with the hoisted ones, and the `continuing` block, which in WGSL sees what the loop
            // body declares, does not see them.
            body.Push(context.ctx.Clone(loop_node->body));

            const BlockStatement* continuing = nullptr;
            if (loop_node->continuing != nullptr) {
                Vector<const Statement*, 8> statements = BuildAll(pending.before_cont);
                if (const Statement* copy = context.ctx.Clone(loop_node->continuing)) {
                    statements.Push(copy);
                }
                continuing = b.Block(source, std::move(statements));
            }
            const Statement* result = b.Loop(source, b.Block(source, std::move(body)), continuing);

            // The extra block keeps a variable such as `i` visible in the loop alone, as the `for`
            // did; in the surrounding block it could clash with another `i`. Without an
            // initializer the bare `loop` is enough.
            if (!pending.before_init.IsEmpty() || loop_node->initializer != nullptr) {
                Vector<const Statement*, 8> statements = BuildAll(pending.before_init);
                if (const Statement* copy = context.ctx.Clone(loop_node->initializer)) {
                    statements.Push(copy);
                }
                statements.Push(result);
                result = b.Block(source, std::move(statements));
            }
            return result;
        });
    }

    void RegisterWhileLoopTransform() {
        context.ctx.ReplaceAll([this](const WhileStatement* loop_node) -> const Node* {
            std::optional<PendingLoop> found = PendingOf(pending_while_loops, loop_node);
            if (!found) {
                return nullptr;
            }
            const PendingLoop pending = std::move(*found);
            ProgramBuilder& b = program_builder;
            const Source& source = b.CurrentSource();
            Vector<const Statement*, 8> body = BuildAll(pending.before_cond);
            body.Push(ExitTest(context.ctx.Clone(loop_node->condition)));
            body.Push(context.ctx.Clone(loop_node->body));
            return b.Loop(source, b.Block(source, std::move(body)));
        });
    }

    // The block that the handler returns takes the place of the `else if` as the `else` branch of
    // the `if` before it, so the hoisted statements run only when the earlier conditions were
    // false.
    void RegisterElseIfTransform() {
        context.ctx.ReplaceAll([this](const IfStatement* if_node) -> const Node* {
            std::optional<PendingElseIf> found = pending_else_ifs.Get(if_node);
            if (!found) {
                return nullptr;
            }
            const PendingElseIf pending = std::move(*found);
            ProgramBuilder& b = program_builder;
            const Source& source = b.CurrentSource();
            Vector<const Statement*, 8> statements = BuildAll(pending.before_cond);
            const Expression* condition = context.ctx.Clone(if_node->condition);
            const BlockStatement* body = context.ctx.Clone(if_node->body);
            // The rest of the chain moves into the nested `if`. When the next `else if` has an
            // entry too, this Clone enters the same handler for it and nests one level deeper.
            const Statement* else_statement = context.ctx.Clone(if_node->else_statement);
            statements.Push(b.If(source, condition, body, else_statement));
            return b.Block(source, std::move(statements));
        });
    }

    program::CloneContext& context;
    ProgramBuilder& program_builder;
    Hashmap<const sem::ForLoopStatement*, PendingLoop, 4> pending_for_loops;
    Hashmap<const sem::WhileStatement*, PendingLoop, 4> pending_while_loops;
    // Keyed by syntax node, which is what the handler receives, so no semantic lookup is needed.
    Hashmap<const IfStatement*, PendingElseIf, 4> pending_else_ifs;
    /// Whether some request registered an edit of the clone context.
    bool edited = false;
};

HoistToDeclBefore::HoistToDeclBefore(program::CloneContext& ctx)
    : state_(std::make_unique<State>(ctx)) {}

// Defined here, where State is complete: unique_ptr needs the full type to delete it, and the
// header only declares it.
HoistToDeclBefore::~HoistToDeclBefore() = default;

bool HoistToDeclBefore::Add(const sem::ValueExpression* anchor_expr,
                            const Expression* value,
                            VariableKind kind,
                            const char* name_prefix) {
    return state_->Add(anchor_expr, value, kind, name_prefix).IsValid();
}

Symbol HoistToDeclBefore::Declare(const sem::ValueExpression* anchor_expr,
                                  const Expression* value,
                                  VariableKind kind,
                                  const char* name_prefix) {
    return state_->Add(anchor_expr, value, kind, name_prefix);
}

bool HoistToDeclBefore::InsertBefore(const sem::Statement* anchor, const Statement* statement) {
    // A builder that returns null would still count as a builder and register an edit, so a null
    // statement is passed on as no builder at all.
    if (statement == nullptr) {
        return state_->InsertBefore(anchor, nullptr);
    }
    StatementBuilder builder = [statement] { return statement; };
    return state_->InsertBefore(anchor, &builder);
}

// An empty `builder` acts like a null statement: it prepares the anchor and places nothing.
bool HoistToDeclBefore::InsertBefore(const sem::Statement* anchor,
                                     const StatementBuilder& builder) {
    return state_->InsertBefore(anchor, &builder);
}

bool HoistToDeclBefore::Replace(const sem::Statement* target, const Statement* replacement) {
    return state_->Replace(target, [replacement] { return replacement; });
}

bool HoistToDeclBefore::Replace(const sem::Statement* target, const StatementBuilder& builder) {
    return state_->Replace(target, builder);
}

// Even without a builder the request can change the copy: preparing a `while` condition turns the
// loop into a `loop`.
bool HoistToDeclBefore::PrepareStatement(const sem::ValueExpression* anchor_expr) {
    return state_->InsertBefore(anchor_expr->Stmt(), nullptr);
}

bool HoistToDeclBefore::HasEdits() const {
    return state_->edited;
}

}  // namespace kest::ast::transform
