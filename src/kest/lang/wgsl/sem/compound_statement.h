// sem::CompoundStatement: a statement with a body that can declare local variables.

#ifndef SRC_KEST_LANG_WGSL_SEM_COMPOUND_STATEMENT_H_
#define SRC_KEST_LANG_WGSL_SEM_COMPOUND_STATEMENT_H_

#include <cstdint>
#include <memory>

#include "kest/lang/wgsl/sem/statement.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/symbol/symbol.h"

namespace kest::sem {

class LocalVariable;

/// A statement with a body of its own, which can declare local variables.
class CompoundStatement : public Castable<CompoundStatement, Statement> {
  public:
    KEST_CLASS_RECORD(kest::sem::CompoundStatement);

    /// A local variable declared directly in the body, with its position among them.
    struct OrderedLocalVariable {
        uint64_t order = 0;
        const LocalVariable* variable = nullptr;
    };

    CompoundStatement(const ast::Node* declaration,
                      const CompoundStatement* parent,
                      const sem::Function* function);
    ~CompoundStatement() override;

    /// Records `variable` under its declared name. A name already present keeps its first
    /// variable: redeclarations are reported before the resolver gets here.
    void AddDecl(const LocalVariable* variable);

    /// The local variables declared directly in the body, by name.
    const Hashmap<Symbol, OrderedLocalVariable, 4>& Decls() const;

  private:
    /// Made by the first declaration: most bodies declare nothing, and a program has as many
    /// bodies as it has blocks.
    std::unique_ptr<Hashmap<Symbol, OrderedLocalVariable, 4>> decls_;
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_COMPOUND_STATEMENT_H_
