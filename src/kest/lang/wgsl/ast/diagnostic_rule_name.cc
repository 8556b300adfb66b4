// DiagnosticRuleName: the checks of its plain identifiers, its text and its clone.

#include "kest/lang/wgsl/ast/diagnostic_rule_name.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/templated_identifier.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast {

// Holds the name of a diagnostic rule, either bare or preceded by a category, with one constructor
// for each form and a null category marking the bare one. Both constructors require a plain,
// untemplated name of the node's own generation. Cloning and text output branch on whether there
// is a category.
DiagnosticRuleName::DiagnosticRuleName(NodeGeneration pid,
                                       NodeID nid,
                                       PackedRange range,
                                       const Identifier* name)
    : Base(pid, nid, range), category(nullptr), name(name) {
    KEST_ASSERT(name != nullptr);
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(name, generation_id);
    if (name != nullptr) {
        KEST_ASSERT(!name->Is<TemplatedIdentifier>());
    }
}

// Unlike a null name, a null category is accepted without a report and gives the same state as the
// bare form.
DiagnosticRuleName::DiagnosticRuleName(NodeGeneration pid,
                                       NodeID nid,
                                       PackedRange range,
                                       const Identifier* category,
                                       const Identifier* name)
    : Base(pid, nid, range), category(category), name(name) {
    KEST_ASSERT(name != nullptr);
    KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(name, generation_id);
    // A failed assert may return, so the name is tested again before it is dereferenced.
    if (name != nullptr) {
        KEST_ASSERT(!name->Is<TemplatedIdentifier>());
    }
    if (category != nullptr) {
        KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(category, generation_id);
        KEST_ASSERT(!category->Is<TemplatedIdentifier>());
    }
}

const DiagnosticRuleName* DiagnosticRuleName::Clone(CloneContext& ctx) const {
    // Separate statements fix the numbering, name before category; C++ leaves the evaluation order
    // of call arguments open.
    auto* name_copy = ctx.Clone(name);
    auto* category_copy = ctx.Clone(category);
    if (category_copy != nullptr) {
        return ctx.dst->create<DiagnosticRuleName>(source, category_copy, name_copy);
    }
    return ctx.dst->create<DiagnosticRuleName>(source, name_copy);
}

std::string DiagnosticRuleName::String() const {
    std::string text;
    // Category `a` with name `b` gives `a.b`; without a category the text is just `b`.
    if (category != nullptr) {
        text = category->symbol.Name();
        text += ".";
    }
    if (name != nullptr) {
        text += name->symbol.Name();
    }
    return text;
}

}  // namespace kest::ast
