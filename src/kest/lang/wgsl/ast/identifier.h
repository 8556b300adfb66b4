// ast::Identifier: a name of a declaration, builtin, enumerant or type.

#ifndef SRC_KEST_LANG_WGSL_AST_IDENTIFIER_H_
#define SRC_KEST_LANG_WGSL_AST_IDENTIFIER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "kest/lang/wgsl/ast/node.h"
#include "kest/lang/wgsl/ast/node_origins.h"
#include "kest/utils/memory/packed_distance.h"
#include "kest/utils/symbol/symbol.h"

namespace kest::ast {

namespace node_detail {

/// The word of a node's field that keeps `target`, on 8 bytes, in 4 bytes: the distance from
/// `end`, the end of the word, in 8-byte units above `kLowBits` bits of the field's own, or, for
/// a target out of reach, the index at which it is kept for the node's origin (see
/// NodeOrigins::KeepNode) above those bits, with `kept` set among them.
template <uint32_t kLowBits>
int32_t EncodeNear(uint32_t origin, const void* end, const void* target, int32_t kept) {
    using Distance = PackedDistance<8, kLowBits>;
    const intptr_t distance = Distance::Between(end, target);
    if (Distance::Fits(distance)) [[likely]] {
        return static_cast<int32_t>(Distance::Encode(distance));
    }
    return static_cast<int32_t>(NodeOrigins::KeepNode(origin, target) << kLowBits) | kept;
}

/// True when `symbol`, for a node of `node_generation`, is invalid or of another generation: the
/// node then reports which out of line.
inline bool FailsSymbolChecks(Symbol symbol, GenerationID node_generation) {
    const GenerationID symbol_generation = symbol.Generation();
    return !symbol.IsValid() ||
           !(symbol_generation == node_generation || !symbol_generation || !node_generation);
}

}  // namespace node_detail

/// A node's symbol in 4 bytes instead of the 8 of a Symbol, for a node class whose first field it
/// is: it then takes the 4 bytes after the node's header (see NodeHeader), which a Symbol would
/// leave unused. It holds the distance from the end of its word, a multiple of 8 in a node, to
/// the symbol's entry in its table, in 4-byte units. A table's entries and a builder's nodes are
/// blocks that the same thread takes from the same heap, so they lie close together; an entry
/// further away than 8 GiB either way (or a word off 8 bytes, outside a node) is kept among the
/// children of the node's origin (see NodeOrigins::KeepNode), the word holding its index. Either
/// way it reads back exactly the symbol it was made with, as a `const Symbol` does. It cannot be
/// copied: its distance counts from where it lies.
class NodeSymbol {
  public:
    /// `symbol` for a node of `origin`.
    NodeSymbol(uint32_t origin, Symbol symbol) : word_(Encode(origin, symbol)) {}
    NodeSymbol(const NodeSymbol&) = delete;
    NodeSymbol& operator=(const NodeSymbol&) = delete;

    Symbol Get() const {
        if (word_ & kKept) [[unlikely]] {
            return Kept();
        }
        return symbol_detail::EntryAccess::SymbolOf(Distance::Apply<const symbol_detail::Entry>(
            End(), Distance::DecodeClear(static_cast<uint32_t>(word_))));
    }
    operator Symbol() const { return Get(); }

    // What a Symbol offers its readers.
    bool IsValid() const { return Get().IsValid(); }
    explicit operator bool() const { return IsValid(); }
    uint32_t Id() const { return Get().Id(); }
    GenerationID Generation() const { return Get().Generation(); }
    std::string_view NameView() const { return Get().NameView(); }
    std::string Name() const { return Get().Name(); }
    uint64_t HashCode() const { return Get().HashCode(); }
    bool operator==(const Symbol& other) const { return Get() == other; }
    bool operator==(const NodeSymbol& other) const { return Get() == other.Get(); }
    bool operator<(const Symbol& other) const { return Get() < other; }

    /// True when the entry is kept among the children of the node's origin.
    bool IsKept() const { return (word_ & kKept) != 0; }

  private:
    static constexpr int32_t kKept = 1;
    /// The distance from the end of the word to the entry, in 8-byte units above kKept.
    using Distance = PackedDistance<8, 1>;

    const void* End() const { return reinterpret_cast<const char*>(this) + sizeof(word_); }

    int32_t Encode(uint32_t origin, Symbol symbol) const {
        static_assert(alignof(symbol_detail::Entry) >= 8);
        return node_detail::EncodeNear<1>(origin, End(), symbol_detail::EntryAccess::Of(symbol),
                                          kKept);
    }

    [[gnu::noinline]] Symbol Kept() const;

    const int32_t word_;
};

/// The generation of `symbol`, for KEST_ASSERT_GENERATION_IDS_EQUAL.
inline GenerationID GenerationIDOf(const NodeSymbol& symbol) {
    return symbol.Generation();
}

/// A name: of a declaration, a builtin, an enumerant or a type.
class Identifier : public Castable<Identifier, Node> {
  public:
    KEST_CLASS_RECORD(kest::ast::Identifier);

    /// Inline, since the parser makes one for every name it reads; a failed check of the symbol
    /// is reported out of line (see ReportSymbolChecks).
    Identifier(NodeGeneration pid, NodeID nid, PackedRange range, Symbol symbol)
        : Base(pid, nid, range), symbol(pid.Origin(), symbol) {
        if (node_detail::FailsSymbolChecks(symbol, generation_id)) [[unlikely]] {
            ReportSymbolChecks(symbol);
        }
    }

    const Identifier* Clone(CloneContext& ctx) const;

    /// In the 4 bytes after the header: a small shader's syntax tree is a third identifiers.
    const NodeSymbol symbol;

  private:
    /// Raises the internal compiler errors of a symbol that is invalid or of another generation
    /// than the node, in that order of checks.
    [[gnu::cold, gnu::noinline]] void ReportSymbolChecks(Symbol symbol) const;
};

static_assert(sizeof(Identifier) == sizeof(Node), "the symbol takes the room after the header");

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_IDENTIFIER_H_
