// Tests of raise::HandleMatrixArithmetic.

#include "kest/lang/spirv/writer/raise/handle_matrix_arithmetic.h"

#include <string>
#include <vector>

#include "kest/lang/core/type/matrix.h"
#include "kest/lang/spirv/writer/raise/raise_test_helper.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::spirv::writer::raise {
namespace {

using Case = RaiseCase;

// A class of its own gives these tests their own suite: gtest pairs cases with a suite by name, so
// cases instantiated here run only this pass's `Rewrites`. It adds no state. It serves both
// `TEST_P`, which runs once per case, and the `TEST_F` below, which has no case and so must not
// read a parameter.
class RaiseHandleMatrixArithmeticTest : public RaiseCaseTest {};

TEST_P(RaiseHandleMatrixArithmeticTest, Rewrites) {
    Check(HandleMatrixArithmetic);
}

// Each case holds a name, WGSL source and the expected IR text. In `Products`, `m` has 2 columns
// of 3 rows, so `m * v` takes a vec2 to a vec3 and `w * m` takes a vec3 to a vec2. Both `s * m`
// and `m * s` become `matrix_times_scalar %m, %s`, since that instruction takes the matrix first.
// A mat4x3 sum becomes four access, access, add groups and one construct. The `sub` that follows
// must read its columns from that new `%sum`, not from `%a`. A vector conversion stays one
// `convert`, while the mat3x2 one needs three.
const Case kCases[] = {
    {"Products", R"(
fn f(m : mat2x3<f32>, n : mat3x2<f32>, v : vec2<f32>, w : vec3<f32>, s : f32) -> f32 {
  let a = m * v;
  let b = w * m;
  let c = m * n;
  let d = s * m;
  let e = m * s;
  return a.x + b.x + c[0].x + d[0].x + e[0].x;
}
)",
     R"(
%f = func(%m:mat2x3<f32>, %n:mat3x2<f32>, %v:vec2<f32>, %w:vec3<f32>, %s:f32):f32 -> %b1 {
  %b1 = block {
    %a:vec3<f32> = spirv.matrix_times_vector %m, %v
    %b:vec2<f32> = spirv.vector_times_matrix %w, %m
    %c:mat3x3<f32> = spirv.matrix_times_matrix %m, %n
    %d:mat2x3<f32> = spirv.matrix_times_scalar %m, %s
    %e:mat2x3<f32> = spirv.matrix_times_scalar %m, %s
    %12:f32 = access %a, 0u
    %13:f32 = access %b, 0u
    %14:f32 = add %12, %13
    %15:f32 = access %c, 0i, 0u
    %16:f32 = add %14, %15
    %17:f32 = access %d, 0i, 0u
    %18:f32 = add %16, %17
    %19:f32 = access %e, 0i, 0u
    %20:f32 = add %18, %19
    ret %20
  }
}
)"},
    {"SumsAndDifferencesByColumn", R"(
fn f(a : mat4x3<f32>, b : mat4x3<f32>) -> mat4x3<f32> {
  let sum = a + b;
  return sum - b;
}
)",
     R"(
%f = func(%a:mat4x3<f32>, %b:mat4x3<f32>):mat4x3<f32> -> %b1 {
  %b1 = block {
    %4:vec3<f32> = access %a, 0u
    %5:vec3<f32> = access %b, 0u
    %6:vec3<f32> = add %4, %5
    %7:vec3<f32> = access %a, 1u
    %8:vec3<f32> = access %b, 1u
    %9:vec3<f32> = add %7, %8
    %10:vec3<f32> = access %a, 2u
    %11:vec3<f32> = access %b, 2u
    %12:vec3<f32> = add %10, %11
    %13:vec3<f32> = access %a, 3u
    %14:vec3<f32> = access %b, 3u
    %15:vec3<f32> = add %13, %14
    %sum:mat4x3<f32> = construct %6, %9, %12, %15
    %17:vec3<f32> = access %sum, 0u
    %18:vec3<f32> = access %b, 0u
    %19:vec3<f32> = sub %17, %18
    %20:vec3<f32> = access %sum, 1u
    %21:vec3<f32> = access %b, 1u
    %22:vec3<f32> = sub %20, %21
    %23:vec3<f32> = access %sum, 2u
    %24:vec3<f32> = access %b, 2u
    %25:vec3<f32> = sub %23, %24
    %26:vec3<f32> = access %sum, 3u
    %27:vec3<f32> = access %b, 3u
    %28:vec3<f32> = sub %26, %27
    %29:mat4x3<f32> = construct %19, %22, %25, %28
    ret %29
  }
}
)"},
    {"MatrixFromScalarsIsBuiltFromColumns", R"(
fn f(a : f32, b : f32, m : mat2x2<f32>) -> mat3x2<f32> {
  let n = mat2x2<f32>(m[0], m[1]);
  return mat3x2<f32>(a, b, a * 2.0, b, n[0][0], n[1][1]);
}
)",
     R"(
