// FunctionEmitter's structured order, its tree of constructs, and the class of every edge and
// the clauses of every if-selection over it.

#include "kest/lang/spirv/reader/ast_parser/function.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kest/lang/spirv/reader/ast_parser/function_records.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/continue_statement.h"
#include "source/opt/basic_block.h"
#include "source/opt/instruction.h"

namespace kest::spirv::reader::ast_parser {

// --- Structured order and constructs -------------------------------------------------------------

void FunctionEmitter::OrderBlocks() {
    // A depth-first walk that lists a block after everything it leads to, merge blocks and
    // continue targets first; its reverse puts headers before their constructs, a loop's body
    // before its continue construct, and every construct before its merge. The walk keeps its
    // own stack, so a long chain of blocks cannot exhaust the call stack.
    struct Visit {
        // A block is on the stack from the moment it is entered until its last successor has been
        // tried, so the stack at any time is the path from the entry block to the block being
        // walked.
        uint32_t id = 0;
        kest::Vector<uint32_t, 8> successors;
        size_t next = 0;
    };
    std::vector<Visit> stack;
    std::vector<uint32_t> post_order;
    post_order.reserve(blocks_.size());
    std::vector<bool> entered(blocks_.size(), false);
    // Ids of zero, ids with no record and blocks already entered are dropped without an error. A
    // branch to a block that has no record thus passes here, and ClassifyCFGEdges reports it later
    // as a successor with no place in the order.
    auto enter = [&](uint32_t id) {
        auto it = block_index_.find(id);
        if (id == 0 || it == block_index_.end() || entered[it->second]) {
            return;
        }
        // The mark is set on entering, not on finishing. A back edge leads to a block that is
        // still on the stack, and the mark is what stops the walk from going round the loop
        // forever.
        entered[it->second] = true;
        const BlockInfo& info = blocks_[it->second];
        Visit visit;
        visit.id = id;
        // What is walked first finishes first and so ends up last in the reversed order. For
        // header 10 with merge 40, true target 20 and false target 30 that all meet only at 40,
        // the list is 40, 30, 20; blocks finish as 40, 30, 20, 10, and the order becomes 10, 20,
        // 30, 40.
        if (info.merge_inst != nullptr) {
            visit.successors.Push(info.merge);
            if (info.is_loop_header) {
                visit.successors.Push(info.continue_target);
            }
        }
        const Instruction* term = info.block->terminator();
        const kest::Vector<uint32_t, 4> targets = SuccessorsOf(*term);
        // A conditional branch's false target is walked first, so that the true one comes
        // first in the order.
        if (term->opcode() == spv::Op::OpBranchConditional) {
            visit.successors.Push(targets[1]);
            visit.successors.Push(targets[0]);
        } else {
            for (uint32_t target : targets) {
                visit.successors.Push(target);
            }
        }
        stack.push_back(std::move(visit));
    };
    enter(blocks_.front().id);
    while (!stack.empty()) {
        Visit& top = stack.back();
        if (top.next < top.successors.Length()) {
            // The index is advanced and the id copied before the call, because enter may push onto
            // the stack and move its elements. After the call the reference to the top may dangle,
            // so the loop starts over and fetches it again.
            enter(top.successors[top.next++]);
            continue;
        }
        post_order.push_back(top.id);
        stack.pop_back();
    }
    block_order_.assign(post_order.rbegin(), post_order.rend());
    // Only blocks that the walk reached get a position here. The loop below recognises the headers
    // left out by their kInvalidPosition, and later checks use the same test to refuse unreachable
    // targets.
    for (uint32_t pos = 0; pos < block_order_.size(); pos++) {
        Block(block_order_[pos])->order_pos = pos;
    }
    // A header that is never reached opens no construct: the blocks it names are plain ones.
    for (BlockInfo& block : blocks_) {
        const BlockInfo* merge_header = Block(block.merge_header);
        if (merge_header != nullptr && merge_header->order_pos == kInvalidPosition) {
            block.merge_header = 0;
        }
        const BlockInfo* continue_header = Block(block.continue_header);
        if (continue_header != nullptr && continue_header->order_pos == kInvalidPosition) {
            block.continue_header = 0;
        }
    }
}

// Works on positions alone, so OrderBlocks must have run. For each header in the order it demands
// header < merge, and for a loop header also header <= continue target < merge.
// LabelControlFlowConstructs builds its position ranges on this order: a merge placed before its
// header would never be met again to close the construct.
bool FunctionEmitter::CheckHeaderOrder() {
    for (uint32_t id : block_order_) {
        const BlockInfo& header = *Block(id);
        if (header.merge == 0) {
            continue;
        }
        const BlockInfo* merge = Block(header.merge);
        const uint32_t merge_pos = merge ? merge->order_pos : kInvalidPosition;
        if (merge_pos <= header.order_pos) {
            return Fail() << "Header " << id << " does not strictly dominate its merge block "
                          << header.merge,
                   false;
        }
        if (header.continue_target != 0) {
            const BlockInfo* target = Block(header.continue_target);
            const uint32_t continue_pos = target ? target->order_pos : kInvalidPosition;
            // Equality is accepted here, unlike for the merge block: a loop made of a single block
            // is its own continue target.
            if (continue_pos < header.order_pos) {
                return Fail() << "Loop header " << id << " does not dominate its continue target "
                              << header.continue_target,
                       false;
            }
            if (merge_pos <= continue_pos) {
                return Fail() << "Merge block " << header.merge << " for loop headed at block "
                              << id
                              << " appears at or before the loop's continue construct headed by "
                                 "block "
                              << header.continue_target,
                       false;
            }
        }
    }
    return true;
}

// Sweeps the structured order once with a stack of open constructs. A block first closes the
// constructs that end at it, then opens those it heads, and then takes the innermost open one as
// its own. With order 5, 10, 20, 30, 40 and loop header 10 (continue target 30, merge 40), the
// function covers positions 0 to 5, the loop 1 to 3 and the continue construct 3 to 4, each end
// being exclusive.
bool FunctionEmitter::LabelControlFlowConstructs() {
    constructs_.clear();
    if (block_order_.empty()) {
        return Fail() << "internal error: no blocks to label with constructs", false;
    }
    kest::Vector<const Construct*, 4> open;
    auto position_of = [this](uint32_t id) {
        // Id 0 stands for the end of the function, one past the last position. With five blocks
        // that is 5, so a construct that ends there reaches over the whole order.
        if (id == 0) {
            return static_cast<uint32_t>(block_order_.size());
        }
        const BlockInfo* block = Block(id);
        return block ? block->order_pos : kInvalidPosition;
    };
    auto push = [&](int32_t depth, Construct::Kind kind, uint32_t begin,
                    uint32_t end) -> const Construct* {
        const uint32_t end_pos = position_of(end);
        const Construct* parent = open.IsEmpty() ? nullptr : open.Back();
        uint32_t scope_limit_pos = end_pos;
        if (kind == Construct::Kind::kLoop) {
            // A loop's names stay visible in its continue construct, which is its sibling.
            if (parent == nullptr || parent->kind != Construct::Kind::kContinue) {
                Fail() << "internal error: a loop construct without its continue construct";
                return nullptr;
            }
            // The continue construct was pushed just before its loop and is therefore the top of
            // the stack. The loop takes over that construct's end as its scope limit and that
            // construct's parent as its own, which makes the two siblings in the tree although
            // they lie on top of each other in the stack.
            scope_limit_pos = parent->end_pos;
            parent = parent->parent;
        }
        // Each construct is held by its own unique_ptr, so the raw pointers in the stack, in the
        // parent links and in the block records stay valid when the vector grows.
        constructs_.push_back(std::make_unique<Construct>(
            parent, depth, kind, begin, end, position_of(begin), end_pos, scope_limit_pos));
        open.Push(constructs_.back().get());
        return open.Back();
    };
    // The function construct is pushed first, so it is the front of constructs_, which
    // ScopeSpanning falls back on. Its end id is 0, and since id 0 is refused in the loop below,
    // no block closes it.
    push(0, Construct::Kind::kFunction, block_order_.front(), 0);
    for (uint32_t id : block_order_) {
        BlockInfo* block = Block(id);
        if (id == 0 || block == nullptr) {
            return Fail() << "internal error: a block of the structured order has no record", false;
        }
        // Several constructs can end at one block. When a loop header also opens a selection, both
        // that selection and the loop end at the continue target, and both must be closed before
        // the target is labelled.
        while (!open.IsEmpty() && open.Back()->end_id == id) {
            open.Pop();
        }
        if (open.IsEmpty()) {
            return Fail() << "internal error: too many merge blocks before block " << id, false;
        }
        if (block->merge != 0) {
            const int32_t depth = open.Back()->depth + 1;
            // Every construct nests its statements at least one level deeper than its parent's,
            // so deeper constructs would be refused by the walk anyway; refusing them here keeps
            // the walks over the construct tree short.
            if (depth >= static_cast<int32_t>(kMaxConstructDepth)) {
                return Fail() << "control flow nests deeper than " << kMaxConstructDepth
                              << " levels",
                       false;
            }
            const uint32_t merge = block->merge;
            if (block->is_loop_header) {
                const uint32_t target = block->continue_target;
                // The continue construct goes under the loop although it comes later in the order.
                // Once the sweep reaches the continue target the loop is popped, and the continue
                // construct is then on top, ready to own the blocks up to the merge.
                push(depth, Construct::Kind::kContinue, target, merge);
                // In a single-block loop the header is its own continue target. It then gets a
                // continue construct and no loop construct, as the loop's range would be empty.
                if (target != id) {
                    const Construct* loop = push(depth, Construct::Kind::kLoop, id, target);
                    if (loop == nullptr) {
                        return false;
                    }
                    // A header that branches to two blocks of the loop opens a selection too.
                    const Instruction* term = block->block->terminator();
                    if (term->opcode() == spv::Op::OpBranchConditional) {
                        const uint32_t true_pos = position_of(term->GetSingleWordInOperand(1));
                        const uint32_t false_pos = position_of(term->GetSingleWordInOperand(2));
                        // Both targets must be distinct and lie before the continue target. A
                        // header that branches to its loop's merge or straight to its continue
                        // target only breaks or continues on one side, so it opens no selection.
                        // The selection ends at the continue target, since the header's merge
                        // block belongs to the loop.
                        if (true_pos != false_pos && loop->Contains(true_pos) &&
                            loop->Contains(false_pos)) {
                            push(depth + 1, Construct::Kind::kIfSelection, id, target);
                        }
                    }
                }
            } else if (block->block->terminator()->opcode() == spv::Op::OpBranchConditional) {
                push(depth, Construct::Kind::kIfSelection, id, merge);
            } else {
                push(depth, Construct::Kind::kSwitchSelection, id, merge);
            }
        }
        // Because this comes after the pushes, a header belongs to the innermost construct it
        // opens, not to the one around it, while a merge block belongs to the surrounding
        // construct. ClassifyCFGEdges relies on this when it tells a switch header from a loop
        // header by the kind of its construct.
        block->construct = open.Back();
    }
    // Only the function construct may be left. More than that means that the end block of some
    // construct was not met after its header.
    if (open.Length() != 1) {
        return Fail() << "internal error: unbalanced structured constructs when labeling "
                         "structured constructs: ended with "
                      << open.Length() - 1 << " unterminated constructs",
               false;
    }
    if (open.Back()->kind != Construct::Kind::kFunction || open.Back()->depth != 0) {
        return Fail() << "internal error: outermost construct is not a function?!", false;
    }
    return true;
}

// Records on each target block of a switch which switch it belongs to, as default, as case, or as
// both, and the selector values that lead there. It needs the constructs and their positions, and
// must run before ClassifyCFGEdges, which finds fallthrough from these marks.
bool FunctionEmitter::MarkSwitchCases() {
    if (!Succeeded()) {
        return false;
    }
    for (const auto& owned : constructs_) {
        const Construct* construct = owned.get();
        if (construct->kind != Construct::Kind::kSwitchSelection) {
            continue;
        }
        const uint32_t header = construct->begin_id;
        const Instruction* term = Block(header)->block->terminator();
        // In-operand 0 of OpSwitch is the selector and 1 the default target; after them come pairs
        // of a literal and its target.
        if (term->opcode() != spv::Op::OpSwitch || term->NumInOperands() < 2) {
            continue;
        }
        // A target lies after the header and no later than the merge; the messages name a
        // default target and a case target differently.
        auto target_in_place = [&](uint32_t target, const char* back_edge_name,
                                   const char* escape_name) {
            const uint32_t pos = Block(target)->order_pos;
            // A target must come strictly after the header but may be the merge itself. With the
            // header at position 1 and the merge at 5, positions 2 to 5 are accepted, 1 counts as
            // a back edge and 6 as an escape.
            if (construct->begin_pos >= pos) {
                return Fail() << "Switch branch from block " << header << " to " << back_edge_name
                              << " " << target << " can't be a back-edge",
                       false;
            }
            if (construct->end_pos < pos) {
                return Fail() << "Switch branch from block " << header << " to " << escape_name
                              << " " << target << " escapes the selection construct",
                       false;
            }
            return true;
        };
        const uint32_t default_id = term->GetSingleWordInOperand(1);
        BlockInfo* default_block = Block(default_id);
        if (default_block == nullptr) {
            return Fail() << "internal error: switch default target " << default_id
                          << " is not a block of the function",
                   false;
        }
        if (!target_in_place(default_id, "default target block", "default block")) {
            return false;
        }
        // A block has room for one switch as its default and one as its case, so a second switch
        // that names the same block in the same role is refused, not allowed to overwrite the
        // first.
        if (default_block->default_of_switch != nullptr) {
            return Fail() << "Block " << default_id
                          << " is declared as the default target for two OpSwitch "
                             "instructions, at blocks "
                          << default_block->default_of_switch->begin_id << " and " << header,
                   false;
        }
        // Being the merge block of this very switch is fine: the default then has no body of its
        // own. As the merge of some other header, the block would be reached both from the switch
        // and from that header's construct.
        if (default_block->merge_header != 0 && default_block->merge_header != header) {
            return Fail() << "Block " << default_id
                          << " is the default block for switch-selection header " << header
                          << " and also the merge block for " << default_block->merge_header
                          << " (violates dominance rule)",
                   false;
        }
        default_block->default_of_switch = construct;
        default_block->default_equals_merge = default_block->order_pos == construct->end_pos;

        // The selector values of each distinct case target, in the order the targets first
        // appear.
        std::vector<uint32_t> targets;
        std::unordered_map<uint32_t, std::vector<uint64_t>> values_of;
        std::unordered_set<uint64_t> seen;
        for (uint32_t k = 2; k + 1 < term->NumInOperands(); k += 2) {
            const auto& literal = term->GetInOperand(k);
            // A literal wider than 32 bits is stored in two words, low-order word first. The words
            // 1 and 2 give 1 + 2 * 4294967296 = 8589934593. Duplicates are found on this combined
            // bit pattern, with no regard to sign.
            uint64_t value = literal.words.empty() ? 0 : literal.words[0];
            if (literal.words.size() > 1) {
                value |= uint64_t{literal.words[1]} << 32;
            }
            if (!seen.insert(value).second) {
                return Fail() << "Duplicate case value " << value << " in OpSwitch in block "
                              << header,
                       false;
            }
            const uint32_t target = term->GetSingleWordInOperand(k + 1);
            // The map gathers the values of each target and the vector keeps the order of first
            // appearance, which an unordered map would lose. The cases 1 to block 20, 2 to block
            // 30 and 3 to block 20 give targets 20, 30, with values 1 and 3 for block 20 and value
            // 2 for block 30.
            auto [entry, is_new] = values_of.try_emplace(target);
            if (is_new) {
                targets.push_back(target);
            }
            entry->second.push_back(value);
        }
        for (uint32_t target : targets) {
            BlockInfo* case_block = Block(target);
            if (case_block == nullptr) {
                return Fail() << "internal error: switch case target " << target
                              << " is not a block of the function",
                       false;
            }
            // The list can be moved out of the map because each distinct target stands in the
            // vector once.
            case_block->case_literals = std::move(values_of[target]);
            if (!target_in_place(target, "case target block", "case target block")) {
                return false;
            }
            if (case_block->merge_header != 0 && case_block->merge_header != header) {
                return Fail() << "Block " << target
                              << " is a case block for switch-selection header " << header
                              << " and also the merge block for " << case_block->merge_header
                              << " (violates dominance rule)",
                       false;
            }
            if (case_block->case_of_switch != nullptr) {
                return Fail() << "Block " << target
                              << " is declared as the switch case target for two OpSwitch "
                                 "instructions, at blocks "
                              << case_block->case_of_switch->begin_id << " and " << header,
                       false;
            }
            case_block->case_of_switch = construct;
        }
    }
    return true;
}

// Finds the header whose merge block a break out of this construct would go to. It gives null for
// null, for a function and for an if-selection, so callers can pass a construct pointer without
// testing it first.
const FunctionEmitter::BlockInfo* FunctionEmitter::BreakableHeader(const Construct* construct) {
    if (construct == nullptr) {
        return nullptr;
    }
    switch (construct->kind) {
        case Construct::Kind::kLoop:
        case Construct::Kind::kSwitchSelection:
            return Block(construct->begin_id);
        // A continue construct begins at the continue target, not at the loop header, and it is
        // the header that names the merge. The way there is the target's continue_header.
        case Construct::Kind::kContinue: {
            const BlockInfo* target = Block(construct->begin_id);
            return target ? Block(target->continue_header) : nullptr;
        }
        default:
            return nullptr;
    }
}

const Construct* FunctionEmitter::LoopOfContinue(const Construct* construct) {
    if (construct == nullptr || construct->kind != Construct::Kind::kContinue) {
        return nullptr;
    }
    const BlockInfo* header = BreakableHeader(construct);
    // In a single-block loop the header is the continue target, and LabelControlFlowConstructs
    // made no loop construct for it, so there is nothing to return.
    if (header == nullptr || header->id == construct->begin_id) {
        return nullptr;
    }
    // The walk starts at the header's own construct, which may be the selection that the header
    // opens inside its loop; the loop is then found one step up.
    for (const Construct* c = header->construct; c != nullptr; c = c->parent) {
        if (c->kind == Construct::Kind::kLoop) {
            return c;
        }
    }
    return nullptr;
}

// Finds the construct whose scope holds both positions, starting from the innermost one at the
// first position and widening until the last fits. For a loop at positions 1 to 3 with its
// continue construct at 3 to 4, positions 2 and 3 give the loop, since its scope reaches to 4,
// while 2 and 4 need an enclosing construct.
const Construct* FunctionEmitter::ScopeSpanning(uint32_t first, uint32_t last) {
    const Construct* construct = nullptr;
    if (first < block_order_.size()) {
        construct = Block(block_order_[first])->construct;
    }
    // Each step goes to a construct that ends later, so the walk is bounded by their number.
    for (size_t steps = 0; construct != nullptr && !construct->ScopeContains(last); steps++) {
        if (steps > constructs_.size()) {
            construct = nullptr;
            break;
        }
        // A continue construct's names are those of its loop.
        const Construct* loop = LoopOfContinue(construct);
        construct = loop != nullptr ? loop : construct->parent;
    }
    if (construct == nullptr) {
        KEST_ICE << "no construct spans the positions " << first << " and " << last;
        // The function's names are visible everywhere.
        construct = constructs_.front().get();
    }
    return construct;
}

// --- Edges and if-selection clauses --------------------------------------------------------------

namespace {

/// The distinct successors of `block`, in the order its terminator names them.
kest::Vector<uint32_t, 4> DistinctSuccessors(const spvtools::opt::BasicBlock& block) {
    const Instruction* term = block.terminator();
    if (term == nullptr) {
        return {};
    }
    kest::Vector<uint32_t, 4> successors = SuccessorsOf(*term);
    if (term->opcode() != spv::Op::OpSwitch) {
        // Without this, a conditional branch with both targets equal would count as two exits in
        // ClassifyCFGEdges and look like diverging control flow.
        if (successors.Length() == 2 && successors[0] == successors[1]) {
            successors.Pop();
        }
        return successors;
    }
    // A switch may name a great many targets, each several times.
    kest::Vector<uint32_t, 4> distinct;
    std::unordered_set<uint32_t> seen;
    for (uint32_t id : successors) {
        if (seen.insert(id).second) {
            distinct.Push(id);
        }
    }
    return distinct;
}

}  // namespace

// Gives each distinct successor edge one class, and the order of the tests decides which: back
// edge, then break, then continue, then if-exit, and forward or fallthrough for the rest. An edge
// that fits two classes takes the earlier one. The pass needs positions, constructs and switch
// marks, and MarkIfClauses reads its result.
bool FunctionEmitter::ClassifyCFGEdges() {
    if (!Succeeded()) {
        return false;
    }
    for (uint32_t source_id : block_order_) {
        BlockInfo* source = Block(source_id);
        if (source_id == 0 || source == nullptr || source->construct == nullptr) {
            return Fail() << "internal error: block " << source_id
                          << " of the structured order has no record",
                   false;
        }
        const uint32_t s = source->order_pos;
        const Construct* construct = source->construct;
        const kest::Vector<uint32_t, 4> successors = DistinctSuccessors(*source->block);
        // A block without successors ends the function or the invocation, or is unreachable.
        // Inside a continue construct that is refused, even from a construct nested in it, because
        // control there has to get to the back edge.
        if (successors.IsEmpty() && construct->nearest_continue != nullptr) {
            return Fail() << "Invalid function exit at block " << source_id
                          << " from continue construct starting at "
                          << construct->nearest_continue->begin_id,
                   false;
        }
        uint32_t back_edges = 0;
        kest::Vector<uint32_t, 4> normal_exits;
        kest::Vector<uint32_t, 4> if_exits;
        for (uint32_t dest_id : successors) {
            const BlockInfo* dest = Block(dest_id);
            if (dest == nullptr || dest->order_pos == kInvalidPosition) {
                return Fail() << "internal error: successor " << dest_id << " of block "
                              << source_id << " has no place in the structured order",
                       false;
            }
            const uint32_t d = dest->order_pos;
            const Construct* continue_construct = construct->nearest_continue;
            auto not_last_in_continue = [&](const Construct* k) {
                return Fail() << "Invalid exit (" << source_id << "->" << dest_id
                              << ") from continue construct: " << source_id
                              << " is not the last block in the continue construct starting at "
                              << k->begin_id << " (violates post-dominance rule)",
                       false;
            };
            // Equality counts as a back edge too: a single-block loop branches from its block to
            // itself.
            if (s >= d) {
                source->edge_classes.Push({dest_id, EdgeClass::kBackEdge});
                if (continue_construct == nullptr) {
                    return Fail() << "Invalid backedge (" << source_id << "->" << dest_id
                                  << "): " << source_id << " is not in a continue construct",
                           false;
                }
                // The back edge has to leave from the last position. With a continue construct at
                // positions 3 to 5, the end being exclusive, only the block at position 4 may
                // branch back, as 4 + 1 = 5.
                if (s + 1 != continue_construct->end_pos) {
                    return not_last_in_continue(continue_construct);
                }
                const BlockInfo* target = Block(continue_construct->begin_id);
                const uint32_t header = target != nullptr ? target->continue_header : 0;
                if (header != dest_id) {
                    return Fail() << "Invalid backedge (" << source_id << "->" << dest_id
                                  << "): does not branch to the corresponding loop header, "
                                     "expected "
                                  << header,
                           false;
                }
                back_edges++;
                continue;
            }
            // A forward edge out of the continue construct is held to the same rule. The last
            // block may thus choose between the loop header and the merge block, but no earlier
            // block may leave.
            if (continue_construct != nullptr && continue_construct->Contains(s) &&
                !continue_construct->Contains(d) && s + 1 != continue_construct->end_pos) {
                return not_last_in_continue(continue_construct);
            }
            // Only the innermost loop, switch or continue construct is asked, as a break in WGSL
            // leaves just that one. A branch to the merge of a loop further out does not match
            // here and goes on to the tests below, down to CheckForwardEdge, which refuses targets
            // beyond the construct's end.
            if (const BlockInfo* breakable = BreakableHeader(construct->nearest_breakable);
                breakable != nullptr && dest_id == breakable->merge) {
                const bool is_switch =
                    breakable->construct != nullptr &&
                    breakable->construct->kind == Construct::Kind::kSwitchSelection;
                source->edge_classes.Push(
                    {dest_id, is_switch ? EdgeClass::kSwitchExit : EdgeClass::kLoopExit});
                continue;
            }
            // This looks at the nearest loop, not the nearest breakable construct, so a block in a
            // switch inside a loop can still continue that loop.
            if (const BlockInfo* loop = BreakableHeader(construct->nearest_loop);
                loop != nullptr && dest_id == loop->continue_target) {
                source->edge_classes.Push({dest_id, EdgeClass::kContinueEdge});
                continue;
            }
            const BlockInfo* first = Block(construct->begin_id);
            if (first != nullptr && first->merge != 0 && dest_id == first->merge) {
                source->edge_classes.Push({dest_id, EdgeClass::kIfExit});
                if_exits.Push(dest_id);
                continue;
            }
            EdgeClass edge_class = EdgeClass::kForwardEdge;
            // An edge into a case or default block from anywhere but the header of its switch is a
            // fallthrough. A branch to a default target that is also the merge was already taken
            // as a switch exit above when it came from inside that switch.
            const Construct* entered_switch =
                dest->case_of_switch != nullptr ? dest->case_of_switch : dest->default_of_switch;
            if (entered_switch != nullptr && entered_switch->begin_id != source_id) {
                edge_class = EdgeClass::kFallthrough;
            }
            source->edge_classes.Push({dest_id, edge_class});
            normal_exits.Push(dest_id);
            if (!CheckForwardEdge(*source, *dest, edge_class)) {
                return false;
            }
        }
        if (back_edges > 1) {
            return Fail() << "Block " << source_id << " has too many backedges: " << back_edges,
                   false;
        }
        // Breaks, continues, if-exits and back edges do not count as diverging. A conditional
        // branch with one loop exit and one forward edge has a single normal exit and needs no
        // merge instruction; two forward edges do need one.
        if (normal_exits.Length() > 1 && source->merge == 0) {
            return Fail() << "Control flow diverges at block " << source_id << " (to "
                          << normal_exits[0] << ", " << normal_exits[1]
                          << ") but it is not a structured header (it has no merge instruction)",
                   false;
        }
        // One forward edge and one if-exit give 1 + 1 = 2, so the block decides whether to skip
        // what is left of the selection.
        if (normal_exits.Length() + if_exits.Length() > 1 && source->merge == 0) {
            // The selection is left early from here: the rest of it runs only while its
            // guard is still true.
            for (uint32_t exit : if_exits) {
                BlockInfo* header = Block(Block(exit)->merge_header);
                // The name is reserved once per header, so several early exits from the same
                // selection share one guard. For header 10 the base name is "guard10".
                if (header != nullptr && header->guard_var_name.empty()) {
                    header->guard_var_name =
                        namer_.ReserveDerivedName("guard" + std::to_string(header->id));
                }
            }
        }
    }
    return Succeeded();
}

bool FunctionEmitter::CheckForwardEdge(const BlockInfo& source,
                                       const BlockInfo& dest,
                                       EdgeClass edge_class) {
    const uint32_t source_id = source.id;
    const uint32_t dest_id = dest.id;
    const uint32_t s = source.order_pos;
    const uint32_t d = dest.order_pos;
    const Construct* construct = source.construct;
    // A target exactly at the end of the construct passes this test; only one beyond it jumps over
    // the block where the construct was to be left.
    if (d > construct->end_pos) {
        // A loop's construct ends at its continue target; past the loop's merge is
        // past the loop.
        const char* bypassed = "merge block";
        uint32_t bypassed_id = construct->end_id;
        if (construct->kind == Construct::Kind::kLoop) {
            const BlockInfo* header = Block(construct->begin_id);
            const BlockInfo* merge = header ? Block(header->merge) : nullptr;
            // For a loop at positions 1 to 4 with its merge at 6, a branch to position 5 is
            // reported as bypassing the continue target, and one to 7 as bypassing the merge.
            if (merge != nullptr && d >= merge->order_pos) {
                bypassed_id = merge->id;
            } else {
                bypassed = "continue target";
            }
        }
        return Fail() << "Branch from block " << source_id << " to block " << dest_id
                      << " is an invalid exit from construct starting at block "
                      << construct->begin_id << "; branch bypasses " << bypassed << " "
                      << bypassed_id,
               false;
    }
    const Construct* dest_construct = dest.construct;
    // A construct may be entered only through its first block. A target further inside is accepted
    // only when the source lies in that construct as well.
    if (dest_construct != nullptr && dest_id != dest_construct->begin_id &&
        !dest_construct->Contains(s)) {
        return Fail() << "Branch from " << source_id << " to " << dest_id << " bypasses "
                      << (dest_construct->kind == Construct::Kind::kContinue ? "continue target "
                                                                             : "header ")
                      << dest_construct->begin_id << " (dominance rule violated)",
               false;
    }
    // This test comes last, so that a fallthrough edge which also breaks the structure is reported
    // for the structural error.
    if (edge_class == EdgeClass::kFallthrough) {
        return Fail() << "Fallthrough not permitted in WGSL", false;
    }
    return true;
}

// Works out for each if-selection where its then-clause and else-clause begin and, if they meet
// again before the merge, where that happens. It reads the edge classes, so ClassifyCFGEdges must
// have run.
bool FunctionEmitter::MarkIfClauses() {
    if (!Succeeded()) {
        return false;
    }
    for (const auto& owned : constructs_) {
        const Construct* construct = owned.get();
        if (construct->kind != Construct::Kind::kIfSelection) {
            continue;
        }
        BlockInfo* header = Block(construct->begin_id);
        const Instruction* term = header ? header->block->terminator() : nullptr;
        if (term == nullptr || term->opcode() != spv::Op::OpBranchConditional) {
            return Fail() << "internal error: if-selection header " << construct->begin_id
                          << " does not end in a conditional branch",
                   false;
        }
        const uint32_t true_id = term->GetSingleWordInOperand(1);
        const uint32_t false_id = term->GetSingleWordInOperand(2);
        const BlockInfo* true_head = Block(true_id);
        const BlockInfo* false_head = Block(false_id);
        if (true_head == nullptr || false_head == nullptr) {
            return Fail() << "internal error: a branch of if-selection header " << header->id
                          << " is not a block of the function",
                   false;
        }
        const uint32_t t = true_head->order_pos;
        const uint32_t f = false_head->order_pos;
        auto edge_class_to = [header](uint32_t id) {
            const EdgeClass* edge_class = header->EdgeClassTo(id);
            return edge_class != nullptr ? *edge_class : EdgeClass::kForwardEdge;
        };
        header->true_edge = edge_class_to(true_id);
        header->false_edge = edge_class_to(false_id);
        // A branch that leaves the selection at once, to the merge or by a break or continue, has
        // no clause. Its start is left unset and only its edge class tells what to do.
        const bool contains_true = construct->Contains(t);
        const bool contains_false = construct->Contains(f);
        if (contains_true) {
            header->then_start = true_id;
        }
        if (contains_false) {
            header->else_start = false_id;
        }
        // A clause that starts at the merge block of another header would make that block
        // reachable without passing through the header that owns it.
        if (contains_true && true_head->merge_header != 0 &&
            true_head->merge_header != header->id) {
            return Fail() << "Block " << true_id << " is the true branch for if-selection header "
                          << header->id << " and also the merge block for header block "
                          << true_head->merge_header << " (violates dominance rule)",
                   false;
        }
        if (!contains_false) {
            continue;
        }
        if (false_head->merge_header != 0 && false_head->merge_header != header->id) {
            return Fail() << "Block " << false_id << " is the false branch for if-selection header "
                          << header->id << " and also the merge block for header block "
                          << false_head->merge_header << " (violates dominance rule)",
                   false;
        }
        // Two clauses can meet inside the selection only if both start there and differ.
        if (!contains_true || t == f) {
            continue;
        }
        // The clause that comes first in the structured order ends just before the other
        // starts; a branch from there into the selection is where the two meet.
        const uint32_t end_pos = std::max(t, f) - 1;
        if (end_pos >= block_order_.size()) {
            return Fail() << "internal error: the first clause of if-selection " << header->id
                          << " ends outside the structured order",
                   false;
        }
        const BlockInfo& clause_end = *Block(block_order_[end_pos]);
        uint32_t premerge = 0;
        uint32_t if_exit = 0;
        for (const BlockInfo::Edge& edge : clause_end.edge_classes) {
            const uint32_t dest_id = edge.target;
            const BlockInfo* dest = Block(dest_id);
            if (dest == nullptr) {
                continue;
            }
            // The target may also be the head of the second clause itself; the premerge then
            // starts at the same block as that clause.
            if (edge.edge_class == EdgeClass::kForwardEdge &&
                construct->Contains(dest->order_pos)) {
                if (premerge != 0) {
                    return Fail() << "invalid structure: then-clause headed by block " << true_id
                                  << " ending at block " << clause_end.id
                                  << " has two forward edges to within selection"
                                  << " going to " << premerge << " and " << dest_id,
                           false;
                }
                header->premerge_start = dest_id;
                if (dest->merge_header != 0) {
                    return Fail() << "Block " << dest_id << " is the merge block for "
                                  << dest->merge_header
                                  << " but has alternate paths reaching it, starting from"
                                  << " blocks " << true_id << " and " << false_id
                                  << " which are the true and false branches for the"
                                  << " if-selection header block " << header->id
                                  << " (violates dominance rule)",
                           false;
                }
                premerge = dest_id;
            } else if (edge.edge_class == EdgeClass::kIfExit) {
                if_exit = dest_id;
            }
        }
        // Tested after the loop because the two edges can appear in either order. Code from the
        // meeting point on is shared by both clauses, so the end of the first clause may go there
        // or to the merge, but not choose between them.
        if (premerge != 0 && if_exit != 0) {
            return Fail() << "Block " << clause_end.id << " in if-selection headed at block "
                          << header->id << " branches to both the merge block " << if_exit
                          << " and also to block " << premerge << " later in the selection",
                   false;
        }
    }
    return Succeeded();
}

}  // namespace kest::spirv::reader::ast_parser
