// The uniformity graph of one function: its nodes, and the record that condenses it into tags.

#ifndef SRC_KEST_LANG_WGSL_RESOLVER_UNIFORMITY_GRAPH_H_
#define SRC_KEST_LANG_WGSL_RESOLVER_UNIFORMITY_GRAPH_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "kest/lang/wgsl/diagnostic_severity.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/hashset.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/memory/block_allocator.h"
#include "kest/utils/memory/tagged_pointer.h"

namespace kest {
class CastableBase;
}  // namespace kest

namespace kest::ast {
class Function;
class Node;
}  // namespace kest::ast

namespace kest::sem {
class Node;
class Parameter;
class Variable;
}  // namespace kest::sem

namespace kest::wgsl::resolver {

/// What a node of a call stands for; every other node is plain.
enum class UniformityNodeKind : uint8_t {
    kPlain,
    /// The value passed as an argument of a call.
    kArgValue,
    /// The contents of the pointer passed as an argument, as the call begins.
    kArgContents,
    /// The contents of the pointer passed as an argument, after the call returns.
    kPtrArgResult,
    /// The value that a call returns.
    kCallResult,
};

/// Whether nodes of `kind` stand for an argument of a call, whose expression they keep.
inline bool IsArgumentKind(UniformityNodeKind kind) {
    return kind == UniformityNodeKind::kArgValue || kind == UniformityNodeKind::kArgContents ||
           kind == UniformityNodeKind::kPtrArgResult;
}

/// A value or a control-flow point of a function. An edge from A to B says that A is uniform
/// only if B is uniform.
///
/// A graph has a node for about every syntax node of its function, and a small program's read
/// peaks while the largest function's graph is alive, so a node is three words: the small fields
/// ride in the low bits of the pointers, which are 8-byte aligned. A call's argument nodes keep
/// the argument expression rather than its position, and the reports, the one place that asks,
/// find the call again among the function's calls. A traversal marks the nodes it meets; the
/// node each was first met from is kept only by the reports' traversals, in a table of their own.
class UniformityNode {
  public:
    /// The nodes a node depends on, in insertion order.
    class EdgeRange {
      public:
        class Iterator {
          public:
            UniformityNode* operator*() const { return node_->Edge(index_); }
            Iterator& operator++() {
                index_++;
                return *this;
            }
            bool operator!=(const Iterator& other) const { return index_ != other.index_; }

          private:
            friend class EdgeRange;
            Iterator(const UniformityNode* node, size_t index) : node_(node), index_(index) {}
            const UniformityNode* node_;
            size_t index_;
        };
        Iterator begin() const { return Iterator(node_, 0); }
        Iterator end() const { return Iterator(node_, node_->EdgeCount()); }

      private:
        friend class UniformityNode;
        explicit EdgeRange(const UniformityNode* node) : node_(node) {}
        const UniformityNode* node_;
    };

    /// A node for `node` (which may be null): for the argument kinds the argument expression,
    /// for the other nodes of a call the call.
    explicit UniformityNode(const ast::Node* node,
                            UniformityNodeKind kind = UniformityNodeKind::kPlain)
        : ast_node_and_kind_(node, static_cast<uintptr_t>(kind)) {}
    ~UniformityNode() {
        if (EdgeState() == kSpilled) {
            FreeMoreEdges();
        }
    }
    UniformityNode(const UniformityNode&) = delete;
    UniformityNode& operator=(const UniformityNode&) = delete;

    /// Adds an edge to `to` unless there is one already. `to` must not be null.
    void DependOn(UniformityNode* to);

    /// Adds, after the one edge that this node has, edges to `nodes[picks[0]]` and on up to
    /// `nodes[picks[count - 1]]`: nodes that are not null, distinct from each other and from that
    /// edge. The node keeps the two arrays, not a copy, so they must live as long as it does. A
    /// call's result behind a pointer depends so on its callee's choice among the call's argument
    /// nodes: a copy for each such result would cost the square of the parameters at each call.
    void DependOnEach(UniformityNode* const* nodes, const uint32_t* picks, uint32_t count);

    /// The nodes this one depends on, in insertion order, each once.
    EdgeRange Edges() const { return EdgeRange(this); }
    /// Calls `visit` with each node this one depends on, in insertion order: as Edges(), with
    /// the node's words read once, for the traversals.
    template <typename VISIT>
    void ForEachEdge(VISIT&& visit) const {
        const FirstWord first = first_edge_and_state_;
        const uintptr_t state = first.Bits();
        if (state == 0) {
            return;
        }
        visit(first.Pointer());
        if (state == 1) {
            return;
        }
        if (state == 2) {
            visit(SecondEdge());
            return;
        }
        ForEachMoreEdge(visit);
    }
    size_t EdgeCount() const {
        const uintptr_t state = EdgeState();
        return state == kSpilled ? 1 + MoreEdgeCount() : state;
    }

