// Constant indexing, swizzles and bit casts.

#include <cstdint>
#include <string>

#include "gtest/gtest.h"
#include "kest/lang/core/constant/eval.h"
#include "kest/lang/core/constant/eval_test_helpers.h"
#include "kest/lang/core/constant/splat.h"
#include "kest/lang/core/type/array.h"

namespace kest::core::constant {
namespace {

using namespace eval_test;  // NOLINT(build/namespaces)

// The two helpers build a fresh manager, diagnostics list and evaluator per call, so reports from
// one cast can't leak into the next. Tests that use the members instead share one list between
// `eval_` and `runtime_`, and its reports pile up in call order.
class EvalAccessTest : public testing::Test {
  protected:
    // The bitcast of `from` to the type of `to`, compared exactly.
    void ExpectBitcast(const Val& from, const Val& to) {
        SCOPED_TRACE(Describe(from) + " as " + Describe(to));
        Manager constants;
        diag::List diagnostics;
        Eval eval(constants, diagnostics);
        const Value* value = Make(constants, from);
        auto r = eval.Bitcast(TypeOfVal(constants.types, to), value, source_);
        // A failed ASSERT leaves this helper but not the calling test, so the casts listed after
        // it still run. The trace above tells which pair failed.
        ASSERT_TRUE(r == Success) << Describe(diagnostics);
        // Compares descriptions because `to` is only a test description here and is never made
        // into a constant of this manager.
        EXPECT_EQ(Describe(r.Get()), Describe(to));
    }

    // The diagnostics of a bitcast of `from` to the type of `to` that fails.
    std::string FailedBitcast(const Val& from, const Val& to, bool runtime_semantics = false) {
        Manager constants;
        diag::List diagnostics;
        Eval eval(constants, diagnostics, runtime_semantics);
        auto r = eval.Bitcast(TypeOfVal(constants.types, to), Make(constants, from), source_);
        // The same bad input must fail without runtime semantics and succeed with them, so the
        // flag itself is the expected outcome.
        EXPECT_EQ(r == Success, runtime_semantics);
        // In the failing mode `to` supplies just the target type; its numbers matter only here, as
        // the expected fallback value.
        if (runtime_semantics && r == Success) {
            EXPECT_EQ(Describe(r.Get()), Describe(to));
        }
        return Describe(diagnostics);
    }

