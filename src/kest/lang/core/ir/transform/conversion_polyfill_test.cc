// Tests of ir::transform::ConversionPolyfill.

#include "kest/lang/core/ir/transform/conversion_polyfill.h"

#include <string>
#include <vector>

#include "kest/lang/core/ir/transform/transform_test_helper.h"
#include "kest/lang/core/type/abstract_float.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::core::ir::transform {
namespace {

// Fixture for tests that build small converting functions, run the transform and compare the
// printed module or the list of its functions. A test may call Build several times, with a
// different name each time, to put several conversions in one module.
class ConversionPolyfillTest : public TransformTest {
  protected:
    /// A function returning its parameter converted to `to`, the result named "x".
    void Build(const core::type::Type* from, const core::type::Type* to, const char* name = "f") {
        Function* f = b.Function(name, to);
        FunctionParam* p = b.FunctionParam("p", from);
        f->SetParams({p});
        b.Append(f->Block(), [&] {
            Convert* convert = b.Convert(to, p);
            // The name shows in the printed text whether the helper call took over the
            // conversion's result.
            mod.SetName(convert, "x");
            b.Return(f, convert);
        });
    }

    // A failed ASSERT here leaves only this method; the calling test goes on.
    void Run(bool float_to_int = true) {
        ASSERT_EQ(ConversionPolyfill(mod, ConversionPolyfillConfig{float_to_int}), Success);
    }

