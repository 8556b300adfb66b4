// ast::CloneContext: deep copies of syntax nodes into a builder, with replacements and insertions.

#ifndef SRC_KEST_LANG_WGSL_AST_CLONE_CONTEXT_H_
#define SRC_KEST_LANG_WGSL_AST_CLONE_CONTEXT_H_

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

#include "kest/lang/wgsl/ast/node.h"
#include "kest/lang/wgsl/ast/node_child.h"
#include "kest/lang/wgsl/ast/type.h"
#include "kest/utils/casting/castable.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/hashset.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/memory/prefetch_cursor.h"
#include "kest/utils/symbol/generation_id.h"
#include "kest/utils/symbol/symbol.h"

namespace kest {
class SymbolTable;
}  // namespace kest

namespace kest::ast {

class Builder;
class Expression;
class ExpressionIdentifier;
class Identifier;

namespace clone_detail {

/// The parameter type of a one-parameter callable.
template <typename F>
struct ParameterOf : ParameterOf<decltype(&std::remove_cvref_t<F>::operator())> {};
template <typename R, typename P>
struct ParameterOf<R (*)(P)> {
    using Type = P;
};
template <typename C, typename R, typename P>
struct ParameterOf<R (C::*)(P)> {
    using Type = P;
};
template <typename C, typename R, typename P>
struct ParameterOf<R (C::*)(P) const> {
    using Type = P;
};

/// A list of syntax nodes that a clone copies and that edits are registered on: a kest::Vector
/// of node pointers, or a node's NodeList. Edits are filed under the list's address.
template <typename L>
concept NodeVector = requires(const L& list) {
    { list.begin()[0] } -> std::convertible_to<const Node*>;
    list.Length();
};

}  // namespace clone_detail

/// Makes deep copies of syntax-tree nodes of one program (the source, known by its generation)
/// in a destination builder, applying the edits registered on it: replacements of single nodes,
/// replacers for every node of a class, and removals and insertions in particular vectors of
/// nodes. Every node's Clone calls back into the context for its children, so the context
/// decides, node by node, how each is copied. Symbols are translated once each; sources are
/// copied unchanged.
///
/// Edits only record; they take effect while the copy is made, and may also be registered while
/// it runs (from a replacement). Everything registered stays in force for the life of the
/// context. Nothing is memoised for nodes: a node reached twice is copied twice.
class CloneContext {
  public:
    /// Gives a node on demand: the replacement of a node, or a node to insert into a vector.
    /// It is called anew every time it is needed.
    using NodeSupplier = std::function<const Node*()>;

    /// A replacer of every node of a class (or of its subclasses); a null result leaves the node
    /// to its own Clone.
    struct TypeReplacer {
        const ClassInfo* type = nullptr;
        std::function<const Node*(const Node*)> fn;
    };

    /// The edits of one source vector.
    struct VectorEdits {
        Hashset<const Node*, 4> removals;
        Vector<NodeSupplier, 4> front_insertions;
        Vector<NodeSupplier, 4> back_insertions;
        Hashmap<const Node*, Vector<NodeSupplier, 4>, 4> insertions_before;
        Hashmap<const Node*, Vector<NodeSupplier, 4>, 4> insertions_after;
    };

    /// `dst` must outlive the context. `src_id` may be invalid.
    CloneContext(Builder* dst, GenerationID src_id);
    ~CloneContext();

    CloneContext(const CloneContext&) = delete;
    CloneContext& operator=(const CloneContext&) = delete;

    /// The destination of every copy.
    Builder* const dst;
    /// The generation of the source program.
    const GenerationID src_id;

    /// The copy of `object` with every registered edit applied, or null for null. A copy that is
    /// not a T is reported and gives null.
    template <typename T>
    const T* Clone(const T* object) {
        static_assert(std::is_base_of_v<Node, T>, "T is not a syntax-tree node class");
        return static_cast<const T*>(CloneTyped(object, ClassInfo::Of<T>(), std::is_final_v<T>));
    }

    /// The copy of the child `child` holds, as for its pointer.
    template <typename T, size_t kOffset, bool kNullable>
    const T* Clone(const NodeChild<T, kOffset, kNullable>& child) {
        return Clone(child.Get());
    }

    /// The copy of an identifier expression's name as an identifier node: the copy of its node,
    /// or, for a plain name that the expression holds, a new node of the name's copy at the
    /// expression's source.
    const Identifier* Clone(const ExpressionIdentifier& identifier);

