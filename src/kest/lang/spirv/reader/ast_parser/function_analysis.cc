// FunctionEmitter's first look at a function: its blocks, terminators and merges, and the values
// that must be hoisted out of the scope that defines them.

#include "kest/lang/spirv/reader/ast_parser/function.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kest/lang/spirv/reader/ast_parser/function_records.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "kest/utils/containers/hashset.h"
#include "source/opt/basic_block.h"
#include "source/opt/function.h"
#include "source/opt/instruction.h"

namespace kest::spirv::reader::ast_parser {

// --- Analysis ------------------------------------------------------------------------------------

bool FunctionEmitter::AnalyzeBlocks() {
    blocks_.reserve(static_cast<size_t>(std::distance(function_.begin(), function_.end())));
    // All blocks are registered before any is examined, because branches, merges and phis may name
    // blocks that come later. The index map holds positions in `blocks_`, not addresses, so it
    // stays right while the vector is filled.
    for (const auto& block : function_) {
        BlockInfo info;
        info.block = &block;
        info.id = block.id();
        block_index_[info.id] = blocks_.size();
        blocks_.push_back(std::move(info));
    }
    // TerminatorsAreValid has to come first: RegisterMerges dereferences every block's terminator
    // without testing it for null.
    if (!TerminatorsAreValid() || !RegisterMerges()) {
        return false;
    }
    for (const auto& block : function_) {
        for (const auto& inst : block) {
            if (inst.result_id() != 0) {
                DefInfo def;
                def.block = block.id();
                def.inst = &inst;
                // The number of definitions recorded so far serves as the index, so the first gets
                // 0 and the next 1. `defs_` is unordered, and DeclareHoisted needs this index to
                // restore the order of definition.
                def.order_index = defs_.size();
                defs_[inst.result_id()] = def;
            }
            if (inst.opcode() == spv::Op::OpPhi) {
                defs_[inst.result_id()].is_phi = true;
                // The in-operands of OpPhi are pairs of a value and the predecessor it comes from.
                // For (v1, b1, v2, b2) the loop reads b1 and b2, at 1 and 3, and notes the phi in
                // both blocks, since each of them has to write the phi's variable.
                for (uint32_t i = 0; i + 1 < inst.NumInOperands(); i += 2) {
                    auto it = block_index_.find(inst.GetSingleWordInOperand(i + 1));
                    if (it != block_index_.end()) {
                        blocks_[it->second].phis_from_here.push_back(&inst);
                    }
                }
            }
        }
    }
    // Pointers and handles have no declaration: they are made again where they are used.
    for (auto& [id, def] : defs_) {
        const Instruction* type = parser_.DefinitionOf(def.inst->type_id());
        if (type == nullptr) {
            continue;
        }
        switch (type->opcode()) {
            case spv::Op::OpTypePointer:
            case spv::Op::OpTypeImage:
            case spv::Op::OpTypeSampler:
            case spv::Op::OpTypeSampledImage:
                // ComputeHoisting never hoists an inlined value; it charges each use to the values
                // it is made from instead.
                def.inlined = true;
                break;
            default:
                break;
        }
    }
    return Succeeded();
}

// Looks at the last instruction only, and gives null both for an empty block and for one that ends
// in anything but a terminator.
const Instruction* TerminatorOf(const spvtools::opt::BasicBlock& block) {
    if (block.begin() == block.end()) {
        return nullptr;
    }
    const Instruction* last = &*block.ctail();
    return spvOpcodeIsBlockTerminator(last->opcode()) ? last : nullptr;
}

// Lists the targets in operand order and keeps duplicates, so two cases of a switch that share a
// block name it twice. Terminators without targets, such as a return, give an empty list.
kest::Vector<uint32_t, 4> SuccessorsOf(const Instruction& terminator) {
    kest::Vector<uint32_t, 4> successors;
    switch (terminator.opcode()) {
        case spv::Op::OpBranch:
            successors.Push(terminator.GetSingleWordInOperand(0));
            break;
        case spv::Op::OpBranchConditional:
            // In-operand 0 is the condition, followed by the true and the false target; branch
            // weights, if present, come after these and are not read.
            successors.Push(terminator.GetSingleWordInOperand(1));
            successors.Push(terminator.GetSingleWordInOperand(2));
            break;
        case spv::Op::OpSwitch:
            successors.Push(terminator.GetSingleWordInOperand(1));
            // In-operand 0 is the selector and 1 the default target, then come pairs of a literal
            // and a label. With (selector, D, 10, A, 20, B) the loop reads 3 and 5, giving D, A,
            // B.
            for (uint32_t i = 3; i < terminator.NumInOperands(); i += 2) {
                successors.Push(terminator.GetSingleWordInOperand(i));
            }
            break;
        default:
            break;
    }
    return successors;
}

bool FunctionEmitter::TerminatorsAreValid() {
    if (!Succeeded()) {
        return false;
    }
    const uint32_t entry_id = function_.begin()->id();
    // A separate pass proves that every block has a terminator, so that the next loop, and later
    // RegisterMerges, can dereference the result of TerminatorOf.
    for (const auto& block : function_) {
        if (TerminatorOf(block) == nullptr) {
            return Fail() << "Block " << block.id() << " has no terminator", false;
        }
    }
    for (const auto& block : function_) {
        for (uint32_t successor : SuccessorsOf(*TerminatorOf(block))) {
            if (successor == entry_id) {
                return Fail() << "Block " << block.id() << " branches to function entry block "
                              << entry_id,
                       false;
            }
            if (Block(successor) == nullptr) {
                return Fail() << "Block " << block.id() << " in function "
                              << function_.DefInst().result_id() << " branches to " << successor
                              << " which is not a block in the function",
                       false;
            }
        }
    }
    return true;
}

// Links each header to its merge block and continue target in both directions. The back links
// start at 0, which is no valid SPIR-V id, so a nonzero one means that another header has already
// claimed the block.
bool FunctionEmitter::RegisterMerges() {
    const uint32_t entry_id = function_.begin()->id();
    // After TerminatorsAreValid, every block is registered and ends in its terminator.
    for (const auto& block : function_) {
        const uint32_t block_id = block.id();
        BlockInfo& info = *Block(block_id);
        const Instruction* terminator = TerminatorOf(block);
        const spv::Op terminator_op = terminator->opcode();
        if (const Instruction* merge_inst = block.GetMergeInst()) {
            const bool is_loop = merge_inst->opcode() == spv::Op::OpLoopMerge;
            if (!is_loop && terminator_op != spv::Op::OpBranchConditional &&
                terminator_op != spv::Op::OpSwitch) {
                return Fail() << "Selection header " << block_id
                              << " does not end in an OpBranchConditional or OpSwitch "
                                 "instruction",
                       false;
            }
            if (is_loop && terminator_op != spv::Op::OpBranch &&
                terminator_op != spv::Op::OpBranchConditional) {
                return Fail() << "Loop header " << block_id
                              << " does not end in an OpBranch or OpBranchConditional "
                                 "instruction",
                       false;
            }
            const uint32_t merge_id = merge_inst->GetSingleWordInOperand(0);
            BlockInfo* merge = Block(merge_id);
            if (merge == nullptr) {
                return Fail() << "Structured header block " << block_id
                              << " declares invalid merge block " << merge_id,
                       false;
            }
            if (merge_id == block_id) {
                return Fail() << "Structured header block " << block_id
                              << " cannot be its own merge block",
                       false;
            }
            // If headers 10 and 20 both name block 30 as their merge, the second finds
            // `merge_header` already set to 10 and is refused. Each merge block therefore leads
            // back to exactly one header.
            if (merge->merge_header != 0) {
                return Fail() << "Block " << merge_id
                              << " declared as merge block for more than one header: "
                              << merge->merge_header << ", " << block_id,
                       false;
            }
            merge->merge_header = block_id;
            info.merge_inst = merge_inst;
            info.merge = merge_id;
            if (is_loop) {
                // A loop needs a back edge to its header, and TerminatorsAreValid has already
                // refused every branch to the entry block.
                if (block_id == entry_id) {
                    return Fail() << "Function entry block " << block_id
                                  << " cannot be a loop header",
                           false;
                }
                const uint32_t continue_id = merge_inst->GetSingleWordInOperand(1);
                BlockInfo* target = Block(continue_id);
                if (target == nullptr) {
                    return Fail() << "Structured header " << block_id
                                  << " declares invalid continue target " << continue_id,
                           false;
                }
                if (continue_id == merge_id) {
                    return Fail() << "Invalid structured header block " << block_id
                                  << ": declares block " << continue_id
                                  << " as both its merge block and continue target",
                           false;
                }
                if (target->continue_header != 0) {
                    return Fail() << "Block " << continue_id
                                  << " declared as continue target for more than one header: "
                                  << target->continue_header << ", " << block_id,
                           false;
                }
                target->continue_header = block_id;
                info.is_loop_header = true;
                info.continue_target = continue_id;
            }
        }
        bool is_self_loop = false;
        for (uint32_t successor : SuccessorsOf(*terminator)) {
            is_self_loop = is_self_loop || successor == block_id;
        }
        // Holds for a loop whose header is its own continue target. It is computed after the merge
        // instruction has been read, since it depends on `is_loop_header` and `continue_target`.
        info.continue_is_whole_loop = info.is_loop_header && info.continue_target == block_id;
        // Block 20 may branch to itself if its OpLoopMerge names 20 as the continue target. With
        // another continue target, or without a loop merge, the same branch is an error.
        if (is_self_loop && !info.continue_is_whole_loop) {
            return Fail() << "Block " << block_id
                          << " branches to itself but is not its own continue target",
                   false;
        }
    }
    return true;
}

bool FunctionEmitter::RejectUnknownPointers() {
    // Walks the ordered blocks only, so a pointer made in an unreached block does not fail the
    // function.
    for (uint32_t id : block_order_) {
        for (const auto& inst : *Block(id)->block) {
            if (inst.type_id() == 0) {
                continue;
            }
            const Instruction* type = parser_.DefinitionOf(inst.type_id());
            if (type == nullptr || type->opcode() != spv::Op::OpTypePointer) {
                continue;
            }
            switch (inst.opcode()) {
                case spv::Op::OpVariable:
                case spv::Op::OpAccessChain:
                case spv::Op::OpInBoundsAccessChain:
                case spv::Op::OpCopyObject:
                    break;
                case spv::Op::OpUndef:
                    return Fail() << "undef pointer is not valid: " << Print(inst), false;
                // Whatever else yields a pointer ends up here, for example a phi, a select or a
                // load of a pointer.
                default:
                    return Fail() << "pointer defined in function from unknown opcode: "
                                  << Print(inst),
                           false;
            }
        }
    }
    return Succeeded();
}

// Works in three stages: it collects the uses of each value from the ordered blocks, passes uses
// of inlined values on to what they are made from, and then compares the span of uses with the
// construct of the definition. A value not visible at all its uses gets a variable at the start of
// a construct that covers them, and every phi gets a variable for its incoming values.
bool FunctionEmitter::ComputeHoisting() {
    // Where each value is used, as a span of positions in the structured order, and whether a
    // use lies in another construct than the definition.
    struct Uses {
        uint32_t count = 0;
        uint32_t min_pos = kInvalidPosition;
        uint32_t max_pos = 0;
        bool outside_construct = false;
        // For a phi: the span of the predecessors that write its variable.
        uint32_t min_write_pos = kInvalidPosition;
        uint32_t max_write_pos = 0;
    };
    std::unordered_map<uint32_t, Uses> uses;
    // A use of an inlined value is a use of what it is made from, at the same place.
    std::vector<std::pair<uint32_t, uint32_t>> work;  // (value id, use block)
    for (uint32_t id : block_order_) {
        const BlockInfo& block = *Block(id);
        for (const auto& inst : *block.block) {
            if (inst.opcode() == spv::Op::OpPhi) {
                Uses& phi = uses[inst.result_id()];
                for (uint32_t i = 0; i + 1 < inst.NumInOperands(); i += 2) {
                    const BlockInfo* pred = Block(inst.GetSingleWordInOperand(i + 1));
                    // A predecessor outside the structured order is never emitted, so it writes
                    // nothing and must not widen the span.
                    if (pred == nullptr || pred->order_pos == kInvalidPosition) {
                        continue;
                    }
                    phi.min_write_pos = std::min(phi.min_write_pos, pred->order_pos);
                    phi.max_write_pos = std::max(phi.max_write_pos, pred->order_pos);
                    // The phi's block takes the value; its predecessor reads it to write the
                    // phi's variable.
                    work.emplace_back(inst.GetSingleWordInOperand(i), block.id);
                    work.emplace_back(inst.GetSingleWordInOperand(i), pred->id);
                }
                // The operands were queued above with the blocks that really use them, so the
                // general case below is skipped.
                continue;
            }
            // The operands of an inlined instruction count as used where its result is used, not
            // here. The count test keeps operator[] from adding an entry for instructions without
            // a result, whose id is 0.
            if (defs_.count(inst.result_id()) && defs_[inst.result_id()].inlined) {
                continue;
            }
            if (inst.opcode() == spv::Op::OpLoad && inst.NumInOperands() > 0 &&
                IsPointSizePointer(inst.GetSingleWordInOperand(0))) {
                // The load reads WGSL's point size, a constant: it is not emitted, nor hoisted.
                defs_[inst.result_id()].point_size_value = true;
                continue;
            }
            inst.ForEachInId([&](const uint32_t* operand) { work.emplace_back(*operand, id); });
        }
    }
    if (!Succeeded()) {
        return false;
    }
    // The pairs are ids and blocks put side by side in a word. Hashed as they stand, those of
    // nearby ids and blocks would crowd together; Hashset spreads every key over its slots.
    Hashset<uint64_t, 0> seen;
    seen.Reserve(work.size());
    while (!work.empty()) {
        const uint32_t id = work.back().first;
        const uint32_t use_block = work.back().second;
        work.pop_back();
        // Each pair of value and block is handled once, which also bounds the work when many
        // pointers share a base. The id is widened before the shift because shifting a 32-bit
        // value by 32 is undefined. The `count` kept below is thus a number of distinct blocks,
        // not of uses.
        if (!seen.Add(uint64_t{id} << 32 | use_block)) {
            continue;
        }
        auto it = defs_.find(id);
        // Ids that no instruction in the function's blocks defines, such as module constants and
        // function parameters, never need hoisting.
        if (it == defs_.end()) {
            continue;
        }
        DefInfo& def = it->second;
        if (def.inlined && IsMemoryPointer(def)) {
            // A pointer is made at its use from its path: the values the path reads are used
            // there. However long the chain of access chains behind it, that is its root and
            // its indices.
            const PointerPath* path = PathOf(id);
            if (path == nullptr) {
                return false;
            }
            if (path->root != 0 && path->root != id) {
                work.emplace_back(path->root, use_block);
            }
            for (const AccessStep& step : path->steps) {
                // Only index steps name a value that the remade pointer reads, so only they add a
                // use.
                if (step.kind == AccessStep::Kind::kIndex) {
                    work.emplace_back(step.value, use_block);
                }
            }
            continue;
        }
        // Images and samplers take this way: an image loaded in block 5 and used in block 9 makes
        // the load's pointer a value used in block 9.
        if (def.inlined) {
            def.inst->ForEachInId(
                [&](const uint32_t* operand) { work.emplace_back(*operand, use_block); });
            continue;
        }
        const BlockInfo* def_block = Block(def.block);
        // Never null and always with a valid position, since only ordered blocks are queued as
        // users.
        const BlockInfo* user = Block(use_block);
        if (def.inst->opcode() == spv::Op::OpLabel || def_block == nullptr ||
            def_block->order_pos == kInvalidPosition) {
            continue;
        }
        Uses& u = uses[id];
        u.count++;
        u.min_pos = std::min(u.min_pos, user->order_pos);
        u.max_pos = std::max(u.max_pos, user->order_pos);
        u.outside_construct = u.outside_construct || user->construct != def_block->construct;
    }
    // The iteration order of this map is unspecified, so the hoisted lists it fills are in no
    // useful order until DeclareHoisted sorts them.
    for (auto& [id, def] : defs_) {
        const BlockInfo* def_block = Block(def.block);
        if (def.inlined || def.point_size_value || def.inst->opcode() == spv::Op::OpLabel ||
            def_block == nullptr || def_block->order_pos == kInvalidPosition) {
            continue;
        }
        const uint32_t def_pos = def_block->order_pos;
        const Uses& u = uses[id];
        if (def.is_phi) {
            // The phi's variable is written at the end of every predecessor and read where
            // the phi stands.
            const Construct* spanning = ScopeSpanning(std::min(u.min_write_pos, def_pos),
                                                      std::max(u.max_write_pos, def_pos));
            Block(spanning->begin_id)->hoisted_phis.push_back(id);
        }
        // A phi gets here too, after its variable has been placed: the value read from that
        // variable is hoisted or not like any other. A value without uses stays where it is.
        if (u.count == 0) {
            continue;
        }
        // A selection header's own code runs before its branch, in the enclosing construct.
        const Construct* defined_in = def_block->construct;
        // Loop constructs are left out on purpose, because the code of a loop header runs inside
        // the loop on each iteration.
        if (def_pos == defined_in->begin_pos &&
            (defined_in->kind == Construct::Kind::kIfSelection ||
             defined_in->kind == Construct::Kind::kSwitchSelection) &&
            defined_in->parent != nullptr) {
            defined_in = defined_in->parent;
        }
        // A use can precede the definition in the structured order. A value defined at position 5
        // and fed to a loop phi at 2 through a back edge from 7 has the span 2 to 7, so the start
        // of the span is not simply the definition.
        const uint32_t first = std::min(u.min_pos, def_pos);
        const uint32_t last = u.max_pos;
        const bool escapes = !defined_in->Contains(first) || !defined_in->Contains(last);
        // With all uses in the definition's own construct and nothing reaching past it, an
        // ordinary declaration at the definition is enough.
        if (!escapes && !u.outside_construct) {
            continue;
        }
        const Construct* spanning = ScopeSpanning(first, last);
        // A value defined in an outer construct and used in an if nested in it differs in
        // construct but does not escape: the spanning scope is the outer construct itself, so no
        // variable is needed.
        if (!escapes && spanning == defined_in) {
            // Visible at every use as it stands.
            continue;
        }
        def.hoisted = true;
        // The variable belongs to the first block of the spanning construct, which DeclareHoisted
        // handles before any use, while the definition itself becomes a write to it.
        Block(spanning->begin_id)->hoisted_values.push_back(id);
    }
    return Succeeded();
}

// Declares variables without an initial value for what ComputeHoisting assigned to this block. A
// phi can be in both lists and then gets two variables, one for the incoming values and one for
// the value read from them.
bool FunctionEmitter::DeclareHoisted(const BlockInfo& block, StatementList& out) {
    struct Declaration {
        size_t order_index;
        uint32_t id;
        bool phi;
    };
    std::vector<Declaration> declarations;
    for (uint32_t id : block.hoisted_phis) {
        declarations.push_back({defs_[id].order_index, id, true});
    }
    for (uint32_t id : block.hoisted_values) {
        declarations.push_back({defs_[id].order_index, id, false});
    }
    // In definition order; a phi's variable before the phi's value.
    std::stable_sort(
        declarations.begin(), declarations.end(), [](const Declaration& x, const Declaration& y) {
            // Two entries share an index only when they belong to the same phi, and then the phi's
            // variable goes first. Sorting by index also makes the output independent of the hash
            // map's order.
            return x.order_index != y.order_index ? x.order_index < y.order_index : x.phi && !y.phi;
        });
    for (const Declaration& declaration : declarations) {
        const Instruction& inst = *defs_[declaration.id].inst;
        const Type* type = ResultType(inst);
        if (type == nullptr) {
            return Fail() << "unhandled value type: " << Print(inst), false;
        }
        const std::string name = namer_.GetOrMakeName(declaration.id);
        // The suffix keeps the two variables of a phi apart: a phi named x_20 gets x_20_phi for
        // its incoming values and, if hoisted, x_20 for its own.
        out.Push(
            b().Decl(b().Var(Source{}, declaration.phi ? name + "_phi" : name, type->Build(b()))));
    }
    return true;
}

// Gives null for an id that is not a block of this function; callers use that as the validity
// test. The pointer leads into `blocks_` and would dangle if the vector grew, so no block may be
// added after AnalyzeBlocks has filled it.
FunctionEmitter::BlockInfo* FunctionEmitter::Block(uint32_t id) {
    auto it = block_index_.find(id);
    return it == block_index_.end() ? nullptr : &blocks_[it->second];
}

}  // namespace kest::spirv::reader::ast_parser
