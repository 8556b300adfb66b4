// sem::CompoundStatement: construction and its declarations by name.

#include "kest/lang/wgsl/sem/compound_statement.h"

#include <memory>

#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/sem/local_variable.h"

namespace kest::sem {

CompoundStatement::CompoundStatement(const ast::Node* declaration,
                                     const CompoundStatement* parent,
                                     const sem::Function* function)
    : Base(declaration, parent, function) {}

CompoundStatement::~CompoundStatement() = default;

void CompoundStatement::AddDecl(const LocalVariable* variable) {
    const ast::Variable* declaration = variable ? variable->Declaration() : nullptr;
    if (declaration == nullptr || declaration->name == nullptr) {
        // Only reachable after an internal error elsewhere; there is no name to record.
        return;
    }
    if (decls_ == nullptr) {
        decls_ = std::make_unique<Hashmap<Symbol, OrderedLocalVariable, 4>>();
    }
    const uint64_t order = decls_->Count();
    decls_->Add(declaration->name->symbol, OrderedLocalVariable{order, variable});
}

const Hashmap<Symbol, CompoundStatement::OrderedLocalVariable, 4>& CompoundStatement::Decls()
    const {
    static const Hashmap<Symbol, OrderedLocalVariable, 4> kNone;
    return decls_ != nullptr ? *decls_ : kNone;
}

}  // namespace kest::sem
