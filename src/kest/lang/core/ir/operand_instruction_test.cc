// Tests of ir::OperandInstruction and ir::Instruction: operands, results, uses and destruction.

#include "kest/lang/core/ir/operand_instruction.h"

#include <cstdint>
#include <string>
#include <vector>

#include "kest/lang/core/ir/binary.h"
#include "kest/lang/core/ir/ir_test_helper.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::core::ir {
namespace {

using OperandInstructionTest = IRTestHelper;

// Both operands of the add start as x, so x begins with two uses. A use is a pair of instruction
// and operand position, which means each position must be tracked separately even when they hold
// the same value.
TEST_F(OperandInstructionTest, SettingOperandsMovesTheirUses) {
    Function* f = b.Function("f", ty_void());
    b.Append(f->Block(), [&] {
        Let* x = b.Let("x", core::i32(1));
        Let* y = b.Let("y", core::i32(2));
        Binary* add = b.Add(ty_i32(), x, x);
        // Replacing position 1 must drop only the use {add, 1} of x. Removing by instruction alone
        // would also lose {add, 0}, which is why the count and the exact position are both
        // checked.
        add->SetOperand(1, y->Result());
        EXPECT_EQ(x->Result()->Usages().Length(), 1u);
        EXPECT_TRUE(x->Result()->HasUsage(Usage{add, 0}));
        EXPECT_TRUE(y->Result()->HasUsage(Usage{add, 1}));
        // A null operand releases the old use and records no new one. The slot itself stays, so
        // position 0 can be filled again below, this time with no old use to drop.
        add->SetOperand(0, nullptr);
        EXPECT_FALSE(x->Result()->IsUsed());
        add->SetOperand(0, x->Result());
        EXPECT_TRUE(x->Result()->HasUsage(Usage{add, 0}));
        b.Return(f);
    });
    ExpectValid();
}

TEST_F(OperandInstructionTest, ResultArgumentsKeepTheirForm) {
    InstructionResult* made = b.InstructionResult(ty_f32());
    struct Case {
        ResultArg arg;
        bool is_null;
        bool in_place;
        InstructionResult* made;
        const core::type::Type* type;
    };
    // The rows cover the forms an argument can take: nothing, a result already made, or a type for
    // a result in place. The last row shows that IsNull is about the form and not the type: an
    // in-place argument with a null type is still in place and not null.
    const Case cases[] = {
        {ResultArg(nullptr), true, false, nullptr, nullptr},
        {ResultArg(made), false, false, made, ty_f32()},
        {ResultArg::InPlace(ty_i32()), false, true, nullptr, ty_i32()},
        {ResultArg::InPlace(ty_bool()), false, true, nullptr, ty_bool()},
        {ResultArg::InPlace(nullptr), false, true, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.arg.IsNull(), c.is_null);
        EXPECT_EQ(c.arg.IsInPlace(), c.in_place);
        EXPECT_EQ(c.arg.Made(), c.made);
        EXPECT_EQ(c.arg.Type(), c.type);
    }
}

TEST_F(OperandInstructionTest, SetOperandPastTheEndIsAnInternalErrorAndChangesNothing) {
    ICECaptureForTesting capture;
    Function* f = b.Function("f", ty_void());
    b.Append(f->Block(), [&] {
        Let* x = b.Let("x", core::i32(1));
        // A let has one operand, so index 1 equals the count and is the first index out of range.
        // The value must be rejected before any use is recorded for it, or the constant would name
        // a position that does not exist.
        x->SetOperand(1, b.Constant(core::i32(2)));
        EXPECT_EQ(x->Operands().Length(), 1u);
        // Asking for the same constant again yields the same object, so this checks the very value
        // that was passed to SetOperand.
        EXPECT_FALSE(b.Constant(core::i32(2))->IsUsed());
        b.Return(f);
    });
    // The capture records the failed assertion and lets execution go on, so the test can inspect
    // the state left behind as well as the message.
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"KEST_ASSERT(index < OperandCount())"});
    ExpectValid();
}