    /// The copy made by the node's own Clone, whatever replacement is registered for it (its
    /// children are copied with the edits). A replacement uses it to copy the very node it
    /// replaces.
    template <typename T>
    const T* CloneWithoutReplacement(const T* a) {
        static_assert(std::is_base_of_v<Node, T>, "T is not a syntax-tree node class");
        return static_cast<const T*>(
            CloneWithoutReplacementTyped(a, ClassInfo::Of<T>(), std::is_final_v<T>));
    }

    /// The destination's symbol for `symbol`: the same one for every clone of it, and never the
    /// symbol of another source symbol. Inline for a symbol already copied, which is what every
    /// copy of a program whose symbols were all registered first meets.
    Symbol Clone(Symbol symbol) {
        const uint32_t id = symbol.Id();
        if (id < symbols_by_id_.Length()) [[likely]] {
            const SymbolCopy& copy = symbols_by_id_.begin()[id];
            if (copy.to.IsValid()) [[likely]] {
                // As a look-up by symbol would: the same id from another program is reported.
                (void)(copy.from == symbol);
                return copy.to;
            }
        }
        return CloneNewSymbol(symbol);
    }

    /// Clones every symbol of `symbols`, the source's table, in that table's order, as Clone for
    /// each in turn would, with room for all the names made at once. Before any other clone.
    void CloneSymbols(const SymbolTable& symbols);

    /// The type named by the copy of `type`'s expression.
    Type Clone(const Type& type);

    /// Appends to `to` the copies of the elements of `from`, with the insertions and removals
    /// registered for `from` applied.
    template <typename T, size_t N, typename FROM>
    requires(std::is_same_v<typename FROM::value_type, const T*>) void Clone(
        Vector<const T*, N>& to,
        const FROM& from) {
        static_assert(std::is_base_of_v<Node, T>, "T is not a syntax-tree node class");
        using From = FROM;
        using To = Vector<const T*, N>;
        to.Reserve(to.Length() + from.Length());
        CloneVector(
            &from, from.Length(),
            [](const void* vector, size_t i) -> const Node* {
                return static_cast<const From*>(vector)->begin()[i];
            },
            &to,
            [](void* vector, const Node* node) {
                static_cast<To*>(vector)->Push(static_cast<const T*>(node));
            },
            ClassInfo::Of<T>(), std::is_final_v<T>);
    }

    /// Steps of the typed clone, for the Clone of node classes that copy long chains of nodes in
    /// a loop rather than by recursion (an `else if` chain is as long as its source).
    /// PrepareClone runs the generation check and the edits registered for `object`: true when
    /// they decided the copy, which is then in `out` (null for a null object); false leaves the
    /// copy to the node's own Clone. FinishClone checks a copy as the typed clone does.
    bool PrepareClone(const Node* object, const Node*& out);
    template <typename T>
    const T* FinishClone(const Node* out) {
        return static_cast<const T*>(CheckedCopy(out, ClassInfo::Of<T>(), std::is_final_v<T>));
    }

    /// The Clone of operator and accessor expressions: copies `head`, its first operand, that
    /// operand's first operand and so on down a chain of such expressions (the left operands of
    /// `a + b + c + ...`, the objects of `a.b[0].c...`), in the order recursion would, but on an
    /// explicit stack.
    const Expression* CloneExpressionChain(const Expression* head);

    // Edits.

    /// Clones of `what` give `with`.
    template <typename WHAT, typename WITH>
    requires(std::is_base_of_v<Node, WITH>) CloneContext& Replace(const WHAT* what,
                                                                  const WITH* with) {
        ReplaceWithNode(what, with);
        return *this;
    }

    /// Clones of `what` give the result of calling `replacement` (which takes nothing).
    template <typename WHAT, typename F>
    requires(std::is_invocable_v<F&>) CloneContext& Replace(const WHAT* what, F&& replacement) {
        ReplaceWithSupplier(
            what, NodeSupplier([fn = std::forward<F>(replacement)]() mutable -> const Node* {
                return fn();
            }));
        return *this;
    }

    /// The replacement registered for `what`, taken out so that a new one can build on it; an
    /// empty supplier when there is none.
    NodeSupplier TakeReplacement(const Node* what);

