// ast::Identifier: the reports of its symbol's checks, its clone, and the symbols kept for its
// origin.

#include "kest/lang/wgsl/ast/identifier.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/templated_identifier.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast {

Symbol NodeSymbol::Kept() const {
    // The field follows the node's header (see the class comment).
    const auto& header = *reinterpret_cast<const NodeHeader*>(reinterpret_cast<const char*>(this) -
                                                              sizeof(NodeHeader));
    const void* entry =
        NodeOrigins::KeptNode(header.generation_id.Origin(), static_cast<uint32_t>(word_) >> 1);
    if (entry == nullptr) [[unlikely]] {
        // KeptNode reported the word that names no kept entry.
        return Symbol{};
    }
    return symbol_detail::EntryAccess::SymbolOf(static_cast<const symbol_detail::Entry*>(entry));
}

void Identifier::ReportSymbolChecks(Symbol symbol) const {
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(symbol, generation_id);
    KEST_ASSERT(symbol.IsValid());
}

const Identifier* Identifier::Clone(CloneContext& ctx) const {
    // The one class of nodes with a derived class: a templated identifier clones as its own.
    if (auto* templated = As<TemplatedIdentifier>()) {
        return templated->Clone(ctx);
    }
    auto symbol_copy = ctx.Clone(symbol.Get());
    return ctx.dst->create<Identifier>(source, symbol_copy);
}

}  // namespace kest::ast