TEST_F(OperandInstructionTest, ClearOperandsSkipsNullOperandsAndDropsEveryUse) {
    Function* f = b.Function("f", ty_void());
    b.Append(f->Block(), [&] {
        Var* v = b.Var("v", ty_function_ptr(ty_vec(ty_f32(), 2)));
        Let* x = b.Let("x", core::f32(1.0f));
        // The null index sits between two real operands, so ClearOperands has to step over it and
        // still reach x behind it.
        StoreVectorElement* store = b.StoreVectorElement(v, nullptr, x);
        store->ClearOperands();
        EXPECT_TRUE(store->Operands().IsEmpty());
        EXPECT_FALSE(v->Result()->IsUsed());
        EXPECT_FALSE(x->Result()->IsUsed());
        // Clearing the operands leaves the store linked in its block, so it is destroyed before
        // the module is validated. Destroy must also cope with an operand list that is already
        // empty.
        store->Destroy();
        b.Return(f);
    });
    ExpectValid();
}

TEST_F(OperandInstructionTest, ResultsAndTheirSource) {
    Function* f = b.Function("f", ty_void());
    b.Append(f->Block(), [&] {
        Let* x = b.Let("x", core::i32(1));
        EXPECT_TRUE(x->HasResults());
        EXPECT_FALSE(x->HasMultiResults());
        // Source is the link back from a result to its instruction. Setting, replacing and
        // destroying results all have to keep it in step with the result list.
        EXPECT_EQ(x->Result()->Source(), x);

        If* if_ = b.If(true);
        InstructionResult* first = b.InstructionResult(ty_i32());
        InstructionResult* second = b.InstructionResult(ty_i32());
        if_->SetResults(Vector<InstructionResult*, 2>{first, second});
        EXPECT_TRUE(if_->HasMultiResults());
        // Result answers only for a list of exactly one entry. With two results it gives null and
        // not the first one, so callers must check for several results before relying on it.
        EXPECT_EQ(if_->Result(), nullptr);
        EXPECT_EQ(first->Source(), if_);
        // Replacing the results detaches the old ones without destroying them.
        if_->SetResults(Vector<InstructionResult*, 1>{second});
        EXPECT_EQ(first->Source(), nullptr);
        EXPECT_TRUE(first->Alive());
        EXPECT_EQ(if_->Result(), second);
        // Each branch exits with one i32 because the if now has a single i32 result.
        b.Append(if_->True(), [&] { b.ExitIf(if_, core::i32(1)); });
        b.Append(if_->False(), [&] { b.ExitIf(if_, core::i32(2)); });
        b.Return(f);
    });
    ExpectValid();
}

TEST_F(OperandInstructionTest, DestroyUnlinksReleasesOperandsAndKillsResults) {
    Function* f = b.Function("f", ty_void());
    b.Append(f->Block(), [&] {
        Let* x = b.Let("x", core::i32(1));
        Binary* add = b.Add(ty_i32(), x, core::i32(2));
        // The return is appended first so that the add is destroyed from the middle of the block,
        // with a neighbour on each side to be joined again.
        b.Return(f);
        add->Destroy();
        EXPECT_FALSE(add->Alive());
        EXPECT_EQ(add->Block(), nullptr);
        EXPECT_TRUE(add->Operands().IsEmpty());
        EXPECT_FALSE(x->Result()->IsUsed());
        // The instruction still lists its result after Destroy, so the result can be reached here
        // and seen to be dead with no source.
        EXPECT_FALSE(add->Result()->Alive());
        EXPECT_EQ(add->Result()->Source(), nullptr);
    });
    // The let and the return remain. The constants are operands only and take no place in the
    // block.
    EXPECT_EQ(f->Block()->Length(), 2u);
    ExpectValid();
}

TEST_F(OperandInstructionTest, DestroyTwiceReportsForTheInstructionAndEachResult) {
    ICECaptureForTesting capture;
    // This builder has no insertion point, so the let belongs to no block. Destroying it the first
    // time must therefore skip the unlinking without a report.
    Builder unplaced(mod);
    Let* x = unplaced.Let("x", core::i32(1));
    x->Destroy();
    EXPECT_TRUE(capture.Messages().empty());
    x->Destroy();
    // The two equal messages come from different objects: one from the let and one from its only
    // result. An instruction with more results would report more often.
    EXPECT_EQ(capture.Messages(),
              (std::vector<std::string>{"KEST_ASSERT(Alive())", "KEST_ASSERT(Alive())"}));
    ExpectValid();
}

