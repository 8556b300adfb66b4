// sem::CompoundStatement: a statement with a body that can declare local variables.

#ifndef SRC_KEST_LANG_WGSL_SEM_COMPOUND_STATEMENT_H_
#define SRC_KEST_LANG_WGSL_SEM_COMPOUND_STATEMENT_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "kest/lang/wgsl/sem/statement.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/memory/tagged_pointer.h"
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
    CompoundStatement(const CompoundStatement&) = delete;
    CompoundStatement& operator=(const CompoundStatement&) = delete;
    ~CompoundStatement();

    /// Records `variable` under its declared name. A name already present keeps its first
    /// variable: redeclarations are reported before the resolver gets here.
    void AddDecl(const LocalVariable* variable);

  private:
    struct DeclList;

  public:
    /// The local variables declared directly in the body, by name: a view of the body's list,
    /// valid while the statement lives.
    class DeclTable {
      public:
        /// The number of names declared.
        uint64_t Count() const;

        /// The first variable declared under `name`, with its position among the names; none
        /// when no variable has the name.
        std::optional<OrderedLocalVariable> Get(Symbol name) const;

      private:
        friend class CompoundStatement;
        DeclTable(const DeclList* list, const LocalVariable* single)
            : list_(list), single_(single) {}
        const DeclList* list_;
        /// The one variable of a body that declares only one, which has no list.
        const LocalVariable* single_;
    };

    DeclTable Decls() const { return DeclTable(List(), Single()); }

  private:
    using DeclMap = Hashmap<Symbol, OrderedLocalVariable, 4>;

    /// Bodies with up to this many declarations are searched in order: a body's declarations
    /// are few, and the resolver asks only about those of loops.
    static constexpr size_t kSearchedInOrder = 16;

    /// The variables in the order declared and, for a body with more than kSearchedInOrder of
    /// them, the table by name, made by the first search.
    struct DeclList {
        DeclList();
        ~DeclList();

        /// The table by name, made on the first call.
        const DeclMap& ByName() const;

        Vector<const LocalVariable*, 2> variables;
        mutable std::atomic<DeclMap*> by_name{nullptr};
    };

    /// The list, for a body of two declarations or more.
    const DeclList* List() const {
        return decls_.Has(kSingleDecl) ? nullptr : static_cast<const DeclList*>(decls_.Pointer());
    }
    /// The variable, for a body of one declaration.
    const LocalVariable* Single() const {
        return decls_.Has(kSingleDecl) ? static_cast<const LocalVariable*>(decls_.Pointer())
                                       : nullptr;
    }

    /// Tags a word that holds the one variable of the body rather than a list.
    static constexpr uintptr_t kSingleDecl = 1;
    /// Null for a body without declarations, the variable of a body of one (with kSingleDecl),
    /// else the list, which the statement owns, made by the second declaration: most bodies
    /// declare nothing or one variable, and a program has as many bodies as it has blocks.
    TaggedPointer<const void, 1> decls_;
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_COMPOUND_STATEMENT_H_
