// TypeShapeRefusal: how deep a module's types nest and how large they unfold, from its words
// alone: no validator, no optimizer's module, no recursion.

#include "kest/lang/spirv/reader/type_depth.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "spirv/unified1/spirv.hpp11"

namespace kest::spirv::reader {

namespace {

constexpr size_t kHeaderWords = 5;

/// The table of ids holds, besides node indices, these two: for an id that no type has
/// defined, and for one that OpTypeForwardPointer has declared and no type has defined yet.
/// IndexOf gives kNoNode for either.
constexpr uint32_t kNoNode = UINT32_MAX;
constexpr uint32_t kForwardDeclared = UINT32_MAX - 1;

/// A type whose conversion follows edges: its targets are `edges[first_edge, end_edge)`, as ids,
/// and `leaves` more that are no node (a scalar, an image, an undefined id), which the
/// conversion still steps to.
struct TypeNode {
    spv::Op opcode;
    uint32_t first_edge;
    uint32_t end_edge;
    uint32_t leaves;
    /// The longest path of edges from the type, once it is done; while it is walked, the longest
    /// found so far.
    uint32_t depth;
    /// What the type unfolds to, once it is done; while it is walked, what it unfolds to along
    /// the edges walked so far. The walk stops as soon as one type or the module is past
    /// kMaxUnfoldedTypes, so this stays below twice that.
    uint64_t unfolded;
    enum class State : uint8_t { kNew, kOpen, kDone } state;
};

/// What is wrong with a module's types.
enum class Fault : uint8_t { kNone, kTooDeep, kTooLarge };

/// The types of a module and the edges between them, as the type conversion follows them. Ids
/// index a table as large as the header's bound: the caller refuses ids at or past it, which
/// the validator refuses too.
class TypeGraph {
  public:
    explicit TypeGraph(uint32_t id_bound) : node_of_id_(id_bound, kNoNode) {}

    void ForwardDeclare(uint32_t id) {
        if (node_of_id_[id] == kNoNode) {
            node_of_id_[id] = kForwardDeclared;
        }
    }

    /// Adds the type `id` whose conversion follows the ids `target_at(0)` to
    /// `target_at(count - 1)`, all below the bound; null for an id defined before, which the
    /// validator refuses.
    template <typename TargetAt>
    TypeNode* AddType(spv::Op opcode, uint32_t id, size_t count, TargetAt target_at) {
        if (IndexOf(id) != kNoNode) {
            return nullptr;
        }
        TypeNode node{.opcode = opcode,
                      .first_edge = static_cast<uint32_t>(edges_.size()),
                      .end_edge = 0,
                      .leaves = 0,
                      .depth = 0,
                      .unfolded = 0,
                      .state = TypeNode::State::kNew};
        for (size_t i = 0; i < count; i++) {
            const uint32_t target = target_at(i);
            // Only OpTypeForwardPointer names a type before its definition: any other id not
            // defined yet is one step to no type, as the conversion would take it.
            if (node_of_id_[target] != kNoNode) {
                edges_.push_back(target);
            } else {
                node.leaves++;
            }
        }
        node.end_edge = static_cast<uint32_t>(edges_.size());
        node_of_id_[id] = static_cast<uint32_t>(nodes_.size());
        nodes_.push_back(node);
        return &nodes_.back();
    }

    /// Adds the matrix `id` of columns `column`: its conversion goes to the column's scalar, as
    /// the column's own does.
    void AddMatrix(uint32_t id, uint32_t column) {
        const uint32_t column_index = IndexOf(column);
        const TypeNode* vector = column_index != kNoNode ? &nodes_[column_index] : nullptr;
        if (vector == nullptr || vector->opcode != spv::Op::OpTypeVector) {
            // The conversion refuses the matrix without following an edge.
            AddType(spv::Op::OpTypeMatrix, id, 0, [](size_t) { return 0u; });
            return;
        }
        // Read before AddType, which may move the nodes and the edges.
        const uint32_t first = vector->first_edge;
        const uint32_t count = vector->end_edge - first;
        const uint32_t leaves = vector->leaves;
        TypeNode* matrix = AddType(spv::Op::OpTypeMatrix, id, count,
                                   [this, first](size_t i) { return edges_[first + i]; });
        if (matrix != nullptr) {
            matrix->leaves += leaves;
        }
    }

