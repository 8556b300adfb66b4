// The validator's checks of attribute lists and of diagnostic controls.
#include "kest/lang/wgsl/resolver/validator.h"

#include <string>
#include <utility>

#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/diagnostic_attribute.h"
#include "kest/lang/wgsl/ast/diagnostic_control.h"
#include "kest/lang/wgsl/ast/diagnostic_rule_name.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/internal_attribute.h"

namespace kest::wgsl::resolver {

// Rejects attribute lists that repeat an attribute or set one diagnostic rule to different
// severities. The first method walks the list, reports a repeat at once and sets diagnostic
// attributes aside; the second then compares those, and is written to serve other lists of
// controls too, with the caller's word for them in the message. Both stop at the first error, so a
// repeat hides any conflict in the same list.
bool Validator::NoDuplicateAttributes(VectorRef<const ast::Attribute*> attributes) const {
    // A single attribute repeats nothing, nor does a single diagnostic control conflict.
    if (attributes.Length() < 2) {
        return true;
    }
    Hashmap<const ClassInfo*, const ast::Attribute*, 8> seen;
    Vector<const ast::DiagnosticControl*, 4> controls;
    for (auto* attribute : attributes) {
        if (auto* diagnostic = attribute->As<ast::DiagnosticAttribute>()) {
            controls.Push(&diagnostic->control);
            continue;
        }
        // Keyed by class, not by arguments, so @location(0) and @location(1) collide.
        auto added = seen.Add(&attribute->ClassRecord(), attribute);
        if (added.outcome == PutOutcome::kAdded || attribute->Is<ast::InternalAttribute>()) {
            continue;
        }
        AddError("duplicate " + attribute->Name() + " attribute", attribute->source);
        if (added.value != nullptr) {
            AddNote("first attribute declared here", (*added.value)->source);
        }
        return false;
    }
    return DiagnosticControls(controls, "attribute");
}

bool Validator::DiagnosticControls(VectorRef<const ast::DiagnosticControl*> controls,
                                   std::string_view use) const {
    if (controls.Length() < 2) {
        return true;
    }
    Hashmap<std::pair<Symbol, Symbol>, const ast::DiagnosticControl*, 8> rules;
    for (const ast::DiagnosticControl* control : controls) {
        const ast::DiagnosticRuleName* rule = control->rule_name;
        // A rule without a category gets an empty symbol, which keeps 'y' apart from 'x.y'.
        const Symbol category = rule->category != nullptr ? rule->category->symbol : Symbol{};
        auto added = rules.Add(std::make_pair(category, rule->name->symbol.Get()), control);
        if (added.outcome == PutOutcome::kAdded || added.value == nullptr) {
            continue;
        }
        const ast::DiagnosticControl* first = *added.value;
        // Repeating a severity is allowed; the first control stays in the map for later
        // comparisons.
        if (first->severity == control->severity) {
            continue;
        }
        AddError("conflicting diagnostic " + std::string(use), rule->source);
        AddNote("severity of '" + rule->String() + "' set to '" +
                    std::string(ToString(first->severity)) + "' here",
                first->rule_name->source);
        return false;
    }
    return true;
}

}  // namespace kest::wgsl::resolver
