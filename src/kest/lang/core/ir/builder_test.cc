// Tests of ir::Builder: insertion points, constants and the instructions it makes.

#include "kest/lang/core/ir/builder.h"

#include <string>
#include <vector>

#include "kest/lang/core/ir/ir_test_helper.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::core::ir {
namespace {

using BuilderTest = IRTestHelper;

// Gives one piece per instruction in block order, so a single string comparison checks both the
// placement and the count. An instruction without results, such as a return, shows as "-".
std::string Names(Module& mod, const Block* block) {
    std::string names;
    for (Instruction* inst : *block) {
        names += inst->HasResults() ? mod.NameOf(inst).Name() : "-";
    }
    return names;
}

TEST_F(BuilderTest, InsertionPointsKeepOrReverseTheCreationOrder) {
    Function* f = b.Function("f", ty_void());
    Let* x = nullptr;
    b.Append(f->Block(), [&] {
        x = b.Let("x", core::i32(0));
        b.Return(f);
    });
    // The point stays fixed just before x, so b lands between a and x and the creation order is
    // kept: "abx-".
    b.InsertBefore(x, [&] {
        b.Let("a", core::i32(1));
        b.Let("b", core::i32(2));
    });
    // Set directly, so unlike Append and InsertBefore nothing restores the earlier point. Both
    // lets go right after x, the later one pushing the earlier one back: "abxc-", then "abxdc-".
    b.SetInsertionPoint(Builder::InsertionPoints::InsertAfter{x});
    b.Let("c", core::i32(3));
    b.Let("d", core::i32(4));
    // Prepending reverses too: e goes to the front, then g goes in front of e, which gives
    // "geabxdc-".
    b.SetInsertionPoint(Builder::InsertionPoints::PrependToBlock{f->Block()});
    b.Let("e", core::i32(5));
    b.Let("g", core::i32(6));
    EXPECT_EQ(Names(mod, f->Block()), "geabxdc-");
    ExpectValid();
}

TEST_F(BuilderTest, WithoutInsertionPointInstructionsAreInNoBlock) {
    Builder unplaced(mod);
    Let* x = unplaced.Let("x", core::i32(1));
    EXPECT_EQ(x->Block(), nullptr);
    Function* f = b.Function("f", ty_void());
    b.Append(f->Block(), [&] { b.Return(f); });
    // Place skipped x because its builder holds no insertion point. The instruction is complete
    // all the same and can be put into a block by hand later.
    x->InsertBefore(f->Block()->Front());
    EXPECT_EQ(f->Block()->Front(), x);
    ExpectValid();
}

TEST_F(BuilderTest, ConstantsAreOnePerValue) {
    EXPECT_EQ(b.Constant(true), b.Constant(true));
    // The type is part of a constant's identity, so equal numbers of different types stay apart.
    EXPECT_NE(b.Constant(core::u32(1)), b.Constant(core::i32(1)));
    EXPECT_EQ(b.Constant(core::f32(0.5f)), b.Constant(core::f32(0.5f)));
    const auto* bvec3 = ty_vec(ty_bool(), 3);
    EXPECT_EQ(b.Splat(bvec3, false, 3), b.Splat(bvec3, false, 3));
    // An IR constant passes through ToConstant as it is, while a plain false becomes the module's
    // constant first. Both ways reach the same element and so the same splat.
    EXPECT_EQ(b.Splat(bvec3, b.Constant(false), 3), b.Splat(bvec3, false, 3));
    ExpectValid();
}

TEST_F(BuilderTest, HalfFloatConstantsAreOnePerValueAndMadeOnce) {
    const size_t values_before = mod.value_arena.Count();
    Constant* first = b.Constant(core::f16(1.5f));
    EXPECT_EQ(mod.value_arena.Count(), values_before + 1);
    // An absolute count, unlike the one for the arena: it holds only if nothing has put an entry
    // in this cache before the first f16 constant.
    EXPECT_EQ(mod.constant_cache.Count(), 1u);
    EXPECT_EQ(b.Constant(core::f16(1.5f)), first);
    EXPECT_EQ(mod.value_arena.Count(), values_before + 1);
    EXPECT_EQ(mod.constant_cache.Count(), 1u);
    EXPECT_NE(b.Constant(core::f16(2.0f)), first);
    EXPECT_EQ(first->Type(), static_cast<const core::type::Type*>(mod.Types().GetF16()));
    ExpectValid();
}

TEST_F(BuilderTest, NotComparesWithFalse) {
    const auto* bvec3 = ty_vec(ty_bool(), 3);
    Function* f = b.Function("f", ty_void());
    b.Append(f->Block(), [&] {
        Var* v = b.Var("v", ty_function_ptr(bvec3));
        // The two operands are separate loads, so the comparisons are distinct instructions; only
        // the splat on the right is shared.
        Binary* first = b.Not(bvec3, b.Load(v));
        Binary* second = b.Not(bvec3, b.Load(v));
        EXPECT_EQ(first->Operation(), Binary::Operation::kEqual);
        EXPECT_EQ(first->RHS(), b.Splat(bvec3, false, 3));
        EXPECT_EQ(first->RHS(), second->RHS());
        // The type is no vector here, so the operand compared with is the plain false constant and
        // not a splat.
        Binary* scalar = b.Not(ty_bool(), true);
        EXPECT_EQ(scalar->RHS(), b.Constant(false));
        b.Return(f);
    });
    ExpectValid();
}

TEST_F(BuilderTest, LetOfNothingMakesNothing) {
    ICECaptureForTesting capture;
    Function* f = b.Function("f", ty_void());
    b.Append(f->Block(), [&] {
        EXPECT_EQ(b.Let("x", nullptr), nullptr);
        b.Return(f);
    });
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"KEST_ASSERT(val)"});
    // Let returns before it reaches Place, so the block holds the return alone.
    EXPECT_EQ(f->Block()->Length(), 1u);
    ExpectValid();
}

