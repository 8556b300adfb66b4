// UniformityNode edges, and the per-function record: its nodes, roots and parameter tags.

#include "kest/lang/wgsl/resolver/uniformity_graph.h"

#include <memory>
#include <utility>

#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/utils/ice/ice.h"

namespace kest::wgsl::resolver {

struct UniformityNode::MoreEdges {
    /// The edges after the first, in insertion order.
    Vector<UniformityNode*, 0> edges;
    /// Every edge, once the node has more than kScannedEdges.
    std::unique_ptr<Hashset<UniformityNode*, 0>> set;
};

// The small fields take the low bits of these pointers.
static_assert(alignof(ast::Node) >= 8 && alignof(UniformityNode) >= 8);
static_assert(sizeof(UniformityNode) == 3 * sizeof(void*));

void UniformityNode::FreeMoreEdges() {
    static_assert(alignof(MoreEdges) >= 8, "the second word's marks take its low bits");
    delete More();
    SetSecond(nullptr);
    first_edge_and_state_ = 0;
}

UniformityNode* UniformityNode::MoreEdge(size_t index) const {
    return More()->edges[index];
}

size_t UniformityNode::MoreEdgeCount() const {
    return More()->edges.Length();
}

void UniformityNode::DependOn(UniformityNode* to) {
    if (to == nullptr) {
        KEST_ASSERT(to != nullptr);
        return;
    }
    const uintptr_t first = first_edge_and_state_;
    switch (first & kEdgeStateBits) {
        case 0:
            first_edge_and_state_ = reinterpret_cast<uintptr_t>(to) | 1;
            return;
        case 1:
            if (FirstEdge() != to) {
                SetSecond(to);
                first_edge_and_state_ = first + 1;
            }
            return;
        case 2: {
            if (FirstEdge() == to || SecondEdge() == to) {
                return;
            }
            // More than the two edges a node keeps itself: the edges after the first spill.
            auto* more = new MoreEdges;
            more->edges.Push(SecondEdge());
            more->edges.Push(to);
            SetSecond(more);
            first_edge_and_state_ = first + 1;
            return;
        }
        default:
            break;
    }
    MoreEdges* more = More();
    if (more->set != nullptr) {
        if (!more->set->Add(to)) {
            return;
        }
    } else {
        if (FirstEdge() == to) {
            return;
        }
        for (UniformityNode* edge : more->edges) {
            if (edge == to) {
                return;
            }
        }
        static_assert(kScannedEdges > 2);
        if (1 + more->edges.Length() == kScannedEdges) {
            auto set = std::make_unique<Hashset<UniformityNode*, 0>>();
            for (UniformityNode* edge : Edges()) {
                set->Add(edge);
            }
            set->Add(to);
            more->set = std::move(set);
        }
    }
    more->edges.Push(to);
}

FunctionUniformity::FunctionUniformity(const ast::Function* function,
                                       size_t expected_bytes,
                                       BlockAllocator<sem::Node>* room)
    : declaration(function), room_(room) {
    if (room_ != nullptr) {
        arena_.BorrowFrom(*room_, expected_bytes);
    }
    // What the estimate misses comes in blocks of 1 KiB.
    arena_.SetFirstBlockSize(1024);
    arena_.Reserve(expected_bytes);
    must_be_uniform_error = NewNode();
    must_be_uniform_warning = NewNode();
    must_be_uniform_info = NewNode();
    maybe_non_uniform = NewNode();
    entry_flow = NewNode();
    if (function->return_type) {
        return_value = NewNode();
    }
}

// The blocks are freed, not pooled: see ReleaseGraph.
FunctionUniformity::~FunctionUniformity() {
    if (room_ != nullptr) {
        arena_.ReleaseTo(*room_);
    } else {
        arena_.Release();
    }
}

std::string FunctionUniformity::Name() const {
    return declaration->name != nullptr ? declaration->name->symbol.Name() : std::string{};
}

UniformityNode* FunctionUniformity::NewNode(const ast::Node* ast_node, UniformityNodeKind kind) {
    return arena_.Create(ast_node, kind);
}

ParamUniformity& FunctionUniformity::AddParameter(const sem::Parameter* parameter,
                                                  bool is_pointer) {
    params.Push(ParamUniformity{});
    ParamUniformity& param = params.Back();
    param.sem = parameter;
    param.value = NewNode();
    if (is_pointer) {
        param.input_contents = NewNode();
        param.output_contents = NewNode();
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
    if (param.input_contents != nullptr && param.input_contents->Reached()) {
        return ParamRequirement::kParamContentsMustBeUniform;
    }
    // A parameter cannot be assigned, so its value node is its only node in the function.
    if (param.value != nullptr && param.value->Reached()) {
        return ParamRequirement::kParamValueMustBeUniform;
    }
    return ParamRequirement::kParamUnrestricted;
}

void FunctionUniformity::ResetReached() {
    for (UniformityNode* node : arena_.Objects()) {
        node->ResetMarks();
    }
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
        param.input_contents = nullptr;
        param.output_contents = nullptr;
    }
    // Freed rather than pooled: the pool would keep them, unused by the program's arenas
    // (which are already sized), until the next program; the next graph asks the heap anew.
    if (room_ != nullptr) {
        arena_.ReleaseTo(*room_);
    } else {
        arena_.Release();
    }
}

}  // namespace kest::wgsl::resolver
