// Tests of ir::Value: use lists kept exact by the operand instructions, and their replacement.

#include "kest/lang/core/ir/value.h"

#include <algorithm>
#include <vector>

#include "kest/lang/core/ir/ir_test_helper.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::core::ir {
namespace {

using ValueTest = IRTestHelper;

TEST_F(ValueTest, AValueHeldTwiceHasTwoUsesAndIsReplacedInBoth) {
    Function* f = b.Function("f", ty_i32());
    Binary* add = nullptr;
    Let* y = nullptr;
    b.Append(f->Block(), [&] {
        Let* x = b.Let("x", core::i32(1));
        y = b.Let("y", core::i32(2));
        add = b.Add(ty_i32(), x, x);
        b.Return(f, add);
        EXPECT_EQ(x->Result()->Usages().Length(), 2u);
        EXPECT_TRUE(x->Result()->HasUsage(Usage{add, 0}));
        EXPECT_TRUE(x->Result()->HasUsage(Usage{add, 1}));
        x->Result()->ReplaceAllUsesWith(y->Result());
        EXPECT_FALSE(x->Result()->IsUsed());
    });
    EXPECT_EQ(add->LHS(), y->Result());
    EXPECT_EQ(add->RHS(), y->Result());
    EXPECT_EQ(y->Result()->Usages().Length(), 2u);
    ExpectValid();
}

TEST_F(ValueTest, ReplacingAllUsesWithItselfChangesNothing) {
    Function* f = b.Function("f", ty_i32());
    b.Append(f->Block(), [&] {
        Let* x = b.Let("x", core::i32(1));
        Binary* add = b.Add(ty_i32(), x, x);
        b.Return(f, add);
        x->Result()->ReplaceAllUsesWith(x->Result());
        EXPECT_EQ(x->Result()->Usages().Length(), 2u);
        EXPECT_EQ(add->LHS(), x->Result());
        x->Result()->ReplaceAllUsesWith([&](Usage) -> Value* { return x->Result(); });
        EXPECT_EQ(x->Result()->Usages().Length(), 2u);
        EXPECT_EQ(add->RHS(), x->Result());
    });
    ExpectValid();
}

TEST_F(ValueTest, ReplacingWithNullLeavesNullOperands) {
    Function* f = b.Function("f", ty_void());
    Binary* add = nullptr;
    b.Append(f->Block(), [&] {
        Let* x = b.Let("x", core::i32(1));
        add = b.Add(ty_i32(), x, core::i32(2));
        b.Return(f);
        x->Result()->ReplaceAllUsesWith(nullptr);
        EXPECT_FALSE(x->Result()->IsUsed());
    });
    EXPECT_EQ(add->LHS(), nullptr);
    // The validator rejects the null operand it left.
    EXPECT_EQ(ValidationErrors(),
              "error: binary: operand is undefined [undef]\nnote: In block [%b1 = block]\n");
}

TEST_F(ValueTest, ForEachUseVisitsTheUsesPresentAtTheStartOnce) {
    Function* f = b.Function("f", ty_void());
    b.Append(f->Block(), [&] {
        Let* x = b.Let("x", core::i32(1));
        Let* y = b.Let("y", core::i32(2));
        Binary* first = b.Add(ty_i32(), x, x);
        Binary* second = b.Multiply(ty_i32(), x, core::i32(3));
        b.Return(f);
        std::vector<Usage> seen;
        x->Result()->ForEachUse([&](Usage use) {
            seen.push_back(use);
            use.instruction->SetOperand(use.operand_index, y->Result());
        });
        // In the order the uses were made.
        EXPECT_EQ(seen, (std::vector<Usage>{{first, 0}, {first, 1}, {second, 0}}));
        EXPECT_FALSE(x->Result()->IsUsed());
        EXPECT_EQ(y->Result()->Usages().Length(), 3u);
    });
    ExpectValid();
}

TEST_F(ValueTest, RemovingAUseKeepsTheOthersFindable) {
    // Many users of one constant, removed in an order unlike the one they were made in: every
    // remaining use must still be found and removed through its slot's hint.
    Function* f = b.Function("f", ty_void());
    Vector<Binary*, 16> users;
    b.Append(f->Block(), [&] {
        for (int i = 0; i < 16; i++) {
            users.Push(b.Add(ty_i32(), core::i32(7), core::i32(i + 100)));
        }
        b.Return(f);
    });
    Constant* seven = b.Constant(core::i32(7));
    EXPECT_EQ(seven->Usages().Length(), 16u);
    for (int i : {3, 0, 15, 8, 1, 9}) {
        users[i]->Destroy();
    }
    EXPECT_EQ(seven->Usages().Length(), 10u);
    for (int i : {2, 4, 5, 6, 7, 10, 11, 12, 13, 14}) {
        EXPECT_TRUE(seven->HasUsage(Usage{users[i], 0})) << i;
    }
    ExpectValid();
}

/// Checks that `value` has exactly the uses of `users` in that order, each where its
/// instruction's hint says.
void ExpectUses(const Value* value, const std::vector<Let*>& users) {
    ASSERT_EQ(value->Usages().Length(), users.size());
    for (size_t i = 0; i < users.size(); i++) {
        EXPECT_EQ(value->Usages()[i], (Usage{users[i], 0})) << i;
        EXPECT_EQ(users[i]->UseHint(0), i) << i;
    }
}

TEST_F(ValueTest, UsesStayExactAcrossTheMoveToTheHeap) {
    // Three uses are kept in the value and the fourth moves them to a heap array: the list keeps
    // its order through the move, and a removal moves the last use into the gap, with its hint.
    struct Case {
        size_t users;
        std::vector<size_t> destroyed;
        std::vector<size_t> left;
    };
    const Case cases[] = {
        {1, {0}, {}},     {2, {0}, {1}},       {2, {1}, {0}},       {3, {0}, {2, 1}},
        {3, {1, 0}, {2}}, {4, {0}, {3, 1, 2}}, {4, {3, 0}, {2, 1}}, {5, {4, 0, 2}, {3, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.users << " users");
        Module m;
        Builder mb(m);
        Function* f = mb.Function("f", m.Types().GetVoid());
        Let* x = nullptr;
        std::vector<Let*> users;
        mb.Append(f->Block(), [&] {
            x = mb.Let("x", core::i32(1));
            for (size_t i = 0; i < c.users; i++) {
                users.push_back(mb.Let("u", x));
            }
            mb.Return(f);
        });
        ExpectUses(x->Result(), users);
        for (size_t i : c.destroyed) {
            users[i]->Destroy();
        }
        std::vector<Let*> left;
        for (size_t i : c.left) {
            left.push_back(users[i]);
        }
        ExpectUses(x->Result(), left);
        // A new use goes to the end, and a replacement moves every use.
        Let* y = nullptr;
        mb.Append(f->Block(), [&] {
            Let* last = mb.Let("v", x);
            left.push_back(last);
            y = mb.Let("y", core::i32(2));
        });
        ExpectUses(x->Result(), left);
        x->Result()->ReplaceAllUsesWith(y->Result());
        EXPECT_FALSE(x->Result()->IsUsed());
        std::reverse(left.begin(), left.end());
        ExpectUses(y->Result(), left);
        for (Let* user : left) {
            EXPECT_EQ(user->Value(), y->Result());
        }
    }
}

TEST_F(ValueTest, UsesOfAValueFarFromItsUsersStayExact) {
    // A value on the stack usually lies too far from the module's instructions for a use kept in
    // it to name them; wherever it lies, its uses are exact.
    InstructionResult far(ty_i32());
    Function* f = b.Function("f", ty_void());
    std::vector<Let*> users;
    Binary* add = nullptr;
    b.Append(f->Block(), [&] {
        users.push_back(b.Let("a", &far));
        add = b.Add(ty_i32(), &far, &far);
        users.push_back(b.Let("b", &far));
        b.Return(f);
    });
    ASSERT_EQ(far.Usages().Length(), 4u);
    EXPECT_EQ(far.Usages()[0], (Usage{users[0], 0}));
    EXPECT_EQ(far.Usages()[1], (Usage{add, 0}));
    EXPECT_EQ(far.Usages()[2], (Usage{add, 1}));
    EXPECT_EQ(far.Usages()[3], (Usage{users[1], 0}));
    add->Destroy();
    ExpectUses(&far, users);
    Let* y = nullptr;
    b.Append(f->Block(), [&] { y = b.Let("y", core::i32(2)); });
    far.ReplaceAllUsesWith(y->Result());
    EXPECT_FALSE(far.IsUsed());
    ExpectUses(y->Result(), {users[1], users[0]});
}

TEST_F(ValueTest, AUseOfAHighOperandSlotStaysExact) {
    // A use kept in the value holds its operand slot in 16 bits: a use of a higher slot moves
    // the uses to the heap, where each keeps its slot whole.
    constexpr uint32_t kHigh = 70000;
    Function* f = b.Function("f", ty_void());
    Let* x = nullptr;
    Let* first = nullptr;
    Construct* wide = nullptr;
    b.Append(f->Block(), [&] {
        x = b.Let("x", core::i32(1));
        first = b.Let("a", x);
        Vector<Value*, 8> operands;
        operands.Resize(kHigh + 1);
        operands[kHigh] = x->Result();
        wide = b.Construct(ty_i32(), operands);
        b.Return(f);
    });
    const Value* value = x->Result();
    ASSERT_EQ(value->Usages().Length(), 2u);
    EXPECT_EQ(value->Usages()[0], (Usage{first, 0}));
    EXPECT_EQ(value->Usages()[1], (Usage{wide, kHigh}));
    EXPECT_EQ(wide->UseHint(kHigh), 1u);
    first->Destroy();
    ASSERT_EQ(value->Usages().Length(), 1u);
    EXPECT_EQ(value->Usages()[0], (Usage{wide, kHigh}));
    EXPECT_EQ(wide->UseHint(kHigh), 0u);
    wide->SetOperand(kHigh, nullptr);
    EXPECT_FALSE(value->IsUsed());
}

TEST_F(ValueTest, AUseWithoutInstructionIsDroppedByReplacement) {
    Function* f = b.Function("f", ty_void());
    b.Append(f->Block(), [&] {
        Let* x = b.Let("x", core::i32(1));
        Let* y = b.Let("y", core::i32(2));
        Let* user = b.Let("z", x);
        x->Result()->AddUsage(Usage{nullptr, 0});
        x->Result()->ReplaceAllUsesWith(y->Result());
        EXPECT_FALSE(x->Result()->IsUsed());
        EXPECT_EQ(user->Value(), y->Result());
        b.Return(f);
    });
    ExpectValid();
}

TEST_F(ValueTest, DestroyingTwiceReportsOnce) {
    ICECaptureForTesting capture;
    FunctionParam* param = b.FunctionParam("p", ty_i32());
    param->Destroy();
    EXPECT_TRUE(capture.Messages().empty());
    param->Destroy();
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"KEST_ASSERT(Alive())"});
    EXPECT_FALSE(param->Alive());
    ExpectValid();
}

}  // namespace
}  // namespace kest::core::ir