    /// What the node stands for, for the source locations of diagnostics; may be null.
    const ast::Node* AstNode() const { return ast_node_and_kind_.Pointer(); }
    UniformityNodeKind Kind() const {
        return static_cast<UniformityNodeKind>(ast_node_and_kind_.Bits());
    }

    /// Whether a traversal has met this node through an edge since the last ResetMarks().
    bool Visited() const { return second_edge_and_marks_.Has(kVisitedBit); }
    void MarkVisited() { second_edge_and_marks_.Set(kVisitedBit); }

    /// Whether the traversal that collects reached nodes has reached this one since the last
    /// ResetMarks().
    bool Reached() const { return second_edge_and_marks_.Has(kReachedBit); }
    void MarkReached() { second_edge_and_marks_.Set(kReachedBit); }

    /// Whether control flow may diverge at this node.
    bool IsControlPoint() const { return second_edge_and_marks_.Has(kControlPointBit); }
    void MarkControlPoint() { second_edge_and_marks_.Set(kControlPointBit); }

    /// Clears Visited() and Reached().
    void ResetMarks() { second_edge_and_marks_.Clear(kVisitedBit | kReachedBit); }

  private:
    // Nearly every node has one or two edges, which it keeps itself. A node with more (the
    // requirement roots, the sink, ...) keeps its first edge and, in the second's place, the
    // list of the others, with the set that tests membership once there are many.

    /// In second_edge_and_marks_.
    static constexpr uintptr_t kReachedBit = 1;
    static constexpr uintptr_t kControlPointBit = 2;
    static constexpr uintptr_t kVisitedBit = 4;

    /// The edge state of a node whose edges after the first are in the MoreEdges record: one
    /// past the two edges a node keeps itself.
    static constexpr uintptr_t kSpilled = 3;
    /// Nodes with up to this many edges scan them to test membership.
    static constexpr size_t kScannedEdges = 8;
    struct MoreEdges;

    /// The number of edges (0, 1 or 2) while the node keeps them itself, else kSpilled.
    uintptr_t EdgeState() const { return first_edge_and_state_.Bits(); }
    UniformityNode* FirstEdge() const { return first_edge_and_state_.Pointer(); }
    /// The second edge while EdgeState() is 2.
    UniformityNode* SecondEdge() const {
        return static_cast<UniformityNode*>(second_edge_and_marks_.Pointer());
    }
    /// The owned record of the edges after the first while EdgeState() is kSpilled.
    MoreEdges* More() const { return static_cast<MoreEdges*>(second_edge_and_marks_.Pointer()); }
    /// Makes `pointer` the second word's pointer, keeping its marks.
    void SetSecond(void* pointer) { second_edge_and_marks_.SetPointer(pointer); }

    UniformityNode* Edge(size_t index) const {
        if (index == 0) {
            return FirstEdge();
        }
        return EdgeState() == kSpilled ? MoreEdge(index - 1) : SecondEdge();
    }
    UniformityNode* MoreEdge(size_t index) const;
    size_t MoreEdgeCount() const;
    /// The edges after the first, in order: those taken from arrays elsewhere (see DependOnEach),
    /// then the node's own.
    struct MoreEdgeSpans {
        UniformityNode* const* shared_nodes;
        const uint32_t* shared_picks;
        size_t shared_count;
        UniformityNode* const* own;
        size_t own_count;
    };
    MoreEdgeSpans SpansOfMoreEdges() const;
    template <typename VISIT>
    void ForEachMoreEdge(VISIT& visit) const {
        const MoreEdgeSpans spans = SpansOfMoreEdges();
        for (size_t i = 0; i < spans.shared_count; i++) {
            visit(spans.shared_nodes[spans.shared_picks[i]]);
        }
        for (size_t i = 0; i < spans.own_count; i++) {
            visit(spans.own[i]);
        }
    }
    void FreeMoreEdges();

    // Nodes, syntax nodes and MoreEdges records are aligned to 8 bytes (see
    // uniformity_graph.cc), which leaves the low three bits of each pointer to a small field.
    using FirstWord = TaggedPointer<UniformityNode, 2>;

