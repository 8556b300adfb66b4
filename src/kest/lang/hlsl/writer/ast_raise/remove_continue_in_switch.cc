// RemoveContinueInSwitch: a flag per loop in place of continue inside switch.

#include "kest/lang/hlsl/writer/ast_raise/remove_continue_in_switch.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/break_statement.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/continue_statement.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/if_statement.h"
#include "kest/lang/wgsl/ast/switch_statement.h"
#include "kest/lang/wgsl/ast/transform/get_insertion_point.h"
#include "kest/lang/wgsl/ast/transform/shorthand_builder.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/block_statement.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/lang/wgsl/sem/switch_statement.h"

namespace kest::hlsl::writer {

namespace {

/// The nearest switch statement or loop body that encloses `stmt` (exclusive), or null.
const sem::CompoundStatement* NearestSwitchOrLoopBody(const sem::Statement* stmt) {
    // Starting at the parent keeps a switch from finding itself, which Apply relies on when it
    // climbs from one switch to the next.
    for (const sem::CompoundStatement* parent = stmt != nullptr ? stmt->Parent() : nullptr;
         parent != nullptr; parent = parent->Parent()) {
        // Stopping at loop bodies too ties a `continue` to its own loop: in a switch that contains
        // a loop that contains a `continue`, the loop body is found first and the statement needs
        // no rewriting.
        if (parent->IsAnyOf<sem::SwitchStatement, sem::LoopBlockStatement>()) {
            return parent;
        }
    }
    return nullptr;
}

}  // namespace

// Asks for the nearest enclosing construct, by the same walk that Apply uses to pick the
// statements it rewrites.
bool RemoveContinueInSwitch::InSwitch(const sem::Info& sem, const ast::ContinueStatement* cont) {
    return kest::Is<sem::SwitchStatement>(NearestSwitchOrLoopBody(sem.Get(cont)));
}

RemoveContinueInSwitch::RemoveContinueInSwitch() = default;
RemoveContinueInSwitch::~RemoveContinueInSwitch() = default;

// Groups the `continue` statements by their nearest switch, then turns each into setting a flag
// and breaking out of the switch. A test placed after the switch acts on the flag. The flag
// belongs to the loop, so the switches of one loop body share it.
ast::transform::Transform::ApplyResult RemoveContinueInSwitch::Apply(
    const Program& src,
    const ast::transform::DataMap&,
    ast::transform::DataMap&) const {
    struct SwitchInfo {
        // The innermost loop body around the switch, which is the loop the `continue` statements
        // refer to.
        const sem::LoopBlockStatement* loop_body = nullptr;
        std::vector<const ast::ContinueStatement*> continues;
    };
    // Keeps the order in which the switches are found. The map has no defined order, and iterating
    // over it would make the generated output depend on hashing.
    std::vector<const ast::SwitchStatement*> switches;
    std::unordered_map<const ast::SwitchStatement*, SwitchInfo> info;

    for (const ast::Node* node : src.ASTNodes().Objects()) {
        auto* cont = node->As<ast::ContinueStatement>();
        if (cont == nullptr) {
            continue;
        }
        auto* sem_switch =
            kest::As<sem::SwitchStatement>(NearestSwitchOrLoopBody(src.Sem().Get(cont)));
        if (sem_switch == nullptr) {
            continue;
        }
        auto* decl = sem_switch->Declaration()->As<ast::SwitchStatement>();
        if (decl == nullptr) {
            continue;
        }
        auto [it, added] = info.emplace(decl, SwitchInfo{});
        if (added) {
            switches.push_back(decl);
            // Unlike NearestSwitchOrLoopBody, this walk passes over outer switches, so nested
            // switches end up with the same loop body. It runs once per switch, when its entry is
            // added.
            for (const sem::CompoundStatement* parent = sem_switch->Parent(); parent != nullptr;
                 parent = parent->Parent()) {
                if (auto* body = parent->As<sem::LoopBlockStatement>()) {
                    it->second.loop_body = body;
                    break;
                }
            }
        }
        it->second.continues.push_back(cont);
    }
    if (switches.empty()) {
        return std::nullopt;
    }

    ProgramBuilder b;
    program::CloneContext ctx(&b, &src, /* auto_clone_symbols */ true);
    ast::transform::ShorthandBuilder sb(b);
    std::unordered_map<const sem::LoopBlockStatement*, Symbol> flags;
    std::unordered_set<const ast::SwitchStatement*> handled;

    // Returns the flag of a loop body, creating it on first use: a `bool` declared before the loop
    // and an assignment at the front of the body.
    auto flag_of = [&](const sem::LoopBlockStatement* body) {
        if (auto it = flags.find(body); it != flags.end()) {
            return it->second;
        }
        const Symbol name = b.Symbols().New("kest_continue");
        const ast::Statement* loop = body->Parent() != nullptr
                                         ? body->Parent()->Declaration()->As<ast::Statement>()
                                         : nullptr;
        if (loop != nullptr) {
            auto [block, before] = ast::transform::GetInsertionPoint(ctx, loop);
            if (block != nullptr) {
                ctx.ctx.InsertBefore(block->Declaration()->statements, before,
                                     sb.Var(name, sb.TypeName("bool")));
            }
        }
        auto* body_decl = body->Declaration()->As<ast::BlockStatement>();
        // The reset has to run in each iteration. Otherwise a flag set in one iteration would
        // still be true in the next, and the test after the switch would skip the rest of the body
        // without a `continue` having been reached.
        ctx.ctx.InsertFront(body_decl->statements, sb.Assign(sb.Id(name), sb.Bool(false)));
        flags.emplace(body, name);
        return name;
    };

    for (const ast::SwitchStatement* sw : switches) {
        const SwitchInfo& switch_info = info[sw];
        if (switch_info.loop_body == nullptr) {
            continue;
        }
        const Symbol flag = flag_of(switch_info.loop_body);
        for (const ast::ContinueStatement* cont : switch_info.continues) {
            // The assignment takes the place of the `continue`, and the `break` inserted after it
            // leaves the switch, so the remaining statements of the case don't run.
            ctx.ctx.Replace(cont, sb.Assign(sb.Id(flag), sb.Bool(true)));
            const sem::Statement* cont_sem = src.Sem().Get(cont);
            auto* block = cont_sem != nullptr && cont_sem->Parent() != nullptr
                              ? cont_sem->Parent()->Declaration()->As<ast::BlockStatement>()
                              : nullptr;
            if (block != nullptr) {
                ctx.ctx.InsertAfter(block->statements, cont, b.Break(b.CurrentSource()));
            }
        }
        const ast::SwitchStatement* current = sw;
        // A `break` leaves one switch, so each enclosing switch up to the loop body needs its own
        // test. With switch B inside switch A inside a loop, a `continue` in B gives `if (flag) {
        // break; }` after B, which leaves A, and `if (flag) { continue; }` after A.
        while (current != nullptr) {
            const sem::Statement* current_sem = src.Sem().Get(current);
            auto* outer_sem =
                current_sem != nullptr
                    ? kest::As<sem::SwitchStatement>(NearestSwitchOrLoopBody(current_sem))
                    : nullptr;
            const ast::SwitchStatement* outer =
                outer_sem != nullptr ? outer_sem->Declaration()->As<ast::SwitchStatement>()
                                     : nullptr;
            // A switch can be reached twice, once for its own `continue` statements and once while
            // climbing from an inner switch. One test is enough, since both cases set the same
            // flag.
            if (handled.insert(current).second) {
                // Inside another switch a `continue` would be the very construct being removed, so
                // it is used after the outermost switch and `break` everywhere else.
                const ast::Statement* exit =
                    outer != nullptr
                        ? static_cast<const ast::Statement*>(b.Break(b.CurrentSource()))
                        : b.create<ast::ContinueStatement>(b.CurrentSource());
                const ast::Statement* test =
                    sb.If(sb.Id(flag), sb.Block(Vector<const ast::Statement*, 1>{exit}));
                auto* block = current_sem != nullptr && current_sem->Parent() != nullptr
                                  ? current_sem->Parent()->Declaration()->As<ast::BlockStatement>()
                                  : nullptr;
                if (block != nullptr) {
                    // When the switch ends without a rewritten `continue`, the flag is still false
                    // and control goes on to the statements that follow.
                    ctx.ctx.InsertAfter(block->statements, current, test);
                }
            }
            current = outer;
        }
    }
    // Applies the replacements and insertions registered above, which are keyed to nodes and
    // statement lists of the source program.
    ctx.Clone();
    return wgsl::resolver::Resolve(b);
}

}  // namespace kest::hlsl::writer
