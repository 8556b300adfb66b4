// UniformityNode edges, and the per-function record: its nodes, roots and parameter tags.

#include "kest/lang/wgsl/resolver/uniformity_graph.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/utils/ice/ice.h"

namespace kest::wgsl::resolver {

// Stores the edges of uniformity nodes and manages the memory of each function's graph. As
// DependOn adds edges, a node goes from zero to one to two edges held in its own words, then
// spills: its second word then points to a MoreEdges record instead of the second edge.
// FunctionUniformity places the nodes in linked runs, using up lent arena room before heap blocks.
// ParamRequirementFrom reads marks that a traversal left on the nodes, so it has to be asked
// before ReleaseGraph, which nulls the node pointers and keeps the tags.
struct UniformityNode::MoreEdges {
    /// The edges after the first taken from arrays elsewhere (see DependOnEach), in order, ahead
    /// of `edges`.
    UniformityNode* const* shared_nodes = nullptr;
    // Indices into `shared_nodes`: picks {4, 1} make nodes[4] and nodes[1] the second and third
    // edges. Both arrays are borrowed, so deleting the record leaves them alone.
    const uint32_t* shared_picks = nullptr;
    uint32_t shared_count = 0;
    /// The node's own edges after the first and the shared ones, in insertion order.
    Vector<UniformityNode*, 0> edges;
    /// Every edge, once the node has more than kScannedEdges.
    std::unique_ptr<Hashset<UniformityNode*, 0>> set;
};

// The small fields take the low bits of these pointers.
static_assert(alignof(ast::Node) >= 8 && alignof(UniformityNode) >= 8);
static_assert(sizeof(UniformityNode) == 3 * sizeof(void*));

// Valid only in the spilled state, which the destructor checks: with two edges the second word
// points to another node, and More() would cast that to a record and delete it.
void UniformityNode::FreeMoreEdges() {
    static_assert(alignof(MoreEdges) >= 8, "the second word's marks take its low bits");
    delete More();
    SetSecond(nullptr);
    first_edge_and_state_ = FirstWord();
}

// `index` counts from the edge after the first. With two shared edges, index 1 reads
// shared_picks[1] and index 2 reads edges[0].
UniformityNode* UniformityNode::MoreEdge(size_t index) const {
    const MoreEdges& more = *More();
    return index < more.shared_count ? more.shared_nodes[more.shared_picks[index]]
                                     : more.edges[index - more.shared_count];
}

size_t UniformityNode::MoreEdgeCount() const {
    const MoreEdges& more = *More();
    return more.shared_count + more.edges.Length();
}

// The spans point into the record's own vector, so a visitor of ForEachMoreEdge must not add edges
// to this same node: a push may move the storage being walked.
UniformityNode::MoreEdgeSpans UniformityNode::SpansOfMoreEdges() const {
    const MoreEdges& more = *More();
    return {more.shared_nodes, more.shared_picks, more.shared_count, more.edges.begin(),
            more.edges.Length()};
}

void UniformityNode::DependOnEach(UniformityNode* const* nodes,
                                  const uint32_t* picks,
                                  uint32_t count) {
    // Sharing needs exactly one edge in place, since the record holds only what follows the first.
    // A single pick still fits the second word. This path also drops duplicates through DependOn,
    // whereas the shared path relies on the caller for distinct nodes.
    if (EdgeState() != 1 || count < 2) {
        // Kept in the node itself, or after edges of its own, the edges are added one by one.
        for (uint32_t i = 0; i < count; i++) {
            DependOn(nodes[picks[i]]);
        }
        return;
    }
    auto* more = new MoreEdges;
    more->shared_nodes = nodes;
    more->shared_picks = picks;
    more->shared_count = count;
    SetSecond(more);
    // Goes straight from one edge to spilled, without passing through the two-edge state.
    first_edge_and_state_.SetBits(kSpilled);
}

void UniformityNode::DependOn(UniformityNode* to) {
    // The return keeps null out of the edges should execution continue past the assert.
    if (to == nullptr) {
        KEST_ASSERT(to != nullptr);
        return;
    }
    const uintptr_t state = first_edge_and_state_.Bits();
    switch (state) {
        case 0:
            first_edge_and_state_ = FirstWord(to, 1);
            return;
        case 1:
            if (FirstEdge() != to) {
                SetSecond(to);
                first_edge_and_state_.SetBits(state + 1);
            }
            return;
        case 2: {
            if (FirstEdge() == to || SecondEdge() == to) {
                return;
            }
            // More than the two edges a node keeps itself: the edges after the first spill.
            auto more = std::make_unique<MoreEdges>();
            // The old second edge has to be copied before SetSecond overwrites the word that holds
            // it. For edges A, B, C, the node keeps A and the record gets B, C.
            more->edges.Push(SecondEdge());
            more->edges.Push(to);
            SetSecond(more.release());
            first_edge_and_state_.SetBits(state + 1);
            return;
        }
        default:
            break;
    }
    MoreEdges* more = More();
    if (more->set == nullptr) {
        static_assert(kScannedEdges > 2);
        // EdgeCount() includes the first and the shared edges. A node with 8 edges therefore
        // builds the set on its next call, even if `to` proves to be a duplicate.
        if (EdgeCount() < kScannedEdges) {
            for (UniformityNode* edge : Edges()) {
                if (edge == to) {
                    return;
                }
            }
            more->edges.Push(to);
            return;
        }
        auto set = std::make_unique<Hashset<UniformityNode*, 0>>();
        for (UniformityNode* edge : Edges()) {
            set->Add(edge);
        }
        more->set = std::move(set);
    }
    // The set only answers membership; the vector keeps the insertion order. Pushing only when Add
    // reports a new entry keeps the two in step.
    if (more->set->Add(to)) {
        more->edges.Push(to);
    }
}

namespace {

/// Borrows room for up to `most` nodes' run of `lender`'s block into `borrower`; the nodes it
/// holds (none when it cannot hold a run's header and a node).
template <typename RUN, typename LENDER>
uint32_t BorrowNodes(BlockAllocator<RUN>& borrower, LENDER* lender, size_t most) {
    if (lender == nullptr || most == 0) {
        return 0;
    }
    const size_t lent = borrower.BorrowFrom(*lender, RUN::BytesFor(most));
    if (lent < RUN::BytesFor(1)) {
        return 0;
    }
    // Rounds down to whole nodes. With 8-byte pointers the header and a node take 24 bytes each,
    // so 100 bytes lent hold (100 - 24) / 24 = 3 nodes.
    return static_cast<uint32_t>((lent - sizeof(RUN)) / sizeof(UniformityNode));
}

}  // namespace

FunctionUniformity::FunctionUniformity(const ast::Function* function,
                                       size_t expected_nodes,
                                       UniformityRoom room)
    : declaration(function), storage_(std::make_unique<Storage>(room)) {
    Storage& storage = *storage_;
    // The cap keeps the estimate within the 32-bit node counts.
    const size_t expected = std::min<size_t>(expected_nodes, UINT32_MAX / 2);
    storage.semantic_nodes = BorrowNodes(storage.semantic_room, room.semantic, expected);
    storage.types_nodes =
        BorrowNodes(storage.types_room, room.types, expected - storage.semantic_nodes);
    const size_t lent = size_t{storage.semantic_nodes} + storage.types_nodes;
    // With 100 nodes expected and 30 lent, the first heap run holds 70; with 40 expected and 30
    // lent it holds the minimum of 16. The comparison also avoids an unsigned wrap when the rooms
    // cover the whole estimate.
    storage.next_run_nodes = static_cast<uint32_t>(
        expected > lent + kMoreNodesPerRun ? expected - lent : kMoreNodesPerRun);
    // The room counts above must be set before this first NewNode, because it opens a run from
    // them.
    must_be_uniform_error = NewNode();
    must_be_uniform_warning = NewNode();
    must_be_uniform_info = NewNode();
    maybe_non_uniform = NewNode();
    entry_flow = NewNode();
    if (function->return_type) {
        return_value = NewNode();
    }
}

FunctionUniformity::~FunctionUniformity() {
    FreeNodes();
}

std::string FunctionUniformity::Name() const {
    return declaration->name != nullptr ? declaration->name->symbol.Name() : std::string{};
}

// Runs are never moved or enlarged, so a node's address stays valid until FreeNodes. That is what
// lets edges be plain pointers.
UniformityNode* FunctionUniformity::NewNode(const ast::Node* ast_node, UniformityNodeKind kind) {
    if (last_run_ == nullptr || last_run_->count == last_run_->capacity) [[unlikely]] {
        AddRun();
    }
    return new (last_run_->Node(last_run_->count++)) UniformityNode(ast_node, kind);
}

void FunctionUniformity::AddRun() {
    if (storage_ == nullptr) {
        // Nodes after the graph was released: runs of the graph's own hold them.
        storage_ = std::make_unique<Storage>(UniformityRoom{});
        // Storage starts this count at 0, which would give a run without room, and NewNode would
        // then construct a node past its end.
        storage_->next_run_nodes = kMoreNodesPerRun;
    }
    Storage& storage = *storage_;
    NodeRun* run = nullptr;
    // A room lent holds its run exactly.
    if (const uint32_t nodes = std::exchange(storage.semantic_nodes, 0)) {
        void* room = storage.semantic_room.AllocateArray<std::byte>(NodeRun::BytesFor(nodes));
        // Zeroing the count in the exchange makes each lent room serve one run. The false `owned`
        // keeps FreeNodes from passing lent memory to operator delete.
        run = new (room) NodeRun{nullptr, 0, nodes, false};
    } else if (const uint32_t nodes = std::exchange(storage.types_nodes, 0)) {
        void* room = storage.types_room.AllocateArray<std::byte>(NodeRun::BytesFor(nodes));
        run = new (room) NodeRun{nullptr, 0, nodes, false};
    } else {
        const uint32_t capacity = std::exchange(storage.next_run_nodes, kMoreNodesPerRun);
        run = new (::operator new(NodeRun::BytesFor(capacity))) NodeRun{nullptr, 0, capacity, true};
    }
    // Appending at the tail keeps the creation order that ForEachNode promises.
    if (last_run_ != nullptr) {
        last_run_->next = run;
    } else {
        storage.first_run = run;
    }
    last_run_ = run;
}

UniformityNode** FunctionUniformity::NewNodeArray(size_t count) {
    if (storage_ == nullptr) {
        storage_ = std::make_unique<Storage>(UniformityRoom{});
        storage_->next_run_nodes = kMoreNodesPerRun;
    }
    // Growth of `node_arrays` moves only the owning pointers, so arrays handed out earlier stay
    // put. They are freed with the storage, after the node destructors have run, which meets the
    // lifetime DependOnEach asks of its `nodes`.
    storage_->node_arrays.Push(std::make_unique<UniformityNode*[]>(count));
    return storage_->node_arrays.Back().get();
}

// The returned reference points into `params`, so adding another parameter may invalidate it; the
// node pointers in the record remain good.
ParamUniformity& FunctionUniformity::AddParameter(const sem::Parameter* parameter,
                                                  bool is_pointer) {
    params.Push(ParamUniformity{});
    ParamUniformity& param = params.Back();
    param.sem = parameter;
    param.value = NewNode();
    if (is_pointer) {
        param.pointer = std::make_unique<PointerParamUniformity>();
        param.pointer->input_contents = NewNode();
        param.pointer->output_contents = NewNode();
    }
    return param;
}

UniformityNode* FunctionUniformity::RequirementRoot(wgsl::DiagnosticSeverity severity) const {
    switch (severity) {
        case wgsl::DiagnosticSeverity::kError:
            return must_be_uniform_error;
        case wgsl::DiagnosticSeverity::kWarning:
            return must_be_uniform_warning;
        case wgsl::DiagnosticSeverity::kInfo:
            return must_be_uniform_info;
        default:
            return nullptr;
    }
}

ParamRequirement FunctionUniformity::ParamRequirementFrom(size_t index) const {
    const ParamUniformity& param = params[index];
    // Contents are tested first, so a pointer parameter with both nodes reached reports the
    // contents requirement.
    if (param.InputContents() != nullptr && param.InputContents()->Reached()) {
        return ParamRequirement::kParamContentsMustBeUniform;
    }
    // A parameter cannot be assigned, so its value node is its only node in the function.
    if (param.value != nullptr && param.value->Reached()) {
        return ParamRequirement::kParamValueMustBeUniform;
    }
    return ParamRequirement::kParamUnrestricted;
}

void FunctionUniformity::ResetReached() {
    // Control point marks survive, since ResetMarks clears only the visited and reached bits.
    ForEachNode([](UniformityNode* node) { node->ResetMarks(); });
}

void FunctionUniformity::ReleaseGraph() {
    must_be_uniform_error = nullptr;
    must_be_uniform_warning = nullptr;
    must_be_uniform_info = nullptr;
    maybe_non_uniform = nullptr;
    entry_flow = nullptr;
    return_value = nullptr;
    for (ParamUniformity& param : params) {
        param.value = nullptr;
        if (param.pointer != nullptr) {
            param.pointer->input_contents = nullptr;
            param.pointer->output_contents = nullptr;
        }
    }
    // The pointers above are nulled because this call frees what they pointed to; InputContents()
    // and the special nodes then read as null rather than dangling.
    FreeNodes();
}

// Does nothing when the storage is already gone, so the destructor may follow ReleaseGraph.
void FunctionUniformity::FreeNodes() {
    if (storage_ == nullptr) {
        return;
    }
    Storage& storage = *storage_;
    for (NodeRun* run = storage.first_run; run != nullptr;) {
        // Read before the run is deleted, because the link lies in the run's own header.
        NodeRun* next = run->next;
        for (uint32_t i = 0; i < run->count; i++) {
            // Nodes were made by placement new, so their destructors are called by hand; this
            // frees the MoreEdges records of spilled nodes.
            run->Node(i)->~UniformityNode();
        }
        if (run->owned) {
            ::operator delete(static_cast<void*>(run));
        }
        run = next;
    }
    // Makes a later NewNode open a fresh run instead of writing into a freed one.
    last_run_ = nullptr;
    // The rooms lent go back, for the next graph to borrow again.
    if (storage.room.types != nullptr) {
        // Comes after the nodes in the room are destroyed and before the reset, which destroys the
        // borrowing allocator. The lending arenas are held by raw pointer and must outlive the
        // graph.
        storage.types_room.ReleaseTo(*storage.room.types);
    }
    if (storage.room.semantic != nullptr) {
        storage.semantic_room.ReleaseTo(*storage.room.semantic);
    }
    storage_.reset();
}

}  // namespace kest::wgsl::resolver
