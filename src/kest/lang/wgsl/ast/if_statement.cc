// IfStatement: the checks of its condition, body and else branch, and its clone.

#include "kest/lang/wgsl/ast/if_statement.h"

#include <utility>

#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/expression.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast {

// Builds and copies an `if` node whose else branch may be another `if`, so an `else if` chain is a
// linked list of nodes. The constructor sets the members first and then checks the parts. The
// clone rebuilds the list from its tail, because a node's else branch is const and must exist
// before the node does.
IfStatement::IfStatement(NodeArena& arena,
                         NodeGeneration pid,
                         NodeID nid,
                         PackedRange range,
                         const Expression* condition,
                         const BlockStatement* body,
                         const Statement* else_statement,
                         VectorRef<const Attribute*> attrs)
    : Base(pid, nid, range),
      condition(pid.Origin(), condition),
      body(body),
      else_statement(else_statement),
      attributes(arena, attrs) {
    // The parameters hide the members of the same name here, so these checks test the pointers as
    // passed in; the loop over `attributes` reads the member list.
    KEST_ASSERT(condition);
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(condition, generation_id);
    KEST_ASSERT(body);
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(body, generation_id);
    if (else_statement != nullptr) {
        KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(else_statement, generation_id);
        // The extra parentheses keep the comma between the template arguments from splitting the
        // macro's argument.
        KEST_ASSERT((else_statement->IsAnyOf<IfStatement, BlockStatement>()));
    }
    for (const Attribute* attr : attributes) {
        KEST_ASSERT(attr);
        KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(attr, generation_id);
    }
}

const IfStatement* IfStatement::Clone(CloneContext& ctx) const {
    // Each link of the chain clones its condition and body on the way down, then its else
    // branch (the next link), then its attributes and itself on the way back, as recursion would.
    struct Link {
        const IfStatement* node;
        const Expression* condition;
        const BlockStatement* body;
    };
    Vector<Link, 4> links;
    const IfStatement* current = this;
    const Node* copy = nullptr;
    while (true) {
        auto* condition_copy = ctx.Clone(current->condition);
        auto* body_copy = ctx.Clone(current->body);
        links.Push(Link{current, condition_copy, body_copy});
        const Statement* next = current->else_statement;
        // True ends the descent with `copy` as the else branch's result. A null `next` has to end
        // here, since the lines below dereference it.
        if (ctx.PrepareClone(next, copy)) {
            break;
        }
        if (auto* next_if = next->As<IfStatement>()) {
            current = next_if;
            continue;
        }
        copy = next->Clone(ctx);
        break;
    }
    while (!links.IsEmpty()) {
        // Last in, first out: for `if a {} else if b {} else {}` the links are a, b and `copy`
        // starts as the else block's; b's node is made around it, then a's around b's.
        const Link link = links.Pop();
        auto* else_copy = ctx.FinishClone<Statement>(copy);
        Vector<const Attribute*, 1> attributes_copy;
        ctx.Clone(attributes_copy, link.node->attributes);
        copy = ctx.dst->create<IfStatement>(link.node->source, link.condition, link.body, else_copy,
                                            std::move(attributes_copy));
    }
    return static_cast<const IfStatement*>(copy);
}

KEST_NODE_CHILD_AT(IfStatement, condition);

}  // namespace kest::ast