    /// Every node of the class that `replacer` takes (a `const T*`), or of a subclass, is handed
    /// to `replacer`; its result replaces the node, or, when null, the node is copied by its own
    /// Clone. Replacers of related classes cannot be registered together.
    template <typename F>
    CloneContext& ReplaceAll(F&& replacer) {
        using Param = typename clone_detail::ParameterOf<F>::Type;
        using T = std::remove_cv_t<std::remove_pointer_t<Param>>;
        static_assert(std::is_base_of_v<Node, T>, "the replacer must take a node pointer");
        AddTypeReplacer(&ClassInfo::Of<T>(),
                        [fn = std::forward<F>(replacer)](const Node* node) mutable -> const Node* {
                            return fn(static_cast<const T*>(node));
                        });
        return *this;
    }

    /// Leaves `object` out of the copies of `vector`.
    template <typename LIST, typename OBJECT>
    requires(clone_detail::NodeVector<LIST>) CloneContext& Remove(const LIST& vector,
                                                                  const OBJECT* object) {
        RecordRemoval(&vector, object, Contains(vector, object));
        return *this;
    }

    /// Puts `object`, a node of the destination, first in the copies of `vector`.
    template <typename LIST, typename OBJECT>
    requires(clone_detail::NodeVector<LIST>&& std::is_base_of_v<Node, OBJECT>)
        CloneContext& InsertFront(const LIST& vector, const OBJECT* object) {
        RecordInsertFront(&vector, object);
        return *this;
    }
    template <typename LIST, typename F>
    requires(clone_detail::NodeVector<LIST>&& std::is_invocable_v<F&>)
        CloneContext& InsertFront(const LIST& vector, F&& supplier) {
        EditsOf(&vector).front_insertions.Push(Supplier(std::forward<F>(supplier)));
        return *this;
    }

    /// Puts `object` last in the copies of `vector`.
    template <typename LIST, typename OBJECT>
    requires(clone_detail::NodeVector<LIST>&& std::is_base_of_v<Node, OBJECT>)
        CloneContext& InsertBack(const LIST& vector, const OBJECT* object) {
        RecordInsertBack(&vector, object);
        return *this;
    }
    template <typename LIST, typename F>
    requires(clone_detail::NodeVector<LIST>&& std::is_invocable_v<F&>)
        CloneContext& InsertBack(const LIST& vector, F&& supplier) {
        EditsOf(&vector).back_insertions.Push(Supplier(std::forward<F>(supplier)));
        return *this;
    }

    /// Puts `object` just before the place of `before` in the copies of `vector`.
    template <typename LIST, typename BEFORE, typename OBJECT>
    requires(clone_detail::NodeVector<LIST>&& std::is_base_of_v<Node, OBJECT>)
        CloneContext& InsertBefore(const LIST& vector, const BEFORE* before, const OBJECT* object) {
        RecordInsertBefore(&vector, before, object, Contains(vector, before));
        return *this;
    }
    /// The supplier form checks nothing: an element that `vector` does not hold is never met.
    template <typename LIST, typename BEFORE, typename F>
    requires(clone_detail::NodeVector<LIST>&& std::is_invocable_v<F&>)
        CloneContext& InsertBefore(const LIST& vector, const BEFORE* before, F&& supplier) {
        SupplierListOf(EditsOf(&vector).insertions_before, before)
            .Push(Supplier(std::forward<F>(supplier)));
        return *this;
    }

    /// Puts `object` just after the place of `after` in the copies of `vector`.
    template <typename LIST, typename AFTER, typename OBJECT>
    requires(clone_detail::NodeVector<LIST>&& std::is_base_of_v<Node, OBJECT>)
        CloneContext& InsertAfter(const LIST& vector, const AFTER* after, const OBJECT* object) {
        RecordInsertAfter(&vector, after, object, Contains(vector, after));
        return *this;
    }

    /// Whether a replacer registered with ReplaceAll takes nodes of class `type`.
    bool HasTypeReplacerFor(const ClassInfo& type) const;

  private:
    using AppendFn = void (*)(void* vector, const Node* node);
    using ElementFn = const Node* (*)(const void* vector, size_t index);