    // Declaration order matters: the evaluators hold references to `constants_` and
    // `diagnostics_`, so both must be constructed before them and destroyed after them.
    Manager constants_;
    core::type::Manager& types_ = constants_.types;
    diag::List diagnostics_;
    Eval eval_{constants_, diagnostics_};
    Eval runtime_{constants_, diagnostics_, true};
    Source source_;
};

TEST_F(EvalAccessTest, IndexInBounds) {
    auto* arr = types_.array(types_.GetI32(), 4);
    const Value* value = constants_.Composite(
        arr, Vector<const Value*, 4>{constants_.Get(i32(1)), constants_.Get(i32(2)),
                                     constants_.Get(i32(3)), constants_.Get(i32(4))});
    // Compares pointers, so it relies on the manager handing out the same object for equal values.
    // Index 3 is the last valid one, and u32 and abstract indices are both covered.
    EXPECT_EQ(eval_.Index(value, arr, constants_.Get(u32(3)), source_).Get(),
              constants_.Get(i32(4)));
    EXPECT_EQ(eval_.Index(value, arr, constants_.Get(AInt(0)), source_).Get(),
              constants_.Get(i32(1)));
    // No object value: success without a value.
    EXPECT_EQ(eval_.Index(nullptr, arr, constants_.Get(i32(1)), source_).Get(), nullptr);
    EXPECT_EQ(diagnostics_.Count(), 0u);
}

TEST_F(EvalAccessTest, IndexOutOfBounds) {
    auto* arr = types_.array(types_.GetF32(), 4);
    const Value* value = constants_.Zero(arr);
    // 4 is the first index past the end of a four-element array, so this pins the bound as
    // exclusive.
    EXPECT_FALSE(eval_.Index(value, arr, constants_.Get(i32(4)), source_) == Success);
    EXPECT_FALSE(eval_.Index(value, arr, constants_.Get(i32(-1)), source_) == Success);
    EXPECT_FALSE(eval_.Index(value, arr, constants_.Get(u32(4294967295u)), source_) == Success);
    // Only this call uses runtime semantics: it succeeds with the zero of the element type and
    // leaves a warning between the errors.
    auto fallback = runtime_.Index(value, arr, constants_.Get(AInt(9)), source_);
    ASSERT_TRUE(fallback == Success);
    EXPECT_EQ(fallback.Get(), constants_.Get(f32(0)));

    auto* runtime_sized = types_.GetRuntimeArray(types_.GetF32());
    // A negative index is wrong whatever the length, so it fails even without a count or an
    // object, and its message has no range.
    EXPECT_FALSE(eval_.Index(nullptr, runtime_sized, constants_.Get(i32(-1)), source_) == Success);
    // A positive index of a runtime-sized array cannot be checked: no report, no value.
    auto unchecked = eval_.Index(nullptr, runtime_sized, constants_.Get(i32(7)), source_);
    ASSERT_TRUE(unchecked == Success);
    EXPECT_EQ(unchecked.Get(), nullptr);

    EXPECT_EQ(Describe(diagnostics_),
              "error: index 4 out of bounds [0..3]\n"
              "error: index -1 out of bounds [0..3]\n"
              "error: index 4294967295 out of bounds [0..3]\n"
              "warning: index 9 out of bounds [0..3]\n"
              "error: index -1 out of bounds\n");
    EXPECT_EQ(diagnostics_.begin()->system, diag::System::Constant);
}

TEST_F(EvalAccessTest, Swizzle) {
    const Value* v = Make(constants_, Vec({F(1), F(2), F(3)}));
    EXPECT_EQ(eval_.Swizzle(types_.GetF32(), v, Vector<uint32_t, 1>{1}).Get(),
              constants_.Get(f32(2)));
    auto* vec3 = types_.GetVec3(types_.GetF32());
    // Indices may repeat and run in any order: 2, 2, 0 picks 3, 3, 1 from (1, 2, 3).
    EXPECT_EQ(Describe(eval_.Swizzle(vec3, v, Vector<uint32_t, 3>{2, 2, 0}).Get()),
              "vec3<f32>(f32(3), f32(3), f32(1))");
    auto* vec4 = types_.GetVec4(types_.GetF32());
    // The result may be wider than the source, and four equal elements must come back as a Splat.
    auto same = eval_.Swizzle(vec4, v, Vector<uint32_t, 4>{1, 1, 1, 1});
    EXPECT_TRUE(same.Get()->Is<Splat>());
}

TEST_F(EvalAccessTest, Bitcast) {
    // 1065353216 is 0x3F800000, the bit pattern of the f32 1.
    ExpectBitcast(F(1), U(1065353216u));
    ExpectBitcast(U(4294967295u), I(-1));
    ExpectBitcast(I(-2), U(4294967294u));
    ExpectBitcast(U(0x40490fdbu), F(3.14159274f));
    // Two halves in one word, the first in the low 16 bits.
    ExpectBitcast(U(15360), Vec({H(1), H(0)}));
    ExpectBitcast(Vec({H(1), H(2)}), U(1073757184u));
    // Four halves fill two words in order: -2 is 0xC000 and 0.5 is 0x3800, so the second word is
    // 0x3800C000 with the earlier half in its low bits.
    ExpectBitcast(Vec({H(1), H(2), H(-2), H(0.5f)}), Vec({U(1073757184u), U(0x3800c000u)}));
    ExpectBitcast(Vec({U(1), U(2)}), Vec({I(1), I(2)}));
    ExpectBitcast(Vec({I(-1), I(0), I(1)}), Vec({U(4294967295u), U(0), U(1)}));
    // A subnormal f32 pattern is a value like any other.
    ExpectBitcast(U(1), F(0x1p-149f));
}

TEST_F(EvalAccessTest, BitcastToInfinityOrNaN) {
    // 2139095040 is 0x7F800000, the f32 pattern of positive infinity; the next case sets a
    // mantissa bit as well, which makes it a NaN.
    EXPECT_EQ(FailedBitcast(U(2139095040u), F(0)),
              "error: value inf cannot be represented as 'f32'\n");
    EXPECT_EQ(FailedBitcast(U(0x7fc00000u), F(0)),
              "error: value nan cannot be represented as 'f32'\n");
    // The low half 0x7C00 is the f16 infinity and the high half 0x3C00 is 1, so the first element
    // alone causes the failure.
    EXPECT_EQ(FailedBitcast(U(0x3c007c00u), Vec({H(0), H(0)})),
              "error: value inf cannot be represented as 'f16'\n");
    // With runtime semantics the infinite half falls back to 0 and the cast goes on to the second
    // half, which keeps its value 1.
    EXPECT_EQ(FailedBitcast(U(0x3c007c00u), Vec({H(0), H(1)}), true),
              "warning: value inf cannot be represented as 'f16'\n");
}

}  // namespace
}  // namespace kest::core::constant