TEST_F(OperandInstructionTest, ReplaceWithKeepsTheOldInstructionAliveAndUnlinked) {
    Function* f = b.Function("f", ty_void());
    // The pointers live outside the lambda because the replacement and its checks run after the
    // block has been filled.
    Let* old_let = nullptr;
    Let* new_let = nullptr;
    b.Append(f->Block(), [&] {
        old_let = b.Let("x", core::i32(1));
        b.Return(f);
    });
    Builder unplaced(mod);
    new_let = unplaced.Let("y", core::i32(2));
    // The new let starts outside any block, and ReplaceWith gives it the old one's place. The
    // return after it is untouched, so the block stays well formed.
    old_let->ReplaceWith(new_let);
    EXPECT_EQ(f->Block()->Front(), new_let);
    EXPECT_EQ(old_let->Block(), nullptr);
    EXPECT_TRUE(old_let->Alive());
    // ReplaceWith does not touch the operands of the old instruction, so the constant still counts
    // it as a user. That use goes away only when the old let is destroyed below.
    EXPECT_TRUE(b.Constant(core::i32(1))->HasUsage(Usage{old_let, 0}));
    old_let->Destroy();
    ExpectValid();
}

TEST_F(OperandInstructionTest, PlacementChecksAnInternalErrorEach) {
    ICECaptureForTesting capture;
    Builder unplaced(mod);
    Let* x = unplaced.Let("x", core::i32(1));
    Let* y = unplaced.Let("y", core::i32(2));
    // Each of the seven calls breaks one rule and adds exactly one message, so a call has to stop
    // at its first failed check. Going on after a null target would read through the null pointer.
    x->InsertBefore(nullptr);
    x->InsertAfter(nullptr);
    // An insertion needs the target to be in a block, here y. ReplaceWith and Remove below instead
    // need the block of x itself, as their messages show.
    x->InsertBefore(y);
    x->InsertAfter(y);
    x->ReplaceWith(nullptr);
    x->ReplaceWith(y);
    x->Remove();
    EXPECT_EQ(capture.Messages(), (std::vector<std::string>{
                                      "KEST_ASSERT(before)",
                                      "KEST_ASSERT(after)",
                                      "KEST_ASSERT(before->Block() != nullptr)",
                                      "KEST_ASSERT(after->Block() != nullptr)",
                                      "KEST_ASSERT(replacement)",
                                      "KEST_ASSERT(Block() != nullptr)",
                                      "KEST_ASSERT(Block() != nullptr)",
                                  }));
    // Neither let was ever placed, so no block leads to them and they are destroyed by hand.
    x->Destroy();
    y->Destroy();
    ExpectValid();
}

/// A kind that lets the test add operands and results as a kind's constructor would.
class Probe final : public Castable<Probe, OperandInstruction<1, 1>> {
  public:
    // The template arguments give one operand slot and one result slot inside the instruction. A
    // second of either has to go to the heap, so very short lists are enough to reach that step.
    KEST_CLASS_RECORD(kest::core::ir::Probe);
    std::string FriendlyName() const { return "probe"; }
    // The tests here never clone a probe, so null is enough to satisfy the interface.
    Probe* Clone(CloneContext&) { return nullptr; }
    using OperandInstruction::AddOperand;
    using OperandInstruction::AddOperands;
    using OperandInstruction::AddResult;
};

TEST_F(OperandInstructionTest, AddingOutOfOrderAndNullResults) {
    ICECaptureForTesting capture;
    // The probe is created straight in the module's arena and is never put in a block, so only its
    // operand and result lists are under test.
    auto* probe = mod.instruction_arena.Create<Probe>();
    Constant* one = b.Constant(core::i32(1));
    // The list is empty, so the only index in order is 0. Unlike SetOperand, which refuses a bad
    // index, AddOperand reports it and still appends the value.
    probe->AddOperand(3, one);
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"KEST_ASSERT(index == OperandCount())"});
    // The value lands at the next position, and its use names that position.
    EXPECT_EQ(probe->Operands().Length(), 1u);
    EXPECT_TRUE(one->HasUsage(Usage{probe, 0}));
    // A null result takes up an entry. HasResults looks at the length and is true, while Result
    // returns the entry itself, which is null. Destroy must then skip it when it kills the
    // results.
    probe->AddResult(nullptr);
    EXPECT_TRUE(probe->HasResults());
    EXPECT_EQ(probe->Result(), nullptr);
    probe->Destroy();
    EXPECT_FALSE(one->IsUsed());
    ExpectValid();
}

