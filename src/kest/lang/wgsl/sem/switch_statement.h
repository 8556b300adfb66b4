// sem::SwitchStatement, CaseStatement and CaseSelector: a `switch`, its clauses and selectors.

#ifndef SRC_KEST_LANG_WGSL_SEM_SWITCH_STATEMENT_H_
#define SRC_KEST_LANG_WGSL_SEM_SWITCH_STATEMENT_H_

#include "kest/lang/wgsl/sem/block_statement.h"
#include "kest/utils/containers/vector.h"

namespace kest::ast {
class CaseSelector;
class CaseStatement;
class SwitchStatement;
}  // namespace kest::ast
namespace kest::core::constant {
class Value;
}  // namespace kest::core::constant

namespace kest::sem {

class CaseSelector;
class CaseStatement;

/// A `switch` statement.
class SwitchStatement final : public Castable<SwitchStatement, CompoundStatement> {
  public:
    KEST_CLASS_RECORD(kest::sem::SwitchStatement);

    SwitchStatement(const ast::SwitchStatement* declaration,
                    const CompoundStatement* parent,
                    const sem::Function* function);

    const ast::SwitchStatement* Declaration() const;

    /// The clauses in source order.
    VectorRef<const CaseStatement*> Cases() const { return cases_; }
    void AddCase(const CaseStatement* case_statement) { cases_.Push(case_statement); }

  private:
    Vector<const CaseStatement*, 4> cases_;
};

/// One clause of a `switch`.
class CaseStatement final : public Castable<CaseStatement, CompoundStatement> {
  public:
    KEST_CLASS_RECORD(kest::sem::CaseStatement);

    CaseStatement(const ast::CaseStatement* declaration,
                  const CompoundStatement* parent,
                  const sem::Function* function);

    const ast::CaseStatement* Declaration() const;

    /// The clause's body; null until the resolver sets it.
    const BlockStatement* Body() const { return body_; }
    void SetBody(const BlockStatement* body) { body_ = body; }

    /// The selectors in source order.
    VectorRef<const CaseSelector*> Selectors() const { return selectors_; }
    void AddSelector(const CaseSelector* selector) { selectors_.Push(selector); }

  private:
    const BlockStatement* body_ = nullptr;
    Vector<const CaseSelector*, 4> selectors_;
};

/// One selector of a `switch` clause.
class CaseSelector final : public Castable<CaseSelector, Node> {
  public:
    KEST_CLASS_RECORD(kest::sem::CaseSelector);

    /// `value` is the selector's constant, null for `default`.
    CaseSelector(const ast::CaseSelector* declaration, const core::constant::Value* value);

    const ast::CaseSelector* Declaration() const { return declaration_; }

    /// The selector's value; null for `default`.
    const core::constant::Value* Value() const { return value_; }

    bool IsDefault() const { return value_ == nullptr; }

  private:
    const ast::CaseSelector* const declaration_;
    const core::constant::Value* const value_;
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_SWITCH_STATEMENT_H_
