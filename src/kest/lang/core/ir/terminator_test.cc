// Tests of the terminators: their arguments and their links to the loops and control
// instructions they belong to.

#include "kest/lang/core/ir/terminator.h"

#include <functional>
#include <string>
#include <vector>

#include "kest/lang/core/ir/clone_context.h"
#include "kest/lang/core/ir/ir_test_helper.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::core::ir {
namespace {

using TerminatorTest = IRTestHelper;

// Registration happens as the builder creates each terminator: a terminator is listed by the block
// it branches to, not by the block that holds it.
TEST_F(TerminatorTest, LoopTerminatorsRegisterWithTheLoopsBlocks) {
    Function* f = b.Function("f", ty_void());
    b.Append(f->Block(), [&] {
        Loop* loop = b.Loop();
        Continue* cont = nullptr;
        NextIteration* next = nullptr;
        BreakIf* break_if = nullptr;
        b.Append(loop->Initializer(), [&] { next = b.NextIteration(loop); });
        b.Append(loop->Body(), [&] { cont = b.Continue(loop); });
        b.Append(loop->Continuing(), [&] { break_if = b.BreakIf(loop, true); });
        // The continue sits in the body but branches to the continuing block, so it is the only
        // entry there.
        EXPECT_EQ(loop->Continuing()->InboundSiblingBranches().Length(), 1u);
        EXPECT_EQ(loop->Continuing()->InboundSiblingBranches()[0], cont);
        // Both next_iteration and break_if can enter the body, and they are listed in the order
        // they were created: the initializer was filled first, so next_iteration has index 0.
        ASSERT_EQ(loop->Body()->InboundSiblingBranches().Length(), 2u);
        EXPECT_EQ(loop->Body()->InboundSiblingBranches()[0], next);
        EXPECT_EQ(loop->Body()->InboundSiblingBranches()[1], break_if);
        EXPECT_TRUE(loop->HasInitializer());
        EXPECT_EQ(break_if->FriendlyName(), "break_if");
        // The only operand given to this break_if is its condition, which does not count as an
        // argument.
        EXPECT_TRUE(break_if->Args().IsEmpty());
        b.Return(f);
    });
    ExpectValid();
}

// A break_if stores its condition as operand 0 and the values it carries after it, so its Args()
// must start at operand 1 and not at 0 as the Terminator default does.
TEST_F(TerminatorTest, BreakIfArgumentsFollowTheCondition) {
    Function* f = b.Function("f", ty_void());
    b.Append(f->Block(), [&] {
        Loop* loop = b.Loop();
        // The body takes two parameters, so each terminator that enters it carries two values: 0
        // and 1 from the initializer, then 2 and 3 from the break_if.
        loop->Body()->SetParams({b.BlockParam(ty_i32()), b.BlockParam(ty_i32())});
        b.Append(loop->Initializer(), [&] { b.NextIteration(loop, core::i32(0), core::i32(1)); });
        b.Append(loop->Body(), [&] { b.Continue(loop); });
        b.Append(loop->Continuing(), [&] {
            BreakIf* break_if = b.BreakIf(loop, false, core::i32(2), core::i32(3));
            // One condition plus two carried values make three operands, of which Args() shows the
            // last two.
            ASSERT_EQ(break_if->Operands().Length(), 3u);
            // This compares pointers, so it relies on the builder giving the same Constant for
            // equal values.
            EXPECT_EQ(break_if->Condition(), b.Constant(false));
            ASSERT_EQ(break_if->Args().Length(), 2u);
            EXPECT_EQ(break_if->Args()[0], b.Constant(core::i32(2)));
            EXPECT_EQ(break_if->Args()[1], b.Constant(core::i32(3)));
        });
        b.Return(f);
    });
    ExpectValid();
}

// An exit is in the exit set of at most one control instruction, and SetLoop keeps both ends in
// step: it leaves the old set before it joins the new one.
TEST_F(TerminatorTest, ExitsMoveBetweenTheSetsOfTheirTargets) {
    Function* f = b.Function("f", ty_void());
    b.Append(f->Block(), [&] {
        Loop* outer = b.Loop();
        b.Append(outer->Body(), [&] {
            Loop* inner = b.Loop();
            ExitLoop* exit = nullptr;
            b.Append(inner->Body(), [&] { exit = b.ExitLoop(inner); });
            EXPECT_EQ(inner->Exits().Length(), 1u);
            // Setting the loop it already has must not list the exit a second time.
            exit->SetLoop(inner);
            EXPECT_EQ(inner->Exits().Length(), 1u);
            exit->SetLoop(outer);
            EXPECT_TRUE(inner->Exits().IsEmpty());
            ASSERT_EQ(outer->Exits().Length(), 1u);
            EXPECT_EQ(outer->Exits()[0], exit);
            // Null is accepted here and only takes the exit out of its set.
            exit->SetLoop(nullptr);
            EXPECT_TRUE(outer->Exits().IsEmpty());
            // The exit still stands in the inner loop's body, so it is pointed back at that loop
            // before the module is validated.
            exit->SetLoop(inner);
            // The inner loop is an ordinary instruction of the outer body, which therefore still
            // needs a terminator of its own.
            b.ExitLoop(outer);
        });
        b.Return(f);
    });
    ExpectValid();
}

TEST_F(TerminatorTest, AnExitDestroyedThroughABaseLeavesItsSet) {
    // A pass holds an exit as an instruction or a terminator: Destroy must still be the exit's.
    struct Case {
        // Printed with a failed expectation, to tell which of the three static types was in use.
        const char* held_as;
        // Each entry casts to a different base before it calls Destroy, so the outcome depends on
        // the call reaching the exit's own cleanup whatever the static type is.
        std::function<void(ExitIf*)> destroy;
    };
    const Case cases[] = {
        {"instruction", [](ExitIf* exit) { static_cast<Instruction*>(exit)->Destroy(); }},
        {"terminator", [](ExitIf* exit) { static_cast<Terminator*>(exit)->Destroy(); }},
        {"exit", [](ExitIf* exit) { static_cast<Exit*>(exit)->Destroy(); }},
    };
    for (const Case& c : cases) {
        // Every round adds another function to the same module, and the single ExpectValid after
        // the loop checks all three.
        Function* f = b.Function("f", ty_void());
        b.Append(f->Block(), [&] {
            If* if_ = b.If(true);
            b.Append(if_->True(), [&] {
                ExitIf* exit = b.ExitIf(if_);
                c.destroy(exit);
                EXPECT_TRUE(if_->Exits().IsEmpty()) << c.held_as;
                EXPECT_EQ(exit->If(), nullptr) << c.held_as;
                EXPECT_FALSE(exit->Alive()) << c.held_as;
                // Destroying the first exit left the true block without a terminator, so a second
                // one closes it.
                b.ExitIf(if_);
            });
            b.Return(f);
        });
    }
    ExpectValid();
}

// The two kinds of link differ: an exit's entry in its target's set is removed by Destroy, whereas
// a branch's entry in a block's inbound list outlives the branch.
TEST_F(TerminatorTest, DestroyingAnExitLeavesItsSetButAContinueStaysListed) {
    Function* f = b.Function("f", ty_void());
    b.Append(f->Block(), [&] {
        If* if_ = b.If(true);
        if_->SetResults(Vector<InstructionResult*, 1>{b.InstructionResult(ty_i32())});
        Let* x = b.Let("x", core::i32(1));
        b.Append(if_->True(), [&] {
            // The exit's argument is the only use of x, so the later IsUsed check shows that
            // Destroy also gives up the operands.
            ExitIf* exit = b.ExitIf(if_, x);
            exit->Destroy();
            EXPECT_TRUE(if_->Exits().IsEmpty());
            EXPECT_EQ(exit->If(), nullptr);
            EXPECT_FALSE(x->Result()->IsUsed());
            EXPECT_FALSE(exit->Alive());
            b.Unreachable();
        });
        Loop* loop = b.Loop();
        b.Append(loop->Body(), [&] {
            Continue* cont = b.Continue(loop);
            cont->Destroy();
            // The destroyed continue is still counted, so a walk over inbound branches may meet an
            // instruction that is no longer alive.
            EXPECT_EQ(loop->Continuing()->InboundSiblingBranches().Length(), 1u);
            b.ExitLoop(loop);
        });
        b.Return(f);
    });
    // The if's value is never given: the if has no false block to give it.
    ExpectValid();
}

TEST_F(TerminatorTest, LoopTerminatorWithoutLoopIsAnInternalErrorAndRegistersNowhere) {
    // With the capture in place the failed assertion is recorded as a message and the test can
    // carry on after it.
    ICECaptureForTesting capture;
    // Created straight in the arena, since this instruction is to have no loop and no block.
    auto* cont = mod.instruction_arena.Create<Continue>(nullptr);
    EXPECT_EQ(cont->Loop(), nullptr);
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"KEST_ASSERT(loop_)"});
    cont->Destroy();
    ExpectValid();
}

