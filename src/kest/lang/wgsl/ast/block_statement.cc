// BlockStatement: the checks of its statements and attributes, and its clone.

#include "kest/lang/wgsl/ast/block_statement.h"

#include <utility>

#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/node_list.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast {

// Holds a braced list of statements with its attributes, both copied into the arena that the
// builder passes in, so the caller's vectors need not outlive the call. The checks walk the stored
// lists rather than the arguments: a null entry or one of another generation trips an assert, and
// an empty list passes.
BlockStatement::BlockStatement(NodeArena& arena,
                               NodeGeneration pid,
                               NodeID nid,
                               PackedRange range,
                               VectorRef<const Statement*> stmts,
                               VectorRef<const Attribute*> attrs)
    : Base(pid, nid, range), statements(CopyToArena(arena, stmts)), attributes(arena, attrs) {
    for (const Statement* stmt : statements) {
        KEST_ASSERT(stmt);
        KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(stmt, generation_id);
    }
    for (const Attribute* attr : attributes) {
        KEST_ASSERT(attr);
        KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(attr, generation_id);
    }
}

const BlockStatement* BlockStatement::Clone(CloneContext& ctx) const {
    // The local vectors need to last only until create has copied them into the arena of ctx.dst.
    Vector<const Statement*, 8> statements_copy;
    ctx.Clone(statements_copy, statements);
    Vector<const Attribute*, 4> attributes_copy;
    ctx.Clone(attributes_copy, attributes);
    return ctx.dst->create<BlockStatement>(source, std::move(statements_copy),
                                           std::move(attributes_copy));
}

}  // namespace kest::ast
