// Tests of overload selection over the hand-written test table.

#include "kest/lang/core/intrinsic/table.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/core/intrinsic/any.h"
#include "kest/lang/core/intrinsic/test_table_for_testing.h"
#include "kest/lang/core/intrinsic/type_parser_for_testing.h"
#include "kest/lang/core/type/manager.h"
#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/ice/ice_capture_for_testing.h"
#include "kest/utils/symbol/symbol_table.h"

namespace kest::core::intrinsic {
namespace {

using testing::kTestTable;
using testing::TestFn;

class IntrinsicTableTest : public ::testing::Test {
  protected:
    Vector<const type::Type*, 4> Args(std::initializer_list<const char*> texts) {
        Vector<const type::Type*, 4> args;
        for (const char* text : texts) {
            const type::Type* type = parser.Parse(text);
            EXPECT_NE(type, nullptr) << text;
            args.Push(type);
        }
        return args;
    }

    Result<Overload> Fn(TestFn fn,
                        std::initializer_list<const char*> args,
                        EvaluationStage stage = EvaluationStage::kConstant) {
        return LookupFn(context, "fn", fn, Args(args), stage, Source{});
    }

    size_t Index(const Overload& overload) const {
        return static_cast<size_t>(overload.record - kTestTable.overload_records.data);
    }

    std::string Message() const {
        return diagnostics.Count() == 1 ? diagnostics.begin()->message : diagnostics.Str();
    }

