// Value constructors and the conversion of constant values.

#include <cstdint>
#include <limits>
#include <string>

#include "gtest/gtest.h"
#include "kest/lang/core/constant/composite.h"
#include "kest/lang/core/constant/eval.h"
#include "kest/lang/core/constant/eval_test_helpers.h"
#include "kest/lang/core/constant/splat.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/struct.h"
#include "kest/utils/ice/ice_capture_for_testing.h"
#include "kest/utils/symbol/symbol_table.h"

namespace kest::core::constant {
namespace {

using namespace eval_test;  // NOLINT(build/namespaces)

// Checks how constants are built by the evaluator's constructors and how a constant of one type
// becomes a constant of another. Tables of cases go through CheckAll, where each row gives a
// function, its arguments and the result or message expected. The fixture tests call Eval
// directly, because they look at things a row does not carry: pointer identity, splat counts, the
// diagnostics list and struct types declared on the spot. Range errors surface as diagnostics,
// whereas impossible struct conversions surface as internal errors. The constant is 2^63 - 1,
// where float sources too large for an abstract int end up when they saturate.
constexpr int64_t kAIntMax = std::numeric_limits<int64_t>::max();

TEST(EvalConstructTest, Constructors) {
    // The arguments of a zero or splat case do not say what to build, so the type has to come from
    // the expected value: one F(2) becomes three elements only because the expectation is a three
    // element vector. Matrix scalars fill column by column, so 1 to 6 for the 3x2 matrix give the
    // columns (1, 2), (3, 4) and (5, 6).
    CheckAll({
        Ok("zero vector", &Eval::ZeroCtor, {}, Vec({F(0), F(0), F(0)})),
        Ok("zero matrix", &Eval::ZeroCtor, {}, Mat({Vec({H(0), H(0)}), Vec({H(0), H(0)})})),
        Ok("splat", &Eval::SplatCtor, {F(2)}, Vec({F(2), F(2), F(2)})),
        Ok("from scalars", &Eval::VectorFromScalars, {I(1), I(2)}, Vec({I(1), I(2)})),
        Ok("from mixed", &Eval::VectorFromMixed, {Vec({F(1), F(2)}), F(3), F(4)},
           Vec({F(1), F(2), F(3), F(4)})),
        Ok("from mixed, vector last", &Eval::VectorFromMixed, {U(1), Vec({U(2), U(3)})},
           Vec({U(1), U(2), U(3)})),
        Ok("matrix from scalars", &Eval::MatrixFromScalars, {F(1), F(2), F(3), F(4)},
           Mat({Vec({F(1), F(2)}), Vec({F(3), F(4)})})),
        Ok("matrix 3x2 from scalars", &Eval::MatrixFromScalars,
           {AF(1), AF(2), AF(3), AF(4), AF(5), AF(6)},
           Mat({Vec({AF(1), AF(2)}), Vec({AF(3), AF(4)}), Vec({AF(5), AF(6)})})),
        Ok("matrix from columns", &Eval::MatrixFromColumns, {Vec({F(1), F(2)}), Vec({F(3), F(4)})},
           Mat({Vec({F(1), F(2)}), Vec({F(3), F(4)})})),
        Ok("pass through", &Eval::PassThrough, {Vec({B(true), B(false)})},
           Vec({B(true), B(false)})),
    });
}

// The members depend on their declaration order: types_ refers into constants_, and eval_ is built
// from constants_ and diagnostics_, so both must exist before it and outlive it. Eval keeps its
// default settings here, under which an unrepresentable value is an error and not a warning.
class EvalConstructFixture : public testing::Test {
  protected:
    Manager constants_;
    core::type::Manager& types_ = constants_.types;
    diag::List diagnostics_;
    Eval eval_{constants_, diagnostics_};
    Source source_;
};

TEST_F(EvalConstructFixture, SplatsAndMissingArguments) {
    auto* vec3 = types_.GetVec3(types_.GetF32());
    // The arguments hold a single scalar, so the count of 3 checked below can come only from vec3.
    auto splat = eval_.SplatCtor(vec3, Vector<const Value*, 1>{constants_.Get(f32(2))}, source_);
    ASSERT_TRUE(splat.Get()->Is<Splat>());
    EXPECT_EQ(splat.Get()->As<Splat>()->count, 3u);

    // A missing argument gives success without a value.
    const Value* none = nullptr;
    EXPECT_EQ(eval_.SplatCtor(vec3, Vector<const Value*, 1>{none}, source_).Get(), nullptr);
    EXPECT_EQ(eval_.ConversionCtor(vec3, Vector<const Value*, 1>{none}, source_).Get(), nullptr);
    EXPECT_EQ(eval_.PassThrough(vec3, Vector<const Value*, 1>{none}, source_).Get(), nullptr);
    // One missing argument is enough to leave the whole result without a value, even though f32(1)
    // beside it is known.
    EXPECT_EQ(
        eval_.VectorFromMixed(vec3, Vector<const Value*, 2>{constants_.Get(f32(1)), none}, source_)
            .Get(),
        nullptr);
    // A missing argument is not an error, so none of the four calls above may leave a diagnostic.
    EXPECT_EQ(diagnostics_.Count(), 0u);
}

TEST_F(EvalConstructFixture, ArraysAndStructures) {
    // With one element, the array takes one argument both when given its element and when given a
    // whole array. The argument count cannot tell the two apart, so Construct has to go by the
    // argument's type.
    auto* arr = types_.array(types_.GetI32(), 1);
    const Value* seven = constants_.Get(i32(7));
    auto single = eval_.Construct(arr, Vector<const Value*, 1>{seven});
    ASSERT_TRUE(single == Success);
    EXPECT_EQ(single.Get()->Type(), arr);
    // Pointers are compared, so the array must hold the very constant that was passed in, not an
    // equal one.
    EXPECT_EQ(single.Get()->Index(0), seven);
    // An argument of the array's own type is the value itself.
    EXPECT_EQ(eval_.Construct(arr, Vector<const Value*, 1>{single.Get()}).Get(), single.Get());
    // No arguments means the zero value, and it must be the same object that the manager hands out
    // for that type.
    EXPECT_EQ(eval_.Construct(arr, Vector<const Value*, 0>{}).Get(), constants_.Zero(arr));

    SymbolTable symbols(GenerationID::New());
    // The two members differ in type, so arguments matched to the wrong member would show up in
    // the descriptions below.
    auto* str = types_.GetStruct(symbols.New("S"), {{symbols.Register("a"), types_.GetF32()},
                                                    {symbols.Register("b"), types_.GetU32()}});
    auto value = eval_.Construct(
        str, Vector<const Value*, 2>{constants_.Get(f32(1.5f)), constants_.Get(u32(2))});
    ASSERT_TRUE(value == Success);
    EXPECT_EQ(Describe(value.Get()->Index(0)), "f32(1.5)");
    EXPECT_EQ(Describe(value.Get()->Index(1)), "u32(2)");
}

// Whether an out of range value is reported depends on the source type. Abstract sources are
// checked against the target's range, f32 saturates silently when it goes to an integer, and i32
// and u32 convert into each other by wrapping modulo 2^32, so -1 becomes 4294967295. A target of
// f16 is checked for concrete sources too: u32 70000 and f32 65536 both fail, as the largest f16
// is 65504.
TEST(EvalConvertTest, ScalarConversions) {
    // Held as a double because abstract floats are doubles. Every float is exact in a double, so
    // the casts back to float below lose nothing.
    const double kF32Max = std::numeric_limits<float>::max();
    // In a FailsAs row the value after the arguments only names the target type, since a failed
    // conversion has no result. In a Warns row it is the real result, clamped to the nearest end
    // of the range: 2147483648 gives 2147483647. Losing precision is no error: 1e-10 becomes an
    // f16 zero, and 16777217, which is 2^24 + 1, becomes 16777216. The f32 1.0009 shows the
    // rounding direction, because the nearest f16 is about 1.00098, yet the result is 1.
    CheckAll({
        FailsAs("abstract int to i32", &Eval::ConversionCtor, {AI(2147483648)}, I(0),
                "value 2147483648 cannot be represented as 'i32'"),
        Warns("abstract int to i32 under runtime semantics", &Eval::ConversionCtor,
              {AI(2147483648)}, I(2147483647),
              "warning: value 2147483648 cannot be represented as 'i32'\n"),
        Warns("abstract int to u32 under runtime semantics", &Eval::ConversionCtor, {AI(-1)}, U(0),
              "warning: value -1 cannot be represented as 'u32'\n"),
        // Checked before truncation: -0.5 does not convert although it would truncate to 0.
        FailsAs("-0.5 to u32", &Eval::ConversionCtor, {AF(-0.5)}, U(0),
                "value -0.5 cannot be represented as 'u32'"),
        Ok("1.9 to u32", &Eval::ConversionCtor, {AF(1.9)}, U(1)),
        Ok("-1.9 to i32", &Eval::ConversionCtor, {AF(-1.9)}, I(-1)),
        FailsAs("2147483647.5 to i32", &Eval::ConversionCtor, {AF(2147483647.5)}, I(0),
                "value 2147483647.5 cannot be represented as 'i32'"),
        FailsAs("65504.5 to f16", &Eval::ConversionCtor, {AF(65504.5)}, H(0),
                "value 65504.5 cannot be represented as 'f16'"),
        Warns("65504.5 to f16 under runtime semantics", &Eval::ConversionCtor, {AF(-65504.5)},
              H(-65504), "warning: value -65504.5 cannot be represented as 'f16'\n"),
        Ok("65504 to f16", &Eval::ConversionCtor, {AF(65504)}, H(65504)),
        Ok("1e-10 to f16", &Eval::ConversionCtor, {AF(1e-10)}, H(0)),
        // Above the largest f32 although it would round down to it.
        FailsAs("3.4028235e38 to f32", &Eval::ConversionCtor, {AF(3.4028235e38)}, F(0),
                "value 340282349999999991754788743781432688640.0 cannot be represented as "
                "'f32'"),
        Warns("3.4028235e38 to f32 under runtime semantics", &Eval::ConversionCtor,
              {AF(3.4028235e38)}, F(static_cast<float>(kF32Max)),
              "warning: value 340282349999999991754788743781432688640.0 cannot be represented "
              "as 'f32'\n"),
        Ok("largest f32", &Eval::ConversionCtor, {AF(kF32Max)}, F(static_cast<float>(kF32Max))),
        FailsAs("2^63 to abstract int", &Eval::ConversionCtor, {AF(9223372036854775808.0)}, AI(0),
                "value 9223372036854775808.0 cannot be represented as 'abstract-int'"),
        Warns("2^63 to abstract int under runtime semantics", &Eval::ConversionCtor,
              {AF(9223372036854775808.0)}, AI(kAIntMax),
              "warning: value 9223372036854775808.0 cannot be represented as 'abstract-int'\n"),
        Ok("-2^63 to abstract int", &Eval::ConversionCtor, {AF(-9223372036854775808.0)},
           AI(std::numeric_limits<int64_t>::min())),
        // f32 sources saturate without a diagnostic.
        Ok("f32 3e9 to i32", &Eval::ConversionCtor, {F(3e9f)}, I(2147483647)),
        Ok("f32 -1 to u32", &Eval::ConversionCtor, {F(-1)}, U(0)),
        Ok("f32 1e19 to abstract int", &Eval::ConversionCtor, {F(1e19f)}, AI(kAIntMax)),
        Ok("f16 -2.5 to i32", &Eval::ConversionCtor, {H(-2.5f)}, I(-2)),
        Ok("i32 -1 to u32", &Eval::ConversionCtor, {I(-1)}, U(4294967295u)),
        Ok("u32 max to i32", &Eval::ConversionCtor, {U(4294967295u)}, I(-1)),
        FailsAs("u32 70000 to f16", &Eval::ConversionCtor, {U(70000)}, H(0),
                "value 70000 cannot be represented as 'f16'"),
        FailsAs("f32 to f16", &Eval::ConversionCtor, {F(65536)}, H(0),
                "value 65536.0 cannot be represented as 'f16'"),
        Ok("16777217 to f32", &Eval::ConversionCtor, {AI(16777217)}, F(16777216)),
        // Quantization rounds toward zero.
        Ok("i32 2049 to f16", &Eval::ConversionCtor, {I(2049)}, H(2048)),
        Ok("f32 to f16 toward zero", &Eval::ConversionCtor, {F(1.0009f)}, H(1)),
        Ok("bool(-0.0)", &Eval::ConversionCtor, {F(-0.0f)}, B(false)),
        Ok("bool(7)", &Eval::ConversionCtor, {U(7)}, B(true)),
        Ok("f32(true)", &Eval::ConversionCtor, {B(true)}, F(1)),
        Ok("abstract int to abstract float", &Eval::ConversionCtor, {AI(kAIntMax)},
           AF(9223372036854775808.0)),
        Ok("u32 to abstract int", &Eval::ConversionCtor, {U(4294967295u)}, AI(4294967295)),
    });
}

TEST(EvalConvertTest, VectorsReportTheLastBadElement) {
    // Elements convert from the last to the first, and the first failure ends the conversion.
    CheckAll({
        FailsAs("two bad elements", &Eval::ConversionCtor,
                {Vec({AI(1), AI(3000000000), AI(4000000000)})}, Vec({I(0), I(0), I(0)}),
                "value 4000000000 cannot be represented as 'i32'"),
        Warns("two bad elements under runtime semantics", &Eval::ConversionCtor,
              {Vec({AI(1), AI(3000000000), AI(-4000000000)})},
              Vec({I(1), I(2147483647), I(-2147483647 - 1)}),
              "warning: value -4000000000 cannot be represented as 'i32'\n"
              "warning: value 3000000000 cannot be represented as 'i32'\n"),
        Ok("vector", &Eval::ConversionCtor, {Vec({AF(1.5), AF(-2.5)})}, Vec({F(1.5f), F(-2.5f)})),
        Ok("matrix", &Eval::ConversionCtor, {Mat({Vec({AF(1), AF(2)}), Vec({AF(3), AF(4)})})},
           Mat({Vec({H(1), H(2)}), Vec({H(3), H(4)})})),
    });
}

TEST_F(EvalConstructFixture, ConversionsReportUnderTheResolver) {
    // -2147483649 is one below the lowest i32, the first value on that side that has to fail.
    auto r = eval_.Convert(types_.GetI32(), constants_.Get(AInt(-2147483649)), source_);
    EXPECT_FALSE(r == Success);
    // Stops the test if the list is empty, since the next lines dereference begin().
    ASSERT_EQ(diagnostics_.Count(), 1u);
    EXPECT_EQ(diagnostics_.begin()->system, diag::System::Resolver);
    EXPECT_EQ(diagnostics_.begin()->message, "value -2147483649 cannot be represented as 'i32'");
    // A value of the target type itself is returned as it is.
    const Value* v = constants_.Get(i32(3));
    // Compares pointers: no new constant may be made when there is nothing to convert.
    EXPECT_EQ(eval_.Convert(types_.GetI32(), v, source_).Get(), v);
}

TEST_F(EvalConstructFixture, ConversionsToStructures) {
    SymbolTable symbols(GenerationID::New());
    auto* f32_ty = types_.GetF32();
    // Both members have one type, so a single converted element can stand for both and the result
    // can remain a splat.
    auto* same = types_.GetStruct(
        symbols.New("S"), {{symbols.Register("a"), f32_ty}, {symbols.Register("b"), f32_ty}});
    auto* afloat = types_.GetAFloat();
    auto* abstract = types_.GetStruct(
        symbols.New("A"), {{symbols.Register("a"), afloat}, {symbols.Register("b"), afloat}});
    // A splat stores one element and a count, here AFloat(0) twice, even though its type is a
    // struct.
    const Value* zeros = constants_.Splat(abstract, constants_.Get(AFloat(0)), 2);
    auto converted = eval_.Convert(same, zeros, source_);
    ASSERT_TRUE(converted == Success);
    // The conversion must keep the compact form and not expand it into separate members. The
    // assertion also guards the As<Splat>() calls that follow.
    ASSERT_TRUE(converted.Get()->Is<Splat>());
    EXPECT_EQ(converted.Get()->Type(), same);
    EXPECT_EQ(converted.Get()->As<Splat>()->count, 2u);
    EXPECT_EQ(converted.Get()->As<Splat>()->el, constants_.Get(f32(0)));

    // The values 1 and 2 differ, so this cannot be a splat and each member has to be converted by
    // itself.
    const Value* pair = constants_.Composite(
        abstract, Vector<const Value*, 2>{constants_.Get(AFloat(1)), constants_.Get(AFloat(2))});
    auto members = eval_.Convert(same, pair, source_);
    ASSERT_TRUE(members == Success);
    EXPECT_EQ(Describe(members.Get()->Index(1)), "f32(2)");

    // Records the internal errors that the next two conversions raise, so that their text can be
    // checked here.
    ICECaptureForTesting ice;
    // One splat element cannot become both an f32 and an i32, so zeros has no splat form in this
    // type.
    auto* mixed = types_.GetStruct(symbols.New("M"), {{symbols.Register("a"), f32_ty},
                                                      {symbols.Register("b"), types_.GetI32()}});
    EXPECT_FALSE(eval_.Convert(mixed, zeros, source_) == Success);
    // The source pair has two members and this target has one, so the counts disagree.
    auto* single = types_.GetStruct(symbols.New("One"), {{symbols.Register("a"), f32_ty}});
    EXPECT_FALSE(eval_.Convert(single, pair, source_) == Success);
    // One report for each failed conversion, in the order of the calls. The size is asserted first
    // because the lines below index into the list.
    ASSERT_EQ(ice.Messages().size(), 2u);
    EXPECT_EQ(ice.Messages()[0], "inconsistent target struct member types for SplatConvert");
    EXPECT_EQ(ice.Messages()[1],
              "const-eval conversion of structure has mismatched element counts");
    EXPECT_EQ(ice.Reports()[0].file, "src/kest/lang/core/constant/eval_construct.cc");
    // Internal errors are kept apart from user diagnostics, so the list stays empty although two
    // conversions failed.
    EXPECT_EQ(diagnostics_.Count(), 0u);
}

}  // namespace
}  // namespace kest::core::constant
