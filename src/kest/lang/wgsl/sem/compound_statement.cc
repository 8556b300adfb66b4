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

CompoundStatement::~CompoundStatement() {
    delete List();
}

CompoundStatement::DeclList::DeclList() = default;

CompoundStatement::DeclList::~DeclList() {
    delete by_name.load(std::memory_order_relaxed);
}

namespace {

/// The declared name of a variable of a body's list, which AddDecl checked.
Symbol NameOf(const LocalVariable* variable) {
    return variable->Declaration()->name->symbol;
}

/// Whether no variable before the one at `index` has its name.
bool IsFirstOfItsName(const Vector<const LocalVariable*, 2>& variables, size_t index) {
    const Symbol name = NameOf(variables[index]);
    for (size_t i = 0; i < index; i++) {
        if (NameOf(variables[i]) == name) {
            return false;
        }
    }
    return true;
}

/// Records `variable` in `map` under its name, unless the name is there already.
void AddByName(Hashmap<Symbol, CompoundStatement::OrderedLocalVariable, 4>& map,
               const LocalVariable* variable) {
    const uint64_t order = map.Count();
    map.Add(NameOf(variable), CompoundStatement::OrderedLocalVariable{order, variable});
}

}  // namespace

void CompoundStatement::AddDecl(const LocalVariable* variable) {
    const ast::Variable* declaration = variable ? variable->Declaration() : nullptr;
    if (declaration == nullptr || declaration->name == nullptr) {
        // Only reachable after an internal error elsewhere; there is no name to record.
        return;
    }
    static_assert(alignof(LocalVariable) > kSingleDecl, "a variable's low bit tags the word");
    if (decls_.Pointer() == nullptr) {
        decls_ = TaggedPointer<const void, 1>(variable, kSingleDecl);
        return;
    }
    // The statement made the list and owns it.
    auto* list = const_cast<DeclList*>(List());
    if (list == nullptr) {
        list = new DeclList();
        list->variables.Push(Single());
        decls_ = TaggedPointer<const void, 1>(list, 0);
    }
    list->variables.Push(variable);
    // Declarations are added only while the program is built, by one thread; a table made
    // before this one takes it in too.
    if (DeclMap* map = list->by_name.load(std::memory_order_relaxed)) {
        AddByName(*map, variable);
    }
}

uint64_t CompoundStatement::DeclTable::Count() const {
    if (list_ == nullptr) {
        return single_ != nullptr ? 1 : 0;
    }
    const auto& variables = list_->variables;
    if (variables.Length() > kSearchedInOrder) {
        return list_->ByName().Count();
    }
    uint64_t count = 0;
    for (size_t i = 0; i < variables.Length(); i++) {
        count += IsFirstOfItsName(variables, i) ? 1 : 0;
    }
    return count;
}

std::optional<CompoundStatement::OrderedLocalVariable> CompoundStatement::DeclTable::Get(
    Symbol name) const {
    if (list_ == nullptr) {
        if (single_ != nullptr && NameOf(single_) == name) {
            return OrderedLocalVariable{0, single_};
        }
        return std::nullopt;
    }
    const auto& variables = list_->variables;
    if (variables.Length() > kSearchedInOrder) {
        if (auto found = list_->ByName().Get(name)) {
            return *found;
        }
        return std::nullopt;
    }
    uint64_t order = 0;
    for (size_t i = 0; i < variables.Length(); i++) {
        if (!IsFirstOfItsName(variables, i)) {
            continue;
        }
        if (NameOf(variables[i]) == name) {
            return OrderedLocalVariable{order, variables[i]};
        }
        order++;
    }
    return std::nullopt;
}

const CompoundStatement::DeclMap& CompoundStatement::DeclList::ByName() const {
    if (const DeclMap* map = by_name.load(std::memory_order_acquire)) {
        return *map;
    }
    // Filling the table in declaration order gives each name the variable and the position it
    // would have had with a table kept from the start.
    auto map = std::make_unique<DeclMap>();
    for (const LocalVariable* variable : variables) {
        AddByName(*map, variable);
    }
    DeclMap* expected = nullptr;
    if (by_name.compare_exchange_strong(expected, map.get(), std::memory_order_acq_rel,
                                        std::memory_order_acquire)) {
        return *map.release();
    }
    return *expected;
}

}  // namespace kest::sem
