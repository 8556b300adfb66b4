// TypeShapeRefusal: how deep a module's types nest, how large they and its values unfold and how
// many types its values spell out, from its words alone: no validator, no optimizer's module, no
// recursion.

// For spv::HasResultAndType, which tells the instructions that have a result type.
#define SPV_ENABLE_UTILITY_CODE

#include "kest/lang/spirv/reader/type_depth.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "kest/lang/core/unfolding_limits.h"
#include "spirv-tools/libspirv.hpp"
#include "spirv/unified1/spirv.hpp11"

namespace kest::spirv::reader {

namespace {

constexpr size_t kHeaderWords = 5;

/// The table of ids holds node indices, which are below 2^31 (a type takes two words at least),
/// and these: for an id that no type has defined; for one that OpTypeForwardPointer has declared
/// and no type has defined yet; and, with kSpelledAtEachUse, the index of the type of a
/// module-scope constant that the reader spells out at each of its uses. IndexOf gives kNoNode for
/// all of them.
constexpr uint32_t kNoNode = UINT32_MAX;
constexpr uint32_t kForwardDeclared = UINT32_MAX - 1;
constexpr uint32_t kSpelledAtEachUse = uint32_t{1} << 31;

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
    /// The types a WGSL declaration of a value of this type spells out, once it is done: the type
    /// itself and, unless it is a structure, which is named, what its targets spell out. No more
    /// than one more than the depth.
    uint32_t spelled;
    /// What the type unfolds to, once it is done; while it is walked, what it unfolds to along
    /// the edges walked so far. The walk stops as soon as one type or the module is past the
    /// budget's limit, so this stays below twice that.
    uint64_t unfolded;
    /// The values of this type, and the uses of the constants of this type that are spelled out
    /// at each use.
    uint32_t values;
    enum class State : uint8_t { kNew, kOpen, kDone } state;
};

/// What a target adds to the type that steps to it.
struct Step {
    uint32_t depth;
    uint64_t unfolded;
    uint32_t spelled;
};

/// What is wrong with a module's types.
enum class Fault : uint8_t { kNone, kTooDeep, kTooLarge };

/// The types of a module and the edges between them, as the type conversion follows them, and
/// the values of each type. Ids index a table as large as the header's bound: the caller refuses
/// type ids at or past it, which the validator refuses too.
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
                      .spelled = 0,
                      .unfolded = 0,
                      .values = 0,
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

    /// Counts a value of the type `type_id`, below the bound. The type is defined before the
    /// value in a valid module; an id that is no node yet is a type without edges, or none.
    void AddValue(uint32_t type_id) {
        if (const uint32_t index = IndexOf(type_id); index != kNoNode) {
            nodes_[index].values++;
        } else {
            values_without_edges_++;
        }
    }

    /// Records the constant `id` of the type `type_id`, both below the bound, as spelled out at
    /// each use.
    void AddSpelledAtEachUse(uint32_t id, uint32_t type_id) {
        if (const uint32_t index = IndexOf(type_id);
            index != kNoNode && node_of_id_[id] == kNoNode) {
            node_of_id_[id] = kSpelledAtEachUse | index;
        }
    }

    /// The number of types with edges.
    size_t NodeCount() const { return nodes_.size(); }

    /// The node of the type of the id `id`, below the bound, when it is a constant spelled out
    /// at each use; kNoNode otherwise.
    uint32_t SpelledAtEachUseNode(uint32_t id) const {
        const uint32_t entry = node_of_id_[id];
        return entry < kForwardDeclared && (entry & kSpelledAtEachUse) != 0
                   ? entry & ~kSpelledAtEachUse
                   : kNoNode;
    }

