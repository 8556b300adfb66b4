// CaseStatement: the checks of its selectors and body, whether it holds `default`, and its clone.

#include "kest/lang/wgsl/ast/case_statement.h"

#include <utility>

#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/case_selector.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/node_list.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast {

// Builds a switch clause from its selectors and body, copies it, and searches the selectors for
// `default`. The selectors are copied into the arena before the checks run, so the checks read the
// list that the node keeps. Clone gathers the selector copies in a local vector and passes them on
// with the body's copy.
CaseStatement::CaseStatement(NodeArena& arena,
                             NodeGeneration pid,
                             NodeID nid,
                             PackedRange range,
                             VectorRef<const CaseSelector*> case_selectors,
                             const BlockStatement* body)
    : Base(pid, nid, range), selectors(CopyToArena(arena, case_selectors)), body(body) {
    KEST_ASSERT(body);
    KEST_ASSERT(!selectors.IsEmpty());
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(body, generation_id);
    for (const CaseSelector* selector : selectors) {
        KEST_ASSERT(selector);
        KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(selector, generation_id);
    }
}

const CaseStatement* CaseStatement::Clone(CloneContext& ctx) const {
    // The selectors are copied before the body.
    Vector<const CaseSelector*, 4> selectors_copy;
    ctx.Clone(selectors_copy, selectors);
    auto* body_copy = ctx.Clone(body);
    return ctx.dst->create<CaseStatement>(source, std::move(selectors_copy), body_copy);
}

// Stops at the first match. For `case 1, default` the selector 1 has an expression and is passed
// over, then the null expression of `default` gives true.
bool CaseStatement::ContainsDefault() const {
    for (const CaseSelector* selector : selectors) {
        if (selector != nullptr && selector->IsDefault()) {
            return true;
        }
    }
    return false;
}

}  // namespace kest::ast
