// DiagnosticAttribute: its name "diagnostic" and its clone, which checks the control again.

#include "kest/lang/wgsl/ast/diagnostic_attribute.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/diagnostic_rule_name.h"

namespace kest::ast {

// Ties a severity to a rule name for one attributed construct; cloning carries the severity over
// by value and copies the rule name as a node.
DiagnosticAttribute::DiagnosticAttribute(NodeGeneration pid,
                                         NodeID nid,
                                         PackedRange range,
                                         DiagnosticControl dc)
    : Base(pid, nid, range), control(dc) {}

const DiagnosticAttribute* DiagnosticAttribute::Clone(CloneContext& ctx) const {
    auto* rule_copy = ctx.Clone(control.rule_name);
    // The stored control points at the rule name in the source tree, so reusing it would leave the
    // new attribute referring to a node of the old generation.
    DiagnosticControl control_copy(control.severity, rule_copy);
    return ctx.dst->create<DiagnosticAttribute>(source, control_copy);
}

std::string DiagnosticAttribute::Name() const {
    return "diagnostic";
}

}  // namespace kest::ast