TEST_F(OperandInstructionTest, AddingOperandsInTwoListsKeepsEveryUseAndHint) {
    // A probe has one inline slot: the lists fill it, cross it, or start past it.
    struct Case {
        size_t first;
        size_t second;
    };
    // The pairs are the lengths of the two lists. For example {1, 1} fills the slot and then
    // crosses it, {0, 5} crosses it within one call, and {3, 6} starts the second list when the
    // operands are already on the heap.
    for (const Case& c : {Case{0, 1}, Case{1, 0}, Case{1, 1}, Case{1, 3}, Case{0, 5}, Case{3, 6}}) {
        SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
        auto* probe = mod.instruction_arena.Create<Probe>();
        // Every round gets the same constant, so uses left over from an earlier probe would still
        // be in its list. The check after Destroy catches that.
        Constant* shared = b.Constant(core::i32(7));
        std::vector<Value*> expected;
        Vector<Value*, 8> first;
        Vector<Value*, 8> second;
        for (size_t i = 0; i < c.first + c.second; i++) {
            // Every third operand is the shared constant and every fourth is absent.
            Value* value = i % 4 == 3   ? nullptr
                           : i % 3 == 0 ? static_cast<Value*>(shared)
                                        : b.InstructionResult(ty_i32());
            expected.push_back(value);
            (i < c.first ? first : second).Push(value);
        }
        probe->AddOperands(0, first);
        // The second list must start at the count reached by the first, which is c.first even when
        // the first list is empty.
        probe->AddOperands(c.first, second);
        EXPECT_EQ(std::vector<Value*>(probe->Operands().begin(), probe->Operands().end()),
                  expected);
        for (uint32_t i = 0; i < expected.size(); i++) {
            if (expected[i] != nullptr) {
                EXPECT_TRUE(expected[i]->HasUsage(Usage{probe, i}, probe->UseHint(i))) << i;
                // The hint is the use's exact place, not only a first guess.
                EXPECT_EQ(expected[i]->Usages()[probe->UseHint(i)], (Usage{probe, i})) << i;
            }
        }
        probe->Destroy();
        for (Value* value : expected) {
            EXPECT_TRUE(value == nullptr || !value->IsUsed());
        }
    }
}

TEST_F(OperandInstructionTest, AddingOperandsPastTheEndIsAnInternalErrorEach) {
    ICECaptureForTesting capture;
    auto* probe = mod.instruction_arena.Create<Probe>();
    Constant* one = b.Constant(core::i32(1));
    Constant* two = b.Constant(core::i32(2));
    // The probe has no operands, so starting at 2 is wrong for both values. The report is made for
    // each value and not once for the call, hence two messages.
    probe->AddOperands(2, Vector<Value*, 2>{one, two});
    EXPECT_EQ(capture.Messages(),
              (std::vector<std::string>{"KEST_ASSERT(index == OperandCount())",
                                        "KEST_ASSERT(index == OperandCount())"}));
    // The values land at the next positions, and their uses name those positions.
    EXPECT_EQ(probe->Operands().Length(), 2u);
    EXPECT_TRUE(one->HasUsage(Usage{probe, 0}));
    EXPECT_TRUE(two->HasUsage(Usage{probe, 1}));
    probe->Destroy();
}

/// A kind with no room for results inline, as stores and terminators are.
class ResultlessProbe final : public Castable<ResultlessProbe, OperandInstruction<1, 0>> {
  public:
    // With no inline result slot, even the first result needs room on the heap, while the first
    // operand still fits inside the instruction.
    KEST_CLASS_RECORD(kest::core::ir::ResultlessProbe);
    std::string FriendlyName() const { return "resultless probe"; }
    ResultlessProbe* Clone(CloneContext&) { return nullptr; }
    using OperandInstruction::AddResult;
};

