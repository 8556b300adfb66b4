// sem::Info: the table from syntax nodes, by id, to their semantic nodes and declared types.

#ifndef SRC_KEST_LANG_WGSL_SEM_INFO_H_
#define SRC_KEST_LANG_WGSL_SEM_INFO_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>

#include "kest/lang/wgsl/diagnostic_rule.h"
#include "kest/lang/wgsl/diagnostic_severity.h"
#include "kest/utils/casting/castable.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/unique_vector.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/memory/window_handle.h"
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
        const uint32_t origin = ast_node->generation_id.Origin();
        const uint64_t id = ast_node->node_id.value;
        // A node of the origin the table learnt, the common case, takes one test before the id.
        const CastableBase* entry =
            origin == origin_ ? nodes_.At(id) : EntryOfOtherOrigin(origin, id);
        if constexpr (std::is_same_v<Result, CastableBase>) {
            return entry;
        } else {
            return As<Result>(entry);
        }
    }

    /// As above, for a child that a syntax node keeps in 4 bytes (see CastablePointerProxy).
    template <typename SEM = info_detail::Inferred, CastablePointerProxy CHILD>
    auto Get(const CHILD& ast_node) const {
        return Get<SEM>(ast_node.Get());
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
            const uint32_t origin = ast_node->generation_id.Origin();
            if ((origin == origin_ || Learn(origin)) &&
                nodes_.QuickSet</* only_empty */ true>(id, sem_node)) [[likely]] {
                return;
            }
        }
        AddSlow(ast_node, sem_node);
    }
    void Add(std::nullptr_t, const CastableBase* sem_node) { AddSlow(nullptr, sem_node); }
    /// As above, for a child that a syntax node keeps in 4 bytes (see CastablePointerProxy).
    template <CastablePointerProxy CHILD>
    void Add(const CHILD& ast_node, const CastableBase* sem_node) {
        Add(ast_node.Get(), sem_node);
    }

    /// Records `sem_node` for `ast_node` in place of its entry: a load or a materialization stands
    /// in for the expression it wraps. A node of another generation records nothing.
    /// Inline for the common case, a node the table already has room for.
    template <typename AST>
    void Replace(const AST* ast_node, const CastableBase* sem_node) {
        if (ast_node != nullptr) [[likely]] {
            const uint64_t id = ast_node->node_id.value;
            const uint32_t origin = ast_node->generation_id.Origin();
            if ((origin == origin_ || Learn(origin)) &&
                nodes_.QuickSet</* only_empty */ false>(id, sem_node)) [[likely]] {
                return;
            }
        }
        ReplaceSlow(ast_node, sem_node);
    }

    /// Where the entry of `ast_node` lies, as an integer (0 for a null node or one beyond the
    /// table), for a walk that asks for the table's memory ahead of its lookups. Reads the node's
    /// id alone.
    template <typename AST>
    uintptr_t EntryAddress(const AST* ast_node) const {
        if (ast_node == nullptr || ast_node->node_id.value >= nodes_.Length()) {
            return 0;
        }
        return nodes_.AddressOf(ast_node->node_id.value);
    }

    /// Makes room for the entries of every id below `count`, so that recording them allocates
    /// nothing. Never shrinks.
    void Grow(uint64_t count);

    /// The number of entries, filled or not: one more than the highest id recorded.
    uint64_t Size() const { return nodes_.Length(); }

    const sem::Module* Module() const { return module_; }
    void SetModule(const sem::Module* module) { module_ = module; }

    /// Records that the declaration of `node` (an array type) names the override `variable`.
    /// A module-scope variable keeps the overrides it names itself
    /// (sem::GlobalVariable::ReferencedOverrides).
    void AddReferencedOverride(const CastableBase* node, const GlobalVariable* variable);

    /// The overrides that the declaration of `node` names itself, or null when it names none.
    /// Valid until the next AddReferencedOverride.
    const OverrideList* ReferencedOverrides(const CastableBase* node) const;

    /// The severity of `rule` at `ast_node`: set by the innermost statement around it, else by
    /// its function, else by the module.
    wgsl::DiagnosticSeverity SeverityFor(const ast::Node* ast_node,
                                         wgsl::DiagnosticRule rule) const;

    /// The generation whose nodes the table accepts; invalid for any.
    GenerationID Generation() const { return generation_id_; }

  private:
    /// The entry at `id`, after the generation check.
    const CastableBase* Entry(GenerationID node_generation, uint64_t id) const {
        // A node of the table's own generation, the common case, takes one test.
        if (node_generation != generation_id_) [[unlikely]] {
            return EntryOfOtherGeneration(node_generation, id);
        }
        return nodes_.At(id);
    }

    /// Entry for a node of another generation than the table's: the entry at `id` when either
    /// generation is invalid, else null after an internal compiler error.
    [[gnu::noinline]] const CastableBase* EntryOfOtherGeneration(GenerationID node_generation,
                                                                 uint64_t id) const;

    void ReportOtherGeneration(GenerationID node_generation) const;

    /// Whether the table takes a node of `node_generation`, another than its own: it does when
    /// either is invalid. Out of line, so that the test of the common case stays one compare.
    [[gnu::noinline]] bool SharesGeneration(GenerationID node_generation) const {
        return !node_generation || !generation_id_;
    }

    /// Whether the table takes a node of origin `origin` (see ast::NodeOrigins), for Add and
    /// Replace when the origin is not the one learnt: an origin of the table's own generation is
    /// kept, so that the next nodes of it pass on the compare of origins alone.
    [[gnu::noinline]] bool Learn(uint32_t origin);

    /// Get's entry at `id` for a node of another origin than the one learnt: Entry, after the
    /// generation is read through the origin.
    [[gnu::noinline]] const CastableBase* EntryOfOtherOrigin(uint32_t origin, uint64_t id) const;

    /// Add for a null node, a node of another generation, an entry beyond the table or one
    /// already filled.
    [[gnu::noinline]] void AddSlow(const ast::Node* ast_node, const CastableBase* sem_node);
    /// Replace for a null node, a node of another generation or an entry beyond the table.
    [[gnu::noinline]] void ReplaceSlow(const ast::Node* ast_node, const CastableBase* sem_node);

    /// The id of `ast_node`, after the table has grown to hold it; none for a null node or a node
    /// of another generation, after an internal compiler error.
    std::optional<uint64_t> Slot(const ast::Node* ast_node);

    /// Records `sem_node` at `id`, an id the table holds.
    void Put(uint64_t id, const CastableBase* sem_node);

    /// The entries by node id. An entry is a handle: the node's address within one of a few
    /// address windows, in steps of 8 bytes (an entry is the CastableBase part of an arena object:
    /// a semantic node's start, or the 8 bytes after a type's virtual table). The windows' starts
    /// lie in the same block, just before the handles, so that a lookup reads the handle, then
    /// the start of its window, and adds the two. A program's nodes lie in a few arena blocks,
    /// which few windows hold.
    ///
    /// A table of up to kNarrowMost entries starts narrow: 2-byte handles into at most 7 windows
    /// of 64 KiB (the 8th holds null), which is where the nodes of a small program lie. It is
    /// widened, once, when it grows past that many entries or meets a node outside its windows:
    /// 4-byte handles into at most 255 windows of 128 MiB. A table of 8-byte pointers took
    /// 2.9 MB on a module of 364,000 syntax nodes; the narrow handles halve what a small
    /// program's table takes. A wide table finds its entries on the first compare, a narrow
    /// one on the second.
    class Handles {
      public:
        Handles() = default;
        Handles(const Handles& other);
        Handles(Handles&& other) noexcept;
        Handles& operator=(Handles&& other) noexcept;
        Handles& operator=(const Handles&) = delete;
        ~Handles();

        uint64_t Length() const { return wide_length_ + narrow_length_; }

        /// Whether the handles take 2 bytes.
        bool IsNarrow() const { return narrow_; }

        /// The address of the handle at `id`, as an integer.
        uintptr_t AddressOf(uint64_t id) const {
            return reinterpret_cast<uintptr_t>(handles_) + id * EntryBytes();
        }

        /// The entry at `id`; null beyond Length().
        const CastableBase* At(uint64_t id) const {
            if (id < wide_length_) [[likely]] {
                return Wide(id);
            }
            if (id < narrow_length_) {
                return NarrowAt(id);
            }
            return nullptr;
        }

        /// The entry at `id`, below Length().
        const CastableBase* operator[](uint64_t id) const {
            return narrow_ ? NarrowAt(id) : Wide(id);
        }

        /// Records `node` at `id` when `id` is below Length(), its entry is empty or
        /// `only_empty` is false, and `node` lies in the window of the last handle made.
        template <bool only_empty>
        bool QuickSet(uint64_t id, const CastableBase* node) {
            const auto address = reinterpret_cast<uintptr_t>(node);
            if (id < wide_length_) [[likely]] {
                if ((only_empty && handles_[id] != kEmpty) ||
                    (address & (~kWindowMask | (kStep - 1))) != last_window_) {
                    return false;
                }
                handles_[id] = last_top_ | WideHandle::Steps(address & kWindowMask);
                return true;
            }
            if (id < narrow_length_) {
                uint16_t* const handles = NarrowHandles();
                if (only_empty && handles[id] != kNarrowEmpty) {
                    return false;
                }
                // A small program's entries take turns between a few windows: the one before
                // the last is tried too.
                const uintptr_t window = address & (~kNarrowWindowMask | (kStep - 1));
                uint32_t top = last_top_;
                if (window != last_window_) {
                    if (window != other_window_) {
                        return false;
                    }
                    top = other_top_;
                }
                handles[id] =
                    static_cast<uint16_t>(top | NarrowHandle::Steps(address & kNarrowWindowMask));
                return true;
            }
            return false;
        }

        /// Records `node` at `id`, below Length(), opening a window for it when it needs one
        /// (and widening the table when a narrow one has no window left); false for an address
        /// off the 8-byte grid or past the last window.
        bool Put(uint64_t id, const CastableBase* node);

        /// Makes the length `count`, the new entries empty; never shrinks.
        void Grow(uint64_t count);
        /// Makes room for `count` entries.
        void Reserve(uint64_t count);

        /// The most entries of a narrow table.
        static constexpr uint64_t kNarrowMost = 4096;

      private:
        static constexpr uintptr_t kStep = 8;
        /// A wide handle: 8 bits of window, 24 of steps.
        using WideHandle = WindowHandle<uint32_t, 24, kStep>;
        /// A narrow handle: 3 bits of window, 13 of steps.
        using NarrowHandle = WindowHandle<uint16_t, 13, kStep>;
        static constexpr uintptr_t kWindowMask = WideHandle::kWindowBytes - 1;
        static constexpr uint32_t kMaxWindows = WideHandle::kMaxWindows;
        /// Window 0 starts at address 0, so null is its first handle.
        static constexpr uint32_t kEmpty = WideHandle::Top(kMaxWindows - 1);
        static constexpr uintptr_t kNarrowWindowMask = NarrowHandle::kWindowBytes - 1;
        static constexpr uint32_t kNarrowMaxWindows = NarrowHandle::kMaxWindows;
        static constexpr uint16_t kNarrowEmpty = NarrowHandle::Top(kNarrowMaxWindows - 1);
        /// Room for window 0 and three more: a program's nodes and types.
        static constexpr uint32_t kFirstWindowRoom = 4;
        /// Matches no address: the low bits of a window start are clear.
        static constexpr uintptr_t kNoWindow = ~uintptr_t{0};

        /// The entry at `id`, below Length(), in a wide table.
        const CastableBase* Wide(uint64_t id) const {
            const uint32_t handle = handles_[id];
            // The bias of window w lies w + 1 words below the handles, and the top byte of its
            // handles is 255 - w: one displacement and one scaled index find it.
            const uintptr_t bias = *reinterpret_cast<const uintptr_t*>(
                reinterpret_cast<uintptr_t>(handles_) - kMaxWindows * sizeof(uintptr_t) +
                WideHandle::Window(handle) * sizeof(uintptr_t));
            return reinterpret_cast<const CastableBase*>(bias + uintptr_t{handle} * kStep);
        }
        /// As Wide, in a narrow table: the top 3 bits of a handle are 7 - w.
        const CastableBase* NarrowAt(uint64_t id) const {
            const uint16_t handle = NarrowHandles()[id];
            const uintptr_t bias = *reinterpret_cast<const uintptr_t*>(
                reinterpret_cast<uintptr_t>(handles_) - kNarrowMaxWindows * sizeof(uintptr_t) +
                NarrowHandle::Window(handle) * sizeof(uintptr_t));
            return reinterpret_cast<const CastableBase*>(bias + uintptr_t{handle} * kStep);
        }

        uint16_t* NarrowHandles() const { return reinterpret_cast<uint16_t*>(handles_); }
        size_t EntryBytes() const { return narrow_ ? sizeof(uint16_t) : sizeof(uint32_t); }
        uint32_t MaxWindows() const { return narrow_ ? kNarrowMaxWindows : kMaxWindows; }

        /// The top bits of the handles of window `window`.
        uint32_t TopOf(uint32_t window) const {
            return narrow_ ? uint32_t{NarrowHandle::Top(kNarrowMaxWindows - 1 - window)}
                           : WideHandle::Top(kMaxWindows - 1 - window);
        }
        /// The mask of the offset within a window, in bytes.
        uintptr_t WindowMask() const { return narrow_ ? kNarrowWindowMask : kWindowMask; }

        /// The start of window `window` less what the top bits of its handles add. The biases
        /// and the handles share one block of bytes, so their addresses are computed on
        /// integers from the handles'.
        uintptr_t& Bias(uint32_t window) {
            return *reinterpret_cast<uintptr_t*>(BiasesStart(window + 1));
        }
        uintptr_t Bias(uint32_t window) const {
            return *reinterpret_cast<const uintptr_t*>(BiasesStart(window + 1));
        }
        /// Where the last `count` biases before the handles start.
        uintptr_t BiasesStart(uint32_t count) const {
            return reinterpret_cast<uintptr_t>(handles_) - uintptr_t{count} * sizeof(uintptr_t);
        }

        /// The handle of `node`, opening a window for it when it needs one; none for an address
        /// off the 8-byte grid or past the last window.
        std::optional<uint32_t> Handle(const CastableBase* node);
        /// Stores `handle` at `id`.
        void Set(uint64_t id, uint32_t handle) {
            if (narrow_) {
                NarrowHandles()[id] = static_cast<uint16_t>(handle);
            } else {
                handles_[id] = handle;
            }
        }
        /// Makes a narrow table wide, with room for `capacity` entries, keeping every entry.
        void Widen(uint64_t capacity);

        /// Moves the entries to a block of `capacity` handles after `window_room` biases.
        void Reallocate(uint64_t capacity, uint32_t window_room);
        void Free();

        /// After window_room_ biases, in a block this table owns; null before the first growth.
        /// 2-byte handles in a narrow table.
        uint32_t* handles_ = nullptr;
        /// The length of a wide table, else 0; the length of a narrow table, else 0.
        uint32_t wide_length_ = 0;
        uint32_t narrow_length_ = 0;
        uint32_t capacity_ = 0;
        uint32_t window_count_ = 0;
        uint32_t window_room_ = 0;
        /// The handles' width; a table without a block may still choose.
        bool narrow_ = true;
        /// The last window a handle was made in, as its start, and its handles' top bits; in a
        /// narrow table, also the window before it.
        uintptr_t last_window_ = kNoWindow;
        uintptr_t other_window_ = kNoWindow;
        uint32_t last_top_ = 0;
        uint32_t other_top_ = 0;
    };

    Handles nodes_;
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
