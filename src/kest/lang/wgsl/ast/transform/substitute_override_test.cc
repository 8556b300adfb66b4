// SubstituteOverride: WGSL in, overrides replaced by constants out; and the checks of the
// pipeline's values.
#include "kest/lang/wgsl/ast/transform/substitute_override.h"

#include <cmath>
#include <limits>
#include <string>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/float_literal_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/transform/transform_test_helper.h"
#include "kest/lang/wgsl/ast/variable.h"

namespace kest::ast::transform {
namespace {

// Shared by the tests below, by the parameterized ones through derived fixtures. Input and result
// are both WGSL text, so most checks are plain string comparisons.
class SubstituteOverrideTest : public TransformTest {
  protected:
    /// Applies the transform with `values`, each an id and a value.
    std::string Substitute(std::string_view wgsl,
                           std::initializer_list<std::pair<uint16_t, double>> values) {
        DataMap inputs;
        SubstituteOverride::Config config;
        for (auto [id, value] : values) {
            config.override_values.Replace(id, value);
        }
        // The record is added even when `values` is empty, so a test that goes through Substitute
        // does not meet the missing-configuration error.
        inputs.Add<SubstituteOverride::Config>(config);
        return Apply<SubstituteOverride>(wgsl, inputs);
    }
};

TEST_F(SubstituteOverrideTest, WithoutOverridesTheTransformSkips) {
    // A value for id 0 is supplied, so the skip comes from the module having no override and not
    // from an empty configuration.
    EXPECT_EQ(Substitute("const c = 1;\n", {{0, 1.0}}), kSkipped);
}

TEST_F(SubstituteOverrideTest, MissingConfigurationIsAnErrorEvenWithoutOverrides) {
    // Calls Apply directly, because Substitute would add the record. Getting the error instead of
    // kSkipped shows that the configuration is checked before the search for overrides.
    EXPECT_EQ(Apply<SubstituteOverride>("const c = 1;\n"),
              "<invalid>\nerror: Missing override substitution data");
}

TEST_F(SubstituteOverrideTest, ValuesAndInitializersBecomeConstants) {
    auto* input = R"(
@id(5) override i : i32;

override typed : f32 = 2.5;

override untyped = 3u;

@id(9) override given_and_initialized : u32 = 1u;

override with_expression : i32 = (i * 2);
)";
    // Ids: i 5, typed 0, untyped 1, given_and_initialized 9, with_expression 2.
    auto* expect = R"(const i : i32 = 3i;

const typed : f32 = 2.5;

const untyped = 3u;

const given_and_initialized : u32 = 4294967295u;

const with_expression : i32 = (i * 2);
)";
    // 3.7 is cut to 3i, and 4294967295.0, the largest u32, replaces the initializer 1u. Id 77
    // belongs to no override and changes nothing. Copied initializers keep their spelling, so 2.5
    // stays without a suffix, while numbers made from pipeline values get one.
    EXPECT_EQ(Substitute(input, {{5, 3.7}, {9, 4294967295.0}, {77, 1.0}}), expect);
}

// `literal` is the exact text expected after the equals sign, suffix included.
struct LiteralCase {
    const char* type;
    double value;
    const char* literal;
};

class SubstituteOverrideLiteralTest : public SubstituteOverrideTest,
                                      public testing::WithParamInterface<LiteralCase> {};

TEST_P(SubstituteOverrideLiteralTest, ValueToLiteral) {
    const LiteralCase& c = GetParam();
    // f16 is enabled for each case, so that one template serves all the types. The explicit id
    // ties the override to the value passed below.
    std::string src = std::string("enable f16;\n\n@id(0) override o : ") + c.type + ";\n";
    std::string expect =
        std::string("enable f16;\n\nconst o : ") + c.type + " = " + c.literal + ";\n";
    EXPECT_EQ(Substitute(src, {{0, c.value}}), expect);
}

// Several values sit at the edge of a type: 2147483647.9 passes because it is truncated before the
// range check, and -0.5 because it truncates to zero. -1e30 has no exact f32, so the expected
// digits are those of the nearest one.
INSTANTIATE_TEST_SUITE_P(Values,
                         SubstituteOverrideLiteralTest,
                         testing::Values(
                             // Integers are truncated toward zero.
                             LiteralCase{"i32", 3.7, "3i"},
                             LiteralCase{"i32", -3.7, "-3i"},
                             // The printer writes the least i32 as a difference.
                             LiteralCase{"i32", -2147483648.0, "(-2147483647i - 1i)"},
                             LiteralCase{"i32", 2147483647.9, "2147483647i"},
                             LiteralCase{"u32", 4294967295.0, "4294967295u"},
                             LiteralCase{"u32", -0.5, "0u"},
                             LiteralCase{"bool", 0.5, "true"},
                             LiteralCase{"bool", 0.0, "false"},
                             LiteralCase{"bool", -0.0, "false"},
                             LiteralCase{"f32", 0.5, "0.5f"},
                             LiteralCase{"f32", -1e30, "-1000000015047466219876688855040.0f"},
                             // f16 values are cut toward zero: 1 + 2^-11 lies between 1 and the
                             // next f16, 1 + 2^-10.
                             LiteralCase{"f16", 1.00048828125, "1.0h"},
                             LiteralCase{"f16", 65504.0, "65504.0h"}));

// `error` is the end of the message, after the override's name and id, which the test itself puts
// in front.
struct ErrorCase {
    const char* type;
    double value;
    const char* error;
};

class SubstituteOverrideValueErrorTest : public SubstituteOverrideTest,
                                         public testing::WithParamInterface<ErrorCase> {};

