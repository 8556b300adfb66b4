// sem::Module: what the resolver knows of the program as a whole, and its extensions.

#ifndef SRC_KEST_LANG_WGSL_SEM_MODULE_H_
#define SRC_KEST_LANG_WGSL_SEM_MODULE_H_

#include <utility>

#include "kest/lang/wgsl/extension.h"
#include "kest/lang/wgsl/sem/diagnostic_severities.h"
#include "kest/lang/wgsl/sem/node.h"
#include "kest/utils/containers/unique_vector.h"
#include "kest/utils/containers/vector.h"

namespace kest::ast {
class Node;
}  // namespace kest::ast

namespace kest::sem {

/// The extensions a program enables, in the order first enabled.
using Extensions = UniqueVector<wgsl::Extension, 0>;

/// What the resolver knows about the program as a whole.
class Module final : public Castable<Module, Node> {
  public:
    KEST_CLASS_RECORD(kest::sem::Module);

    /// `extensions` is taken over and left empty.
    Module(VectorRef<const ast::Node*> dependency_ordered_declarations,
           sem::Extensions&& extensions);

    /// The module-scope declarations, each after everything it depends on.
    VectorRef<const ast::Node*> DependencyOrderedDeclarations() const {
        return dependency_ordered_declarations_;
    }

    const sem::Extensions& Extensions() const { return extensions_; }

    /// The severities set by the module's diagnostic directives.
    const sem::DiagnosticSeverities& DiagnosticSeverities() const { return severities_; }
    void SetDiagnosticSeverities(sem::DiagnosticSeverities severities) {
        severities_ = std::move(severities);
    }
    void SetDiagnosticSeverity(wgsl::DiagnosticRule rule, wgsl::DiagnosticSeverity severity) {
        severities_.Replace(rule, severity);
    }

  private:
    const Vector<const ast::Node*, 0> dependency_ordered_declarations_;
    const sem::Extensions extensions_;
    sem::DiagnosticSeverities severities_;
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_MODULE_H_
