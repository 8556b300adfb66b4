// The semantic switch statement and its clauses: construction and their syntax nodes.

#include "kest/lang/wgsl/sem/switch_statement.h"

#include "kest/lang/wgsl/ast/case_statement.h"
#include "kest/lang/wgsl/ast/switch_statement.h"
#include "kest/utils/ice/ice.h"

namespace kest::sem {

// Constructs the switch, its clauses and their selectors, and gives their syntax nodes back with
// their own types. Switches and clauses must have both a parent and a function.
SwitchStatement::SwitchStatement(const ast::SwitchStatement* declaration,
                                 const CompoundStatement* parent,
                                 const sem::Function* function)
    : Base(declaration, parent, function) {
    KEST_ASSERT(parent);
    KEST_ASSERT(function);
}

const ast::SwitchStatement* SwitchStatement::Declaration() const {
    // The base keeps a general node. The cast down holds because the constructor accepts no other
    // node type, and null stays null.
    return static_cast<const ast::SwitchStatement*>(Base::Declaration());
}

CaseStatement::CaseStatement(const ast::CaseStatement* declaration,
                             const CompoundStatement* parent,
                             const sem::Function* function)
    : Base(declaration, parent, function) {
    KEST_ASSERT(parent);
    KEST_ASSERT(function);
}

const ast::CaseStatement* CaseStatement::Declaration() const {
    return static_cast<const ast::CaseStatement*>(Base::Declaration());
}

// Neither pointer is checked, as a null value is how a default selector is built.
CaseSelector::CaseSelector(const ast::CaseSelector* declaration, const core::constant::Value* value)
    : declaration_(declaration), value_(value) {}

}  // namespace kest::sem
