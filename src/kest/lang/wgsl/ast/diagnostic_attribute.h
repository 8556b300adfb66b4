// DiagnosticAttribute: the syntax node of `@diagnostic(severity, rule)`.

#ifndef SRC_KEST_LANG_WGSL_AST_DIAGNOSTIC_ATTRIBUTE_H_
#define SRC_KEST_LANG_WGSL_AST_DIAGNOSTIC_ATTRIBUTE_H_

#include <string>

#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/diagnostic_control.h"

namespace kest::ast {

/// `@diagnostic(severity, rule)`: a severity for a rule within the attributed construct.
class DiagnosticAttribute final : public Castable<DiagnosticAttribute, Attribute> {
  public:
    KEST_CLASS_RECORD(kest::ast::DiagnosticAttribute);

    DiagnosticAttribute(NodeGeneration pid, NodeID nid, PackedRange range, DiagnosticControl dc);

    const DiagnosticAttribute* Clone(CloneContext& ctx) const;
    std::string Name() const;

    const DiagnosticControl control;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_DIAGNOSTIC_ATTRIBUTE_H_