    /// Whether a path of edges from some type is longer than kMaxTypeDepth or comes back to a
    /// type on it, or the types unfold to more than kMaxUnfoldedTypes. A depth-first walk on an
    /// explicit stack, which never holds more than the depth limit's worth of types: a longer
    /// path is too deep already. Each type is walked once and then stands for what it unfolds
    /// to, so the walk is linear in the edges however much the types share.
    Fault Walk() {
        struct Frame {
            uint32_t node;
            uint32_t next_edge;
        };
        std::vector<Frame> stack;
        stack.reserve(kMaxTypeDepth + 1);
        uint64_t module_unfolded = 0;
        for (uint32_t root = 0; root < nodes_.size(); root++) {
            if (nodes_[root].state != TypeNode::State::kNew) {
                continue;
            }
            Open(&nodes_[root]);
            stack.push_back({root, nodes_[root].first_edge});
            while (!stack.empty()) {
                Frame& top = stack.back();
                TypeNode& node = nodes_[top.node];
                if (top.next_edge == node.end_edge) {
                    node.state = TypeNode::State::kDone;
                    const uint32_t depth = node.depth;
                    const uint64_t unfolded = node.unfolded;
                    module_unfolded += unfolded;
                    if (module_unfolded > kMaxUnfoldedTypes) {
                        return Fault::kTooLarge;
                    }
                    stack.pop_back();
                    if (!stack.empty()) {
                        if (const Fault fault =
                                Extend(&nodes_[stack.back().node], depth + 1, unfolded);
                            fault != Fault::kNone) {
                            return fault;
                        }
                    }
                    continue;
                }
                const uint32_t target_index = IndexOf(edges_[top.next_edge++]);
                if (target_index == kNoNode) {
                    // Declared forward and never defined as a type with edges: one step to no
                    // type.
                    if (const Fault fault = Extend(&node, 1, 1); fault != Fault::kNone) {
                        return fault;
                    }
                    continue;
                }
                TypeNode& target = nodes_[target_index];
                if (target.state == TypeNode::State::kOpen) {
                    // Around a cycle, the conversion would go on until its limit.
                    return Fault::kTooDeep;
                }
                if (target.state == TypeNode::State::kDone) {
                    if (const Fault fault = Extend(&node, target.depth + 1, target.unfolded);
                        fault != Fault::kNone) {
                        return fault;
                    }
                    continue;
                }
                // The target is as many steps from the root as there are types on the stack.
                if (stack.size() > static_cast<size_t>(kMaxTypeDepth)) {
                    return Fault::kTooDeep;
                }
                Open(&target);
                stack.push_back({target_index, target.first_edge});
            }
        }
        return Fault::kNone;
    }

  private:
    uint32_t IndexOf(uint32_t id) const {
        const uint32_t index = node_of_id_[id];
        return index != kForwardDeclared ? index : kNoNode;
    }

    /// Starts the walk of `node`: the type itself and its leaves, each one step away.
    static void Open(TypeNode* node) {
        node->state = TypeNode::State::kOpen;
        node->depth = node->leaves != 0 ? 1 : 0;
        node->unfolded = 1 + uint64_t{node->leaves};
    }

    /// Adds to `node` an edge to a target that is `depth` steps deep and unfolds to `unfolded`
    /// types, neither past its limit; the fault when `node` then is past one.
    static Fault Extend(TypeNode* node, uint32_t depth, uint64_t unfolded) {
        node->depth = std::max(node->depth, depth);
        node->unfolded += unfolded;
        if (node->depth > static_cast<uint32_t>(kMaxTypeDepth)) {
            return Fault::kTooDeep;
        }
        // A type past the limit puts the module past it.
        return node->unfolded > kMaxUnfoldedTypes ? Fault::kTooLarge : Fault::kNone;
    }

