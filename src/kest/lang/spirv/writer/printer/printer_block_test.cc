// Tests of the printer's blocks, branches and phis, and of its loops and switches.

#include "kest/lang/core/ir/block_param.h"
#include "kest/lang/core/ir/if.h"
#include "kest/lang/core/ir/loop.h"
#include "kest/lang/core/ir/multi_in_block.h"
#include "kest/lang/core/ir/switch.h"
#include "kest/lang/spirv/writer/printer/printer.h"
#include "kest/lang/spirv/writer/printer/printer_test_helper.h"

namespace kest::spirv::writer::test {
namespace {

using core::ir::Function;
using testing::ElementsAre;
using testing::HasSubstr;

class PrinterBlockTest : public PrinterTest {
  protected:
    /// A compute entry point "main" whose body `body` fills; `body` ends it.
    Function* Main() {
        return b.Function("main", ty_void(), Function::PipelineStage::kCompute,
                          std::array<uint32_t, 3>{1, 1, 1});
    }

    /// A private i32 variable that the constructs store to.
    core::ir::Var* Private() {
        core::ir::Var* var = nullptr;
        b.Append(mod.root_block,
                 [&] { var = b.Var("x", ty_ptr(core::AddressSpace::kPrivate, ty_i32())); });
        return var;
    }
};

TEST_F(PrinterBlockTest, EmptyBlockIsUnreachable) {
    auto* main = Main();
    b.Append(main->Block(), [&] {
        auto* sw = b.Switch(b.Constant(core::i32(0)));
        b.Case(sw, {nullptr});
        b.Return(main);
    });
    EXPECT_THAT(Print(), HasLines(R"(
        OpSelectionMerge %8 None
        OpSwitch %6 %5
        %5 = OpLabel
        OpUnreachable
        %8 = OpLabel
        OpReturn
    )"));
}

// A discard that demote-to-helper leaves, in a function that no fragment entry point reaches,
// ends the invocation in a selection of its own, always taken; what follows it goes on in the
// selection's merge block, inside the constructs around the discard.
TEST_F(PrinterBlockTest, DiscardLeftInAFunctionNoFragmentReachesKills) {
    auto* x = Private();
    auto* helper = b.Function("helper", ty_void());
    b.Append(helper->Block(), [&] {
        b.Discard();
        b.Store(x, b.Constant(core::i32(1)));
        b.Return(helper);
    });
    auto* main = Main();
    b.Append(main->Block(), [&] { b.Return(main); });
    const std::string text = Print();
    EXPECT_THAT(text, HasLines(R"(
        %8 = OpLabel
        OpSelectionMerge %9 None
        OpBranchConditional %11 %10 %9
        %10 = OpLabel
        OpKill
        %9 = OpLabel
        OpStore %1 %13
        OpReturn
    )"));
    EXPECT_THAT(text, HasSubstr("%11 = OpConstantTrue %12\n"));
}

// Within a loop's body the block after the discard stays inside the loop, so that its branch to
// the continue target is one the loop may make; within a continuing block, where no kill is
// valid, the discard is left out; an exit after one names the block it lies in in its phi.
TEST_F(PrinterBlockTest, DiscardInALoopKeepsWhatFollowsInsideTheLoop) {
    for (const bool in_continuing : {false, true}) {
        SCOPED_TRACE(in_continuing ? "in the continuing block" : "in the body");
        auto* x = Private();
        auto* helper = b.Function(in_continuing ? "helper_c" : "helper_b", ty_void());
        b.Append(helper->Block(), [&] {
            auto* loop = b.Loop();
            b.Append(loop->Body(), [&] {
                if (!in_continuing) {
                    b.Discard();
                }
                b.Store(x, b.Constant(core::i32(1)));
                b.Continue(loop);
            });
            b.Append(loop->Continuing(), [&] {
                if (in_continuing) {
                    b.Discard();
                }
                b.BreakIf(loop, b.Constant(true));
            });
            b.Return(helper);
        });
    }
    auto* x = Private();
    auto* with_result = b.Function("with_result", ty_void());
    b.Append(with_result->Block(), [&] {
        auto* branch = b.If(b.Constant(true));
        auto* result = b.InstructionResult(ty_bool());
        branch->SetResults(Vector<core::ir::InstructionResult*, 1>{result});
        b.Append(branch->True(), [&] {
            b.Discard();
            b.ExitIf(branch, b.Constant(false));
        });
        b.Append(branch->False(), [&] { b.ExitIf(branch, b.Constant(true)); });
        b.Store(x, b.Constant(core::i32(2)));
        b.Return(with_result);
    });
    auto* main = Main();
    b.Append(main->Block(), [&] { b.Return(main); });
    // Print validates the module.
    const std::string text = Print();
    size_t kills = 0;
    for (size_t at = text.find("OpKill"); at != std::string::npos;
         at = text.find("OpKill", at + 1)) {
        kills++;
    }
    EXPECT_EQ(kills, 2u) << text;
    // The phi of the if names the block after the kill.
    EXPECT_THAT(text, HasLines(R"(
        %29 = OpLabel
        OpSelectionMerge %31 None
        OpBranchConditional %17 %32 %31
        %32 = OpLabel
        OpKill
        %31 = OpLabel
        OpBranch %28
        %30 = OpLabel
        OpBranch %28
        %28 = OpLabel
        %33 = OpPhi %18 %17 %30 %34 %31
    )"));
}

TEST_F(PrinterBlockTest, IfWithAnEmptyFalseBlockBranchesToItsMerge) {
    auto* x = Private();
    auto* main = Main();
    b.Append(main->Block(), [&] {
        auto* branch = b.If(b.Constant(true));
        b.Append(branch->True(), [&] {
            b.Store(x, b.Constant(core::i32(1)));
            b.ExitIf(branch);
        });
        b.Append(branch->False(), [&] { b.ExitIf(branch); });
        b.Return(main);
    });
    EXPECT_THAT(Print(), HasLines(R"(
        OpSelectionMerge %9 None
        OpBranchConditional %11 %10 %9
        %10 = OpLabel
        OpStore %1 %13
        OpBranch %9
        %9 = OpLabel
        OpReturn
    )"));
}

TEST_F(PrinterBlockTest, IfThatOnlyExitsHasBothTargetsAtItsMerge) {
    auto* main = Main();
    b.Append(main->Block(), [&] {
        auto* branch = b.If(b.Constant(true));
        b.Append(branch->True(), [&] { b.ExitIf(branch); });
        b.Return(main);
    });
    EXPECT_THAT(Print(), HasLines(R"(
        OpSelectionMerge %5 None
        OpBranchConditional %6 %5 %5
        %5 = OpLabel
        OpReturn
    )"));
}

TEST_F(PrinterBlockTest, IfResultIsAPhiWithItsLabelsAscendingAndUndefForAMissingValue) {
    auto* x = Private();
    auto* main = Main();
    b.Append(main->Block(), [&] {
        auto* branch = b.If(b.Constant(true));
        auto* result = b.InstructionResult(ty_i32());
        branch->SetResults(Vector<core::ir::InstructionResult*, 1>{result});
        // The false block's exit is made first, so the exits are not in the order of the labels
        // (the true block's is numbered first).
        b.Append(branch->False(), [&] { b.ExitIf(branch, b.Constant(core::i32(2))); });
        b.Append(branch->True(), [&] { b.ExitIf(branch); });
        b.Store(x, result);
        b.Return(main);
    });
    // Both blocks are printed although they only exit; the true block's exit carries no value.
    EXPECT_THAT(Print(), HasLines(R"(
        OpSelectionMerge %9 None
        OpBranchConditional %12 %10 %11
        %10 = OpLabel
        OpBranch %9
        %11 = OpLabel
        OpBranch %9
        %9 = OpLabel
        %14 = OpPhi %3 %15 %10 %16 %11
        OpStore %1 %14
    )"));
    EXPECT_THAT(Disassemble(words), HasLines(R"(
        %15 = OpUndef %3
        %16 = OpConstant %3 2
    )"));
}

TEST_F(PrinterBlockTest, NestedIfExitsToItsOwnMergeAndTheOuterPhiNamesTheInnerMerge) {
    auto* x = Private();
    auto* main = Main();
    b.Append(main->Block(), [&] {
        auto* outer = b.If(b.Constant(true));
        auto* result = b.InstructionResult(ty_i32());
        outer->SetResults(Vector<core::ir::InstructionResult*, 1>{result});
        b.Append(outer->True(), [&] {
            auto* inner = b.If(b.Constant(false));
            b.Append(inner->True(), [&] {
                b.Store(x, b.Constant(core::i32(3)));
                b.ExitIf(inner);
            });
            b.ExitIf(outer, b.Constant(core::i32(1)));
        });
        b.Append(outer->False(), [&] { b.ExitIf(outer, b.Constant(core::i32(2))); });
        b.Store(x, result);
        b.Return(main);
    });
    EXPECT_THAT(Print(), HasLines(R"(
        OpSelectionMerge %9 None
        OpBranchConditional %12 %10 %11
        %10 = OpLabel
        OpSelectionMerge %14 None
        OpBranchConditional %16 %15 %14
        %15 = OpLabel
        OpStore %1 %17
        OpBranch %14
        %14 = OpLabel
        OpBranch %9
        %11 = OpLabel
        OpBranch %9
        %9 = OpLabel
        %18 = OpPhi %3 %19 %11 %20 %14
    )"));
}

TEST_F(PrinterBlockTest, NamedResultsAreNamedOnce) {
    auto* x = Private();
    auto* main = Main();
    b.Append(main->Block(), [&] {
        auto* sum = b.Add(ty_i32(), b.Load(x), b.Constant(core::i32(1)));
        mod.SetName(sum, "sum");
        b.Store(x, sum);
        b.Return(main);
    });
    const std::string text = Print();
    EXPECT_THAT(text, HasLines(R"(
        OpName %1 "x"
        OpName %5 "main"
        OpName %10 "sum"
    )"));
}

// --- Loops and switches --------------------------------------------------------------------------

using PrinterLoopTest = PrinterBlockTest;

TEST_F(PrinterLoopTest, LoopWithoutInitializerOrContinuingTerminator) {
    auto* main = Main();
    b.Append(main->Block(), [&] {
        auto* loop = b.Loop();
        b.Append(loop->Body(), [&] { b.ExitLoop(loop); });
        b.Return(main);
    });
    // Ids: body 5, continuing 6, header 7, merge 8.
    EXPECT_THAT(Print(), HasLines(R"(
        %4 = OpLabel
        OpBranch %7
        %7 = OpLabel
        OpLoopMerge %8 %6 None
        OpBranch %5
        %5 = OpLabel
        OpBranch %8
        %6 = OpLabel
        OpBranch %7
        %8 = OpLabel
        OpReturn
    )"));
}

TEST_F(PrinterLoopTest, InitializerBodyParametersContinueAndBreakIf) {
    auto* x = Private();
    auto* main = Main();
    b.Append(main->Block(), [&] {
        auto* loop = b.Loop();
        auto* i = b.BlockParam("i", ty_i32());
        loop->Body()->SetParams({i});
        b.Append(loop->Initializer(), [&] { b.NextIteration(loop, b.Constant(core::i32(0))); });
        b.Append(loop->Body(), [&] {
            b.Store(x, i);
            b.Continue(loop);
        });
        b.Append(loop->Continuing(), [&] {
            auto* next = b.Add(ty_i32(), i, b.Constant(core::i32(1)));
            b.BreakIf(loop, b.Equal(ty_bool(), next, b.Constant(core::i32(4))), next);
        });
        b.Return(main);
    });
    // Ids: initializer 9, body 10, continuing 11, header 12, merge 13; the phi names the
    // continuing block's sum before it is defined.
    EXPECT_THAT(Print(), HasLines(R"(
        OpBranch %9
        %9 = OpLabel
        OpBranch %12
        %12 = OpLabel
        %14 = OpPhi %3 %15 %9 %16 %11
        OpLoopMerge %13 %11 None
        OpBranch %10
        %10 = OpLabel
        OpStore %1 %14
        OpBranch %11
        %11 = OpLabel
        %16 = OpIAdd %3 %14 %17
        %18 = OpIEqual %20 %16 %19
        OpBranchConditional %18 %13 %12
        %13 = OpLabel
        OpReturn
    )"));
}

TEST_F(PrinterLoopTest, NestedLoopsBranchToTheirOwnLabels) {
    auto* main = Main();
    b.Append(main->Block(), [&] {
        auto* outer = b.Loop();
        b.Append(outer->Body(), [&] {
            auto* inner = b.Loop();
            b.Append(inner->Body(), [&] { b.ExitLoop(inner); });
            b.Continue(outer);
        });
        b.Append(outer->Continuing(), [&] { b.BreakIf(outer, b.Constant(true)); });
        b.Return(main);
    });
    // Outer: body 5, continuing 6, header 7, merge 8; inner: body 9, continuing 10, header 11,
    // merge 12. The outer continue after the inner loop is in the inner merge block.
    EXPECT_THAT(Print(), HasLines(R"(
        %5 = OpLabel
        OpBranch %11
        %11 = OpLabel
        OpLoopMerge %12 %10 None
        OpBranch %9
        %9 = OpLabel
        OpBranch %12
        %10 = OpLabel
        OpBranch %11
        %12 = OpLabel
        OpBranch %6
        %6 = OpLabel
        OpBranchConditional %13 %8 %7
        %8 = OpLabel
    )"));
}

TEST_F(PrinterLoopTest, SwitchCasesAndSelectors) {
    auto* x = Private();
    auto* main = Main();
    b.Append(main->Block(), [&] {
        auto* sw = b.Switch(b.Load(x));
        auto* a = b.Case(sw, {b.Constant(core::i32(1)), b.Constant(core::i32(2))});
        auto* both = b.Case(sw, {nullptr, b.Constant(core::i32(-1))});
        b.Append(a, [&] {
            b.Store(x, b.Constant(core::i32(7)));
            b.ExitSwitch(sw);
        });
        b.Append(both, [&] { b.ExitSwitch(sw); });
        b.Return(main);
    });
    // The default label (the second case's, 10) is numbered before the first case's (11).
    EXPECT_THAT(Print(), HasLines(R"(
        %9 = OpLoad %3 %1
        OpSelectionMerge %12 None
        OpSwitch %9 %10 1 %11 2 %11 -1 %10
        %11 = OpLabel
        OpStore %1 %13
        OpBranch %12
        %10 = OpLabel
        OpBranch %12
        %12 = OpLabel
        OpReturn
    )"));
}

TEST_F(PrinterLoopTest, SwitchWithOnlyADefault) {
    auto* x = Private();
    auto* main = Main();
    b.Append(main->Block(), [&] {
        auto* sw = b.Switch(b.Load(x));
        b.Append(b.Case(sw, {nullptr}), [&] { b.ExitSwitch(sw); });
        b.Return(main);
    });
    EXPECT_THAT(Print(), HasLines(R"(
        OpSwitch %9 %10
        %10 = OpLabel
    )"));
}

TEST_F(PrinterLoopTest, SwitchWithoutADefaultIsReported) {
    auto* main = Main();
    b.Append(main->Block(), [&] {
        auto* sw = b.Switch(b.Constant(core::i32(0)));
        b.Append(b.Case(sw, {b.Constant(core::i32(0))}), [&] { b.ExitSwitch(sw); });
        b.Return(main);
    });
    auto result = printer().Generate();
    EXPECT_THAT(ices.Messages(), ElementsAre("KEST_ASSERT(default_label != 0u)"));
    ices.Reset();
}

}  // namespace
}  // namespace kest::spirv::writer::test
