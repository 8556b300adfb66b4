// TemplatedIdentifier: the checks of its arguments and attributes, and its clone.

#include "kest/lang/wgsl/ast/templated_identifier.h"

#include <utility>

#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/expression.h"
#include "kest/lang/wgsl/ast/node_list.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast {

// Holds a name with its template arguments and attributes, and copies it into another program.
// Both lists go into the arena first; the checks then demand at least one argument and matching
// generations. Clone builds its copy through the destination builder, and so through the same
// checks.
TemplatedIdentifier::TemplatedIdentifier(NodeArena& arena,
                                         NodeGeneration pid,
                                         NodeID nid,
                                         PackedRange range,
                                         Symbol symbol,
                                         VectorRef<const Expression*> args,
                                         VectorRef<const Attribute*> attrs)
    : Base(pid, nid, range, symbol), arguments(CopyToArena(arena, args)), attributes(arena, attrs) {
    // The checks read the members: the references may have handed their storage over.
    KEST_ASSERT(!arguments.IsEmpty());
    // The arguments must match this node's generation outright, while the attributes below use the
    // looser check that applies only to valid ids.
    for (const Expression* arg : arguments) {
        KEST_ASSERT_GENERATION_IDS_EQUAL(arg, generation_id);
    }
    for (const Attribute* attr : attributes) {
        KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(attr, generation_id);
    }
}

const TemplatedIdentifier* TemplatedIdentifier::Clone(CloneContext& ctx) const {
    // A symbol belongs to one program, so it is mapped to the destination just as the child nodes
    // are.
    auto symbol_copy = ctx.Clone(symbol);
    Vector<const Expression*, 3> arguments_copy;
    ctx.Clone(arguments_copy, arguments);
    Vector<const Attribute*, 0> attributes_copy;
    ctx.Clone(attributes_copy, attributes);
    return ctx.dst->create<TemplatedIdentifier>(source, symbol_copy, std::move(arguments_copy),
                                                std::move(attributes_copy));
}

}  // namespace kest::ast
