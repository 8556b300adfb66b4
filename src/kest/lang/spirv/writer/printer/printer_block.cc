// Printer: blocks, the instruction dispatch, terminators, phis, and the if, loop and switch
// constructs.

#include <algorithm>
#include <utility>

#include "kest/lang/core/ir/access.h"
#include "kest/lang/core/ir/binary.h"
#include "kest/lang/core/ir/bitcast.h"
#include "kest/lang/core/ir/block_param.h"
#include "kest/lang/core/ir/break_if.h"
#include "kest/lang/core/ir/constant.h"
#include "kest/lang/core/ir/construct.h"
#include "kest/lang/core/ir/continue.h"
#include "kest/lang/core/ir/convert.h"
#include "kest/lang/core/ir/core_builtin_call.h"
#include "kest/lang/core/ir/exit.h"
#include "kest/lang/core/ir/exit_if.h"
#include "kest/lang/core/ir/exit_loop.h"
#include "kest/lang/core/ir/exit_switch.h"
#include "kest/lang/core/ir/if.h"
#include "kest/lang/core/ir/instruction_result.h"
#include "kest/lang/core/ir/let.h"
#include "kest/lang/core/ir/load.h"
#include "kest/lang/core/ir/load_vector_element.h"
#include "kest/lang/core/ir/loop.h"
#include "kest/lang/core/ir/module.h"
#include "kest/lang/core/ir/multi_in_block.h"
#include "kest/lang/core/ir/next_iteration.h"
#include "kest/lang/core/ir/return.h"
#include "kest/lang/core/ir/store.h"
#include "kest/lang/core/ir/store_vector_element.h"
#include "kest/lang/core/ir/switch.h"
#include "kest/lang/core/ir/swizzle.h"
#include "kest/lang/core/ir/terminate_invocation.h"
#include "kest/lang/core/ir/terminator.h"
#include "kest/lang/core/ir/unary.h"
#include "kest/lang/core/ir/unreachable.h"
#include "kest/lang/core/ir/user_call.h"
#include "kest/lang/core/ir/var.h"
#include "kest/lang/spirv/ir/builtin_call.h"
#include "kest/lang/spirv/writer/core_enum_mapping.h"
#include "kest/lang/spirv/writer/printer/instruction_kind.h"
#include "kest/lang/spirv/writer/printer/printer.h"

#include "kest/lang/core/ir/discard.h"
#include "kest/lang/spirv/writer/spirv_enums.h"
#include "kest/utils/ice/ice.h"

namespace kest::spirv::writer {
namespace {

/// Puts a label field back to what it held when the construct's printer began.
class RestoreLabel {
  public:
    // The field's old value goes into saved_ before the body overwrites it, so constructs can nest
    // to any depth. If an outer if has merge label 10 and an inner one sets 20, exits read 20
    // while the inner one is printed and 10 again once its guard goes out of scope.
    RestoreLabel(uint32_t& field, uint32_t value) : field_(field), saved_(field) { field = value; }
    ~RestoreLabel() { field_ = saved_; }
    RestoreLabel(const RestoreLabel&) = delete;
    RestoreLabel& operator=(const RestoreLabel&) = delete;

