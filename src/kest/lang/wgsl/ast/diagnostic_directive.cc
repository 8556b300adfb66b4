// DiagnosticDirective: construction and its clone, which checks the control again.

#include "kest/lang/wgsl/ast/diagnostic_directive.h"

#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/diagnostic_rule_name.h"

namespace kest::ast {

DiagnosticDirective::DiagnosticDirective(NodeGeneration pid,
                                         NodeID nid,
                                         PackedRange range,
                                         DiagnosticControl dc)
    : Base(pid, nid, range), control(dc) {}

const DiagnosticDirective* DiagnosticDirective::Clone(CloneContext& ctx) const {
    auto* rule_copy = ctx.Clone(control.rule_name);
    // A new control runs the control's check again.
    DiagnosticControl control_copy(control.severity, rule_copy);
    return ctx.dst->create<DiagnosticDirective>(source, control_copy);
}

}  // namespace kest::ast
