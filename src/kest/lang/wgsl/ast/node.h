// NodeID and ast::Node, the root of every syntax-tree class.

#ifndef SRC_KEST_LANG_WGSL_AST_NODE_H_
#define SRC_KEST_LANG_WGSL_AST_NODE_H_

#include <cstdint>
#include <ostream>
#include <type_traits>

#include "kest/lang/wgsl/ast/node_origins.h"
#include "kest/utils/casting/castable.h"
#include "kest/utils/containers/slice.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/symbol/generation_id.h"

namespace kest {
template <typename T>
class BlockAllocator;
}  // namespace kest

namespace kest::ast {

class CloneContext;
class Node;

/// The arena of a builder's nodes.
using NodeArena = BlockAllocator<Node>;

/// A node's list of children: a view of exactly as many pointers as there are children, in the
/// builder's arena beside the node (see CopyToArena in node_list.h). It reads as a vector does
/// (`Length()`, `[i]`, `for`), and, unlike a vector with inline room, costs the node the same 16
/// bytes whatever its length, never a heap block and nothing to destroy. A class holding one
/// declares `KeepsListsInArena`, and the builder then hands it the arena as its first
/// constructor argument.
template <typename T>
using NodeList = kest::Slice<const T*>;

/// The id of a syntax node, unique among the nodes of one builder and of the program made from
/// it. The builder's own module is 0; every later node takes the next number. Semantic
/// information is filed under these ids. 32 bits are enough: four billion nodes would not fit in
/// any memory, and the builder stops numbering rather than wrap (see Builder::create).
struct NodeID {
    uint32_t value = 0;

    bool operator==(const NodeID&) const = default;
};

/// The generation of a node, kept as the node's origin (see NodeOrigins) and read through it. It
/// reads as a GenerationID does; two of them compare their origins first, as equal origins are
/// the same generation.
class NodeGeneration {
  public:
    constexpr explicit NodeGeneration(uint32_t origin) : origin_(origin) {}

    operator GenerationID() const { return NodeOrigins::Get(origin_).generation; }

    uint32_t Value() const { return GenerationID(*this).Value(); }

    explicit operator bool() const { return static_cast<bool>(GenerationID(*this)); }

    bool operator==(const NodeGeneration& other) const {
        return origin_ == other.origin_ || GenerationID(*this) == GenerationID(other);
    }
    bool operator==(const GenerationID& other) const { return GenerationID(*this) == other; }

    /// The index of the node's entry in NodeOrigins.
    uint32_t Origin() const { return origin_; }

  private:
    uint32_t origin_;
};

/// The generation of a node generation, for KEST_ASSERT_GENERATION_IDS_EQUAL: itself, so that the
/// check compares origins first.
inline NodeGeneration GenerationIDOf(const NodeGeneration& generation) {
    return generation;
}

/// The file of a node's source, read through the node's origin; it takes no room in the node. It
/// reads as a `const Source::File*` does. It cannot be copied: only the one inside a node knows
/// where that node's origin is.
class NodeFile {
  public:
    NodeFile() = default;
    NodeFile(const NodeFile&) = delete;
    NodeFile& operator=(const NodeFile&) = delete;

    inline operator const Source::File*() const;
    const Source::File* operator->() const { return *this; }
};

/// A node's source: the range, kept in the node, and the file, read through the node's origin.
/// It converts to a Source; code that keeps a source beyond the node's statement keeps such a
/// copy, never a reference or pointer to this. It cannot be copied, for the reason NodeFile
/// cannot.
class NodeSource {
  public:
    explicit NodeSource(const Source::Range& node_range) : range(node_range) {}
    NodeSource(const NodeSource&) = delete;
    NodeSource& operator=(const NodeSource&) = delete;

    [[no_unique_address]] NodeFile file;
    Source::Range range;

    inline operator Source() const;
};

/// Writes the source as a Source prints.
std::ostream& operator<<(std::ostream& out, const NodeSource& source);

/// The fields of every node after its class record. Standard layout, with the source first, so
/// that the source and its file find the origin beside them.
class NodeHeader {
  public:
    NodeHeader(NodeGeneration pid, NodeID nid, const Source::Range& range)
        : source(range), generation_id(pid), node_id(nid) {}

    /// Where the node came from.
    const NodeSource source;
    /// The generation of the builder that made the node, kept as the node's origin.
    const NodeGeneration generation_id;
    /// Unique within the builder's generation.
    const NodeID node_id;
};

static_assert(sizeof(NodeSource) == sizeof(Source::Range), "the file of a source takes no room");
static_assert(std::is_standard_layout_v<NodeHeader>, "the source finds the origin by its offset");

inline NodeFile::operator const Source::File*() const {
    // The file lies at the start of the source, and the source at the start of the header.
    return NodeOrigins::Get(reinterpret_cast<const NodeHeader*>(this)->generation_id.Origin()).file;
}

inline NodeSource::operator Source() const {
    Source out;
    out.range = range;
    out.file =
        NodeOrigins::Get(reinterpret_cast<const NodeHeader*>(this)->generation_id.Origin()).file;
    return out;
}

/// The root of every syntax-tree class. Nodes are made only by a builder, live in its arena and
/// are freed with it; they never change after construction, so a program is changed by cloning
/// it into a new builder.
class Node : public Castable<Node>, public NodeHeader {
  public:
    KEST_CLASS_RECORD(kest::ast::Node);

    ~Node() override;

    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    /// Copies the node into the clone context's destination builder, cloning its children
    /// through the context so that the context's edits apply.
    virtual const Node* Clone(CloneContext& ctx) const = 0;

  protected:
    /// Inline: every node constructor runs it, and the parser and each copy make nodes by the
    /// hundred thousand. The builder hands over the origin of the generation and of the file of
    /// `src`; the node keeps the range.
    Node(NodeGeneration pid, NodeID nid, const Source& src) : NodeHeader(pid, nid, src.range) {}

    /// For node classes whose constructors take the generation itself. The builder leaves the
    /// origin for the constructor to find (see Builder::create); a node made otherwise takes an
    /// entry of its own, which is never given back.
    Node(GenerationID pid, NodeID nid, const Source& src);
};

// The header every node carries: the vtable and class record, the source's range, then the origin
// and id side by side. Nodes are made by the hundred thousand, so it stays this small.
static_assert(sizeof(Node) == 40, "keep the syntax node header small");

/// The generation of `node`, or the invalid generation for a null node.
inline NodeGeneration GenerationIDOf(const Node* node) {
    return node != nullptr ? node->generation_id : NodeGeneration(NodeOrigins::kNone);
}

namespace node_detail {

/// Leaves `origin` for the next node made on this thread through Node(GenerationID, ...).
void LeaveOrigin(uint32_t origin);

}  // namespace node_detail

}  // namespace kest::ast

namespace kest {

/// The generation check of two nodes, or of a node and a node generation: equal origins pass
/// without reading the table of origins.
inline void AssertGenerationIDsEqual(ast::NodeGeneration a,
                                     ast::NodeGeneration b,
                                     bool if_valid,
                                     const char* message,
                                     const char* file,
                                     size_t line) {
    if (a.Origin() == b.Origin()) [[likely]] {
        return;
    }
    AssertGenerationIDsEqual(GenerationID(a), GenerationID(b), if_valid, message, file, line);
}

}  // namespace kest

#endif  // SRC_KEST_LANG_WGSL_AST_NODE_H_
