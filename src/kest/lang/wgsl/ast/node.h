// NodeID and ast::Node, the root of every syntax-tree class.

#ifndef SRC_KEST_LANG_WGSL_AST_NODE_H_
#define SRC_KEST_LANG_WGSL_AST_NODE_H_

#include <cstdint>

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

/// The root of every syntax-tree class. Nodes are made only by a builder, live in its arena and
/// are freed with it; they never change after construction, so a program is changed by cloning
/// it into a new builder.
class Node : public Castable<Node> {
  public:
    KEST_CLASS_RECORD(kest::ast::Node);

    ~Node() override;

    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    /// Copies the node into the clone context's destination builder, cloning its children
    /// through the context so that the context's edits apply.
    virtual const Node* Clone(CloneContext& ctx) const = 0;

    /// The generation of the builder that made the node.
    const GenerationID generation_id;
    /// Unique within the builder's generation.
    const NodeID node_id;
    /// Where the node came from.
    const Source source;

  protected:
    /// Inline: every node constructor runs it, and the parser and each copy make nodes by the
    /// hundred thousand.
    Node(GenerationID pid, NodeID nid, const Source& src)
        : generation_id(pid), node_id(nid), source(src) {}
};

// The header every node carries: the vtable and class record, the generation and id side by
// side, and the source. Nodes are made by the hundred thousand, so it stays this small.
static_assert(sizeof(Node) == 48, "keep the syntax node header small");

/// The generation of `node`, or the invalid generation for a null node.
inline GenerationID GenerationIDOf(const Node* node) {
    return node != nullptr ? node->generation_id : GenerationID{};
}

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_NODE_H_
