// The element-wise walks and the table of evaluation functions.

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/core/constant/eval.h"
#include "kest/lang/core/constant/eval_elementwise.h"
#include "kest/lang/core/constant/eval_test_helpers.h"
#include "kest/lang/core/constant/splat.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::core::constant {
namespace {

using namespace eval_test;  // NOLINT(build/namespaces)

// Pins the element-wise walks by three observable effects: the value returned, the order and
// number of calls to the element function, and the diagnostics left behind. A test builds its
// operands with Make in the fixture's manager, then either calls a walk directly with a recording
// or counting lambda, or goes through an Eval method. Several checks compare result pointers with
// operand pointers, which works because equal constants from one manager are the same object. The
// last test is separate from the walks and pins positions in the table of evaluation functions.
class EvalElementwiseTest : public testing::Test {
  protected:
    // Must stay declared ahead of types_ and eval_, which refer to it and are initialized in
    // declaration order.
    Manager constants_;
    core::type::Manager& types_ = constants_.types;
    diag::List diagnostics_;
    Eval eval_{constants_, diagnostics_};
    Source source_;
};

TEST_F(EvalElementwiseTest, EqualResultsMakeASplat) {
    const Value* v = Make(constants_, Vec({I(-3), I(3), I(-3), I(3)}));
    auto r = eval_.abs(v->Type(), Vector<const Value*, 1>{v}, source_);
    ASSERT_TRUE(r == Success);
    // abs turns -3 and 3 into the same constant, so the four equal results are stored as one
    // element in a Splat.
    ASSERT_TRUE(r.Get()->Is<Splat>());
    EXPECT_EQ(r.Get()->Type(), v->Type());
    EXPECT_EQ(r.Get()->As<Splat>()->el, constants_.Get(i32(3)));
}

TEST_F(EvalElementwiseTest, MatricesPairColumnByColumn) {
    const Value* a = Make(constants_, Mat({Vec({F(1), F(2), F(3)}), Vec({F(4), F(5), F(6)})}));
    const Value* b =
        Make(constants_, Mat({Vec({F(10), F(20), F(30)}), Vec({F(40), F(50), F(60)})}));
    // Filled in call order, so the comparison below fixes the sequence of the walk as well as the
    // pairing: the first column is finished before the second begins.
    std::vector<std::string> pairs;
    auto f = [&](const Value* l, const Value* r) -> Eval::Result {
        pairs.push_back(Describe(l) + "," + Describe(r));
        return r;
    };
    auto r = ElementwiseBinary(constants_, a->Type(), f, a, b);
    ASSERT_TRUE(r == Success);
    EXPECT_EQ(r.Get(), b);
    EXPECT_EQ(pairs,
              (std::vector<std::string>{"f32(1),f32(10)", "f32(2),f32(20)", "f32(3),f32(30)",
                                        "f32(4),f32(40)", "f32(5),f32(50)", "f32(6),f32(60)"}));
}

TEST_F(EvalElementwiseTest, AScalarPairsWithEveryElement) {
    const Value* scalar = constants_.Get(f32(2));
    const Value* vec = Make(constants_, Vec({F(1), F(2), F(3)}));
    const Value* mat = Make(constants_, Mat({Vec({F(1), F(2)}), Vec({F(3), F(4)})}));
    int calls = 0;
    auto f = [&](const Value* l, const Value* r) -> Eval::Result {
        calls++;
        EXPECT_TRUE(l == scalar || r == scalar);
        // Handing back the non-scalar operand rebuilds the composite from its own elements, so the
        // result must be the composite itself. The element 2 equals the scalar, and either branch
        // then gives f32(2).
        return l == scalar ? r : l;
    };
    EXPECT_EQ(ElementwiseBinaryBroadcast(constants_, vec->Type(), f, scalar, vec).Get(), vec);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(ElementwiseBinaryBroadcast(constants_, vec->Type(), f, vec, scalar).Get(), vec);
    EXPECT_EQ(calls, 6);
    EXPECT_EQ(ElementwiseBinaryBroadcast(constants_, mat->Type(), f, scalar, mat).Get(), mat);
    // The counter runs on across the walks: 3 and 3 for the vectors, then 4 for the 2x2 matrix.
    EXPECT_EQ(calls, 10);
}

TEST_F(EvalElementwiseTest, ComparisonsMakeBoolVectorsOfTheResultType) {
    const Value* a = Make(constants_, Vec({F(1), F(2), F(3)}));
    const Value* b = Make(constants_, Vec({F(3), F(2), F(1)}));
    // The result type is passed separately because the operands hold f32 while the results are
    // bool.
    auto* bool3 = types_.GetVec3(types_.GetBool());
    auto r = eval_.LessThan(bool3, Vector<const Value*, 2>{a, b}, source_);
    ASSERT_TRUE(r == Success);
    EXPECT_EQ(Describe(r.Get()), "vec3<bool>(bool(1), bool(0), bool(0))");
}

TEST_F(EvalElementwiseTest, TheFirstFailureEndsTheWalk) {
    const Value* v = Make(constants_, Vec({AI(1), AI(2), AI(3)}));
    int calls = 0;
    auto f = [&](const Value* e) -> Eval::Result {
        calls++;
        if (e == constants_.Get(AInt(2))) {
            eval_.ReportError("bad element", source_);
            return Eval::Error{};
        }
        return e;
    };
    EXPECT_FALSE(ElementwiseUnary(constants_, v->Type(), f, v) == Success);
    // Element 1 passes and element 2 fails, so element 3 is not visited.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(Describe(diagnostics_), "error: bad element\n");
}

TEST_F(EvalElementwiseTest, RuntimeSemanticsEvaluateEveryElement) {
    // Elements 0 and 2 overflow and become zero with a warning, while 1 + 1 still gives 2. The
    // lowest value is written as a subtraction because 9223372036854775808 does not fit a signed
    // 64-bit literal.
    CheckAll({Warns("two failing elements", &Eval::Plus,
                    {Vec({AI(9223372036854775807), AI(1), AI(-9223372036854775807 - 1)}),
                     Vec({AI(1), AI(1), AI(-1)})},
                    Vec({AI(0), AI(2), AI(0)}),
                    "warning: '9223372036854775807 + 1' cannot be represented as "
                    "'abstract-int'\n"
                    "warning: '-9223372036854775808 + -1' cannot be represented as "
                    "'abstract-int'\n")});
}

TEST_F(EvalElementwiseTest, MismatchedShapesRaiseAnInternalError) {
    ICECaptureForTesting ice;
    const Value* a = Make(constants_, Vec({U(1), U(2), U(3)}));
    const Value* b = Make(constants_, Vec({U(1), U(2)}));
    auto f = [&](const Value* l, const Value*) -> Eval::Result { return l; };
    EXPECT_FALSE(ElementwiseBinary(constants_, a->Type(), f, a, b) == Success);
    ASSERT_FALSE(ice.Messages().empty());
    // The expected text is the asserted expression itself, so renaming a variable in that
    // assertion changes this test.
    EXPECT_EQ(ice.Messages()[0], "KEST_ASSERT(n == c1->Type()->Elements().count)");
}

TEST(EvalTableTest, SlotsFollowTheOverloadTables) {
    // The macro drops the slot argument and keeps the method's address, so a position here comes
    // purely from the order of the list.
    constexpr Eval::Function kTable[] = {
#define KEST_TEST_SLOT(slot, name) &Eval::name,
        KEST_CONSTANT_EVAL_FUNCTIONS(KEST_TEST_SLOT)
#undef KEST_TEST_SLOT
    };
    static_assert(std::size(kTable) == kNumEvalFunctions);
    struct Slot {
        size_t index;
        Eval::Function function;
    };
    // A sample of positions; inserting or removing an entry in the list shifts those after it and
    // shows up here.
    const Slot slots[] = {
        {0, &Eval::abs},
        {3, &Eval::all},
        {17, &Eval::cross},
        {21, &Eval::dot},
        {31, &Eval::frexp},
        {49, &Eval::quantizeToF16},
        {56, &Eval::select_bool},
        {57, &Eval::select_bool_vector},
        {72, &Eval::unpack4x8unorm},
        {73, &Eval::PassThrough},
        {74, &Eval::Not},
        {79, &Eval::Times},
        {82, &Eval::MatrixTimesMatrix},
        {88, &Eval::ShortCircuitAnd},
        {97, &Eval::ShiftRight},
        {98, &Eval::ZeroCtor},
        {104, &Eval::MatrixFromColumns},
    };
    for (const Slot& s : slots) {
        EXPECT_TRUE(kTable[s.index] == s.function) << "slot " << s.index;
    }
}

}  // namespace
}  // namespace kest::core::constant
