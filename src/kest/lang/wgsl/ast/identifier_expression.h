// IdentifierExpression: an expression that refers to a name.

#ifndef SRC_KEST_LANG_WGSL_AST_IDENTIFIER_EXPRESSION_H_
#define SRC_KEST_LANG_WGSL_AST_IDENTIFIER_EXPRESSION_H_

#include <cstdint>

#include "kest/lang/wgsl/ast/expression.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/node_child.h"
#include "kest/utils/casting/castable.h"
#include "kest/utils/memory/packed_distance.h"

namespace kest::ast {

class TemplatedIdentifier;

/// A name as an identifier expression holds it, read once: the symbol, the identifier node (null
/// for a plain name that the expression holds itself) and the source of the name (the node's, or
/// the expression's). It reads as a pointer to an identifier does for what it has, so that code
/// written for identifier nodes takes a pointer to one. It refers to the expression's nodes, and
/// lives no longer than the statement that reads it.
struct IdentifierView {
    Symbol symbol;
    const Identifier* node;
    const NodeSource& source;
    /// The node under whose id what the name refers to is filed (see
    /// IdentifierExpression::NameNode).
    const Node* name_node;

    /// `identifier`'s, which is not null.
    static IdentifierView Of(const Identifier* identifier) {
        return IdentifierView{identifier->symbol.Get(), identifier, identifier->source, identifier};
    }

    const IdentifierView* operator->() const { return this; }
    template <typename T>
    bool Is() const {
        return kest::Is<T>(node);
    }
    template <typename T>
    const T* As() const {
        return kest::As<T>(node);
    }
};

/// The identifier of an identifier expression, in the 4 bytes after the expression's header. A
/// plain name is held here as the symbol itself and takes no node of its own: most of the names
/// a shader reads are plain, and a node each would be a fifth of its tree. A templated
/// identifier, or an identifier node handed to the builder, is a child node, as any other.
///
/// It reads as a pointer to an identifier does for what both forms have (see IdentifierView):
/// `->symbol`, `->source`, `->Is<T>()` and `->As<T>()` (a plain name held here is no
/// TemplatedIdentifier). Node() gives the child node, which a plain name held here has not.
///
/// The word holds, in its two low bits, whether it holds a child and whether it holds the index
/// of an entry kept among the children of the node's origin (see NodeOrigins::KeepNode); in the
/// bits above, the distance from the end of the word to the symbol's entry or to the child, in
/// 8-byte units, or that index. An entry or child further away than 4 GiB either way is kept.
class ExpressionIdentifier {
  public:
    /// `symbol`, held here, for a node of `origin`.
    ExpressionIdentifier(uint32_t origin, Symbol symbol) : word_(EncodeSymbol(origin, symbol)) {}
    /// `child` for a node of `origin`.
    ExpressionIdentifier(uint32_t origin, const Identifier* child)
        : word_(EncodeChild(origin, child)) {}
    ExpressionIdentifier(const ExpressionIdentifier&) = delete;
    ExpressionIdentifier& operator=(const ExpressionIdentifier&) = delete;

    /// True for a plain name held here, with no node of its own.
    bool IsHeld() const { return (word_ & kChild) == 0; }

    /// The identifier node; null for a plain name held here.
    [[gnu::always_inline]] const Identifier* Node() const {
        if ((word_ & (kChild | kKept)) == kChild) [[likely]] {
            return Distance::template Apply<const Identifier>(
                End(), Distance::DecodeClear(static_cast<uint32_t>(word_) & ~kTagMask));
        }
        return IsHeld() ? nullptr : static_cast<const Identifier*>(KeptEntry());
    }

    /// The name's symbol, of either form.
    [[gnu::always_inline]] Symbol GetSymbol() const {
        if ((word_ & (kChild | kKept)) == 0) [[likely]] {
            return symbol_detail::EntryAccess::SymbolOf(
                Distance::template Apply<const symbol_detail::Entry>(
                    End(), Distance::DecodeClear(static_cast<uint32_t>(word_))));
        }
        return SymbolOutOfLine();
    }

    /// The templated identifier; null for any other.
    const TemplatedIdentifier* Templated() const;

    /// The name, read once.
    IdentifierView View() const {
        const Identifier* node = Node();
        if (node != nullptr) {
            return IdentifierView{GetSymbol(), node, node->source, node};
        }
        return IdentifierView{GetSymbol(), nullptr, Header().source, ExpressionNode()};
    }
    IdentifierView operator->() const { return View(); }