TEST_F(OperandInstructionTest, AKindWithoutInlineResultsStillTakesThem) {
    auto* probe = mod.instruction_arena.Create<ResultlessProbe>();
    EXPECT_FALSE(probe->HasResults());
    EXPECT_TRUE(probe->Results().IsEmpty());
    // Result gives null for an empty list too, so null alone does not tell an empty list from one
    // with several results.
    EXPECT_EQ(probe->Result(), nullptr);
    // An empty list set on an empty one keeps it empty.
    probe->SetResults(Vector<InstructionResult*, 1>{});
    EXPECT_FALSE(probe->HasResults());

    InstructionResult* first = b.InstructionResult(ty_i32());
    InstructionResult* second = b.InstructionResult(ty_i32());
    probe->AddResult(first);
    EXPECT_EQ(probe->Result(), first);
    EXPECT_EQ(first->Source(), probe);
    // The new list repeats first, which the probe already holds. Detaching the old results must
    // not cost it its place in the new list.
    probe->SetResults(Vector<InstructionResult*, 2>{first, second});
    EXPECT_TRUE(probe->HasMultiResults());
    EXPECT_EQ(probe->Result(), nullptr);
    std::vector<InstructionResult*> seen;
    for (InstructionResult* result : probe->Results()) {
        seen.push_back(result);
    }
    EXPECT_EQ(seen, (std::vector<InstructionResult*>{first, second}));
    EXPECT_EQ(second->Source(), probe);

    // Setting an empty list detaches both results, so none are left for Destroy to kill.
    probe->SetResults(Vector<InstructionResult*, 1>{});
    EXPECT_FALSE(probe->HasResults());
    EXPECT_EQ(first->Source(), nullptr);
    EXPECT_EQ(second->Source(), nullptr);
    probe->Destroy();
}

TEST_F(OperandInstructionTest, AKindWithoutInlineResultsKeepsThemAsItsOperandsGrow) {
    // Such a kind keeps its results beside its operands on the heap: they must survive the
    // operands' moves to larger blocks, and the uses must follow the operands.
    auto* probe = mod.instruction_arena.Create<ResultlessProbe>();
    InstructionResult* first = b.InstructionResult(ty_i32());
    InstructionResult* second = b.InstructionResult(ty_i32());
    probe->AddResult(first);
    std::vector<Value*> operands;
    for (int i = 0; i < 9; i++) {
        // Each operand is a fresh value with a single user, so a use left behind or recorded twice
        // by a move shows up in the length of its use list.
        operands.push_back(b.InstructionResult(ty_i32()));
        probe->AddOperand(static_cast<size_t>(i), operands.back());
        // The second result arrives once five operands are in, with four still to come. Results
        // therefore grow while operands are on the heap, and operands grow again while there are
        // two results to preserve.
        if (i == 4) {
            probe->AddResult(second);
        }
    }
    EXPECT_EQ(std::vector<InstructionResult*>(probe->Results().begin(), probe->Results().end()),
              (std::vector<InstructionResult*>{first, second}));
    EXPECT_EQ(std::vector<Value*>(probe->Operands().begin(), probe->Operands().end()), operands);
    for (size_t i = 0; i < operands.size(); i++) {
        // This has to be an ASSERT, because the next line reads the first use and must not run on
        // an empty list.
        ASSERT_EQ(operands[i]->Usages().Length(), 1u) << i;
        EXPECT_EQ(operands[i]->Usages()[0], (Usage{probe, static_cast<uint32_t>(i)})) << i;
    }
    probe->Destroy();
    EXPECT_FALSE(first->Alive());
    EXPECT_FALSE(second->Alive());
    for (Value* operand : operands) {
        EXPECT_FALSE(operand->IsUsed());
    }
}

TEST_F(OperandInstructionTest, ResultsPastTheOneInPlaceKeepTheirOrderAndDie) {
    // One result lives in the instruction; a null one, or a second, moves the list to the heap,
    // which then grows.
    auto* probe = mod.instruction_arena.Create<Probe>();
    std::vector<InstructionResult*> made;
    for (int i = 0; i < 5; i++) {
        made.push_back(b.InstructionResult(ty_i32()));
        probe->AddResult(made.back());
    }
    probe->AddResult(nullptr);
    made.push_back(nullptr);
    const std::vector<InstructionResult*> seen(probe->Results().begin(), probe->Results().end());
    EXPECT_EQ(seen, made);
    EXPECT_EQ(probe->Results().Back(), nullptr);
    probe->Destroy();
    // The loop stops before the last entry because that one is null and has no state to check.
    for (int i = 0; i < 5; i++) {
        EXPECT_FALSE(made[i]->Alive()) << i;
        EXPECT_EQ(made[i]->Source(), nullptr) << i;
    }
}

