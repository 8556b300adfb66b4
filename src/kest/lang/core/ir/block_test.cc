// Tests of ir::Block: linking and unlinking instructions.

#include "kest/lang/core/ir/block.h"

#include <string>
#include <vector>

#include "kest/lang/core/ir/ir_test_helper.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::core::ir {
namespace {

using BlockTest = IRTestHelper;

/// The names of the lets of `block`, in order, walking forwards and then backwards.
std::string Order(Module& mod, const Block* block) {
    // The first half follows the next links and the second the prev links, so a link set in one
    // direction only shows up as halves that do not mirror each other.
    std::string forwards;
    for (Instruction* inst : *block) {
        forwards += mod.NameOf(inst).Name();
    }
    std::string backwards;
    for (Instruction* inst = block->Back(); inst != nullptr; inst = inst->prev) {
        backwards += mod.NameOf(inst).Name();
    }
    return forwards + "/" + backwards;
}

TEST_F(BlockTest, LinkingAtEveryPlace) {
    // This builder is given no block, so its lets stay unplaced, as the linking methods require.
    Builder unplaced(mod);
    Let* a = unplaced.Let("a", core::i32(1));
    Let* c = unplaced.Let("c", core::i32(3));
    Let* bb = unplaced.Let("b", core::i32(2));
    Let* d = unplaced.Let("d", core::i32(4));
    Let* e = unplaced.Let("e", core::i32(5));
    Function* f = b.Function("f", ty_void());
    Block* block = f->Block();
    block->Append(c);
    EXPECT_EQ(block->Front(), c);
    EXPECT_EQ(block->Back(), c);
    // The list grows from "c" to "ac", "abc", "abce" and "abcde": a new front, a middle place, a
    // new back, and a place before the back.
    block->Prepend(a);
    block->InsertAfter(a, bb);
    block->InsertAfter(c, e);
    block->InsertBefore(e, d);
    EXPECT_EQ(Order(mod, block), "abcde/edcba");
    EXPECT_EQ(block->Length(), 5u);
    // Takes out the front, then the back, then c from between b and d, which must then be linked
    // to each other.
    block->Remove(a);
    block->Remove(e);
    block->Remove(c);
    EXPECT_EQ(Order(mod, block), "bd/db");
    EXPECT_EQ(block->Length(), 2u);
    // Remove left c without a block or links, so it can be placed again. The target d is the back,
    // so the replacement must move the last pointer too.
    block->Replace(d, c);
    EXPECT_EQ(Order(mod, block), "bc/cb");
    EXPECT_EQ(d->Block(), nullptr);
    EXPECT_EQ(d->next, nullptr);
    // These three are in no block any more, so destroying the block's contents would not reach
    // them.
    a->Destroy();
    d->Destroy();
    e->Destroy();
    // A return ends the block before the module is validated.
    b.Append(block, [&] { b.Return(f); });
    ExpectValid();
}

TEST_F(BlockTest, RemovingTheOnlyInstructionEmptiesTheBlock) {
    Function* f = b.Function("f", ty_void());
    Builder unplaced(mod);
    Let* a = unplaced.Let("a", core::i32(1));
    f->Block()->Append(a);
    f->Block()->Remove(a);
    // With no neighbour on either side, both end pointers have to become null.
    EXPECT_EQ(f->Block()->Front(), nullptr);
    EXPECT_EQ(f->Block()->Back(), nullptr);
    EXPECT_TRUE(f->Block()->IsEmpty());
    EXPECT_EQ(f->Block()->Terminator(), nullptr);
    a->Destroy();
    b.Append(f->Block(), [&] { b.Return(f); });
    EXPECT_NE(f->Block()->Terminator(), nullptr);
    ExpectValid();
}

TEST_F(BlockTest, AppendingALinkedInstructionChangesNeitherBlock) {
    // Collects the assertion messages, so that the test can compare them and carry on after the
    // refused call.
    ICECaptureForTesting capture;
    Function* f = b.Function("f", ty_void());
    Function* g = b.Function("g", ty_void());
    b.Append(f->Block(), [&] { b.Return(f); });
    // The return still belongs to f, so the append is refused and both lengths stay as they were.
    g->Block()->Append(f->Block()->Front());
    EXPECT_EQ(capture.Messages(),
              std::vector<std::string>{"KEST_ASSERT(inst->Block() == nullptr)"});
    EXPECT_EQ(f->Block()->Length(), 1u);
    EXPECT_TRUE(g->Block()->IsEmpty());
    b.Append(g->Block(), [&] { b.Return(g); });
    ExpectValid();
}

TEST_F(BlockTest, MovingATailToAnotherBlock) {
    struct Case {
        const char* source;
        const char* target;
        char after;
        const char* source_after;
        const char* target_after;
    };
    // Covers an empty target, a target with its own instructions, a tail that is empty because
    // `after` is the last, and a tail of a single instruction.
    const Case cases[] = {
        {"abcde", "", 'b', "ab/ba", "cde/edc"},
        {"abcde", "xy", 'a', "a/a", "xybcde/edcbyx"},
        {"abcde", "xy", 'e', "abcde/edcba", "xy/yx"},
        {"ab", "", 'a', "a/a", "b/b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " after " + c.after + " into " + c.target);
        Module m;
        Builder unplaced(m);
        Block* source = unplaced.Block();
        Block* target = unplaced.Block();
        Instruction* after = nullptr;
        const auto fill = [&](Block* block, const char* names) {
            for (const char* name = names; *name != '\0'; name++) {
                Let* let = unplaced.Let(std::string(1, *name), core::i32(1));
                block->Append(let);
                // No target name matches the letter of `after` in these cases, so the pointer
                // found lies in the source.
                if (*name == c.after) {
                    after = let;
                }
            }
        };
        fill(source, c.source);
        fill(target, c.target);
        source->MoveTailTo(after, target);
        EXPECT_EQ(Order(m, source), c.source_after);
        EXPECT_EQ(Order(m, target), c.target_after);
        EXPECT_EQ(source->Length() + target->Length(),
                  std::string(c.source).size() + std::string(c.target).size());
        for (Instruction* inst : *target) {
            EXPECT_EQ(inst->Block(), target);
        }
        // The moved instructions leave their new block one by one as any others do.
        while (!target->IsEmpty()) {
            // Remove refuses an instruction whose block pointer is not this block, so emptying the
            // target this way relies on the move having updated every pointer.
            target->Remove(target->Front());
        }
        EXPECT_EQ(target->Back(), nullptr);
        // In each case `after` is the source's last instruction by now, so the new let must be
        // linked behind it; a stale last pointer would show here.
        source->Append(unplaced.Let("z", core::i32(1)));
        EXPECT_EQ(source->Back()->prev, after);
    }
}

TEST_F(BlockTest, MovingATailFromAnotherBlockMovesNothing) {
    ICECaptureForTesting capture;
    Builder unplaced(mod);
    Block* source = unplaced.Block();
    Block* target = unplaced.Block();
    Let* a = unplaced.Let("a", core::i32(1));
    Let* bb = unplaced.Let("b", core::i32(2));
    source->Append(a);
    source->Append(bb);
    // The first call fails because a lies in the source, not the target; the second because a
    // block cannot receive its own tail. Both break the same condition, hence two equal messages.
    target->MoveTailTo(a, source);
    source->MoveTailTo(a, source);
    EXPECT_EQ(capture.Messages(),
              (std::vector<std::string>{"KEST_ASSERT(after->Block() == this && to != this)",
                                        "KEST_ASSERT(after->Block() == this && to != this)"}));
    EXPECT_EQ(Order(mod, source), "ab/ba");
    EXPECT_TRUE(target->IsEmpty());
}

TEST_F(BlockTest, DestroyingAnIfDestroysWhatItHolds) {
    Function* f = b.Function("f", ty_void());
    ExitLoop* exit = nullptr;
    Loop* loop = nullptr;
    If* if_ = nullptr;
    b.Append(f->Block(), [&] {
        // Nests an exit in a loop's body inside the true block, so that destroying the if has to
        // work through two levels.
        if_ = b.If(true);
        b.Append(if_->True(), [&] {
            loop = b.Loop();
            b.Append(loop->Body(), [&] { exit = b.ExitLoop(loop); });
            b.ExitIf(if_);
        });
        b.Return(f);
    });
    EXPECT_EQ(loop->Exits().Length(), 1u);
    if_->Destroy();
    EXPECT_FALSE(loop->Alive());
    EXPECT_FALSE(exit->Alive());
    // The destroyed exits must also have left the exit lists of their loop and if, or those lists
    // would keep pointers to dead instructions.
    EXPECT_TRUE(loop->Exits().IsEmpty());
    EXPECT_TRUE(if_->Exits().IsEmpty());
    EXPECT_TRUE(if_->True()->IsEmpty());
    ExpectValid();
}

TEST_F(BlockTest, DestroyingAFunctionDestroysItsBody) {
    Function* f = b.Function("f", ty_void());
    Let* x = nullptr;
    b.Append(f->Block(), [&] {
        x = b.Let("x", core::i32(1));
        b.Return(f);
    });
    f->Destroy();
    EXPECT_FALSE(f->Alive());
    EXPECT_FALSE(x->Alive());
    EXPECT_TRUE(f->Block()->IsEmpty());
    // Empties the module's list, so that validation does not meet the destroyed function.
    mod.functions.Clear();
    ExpectValid();
}

}  // namespace
}  // namespace kest::core::ir