    /// Whether `vector` holds `object`, as a scan of its elements tells. From the second check of
    /// a vector longer than kScannedLength, the index of each element is looked up instead, so
    /// that an edit at each of its n elements (a structure before each of n entry points) does
    /// not scan all n each time.
    template <typename LIST, typename OBJECT>
    requires(clone_detail::NodeVector<LIST>) bool Contains(const LIST& vector,
                                                           const OBJECT* object) {
        const Node* wanted = object;
        if (vector.Length() > kScannedLength) {
            return IndexedContains(&vector, vector.Length(), wanted,
                                   [](const void* list, size_t index) -> const Node* {
                                       return static_cast<const LIST*>(list)->begin()[index];
                                   });
        }
        for (const auto* element : vector) {
            if (static_cast<const Node*>(element) == wanted) {
                return true;
            }
        }
        return false;
    }
    static constexpr size_t kScannedLength = 32;
    /// Where the elements of a vector were when it was checked, filed under its address. The
    /// vector may have changed since, or another may stand at that address: an index is only a
    /// hint, read back from the vector before it is believed, and an element without a good hint
    /// is scanned for.
    struct ElementIndices {
        uint32_t checks = 0;
        Hashmap<const Node*, size_t, 0> index_of;
    };
    bool IndexedContains(const void* vector, size_t length, const Node* wanted, ElementFn element);
    Hashmap<const void*, ElementIndices, 0> element_indices_;

    template <typename F>
    static NodeSupplier Supplier(F&& supplier) {
        return NodeSupplier(
            [fn = std::forward<F>(supplier)]() mutable -> const Node* { return fn(); });
    }

    /// The typed clone: generation check, CloneNode, cast to `expected` and destination check.
    const Node* CloneTyped(const Node* object, const ClassInfo& expected, bool exact);
    const Node* CloneWithoutReplacementTyped(const Node* a, const ClassInfo& expected, bool exact);
    /// Decides the copy of a node that is not null by the registered edits alone: its
    /// replacement, else the node of the first type replacer of its class; false when neither
    /// gives one, and the node's own Clone is to make the copy.
    bool CloneByEdits(const Node* object, const Node*& out);
    /// `out` when it is of the expected class, else null after a report.
    const Node* CheckedCast(const Node* out, const ClassInfo& expected, bool exact);
    /// CheckedCast followed by the destination check; null passes unchecked.
    const Node* CheckedCopy(const Node* out, const ClassInfo& expected, bool exact);
    [[gnu::cold]] void CheckedCastFailure(const Node* got, const ClassInfo& expected);
    // The same steps, inlined where the copy loops run.
    [[gnu::always_inline]] bool PrepareCloneInline(const Node* object, const Node*& out);
    const Node* CheckedCastInline(const Node* out, const ClassInfo& expected, bool exact);
    const Node* CheckedCopyInline(const Node* out, const ClassInfo& expected, bool exact);

    void CloneVector(const void* from,
                     size_t count,
                     ElementFn element,
                     void* to,
                     AppendFn append,
                     const ClassInfo& expected,
                     bool exact);

    void ReplaceWithNode(const Node* what, const Node* with);
    void ReplaceWithSupplier(const Node* what, NodeSupplier&& supplier);
    void AddTypeReplacer(const ClassInfo* type, std::function<const Node*(const Node*)>&& fn);
    void RecordRemoval(const void* vector, const Node* object, bool contained);
    void RecordInsertFront(const void* vector, const Node* object);
    void RecordInsertBack(const void* vector, const Node* object);
    void RecordInsertBefore(const void* vector,
                            const Node* before,
                            const Node* object,
                            bool contained);
    void RecordInsertAfter(const void* vector,
                           const Node* after,
                           const Node* object,
                           bool contained);

    VectorEdits& EditsOf(const void* vector);
    static Vector<NodeSupplier, 4>& SupplierListOf(
        Hashmap<const Node*, Vector<NodeSupplier, 4>, 4>& lists,
        const Node* element);