  private:
    uint32_t& field_;
    uint32_t saved_;
};

// PrintLoop asks this of a continuing block, and writes the branch back to the header itself when
// the answer is no.
bool HasTerminator(const core::ir::Block* block) {
    return block->Terminator() != nullptr;
}

}  // namespace

// Block labels and merge labels live in this table along with the values, so it may be cleared
// only between functions: in the middle of one, a block already named by a branch would get a
// second id when its own label is printed.
void Printer::ClearCurrentFunction() {
    function_ids_.Clear();
}

// Writes a block in the order SPIR-V demands: label, then phis, then the other instructions. While
// the function's body is still empty no label is written here, so the outermost block does not get
// one from this method. The label's id may already have been handed out to a branch printed
// earlier.
void Printer::PrintBlock(core::ir::Block* block) {
    if (!current_function_.BodyIsEmpty()) {
        current_function_.PushInstruction(OpLabel, {LabelId(block)});
    }
    // A SPIR-V block must end in a terminator, so an empty block gets one that says control never
    // comes here. It returns before the phis, which an empty block therefore does not get.
    if (block->IsEmpty()) {
        current_function_.PushInstruction(OpUnreachable, {});
        return;
    }
    // Most blocks are plain ones, told by their record alone; only another is asked, with a walk
    // of its record's bases, whether it takes parameters.
    if (!IsOfClass<core::ir::Block>(block)) {
        // Phis have to come before every other instruction of a block. A loop's body does not come
        // through here, since PrintLoop puts its phis in the loop header instead.
        if (auto* multi_in = block->As<core::ir::MultiInBlock>()) {
            PrintIncomingPhis(multi_in);
        }
    }
    PrintBlockInstructions(block);
}

// Prints the instructions in order without a label or phis, which the caller has to have written.
// A nested if, loop or switch prints its own blocks before the walk goes on, so whatever follows
// it in this block lands after the construct's merge label.
void Printer::PrintBlockInstructions(core::ir::Block* block) {
    // Each kind is told by its class record alone, with one look at the table of kinds, and
    // printed as its own class, which names the result without a call through the record.
    using Kind = InstructionKind;
    // Asked once for the whole walk. Nested blocks ask for themselves when their own walk begins.
    const bool watch_operands = values_built_whole_.WatchesOperands();
    for (core::ir::Instruction* inst : *block) {
        if (watch_operands) [[unlikely]] {
            values_built_whole_.NoteOperands(inst);
        }
        switch (const Kind kind = kinds_.Of(inst)) {
            case Kind::kLoad:
                PrintNamed<&Printer::PrintLoad>(static_cast<core::ir::Load*>(inst));
                break;
            case Kind::kBinary:
                PrintNamed<&Printer::PrintBinary>(static_cast<core::ir::Binary*>(inst));
                break;
            case Kind::kAccess:
                PrintNamed<&Printer::PrintAccess>(static_cast<core::ir::Access*>(inst));
                break;
            case Kind::kCoreBuiltinCall:
                PrintNamed<&Printer::PrintCoreBuiltinCall>(
                    static_cast<core::ir::CoreBuiltinCall*>(inst));
                break;
            case Kind::kStore:
                // Stores and variables are noted on every walk, whether or not operands are being
                // watched.
                values_built_whole_.NoteStore(static_cast<core::ir::Store*>(inst));
                PrintStore(static_cast<core::ir::Store*>(inst));
                break;
            case Kind::kSpirvBuiltinCall:
                PrintNamed<&Printer::PrintSpirvBuiltinCall>(
                    static_cast<spirv::ir::BuiltinCall*>(inst));
                break;
            case Kind::kBreakIf:
            case Kind::kContinue:
            case Kind::kExitIf:
            case Kind::kExitLoop:
            case Kind::kExitSwitch:
            case Kind::kNextIteration:
            case Kind::kReturn:
            case Kind::kTerminateInvocation:
            case Kind::kUnreachable:
                PrintTerminator(kind, static_cast<core::ir::Terminator*>(inst));
                break;
            case Kind::kIf:
                PrintNamed<&Printer::PrintIf>(static_cast<core::ir::If*>(inst));
                break;
            case Kind::kSwizzle:
                PrintNamed<&Printer::PrintSwizzle>(static_cast<core::ir::Swizzle*>(inst));
                break;
            case Kind::kLoadVectorElement:
                PrintNamed<&Printer::PrintLoadVectorElement>(
                    static_cast<core::ir::LoadVectorElement*>(inst));
                break;
            case Kind::kConstruct:
                PrintNamed<&Printer::PrintConstruct>(static_cast<core::ir::Construct*>(inst));
                break;
            case Kind::kConvert:
                PrintNamed<&Printer::PrintConvert>(static_cast<core::ir::Convert*>(inst));
                break;
            case Kind::kLet:
                PrintNamed<&Printer::PrintLet>(static_cast<core::ir::Let*>(inst));
                break;
            case Kind::kVar:
                // The variable names itself.
                values_built_whole_.NoteVar(static_cast<core::ir::Var*>(inst));
                PrintVar(static_cast<core::ir::Var*>(inst));
                break;
            case Kind::kLoop:
                PrintNamed<&Printer::PrintLoop>(static_cast<core::ir::Loop*>(inst));
                break;
            case Kind::kSwitch:
                PrintNamed<&Printer::PrintSwitch>(static_cast<core::ir::Switch*>(inst));
                break;
            case Kind::kUserCall:
                PrintNamed<&Printer::PrintUserCall>(static_cast<core::ir::UserCall*>(inst));
                break;
            case Kind::kUnary:
                PrintNamed<&Printer::PrintUnary>(static_cast<core::ir::Unary*>(inst));
                break;
            case Kind::kStoreVectorElement:
                PrintStoreVectorElement(static_cast<core::ir::StoreVectorElement*>(inst));
                break;
            case Kind::kBitcast:
                PrintNamed<&Printer::PrintBitcast>(static_cast<core::ir::Bitcast*>(inst));
                break;
            case Kind::kDiscard:
                PrintDiscard(static_cast<core::ir::Discard*>(inst));
                break;
            case Kind::kOther:
                // The table of kinds matches exact classes, so a terminator class it does not list
                // arrives here. It is passed on as kOther, which ends in the report of an
                // unimplemented branch.
                if (auto* terminator = inst->As<core::ir::Terminator>()) {
                    PrintTerminator(Kind::kOther, terminator);
                } else {
                    KEST_ICE << "unimplemented instruction: " << inst->ClassRecord().name;
                }
                break;
        }
    }
    // PrintBlock has dealt with empty blocks before it calls this, but PrintLoop calls it directly
    // after the body's label, and an empty loop body still needs a terminator.
    if (block->IsEmpty()) {
        current_function_.PushInstruction(OpUnreachable, {});
    }
}

void Printer::PrintDiscard(core::ir::Discard* discard) {
    // Demote-to-helper leaves a discard only in a function that no fragment entry point reaches,
    // which no invocation runs. It ends the invocation in a selection of its own, whose condition
    // is always true, and what follows it goes on in the selection's merge block: a block after
    // the kill that nothing branched to would lie outside every construct, and one that branches
    // to a loop's continue target from outside the loop is not a valid module. Within a loop's
    // continuing block no kill is valid, since the back edge must end every path from the
    // continue target; there, the discard of a function that never runs is left out.
    if (continuing_depth_ > 0) {
        return;
    }
    // The merge id is kept under the discard, so that whoever asks for it again gets the same
    // label. The kill block's id is a plain new number, as nothing beyond these few lines refers
    // to it.
    const uint32_t merge = DiscardMergeLabelId(discard);
    const uint32_t kill = module_.NextId();
    const uint32_t always = ConstantId(ir_.constant_manager.Get(true));
    current_function_.PushInstruction(OpSelectionMerge, {merge, SelectionControlNone});
    current_function_.PushInstruction(OpBranchConditional, {always, kill, merge});
    current_function_.PushInstruction(OpLabel, {kill});
    current_function_.PushInstruction(OpKill, {});
    // The rest of the IR block is printed under this label. A later branch in it therefore leaves
    // from the merge block, not from the block whose label opened the IR block, and a phi has to
    // name it that way.
    current_function_.PushInstruction(OpLabel, {merge});
}

// Writes one OpPhi for each parameter: type, result, then a value and a source label for each
// inbound branch. A parameter with id 12 and type 3, given value 30 from label 20 and value 31
// from label 21, becomes 3, 12, 30, 20, 31, 21. Values from a branch not printed yet, such as a
// loop's back edge, get their ids here and keep them when they are defined.
void Printer::PrintIncomingPhis(core::ir::MultiInBlock* block) {
    const auto params = block->Params();
    for (size_t index = 0; index < params.Length(); index++) {
        core::ir::BlockParam* param = params[index];
        OperandWords operands{TypeId(param->Type()), ValueId(param)};
        for (core::ir::Terminator* branch : block->InboundSiblingBranches()) {
            const auto args = branch->Args();
            KEST_ASSERT(index < args.Length());
            // A branch with too few arguments pushes 0 rather than reading past the end, which
            // keeps values and labels in pairs.
            operands.Push(index < args.Length() ? ValueId(args[index]) : 0u);
            // A phi must name the block the branch really leaves from. When a nested if comes
            // before the branch, that is the nested if's merge block, not the block the branch's
            // IR block began with.
            operands.Push(BranchSourceLabel(branch));
        }
        current_function_.PushInstruction(OpPhi, operands.Words());
    }
}

// Turns each result of a construct into an OpPhi over its exits. The callers write the merge label
// immediately before calling this, and nothing may come between, because phis must open their
// block.
void Printer::PrintExitPhis(core::ir::ControlInstruction* instruction) {
    const auto results = instruction->Results();
    for (size_t index = 0; index < results.Length(); index++) {
        core::ir::InstructionResult* result = results[index];
        struct Incoming {
            uint32_t label;
            core::ir::Value* value;
        };
        // By label, the exits with equal labels in their order: an insertion sort, as a
        // construct has few exits.
        Vector<Incoming, 8> incoming;
        for (core::ir::Exit* exit : instruction->Exits()) {
            const auto args = exit->Args();
            const Incoming in{BranchSourceLabel(exit),
                              index < args.Length() ? args[index] : nullptr};
            size_t at = incoming.Length();
            incoming.Push(in);
            // Moves larger labels up one place until the new exit fits. Labels 9, 4, 9 become 9,
            // then 4 9, then 4 9 9: the comparison is strict, so the second 9 stays behind the
            // first. The pairs thus follow the labels rather than the order in which Exits() gives
            // them.
            for (; at > 0 && incoming[at - 1].label > in.label; at--) {
                incoming[at] = incoming[at - 1];
            }
            incoming[at] = in;
        }
        OperandWords operands{TypeId(result->Type()), ValueId(result)};
        for (const Incoming& in : incoming) {
            // An exit that brings no value for this result, by a missing or a null argument, still
            // needs its pair, since a phi lists every predecessor. An undefined value of the
            // result's type fills it.
            operands.Push(in.value != nullptr ? ValueId(in.value) : UndefId(result->Type()));
            operands.Push(in.label);
        }
        current_function_.PushInstruction(OpPhi, operands.Words());
    }
}

// For callers that have not looked up the kind yet; the instruction walk already has it and calls
// the other overload.
void Printer::PrintTerminator(core::ir::Terminator* terminator) {
    PrintTerminator(kinds_.Of(terminator), terminator);
}

// Exits, break-ifs and next iterations take their targets from the current label fields, so they
// can be printed only while the printer of their construct is still running and its RestoreLabel
// guards hold those labels.
void Printer::PrintTerminator(InstructionKind kind, core::ir::Terminator* terminator) {
    using Kind = InstructionKind;
    switch (kind) {
        case Kind::kReturn: {
            const auto args = static_cast<core::ir::Return*>(terminator)->Args();
            if (args.IsEmpty()) {
                current_function_.PushInstruction(OpReturn, {});
            } else {
                KEST_ASSERT(args.Length() == 1u);
                current_function_.PushInstruction(OpReturnValue, {ValueId(args[0])});
            }
            return;
        }
        case Kind::kBreakIf:
            // A true condition leaves the loop and a false one takes the back edge, so the merge
            // label has to come first.
            current_function_.PushInstruction(
                OpBranchConditional,
                {ValueId(static_cast<core::ir::BreakIf*>(terminator)->Condition()),
                 current_loop_merge_label_, current_loop_header_label_});
            return;
        case Kind::kContinue: {
            auto* cont = static_cast<core::ir::Continue*>(terminator);
            if (cont->Loop() == nullptr) {
                KEST_ICE << "continue without a loop";
                return;
            }
            // The target comes from the loop the instruction names, not from a current label.
            // LabelId gives the same id that PrintLoop puts in OpLoopMerge.
            current_function_.PushInstruction(OpBranch, {LabelId(cont->Loop()->Continuing())});
            return;
        }
        case Kind::kExitIf:
            current_function_.PushInstruction(OpBranch, {current_if_merge_label_});
            return;
        case Kind::kExitLoop:
            current_function_.PushInstruction(OpBranch, {current_loop_merge_label_});
            return;
        case Kind::kExitSwitch:
            current_function_.PushInstruction(OpBranch, {current_switch_merge_label_});
            return;
        case Kind::kNextIteration:
            // Serves both ways into the header: from the initializer on first entry, and from the
            // continuing block as the back edge.
            current_function_.PushInstruction(OpBranch, {current_loop_header_label_});
            return;
        case Kind::kTerminateInvocation:
            current_function_.PushInstruction(OpKill, {});
            return;
        case Kind::kUnreachable:
            current_function_.PushInstruction(OpUnreachable, {});
            return;
        default:
            KEST_ICE << "unimplemented branch: " << terminator->ClassRecord().name;
            return;
    }
}

// Both targets are chosen before anything is written, because the merge instruction and the
// conditional branch come ahead of the blocks they name. A side with nothing to do gets no block:
// the branch goes straight to the merge label.
void Printer::PrintIf(core::ir::If* instruction) {
    const uint32_t merge = MergeLabelId(instruction);
    RestoreLabel restore(current_if_merge_label_, merge);
    const bool has_results = !instruction->Results().IsEmpty();

    auto target_of = [&](core::ir::Block* block) {
        core::ir::Instruction* last = block->Back();
        // With results, both sides keep their blocks even if each is a lone exit, because the phis
        // at the merge need a separate predecessor for each exit's value.
        if (block->Length() > 1 || has_results) {
            return LabelId(block);
        }
        // A block of one terminator other than an exit from the if needs a label of its own.
        const InstructionKind kind = last != nullptr ? kinds_.Of(last) : InstructionKind::kExitIf;
        const bool needs_block = kind != InstructionKind::kExitIf &&
                                 (IsTerminator(kind) || (kind == InstructionKind::kOther &&
                                                         last->Is<core::ir::Terminator>()));
        return needs_block ? LabelId(block) : merge;
    };
    const uint32_t true_target = target_of(instruction->True());
    const uint32_t false_target = target_of(instruction->False());

    current_function_.PushInstruction(OpSelectionMerge, {merge, SelectionControlNone});
    current_function_.PushInstruction(
        OpBranchConditional, {ValueId(instruction->Condition()), true_target, false_target});
    // A block left out is one exit from the if, which is still noted as any instruction is.
    if (true_target != merge) {
        PrintBlock(instruction->True());
    } else {
        values_built_whole_.NoteBlocks(instruction->True());
    }
    if (false_target != merge) {
        PrintBlock(instruction->False());
    } else {
        values_built_whole_.NoteBlocks(instruction->False());
    }
    // Written even when neither side exits to it, for instance when both return, since
    // OpSelectionMerge has already named it.
    current_function_.PushInstruction(OpLabel, {merge});
    if (has_results) {
        PrintExitPhis(instruction);
    }
}

// Lays the loop out as an optional initializer, a header, the body, the continuing block and the
// merge block. The header has no block of its own in the IR: it holds the phis and OpLoopMerge,
// and is where the back edge lands.
void Printer::PrintLoop(core::ir::Loop* loop) {
    // 0 is never a label's id, so here it stands for having no initializer to print.
    const uint32_t initializer = loop->HasInitializer() ? LabelId(loop->Initializer()) : 0;
    const uint32_t body = LabelId(loop->Body());
    const uint32_t continuing = LabelId(loop->Continuing());
    // Both labels must be in place before the initializer is printed, as its next iteration
    // already branches to the header.
    RestoreLabel restore_header(current_loop_header_label_, module_.NextId());
    RestoreLabel restore_merge(current_loop_merge_label_, MergeLabelId(loop));
    const uint32_t header = current_loop_header_label_;
    const uint32_t merge = current_loop_merge_label_;

    if (initializer != 0) {
        current_function_.PushInstruction(OpBranch, {initializer});
        PrintBlock(loop->Initializer());
    } else {
        // An initializer without a terminator is not printed, but what it holds is noted.
        values_built_whole_.NoteBlocks(loop->Initializer());
        current_function_.PushInstruction(OpBranch, {header});
    }
    current_function_.PushInstruction(OpLabel, {header});
    // The body's parameters become phis of the header, not of the body's block, because both the
    // entry and the back edge arrive at the header. The body has the header as its predecessor.
    PrintIncomingPhis(loop->Body());
    // OpLoopMerge has to stand directly before the branch that ends the header, so nothing may be
    // pushed between the two.
    current_function_.PushInstruction(OpLoopMerge, {merge, continuing, LoopControlNone});
    current_function_.PushInstruction(OpBranch, {body});
    current_function_.PushInstruction(OpLabel, {body});
    // The body's label and phis are already out, so only its instructions are printed; PrintBlock
    // would write both a second time.
    PrintBlockInstructions(loop->Body());
    if (HasTerminator(loop->Continuing())) {
        // A count rather than a flag: a loop inside a continuing block raises it from 1 to 2 for
        // its own continuing block and returns it to 1, and a discard after that is still left
        // out.
        continuing_depth_++;
        PrintBlock(loop->Continuing());
        continuing_depth_--;
    } else {
        values_built_whole_.NoteBlocks(loop->Continuing());
        // OpLoopMerge has named this label as the continue target, so the block must exist and
        // carry the back edge even when the IR gives it no terminator.
        current_function_.PushInstruction(OpLabel, {continuing});
        current_function_.PushInstruction(OpBranch, {header});
    }
    current_function_.PushInstruction(OpLabel, {merge});
    if (!loop->Results().IsEmpty()) {
        PrintExitPhis(loop);
    }
}

void Printer::PrintSwitch(core::ir::Switch* instruction) {
    // OpSwitch takes the default label ahead of its literals, so the cases are searched for it
    // first. The default may share a case with ordinary selectors.
    uint32_t default_label = 0;
    for (auto& c : instruction->Cases()) {
        for (const auto& selector : c.selectors) {
            if (selector.IsDefault()) {
                default_label = LabelId(c.Block());
            }
        }
    }
    KEST_ASSERT(default_label != 0u);

    OperandWords operands{ValueId(instruction->Condition()), default_label};
    for (auto& c : instruction->Cases()) {
        const uint32_t label = LabelId(c.Block());
        for (const auto& selector : c.selectors) {
            if (!selector.IsDefault()) {
                // The literal itself is an operand, not the id of a constant. With the default at
                // label 31 and a case for 1 and 2 at label 30, the operands are the condition, 31,
                // 1, 30, 2, 30: a case with several selectors repeats its label.
                operands.Push(LowBitsOf(selector.value->Value()));
                operands.Push(label);
            }
        }
    }
    const uint32_t merge = MergeLabelId(instruction);
    // Only the switch label is replaced. The loop labels stay as they are, so a loop exit inside a
    // case still reaches the enclosing loop.
    RestoreLabel restore(current_switch_merge_label_, merge);

    current_function_.PushInstruction(OpSelectionMerge, {merge, SelectionControlNone});
    current_function_.PushInstruction(OpSwitch, operands.Words());
    for (auto& c : instruction->Cases()) {
        PrintBlock(c.Block());
    }
    current_function_.PushInstruction(OpLabel, {merge});
    if (!instruction->Results().IsEmpty()) {
        PrintExitPhis(instruction);
    }
}

}  // namespace kest::spirv::writer