    /// The node index of each id below the bound, or kNoNode or kForwardDeclared.
    std::vector<uint32_t> node_of_id_;
    std::vector<TypeNode> nodes_;
    std::vector<uint32_t> edges_;
};

std::string IdPastTheBoundText(uint32_t id, uint32_t bound) {
    return "type id " + std::to_string(id) + " must be less than the ID bound " +
           std::to_string(bound);
}

}  // namespace

std::string TypesNestTooDeepText() {
    return "types nest deeper than " + std::to_string(kMaxTypeDepth) + " levels";
}

std::string TypesUnfoldTooLargeText() {
    return "types unfold to more than " + std::to_string(kMaxUnfoldedTypes) + " types";
}

std::string TypeShapeRefusal(const std::vector<uint32_t>& words) {
    if (words.size() < kHeaderWords || words.size() > UINT32_MAX) {
        return {};
    }
    bool swap = false;
    if (words[0] != spv::MagicNumber) {
        if (__builtin_bswap32(words[0]) != spv::MagicNumber) {
            return {};
        }
        swap = true;
    }
    auto word = [&words, swap](size_t at) {
        return swap ? __builtin_bswap32(words[at]) : words[at];
    };
    const uint32_t bound = word(3);
    if (bound > kMaxIdBound) {
        // The validator's own verdict, before it reads an instruction, as the reader reports it.
        return "line:0: Invalid SPIR-V.  The id bound is larger than the max id bound " +
               std::to_string(kMaxIdBound) + ".";
    }
    TypeGraph graph(bound);
    for (size_t at = kHeaderWords; at < words.size();) {
        const uint32_t first = word(at);
        const size_t count = first >> spv::WordCountShift;
        if (count == 0 || count > words.size() - at) {
            break;
        }
        // The instruction's words after the opcode: operand 0 is the result id of a type.
        auto operand = [&word, at](size_t i) { return word(at + 1 + i); };
        const size_t operand_count = count - 1;
        const auto opcode = static_cast<spv::Op>(first & spv::OpCodeMask);
        // The first of the ids `operand(from)` to `operand(to - 1)` at or past the bound.
        auto past_bound = [&operand, bound](size_t from, size_t to) -> std::optional<uint32_t> {
            for (size_t i = from; i < to; i++) {
                if (operand(i) >= bound) {
                    return operand(i);
                }
            }
            return std::nullopt;
        };
        std::optional<uint32_t> refused_id;
        switch (opcode) {
            case spv::Op::OpTypeForwardPointer:
                if (operand_count >= 1 && !(refused_id = past_bound(0, 1))) {
                    graph.ForwardDeclare(operand(0));
                }
                break;
            case spv::Op::OpTypeVector:
            case spv::Op::OpTypeArray:
            case spv::Op::OpTypeRuntimeArray:
                // The element; an array's length is no type.
                if (operand_count >= 2 && !(refused_id = past_bound(0, 2))) {
                    graph.AddType(opcode, operand(0), 1, [&](size_t) { return operand(1); });
                }
                break;
            case spv::Op::OpTypeMatrix:
                if (operand_count >= 2 && !(refused_id = past_bound(0, 2))) {
                    graph.AddMatrix(operand(0), operand(1));
                }
                break;
            case spv::Op::OpTypeStruct:
                if (operand_count >= 1 && !(refused_id = past_bound(0, operand_count))) {
                    graph.AddType(opcode, operand(0), operand_count - 1,
                                  [&](size_t i) { return operand(1 + i); });
                }
                break;
            case spv::Op::OpTypePointer:
                // The pointee, after the storage class.
                if (operand_count >= 3 && !(refused_id = past_bound(0, 1)) &&
                    !(refused_id = past_bound(2, 3))) {
                    graph.AddType(opcode, operand(0), 1, [&](size_t) { return operand(2); });
                }
                break;
            default:
                // Scalars, images and samplers, function types and every other type: the
                // conversion follows none of their operands.
                break;
        }
        if (refused_id) {
            return IdPastTheBoundText(*refused_id, bound);
        }
        at += count;
    }
    switch (graph.Walk()) {
        case Fault::kTooDeep:
            return TypesNestTooDeepText();
        case Fault::kTooLarge:
            return TypesUnfoldTooLargeText();
        case Fault::kNone:
            break;
    }
    return {};
}

}  // namespace kest::spirv::reader