    type::Manager types;
    SymbolTable symbols{GenerationID::New()};
    diag::List diagnostics;
    Context context{kTestTable, types, symbols, diagnostics};
    testing::TypeParser parser{types};
};

// (abstract-int, abstract-int) against (i32, f32), (f32, i32) and (abstract-int,
// abstract-int): the first two are each cheaper for one argument, the third is the cheapest for
// both and wins, although it was counted after a contender.
TEST_F(IntrinsicTableTest, CheapestForEveryArgumentWins) {
    auto result = Fn(TestFn::kPick, {"abstract-int", "abstract-int"});
    ASSERT_EQ(result, Success) << Message();
    EXPECT_EQ(Index(result.Get()), 2u);
    EXPECT_EQ(result->return_type, types.GetBool());
    EXPECT_FALSE(diagnostics.ContainsErrors());
}

TEST_F(IntrinsicTableTest, OneFittingCandidateNeedsNoRanking) {
    // An i32 converts to neither f32 nor abstract-int, so only (i32, f32) fits.
    auto result = Fn(TestFn::kPick, {"i32", "abstract-int"});
    ASSERT_EQ(result, Success) << Message();
    EXPECT_EQ(Index(result.Get()), 0u);
    ASSERT_EQ(result->parameters.Length(), 2u);
    EXPECT_EQ(result->parameters[1].type, types.GetF32());
}

TEST_F(IntrinsicTableTest, AmbiguousCallIsAnInternalErrorAndAnError) {
    ICECaptureForTesting ice;
    auto result = Fn(TestFn::kAmbiguous, {"abstract-int", "abstract-int"});
    EXPECT_NE(result, Success);
    EXPECT_EQ(result.Failure().reason.Count(), 0u);
    ASSERT_EQ(ice.Reports().size(), 1u);
    EXPECT_EQ(ice.Reports()[0].file, "src/kest/lang/core/intrinsic/table.cc");
    EXPECT_EQ(ice.Messages()[0],
              "ambiguous overload while attempting to match fn(abstract-int, abstract-int):\n"
              "  fn(i32, f32) -> bool\n"
              "  fn(f32, i32) -> bool\n");
    // The program is not taken as valid.
    EXPECT_EQ(Message(), "no overload could be selected for fn(abstract-int, abstract-int)");
}

TEST_F(IntrinsicTableTest, EmptyRangeReportsOnlyTheCall) {
    auto result = Fn(TestFn::kEmpty, {"f32"});
    EXPECT_NE(result, Success);
    EXPECT_EQ(Message(), "no matching call to fn(f32)\n");
    diag::List list;
    Context ctx{kTestTable, types, symbols, list};
    result = LookupBinary(ctx, BinaryOp::kAdd, types.GetF32(), types.GetF32(),
                          EvaluationStage::kRuntime, Source{}, false);
    EXPECT_NE(result, Success);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.begin()->message, "no matching overload for operator + (f32, f32)\n");
}

// (bool, bool, bool): (value: f32) is two arguments short and rejects one (3 * 2 + 2),
// (value: f32, f32) one short and rejects two (3 + 2 * 2): the closer one is listed first.
TEST_F(IntrinsicTableTest, CandidatesAreOrderedByPenalty) {
    auto result = Fn(TestFn::kCounts, {"bool", "bool", "bool"});
    EXPECT_NE(result, Success);
    EXPECT_EQ(Message(),
              "no matching call to fn(bool, bool, bool)\n"
              "\n"
              "2 candidate functions:\n"
              "  fn(value: f32, f32) -> f32\n"
              "  fn(value: f32) -> f32\n");
    ASSERT_EQ(diagnostics.Count(), 1u);
    EXPECT_EQ(diagnostics.begin()->system, diag::System::Intrinsics);
}

TEST_F(IntrinsicTableTest, ReporterSeesEveryCandidateWithItsPenalty) {
    std::vector<uint64_t> penalties;
    std::vector<size_t> indices;
    auto reporter = [&](VectorRef<Candidate> candidates) {
        for (const Candidate& candidate : candidates) {
            penalties.push_back(candidate.penalty);
            indices.push_back(
                static_cast<size_t>(candidate.record - kTestTable.overload_records.data));
        }
    };
    auto args = Args({"bool", "bool", "bool"});
    auto result = SelectOverload(context, kTestTable.builtin_ranges[TestFn::kCounts], "fn", args,
                                 EvaluationStage::kConstant, TemplateBindings{}, reporter);
    EXPECT_NE(result, Success);
    EXPECT_EQ(penalties, (std::vector<uint64_t>{7, 8}));
    EXPECT_EQ(indices, (std::vector<size_t>{4, 3}));
    // The reporter writes the only error.
    EXPECT_FALSE(diagnostics.ContainsErrors());
}

TEST_F(IntrinsicTableTest, ArgumentCountsAndMismatches) {
    std::vector<uint64_t> penalties;
    auto reporter = [&](VectorRef<Candidate> candidates) {
        for (const Candidate& candidate : candidates) {
            penalties.push_back(candidate.penalty);
        }
    };
    // (value: f32) with one bool: 2; (value: f32, f32) with one bool: 3 + 2.
    auto args = Args({"bool"});
    auto result = SelectOverload(context, kTestTable.builtin_ranges[TestFn::kCounts], "fn", args,
                                 EvaluationStage::kConstant, TemplateBindings{}, reporter);
    EXPECT_NE(result, Success);
    EXPECT_EQ(penalties, (std::vector<uint64_t>{2, 5}));
}

TEST_F(IntrinsicTableTest, ConstrainedTemplateMustBeBound) {
    std::vector<uint64_t> penalties;
    auto reporter = [&](VectorRef<Candidate> candidates) {
        for (const Candidate& candidate : candidates) {
            penalties.push_back(candidate.penalty);
        }
    };
    Vector<const type::Type*, 1> none;
    auto result = SelectOverload(context, kTestTable.builtin_ranges[TestFn::kConstrained], "fn",
                                 none, EvaluationStage::kConstant, TemplateBindings{}, reporter);
    EXPECT_NE(result, Success);
    EXPECT_EQ(penalties, (std::vector<uint64_t>{1}));

    // An unconstrained template may stay unbound.
    auto unconstrained = Fn(TestFn::kUnconstrained, {});
    ASSERT_EQ(unconstrained, Success) << Message();
    EXPECT_EQ(unconstrained->return_type, types.GetBool());
}

TEST_F(IntrinsicTableTest, ReturnTypeThatBuildsNothing) {
    ICECaptureForTesting ice;
    auto result = Fn(TestFn::kNothing, {});
    EXPECT_NE(result, Success);
    EXPECT_EQ(ice.Messages(), std::vector<std::string>{"MatchState.Match() returned null"});
    EXPECT_EQ(Message(), "no overload could be selected for fn()");
}

TEST_F(IntrinsicTableTest, SharedTemplateSettlesOnTheCommonType) {
    auto result = Fn(TestFn::kWiden, {"abstract-int", "f32"});
    ASSERT_EQ(result, Success) << Message();
    EXPECT_EQ(result->return_type, types.GetF32());
    ASSERT_EQ(result->parameters.Length(), 2u);
    EXPECT_EQ(result->parameters[0].type, types.GetF32());
    EXPECT_EQ(result->parameters[1].type, types.GetF32());

    // The abstract float stays abstract at the constant stage and becomes f32 after it.
    result = Fn(TestFn::kWiden, {"abstract-int", "abstract-float"});
    ASSERT_EQ(result, Success) << Message();
    EXPECT_EQ(result->return_type, types.GetAFloat());
    result = Fn(TestFn::kWiden, {"abstract-int", "abstract-float"}, EvaluationStage::kRuntime);
    ASSERT_EQ(result, Success) << Message();
    EXPECT_EQ(result->return_type, types.GetF32());

    result = Fn(TestFn::kWiden, {"i32", "f32"});
    EXPECT_NE(result, Success);
}

TEST_F(IntrinsicTableTest, SeveralMatchesWithoutArgumentsFail) {
    ICECaptureForTesting ice;
    auto result = Fn(TestFn::kTwoWithoutParameters, {});
    EXPECT_NE(result, Success);
    EXPECT_TRUE(diagnostics.ContainsErrors());
}

TEST_F(IntrinsicTableTest, ExplicitTemplateArguments) {
    // Without one, (value: f32) and <T>(T) both fit f32 at no cost; the first stays chosen.
    auto result = Fn(TestFn::kExplicit, {"f32"});
    ASSERT_EQ(result, Success) << Message();
    EXPECT_EQ(Index(result.Get()), 11u);
    EXPECT_TRUE(result->evaluator == &constant::Eval::abs);
    ASSERT_EQ(result->parameters.Length(), 1u);
    EXPECT_EQ(result->parameters[0].usage, ParameterUsage::kValue);

    // An explicit template argument rules out the overload without templates.
    auto args = Args({"abstract-float"});
    result = LookupCtorConv(context, "ctor", 0, types.GetF16(), args, EvaluationStage::kConstant,
                            Source{});
    ASSERT_EQ(result, Success) << Message();
    EXPECT_EQ(Index(result.Get()), 12u);
    EXPECT_EQ(result->return_type, types.GetF16());
    EXPECT_EQ(result->parameters[0].type, types.GetF16());
    EXPECT_EQ(result->evaluator, nullptr);
}

TEST_F(IntrinsicTableTest, ConstructorCallTextNamesTheElementType) {
    auto args = Args({"bool"});
    auto result = LookupCtorConv(context, "ctor", 0, types.GetF32(), args,
                                 EvaluationStage::kConstant, Source{});
    EXPECT_NE(result, Success);
    EXPECT_EQ(Message().rfind("no matching constructor for ctor<f32>(bool)\n\n1 candidate "
                              "constructor:\n  ctor(T) -> T  where: T is f32 or f16\n",
                              0),
              0u)
        << Message();
}

TEST_F(IntrinsicTableTest, ErrorIsPlacedAtTheCall) {
    Source source;
    source.range.begin = {3, 7};
    source.range.end = {3, 12};
    auto args = Args({"bool"});
    auto result =
        LookupFn(context, "fn", TestFn::kCounts, args, EvaluationStage::kConstant, source);
    EXPECT_NE(result, Success);
    ASSERT_EQ(diagnostics.Count(), 1u);
    EXPECT_EQ(diagnostics.begin()->source.range.begin.line, 3u);
    EXPECT_EQ(diagnostics.begin()->source.range.begin.column, 7u);
}

TEST(IntrinsicCtorConvKindTest, Names) {
    EXPECT_STREQ(CtorConvKindName(0), "i32");
    EXPECT_STREQ(CtorConvKindName(CtorConvKind::kMat3x2), "mat3x2");
    EXPECT_STREQ(CtorConvKindName(17), "packedVec3");
    EXPECT_STREQ(CtorConvKindName(18), "<none>");
    EXPECT_STREQ(CtorConvKindName(19), "<unknown>");
}

TEST(IntrinsicAnyTest, StandsForNoType) {
    Any any;
    type::Manager types;
    EXPECT_FALSE(any.Equals(any));
    EXPECT_FALSE(any.Equals(*types.GetF32()));
    EXPECT_EQ(any.FriendlyName(), "<any>");
    type::CloneContext ctx;
    EXPECT_EQ(any.Clone(ctx), nullptr);
    EXPECT_TRUE(any.Is<Any>());
    EXPECT_FALSE(types.GetF32()->Is<Any>());
}

TEST(IntrinsicTemplateBindingsTest, BindType) {
    type::Manager types;
    TemplateBindings bindings;
    EXPECT_EQ(bindings.BindType(1, types.GetAInt()), types.GetAInt());
    ASSERT_EQ(bindings.bound_types.Length(), 2u);
    EXPECT_EQ(bindings.bound_types[0], nullptr);
    // Widened to the type both convert to, whichever comes first.
    EXPECT_EQ(bindings.BindType(1, types.GetF32()), types.GetF32());
    EXPECT_EQ(bindings.BindType(1, types.GetAFloat()), types.GetF32());
    // No common type: the binding stays.
    EXPECT_EQ(bindings.BindType(1, types.GetI32()), nullptr);
    EXPECT_EQ(bindings.bound_types[1], types.GetF32());
}

TEST(IntrinsicTemplateBindingsTest, BindNumber) {
    TemplateBindings bindings;
    EXPECT_TRUE(bindings.BindNumber(1, PatternNumber::Known(3)));
    ASSERT_EQ(bindings.bound_numbers.Length(), 2u);
    EXPECT_EQ(bindings.bound_numbers[0].state, PatternNumber::kEmpty);
    EXPECT_TRUE(bindings.BindNumber(1, PatternNumber::Known(3)));
    EXPECT_FALSE(bindings.BindNumber(1, PatternNumber::Known(4)));
    EXPECT_EQ(bindings.bound_numbers[1].value, 3u);
}

}  // namespace
}  // namespace kest::core::intrinsic