// A discard does not end its block, which is why an unreachable can follow it here.
TEST_F(TerminatorTest, UnreachableAndDiscardHaveNothing) {
    Function* f = b.Function("f", ty_void(), Function::PipelineStage::kFragment);
    b.Append(f->Block(), [&] {
        Discard* discard = b.Discard();
        EXPECT_FALSE(discard->HasResults());
        EXPECT_EQ(discard->Result(), nullptr);
        EXPECT_TRUE(discard->Args().IsEmpty());
        Unreachable* unreachable = b.Unreachable();
        EXPECT_TRUE(unreachable->Operands().IsEmpty());
        EXPECT_TRUE(unreachable->Args().IsEmpty());
    });
    ExpectValid();
}

// Operand 0 of a call is the function it calls and the arguments follow from operand 1, which
// fixes the indices in the usages checked below.
TEST_F(TerminatorTest, UserCallArguments) {
    Function* g = b.Function("g", ty_i32());
    FunctionParam* p = b.FunctionParam("p", ty_i32());
    FunctionParam* q = b.FunctionParam("q", ty_i32());
    g->SetParams({p, q});
    b.Append(g->Block(), [&] { b.Return(g, p); });
    Function* f = b.Function("f", ty_void());
    b.Append(f->Block(), [&] {
        Let* a = b.Let("a", core::i32(1));
        Let* c = b.Let("c", core::i32(2));
        UserCall* call = b.Call(ty_i32(), g, a, core::i32(5));
        EXPECT_EQ(call->Target(), g);
        ASSERT_EQ(call->Args().Length(), 2u);
        EXPECT_EQ(call->Args()[0], a->Result());
        EXPECT_EQ(call->FriendlyName(), "call");
        // SetArgs replaces the whole list: a loses its use, and c takes over operand 1, while the
        // target at operand 0 is left alone.
        call->SetArgs(Vector<Value*, 2>{c->Result(), b.Constant(core::i32(6))});
        EXPECT_FALSE(a->Result()->IsUsed());
        EXPECT_TRUE(g->HasUsage(Usage{call, 0}));
        EXPECT_TRUE(c->Result()->HasUsage(Usage{call, 1}));
        b.Return(f);
    });
    ExpectValid();
}