TEST_F(OperandInstructionTest, BinaryOperationSharesTheFlagsWithTheMarkAndTheDeadBit) {
    struct Case {
        uint32_t op;
        const char* name;
    };
    const Case cases[] = {
        {0, "add"}, {8, "equal"}, {15, "shift right"}, {16, "<unknown>"}, {1000, "<unknown>"},
    };
    // Operations 0 to 15 need four bits. Simply cutting larger values down to four bits would turn
    // 16 into 0, "add", and 1000 into 8, "equal", so the expected "<unknown>" shows that they must
    // be kept apart from the real ones.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        // The word enum is needed because Binary also has a method called Operation, which hides
        // the type of the same name.
        auto* binary = mod.instruction_arena.Create<Binary>(
            b.InstructionResult(ty_i32()), static_cast<enum Binary::Operation>(c.op),
            b.Constant(core::i32(1)), b.Constant(core::i32(2)));
        EXPECT_STREQ(ToString(binary->Operation()), c.name);
        // Only operations in range have to come back as the same number. For the others just the
        // name is checked.
        if (c.op < 16) {
            EXPECT_EQ(static_cast<uint32_t>(binary->Operation()), c.op);
        }
        // The value 0xff sets all of the low eight bits, so a mark that spilled into its
        // neighbours would change the operation or make the instruction look dead.
        binary->SetValidatorMark(0xff);
        EXPECT_EQ(binary->ValidatorMark(), 0xff);
        EXPECT_TRUE(binary->Alive());
        EXPECT_STREQ(ToString(binary->Operation()), c.name);
        binary->Destroy();
        EXPECT_FALSE(binary->Alive());
        EXPECT_EQ(binary->ValidatorMark(), 0xff);
        EXPECT_STREQ(ToString(binary->Operation()), c.name);
        // Going from 0xff to 1 clears bits, so the old mark must be masked out before the new one
        // is written. Doing it after Destroy checks that a dead instruction keeps its operation as
        // well.
        binary->SetValidatorMark(1);
        EXPECT_STREQ(ToString(binary->Operation()), c.name);
    }
}

TEST_F(OperandInstructionTest, SwizzleIndicesAreChecked) {
    ICECaptureForTesting capture;
    Function* f = b.Function("f", ty_void());
    b.Append(f->Block(), [&] {
        const auto* vec4 = ty_vec(ty_f32(), 4);
        Let* v = b.Let("v", b.Splat(vec4, core::f32(1.0f), 4));
        // Indices may repeat, and the result may be as wide as the source. This swizzle is the
        // valid case and must report nothing.
        b.Swizzle(vec4, v, {0u, 0u, 1u, 1u});
        EXPECT_TRUE(capture.Messages().empty());
        // Index 4 is the first one out of range, as a swizzle names components 0 to 3. The builder
        // reports it and still returns an instruction, which is destroyed so that it is not there
        // when the module is validated.
        b.Swizzle(ty_f32(), v, {4u})->Destroy();
        b.Swizzle(ty_f32(), v, VectorRef<uint32_t>{})->Destroy();
        b.Return(f);
    });
    EXPECT_EQ(capture.Messages(), (std::vector<std::string>{"KEST_ASSERT(idx < 4)",
                                                            "KEST_ASSERT(!indices.IsEmpty())"}));
    ExpectValid();
}

/// A function "g" of `count` i32 parameters that returns its last one.
Function* FunctionOfI32Params(IRTestHelper& t, uint32_t count) {
    // The count must be at least 1, because the body returns the last parameter and an empty list
    // has none.
    Function* g = t.b.Function("g", t.ty_i32());
    Vector<FunctionParam*, 9> params;
    for (uint32_t i = 0; i < count; i++) {
        params.Push(t.b.FunctionParam(t.ty_i32()));
    }
    g->SetParams(params);
    t.b.Append(g->Block(), [&] { t.b.Return(g, params.Back()); });
    return g;
}