TEST_F(BuilderTest, AnInstructionWithoutResultStandsForNothing) {
    ICECaptureForTesting capture;
    Function* f = b.Function("f", ty_void());
    b.Append(f->Block(), [&] {
        Discard* discard = b.Discard();
        // A discard has no result to stand for, so ResultOf reports the error and gives null. The
        // discard itself stays in the block.
        EXPECT_EQ(b.Value(discard), nullptr);
        b.Return(f);
    });
    EXPECT_EQ(capture.Messages(),
              std::vector<std::string>{"KEST_ASSERT(in->HasResults() && !in->HasMultiResults())"});
    ExpectValid();
}

TEST_F(BuilderTest, VectorPointerElementTypeOfAnythingElseIsI32) {
    ICECaptureForTesting capture;
    // The two failures stop at different checks: f32 is no pointer, while the pointer to f32
    // passes that check but leads to no vector. The message order below tells them apart.
    EXPECT_EQ(b.VectorPtrElementType(ty_f32()), ty_i32());
    EXPECT_EQ(b.VectorPtrElementType(ty_function_ptr(ty_f32())), ty_i32());
    EXPECT_EQ(b.VectorPtrElementType(ty_function_ptr(ty_vec(ty_u32(), 2))), ty_u32());
    EXPECT_EQ(capture.Messages(),
              (std::vector<std::string>{"KEST_ASSERT(vec_ptr_ty)", "KEST_ASSERT(vec_ty)"}));
    ExpectValid();
}

