// sem::Info: the table from syntax nodes, by id, to their semantic nodes and declared types.

#ifndef SRC_KEST_LANG_WGSL_SEM_INFO_H_
#define SRC_KEST_LANG_WGSL_SEM_INFO_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "kest/lang/wgsl/diagnostic_rule.h"
#include "kest/lang/wgsl/diagnostic_severity.h"
#include "kest/utils/casting/castable.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/unique_vector.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/symbol/generation_id.h"

namespace kest::ast {
class BlockStatement;
class BreakIfStatement;
class CaseSelector;
class CaseStatement;
class Expression;
class ForLoopStatement;
class Function;
class IfStatement;
class LoopStatement;
class Node;
class Parameter;
class Statement;
class Struct;
class StructMember;
class SwitchStatement;
class TypeDecl;
class Variable;
class WhileStatement;
}  // namespace kest::ast
namespace kest::core::type {
class Type;
}  // namespace kest::core::type

namespace kest::sem {

class BlockStatement;
class BreakIfStatement;
class CaseSelector;
class CaseStatement;
class ForLoopStatement;
class Function;
class GlobalVariable;
class IfStatement;
class LoopStatement;
class Module;
class Parameter;
class Statement;
class Struct;
class StructMember;
class SwitchStatement;
class ValueExpression;
class Variable;
class WhileStatement;

namespace info_detail {

/// Stands for "the semantic class that belongs to the syntax class" in Info::Get.
struct Inferred {};

/// Overload resolution picks, for a syntax class, the nearest of these that it derives from.
/// Declarations only: the functions are never called.
struct SemanticClassOf {
    static const CastableBase* Of(const ast::Node*);
    static const ValueExpression* Of(const ast::Expression*);
    static const Variable* Of(const ast::Variable*);
    static const Parameter* Of(const ast::Parameter*);
    static const Function* Of(const ast::Function*);
    static const Statement* Of(const ast::Statement*);
    static const BlockStatement* Of(const ast::BlockStatement*);
    static const IfStatement* Of(const ast::IfStatement*);
    static const ForLoopStatement* Of(const ast::ForLoopStatement*);
    static const WhileStatement* Of(const ast::WhileStatement*);
    static const LoopStatement* Of(const ast::LoopStatement*);
    static const BreakIfStatement* Of(const ast::BreakIfStatement*);
    static const SwitchStatement* Of(const ast::SwitchStatement*);
    static const CaseStatement* Of(const ast::CaseStatement*);
    static const CaseSelector* Of(const ast::CaseSelector*);
    static const core::type::Type* Of(const ast::TypeDecl*);
    static const Struct* Of(const ast::Struct*);
    static const StructMember* Of(const ast::StructMember*);
};

template <typename SEM, typename AST>
using GetResult =
    std::conditional_t<std::is_same_v<SEM, Inferred>,
                       std::remove_cv_t<std::remove_pointer_t<decltype(SemanticClassOf::Of(
                           static_cast<const AST*>(nullptr)))>>,
                       SEM>;

}  // namespace info_detail

/// The table from syntax nodes to what the resolver made of them: a semantic node, or the type a
/// type declaration declares. Entries are indexed by node id, which is dense within one
/// generation, so a lookup is one array read. The table owns none of the nodes it points to.
class Info {
  public:
    /// The override variables that one declaration refers to, in the order first referenced.
    using OverrideList = UniqueVector<const GlobalVariable*, 4>;

    /// An empty table that accepts the nodes of any generation.
    Info();
    /// An empty table for the nodes of `generation_id`.
    explicit Info(GenerationID generation_id);
    Info(Info&& other);
    Info& operator=(Info&& other);
    Info(const Info&) = delete;
    Info& operator=(const Info&) = delete;
    ~Info();

    /// A table that continues `inner` for a builder wrapped around the same program: the same
    /// entries and module, no referenced overrides.
    static Info Wrap(const Info& inner);

    /// The entry recorded for `ast_node`, cast to SEM; by default to the semantic class of the
    /// syntax class (a value expression for an expression, a function for a function, the
    /// declared type for a type declaration, ...). Null for a null node, an id beyond the table,
    /// an empty entry or an entry of another class. A node of another generation is an internal
    /// compiler error and gives null.
    template <typename SEM = info_detail::Inferred, typename AST>
    const info_detail::GetResult<SEM, AST>* Get(const AST* ast_node) const {
        using Result = info_detail::GetResult<SEM, AST>;
        if (ast_node == nullptr) {
            return nullptr;
        }
        const auto node_generation = ast_node->generation_id;
        const uint64_t id = ast_node->node_id.value;
        if (node_generation.Origin() != origin_) [[unlikely]] {
            if (!Accepts(GenerationID(node_generation))) {
                ReportOtherGeneration(GenerationID(node_generation));
                return nullptr;
            }
        }
        const CastableBase* entry = id < nodes_.Length() ? nodes_.begin()[id] : nullptr;
        if constexpr (std::is_same_v<Result, CastableBase>) {
            return entry;
        } else {
            return As<Result>(entry);
        }
    }

