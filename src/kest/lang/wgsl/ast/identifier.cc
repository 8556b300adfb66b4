// ast::Identifier: the check of its symbol on construction, and its clone.

#include "kest/lang/wgsl/ast/identifier.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast {

Identifier::Identifier(NodeGeneration pid, NodeID nid, PackedRange range, Symbol symbol)
    : Base(pid, nid, range), symbol(symbol) {
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(symbol, generation_id);
    KEST_ASSERT(symbol.IsValid());
}

Identifier::~Identifier() = default;

const Identifier* Identifier::Clone(CloneContext& ctx) const {
    auto symbol_copy = ctx.Clone(symbol);
    return ctx.dst->create<Identifier>(source, symbol_copy);
}

}  // namespace kest::ast