    // The names come in module order, which shows when each helper was added. Each one is followed
    // by a space, so expected strings end in one too.
    std::string FunctionNames() {
        std::string names;
        for (Function* func : mod.functions) {
            names += mod.NameOf(func).Name() + " ";
        }
        return names;
    }
};

TEST_F(ConversionPolyfillTest, F32ToI32ClampsToTheExactLimits) {
    Build(ty_f32(), ty_i32());
    Run();
    // 2147483520 is the largest f32 below 2^31.
    EXPECT_EQ(Str(), Text(R"(
%f = func(%p:f32):i32 -> %b1 {
  %b1 = block {
    %x:i32 = call %kest_f32_to_i32, %p
    ret %x
  }
}
%kest_f32_to_i32 = func(%value:f32):i32 -> %b2 {
  %b2 = block {
    %6:i32 = convert %value
    %7:bool = gte %value, -2147483648.0f
    %8:i32 = select -2147483648i, %6, %7
    %9:bool = lte %value, 2147483520.0f
    %10:i32 = select 2147483647i, %8, %9
    ret %10
  }
}
)"));
}

// The integer and float limits both appear as splats, and the comparisons yield vec4<bool>, so
// each component is clamped by itself.
TEST_F(ConversionPolyfillTest, VectorF32ToU32SplatsTheLimits) {
    Build(ty_vec(ty_f32(), 4), ty_vec(ty_u32(), 4));
    Run();
    // 4294967040 is the largest f32 below 2^32.
    EXPECT_EQ(Str(), Text(R"(
%f = func(%p:vec4<f32>):vec4<u32> -> %b1 {
  %b1 = block {
    %x:vec4<u32> = call %kest_v4f32_to_v4u32, %p
    ret %x
  }
}
%kest_v4f32_to_v4u32 = func(%value:vec4<f32>):vec4<u32> -> %b2 {
  %b2 = block {
    %6:vec4<u32> = convert %value
    %7:vec4<bool> = gte %value, vec4<f32>(0.0f)
    %8:vec4<u32> = select vec4<u32>(0u), %6, %7
    %9:vec4<bool> = lte %value, vec4<f32>(4294967040.0f)
    %10:vec4<u32> = select vec4<u32>(4294967295u), %8, %9
    ret %10
  }
}
)"));
}

TEST_F(ConversionPolyfillTest, F16LimitsAreTheLargestHalfFloats) {
    Build(mod.Types().GetF16(), ty_i32());
    // The second function shares the source type but not the result type, so it needs a helper of
    // its own.
    Build(mod.Types().GetF16(), ty_u32(), "g");
    Run();
    const std::string text = Str();
    // The helper's block is %b3 because f and g already take %b1 and %b2.
    EXPECT_NE(text.find(R"(%kest_f16_to_i32 = func(%value:f16):i32 -> %b3 {
  %b3 = block {
    %10:i32 = convert %value
    %11:bool = gte %value, -65504.0h
    %12:i32 = select -2147483648i, %10, %11
    %13:bool = lte %value, 65504.0h
    %14:i32 = select 2147483647i, %12, %13
    ret %14
  }
})"),
              std::string::npos)
        << text;
    // Both helpers call their parameter "value"; the one printed second gets the suffix _1. Its
    // low limit is zero because the result is unsigned.
    EXPECT_NE(text.find("gte %value_1, 0.0h"), std::string::npos) << text;
    EXPECT_EQ(FunctionNames(), "f g kest_f16_to_i32 kest_f16_to_u32 ");
}

// Four conversions give three helpers. Functions a and b share one, c has the same result type but
// an f16 source, and d differs from a in its result type.
TEST_F(ConversionPolyfillTest, HelpersAreSharedPerSourceKindAndResultType) {
    Build(ty_f32(), ty_i32(), "a");
    Build(ty_f32(), ty_i32(), "b");
    Build(mod.Types().GetF16(), ty_i32(), "c");
    Build(ty_vec(ty_f32(), 4), ty_vec(ty_i32(), 4), "d");
    Run();
    EXPECT_EQ(FunctionNames(), "a b c d kest_f32_to_i32 kest_f16_to_i32 kest_v4f32_to_v4i32 ");
    ExpectValid();
}

// The first two conversions are passed over for their float result, the other two for their
// source, which is not a float.
TEST_F(ConversionPolyfillTest, OtherConversionsAndFlagOffStay) {
    Build(ty_i32(), ty_f32(), "a");
    Build(ty_f32(), mod.Types().GetF16(), "b");
    Build(ty_bool(), ty_u32(), "c");
    Build(ty_u32(), ty_i32(), "d");
    const std::string before = Str();
    Run();
    EXPECT_EQ(Str(), before);
    // This conversion would be rewritten with the flag on, so the second run shows that the flag
    // alone holds it back.
    Build(ty_f32(), ty_u32(), "e");
    const std::string with_float = Str();
    Run(false);
    EXPECT_EQ(Str(), with_float);
}

// An abstract float passes the worklist's filter but has no limits in MakeHelper. The f32
// conversion after it must still be rewritten, which shows that the loop goes on after a failure.
TEST_F(ConversionPolyfillTest, FloatTypeWithoutLimitsIsReportedAndLeftAlone) {
    Build(mod.Types().GetAFloat(), ty_i32(), "a");
    Build(ty_f32(), ty_i32(), "b");
    const std::string before = Str();
    // The capture has to exist before Run(), where the report is raised.
    ICECaptureForTesting capture;
    Run();
    EXPECT_EQ(capture.Messages(),
              std::vector<std::string>{"KEST_UNIMPLEMENTED unhandled floating-point type"});
    ASSERT_EQ(capture.Reports().size(), 1u);
    EXPECT_EQ(capture.Reports()[0].file, "src/kest/lang/core/ir/transform/conversion_polyfill.cc");
    EXPECT_EQ(FunctionNames(), "a b kest_f32_to_i32 ");
    const std::string after = Str();
    EXPECT_NE(after.find("%x:i32 = convert %p"), std::string::npos) << after;
    // Both functions name their parameter p and their result x, so the second function's names are
    // printed with _1.
    EXPECT_NE(after.find("%x_1:i32 = call %kest_f32_to_i32, %p_1"), std::string::npos) << after;
}

}  // namespace
}  // namespace kest::core::ir::transform