    /// Records `sem_node` (or a declared type) for `ast_node`. A node that already has an entry
    /// is an internal compiler error; the new entry replaces the old one. A node of another
    /// generation is an internal compiler error and records nothing.
    /// Inline for the common case, an empty entry the table already has room for: the resolver
    /// grows the table to the program's node count first and records hundreds of thousands.
    template <typename AST>
    void Add(const AST* ast_node, const CastableBase* sem_node) {
        if (ast_node != nullptr) [[likely]] {
            const uint64_t id = ast_node->node_id.value;
            const auto node_generation = ast_node->generation_id;
            if ((node_generation.Origin() == origin_ ||
                 Learn(node_generation.Origin(), GenerationID(node_generation))) &&
                id < nodes_.Length() && nodes_.begin()[id] == nullptr) [[likely]] {
                nodes_.begin()[id] = sem_node;
                return;
            }
        }
        AddSlow(ast_node, sem_node);
    }
    void Add(std::nullptr_t, const CastableBase* sem_node) { AddSlow(nullptr, sem_node); }

    /// Records `sem_node` for `ast_node` in place of its entry: a load or a materialization stands
    /// in for the expression it wraps. A node of another generation records nothing.
    /// Inline for the common case, a node the table already has room for.
    template <typename AST>
    void Replace(const AST* ast_node, const CastableBase* sem_node) {
        if (ast_node != nullptr) [[likely]] {
            const uint64_t id = ast_node->node_id.value;
            const auto node_generation = ast_node->generation_id;
            if ((node_generation.Origin() == origin_ ||
                 Learn(node_generation.Origin(), GenerationID(node_generation))) &&
                id < nodes_.Length()) [[likely]] {
                nodes_.begin()[id] = sem_node;
                return;
            }
        }
        ReplaceSlow(ast_node, sem_node);
    }

    /// Makes room for the entries of every id below `count`, so that recording them allocates
    /// nothing. Never shrinks.
    void Grow(uint64_t count);

    /// The number of entries, filled or not: one more than the highest id recorded.
    uint64_t Size() const { return nodes_.Length(); }

    const sem::Module* Module() const { return module_; }
    void SetModule(const sem::Module* module) { module_ = module; }

    /// Records that the declaration of `node` refers to the override `variable`.
    void AddReferencedOverride(const CastableBase* node, const GlobalVariable* variable);

    /// The overrides that the declaration of `node` refers to, or null when it refers to none.
    /// Valid until the next AddReferencedOverride.
    const OverrideList* ReferencedOverrides(const CastableBase* node) const;

    /// The severity of `rule` at `ast_node`: set by the innermost statement around it, else by
    /// its function, else by the module.
    wgsl::DiagnosticSeverity SeverityFor(const ast::Node* ast_node,
                                         wgsl::DiagnosticRule rule) const;

    /// The generation whose nodes the table accepts; invalid for any.
    GenerationID Generation() const { return generation_id_; }

  private:
    /// Whether the table takes nodes of `node_generation`.
    bool Accepts(GenerationID node_generation) const {
        return node_generation == generation_id_ || !node_generation || !generation_id_;
    }
    /// Accepts, for a node of origin `origin`; an origin of the table's own generation is kept,
    /// so that the next nodes of it pass on the compare of origins alone.
    bool Learn(uint32_t origin, GenerationID node_generation) {
        if (node_generation == generation_id_ && generation_id_) {
            origin_ = origin;
            return true;
        }
        return Accepts(node_generation);
    }

    void ReportOtherGeneration(GenerationID node_generation) const;

    /// Add for a null node, a node of another generation, an entry beyond the table or one
    /// already filled.
    [[gnu::noinline]] void AddSlow(const ast::Node* ast_node, const CastableBase* sem_node);
    /// Replace for a null node, a node of another generation or an entry beyond the table.
    [[gnu::noinline]] void ReplaceSlow(const ast::Node* ast_node, const CastableBase* sem_node);

    /// The entry of `ast_node`, made when it is beyond the table; null for a null node or a node
    /// of another generation, after an internal compiler error.
    const CastableBase** Slot(const ast::Node* ast_node);

    Vector<const CastableBase*, 0> nodes_;
    /// Made by the first AddReferencedOverride: most programs have no overrides, and an empty
    /// table still takes its first slots from the heap.
    std::unique_ptr<Hashmap<const CastableBase*, OverrideList, 0>> referenced_overrides_;
    const sem::Module* module_ = nullptr;
    GenerationID generation_id_;
    /// An origin (see ast::NodeOrigins) of nodes of the table's generation, learnt as the
    /// resolver records them: the generation check of a node of that origin is one compare.
    /// Origin 0, of nodes of no generation, passes the check in every table.
    uint32_t origin_ = 0;
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_INFO_H_