    /// AstNode(), with Kind().
    TaggedPointer<const ast::Node, 3> ast_node_and_kind_;
    /// The first edge, with EdgeState().
    FirstWord first_edge_and_state_;
    /// The second edge or the MoreEdges record, with Reached(), IsControlPoint() and Visited().
    TaggedPointer<void, 3> second_edge_and_marks_;
};

/// What a function requires of the control flow at its call sites.
enum class CallSiteRequirement : uint8_t {
    kCallSiteMustBeUniform,
    kCallSiteUnrestricted,
};

/// Whether a function's return value may be non-uniform whatever its arguments.
enum class ReturnUniformity : uint8_t {
    kReturnMayBeNonUniform,
    kReturnUnrestricted,
};

/// What a function requires of one argument.
enum class ParamRequirement : uint8_t {
    kParamValueMustBeUniform,
    kParamContentsMustBeUniform,
    kParamUnrestricted,
};

/// The tags and nodes of a pointer parameter's pointed-to contents.
struct PointerParamUniformity {
    /// The pointed-to contents may be non-uniform on return, whatever the arguments.
    bool contents_may_become_non_uniform = false;
    /// The parameters whose argument values, and the pointer parameters whose incoming contents,
    /// the pointed-to contents depend on at return; in parameter order. Without inline room:
    /// every function's records live through the whole analysis.
    Vector<const sem::Parameter*, 0> output_value_sources;
    Vector<const sem::Parameter*, 0> output_contents_sources;
    /// The same sources as positions among a call's argument nodes, the arguments' values at the
    /// parameters' indices and the contents behind them after those (see
    /// UniformityNode::DependOnEach).
    Vector<uint32_t, 0> output_picks;
    /// The pointed-to contents on entry and on return.
    UniformityNode* input_contents = nullptr;
    UniformityNode* output_contents = nullptr;
};

/// The tags and nodes of one parameter.
struct ParamUniformity {
    const sem::Parameter* sem = nullptr;
    /// What the function itself needs of the argument.
    ParamRequirement direct = ParamRequirement::kParamUnrestricted;
    wgsl::DiagnosticSeverity direct_severity = wgsl::DiagnosticSeverity::kUndefined;
    /// Whether the return value's uniformity depends on the argument.
    ParamRequirement via_return = ParamRequirement::kParamUnrestricted;
    wgsl::DiagnosticSeverity via_return_severity = wgsl::DiagnosticSeverity::kUndefined;
    /// The parameter's value.
    UniformityNode* value = nullptr;
    /// The contents of a pointer parameter; null for the others, which are nearly all, and
    /// whose records then take a third of the room.
    std::unique_ptr<PointerParamUniformity> pointer;

    /// The pointed-to contents on entry and on return; null for a parameter that is no pointer.
    UniformityNode* InputContents() const {
        return pointer != nullptr ? pointer->input_contents : nullptr;
    }
    UniformityNode* OutputContents() const {
        return pointer != nullptr ? pointer->output_contents : nullptr;
    }
};

/// Arenas of the program that no longer grow while the analysis runs: the graphs take their
/// first room from the unused ends of their blocks, and give it back when they are released.
struct UniformityRoom {
    BlockAllocator<sem::Node>* semantic = nullptr;
    BlockAllocator<CastableBase>* types = nullptr;
};

/// The uniformity graph of one function and the tags that calls of it are modelled from.
class FunctionUniformity {
  public:
    /// Creates the special nodes; the parameters are added by AddParameter. The graph has room
    /// for about `expected_nodes` nodes, first in what the arenas of `room` have left (the
    /// semantic arena's first), which it gives back when it is released.
    FunctionUniformity(const ast::Function* declaration,
                       size_t expected_nodes = 0,
                       UniformityRoom room = {});
    ~FunctionUniformity();

    FunctionUniformity(const FunctionUniformity&) = delete;
    FunctionUniformity& operator=(const FunctionUniformity&) = delete;

    /// A new node of this function's graph, plain unless `kind` says otherwise.
    UniformityNode* NewNode(const ast::Node* ast_node = nullptr,
                            UniformityNodeKind kind = UniformityNodeKind::kPlain);

    /// Room for `count` node pointers, null at first, that lives as long as the graph's nodes.
    UniformityNode** NewNodeArray(size_t count);

    /// Adds the record of the next parameter, with its value node and, for a pointer, its
    /// contents nodes.
    ParamUniformity& AddParameter(const sem::Parameter* parameter, bool is_pointer);

    /// The requirement root of `severity`: error, warning or info; null for any other.
    UniformityNode* RequirementRoot(wgsl::DiagnosticSeverity severity) const;

