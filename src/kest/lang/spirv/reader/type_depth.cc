// TypesNestTooDeep: how deep a module's types nest, from its words alone: no validator, no
// optimizer's module, no recursion.

#include "kest/lang/spirv/reader/type_depth.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "spirv/unified1/spirv.hpp11"

namespace kest::spirv::reader {

namespace {

constexpr size_t kHeaderWords = 5;

/// The table of ids holds, besides node indices, this for an id that OpTypeForwardPointer has
/// declared and no type has defined yet; IndexOf gives it for any id that is no node.
constexpr uint32_t kNoNode = UINT32_MAX;

/// A type whose conversion follows edges: its targets are `edges[first_edge, end_edge)`, as ids.
struct TypeNode {
    spv::Op opcode;
    uint32_t first_edge;
    uint32_t end_edge;
    /// At least 1 when an edge leads to an id that is no node (a scalar, an image, an undefined
    /// id): the conversion still takes that step.
    uint32_t depth;
    enum class State : uint8_t { kNew, kOpen, kDone } state;
};

uint32_t ByteSwapped(uint32_t word) {
    return (word >> 24) | ((word >> 8) & 0xFF00) | ((word << 8) & 0xFF0000) | (word << 24);
}

/// The types of a module and the edges between them, as the type conversion follows them. Ids
/// are taken as they come, past the header's bound too: the validator's friendly names walk
/// those as well.
class TypeGraph {
  public:
    void ForwardDeclare(uint32_t id) { node_of_id_.emplace(id, kNoNode); }

    /// Adds the type `id` whose conversion follows the ids `target_at(0)` to
    /// `target_at(count - 1)`; null for an id defined before, which the validator refuses.
    template <typename TargetAt>
    TypeNode* AddType(spv::Op opcode, uint32_t id, size_t count, TargetAt target_at) {
        if (IndexOf(id) != kNoNode) {
            return nullptr;
        }
        TypeNode node{.opcode = opcode,
                      .first_edge = static_cast<uint32_t>(edges_.size()),
                      .end_edge = 0,
                      .depth = 0,
                      .state = TypeNode::State::kNew};
        for (size_t i = 0; i < count; i++) {
            const uint32_t target = target_at(i);
            // Only OpTypeForwardPointer names a type before its definition: any other id not
            // defined yet is one step to no type, as the conversion would take it.
            if (node_of_id_.count(target) != 0) {
                edges_.push_back(target);
            } else {
                node.depth = 1;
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
        const uint32_t depth = vector->depth;
        TypeNode* matrix = AddType(spv::Op::OpTypeMatrix, id, count,
                                   [this, first](size_t i) { return edges_[first + i]; });
        if (matrix != nullptr) {
            matrix->depth = std::max(matrix->depth, depth);
        }
    }

    /// Whether a path of edges from some type is longer than kMaxTypeDepth or comes back to a
    /// type on it. A depth-first walk on an explicit stack, which never holds more than the
    /// limit's worth of types: a longer path is too deep already.
    bool TooDeep() {
        struct Frame {
            uint32_t node;
            uint32_t next_edge;
        };
        std::vector<Frame> stack;
        stack.reserve(kMaxTypeDepth + 1);
        for (uint32_t root = 0; root < nodes_.size(); root++) {
            if (nodes_[root].state != TypeNode::State::kNew) {
                continue;
            }
            nodes_[root].state = TypeNode::State::kOpen;
            stack.push_back({root, nodes_[root].first_edge});
            while (!stack.empty()) {
                Frame& top = stack.back();
                TypeNode& node = nodes_[top.node];
                if (top.next_edge == node.end_edge) {
                    node.state = TypeNode::State::kDone;
                    const uint32_t depth = node.depth;
                    stack.pop_back();
                    if (!stack.empty() && !Extend(&nodes_[stack.back().node], depth + 1)) {
                        return true;
                    }
                    continue;
                }
                const uint32_t target_index = IndexOf(edges_[top.next_edge++]);
                if (target_index == kNoNode) {
                    // Declared forward and never defined as a type with edges: one step to no
                    // type.
                    if (!Extend(&node, 1)) {
                        return true;
                    }
                    continue;
                }
                TypeNode& target = nodes_[target_index];
                if (target.state == TypeNode::State::kOpen) {
                    return true;  // around a cycle, the conversion would go on until its limit
                }
                if (target.state == TypeNode::State::kDone) {
                    if (!Extend(&node, target.depth + 1)) {
                        return true;
                    }
                    continue;
                }
                // The target is as many steps from the root as there are types on the stack.
                if (stack.size() > static_cast<size_t>(kMaxTypeDepth)) {
                    return true;
                }
                target.state = TypeNode::State::kOpen;
                stack.push_back({target_index, target.first_edge});
            }
        }
        return false;
    }

  private:
    uint32_t IndexOf(uint32_t id) const {
        auto entry = node_of_id_.find(id);
        return entry != node_of_id_.end() ? entry->second : kNoNode;
    }

    /// Raises the depth of `node` to `depth`; false when that is past the limit.
    static bool Extend(TypeNode* node, uint32_t depth) {
        node->depth = std::max(node->depth, depth);
        return node->depth <= static_cast<uint32_t>(kMaxTypeDepth);
    }

    std::unordered_map<uint32_t, uint32_t> node_of_id_;
    std::vector<TypeNode> nodes_;
    std::vector<uint32_t> edges_;
};

}  // namespace

std::string TypesNestTooDeepText() {
    return "types nest deeper than " + std::to_string(kMaxTypeDepth) + " levels";
}

bool TypesNestTooDeep(const std::vector<uint32_t>& words) {
    if (words.size() < kHeaderWords || words.size() > UINT32_MAX) {
        return false;
    }
    bool swap = false;
    if (words[0] != spv::MagicNumber) {
        if (ByteSwapped(words[0]) != spv::MagicNumber) {
            return false;
        }
        swap = true;
    }
    auto word = [&words, swap](size_t at) { return swap ? ByteSwapped(words[at]) : words[at]; };
    TypeGraph graph;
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
        switch (opcode) {
            case spv::Op::OpTypeForwardPointer:
                if (operand_count >= 1) {
                    graph.ForwardDeclare(operand(0));
                }
                break;
            case spv::Op::OpTypeVector:
            case spv::Op::OpTypeArray:
            case spv::Op::OpTypeRuntimeArray:
                // The element; an array's length is no type.
                if (operand_count >= 2) {
                    graph.AddType(opcode, operand(0), 1, [&](size_t) { return operand(1); });
                }
                break;
            case spv::Op::OpTypeMatrix:
                if (operand_count >= 2) {
                    graph.AddMatrix(operand(0), operand(1));
                }
                break;
            case spv::Op::OpTypeStruct:
                if (operand_count >= 1) {
                    graph.AddType(opcode, operand(0), operand_count - 1,
                                  [&](size_t i) { return operand(1 + i); });
                }
                break;
            case spv::Op::OpTypePointer:
                // The pointee, after the storage class.
                if (operand_count >= 3) {
                    graph.AddType(opcode, operand(0), 1, [&](size_t) { return operand(2); });
                }
                break;
            default:
                // Scalars, images and samplers, function types and every other type: the
                // conversion follows none of their operands.
                break;
        }
        at += count;
    }
    return graph.TooDeep();
}

}  // namespace kest::spirv::reader
