// Tests of raise::ExpandImplicitSplats.

#include "kest/lang/spirv/writer/raise/expand_implicit_splats.h"

#include <string>

#include "kest/lang/spirv/writer/raise/raise_test_helper.h"

namespace kest::spirv::writer::raise {
namespace {

using Case = RaiseCase;

// Runs the pass over small WGSL functions and compares the module's text with the expected one,
// then runs it twice over the same functions to see that the result is stable. Both tests draw on
// kCases: the first as its parameter, the second in a loop of its own, because a TEST_F has no
// parameter.
class RaiseExpandImplicitSplatsTest : public RaiseCaseTest {};

TEST_P(RaiseExpandImplicitSplatsTest, Rewrites) {
    Check(ExpandImplicitSplats);
}

// Each case mixes operands that must change with ones that must not: a construct from a vector or
// from three scalars stays, as does a mix whose factor is a vector. `s * v` comes out as `%v, %s`,
// the vector first. The integer `v * s` is widened instead, since only float products have the
// instruction. Each widened operand gets its own construct, so %t is copied twice, in %8 and %10.
const Case kCases[] = {
    {"ConstructFromOneScalar", R"(
fn f(s : f32, v : vec3<f32>) -> vec3<f32> {
  let a = vec3<f32>(s);
  let b = vec3<f32>(v);
  let c = vec3<f32>(s, s, 1.0);
  return a + b + c;
}
)",
     R"(
%f = func(%s:f32, %v:vec3<f32>):vec3<f32> -> %b1 {
  %b1 = block {
    %a:vec3<f32> = construct %s, %s, %s
    %b:vec3<f32> = construct %v
    %c:vec3<f32> = construct %s, %s, 1.0f
    %7:vec3<f32> = add %a, %b
    %8:vec3<f32> = add %7, %c
    ret %8
  }
}
)"},
    {"FloatVectorTimesScalar", R"(
enable f16;
fn f(v : vec4<f32>, s : f32, h : vec2<f16>, t : f16) -> vec4<f32> {
  let p = v * s;
  let q = s * v;
  let r = t * h;
  return p + q + vec4<f32>(vec2<f32>(r), 0.0, 0.0);
}
)",
     R"(
%f = func(%v:vec4<f32>, %s:f32, %h:vec2<f16>, %t:f16):vec4<f32> -> %b1 {
  %b1 = block {
    %p:vec4<f32> = spirv.vector_times_scalar %v, %s
    %q:vec4<f32> = spirv.vector_times_scalar %v, %s
    %r:vec2<f16> = spirv.vector_times_scalar %h, %t
    %9:vec4<f32> = add %p, %q
    %10:vec2<f32> = convert %r
    %11:vec4<f32> = construct %10, 0.0f, 0.0f
    %12:vec4<f32> = add %9, %11
    ret %12
  }
}
)"},
    {"IntegerAndOtherArithmeticIsWidened", R"(
fn f(v : vec3<i32>, s : i32, w : vec2<f32>, t : f32) -> vec2<f32> {
  let a = v * s;
  let b = t - w;
  let c = w / t;
  return c + b + vec2<f32>(f32(a.x));
}
)",
     R"(
%f = func(%v:vec3<i32>, %s:i32, %w:vec2<f32>, %t:f32):vec2<f32> -> %b1 {
  %b1 = block {
    %6:vec3<i32> = construct %s, %s, %s
    %a:vec3<i32> = mul %v, %6
    %8:vec2<f32> = construct %t, %t
    %b:vec2<f32> = sub %8, %w
    %10:vec2<f32> = construct %t, %t
    %c:vec2<f32> = div %w, %10
    %12:vec2<f32> = add %c, %b
    %13:i32 = access %a, 0u
    %14:f32 = convert %13
    %15:vec2<f32> = construct %14, %14
    %16:vec2<f32> = add %12, %15
    ret %16
  }
}
)"},
    {"MixWithAScalarFactor", R"(
fn f(a : vec3<f32>, b : vec3<f32>, t : f32, u : vec3<f32>) -> vec3<f32> {
  return mix(a, b, t) + mix(a, b, u) + step(a, b);
}
)",
     R"(
%f = func(%a:vec3<f32>, %b:vec3<f32>, %t:f32, %u:vec3<f32>):vec3<f32> -> %b1 {
  %b1 = block {
    %6:vec3<f32> = construct %t, %t, %t
    %7:vec3<f32> = mix %a, %b, %6
    %8:vec3<f32> = mix %a, %b, %u
    %9:vec3<f32> = add %7, %8
    %10:vec3<f32> = step %a, %b
    %11:vec3<f32> = add %9, %10
    ret %11
  }
}
)"},
};

// What the pass leaves has no implicit splat left: a second run changes nothing.
TEST_F(RaiseExpandImplicitSplatsTest, ASecondRunChangesNothing) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Read stands before the first run only, so the second run works on what the first one
        // left.
        Read(c.wgsl);
        Run(ExpandImplicitSplats);
        // Taken between the two runs. A widened construct now has as many operands as its vector
        // is wide, and a product is no longer a Binary, so neither should be picked again.
        const std::string once = Str();
        Run(ExpandImplicitSplats);
        EXPECT_EQ(Str(), once);
    }
}

// The prefix is left empty, so the tests are listed under the fixture's own name; CaseName makes
// the last part of each name.
INSTANTIATE_TEST_SUITE_P(, RaiseExpandImplicitSplatsTest, testing::ValuesIn(kCases), CaseName);

}  // namespace
}  // namespace kest::spirv::writer::raise
