// sem::Statement: where a statement stands, how control leaves it and whether it is reached.

#ifndef SRC_KEST_LANG_WGSL_SEM_STATEMENT_H_
#define SRC_KEST_LANG_WGSL_SEM_STATEMENT_H_

#include <cstdint>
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
    const CompoundStatement* Parent() const {
        return reinterpret_cast<const CompoundStatement*>(parent_and_unreachable_ &
                                                          ~kUnreachableBit);
    }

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

    bool IsReachable() const { return (parent_and_unreachable_ & kUnreachableBit) == 0; }
    void SetIsReachable(bool is_reachable) {
        parent_and_unreachable_ =
            (parent_and_unreachable_ & ~kUnreachableBit) | (is_reachable ? 0 : kUnreachableBit);
    }

    /// The severities set by the statement's diagnostic attributes.
    const sem::DiagnosticSeverities& DiagnosticSeverities() const;
    void SetDiagnosticSeverity(wgsl::DiagnosticRule rule, wgsl::DiagnosticSeverity severity);

  private:
    /// The parent as a plain statement, for walks that need no more.
    const Statement* ParentStatement() const;

    /// Set in parent_and_unreachable_ when the statement cannot be reached. Statements are
    /// aligned to 8 bytes, so the parent's address leaves the bit free and a statement needs no
    /// field (and no padding after it) for the flag.
    static constexpr uintptr_t kUnreachableBit = 1;

    const ast::Node* const declaration_;
    uintptr_t parent_and_unreachable_;
    const sem::Function* const function_;
    sem::Behaviors behaviors_{Behavior::kNext};
    /// Made by the first SetDiagnosticSeverity: few statements have diagnostic attributes.
    std::unique_ptr<sem::DiagnosticSeverities> severities_;
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_STATEMENT_H_