    Hashmap<const Node*, NodeSupplier, 8> replacements_;
    /// Bit n of word n / 64 is set when a replacement is registered for a node whose id is n. A
    /// node whose bit is clear has none, so most nodes are copied without a look-up in
    /// replacements_; a set bit only sends the node to that look-up.
    Vector<uint64_t, 0> replaced_ids_;
    /// Whether a replacement may be registered for `object` (see replaced_ids_).
    bool MayBeReplaced(const Node* object) const {
        const uint32_t id = object->node_id.value;
        const size_t word = id / 64;
        return word < replaced_ids_.Length() && ((replaced_ids_.begin()[word] >> (id % 64)) & 1);
    }
    void NoteReplaced(const Node* what);
    /// A source symbol and its copy.
    struct SymbolCopy {
        Symbol from;
        Symbol to;
    };
    /// The copies of the source's symbols. Symbols are numbered densely from one by their table,
    /// so the copies of all but absurdly numbered ones sit at their source id; the rest are
    /// looked up by symbol.
    Vector<SymbolCopy, 0> symbols_by_id_;
    /// The slot of `symbol`'s copy among symbols_by_id_, or null when its id is too large for
    /// that table.
    SymbolCopy* SymbolSlot(Symbol symbol);
    /// Clone of a symbol not copied yet (or the invalid symbol, or one with an absurd id).
    Symbol CloneNewSymbol(Symbol symbol);
    Hashmap<Symbol, Symbol, 0> other_symbols_;
    Vector<TypeReplacer, 8> type_replacers_;
    /// The index among type_replacers_ of the first replacer that takes nodes of `record`, or
    /// kNoTypeReplacer, remembered per class in a small table indexed by the record's address
    /// (an entry holds the last class that fell on it). Emptied whenever a replacer is added.
    static constexpr uint32_t kNoTypeReplacer = UINT32_MAX;
    struct TypeReplacerChoice {
        const ClassInfo* record = nullptr;
        uint32_t index = kNoTypeReplacer;
    };
    static constexpr int kTypeReplacerChoiceBits = 6;
    static constexpr size_t kTypeReplacerChoices = size_t{1} << kTypeReplacerChoiceBits;
    std::array<TypeReplacerChoice, kTypeReplacerChoices> type_replacer_choices_{};
    uint32_t TypeReplacerIndex(const ClassInfo& record);
    /// The entry of type_replacer_choices_ that `record` falls on. The compiler places records
    /// on 32- or 64-byte boundaries, so the address is multiplied to spread them over the table.
    TypeReplacerChoice& TypeReplacerChoiceOf(const ClassInfo& record) {
        const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&record));
        return type_replacer_choices_[(address * 0x9e3779b97f4a7c15ull) >>
                                      (64 - kTypeReplacerChoiceBits)];
    }
    /// Without inline room: a record takes about 3 KiB, and a context lives on the stack of the
    /// transform that holds it while the resolver recurses below; the first record made costs
    /// one allocation.
    Hashmap<const void*, VectorEdits, 0> vector_edits_;

    /// Asks the memory system for the source's nodes ahead of the copy, which otherwise waits
    /// for memory at nearly every node of a large tree. A program's nodes lie in its arena in the
    /// order they were made, operands before what holds them, and a copy meets them in about
    /// that order, so the lines are asked for a few at a time as the copy goes, from a little
    /// before the node that started the stretch being fetched. A node met outside that stretch
    /// (the next declaration, the next arena block, a node made out of order) starts a new one.
    /// Only a hint: nothing is read.
    class SourcePrefetcher {
      public:
        /// Asks for the next lines; `node`, not null, is the node the copy meets.
        void Step(const Node* node) {
            if (reinterpret_cast<uintptr_t>(node) - stretch_begin_ >= kStretchBytes) [[unlikely]] {
                Follow(reinterpret_cast<uintptr_t>(node));
            }
            cursor_.Ask<kLinesPerStep>();
        }

      private:
        /// The lines asked for when a stretch starts, and at each node met.
        static constexpr uint32_t kLead = 16;
        static constexpr uint32_t kLinesPerStep = 3;
        static constexpr uintptr_t kLineBytes = PrefetchCursor::kLineBytes;
        /// How far before the node that starts it a stretch begins: a declaration or statement
        /// is met before the operands made ahead of it.
        static constexpr uintptr_t kBackOff = 2 * 1024;
        /// A stretch reaches as far as the objects of one arena block (64 KiB) after its node.
        static constexpr uintptr_t kStretchBytes = 64 * 1024 + kBackOff;

        [[gnu::noinline]] void Follow(uintptr_t address);

        PrefetchCursor cursor_;
        /// Every node is outside the first, empty stretch.
        uintptr_t stretch_begin_ = ~uintptr_t{0} - kStretchBytes;
    };
    SourcePrefetcher source_prefetcher_;

    /// The generation checks of every copy compare origins first: an origin that passed the check
    /// once, which stays in use while the programs it belongs to live, passes it again. Origin
    /// kNone, of nodes of no generation, always passes.
    [[gnu::noinline]] void CheckSourceGeneration(const Node* object);
    [[gnu::noinline]] void CheckCopyGeneration(const Node* out);
    uint32_t src_origin_ = NodeOrigins::kNone;
    uint32_t dst_origin_ = NodeOrigins::kNone;
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_CLONE_CONTEXT_H_