TEST_F(BuilderTest, SingleResultsAreMadeInPlaceAndMayMoveToAnotherInstruction) {
    Function* f = b.Function("f", ty_void());
    // Both constants are made before the count is taken, because a new constant adds a value to
    // the arena and would hide whether the instructions added any.
    Constant* one = b.Constant(core::f32(1.0f));
    Constant* index = b.Constant(core::u32(1));
    Var* v = nullptr;
    Load* first = nullptr;
    Binary* sum = nullptr;
    CoreBuiltinCall* abs = nullptr;
    const size_t values_before = mod.value_arena.Count();
    b.Append(f->Block(), [&] {
        v = b.Var("v", ty_function_ptr(ty_f32()));
        first = b.Load(v);
        sum = b.Add(ty_f32(), first, one);
        abs = b.Call(ty_f32(), core::BuiltinFn::kAbs, sum);
        b.Let("a", abs);
        Var* w = b.Var("w", ty_function_ptr(ty_vec(ty_f32(), 4)));
        // The swizzle's indices are plain numbers kept out of Value, so they add no constant to
        // the arena.
        b.Swizzle(ty_f32(), b.Load(w), {2u});
        b.Let("e", b.LoadVectorElement(w, index));
        b.Return(f);
    });
    // The results, the call's too, are parts of their instructions, not values of the arena.
    EXPECT_EQ(mod.value_arena.Count(), values_before);

    // The load's result moves to a new load that takes the old one's place; the old one's room
    // still holds it when the old load is destroyed.
    InstructionResult* result = first->Result();
    // The result must be detached before the old load is destroyed, so that it outlives that load
    // and can serve the new one.
    first->SetResults(VectorRef<InstructionResult*>{});
    Load* second = mod.instruction_arena.Create<Load>(result, v->Result());
    first->ReplaceWith(second);
    first->Destroy();
    EXPECT_EQ(second->Result(), result);
    EXPECT_EQ(result->Source(), second);
    EXPECT_TRUE(result->Alive());
    EXPECT_EQ(sum->LHS(), result);
    // The sum is still the one user, with the load's result as operand 0. Its operand never had to
    // be rewritten, since the result object itself moved.
    EXPECT_EQ(result->Usages().Length(), 1u);
    EXPECT_EQ(result->Usages()[0], (Usage{sum, 0}));

    // So does the call's, to a call that takes over its arguments too.
    InstructionResult* abs_result = abs->Result();
    abs->SetResults(VectorRef<InstructionResult*>{});
    // Made while the old call still exists, since the new one takes its arguments from it.
    auto* again =
        mod.instruction_arena.Create<CoreBuiltinCall>(abs_result, core::BuiltinFn::kAbs, *abs);
    abs->ReplaceWith(again);
    abs->Destroy();
    EXPECT_EQ(again->Result(), abs_result);
    EXPECT_EQ(abs_result->Source(), again);
    EXPECT_TRUE(abs_result->Alive());
    ASSERT_EQ(again->Args().Length(), 1u);
    EXPECT_EQ(again->Args()[0], sum->Result());
    // The one use is the let named a, which took the call as its value.
    EXPECT_EQ(abs_result->Usages().Length(), 1u);
    ExpectValid();
}

TEST_F(BuilderTest, LoopAndCaseBlocks) {
    Function* f = b.Function("f", ty_void());
    b.Append(f->Block(), [&] {
        Loop* loop = b.Loop();
        EXPECT_FALSE(loop->Initializer()->Is<MultiInBlock>());
        EXPECT_TRUE(loop->Body()->Is<MultiInBlock>());
        EXPECT_TRUE(loop->Continuing()->Is<MultiInBlock>());
        EXPECT_EQ(loop->Body()->Parent(), loop);
        // Initializer() already gives a block, but nothing has been placed in it, so the loop
        // counts as having none.
        EXPECT_FALSE(loop->HasInitializer());
        // The nested Append restores the outer insertion point afterwards, so the switch below
        // goes into the function's block, after the loop.
        b.Append(loop->Body(), [&] { b.ExitLoop(loop); });
        Switch* sw = b.Switch(core::i32(1));
        Block* def = b.Case(sw, {nullptr});
        EXPECT_EQ(def->Parent(), sw);
        EXPECT_TRUE(sw->Cases()[0].selectors[0].IsDefault());
        b.Append(def, [&] { b.ExitSwitch(sw); });
        // A null value falls back to the overload without one, so the return has an empty argument
        // list, not one null argument.
        Return* ret = b.Return(f, nullptr);
        EXPECT_EQ(ret->Value(), nullptr);
        EXPECT_TRUE(ret->Args().IsEmpty());
    });
    EXPECT_EQ(mod.functions.Length(), 1u);
    // Making a parameter does not attach it to a function, so f still has none.
    b.FunctionParam("unused", ty_i32());
    EXPECT_TRUE(f->Params().IsEmpty());
    ExpectValid();
}

}  // namespace
}  // namespace kest::core::ir