TEST_F(OperandInstructionTest, OperandsBeyondTheInlineRoomKeepTheirUses) {
    Function* g = FunctionOfI32Params(*this, 9);
    Function* f = b.Function("f", ty_void());
    b.Append(f->Block(), [&] {
        Let* x = b.Let("x", core::i32(1));
        Let* y = b.Let("y", core::i32(2));
        Vector<Value*, 9> args;
        // The x goes to the even arguments 0, 2, 4, 6 and 8 and y to the four odd ones, which
        // gives the five uses of x expected below.
        for (int i = 0; i < 9; i++) {
            args.Push(i % 2 == 0 ? x->Result() : y->Result());
        }
        UserCall* call = b.Call(ty_i32(), g, args);
        // The called function is operand 0, so nine arguments make ten operands and argument i is
        // operand i + 1. That is also why the loop over the uses starts at 1.
        ASSERT_EQ(call->Operands().Length(), 10u);
        EXPECT_EQ(x->Result()->Usages().Length(), 5u);
        for (uint32_t i = 1; i < 10; i++) {
            EXPECT_TRUE(call->Operands()[i]->HasUsage(Usage{call, i}, call->UseHint(i))) << i;
        }
        // The five uses of x join the four of y, so y ends with nine. The use at operand 9 is now
        // one that the replacement recorded, and SetOperand must find and drop it in the list of
        // y.
        x->Result()->ReplaceAllUsesWith(y->Result());
        EXPECT_EQ(y->Result()->Usages().Length(), 9u);
        call->SetOperand(9, x->Result());
        EXPECT_TRUE(x->Result()->HasUsage(Usage{call, 9}));
        b.Return(f);
    });
    ExpectValid();
}

TEST_F(OperandInstructionTest, FirstOperandsAndListsOnBothSidesOfTheInlineRoom) {
    // An access keeps its object and two indices inline, a user call its function and three
    // arguments: one more moves them all to the heap.
    Function* g = FunctionOfI32Params(*this, 4);
    Function* f = b.Function("f", ty_void());
    b.Append(f->Block(), [&] {
        auto& types = mod.Types();
        // Four levels of arrays allow up to four indices. Each array has two elements, so the
        // index value 1 used throughout is in range.
        const core::type::Type* nested =
            types.array(types.array(types.array(types.array(ty_i32(), 2), 2), 2), 2);
        Var* v = b.Var("v", ty_function_ptr(nested));
        Let* x = b.Let("x", core::i32(1));
        // An access with three indices has four operands and is the first to leave its inline
        // room. A call does so with four arguments, which make five operands.
        for (uint32_t count = 0; count <= 4; count++) {
            Vector<Value*, 4> values;
            for (uint32_t i = 0; i < count; i++) {
                values.Push(i % 2 == 0 ? x->Result()
                                       : static_cast<Value*>(b.Constant(core::i32(1))));
            }
            const core::type::Type* element = nested;
            // Each index goes one array deeper: no index leaves the whole nested type and four
            // reach i32. The access must be given a pointer to exactly that type.
            for (uint32_t i = 0; i < count; i++) {
                element = element->Elements().type;
            }
            Access* access = b.Access(ty_function_ptr(element), v, values);
            ASSERT_EQ(access->Operands().Length(), count + 1) << count;
            EXPECT_EQ(access->Object(), v->Result()) << count;
            UserCall* call = b.Call(ty_i32(), g, values);
            ASSERT_EQ(call->Operands().Length(), count + 1) << count;
            EXPECT_EQ(call->Target(), g) << count;
            for (uint32_t i = 0; i < count; i++) {
                EXPECT_EQ(access->Indices()[i], values[i]) << count << " " << i;
                EXPECT_EQ(call->Args()[i], values[i]) << count << " " << i;
                // The same x and constant are used again in each round, so their use lists keep
                // growing. A hint is a place in the value's list and cannot be taken from the
                // operand's position.
                EXPECT_TRUE(values[i]->HasUsage(Usage{access, i + 1}, access->UseHint(i + 1)));
                EXPECT_TRUE(values[i]->HasUsage(Usage{call, i + 1}, call->UseHint(i + 1)));
            }
            EXPECT_TRUE(v->Result()->HasUsage(Usage{access, 0}, access->UseHint(0)));
            // A function is a value with uses of its own, so the call must be recorded on g just
            // as its arguments are on theirs.
            EXPECT_TRUE(g->HasUsage(Usage{call, 0}, call->UseHint(0)));
        }
        b.Return(f);
    });
    ExpectValid();
}

TEST_F(OperandInstructionTest, ClassRecordsOfTheTemplates) {
    // The extra parentheses keep the preprocessor from splitting the macro's argument at the comma
    // between the template arguments. The digits in the name are those arguments in order, so <1,
    // 0> becomes "Op10".
    EXPECT_STREQ((ClassInfo::Of<OperandInstruction<1, 0>>().name), "Op10");
    EXPECT_STREQ((ClassInfo::Of<OperandInstruction<4, 1>>().name), "Op41");
    EXPECT_STREQ(ClassInfo::Of<Load>().name, "kest::core::ir::Load");
}

}  // namespace
}  // namespace kest::core::ir