%f = func(%a:f32, %b:f32, %m:mat2x2<f32>):mat3x2<f32> -> %b1 {
  %b1 = block {
    %5:vec2<f32> = access %m, 0i
    %6:vec2<f32> = access %m, 1i
    %n:mat2x2<f32> = construct %5, %6
    %8:f32 = mul %a, 2.0f
    %9:f32 = access %n, 0i, 0i
    %10:f32 = access %n, 1i, 1i
    %11:vec2<f32> = construct %a, %b
    %12:vec2<f32> = construct %8, %b
    %13:vec2<f32> = construct %9, %10
    %14:mat3x2<f32> = construct %11, %12, %13
    ret %14
  }
}
)"},
    {"ConversionsByColumn", R"(
enable f16;
fn f(m : mat3x2<f16>, v : vec2<f16>) -> mat3x2<f32> {
  let w = vec2<f32>(v);
  return mat3x2<f32>(m) + mat3x2<f32>(w, w, w);
}
)",
     R"(
%f = func(%m:mat3x2<f16>, %v:vec2<f16>):mat3x2<f32> -> %b1 {
  %b1 = block {
    %w:vec2<f32> = convert %v
    %5:vec2<f16> = access %m, 0u
    %6:vec2<f32> = convert %5
    %7:vec2<f16> = access %m, 1u
    %8:vec2<f32> = convert %7
    %9:vec2<f16> = access %m, 2u
    %10:vec2<f32> = convert %9
    %11:mat3x2<f32> = construct %6, %8, %10
    %12:mat3x2<f32> = construct %w, %w, %w
    %13:vec2<f32> = access %11, 0u
    %14:vec2<f32> = access %12, 0u
    %15:vec2<f32> = add %13, %14
    %16:vec2<f32> = access %11, 1u
    %17:vec2<f32> = access %12, 1u
    %18:vec2<f32> = add %16, %17
    %19:vec2<f32> = access %11, 2u
    %20:vec2<f32> = access %12, 2u
    %21:vec2<f32> = add %19, %20
    %22:mat3x2<f32> = construct %15, %18, %21
    ret %22
  }
}
)"},
};

// SPIR-V has no matrix division: a module that has one (WGSL has none) is an internal error, and
// the division stays.
TEST_F(RaiseHandleMatrixArithmeticTest, DivisionIsAnInternalError) {
    core::ir::Function* f = b.Function("f", ty_void());
    const core::type::Type* mat = mod.Types().GetMat2x2(ty_f32());
    core::ir::FunctionParam* m = b.FunctionParam("m", mat);
    // `b.FunctionParam` only makes the parameter; this call makes it one of `f`'s, so that the
    // division reads a value the function declares.
    f->SetParams({m});
    b.Append(f->Block(), [&] {
        // The matrix operand brings the division to the pass, and the scalar divisor mirrors the
        // `m * s` shape that does have a SPIR-V instruction.
        b.Let("q", b.Divide(mat, m, core::f32(2.0f)));
        b.Return(f);
    });
    // The capture must exist before the pass runs, so that the internal error is collected in
    // `ices` for the check below.
    ICECaptureForTesting ices;
    Run(HandleMatrixArithmetic);
    // Comparing whole vectors demands exactly one message: a missing report or a second one fails
    // the test too.
    EXPECT_EQ(ices.Messages(),
              std::vector<std::string>{"KEST_UNREACHABLE unhandled matrix arithmetic instruction"});
    // The original operands must still be in the text, which shows that the division was neither
    // removed nor split into columns. On failure the whole module is printed.
    EXPECT_NE(Str().find("div %m, 2.0f"), std::string::npos) << Str();
}

// The empty prefix leaves the suite name bare, which works for a single instantiation of this
// suite. `CaseName` supplies the suffix of each test, and gtest needs those suffixes to be unique.
INSTANTIATE_TEST_SUITE_P(, RaiseHandleMatrixArithmeticTest, testing::ValuesIn(kCases), CaseName);

}  // namespace
}  // namespace kest::spirv::writer::raise