TEST_P(SubstituteOverrideValueErrorTest, ValueIsRejectedBeforeAnyConversion) {
    const ErrorCase& c = GetParam();
    std::string src = std::string("enable f16;\n\n@id(4) override o : ") + c.type + ";\n";
    EXPECT_EQ(
        Substitute(src, {{4, c.value}}),
        std::string("<invalid>\nerror: the pipeline value for override 'o' (id 4) ") + c.error);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The finite integer cases are the first whole numbers outside each range. The finite f32 case is
// the rounding limit itself, which must already be refused. 65520.0 is well inside f32, so it is
// refused only after quantising to f16.
INSTANTIATE_TEST_SUITE_P(
    Values,
    SubstituteOverrideValueErrorTest,
    testing::Values(ErrorCase{"i32", kNaN, "is not a finite number"},
                    ErrorCase{"bool", kNaN, "is not a finite number"},
                    ErrorCase{"f32", kInfinity, "is not a finite number"},
                    ErrorCase{"u32", -kInfinity, "is not a finite number"},
                    ErrorCase{"i32", 2147483648.0, "2147483648.0 is outside the range of i32"},
                    ErrorCase{"i32", -2147483649.0, "-2147483649.0 is outside the range of i32"},
                    ErrorCase{"u32", -1.0, "-1.0 is outside the range of u32"},
                    ErrorCase{"u32", 4294967296.0, "4294967296.0 is outside the range of u32"},
                    // Beyond the largest f32 by half a unit in its last place: rounds to
                    // infinity.
                    ErrorCase{"f32", 0x1p128 - 0x1p103,
                              "340282356779733661637539395458142568448.0 is outside the range "
                              "of f32"},
                    ErrorCase{"f16", 65520.0, "65520.0 is outside the range of f16"}));

TEST_F(SubstituteOverrideTest, AnF32TakesTheNearestFloat) {
    std::string text = Substitute("@id(0) override o : f32;\n", {{0, 0.1}});
    // Parsing the printed text again lets the test compare the literal's value instead of its
    // decimal spelling.
    Program program = Parse(text);
    // An ASSERT, because the next line reads element 0 and must not run on an empty list.
    ASSERT_EQ(program.AST()->global_variables.Length(), 1u);
    auto* literal = program.AST()->global_variables[0]->initializer->As<FloatLiteralExpression>();
    ASSERT_NE(literal, nullptr) << text;
    EXPECT_EQ(literal->suffix, FloatLiteralExpression::Suffix::kF);
    EXPECT_EQ(literal->value, static_cast<double>(0.1f)) << text;
    // 0.1f and 0.1 differ as doubles, so this fails if the pipeline's double is written without
    // being rounded to f32.
    EXPECT_NE(literal->value, 0.1);
}

// Doubles between 2^127 and 2^128 are 2^75 apart, so the input is the very next double below the
// limit that the error cases refuse. The two tests together pin the bound exactly.
TEST_F(SubstituteOverrideTest, AValueJustBelowTheRoundingLimitGivesTheLargestF32) {
    // 2^128 - 2^103 - 2^75 rounds down to the largest f32, (2 - 2^-23) * 2^127.
    EXPECT_EQ(Substitute("@id(0) override o : f32;\n", {{0, 0x1p128 - 0x1p103 - 0x1p75}}),
              "const o : f32 = 340282346638528859811704183484516925440.0f;\n");
}

TEST_F(SubstituteOverrideTest, AnOverrideWithoutValueOrInitializerIsAnError) {
    auto* src = R"(
override a : i32;

override b : i32;

@compute @workgroup_size(1)
fn main() {
}
)";
    // `a` has id 0 and `b` id 1, so the value reaches `b` alone and the single error comes from
    // `a`.
    EXPECT_EQ(Substitute(src, {{1, 2.0}}),
              "<invalid>\nerror: Initializer not provided for override, and override not "
              "overridden.");
}

TEST_F(SubstituteOverrideTest, OverrideSizedArraysAndWorkgroupSizesBecomeConstant) {
    auto* src = R"(
override size : u32 = 4u;

override x : i32;

var<workgroup> w : array<f32, size>;

@compute @workgroup_size(x, (x * 2))
fn main() {
  _ = w[0];
}
)";
    auto* expect = R"(const size : u32 = 4u;

const x : i32 = 8i;

var<workgroup> w : array<f32, size>;

@compute @workgroup_size(x, (x * 2))
fn main() {
  _ = w[0];
}
)";
    // `size` has id 0, gets no value and keeps 4u; `x` has id 1 and becomes 8i. The array count
    // and the workgroup sizes are still written with the names: replacing the declarations is
    // enough to make them constant.
    EXPECT_EQ(Substitute(src, {{1, 8.0}}), expect);
}

// Of the three index expressions only `abstract_values[o]` is wrapped. The other two each miss one
// half of the handler's condition: `concrete_values` holds no abstract type, and the index 1 does
// not depend on an override.
TEST_F(SubstituteOverrideTest, AbstractValuesIndexedByOverridesAreMaterialized) {
    auto* src = R"(
override o : i32;

const abstract_values = array(1, 2, 3);

const concrete_values = array(1i, 2i, 3i);

@compute @workgroup_size(1)
fn main() {
  let by_override = abstract_values[o];
  let concrete = concrete_values[o];
  let by_constant = abstract_values[1];
}
)";
    auto* expect = R"(const o : i32 = 2i;

const abstract_values = array(1, 2, 3);

const concrete_values = array(1i, 2i, 3i);

@compute @workgroup_size(1)
fn main() {
  let by_override = _kest_materialize(abstract_values)[o];
  let concrete = concrete_values[o];
  let by_constant = abstract_values[1];
}
)";
    EXPECT_EQ(Substitute(src, {{0, 2.0}}), expect);
}

}  // namespace
}  // namespace kest::ast::transform