TEST_F(TerminatorTest, BuiltinCallNames) {
    Function* f = b.Function("f", ty_void());
    b.Append(f->Block(), [&] {
        CoreBuiltinCall* call = b.Call(ty_f32(), core::BuiltinFn::kAbs, core::f32(-1.0f));
        // A builtin call goes by the name of its function, unlike a user call, which is just
        // "call".
        EXPECT_EQ(call->FriendlyName(), "abs");
        EXPECT_EQ(call->Func(), core::BuiltinFn::kAbs);
        b.Return(f);
    });
    EXPECT_STREQ(ToString(Binary::Operation::kNotEqual), "not equal");
    // The value 16 names no operation and must reach the fallback text. The enum keyword is needed
    // because Binary also has a method called Operation, which hides the type's plain name.
    EXPECT_STREQ(ToString(static_cast<enum Binary::Operation>(16)), "<unknown>");
    ExpectValid();
}

TEST_F(TerminatorTest, CopiesOfExitsAndLoopTerminators) {
    Function* f = b.Function("f", ty_void());
    ExitIf* exit = nullptr;
    If* if_ = nullptr;
    Loop* loop = nullptr;
    b.Append(f->Block(), [&] {
        if_ = b.If(true);
        b.Append(if_->True(), [&] { exit = b.ExitIf(if_); });
        loop = b.Loop();
        b.Append(loop->Body(), [&] { b.Continue(loop); });
        b.Append(loop->Continuing(), [&] { b.BreakIf(loop, true); });
        b.Return(f);
    });

    // Copied on its own, an exit leaves the same if, beside the exit it was copied from.
    CloneContext alone(mod);
    // The context has no copy of the if to map to, so the new exit keeps the original as its
    // target and joins that if's set behind the first exit.
    ExitIf* exit_copy = exit->Clone(alone);
    EXPECT_EQ(exit_copy->If(), if_);
    ASSERT_EQ(if_->Exits().Length(), 2u);
    EXPECT_EQ(if_->Exits()[1], exit_copy);
    // The copy was never placed in a block; destroying it brings the set back to the one real
    // exit.
    exit_copy->Destroy();
    EXPECT_EQ(if_->Exits().Length(), 1u);

    // A next_iteration copied on its own copies its loop first.
    Builder unplaced(mod);
    // This builder has no insertion point, so the next_iteration belongs to the loop without
    // standing in any block.
    NextIteration* next = unplaced.NextIteration(loop);
    CloneContext own(mod);
    NextIteration* next_copy = next->Clone(own);
    ASSERT_NE(next_copy->Loop(), nullptr);
    EXPECT_NE(next_copy->Loop(), loop);
    // The context remembers the loop it copied on the way, so Remap must give that same copy.
    EXPECT_EQ(own.Remap(loop), next_copy->Loop());

    // A copied loop's break_if belongs to the copy and is listed by the copy's body.
    Loop* loop_copy = next_copy->Loop();
    auto* break_if = loop_copy->Continuing()->Back()->As<BreakIf>();
    ASSERT_NE(break_if, nullptr);
    EXPECT_EQ(break_if->Loop(), loop_copy);
    // The loop is copied with its contents before the new next_iteration is made, so break_if
    // comes first here, the reverse of a loop whose initializer is filled first.
    ASSERT_EQ(loop_copy->Body()->InboundSiblingBranches().Length(), 2u);
    EXPECT_EQ(loop_copy->Body()->InboundSiblingBranches()[0], break_if);
    EXPECT_EQ(loop_copy->Body()->InboundSiblingBranches()[1], next_copy);
    EXPECT_EQ(break_if->Condition(), b.Constant(true));

    // None of these three is in a block, so they are removed by hand before validation, next_copy
    // ahead of the loop it refers to.
    next->Destroy();
    next_copy->Destroy();
    loop_copy->Destroy();
    ExpectValid();
}

// A variable may go only when nothing but stores uses it; one load is enough to keep it.
TEST_F(TerminatorTest, DestroyIfOnlyStored) {
    Function* f = b.Function("f", ty_i32());
    Var* stored = nullptr;
    Var* loaded = nullptr;
    b.Append(f->Block(), [&] {
        stored = b.Var("stored", ty_function_ptr(ty_i32()));
        b.Store(stored, core::i32(1));
        b.Store(stored, core::i32(2));
        loaded = b.Var("loaded", ty_function_ptr(ty_i32()));
        b.Store(loaded, core::i32(3));
        b.Return(f, b.Load(loaded));
    });
    loaded->DestroyIfOnlyStored();
    EXPECT_TRUE(loaded->Alive());
    stored->DestroyIfOnlyStored();
    EXPECT_FALSE(stored->Alive());
    EXPECT_FALSE(stored->Result()->Alive());
    // The block held seven instructions: two variables, three stores, a load and a return. The
    // variable "stored" takes its two stores with it, which leaves four.
    EXPECT_EQ(f->Block()->Length(), 4u);
    ExpectValid();
}

}  // namespace
}  // namespace kest::core::ir