  private:
    static constexpr int32_t kKept = 1;
    static constexpr int32_t kChild = 2;
    static constexpr uint32_t kTagMask = 3;
    /// The distance from the end of the word, a multiple of 8 in a node, to the entry or the
    /// child, both on 8 bytes.
    using Distance = PackedDistance<8, 2>;

    /// The header of the expression, which the word follows (see NodeHeader).
    const NodeHeader& Header() const {
        return *reinterpret_cast<const NodeHeader*>(reinterpret_cast<const char*>(this) -
                                                    sizeof(NodeHeader));
    }

    /// The expression, as a node.
    const ast::Node* ExpressionNode() const;

    const void* End() const { return reinterpret_cast<const char*>(this) + sizeof(word_); }

    int32_t EncodeSymbol(uint32_t origin, Symbol symbol) const {
        static_assert(alignof(symbol_detail::Entry) >= 8);
        return node_detail::EncodeNear<2>(origin, End(), symbol_detail::EntryAccess::Of(symbol),
                                          kKept);
    }
    int32_t EncodeChild(uint32_t origin, const Identifier* child) const {
        static_assert(alignof(Identifier) >= 8);
        // A null child, or a word off 8 bytes (outside a node), is kept too.
        return node_detail::EncodeNear<2>(origin, End(), child, kKept) | kChild;
    }

    /// The symbol of a child, or of a symbol's entry kept for the node's origin.
    [[gnu::noinline]] Symbol SymbolOutOfLine() const;
    /// The entry kept for the node's origin that the word names.
    [[gnu::noinline]] const void* KeptEntry() const;

    const int32_t word_;
};

/// An expression that refers to a name: a variable, a function, a type or an enumerant.
class IdentifierExpression final : public Castable<IdentifierExpression, Expression> {
  public:
    KEST_CLASS_RECORD(kest::ast::IdentifierExpression);

    /// A plain name, held in the expression. Inline, since the parser makes one for every plain
    /// name it reads as a value; a failed check of the symbol is reported out of line (see
    /// ReportSymbolChecks).
    IdentifierExpression(NodeGeneration pid, NodeID nid, PackedRange range, Symbol symbol)
        : Base(pid, nid, range), identifier(pid.Origin(), symbol) {
        if (node_detail::FailsSymbolChecks(symbol, generation_id)) [[unlikely]] {
            ReportSymbolChecks(symbol);
        }
    }

    /// The name of an identifier node: a templated identifier, or a plain one made as a node.
    /// Inline, since the parser makes one for every templated name it reads; an identifier of
    /// another origin, or none, is checked out of line (see ReportIdentifierChecks).
    IdentifierExpression(NodeGeneration pid,
                         NodeID nid,
                         PackedRange range,
                         const Identifier* identifier)
        : Base(pid, nid, range), identifier(pid.Origin(), identifier) {
        // One origin is one generation, so only an identifier of another origin needs the checks.
        if (identifier == nullptr || identifier->generation_id.Origin() != pid.Origin())
            [[unlikely]] {
            ReportIdentifierChecks(identifier);
        }
    }

    const IdentifierExpression* Clone(CloneContext& ctx) const;

    /// The node under whose id what the name refers to is filed (see
    /// resolver::IdentifierResolutions): the identifier node, or the expression itself for a plain
    /// name that it holds.
    const Node* NameNode() const {
        const Identifier* node = identifier.Node();
        return node != nullptr ? static_cast<const Node*>(node) : this;
    }

    /// The name, in the 4 bytes after the header: a small shader's syntax tree is a quarter
    /// identifier expressions.
    const ExpressionIdentifier identifier;

  private:
    /// Raises the internal compiler errors of a missing identifier or of one of another generation
    /// than the node, in that order of checks.
    [[gnu::cold, gnu::noinline]] void ReportIdentifierChecks(const Identifier* identifier) const;
    /// Raises the internal compiler errors of a symbol that is invalid or of another generation
    /// than the node, in that order of checks.
    [[gnu::cold, gnu::noinline]] void ReportSymbolChecks(Symbol symbol) const;
};

static_assert(sizeof(IdentifierExpression) == sizeof(Node),
              "the identifier takes the room after the header");

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_IDENTIFIER_EXPRESSION_H_
