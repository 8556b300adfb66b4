// Tests of the function emitter's checks of a body's structure: every block ends in a terminator
// that stays in the function and never returns to its entry, every merge instruction names its
// merge block and continue target rightly, headers come before what they head in the structured
// order, constructs nest, switches own their targets, and every branch is one that nested WGSL
// statements can express. Validation refuses all these modules first in a read, so each is given
// to the parser directly.

#include <span>
#include <string>

#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/ast_parser/ast_parser_test_helper.h"
#include "source/opt/basic_block.h"
#include "source/opt/function.h"
#include "source/opt/instruction.h"
#include "source/opt/module.h"

namespace kest::spirv::reader::ast_parser {
namespace {

using test::IsValidSpirv;
using test::ParseWithoutValidation;

/// A compute entry point %1 whose body, after its entry block %10, is `blocks`; `after` comes
/// after the function.
std::string Module(const std::string& blocks, const std::string& after = "") {
    // The text stops right after the label of %10, so `blocks` has to start with the instructions
    // that end the entry block. IDs 1 to 7 and 10 are taken; %5 serves as the condition of
    // branches and %7 as the selector of switches. OpFunctionEnd is joined on directly, so
    // `blocks` must end its last instruction with a line break. The numbers matter beyond this
    // text, because the expected errors name blocks by them.
    return R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %1 "main"
               OpExecutionMode %1 LocalSize 1 1 1
          %2 = OpTypeVoid
          %3 = OpTypeFunction %2
          %4 = OpTypeBool
          %5 = OpConstantTrue %4
          %6 = OpTypeInt 32 0
          %7 = OpConstant %6 1
          %1 = OpFunction %2 None %3
         %10 = OpLabel
)" + blocks +
           "OpFunctionEnd\n" + after;
}

// One row of a table: a whole module as assembly text and what the parser should say about it.
struct Case {
    const char* name;
    std::string module;
    // Compared as a whole, so a row has to hold the full message, with its block numbers in the
    // right order. An empty string expects the module to be read without an error.
    const char* error;
};

/// Each case is one that spirv-val accepts when `valid`, and that the parser alone gives its
/// error for (empty when it reads).
void Check(std::span<const Case> cases, bool valid) {
    for (const Case& c : cases) {
        // Adds the row's name to a failure below, which would otherwise not show which module it
        // came from. The expectations do not stop the loop, so the remaining rows still run.
        SCOPED_TRACE(c.name);
        // This pins down what spirv-val thinks of the same text. A row meant to be refused that
        // turned out valid would mean that the parser turns away a good module, and a typing
        // mistake in an accepted row shows up here and not as a puzzling parser error. There is
        // one flag for a whole table, so valid and invalid modules need separate tables.
        EXPECT_EQ(IsValidSpirv(c.module), valid);
        EXPECT_EQ(ParseWithoutValidation(c.module), c.error);
    }
}

// These are the counterparts of the refusals below: they show that the surrounding module text
// causes no error by itself, and that the checks do not refuse too much.
TEST(SpirvReaderBlockChecksTest, AcceptedBodies) {
    // In the loop, block 20 is named as its own continue target, so its branch to itself is a
    // proper back edge and block 30 follows as the merge block. The next test has two rows with
    // the same self-branch, one without a loop merge and one with 30 as the continue target, and
    // both are refused.
    const Case cases[] = {
        {"a single block that returns", Module("OpReturn\n"), ""},
        {"a loop header that is its own continue target and branches to itself", Module(R"(
               OpBranch %20
         %20 = OpLabel
               OpLoopMerge %30 %20 None
               OpBranchConditional %5 %20 %30
         %30 = OpLabel
               OpReturn
         )"),
         ""},
    };
    Check(cases, true);
}

// Each of these mistakes can be seen from a block's own last instructions or from the IDs its
// merge instruction names, without working out which blocks enclose which. The rows start with
// where a terminator may lead, then pair merge instructions with terminators, and end with the
// rules for merge blocks, continue targets and self-branches.
TEST(SpirvReaderBlockChecksTest, RefusedTerminatorsAndMerges) {
    // A selection merge has to be followed by a conditional branch or a switch, and a loop merge
    // by a plain or conditional branch. The row with a selection merge before OpBranch and the one
    // with a loop merge before OpSwitch each break one half of that. The switch without a merge
    // instruction is refused even though its default and its case both go to 20, so that control
    // does not really diverge there.
    const Case cases[] = {
        {"a conditional branch whose targets are both the entry", Module(R"(
               OpBranch %20
         %20 = OpLabel
               OpBranchConditional %5 %10 %10
         )"),
         "Block 20 branches to function entry block 10"},
        {"a switch back to the entry as a case", Module(R"(
               OpBranch %20
         %20 = OpLabel
               OpSelectionMerge %30 None
               OpSwitch %7 %30 1 %10
         %30 = OpLabel
               OpReturn
         )"),
         "Block 20 branches to function entry block 10"},
        {"a branch to a block of another function", Module("OpBranch %90\n", R"(
          %8 = OpFunction %2 None %3
         %90 = OpLabel
               OpReturn
               OpFunctionEnd
         )"),
         "Block 10 in function 1 branches to 90 which is not a block in the function"},
        {"a selection header that ends in a plain branch", Module(R"(
               OpSelectionMerge %30 None
               OpBranch %30
         %30 = OpLabel
               OpReturn
         )"),
         "Selection header 10 does not end in an OpBranchConditional or OpSwitch instruction"},
        {"a switch without a merge instruction", Module(R"(
               OpSwitch %7 %20 1 %20
         %20 = OpLabel
               OpReturn
         )"),
         "invalid structured control flow: found an OpSwitch that is not preceded by an "
         "OpSelectionMerge: OpSwitch %7 %20 1 %20"},
        {"a loop header that ends in a switch", Module(R"(
               OpBranch %20
         %20 = OpLabel
               OpLoopMerge %40 %30 None
               OpSwitch %7 %30
         %30 = OpLabel
               OpBranch %20
         %40 = OpLabel
               OpReturn
         )"),
         "Loop header 20 does not end in an OpBranch or OpBranchConditional instruction"},
        {"a merge block that is no block", Module(R"(
               OpSelectionMerge %7 None
               OpBranchConditional %5 %20 %20
         %20 = OpLabel
               OpReturn
         )"),
         "Structured header block 10 declares invalid merge block 7"},
        {"a header that is its own merge block", Module(R"(
               OpBranch %20
         %20 = OpLabel
               OpSelectionMerge %20 None
               OpBranchConditional %5 %30 %30
         %30 = OpLabel
               OpReturn
         )"),
         "Structured header block 20 cannot be its own merge block"},
        {"two headers of one merge block, named in function order", Module(R"(
               OpSelectionMerge %40 None
               OpBranchConditional %5 %20 %40
         %20 = OpLabel
               OpSelectionMerge %40 None
               OpBranchConditional %5 %30 %40
         %30 = OpLabel
               OpBranch %40
         %40 = OpLabel
               OpReturn
         )"),
         "Block 40 declared as merge block for more than one header: 10, 20"},
        {"the entry block as a loop header", Module(R"(
               OpLoopMerge %30 %20 None
               OpBranch %20
         %20 = OpLabel
               OpBranch %30
         %30 = OpLabel
               OpReturn
         )"),
         "Function entry block 10 cannot be a loop header"},
        {"a continue target that is no block", Module(R"(
               OpBranch %20
         %20 = OpLabel
               OpLoopMerge %30 %7 None
               OpBranch %30
         %30 = OpLabel
               OpReturn
         )"),
         "Structured header 20 declares invalid continue target 7"},
        {"a continue target that is the merge block", Module(R"(
               OpBranch %20
         %20 = OpLabel
               OpLoopMerge %30 %30 None
               OpBranch %30
         %30 = OpLabel
               OpReturn
         )"),
         "Invalid structured header block 20: declares block 30 as both its merge block and "
         "continue target"},
        {"two loops of one continue target", Module(R"(
               OpBranch %20
         %20 = OpLabel
               OpLoopMerge %60 %50 None
               OpBranch %30
         %30 = OpLabel
               OpLoopMerge %40 %50 None
               OpBranch %50
         %40 = OpLabel
               OpBranch %60
         %50 = OpLabel
               OpBranchConditional %5 %20 %60
         %60 = OpLabel
               OpReturn
         )"),
         "Block 50 declared as continue target for more than one header: 20, 30"},
        {"a block that branches to itself without a loop", Module(R"(
               OpBranch %20
         %20 = OpLabel
               OpBranchConditional %5 %20 %30
         %30 = OpLabel
               OpReturn
         )"),
         "Block 20 branches to itself but is not its own continue target"},
        {"a loop header that branches to itself with another continue target", Module(R"(
               OpBranch %20
         %20 = OpLabel
               OpLoopMerge %40 %30 None
               OpBranchConditional %5 %20 %40
         %30 = OpLabel
               OpBranch %20
         %40 = OpLabel
               OpReturn
         )"),
         "Block 20 branches to itself but is not its own continue target"},
    };
    // Several rows name ID 7, the integer constant, as merge block or continue target: the ID is
    // defined in the module but labels no block. In the rows where two headers share a merge block
    // or a continue target, the message lists the headers in function order, as in "10, 20".
    Check(cases, false);
}

// Here the merge instructions are well formed by themselves, but control can reach the blocks in
// an order that nested statements cannot follow. A header has to be passed before its merge block
// and its continue target, and a loop's merge block has to come after its continue construct, as
// the code after a WGSL loop follows the loop's continuing part.
TEST(SpirvReaderBlockChecksTest, RefusedOrders) {
    // In the first row control runs 20, 60, 50, 40, so block 50 is reached before block 40, the
    // header that claims it as its merge block. In the second, block 10 branches straight to 30
    // and 30 goes on to 20, so the continue target 30 is entered without passing its loop header
    // 20.
    const Case cases[] = {
        {"a header placed after its merge block", Module(R"(
               OpBranch %20
         %20 = OpLabel
               OpLoopMerge %90 %50 None
               OpBranch %60
         %60 = OpLabel
               OpBranch %50
         %50 = OpLabel
               OpBranch %40
         %40 = OpLabel
               OpSelectionMerge %50 None
               OpBranchConditional %5 %50 %50
         %90 = OpLabel
               OpReturn
         )"),
         "Header 40 does not strictly dominate its merge block 50"},
        {"a loop header placed after its continue target", Module(R"(
               OpSelectionMerge %95 None
               OpBranchConditional %5 %95 %30
         %30 = OpLabel
               OpBranch %20
         %20 = OpLabel
               OpLoopMerge %90 %30 None
               OpBranch %30
         %90 = OpLabel
               OpBranch %95
         %95 = OpLabel
               OpReturn
         )"),
         "Loop header 20 does not dominate its continue target 30"},
        {"a loop's merge block placed before its continue target", Module(R"(
               OpBranch %20
         %20 = OpLabel
               OpLoopMerge %40 %30 None
               OpBranchConditional %5 %40 %50
         %50 = OpLabel
               OpBranch %30
         %40 = OpLabel
               OpBranch %30
         %30 = OpLabel
               OpBranch %20
         )"),
         "Merge block 40 for loop headed at block 20 appears at or before the loop's "
         "continue construct headed by block 30"},
    };
    // In the last row, merge block 40 branches to continue target 30, which puts 40 before 30 in
    // any order that follows the branches. Code that belongs after the loop would thus have to
    // lead back into it.
    Check(cases, false);
}

// The first row makes two constructs cross. The selection headed by 10 ends at 50, while the one
// headed by 20 starts inside it and ends at 60, so neither contains the other. The remaining rows
// concern the targets of switches, which become the clauses of a WGSL switch: a clause has to lie
// between the switch and its merge block, and belongs to that one switch.
TEST(SpirvReaderBlockChecksTest, RefusedConstructsAndSwitchTargets) {
    // The same four mistakes are made first with the default target and then with a case target: a
    // target before the switch, one after its merge block, one shared by two switches, and one
    // that is the merge block of another header. The two kinds have messages of their own, so a
    // change to one check needs a look at its twin.
    const Case cases[] = {
        {"a selection whose merge lies inside another that ends after it", Module(R"(
               OpSelectionMerge %50 None
               OpBranchConditional %5 %20 %50
         %20 = OpLabel
               OpSelectionMerge %60 None
               OpBranchConditional %5 %30 %60
         %30 = OpLabel
               OpBranch %50
         %50 = OpLabel
               OpBranch %60
         %60 = OpLabel
               OpReturn
         )"),
         "internal error: unbalanced structured constructs when labeling structured "
         "constructs: ended with 1 unterminated constructs"},
        {"a switch's default target before the switch", Module(R"(
               OpBranch %20
         %20 = OpLabel
               OpLoopMerge %90 %80 None
               OpBranch %30
         %30 = OpLabel
               OpSelectionMerge %40 None
               OpSwitch %7 %20 1 %40
         %40 = OpLabel
               OpBranch %80
         %80 = OpLabel
               OpBranch %20
         %90 = OpLabel
               OpReturn
         )"),
         "Switch branch from block 30 to default target block 20 can't be a back-edge"},
        {"a switch's default target after its merge", Module(R"(
               OpSelectionMerge %40 None
               OpSwitch %7 %50 1 %30
         %30 = OpLabel
               OpBranch %40
         %40 = OpLabel
               OpBranch %50
         %50 = OpLabel
               OpReturn
         )"),
         "Switch branch from block 10 to default block 50 escapes the selection construct"},
        {"a default target of two switches", Module(R"(
               OpSelectionMerge %90 None
               OpSwitch %7 %50 1 %20
         %20 = OpLabel
               OpSelectionMerge %60 None
               OpSwitch %7 %50 1 %30
         %30 = OpLabel
               OpBranch %60
         %50 = OpLabel
               OpBranch %60
         %60 = OpLabel
               OpBranch %90
         %90 = OpLabel
               OpReturn
         )"),
         "Block 50 is declared as the default target for two OpSwitch instructions, at "
         "blocks 10 and 20"},
        {"a default target that is the merge block of another header", Module(R"(
               OpSelectionMerge %90 None
               OpSwitch %7 %50 1 %20
         %20 = OpLabel
               OpSelectionMerge %50 None
               OpSwitch %7 %50 1 %30
         %30 = OpLabel
               OpBranch %50
         %50 = OpLabel
               OpBranch %90
         %90 = OpLabel
               OpReturn
         )"),
         "Block 50 is the default block for switch-selection header 10 and also the merge "
         "block for 20 (violates dominance rule)"},
        {"a switch's case target before the switch", Module(R"(
               OpBranch %20
         %20 = OpLabel
               OpLoopMerge %90 %80 None
               OpBranch %30
         %30 = OpLabel
               OpSelectionMerge %40 None
               OpSwitch %7 %40 1 %20
         %40 = OpLabel
               OpBranch %80
         %80 = OpLabel
               OpBranch %20
         %90 = OpLabel
               OpReturn
         )"),
         "Switch branch from block 30 to case target block 20 can't be a back-edge"},
        {"a switch's case target after its merge", Module(R"(
               OpSelectionMerge %40 None
               OpSwitch %7 %30 1 %50
         %30 = OpLabel
               OpBranch %40
         %40 = OpLabel
               OpBranch %50
         %50 = OpLabel
               OpReturn
         )"),
         "Switch branch from block 10 to case target block 50 escapes the selection "
         "construct"},
        {"a case target that is the merge block of another header", Module(R"(
               OpSelectionMerge %90 None
               OpSwitch %7 %90 1 %20 2 %50
         %20 = OpLabel
               OpSelectionMerge %50 None
               OpSwitch %7 %50 1 %30
         %30 = OpLabel
               OpBranch %50
         %50 = OpLabel
               OpBranch %90
         %90 = OpLabel
               OpReturn
         )"),
         "Block 50 is a case block for switch-selection header 10 and also the merge "
         "block for 20 (violates dominance rule)"},
        {"a case target of two switches", Module(R"(
               OpSelectionMerge %90 None
               OpSwitch %7 %90 1 %20 2 %50
         %20 = OpLabel
               OpSelectionMerge %60 None
               OpSwitch %7 %60 1 %50
         %50 = OpLabel
               OpBranch %60
         %60 = OpLabel
               OpBranch %90
         %90 = OpLabel
               OpReturn
         )"),
         "Block 50 is declared as the switch case target for two OpSwitch instructions, "
         "at blocks 10 and 20"},
    };
    // In three of the four case target rows the switch at fault has its own merge block as its
    // default, such as `OpSwitch %7 %90 1 %20 2 %50` under merge block 90. Such a default is no
    // error, which leaves the case target as the only thing to refuse. Where two switches share
    // block 50, the message names the outer header 10 before the inner header 20.
    Check(cases, false);
}

// These modules have their merge instructions in place, and it is a single branch or return that
// cannot be written in WGSL. The rows go from ways out of a continue construct, through branches
// that leave a loop or enter a construct at the wrong place, to conditional branches whose two
// sides do not form separate clauses.
TEST(SpirvReaderBlockChecksTest, RefusedEdges) {
    // A back edge has to come from the last block of the continue construct and go to the header
    // of that same loop. With continue target 40 followed by 50, only 50 may branch to 20, so
    // 40->20 is refused. In the nested loops, 40 continues the loop headed by 30 but branches to
    // 20, and the message names 30 as the header it expected.
    const Case cases[] = {
        {"a return from a continue construct", Module(R"(
               OpBranch %20
         %20 = OpLabel
               OpLoopMerge %90 %30 None
               OpBranch %30
         %30 = OpLabel
               OpReturn
         %90 = OpLabel
               OpReturn
         )"),
         "Invalid function exit at block 30 from continue construct starting at 30"},
        {"a back edge from a loop's body", Module(R"(
               OpBranch %20
         %20 = OpLabel
               OpLoopMerge %90 %40 None
               OpBranch %30
         %30 = OpLabel
               OpBranchConditional %5 %20 %40
         %40 = OpLabel
               OpBranchConditional %5 %20 %90
         %90 = OpLabel
               OpReturn
         )"),
         "Invalid backedge (30->20): 30 is not in a continue construct"},
        {"a back edge from a continue construct's first of two blocks", Module(R"(
               OpBranch %20
         %20 = OpLabel
               OpLoopMerge %90 %40 None
               OpBranch %40
         %40 = OpLabel
               OpBranchConditional %5 %20 %50
         %50 = OpLabel
               OpBranchConditional %5 %20 %90
         %90 = OpLabel
               OpReturn
         )"),
         "Invalid exit (40->20) from continue construct: 40 is not the last block in the "
         "continue construct starting at 40 (violates post-dominance rule)"},
        {"a back edge of an inner continue construct to the outer loop", Module(R"(
               OpBranch %20
         %20 = OpLabel
               OpLoopMerge %90 %80 None
               OpBranch %30
         %30 = OpLabel
               OpLoopMerge %70 %40 None
               OpBranch %40
         %40 = OpLabel
               OpBranchConditional %5 %20 %70
         %70 = OpLabel
               OpBranch %80
         %80 = OpLabel
               OpBranchConditional %5 %20 %90
         %90 = OpLabel
               OpReturn
         )"),
         "Invalid backedge (40->20): does not branch to the corresponding loop header, "
         "expected 30"},
        {"an exit from a continue construct's first of two blocks", Module(R"(
               OpBranch %20
         %20 = OpLabel
               OpLoopMerge %90 %40 None
               OpBranch %40
         %40 = OpLabel
               OpBranchConditional %5 %50 %90
         %50 = OpLabel
               OpBranch %20
         %90 = OpLabel
               OpReturn
         )"),
         "Invalid exit (40->90) from continue construct: 40 is not the last block in the "
         "continue construct starting at 40 (violates post-dominance rule)"},
        {"a branch from a loop's body past its continue target", Module(R"(
               OpBranch %20
         %20 = OpLabel
               OpLoopMerge %90 %40 None
               OpBranch %30
         %30 = OpLabel
               OpBranch %50
         %40 = OpLabel
               OpBranch %50
         %50 = OpLabel
               OpBranchConditional %5 %20 %90
         %90 = OpLabel
               OpReturn
         )"),
         "Branch from block 30 to block 50 is an invalid exit from construct starting at "
         "block 20; branch bypasses continue target 40"},
        {"a branch from a loop's body past its merge block", Module(R"(
               OpSelectionMerge %95 None
               OpBranchConditional %5 %20 %95
         %20 = OpLabel
               OpLoopMerge %90 %40 None
               OpBranch %30
         %30 = OpLabel
               OpBranch %95
         %40 = OpLabel
               OpBranch %20
         %90 = OpLabel
               OpBranch %95
         %95 = OpLabel
               OpReturn
         )"),
         "Branch from block 30 to block 95 is an invalid exit from construct starting at "
         "block 20; branch bypasses merge block 90"},
        {"a branch into a selection past its header", Module(R"(
               OpSelectionMerge %90 None
               OpBranchConditional %5 %20 %80
         %20 = OpLabel
               OpSelectionMerge %60 None
               OpBranchConditional %5 %40 %60
         %40 = OpLabel
               OpBranch %50
         %50 = OpLabel
               OpBranch %60
         %60 = OpLabel
               OpBranch %90
         %80 = OpLabel
               OpBranch %50
         %90 = OpLabel
               OpReturn
         )"),
         "Branch from 10 to 80 bypasses header 20 (dominance rule violated)"},
        {"a branch into a continue construct past its continue target", Module(R"(
               OpSelectionMerge %95 None
               OpBranchConditional %5 %50 %20
         %20 = OpLabel
               OpLoopMerge %90 %40 None
               OpBranch %30
         %30 = OpLabel
               OpBranch %40
         %40 = OpLabel
               OpBranch %50
         %50 = OpLabel
               OpBranchConditional %5 %20 %90
         %90 = OpLabel
               OpBranch %95
         %95 = OpLabel
               OpReturn
         )"),
         "Branch from 10 to 50 bypasses continue target 40 (dominance rule violated)"},
        {"a conditional branch to two blocks without a merge instruction", Module(R"(
               OpBranch %20
         %20 = OpLabel
               OpBranchConditional %5 %30 %40
         %30 = OpLabel
               OpBranch %50
         %40 = OpLabel
               OpBranch %50
         %50 = OpLabel
               OpReturn
         )"),
         "Control flow diverges at block 20 (to 30, 40) but it is not a structured header "
         "(it has no merge instruction)"},
        {"a true branch that is the merge block of another header", Module(R"(
               OpSelectionMerge %90 None
               OpBranchConditional %5 %40 %20
         %20 = OpLabel
               OpSelectionMerge %40 None
               OpBranchConditional %5 %30 %40
         %30 = OpLabel
               OpBranch %40
         %40 = OpLabel
               OpBranch %90
         %90 = OpLabel
               OpReturn
         )"),
         "Block 40 is the true branch for if-selection header 10 and also the merge block "
         "for header block 20 (violates dominance rule)"},
        {"a false branch that is the merge block of another header", Module(R"(
               OpSelectionMerge %90 None
               OpBranchConditional %5 %20 %40
         %20 = OpLabel
               OpSelectionMerge %40 None
               OpBranchConditional %5 %30 %40
         %30 = OpLabel
               OpBranch %40
         %40 = OpLabel
               OpBranch %90
         %90 = OpLabel
               OpReturn
         )"),
         "Block 40 is the false branch for if-selection header 10 and also the merge "
         "block for header block 20 (violates dominance rule)"},
        {"clauses that meet at the merge block of another header", Module(R"(
               OpSelectionMerge %90 None
               OpBranchConditional %5 %20 %30
         %20 = OpLabel
               OpBranch %50
         %30 = OpLabel
               OpSelectionMerge %50 None
               OpBranchConditional %5 %40 %50
         %40 = OpLabel
               OpBranch %50
         %50 = OpLabel
               OpBranch %90
         %90 = OpLabel
               OpReturn
         )"),
         "Block 50 is the merge block for 30 but has alternate paths reaching it, "
         "starting from blocks 20 and 30 which are the true and false branches for the "
         "if-selection header block 10 (violates dominance rule)"},
    };
    // In the row about entering a selection past its header, the message names the branch from 10
    // to 80, although it is 80 that jumps into the middle, to 50. Block 50 lies between header 20
    // and its merge block 60, and 80, which leads there, is counted as inside as well. In the last
    // row, 20 goes straight to 50 while 30 also merges there, so 50 would have to follow the inner
    // if and the other clause at once.
    Check(cases, false);
}

// The module's text cannot hold a block without a terminator (SPIRV-Tools does not build one),
// so the terminator of a built one is taken away.
TEST(SpirvReaderBlockChecksTest, BlockWithoutTerminator) {
    // The module starts out sound: 10 branches to 20, and 20 returns. The missing terminator is
    // then the only thing the parser can object to.
    const std::string module = Module(R"(
               OpBranch %20
         %20 = OpLabel
               OpReturn
         )");
    // The second argument is a function that gets the parser once its module is built and before
    // the body is checked, so that a test can alter instructions which assembly text could not
    // express.
    EXPECT_EQ(ParseWithoutValidation(module,
                                     [](ASTParser& parser) {
                                         for (auto& function : *parser.ir_module()) {
                                             for (auto& block : function) {
                                                 // The label %20 of the text is found again by its
                                                 // number, which is also the one in the expected
                                                 // message.
                                                 if (block.id() == 20) {
                                                     // The instruction stays in the block as an OpNop and
                                                     // is not removed. The block is therefore not empty,
                                                     // but its last instruction no longer ends it.
                                                     block.terminator()->ToNop();
                                                 }
                                             }
                                         }
                                     }),
              "Block 20 has no terminator");
}

}  // namespace
}  // namespace kest::spirv::reader::ast_parser