    /// Whether a path of edges from some type is longer than kMaxTypeDepth or comes back to a
    /// type on it, or the types unfold to more than `budget` holds, counted into it. A
    /// depth-first walk on an explicit stack, which never holds more than the depth limit's
    /// worth of types: a longer path is too deep already. Each type is walked once and then
    /// stands for what it unfolds to, so the walk is linear in the edges however much the types
    /// share.
    Fault Walk(core::UnfoldingBudget& budget) {
        const uint64_t limit = budget.Limit();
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
            Open(&nodes_[root]);
            stack.push_back({root, nodes_[root].first_edge});
            while (!stack.empty()) {
                Frame& top = stack.back();
                TypeNode& node = nodes_[top.node];
                if (top.next_edge == node.end_edge) {
                    node.state = TypeNode::State::kDone;
                    const Step step = StepTo(node);
                    if (!budget.Spend(node.unfolded)) {
                        return Fault::kTooLarge;
                    }
                    stack.pop_back();
                    if (!stack.empty()) {
                        if (const Fault fault = Extend(&nodes_[stack.back().node], step, limit);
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
                    if (const Fault fault = Extend(&node, {1, 1, 1}, limit);
                        fault != Fault::kNone) {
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
                    if (const Fault fault = Extend(&node, StepTo(target), limit);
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

    /// Counts into `spelled` what the values spell out and into `unfolded` what they unfold to,
    /// each to what its type does, with `uses` more values of each type (by node), once Walk has
    /// found every type within its limits; the budget passed first, if one is. The values of a deep
    /// type pass what they may spell out before what they may unfold to.
    core::UnfoldingBudget* SpendValues(core::UnfoldingBudget& spelled,
                                       core::UnfoldingBudget& unfolded,
                                       const std::vector<uint64_t>& uses) const {
        for (size_t i = 0; i < nodes_.size(); i++) {
            if (!spelled.Spend(core::MultiplyParts(nodes_[i].values + uses[i], nodes_[i].spelled,
                                                   spelled.Limit()))) {
                return &spelled;
            }
        }
        if (!spelled.Spend(values_without_edges_)) {
            return &spelled;
        }
        for (size_t i = 0; i < nodes_.size(); i++) {
            if (!unfolded.Spend(core::MultiplyParts(nodes_[i].values + uses[i], nodes_[i].unfolded,
                                                    unfolded.Limit()))) {
                return &unfolded;
            }
        }
        return unfolded.Spend(values_without_edges_) ? nullptr : &unfolded;
    }

    /// Whether `id`, below the bound, is an array, a runtime array or a matrix: a member of such a
    /// type is one whose stride the validator checks against its structure's decorations.
    bool IsStridedType(uint32_t id) const {
        const uint32_t index = IndexOf(id);
        if (index == kNoNode) {
            return false;
        }
        const spv::Op opcode = nodes_[index].opcode;
        return opcode == spv::Op::OpTypeArray || opcode == spv::Op::OpTypeRuntimeArray ||
               opcode == spv::Op::OpTypeMatrix;
    }

  private:
    uint32_t IndexOf(uint32_t id) const {
        const uint32_t index = node_of_id_[id];
        return index < kSpelledAtEachUse ? index : kNoNode;
    }

    /// Starts the walk of `node`: the type itself and its leaves, each one step away.
    static void Open(TypeNode* node) {
        node->state = TypeNode::State::kOpen;
        node->depth = node->leaves != 0 ? 1 : 0;
        node->unfolded = 1 + uint64_t{node->leaves};
        node->spelled = node->opcode == spv::Op::OpTypeStruct ? 1 : 1 + node->leaves;
    }

    /// What a step to `target`, done, adds: a structure is spelled out by its name.
    static Step StepTo(const TypeNode& target) {
        return {target.depth + 1, target.unfolded,
                target.opcode == spv::Op::OpTypeStruct ? 1 : target.spelled};
    }

    /// Adds to `node` a step to a target, neither past its limit; the fault when `node` then is
    /// past one.
    static Fault Extend(TypeNode* node, const Step& step, uint64_t limit) {
        node->depth = std::max(node->depth, step.depth);
        node->unfolded += step.unfolded;
        if (node->opcode != spv::Op::OpTypeStruct) {
            node->spelled += step.spelled;
        }
        if (node->depth > static_cast<uint32_t>(kMaxTypeDepth)) {
            return Fault::kTooDeep;
        }
        // A type past the limit puts the module past it.
        return node->unfolded > limit ? Fault::kTooLarge : Fault::kNone;
    }

    /// For each id below the bound, its node index, kNoNode, kForwardDeclared, or the node index
    /// of the type of a constant spelled out at each use with kSpelledAtEachUse.
    std::vector<uint32_t> node_of_id_;
    std::vector<TypeNode> nodes_;
    std::vector<uint32_t> edges_;
    /// The values whose type is no node, each of which unfolds to 1 and spells out 1.
    uint64_t values_without_edges_ = 0;
};

std::string IdPastTheBoundText(uint32_t id, uint32_t bound) {
    return "type id " + std::to_string(id) + " must be less than the ID bound " +
           std::to_string(bound);
}

/// Whether the reader spells out a module-scope constant of `opcode` at each use: a null value,
/// an undefined one and a composite that is zero become a zero value constructor, written where
/// they are used. Composites that are not zero are counted too, which costs a few types per use
/// of a vector constant.
bool SpelledAtEachUse(spv::Op opcode) {
    switch (opcode) {
        case spv::Op::OpConstantNull:
        case spv::Op::OpUndef:
        case spv::Op::OpConstantComposite:
        case spv::Op::OpSpecConstantComposite:
            return true;
        default:
            return false;
    }
}

/// Whether no operand of an instruction of `opcode` can use a value: the debug, annotation and
/// mode-setting instructions, the constants made of literals, and the branches, whose operands
/// are labels, a condition or a selector, and literals.
bool UsesNoValue(spv::Op opcode) {
    switch (opcode) {
        case spv::Op::OpSourceContinued:
        case spv::Op::OpSource:
        case spv::Op::OpSourceExtension:
        case spv::Op::OpName:
        case spv::Op::OpMemberName:
        case spv::Op::OpString:
        case spv::Op::OpLine:
        case spv::Op::OpNoLine:
        case spv::Op::OpModuleProcessed:
        case spv::Op::OpExtension:
        case spv::Op::OpExtInstImport:
        case spv::Op::OpMemoryModel:
        case spv::Op::OpEntryPoint:
        case spv::Op::OpExecutionMode:
        case spv::Op::OpExecutionModeId:
        case spv::Op::OpCapability:
        case spv::Op::OpDecorate:
        case spv::Op::OpMemberDecorate:
        case spv::Op::OpDecorationGroup:
        case spv::Op::OpGroupDecorate:
        case spv::Op::OpGroupMemberDecorate:
        case spv::Op::OpDecorateId:
        case spv::Op::OpDecorateString:
        case spv::Op::OpMemberDecorateString:
        case spv::Op::OpConstant:
        case spv::Op::OpSpecConstant:
        case spv::Op::OpLabel:
        case spv::Op::OpBranch:
        case spv::Op::OpBranchConditional:
        case spv::Op::OpSwitch:
        case spv::Op::OpSelectionMerge:
        case spv::Op::OpLoopMerge:
            return true;
        default:
            return false;
    }
}

/// Whether the pass over the words follows the operands of an instruction of `opcode` as the
/// type conversion does, rather than counting them as uses.
bool IsFollowedType(spv::Op opcode) {
    switch (opcode) {
        case spv::Op::OpTypeForwardPointer:
        case spv::Op::OpTypeVector:
        case spv::Op::OpTypeArray:
        case spv::Op::OpTypeRuntimeArray:
        case spv::Op::OpTypeMatrix:
        case spv::Op::OpTypeStruct:
        case spv::Op::OpTypePointer:
            return true;
        default:
            return false;
    }
}

/// Whether a parsed operand of `type` names a value: an id other than a result or a type.
bool IsValueOperand(spv_operand_type_t type) {
    switch (type) {
        case SPV_OPERAND_TYPE_ID:
        case SPV_OPERAND_TYPE_MEMORY_SEMANTICS_ID:
        case SPV_OPERAND_TYPE_SCOPE_ID:
            return true;
        default:
            return false;
    }
}

/// Whether the reader works out the path of a pointer of an instruction of `opcode` from its first
/// operand's: an access chain adds a step for each index, a copy none.
bool IsPathLink(spv::Op opcode) {
    return opcode == spv::Op::OpAccessChain || opcode == spv::Op::OpInBoundsAccessChain ||
           opcode == spv::Op::OpCopyObject;
}

/// The uses that the instructions of a module make of its constants spelled out at each use, and
/// the access steps that the uses of its pointers spell out.
class UseCounter {
  public:
    UseCounter(const TypeGraph& graph, uint32_t bound, const core::UnfoldingBudget& steps)
        : graph_(graph), bound_(bound), steps_(steps) {}

    /// Counts an instruction of `opcode` whose result is `result` (0 for none), and whose
    /// operands after its result are `operand_at(0)` to `operand_at(count - 1)`: each a use, of a
    /// constant or a pointer, when it is an id of them, but the base that a link extends. A
    /// link's path takes the steps of its base's and one for each index after it.
    template <typename OperandAt>
    void Count(spv::Op opcode, uint32_t result, size_t count, OperandAt operand_at) {
        const bool link = IsPathLink(opcode) && count >= 1;
        if (link && result < bound_) {
            const uint64_t added = opcode == spv::Op::OpCopyObject ? 0 : count - 1;
            // A path is no longer than the words of its links.
            const uint64_t path = std::min<uint64_t>(StepsOf(operand_at(0)) + added, UINT32_MAX);
            if (path != 0) {
                if (path_steps_.empty()) {
                    path_steps_.resize(bound_, 0);
                }
                path_steps_[result] = static_cast<uint32_t>(path);
            }
        }
        for (size_t i = 0; i < count; i++) {
            const uint32_t id = operand_at(i);
            if (id >= bound_) {
                continue;
            }
            if (const uint32_t node = graph_.SpelledAtEachUseNode(id); node != kNoNode) {
                if (node >= uses_.size()) {
                    uses_.resize(graph_.NodeCount(), 0);
                }
                uses_[node]++;
            }
            if (!(link && i == 0)) {
                steps_.Spend(StepsOf(id));
            }
        }
    }

    /// The uses of the constants of each type's node, for as many nodes as the graph has.
    const std::vector<uint64_t>& Uses() {
        uses_.resize(graph_.NodeCount(), 0);
        return uses_;
    }

    /// The access steps counted, as the budget of the module's words holds them.
    const core::UnfoldingBudget& Steps() const { return steps_; }

  private:
    uint64_t StepsOf(uint32_t id) const { return id < path_steps_.size() ? path_steps_[id] : 0; }

    const TypeGraph& graph_;
    uint32_t bound_;
    std::vector<uint64_t> uses_;
    core::UnfoldingBudget steps_;
    /// The steps of each pointer's path, by id; empty until a path has any.
    std::vector<uint32_t> path_steps_;
};

/// Counts into `counter` the instructions of `words` from the word `at` to the word `end`, as the
/// pass over the words reads them, taking every word of an operand after the result for an id:
/// more uses than the grammar makes, never fewer. Instructions of opcodes that UsesNoValue or
/// IsFollowedType names count nothing.
void CountWords(const std::vector<uint32_t>& words, size_t at, size_t end, UseCounter* counter) {
    const bool swap = words[0] != spv::MagicNumber;
    auto word = [&words, swap](size_t i) { return swap ? __builtin_bswap32(words[i]) : words[i]; };
    while (at < end) {
        const uint32_t first = word(at);
        const size_t count = first >> spv::WordCountShift;
        const auto opcode = static_cast<spv::Op>(first & spv::OpCodeMask);
        if (!UsesNoValue(opcode) && !IsFollowedType(opcode)) {
            bool has_result = false;
            bool has_result_type = false;
            spv::HasResultAndType(opcode, &has_result, &has_result_type);
            const size_t skip = has_result_type ? 2 : has_result ? 1 : 0;
            const uint32_t result = has_result && count > skip ? word(at + skip) : 0;
            if (count > skip + 1) {
                counter->Count(opcode, result, count - 1 - skip,
                               [&](size_t i) { return word(at + 1 + skip + i); });
            }
        }
        at += count;
    }
}

/// Counts into `counter` the instructions of `words` before the word `end` in the operands that
/// the grammar says are ids: a literal, such as an index of OpCompositeExtract, names no value
/// whatever its word. Where SPIRV-Tools' parser stops, on words that are no valid module, the
/// rest is counted as CountWords counts it.
void CountIdOperands(const std::vector<uint32_t>& words, size_t end, UseCounter* counter) {
    struct Parse {
        UseCounter* counter;
        /// The words of the header and the instructions parsed so far.
        size_t parsed;
        std::vector<uint32_t> ids;
    } parse{counter, kHeaderWords, {}};
    spvtools::Context context(SPV_ENV_VULKAN_1_1);
    spvBinaryParse(
        context.CContext(), &parse, words.data(), end, nullptr,
        [](void* user_data, const spv_parsed_instruction_t* instruction) {
            auto& parse = *static_cast<Parse*>(user_data);
            parse.parsed += instruction->num_words;
            const auto opcode = static_cast<spv::Op>(instruction->opcode);
            if (UsesNoValue(opcode) || IsFollowedType(opcode)) {
                return SPV_SUCCESS;
            }
            parse.ids.clear();
            for (uint16_t i = 0; i < instruction->num_operands; i++) {
                const spv_parsed_operand_t& operand = instruction->operands[i];
                if (IsValueOperand(operand.type) && operand.num_words == 1) {
                    parse.ids.push_back(instruction->words[operand.offset]);
                }
            }
            parse.counter->Count(opcode, instruction->result_id, parse.ids.size(),
                                 [&parse](size_t i) { return parse.ids[i]; });
            return SPV_SUCCESS;
        },
        nullptr);
    CountWords(words, parse.parsed, end, counter);
}

/// What the pass finds in a module's words.
struct Shape {
    /// The refusal of the header's bound or of an id past it; empty otherwise.
    std::string id_refusal;
    Fault fault = Fault::kNone;
    /// The budget the module passed, if it passed one.
    const core::UnfoldingBudget* passed = nullptr;
    /// Whether the types alone are within their budget, and their values put the module past it.
    bool by_values = false;
    /// What the types alone unfold to, held at one more than the budget's limit.
    uint64_t types_unfolded = 0;
};

/// The budgets of a module's passes.
struct Budgets {
    core::UnfoldingBudget unfolded;
    core::UnfoldingBudget spelled;
    core::UnfoldingBudget steps;
    core::UnfoldingBudget entry_points;
    core::UnfoldingBudget strided_members;
};

/// The pass over `words`, counting into `budgets` what their types and values unfold to, what
/// their values spell out, what the uses of their pointers spell out of their access paths, and
/// what the declarations of their entry points make, once for each entry point, and the pairs of
/// their structures' strided members and decorations. The uses are those of the grammar's ids
/// when `exact`; otherwise, where a budget holds even the words that may be ids, those.
Shape Measure(const std::vector<uint32_t>& words, Budgets& budgets, bool exact) {
    core::UnfoldingBudget& unfolded = budgets.unfolded;
    core::UnfoldingBudget& spelled = budgets.spelled;
    core::UnfoldingBudget& steps = budgets.steps;
    Shape shape;
    if (words.size() < kHeaderWords || words.size() > UINT32_MAX) {
        return shape;
    }
    bool swap = false;
    if (words[0] != spv::MagicNumber) {
        if (__builtin_bswap32(words[0]) != spv::MagicNumber) {
            return shape;
        }
        swap = true;
    }
    auto word = [&words, swap](size_t at) {
        return swap ? __builtin_bswap32(words[at]) : words[at];
    };
    const uint32_t bound = word(3);
    if (bound > kMaxIdBound) {
        // The validator's own verdict, before it reads an instruction, as the reader reports it.
        shape.id_refusal =
            "line:0: Invalid SPIR-V.  The id bound is larger than the max id bound " +
            std::to_string(kMaxIdBound) + ".";
        return shape;
    }
    TypeGraph graph(bound);
    // The module's entry points, and the words of their declarations.
    uint64_t entry_points = 0;
    uint64_t entry_point_words = 0;
    // For each structure, the decorations of it and its members (which come before the types),
    // and the pairs of those and its strided members.
    std::unordered_map<uint32_t, uint64_t> struct_decorations;
    uint64_t strided_member_decorations = 0;
    // The uses, counted from the words as they come: every word of an operand after the result
    // may be an id.
    UseCounter words_counter(graph, bound, steps);
    // Module-scope constants come before the first function.
    bool in_functions = false;
    // The instructions read end at the first that does not fit the words.
    size_t at = kHeaderWords;
    while (at < words.size()) {
        const uint32_t first = word(at);
        const size_t count = first >> spv::WordCountShift;
        if (count == 0 || count > words.size() - at) {
            break;
        }
        // The instruction's words after the opcode: operand 0 is the result id of a type, or the
        // result type of a value.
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
            case spv::Op::OpEntryPoint:
                entry_points++;
                entry_point_words += count;
                break;
            case spv::Op::OpDecorate:
            case spv::Op::OpMemberDecorate:
                if (operand_count >= 1) {
                    struct_decorations[operand(0)]++;
                }
                break;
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
                    if (auto decorated = struct_decorations.find(operand(0));
                        decorated != struct_decorations.end()) {
                        uint64_t strided = 0;
                        for (size_t i = 1; i < operand_count; i++) {
                            strided += graph.IsStridedType(operand(i)) ? 1 : 0;
                        }
                        strided_member_decorations += strided * decorated->second;
                    }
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
            default: {
                // Scalars, images and samplers, function types and every other type: the
                // conversion follows none of their operands. Every value is written with its
                // type: the validator walks it unfolded for many of them, and the reader spells it
                // out in WGSL for many more, where a constant that is spelled out at each use
                // counts once more for each. Ids past the bound are left to the validator, which
                // refuses them.
                in_functions = in_functions || opcode == spv::Op::OpFunction;
                bool has_result = false;
                bool has_result_type = false;
                spv::HasResultAndType(opcode, &has_result, &has_result_type);
                if (has_result_type && operand_count >= 1 && operand(0) < bound) {
                    graph.AddValue(operand(0));
                    if (!in_functions && SpelledAtEachUse(opcode) && operand_count >= 2 &&
                        operand(1) < bound) {
                        graph.AddSpelledAtEachUse(operand(1), operand(0));
                    }
                }
                if (!UsesNoValue(opcode)) {
                    const size_t skip = has_result_type ? 2 : has_result ? 1 : 0;
                    if (operand_count > skip) {
                        words_counter.Count(
                            opcode, has_result ? operand(skip - 1) : 0, operand_count - skip,
                            [&operand, skip](size_t i) { return operand(skip + i); });
                    }
                }
                break;
            }
        }
        if (refused_id) {
            shape.id_refusal = IdPastTheBoundText(*refused_id, bound);
            return shape;
        }
        at += count;
    }
    shape.fault = graph.Walk(unfolded);
    // A type found past the limit on its own passes it before the module's sum does.
    shape.types_unfolded =
        shape.fault == Fault::kTooLarge ? unfolded.Limit() + 1 : unfolded.Spent();
    if (shape.fault == Fault::kTooLarge) {
        shape.passed = &unfolded;
    } else if (shape.fault == Fault::kNone) {
        // The uses matter only once the types are within their limits. Counted from the words,
        // they are at least those of the grammar's ids; only when those pass a budget, or when
        // the exact count is asked for, are the grammar's counted, at the cost of a parse.
        bool counted = false;
        if (!exact) {
            core::UnfoldingBudget spelled_trial = spelled;
            core::UnfoldingBudget unfolded_trial = unfolded;
            if (graph.SpendValues(spelled_trial, unfolded_trial, words_counter.Uses()) == nullptr &&
                !words_counter.Steps().Passed()) {
                spelled = spelled_trial;
                unfolded = unfolded_trial;
                steps = words_counter.Steps();
                counted = true;
            }
        }
        if (!counted) {
            UseCounter ids_counter(graph, bound, steps);
            CountIdOperands(words, at, &ids_counter);
            shape.passed = graph.SpendValues(spelled, unfolded, ids_counter.Uses());
            steps = ids_counter.Steps();
        }
        shape.by_values = shape.passed != nullptr;
        if (shape.passed == nullptr && steps.Passed()) {
            shape.passed = &steps;
        }
        // The validator checks each entry point's name against those of the entry points
        // before it, and each entry point of a function against the declarations of all of
        // them.
        budgets.entry_points.Spend(
            core::MultiplyParts(entry_points, entry_point_words, budgets.entry_points.Limit()));
        if (shape.passed == nullptr && budgets.entry_points.Passed()) {
            shape.passed = &budgets.entry_points;
        }
        // And it looks for each strided member's stride among all of its structure's decorations.
        budgets.strided_members.Spend(strided_member_decorations);
        if (shape.passed == nullptr && budgets.strided_members.Passed()) {
            shape.passed = &budgets.strided_members;
        }
        if (shape.passed != nullptr) {
            shape.fault = Fault::kTooLarge;
        }
    }
    return shape;
}

/// The budgets of a module of `word_count` words.
Budgets BudgetsFor(size_t word_count) {
    return {
        core::UnfoldingBudget(kMaxUnfoldedTypes, kUnfoldedTypesPerWord, word_count, "SPIR-V word"),
        core::UnfoldingBudget(kMaxSpelledTypes, kSpelledTypesPerWord, word_count, "SPIR-V word"),
        core::UnfoldingBudget(kMaxAccessSteps, kAccessStepsPerWord, word_count, "SPIR-V word"),
        core::UnfoldingBudget(kMaxEntryPointWords, kEntryPointWordsPerWord, word_count,
                              "SPIR-V word"),
        core::UnfoldingBudget(kMaxStridedMemberDecorations, kStridedMemberDecorationsPerWord,
                              word_count, "SPIR-V word"),
    };
}

}  // namespace

std::string TypesNestTooDeepText() {
    return "types nest deeper than " + std::to_string(kMaxTypeDepth) + " levels";
}

std::string TypesUnfoldTooLargeText() {
    return "types unfold to more than " + std::to_string(kMaxUnfoldedTypes) + " types";
}

TypeShapeSize MeasureTypeShape(const std::vector<uint32_t>& words) {
    Budgets budgets = BudgetsFor(words.size());
    Measure(words, budgets, true);
    return {budgets.unfolded.Spent(), budgets.spelled.Spent(), budgets.steps.Spent(),
            budgets.entry_points.Spent(), budgets.strided_members.Spent()};
}

std::string TypeShapeRefusal(const std::vector<uint32_t>& words) {
    Budgets budgets = BudgetsFor(words.size());
    const core::UnfoldingBudget& unfolded = budgets.unfolded;
    const core::UnfoldingBudget& spelled = budgets.spelled;
    const core::UnfoldingBudget& steps = budgets.steps;
    const Shape shape = Measure(words, budgets, false);
    if (!shape.id_refusal.empty()) {
        return shape.id_refusal;
    }
    switch (shape.fault) {
        case Fault::kTooDeep:
            return TypesNestTooDeepText();
        case Fault::kTooLarge:
            if (shape.passed == &spelled) {
                return "values spell out more than " + std::to_string(spelled.Limit()) + " types" +
                       spelled.Scope(0);
            }
            if (shape.passed == &steps) {
                return "pointers spell out more than " + std::to_string(steps.Limit()) +
                       " access steps at their uses" + steps.Scope(0);
            }
            if (shape.passed == &budgets.strided_members) {
                return "structures' array and matrix members make more than " +
                       std::to_string(budgets.strided_members.Limit()) +
                       " pairs with their structures' decorations" +
                       budgets.strided_members.Scope(0);
            }
            if (shape.passed == &budgets.entry_points) {
                return "entry points make more than " +
                       std::to_string(budgets.entry_points.Limit()) +
                       " words of their declarations, counted once for each entry point" +
                       budgets.entry_points.Scope(0);
            }
            // A small module whose types alone pass the floor reads as it always has.
            return "types unfold to more than " + std::to_string(unfolded.Limit()) + " types" +
                   (shape.by_values ? " with the type of each value" : "") +
                   unfolded.Scope(shape.types_unfolded);
        case Fault::kNone:
            break;
    }
    return {};
}

}  // namespace kest::spirv::reader
