// FunctionEmitter's structured walk: the blocks in order, into a stack of statement frames, with
// the ifs, loops, switches, branches and phi writes that the control flow makes.

#include "kest/lang/spirv/reader/ast_parser/function.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kest/lang/spirv/reader/ast_parser/function_records.h"
#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/bool_literal_expression.h"
#include "kest/lang/wgsl/ast/break_if_statement.h"
#include "kest/lang/wgsl/ast/break_statement.h"
#include "kest/lang/wgsl/ast/case_selector.h"
#include "kest/lang/wgsl/ast/case_statement.h"
#include "kest/lang/wgsl/ast/continue_statement.h"
#include "kest/lang/wgsl/ast/discard_statement.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/if_statement.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/loop_statement.h"
#include "kest/lang/wgsl/ast/return_statement.h"
#include "kest/lang/wgsl/ast/switch_statement.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "source/opt/basic_block.h"
#include "source/opt/instruction.h"

namespace kest::spirv::reader::ast_parser {

// --- Statement frames ----------------------------------------------------------------------------

void FunctionEmitter::PushStatementFrame(const Construct* construct,
                                         uint32_t end_id,
                                         CompletionHandler completion,
                                         uint32_t nesting) {
    // A depth of kMaxConstructDepth or more records an error, and the Succeeded() test keeps it to
    // the first one. The frame is still pushed after that, so the stack stays in step with its
    // callers, which see the failure when they test Succeeded().
    if (nesting >= kMaxConstructDepth && Succeeded()) {
        Fail() << "control flow nests deeper than " << kMaxConstructDepth << " levels";
    }
    statements_stack_.Push(StatementFrame(construct, end_id, std::move(completion)));
    statements_stack_.Back().SetNesting(nesting);
}

// A null statement is accepted and dropped, so callers can pass on a result that may mean "nothing
// to emit", such as that of MakeEdgeStatement or MakeBranchIf, without testing it first.
const ast::Statement* FunctionEmitter::AppendStatement(const ast::Statement* statement) {
    if (statement == nullptr) {
        return nullptr;
    }
    KEST_ASSERT(!statements_stack_.IsEmpty());
    if (!statements_stack_.IsEmpty()) {
        statements_stack_.Back().Add(statement);
    }
    return statement;
}

// Depth of the innermost open frame, or 0 when none is open. A construct that opens inside that
// frame gets this value plus 1.
uint32_t FunctionEmitter::TopNesting() const {
    return statements_stack_.IsEmpty() ? 0 : statements_stack_.Back().nesting();
}

// Wraps what follows, up to block end_id, in an if on the named guard variable. The variable must
// already be declared in an enclosing scope, as EmitIfStart does before it opens any clause.
void FunctionEmitter::PushGuard(const std::string& guard_name, uint32_t end_id) {
    KEST_ASSERT(!guard_name.empty());
    PushGuardOn(Id(guard_name), end_id);
}

// Wraps what follows, up to block end_id, in an if whose condition is the literal true, for blocks
// that need a scope of their own but no condition.
void FunctionEmitter::PushTrueGuard(uint32_t end_id) {
    PushGuardOn(b().Literal(Source{}, true), end_id);
}

// The if goes into the current frame first and the new frame is pushed above it. The if's body
// stays unset until that frame is finalized, when the completion handler fills it with the
// collected statements.
void FunctionEmitter::PushGuardOn(const ast::Expression* condition, uint32_t end_id) {
    // A guard is not a construct, so its frame carries the construct of the frame below it.
    // EmitBlock reads that value to decide where its search for newly entered constructs stops.
    const Construct* construct = statements_stack_.Back().construct();
    const uint32_t nesting = TopNesting() + 1;
    auto* guard = AddBuilderStatement<IfStatementBuilder>(condition);
    PushStatementFrame(
        construct, end_id,
        [this, guard](const StatementVector& statements) {
            guard->body = b().Block(Source{}, statements);
        },
        nesting);
}

// --- The structured walk -------------------------------------------------------------------------

bool FunctionEmitter::EmitBlocksInOrder() {
    // The walk needs exactly one open frame, the function body's, and the function's construct at
    // the front of constructs_, because the frame at index 0 is given that construct next.
    if (constructs_.empty() || constructs_.front()->kind != Construct::Kind::kFunction ||
        statements_stack_.Length() != 1) {
        return Fail() << "internal error: the walk starts without the function's construct or "
                         "with open statements",
               false;
    }
    // With this set, EmitBlock's climb through the parents of a block's construct stops at the
    // function construct and never enters it as a nested one.
    statements_stack_[0].SetConstruct(constructs_.front().get());
    for (uint32_t id : block_order_) {
        const BlockInfo* block = Block(id);
        if (block == nullptr || !EmitBlock(*block)) {
            return false;
        }
    }
    return Succeeded();
}

bool FunctionEmitter::EmitBlock(const BlockInfo& block) {
    // Several frames can end at one block: an if without an else or a premerge has both its then
    // and else frames ending at the merge. They close from the top down, because an inner frame's
    // handler fills a builder that sits in a frame further down. This comes before anything of the
    // block is emitted, so its statements land after the closed constructs.
    while (!statements_stack_.IsEmpty() && statements_stack_.Back().end_id() == block.id) {
        statements_stack_.Back().Finalize(b());
        statements_stack_.Pop();
    }
    if (statements_stack_.IsEmpty()) {
        return Fail() << "internal error: statements stack empty at block " << block.id, false;
    }
    // The constructs that start here, innermost first.
    kest::Vector<const Construct*, 4> entering;
    // Read after the pops above, so it is the construct that still surrounds this block and not
    // one that has just ended.
    const Construct* enclosing = statements_stack_.Back().construct();
    // The climb goes from the block's own construct outward. Constructs that merely contain the
    // block but began at an earlier block fail the begin_id test and are passed over.
    for (const Construct* c = block.construct; c != nullptr && c != enclosing; c = c->parent) {
        if (c->begin_id == block.id) {
            entering.Push(c);
        }
    }
    if (entering.Length() > 2) {
        return Fail() << "internal error: bad construct nesting found", false;
    }
    // With two constructs on one block, entry 0 is the inner and entry 1 the outer. The outer must
    // be a loop or continue construct and the inner an if, a switch or a loop; every other pair is
    // refused here.
    if (entering.Length() == 2) {
        const Construct::Kind inner = entering[0]->kind;
        const Construct::Kind outer = entering[1]->kind;
        if (outer != Construct::Kind::kLoop && outer != Construct::Kind::kContinue) {
            return Fail() << "internal error: bad construct nesting. Only a Continue or a Loop "
                             "construct can be outer construct on same block.  Got outer kind "
                          << static_cast<uint32_t>(outer) << " inner kind "
                          << static_cast<uint32_t>(inner),
                   false;
        }
        if (inner == Construct::Kind::kContinue) {
            return Fail() << "internal error: unsupported construct nesting: Continue around "
                             "Continue",
                   false;
        }
        if (inner != Construct::Kind::kIfSelection && inner != Construct::Kind::kSwitchSelection &&
            inner != Construct::Kind::kLoop) {
            return Fail() << "internal error: bad construct nesting. Continue around something "
                             "other than if, switch, or loop",
                   false;
        }
    }
    // Shared by the EmitBlockBody calls below. The first call emits the block's statements and
    // sets it, and later calls do nothing, so each case can ask for the body at the point where
    // its construct needs it.
    bool body_emitted = false;
    bool plain_terminator = true;
    // Runs from the outermost construct to the innermost so that frames stack in nesting order.
    // For a loop whose header also starts an if, the loop frame opens, the body goes into it, and
    // then the if is added after the body in the same loop frame.
    for (size_t i = entering.Length(); i > 0; i--) {
        const Construct* construct = entering[i - 1];
        bool ok = true;
        switch (construct->kind) {
            case Construct::Kind::kFunction:
                return Fail() << "internal error: nested function construct", false;
            case Construct::Kind::kLoop:
                // The loop frame opens before the body is emitted, so the header's instructions
                // run on each iteration instead of once ahead of the loop.
                ok = EmitLoopStart(construct) && EmitBlockBody(block, &body_emitted);
                break;
            case Construct::Kind::kContinue:
                if (block.continue_is_whole_loop) {
                    ok = EmitLoopStart(construct) && EmitBlockBody(block, &body_emitted);
                } else {
                    // The body is left for later. If an inner loop starts on this same block, its
                    // case emits the body inside that loop; otherwise the call after this loop
                    // puts it in the continuing block.
                    ok = EmitContinuingStart(construct);
                }
                break;
            case Construct::Kind::kIfSelection:
                // The body comes first because the if's condition may use a value that this block
                // computes. EmitIfStart consumes the block's terminator, so the plain terminator
                // step is switched off; the switch case works the same way.
                ok = EmitBlockBody(block, &body_emitted) && EmitIfStart(block);
                plain_terminator = false;
                break;
            case Construct::Kind::kSwitchSelection:
                ok = EmitBlockBody(block, &body_emitted) && EmitSwitchStart(block);
                plain_terminator = false;
                break;
        }
        if (!ok) {
            return false;
        }
    }
    // Covers a block that enters no construct, or only a continuing block. For the other cases the
    // flag is already set and this does nothing.
    if (!EmitBlockBody(block, &body_emitted)) {
        return false;
    }
    if (plain_terminator && !EmitPlainTerminator(block)) {
        return false;
    }
    return Succeeded();
}

// Adds a loop to the current frame and opens a frame for its body that ends at the construct's
// end. The continuing part is attached to the same builder later by EmitContinuingStart.
bool FunctionEmitter::EmitLoopStart(const Construct* construct) {
    const uint32_t nesting = TopNesting() + 1;
    auto* loop = AddBuilderStatement<LoopStatementBuilder>();
    PushStatementFrame(
        construct, construct->end_id,
        [this, loop](const StatementVector& statements) {
            loop->body = b().Block(Source{}, statements);
        },
        nesting);
    return Succeeded();
}

// Attaches a continuing block to a loop that is already emitted. The loop's body frame must have
// been popped just before, at the start of this block, and nothing may have been added after the
// loop, so that the loop is still the last builder of the frame now on top.
bool FunctionEmitter::EmitContinuingStart(const Construct* construct) {
    StatementBuilder* last = statements_stack_.Back().LastAddedBuilder();
    if (last == nullptr || last->kind != StatementBuilder::Kind::kLoop) {
        return Fail() << "internal error: starting continue construct, expected loop on top of "
                         "stack",
               false;
    }
    auto* loop = static_cast<LoopStatementBuilder*>(last);
    PushStatementFrame(
        construct, construct->end_id,
        [this, loop](const StatementVector& statements) {
            loop->continuing = b().Block(Source{}, statements);
        },
        TopNesting() + 1);
    return Succeeded();
}

bool FunctionEmitter::EmitIfStart(const BlockInfo& block) {
    const Construct* construct = block.construct;
    KEST_ASSERT(construct->kind == Construct::Kind::kIfSelection);
    KEST_ASSERT(construct->begin_id == block.id);
    const uint32_t then_start = block.then_start;
    const uint32_t else_start = block.else_start;
    const uint32_t premerge_start = block.premerge_start;
    const std::string guard_name = block.guard_var_name;
    // The guard variable is declared ahead of the if, in the surrounding frame, so that both
    // clauses and the premerge blocks can see it. It starts as true, and an if-exit edge sets it
    // to false in MakeEdgeStatement.
    if (!guard_name.empty()) {
        AppendStatement(b().Decl(b().Var(Source{}, guard_name, b().Literal(Source{}, true))));
    }
    if (then_start != 0 && then_start == else_start) {
        // Both branches go to one block of the selection, which runs whatever the condition:
        // as a then clause alone it would be skipped when the condition is false.
        PushTrueGuard(construct->end_id);
        return Succeeded();
    }
    TypedExpression condition = MakeOperand(*block.block->terminator(), 0);
    if (!condition) {
        return false;
    }
    // Saved before any frame is pushed. The premerge guard, the else clause and the then clause
    // are siblings at one depth, and reading TopNesting() after each push would count them as
    // nested in one another.
    const uint32_t nesting = TopNesting() + 1;
    auto* if_builder = AddBuilderStatement<IfStatementBuilder>(condition.expr);

    // With a then start of 20, an else start of 30, a premerge of 40 and a merge of 50, the then
    // clause ends at 30, the else clause at 40 and the premerge part at 50. Without a premerge the
    // else clause ends at 50, and without an else start both clauses end at the same block.
    const uint32_t merge_target = premerge_start != 0 ? premerge_start : construct->end_id;
    const uint32_t then_end = else_start != 0 ? else_start : merge_target;
    const uint32_t else_end = merge_target;
    auto is_break = [](EdgeClass edge) {
        return edge == EdgeClass::kSwitchExit || edge == EdgeClass::kLoopExit;
    };
    // A branch that breaks or continues has its jump written straight into the clause's frame
    // below, since the edge itself is the clause's content.
    const bool true_is_break = is_break(block.true_edge);
    const bool true_is_continue = block.true_edge == EdgeClass::kContinueEdge;
    const bool false_is_break = is_break(block.false_edge);
    const bool false_is_continue = block.false_edge == EdgeClass::kContinueEdge;

    auto push_else = [&] {
        PushStatementFrame(
            construct, else_end,
            [this, if_builder](const StatementVector& statements) {
                // An else frame that collected nothing sets no else_statement, so an if without an
                // else does not gain an empty one. The frame is pushed either way, which keeps the
                // order of the pops uniform.
                if (!statements.IsEmpty()) {
                    if_builder->else_statement = b().Block(Source{}, statements);
                }
            },
            nesting);
        if (false_is_break) {
            AppendStatement(b().Break(Source{}));
        }
        if (false_is_continue) {
            AppendStatement(b().create<ast::ContinueStatement>(Source{}));
        }
    };
    auto position_of = [this](uint32_t id) {
        const BlockInfo* info = Block(id);
        return info != nullptr ? info->order_pos : kInvalidPosition;
    };
    // Can only hold when there is an else start, since the two ends are otherwise the same block.
    // Frames are popped only from the top, so a then frame that ended later than the else frame
    // beneath it would hide that frame's end. Only the else frame is pushed in this case.
    if (!true_is_break && !true_is_continue && position_of(else_end) < position_of(then_end)) {
        push_else();
        return Succeeded();
    }
    // The push order from here is premerge, else, then: the reverse of the order in which the
    // blocks arrive. Adding the premerge guard while the surrounding frame is still on top also
    // places it after the if as a separate statement.
    if (premerge_start != 0) {
        // The blocks from where the clauses meet up to the merge run after the if, unless a
        // clause left the selection early.
        if (!guard_name.empty()) {
            PushGuard(guard_name, construct->end_id);
        } else {
            PushTrueGuard(construct->end_id);
        }
    }
    push_else();
    // This guard stands on the else frame and ends at the same block, so reaching that block
    // closes the guard first and then the else clause that holds it.
    if (then_start != 0 && else_start != 0 && !guard_name.empty()) {
        PushGuard(guard_name, else_end);
    }
    PushStatementFrame(
        construct, then_end,
        [this, if_builder](const StatementVector& statements) {
            if_builder->body = b().Block(Source{}, statements);
        },
        nesting);
    if (true_is_break) {
        AppendStatement(b().Break(Source{}));
    }
    if (true_is_continue) {
        AppendStatement(b().create<ast::ContinueStatement>(Source{}));
    }
    return Succeeded();
}

bool FunctionEmitter::EmitSwitchStart(const BlockInfo& block) {
    const Construct* construct = block.construct;
    KEST_ASSERT(construct->kind == Construct::Kind::kSwitchSelection);
    KEST_ASSERT(construct->begin_id == block.id);
    const Instruction* term = block.block->terminator();
    if (term->opcode() != spv::Op::OpSwitch || term->NumInOperands() < 2) {
        return Fail() << "internal error: switch-selection header " << block.id
                      << " does not end in an OpSwitch",
               false;
    }
    TypedExpression selector = MakeOperand(*term, 0);
    if (!selector) {
        return false;
    }
    // The type is found through the selector's defining instruction, because the OpSwitch itself
    // does not state whether its literals are signed.
    const Instruction* selector_def = parser_.DefinitionOf(term->GetSingleWordInOperand(0));
    const Instruction* selector_type =
        selector_def ? parser_.DefinitionOf(selector_def->type_id()) : nullptr;
    if (selector_type == nullptr || selector_type->opcode() != spv::Op::OpTypeInt) {
        return Fail() << "a switch selector must be an integer: " << Print(*term), false;
    }
    // WGSL needs case values of the same type as the selector, so the signedness chooses between
    // the i and u literal suffixes below.
    const bool is_signed = selector_type->GetSingleWordInOperand(1) != 0;
    if (selector_type->GetSingleWordInOperand(0) != 32) {
        return Fail() << "only 32-bit switch selectors are supported", false;
    }
    // One clause per distinct target, in structured order, so that a clause never runs into
    // the next; the targets' marks hold their selector values.
    std::vector<const BlockInfo*> heads;
    heads.push_back(Block(term->GetSingleWordInOperand(1)));
    // In-operand 1 is the default target, and literal and target pairs follow from index 2. With
    // six operands the loop visits i = 2 and i = 4 and takes the targets at 3 and 5.
    for (uint32_t i = 2; i + 1 < term->NumInOperands(); i += 2) {
        heads.push_back(Block(term->GetSingleWordInOperand(i + 1)));
    }
    // Must come before the sort, whose comparison dereferences each entry.
    if (std::find(heads.begin(), heads.end(), nullptr) != heads.end()) {
        return Fail() << "internal error: a switch target is not a block of the function: "
                      << Print(*term),
               false;
    }
    std::stable_sort(heads.begin(), heads.end(), [](const BlockInfo* x, const BlockInfo* y) {
        return x->order_pos < y->order_pos;
    });
    // Sorting by position has put repeated targets next to each other, which std::unique relies
    // on. A block that is both the default and a case target therefore gives one clause with both
    // kinds of selector.
    heads.erase(std::unique(heads.begin(), heads.end()), heads.end());

    const uint32_t nesting = TopNesting() + 1;
    auto* switch_builder = AddBuilderStatement<SwitchStatementBuilder>(selector.expr);
    // The extent of the whole switch; the clauses' frames stand above it.
    PushStatementFrame(construct, construct->end_id, nullptr, nesting);
    // The last clause first, so that the first clause's frame is on top.
    for (size_t i = heads.size(); i > 0; i--) {
        const BlockInfo* head = heads[i - 1];
        kest::Vector<const ast::CaseSelector*, 4> selectors;
        // The marks on a block name the switch they belong to. Literals recorded for a different
        // switch must not become selectors of this one.
        if (head->case_of_switch == construct && head->case_literals) {
            std::vector<uint64_t> values = *head->case_literals;
            std::stable_sort(values.begin(), values.end());
            for (uint64_t value : values) {
                // Keeps the low 32 bits, which the signed branch then reinterprets: 0xFFFFFFFF
                // becomes -1i for a signed selector and 4294967295u for an unsigned one.
                const auto low = static_cast<uint32_t>(value);
                const ast::Expression* literal =
                    is_signed ? static_cast<const ast::Expression*>(
                                    b().Literal(Source{}, static_cast<int32_t>(low),
                                                ast::IntLiteralExpression::Suffix::kI))
                              : b().Literal(Source{}, low, ast::IntLiteralExpression::Suffix::kU);
                selectors.Push(b().create<ast::CaseSelector>(Source{}, literal));
            }
        }
        // A default at the merge still gets its clause, which WGSL requires.
        if (head->default_of_switch == construct) {
            // A selector with a null expression is how the syntax tree spells default.
            selectors.Push(b().create<ast::CaseSelector>(
                Source{}, static_cast<const ast::Expression*>(nullptr)));
        }
        KEST_ASSERT(!selectors.IsEmpty());
        // Each clause ends where the next one starts. With three heads, i = 3 takes the last head
        // and ends at the switch's end, while i = 2 takes the middle head and ends at the last
        // head's block. A head that is the merge itself ends on its own block, so its frame closes
        // with no statements.
        const uint32_t clause_end = i < heads.size() ? heads[i]->id : construct->end_id;
        // Reserves a place that the completion handler fills later. The handler keeps an index and
        // not a pointer, since later pushes can move the vector's storage. The clauses land in
        // reverse, so heads A, B, C give slots C, B, A; that is harmless because WGSL clauses do
        // not fall through.
        const size_t slot = switch_builder->cases.Length();
        switch_builder->cases.Push(nullptr);
        PushStatementFrame(
            construct, clause_end,
            [this, switch_builder, slot, selectors](const StatementVector& statements) {
                switch_builder->cases[slot] =
                    b().Case(Source{}, selectors, b().Block(Source{}, statements));
            },
            nesting);
    }
    return Succeeded();
}

// Emits a block's own statements once, however often EmitBlock asks. They are gathered in a local
// list and reach the current frame only when all of them were built without an error.
bool FunctionEmitter::EmitBlockBody(const BlockInfo& block, bool* emitted) {
    if (*emitted) {
        return true;
    }
    StatementList statements;
    // Hoisted declarations go first, since the instructions after them may assign to those
    // variables.
    if (!DeclareHoisted(block, statements) || !EmitBlockInstructions(block, statements)) {
        return false;
    }
    // Phi writes close the block: they can use values the block has just computed, and they must
    // run before the break, continue or if that its terminator adds.
    EmitPhiAssignments(block, statements);
    if (!Succeeded()) {
        return false;
    }
    for (const ast::Statement* statement : statements) {
        AppendStatement(statement);
    }
    *emitted = true;
    return true;
}

// Handles the terminator of a block that starts no if or switch. OpSwitch is therefore an error
// here, while a conditional branch becomes a small if around the jumps its two edges need.
bool FunctionEmitter::EmitPlainTerminator(const BlockInfo& block) {
    const Instruction* term = block.block->terminator();
    auto target_block = [&](uint32_t in_index) -> const BlockInfo* {
        const BlockInfo* target = Block(term->GetSingleWordInOperand(in_index));
        if (target == nullptr) {
            Fail() << "internal error: branch to a block that is not in the function: "
                   << Print(*term);
        }
        return target;
    };
    switch (term->opcode()) {
        case spv::Op::OpReturn:
            AppendStatement(b().Return(Source{}));
            return true;
        case spv::Op::OpReturnValue: {
            TypedExpression value = MakeOperand(*term, 0);
            if (!value) {
                return false;
            }
            AppendStatement(b().Return(Source{}, value.expr));
            return true;
        }
        case spv::Op::OpKill:
        case spv::Op::OpTerminateInvocation:
            AppendStatement(b().Discard(Source{}));
            return true;
        case spv::Op::OpUnreachable:
            // The path still gets a statement that leaves the function, with a null value of the
            // result type when the function returns one.
            if (function_result_->Is<Void>()) {
                AppendStatement(b().Return(Source{}));
            } else {
                AppendStatement(b().Return(Source{}, parser_.MakeNullValue(function_result_)));
            }
            return true;
        case spv::Op::OpBranch: {
            const BlockInfo* target = target_block(0);
            if (target == nullptr) {
                return false;
            }
            // The edge may need no statement at all, for example when it leads forward, and
            // AppendStatement then ignores the null.
            AppendStatement(MakeEdgeStatement(block, *target, nullptr));
            return true;
        }
        case spv::Op::OpBranchConditional:
            break;
        case spv::Op::OpSwitch:
            return Fail() << "invalid structured control flow: found an OpSwitch that is not "
                             "preceded by an OpSelectionMerge: "
                          << Print(*term),
                   false;
        default:
            return Fail() << "unhandled block terminator: " << Print(*term), false;
    }

    const BlockInfo* true_block = target_block(1);
    const BlockInfo* false_block = target_block(2);
    if (true_block == nullptr || false_block == nullptr) {
        return false;
    }
    // With one target for both outcomes the condition decides nothing, so the branch is treated as
    // an unconditional one and no if is made.
    if (true_block == false_block) {
        AppendStatement(MakeEdgeStatement(block, *true_block, nullptr));
        return true;
    }
    auto edge_class_to = [&block](uint32_t id) {
        const EdgeClass* edge_class = block.EdgeClassTo(id);
        return edge_class != nullptr ? *edge_class : EdgeClass::kForwardEdge;
    };
    const EdgeClass true_edge = edge_class_to(true_block->id);
    const EdgeClass false_edge = edge_class_to(false_block->id);
    TypedExpression condition = MakeOperand(*term, 0);
    if (!condition) {
        return false;
    }
    if (true_edge == EdgeClass::kFallthrough || false_edge == EdgeClass::kFallthrough) {
        return Fail() << "Fallthrough not supported in WGSL", false;
    }
    if ((true_edge == EdgeClass::kLoopExit || false_edge == EdgeClass::kLoopExit) &&
        block.construct != nullptr && block.construct->kind == Construct::Kind::kContinue) {
        // The loop may end only here, at the last branch of its continuing block, and a
        // continuing block leaves its loop only through a break-if.
        const BlockInfo* target = Block(block.construct->begin_id);
        // When the continue construct is the whole loop, EmitBlock has emitted it as the loop's
        // body, where an ordinary break is valid. Only a separate continuing block takes the
        // break-if path.
        if (target != nullptr && !target->continue_is_whole_loop) {
            if (true_edge == EdgeClass::kLoopExit && false_edge == EdgeClass::kLoopExit) {
                return Fail() << "Both branches of if inside continuing break.", false;
            }
            // The break-if must fire when the loop exits. If the true edge goes back to the header
            // and the false edge leaves, the condition is negated, giving "break if !c"; the other
            // edge needs no statement.
            const ast::Expression* exit_condition =
                true_edge == EdgeClass::kLoopExit
                    ? condition.expr
                    : b().Unary(Source{}, core::UnaryOp::kNot, condition.expr);
            AppendStatement(b().BreakIf(Source{}, exit_condition));
            return true;
        }
    }
    // Filled by MakeEdgeStatement when an edge leaves an if that has a guard variable. The result
    // reads as "if (c) { guard = false; }" followed by "if (guard) { ... }" around the remaining
    // blocks of the clause.
    std::string flow_guard;
    const ast::Statement* then_statement = MakeEdgeStatement(block, *true_block, &flow_guard);
    const ast::Statement* else_statement = MakeEdgeStatement(block, *false_block, &flow_guard);
    AppendStatement(MakeBranchIf(condition.expr, then_statement, else_statement));
    if (!flow_guard.empty()) {
        // The rest of the clause runs only while the selection has not been left.
        PushGuard(flow_guard, statements_stack_.Back().end_id());
    }
    return true;
}

// Turns one control-flow edge into the statement it needs, or null when the order of the emitted
// blocks already takes control to the target. The edge must have been classified beforehand. When
// flow_guard is given, an exit through a guarded if also stores the guard's name there.
const ast::Statement* FunctionEmitter::MakeEdgeStatement(const BlockInfo& from,
                                                         const BlockInfo& to,
                                                         std::string* flow_guard) {
    const EdgeClass* edge_class = from.EdgeClassTo(to.id);
    if (edge_class == nullptr) {
        KEST_ICE << "the edge from block " << from.id << " to block " << to.id << " has no class";
        return nullptr;
    }
    switch (*edge_class) {
        case EdgeClass::kBackEdge:
        case EdgeClass::kForwardEdge:
            return nullptr;
        case EdgeClass::kSwitchExit: {
            // The merge block leads back to the header of the construct it closes, and from there
            // to the switch being left, which is needed to recognise that switch's own clauses
            // below.
            const BlockInfo* header = Block(to.merge_header);
            KEST_ASSERT(header != nullptr && header->id != 0);
            const Construct* exiting = header != nullptr ? header->construct : nullptr;
            KEST_ASSERT(exiting != nullptr && exiting->kind == Construct::Kind::kSwitchSelection);
            // A clause that reaches the merge or the next clause just ends.
            const uint32_t next = from.order_pos + 1;
            // Positions are compared, not ids. A block at position 5 that exits to a merge at
            // position 6 needs no break, while a merge at position 9 needs one unless position 6
            // starts another clause of the same switch.
            if (next == to.order_pos) {
                return nullptr;
            }
            // The size test protects the lookup in block_order_ when this is the last block.
            if (exiting != nullptr && exiting->Contains(next) && next < block_order_.size()) {
                const BlockInfo* next_block = Block(block_order_[next]);
                if (next_block != nullptr && (next_block->case_of_switch == exiting ||
                                              next_block->default_of_switch == exiting)) {
                    return nullptr;
                }
            }
            return b().Break(Source{});
        }
        case EdgeClass::kLoopExit:
            return b().Break(Source{});
        case EdgeClass::kContinueEdge:
            // If the continue target is the very next block, control reaches it by running off the
            // end of the loop body.
            if (to.order_pos == from.order_pos + 1) {
                return nullptr;
            }
            return b().create<ast::ContinueStatement>(Source{});
        case EdgeClass::kIfExit: {
            const BlockInfo* header = Block(to.merge_header);
            // Without a guard variable the exit needs no statement, because the frames' ends
            // already lead to the merge.
            if (header == nullptr || header->guard_var_name.empty()) {
                return nullptr;
            }
            // An unconditional branch passes null here and still gets the assignment below; it has
            // no use for the name, since it opens no guard afterwards.
            if (flow_guard != nullptr) {
                *flow_guard = header->guard_var_name;
            }
            return b().Assign(Source{}, Id(header->guard_var_name), b().Literal(Source{}, false));
        }
        case EdgeClass::kFallthrough:
            Fail() << "Fallthrough not supported in WGSL";
            return nullptr;
    }
    return nullptr;
}

const ast::Statement* FunctionEmitter::MakeBranchIf(const ast::Expression* condition,
                                                    const ast::Statement* then_statement,
                                                    const ast::Statement* else_statement) {
    // With nothing to do on either side no if is made, and the null travels on to AppendStatement,
    // which drops it. If only the else side has a statement, the if gets an empty then block and
    // the condition is not inverted.
    if (then_statement == nullptr && else_statement == nullptr) {
        return nullptr;
    }
    StatementList then_statements;
    if (then_statement != nullptr) {
        then_statements.Push(then_statement);
    }
    const ast::BlockStatement* else_block = nullptr;
    if (else_statement != nullptr) {
        StatementList else_statements;
        else_statements.Push(else_statement);
        else_block = b().Block(Source{}, else_statements);
    }
    return b().If(Source{}, condition, b().Block(Source{}, then_statements), else_block);
}

// Writes, at the end of a predecessor block, the variables that the phis of its successors read.
// On a failed operand it returns early without writing anything, and EmitBlockBody notices through
// Succeeded().
void FunctionEmitter::EmitPhiAssignments(const BlockInfo& from, StatementList& out) {
    if (from.phis_from_here.empty()) {
        return;
    }
    // Every value is read before any phi variable is written, so phis that read each other
    // see the values of this block.
    std::vector<std::pair<std::string, const ast::Expression*>> assignments;
    for (const Instruction* phi : from.phis_from_here) {
        // A phi's in-operands are pairs of a value and its parent block. For (v1, b1, v2, b2) and
        // parent b2, i = 0 is passed over and i = 2 matches, so operand 2 is the value. The search
        // stops at the first match.
        for (uint32_t i = 0; i + 1 < phi->NumInOperands(); i += 2) {
            if (phi->GetSingleWordInOperand(i + 1) != from.id) {
                continue;
            }
            TypedExpression value = MakeOperand(*phi, i);
            if (!value) {
                return;
            }
            // The "_phi" suffix must match the one EmitBlockInstructions uses when it reads the
            // variable.
            assignments.emplace_back(namer_.GetOrMakeName(phi->result_id()) + "_phi", value.expr);
            break;
        }
    }
    // With two or more writes, all the lets come first and all the assignments after them. Without
    // the temporaries, the first write could change a variable that a later value still reads. A
    // single assignment evaluates its value before it stores, so it needs none.
    if (assignments.size() > 1) {
        for (auto& [name, value] : assignments) {
            const std::string temp = namer_.ReserveDerivedName(name + "_next");
            out.Push(b().Decl(b().Let(Source{}, b().Symbols().Register(temp), value)));
            value = Id(temp);
        }
    }
    for (auto& [name, value] : assignments) {
        out.Push(b().Assign(Source{}, Id(name), value));
    }
}

// Emits the block's ordinary instructions in order. Labels, merge instructions and terminators are
// skipped, as they carry no statement of their own here and the terminator is turned into control
// flow by EmitPlainTerminator, EmitIfStart or EmitSwitchStart.
bool FunctionEmitter::EmitBlockInstructions(const BlockInfo& block, StatementList& out) {
    for (const auto& inst : *block.block) {
        if (!Succeeded()) {
            return false;
        }
        switch (inst.opcode()) {
            case spv::Op::OpLabel:
            case spv::Op::OpSelectionMerge:
            case spv::Op::OpLoopMerge:
            case spv::Op::OpBranch:
            case spv::Op::OpBranchConditional:
            case spv::Op::OpSwitch:
            case spv::Op::OpReturn:
            case spv::Op::OpReturnValue:
            case spv::Op::OpKill:
            case spv::Op::OpTerminateInvocation:
            case spv::Op::OpUnreachable:
            case spv::Op::OpLine:
            case spv::Op::OpNoLine:
            case spv::Op::OpNop:
                continue;
            case spv::Op::OpPhi: {
                const std::string name = namer_.GetOrMakeName(inst.result_id());
                const Type* type = ResultType(inst);
                if (type == nullptr) {
                    return false;
                }
                // The phi's result is a copy of its variable taken at this point. In a loop made
                // of one block, the variable is written again at the end of that block, and uses
                // of the result must still see the old value.
                if (!EmitConstDefOrWriteToHoisted(inst, {type, Id(name + "_phi")}, out)) {
                    return false;
                }
                continue;
            }
            default:
                break;
        }
        if (!EmitInstruction(inst, out)) {
            // A false result with no error recorded means that the instruction was not recognised,
            // so the message is added here; an error already reported is left as it is.
            if (Succeeded()) {
                Fail() << "unhandled instruction: " << Print(inst);
            }
            return false;
        }
    }
    return Succeeded();
}

// Gives an instruction's result its name in the output. A hoisted result already has a variable in
// a wider scope and is assigned; any other becomes a let at this place, visible only within the
// current block's scope. Either way it is marked as emitted, and an empty value returns false
// without touching the record.
bool FunctionEmitter::EmitConstDefOrWriteToHoisted(const Instruction& inst,
                                                   TypedExpression value,
                                                   StatementList& out) {
    if (!value) {
        return false;
    }
    const std::string name = namer_.GetOrMakeName(inst.result_id());
    DefInfo& def = defs_[inst.result_id()];
    def.emitted = true;
    if (def.hoisted) {
        out.Push(b().Assign(Source{}, Id(name), value.expr));
    } else {
        out.Push(b().Decl(b().create<ast::Let>(parser_.SourceOf(&inst), b().Ident(Source{}, name),
                                               value.type->Build(b()), value.expr,
                                               kest::VectorRef<const ast::Attribute*>{})));
    }
    return true;
}

}  // namespace kest::spirv::reader::ast_parser
