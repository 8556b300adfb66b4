// sem::Statement: where a statement stands, how control leaves it and whether it is reached.

#ifndef SRC_KEST_LANG_WGSL_SEM_STATEMENT_H_
#define SRC_KEST_LANG_WGSL_SEM_STATEMENT_H_

#include <memory>

#include "kest/lang/wgsl/sem/behavior.h"
#include "kest/lang/wgsl/sem/diagnostic_severities.h"
#include "kest/lang/wgsl/sem/node.h"

namespace kest::ast {
class Node;
}  // namespace kest::ast

namespace kest::sem {

class BlockStatement;
class CompoundStatement;
class Function;

/// A statement: where it stands, how control can leave it and whether it can be reached.
class Statement : public Castable<Statement, Node> {
  public:
    KEST_CLASS_RECORD(kest::sem::Statement);

    /// `declaration` is the statement's syntax node (for a function body, the body block);
    /// `parent` is null for a function body, `function` null outside functions.
    Statement(const ast::Node* declaration,
              const CompoundStatement* parent,
              const sem::Function* function);
    ~Statement() override;

    const ast::Node* Declaration() const { return declaration_; }

    /// The enclosing compound statement; null for a function body.
    const CompoundStatement* Parent() const { return parent_; }

    /// The function that holds the statement; null outside functions.
    const sem::Function* Function() const { return function_; }

    /// This statement or, failing that, the nearest enclosing one that is a T; null when none is.
    template <typename T = BlockStatement>
    const T* FindFirstParent() const {
        for (const Statement* statement = this; statement != nullptr;
             statement = statement->ParentStatement()) {
            if (auto* found = statement->As<T>()) {
                return found;
            }
        }
        return nullptr;
    }

    /// How control can leave the statement; {Next} until the resolver sets it.
    sem::Behaviors& Behaviors() { return behaviors_; }
    const sem::Behaviors& Behaviors() const { return behaviors_; }
    void SetBehaviors(sem::Behaviors behaviors) { behaviors_ = behaviors; }

    bool IsReachable() const { return is_reachable_; }
    void SetIsReachable(bool is_reachable) { is_reachable_ = is_reachable; }

    /// The severities set by the statement's diagnostic attributes.
    const sem::DiagnosticSeverities& DiagnosticSeverities() const;
    void SetDiagnosticSeverity(wgsl::DiagnosticRule rule, wgsl::DiagnosticSeverity severity);

  private:
    /// The parent as a plain statement, for walks that need no more.
    const Statement* ParentStatement() const;

    const ast::Node* const declaration_;
    const CompoundStatement* const parent_;
    const sem::Function* const function_;
    sem::Behaviors behaviors_{Behavior::kNext};
    bool is_reachable_ = true;
    /// Made by the first SetDiagnosticSeverity: few statements have diagnostic attributes.
    std::unique_ptr<sem::DiagnosticSeverities> severities_;
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_STATEMENT_H_