    /// What the reached nodes require of parameter `index`.
    ParamRequirement ParamRequirementFrom(size_t index) const;

    /// Clears the traversal marks of every node.
    void ResetReached();

    /// Destroys every node and frees the arena's blocks: what stays are the tags, which are all
    /// that the function's callers read.
    void ReleaseGraph();

    /// The function's name, for messages; made when asked, which only a report does.
    std::string Name() const;
    const ast::Function* const declaration;

    CallSiteRequirement call_site = CallSiteRequirement::kCallSiteUnrestricted;
    wgsl::DiagnosticSeverity call_site_severity = wgsl::DiagnosticSeverity::kUndefined;
    ReturnUniformity return_uniformity = ReturnUniformity::kReturnUnrestricted;
    Vector<ParamUniformity, 0> params;

    // The special nodes, made in this order by the constructor.
    UniformityNode* must_be_uniform_error = nullptr;
    UniformityNode* must_be_uniform_warning = nullptr;
    UniformityNode* must_be_uniform_info = nullptr;
    /// The sink: every source of possible non-uniformity points at it.
    UniformityNode* maybe_non_uniform = nullptr;
    /// The control flow on entry to the function.
    UniformityNode* entry_flow = nullptr;
    /// The returned value; null for a function without return type.
    UniformityNode* return_value = nullptr;

    /// Calls `visit` with every node of the graph, in creation order.
    template <typename VISIT>
    void ForEachNode(VISIT&& visit) const {
        if (storage_ == nullptr) {
            return;
        }
        for (const NodeRun* run = storage_->first_run; run != nullptr; run = run->next) {
            for (uint32_t i = 0; i < run->count; i++) {
                visit(run->Node(i));
            }
        }
    }

  private:
    /// Room for nodes side by side, the first `count` of them made; the room follows the
    /// header. The graph places its nodes itself: an arena's record of its objects would take
    /// a byte a node and a chunk of a few hundred bytes a graph, and what the estimate misses
    /// would come in blocks of 1 KiB.
    struct NodeRun {
        NodeRun* next = nullptr;
        uint32_t count = 0;
        uint32_t capacity = 0;
        /// Whether the run is a heap block of the graph's own rather than room that `room` lent.
        bool owned = false;

        /// The bytes of a run with room for `capacity` nodes.
        static size_t BytesFor(size_t capacity) {
            return sizeof(NodeRun) + capacity * sizeof(UniformityNode);
        }
        /// Where node `index` lies.
        UniformityNode* Node(uint32_t index) const {
            auto* room = reinterpret_cast<std::byte*>(const_cast<NodeRun*>(this) + 1);
            return std::launder(reinterpret_cast<UniformityNode*>(room) + index);
        }
    };
    static_assert(sizeof(NodeRun) % alignof(UniformityNode) == 0);

    /// The nodes that each run of the graph's own after the first has room for: what the estimate
    /// missed comes in pieces of about 400 bytes.
    static constexpr uint32_t kMoreNodesPerRun = 16;

    /// What the graph's nodes take while they live, and the rooms lent that hold them: made with
    /// the graph and freed with its nodes, so that the record each function keeps for its
    /// callers through the rest of the analysis is small.
    struct Storage {
        explicit Storage(UniformityRoom lenders) : room(lenders) {}

        /// Hold the rooms lent by the arenas of `room`, if any.
        BlockAllocator<NodeRun> semantic_room;
        BlockAllocator<NodeRun> types_room;
        /// The first of the runs, in creation order: where the graph's nodes lie.
        NodeRun* first_run = nullptr;
        /// The nodes that each room lent holds until its run is opened, and those the next run
        /// of the graph's own holds.
        uint32_t semantic_nodes = 0;
        uint32_t types_nodes = 0;
        uint32_t next_run_nodes = 0;
        const UniformityRoom room;
        /// What NewNodeArray made.
        Vector<std::unique_ptr<UniformityNode*[]>, 0> node_arrays;
    };

    /// Opens the next run: in the rooms lent, then a block of the rest of the estimate, then
    /// blocks of kMoreNodesPerRun nodes.
    [[gnu::noinline]] void AddRun();
    /// Destroys every node, frees the runs and gives the rooms lent back.
    void FreeNodes();

    /// Null once the graph is released.
    std::unique_ptr<Storage> storage_;
    /// The last run, which the next node goes to.
    NodeRun* last_run_ = nullptr;
};

}  // namespace kest::wgsl::resolver

#endif  // SRC_KEST_LANG_WGSL_RESOLVER_UNIFORMITY_GRAPH_H_
