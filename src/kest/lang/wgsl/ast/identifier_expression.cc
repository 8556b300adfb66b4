// IdentifierExpression: the checks of its name on construction, the reads of a name kept for
// its origin, and its clone.

#include "kest/lang/wgsl/ast/identifier_expression.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/templated_identifier.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast {

// Holds the slower paths behind an identifier expression's packed name: reading a symbol or child
// kept for the node's origin, reporting failed construction checks, and cloning. The inline
// readers handle nearby targets themselves and come here for the rest.
const void* ExpressionIdentifier::KeptEntry() const {
    // The shift drops the two tag bits: a child kept at index 5 is stored as 5 * 4 + 2 + 1 = 23,
    // and 23 >> 2 gives 5 again. The unsigned cast makes the shift fill with zeros.
    return NodeOrigins::KeptNode(Header().generation_id.Origin(),
                                 static_cast<uint32_t>(word_) >> 2);
}

Symbol ExpressionIdentifier::SymbolOutOfLine() const {
    // A child's symbol is read from its node, near or kept; a null child gives the invalid symbol.
    if (!IsHeld()) {
        const Identifier* node = Node();
        return node != nullptr ? node->symbol.Get() : Symbol{};
    }
    // GetSymbol decodes nearby entries inline, so a held name that gets here has its entry kept
    // for the origin.
    const void* entry = KeptEntry();
    if (entry == nullptr) [[unlikely]] {
        // KeptNode reported the word that names no kept entry.
        return Symbol{};
    }
    return symbol_detail::EntryAccess::SymbolOf(static_cast<const symbol_detail::Entry*>(entry));
}

const ast::Node* ExpressionIdentifier::ExpressionNode() const {
    // The word is the expression's first field.
    return reinterpret_cast<const ast::Node*>(reinterpret_cast<const char*>(this) -
                                              kFirstFieldOffset);
}

const TemplatedIdentifier* ExpressionIdentifier::Templated() const {
    return As<TemplatedIdentifier>(Node());
}

void IdentifierExpression::ReportIdentifierChecks(const Identifier* identifier) const {
    KEST_ASSERT(identifier != nullptr);
    KEST_ASSERT_GENERATION_IDS_EQUAL(identifier, generation_id);
}

void IdentifierExpression::ReportSymbolChecks(Symbol symbol) const {
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(symbol, generation_id);
    KEST_ASSERT(symbol.IsValid());
}

const IdentifierExpression* IdentifierExpression::Clone(CloneContext& ctx) const {
    // The copy keeps the form of the original: a held name is cloned as a symbol and gets no node,
    // while a child is cloned as a node, with whatever it carries beyond its symbol.
    if (identifier.IsHeld()) {
        return ctx.dst->create<IdentifierExpression>(source, ctx.Clone(identifier.GetSymbol()));
    }
    auto* identifier_copy = ctx.Clone(identifier.Node());
    return ctx.dst->create<IdentifierExpression>(source, identifier_copy);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Header() and ExpressionNode() step back from the word by a fixed size to find the expression, so
// a field placed before the name would make them read the wrong memory.
static_assert(offsetof(IdentifierExpression, identifier) == kFirstFieldOffset,
              "the name follows the header");
#pragma GCC diagnostic pop

}  // namespace kest::ast
