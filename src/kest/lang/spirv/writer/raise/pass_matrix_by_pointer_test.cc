// Tests of raise::PassMatrixByPointer.

#include "kest/lang/spirv/writer/raise/pass_matrix_by_pointer.h"

#include <string>
#include <vector>

#include "kest/lang/core/type/matrix.h"
#include "kest/lang/spirv/writer/raise/raise_test_helper.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::spirv::writer::raise {
namespace {

using Case = RaiseCase;

// Runs once per entry of kCases, each pairing WGSL source with the IR text expected after the
// pass.
class RaisePassMatrixByPointerTest : public RaiseCaseTest {};

TEST_P(RaisePassMatrixByPointerTest, Rewrites) {
    Check(PassMatrixByPointer);
}

// The expected text fixes value numbers and instruction order, so a change in where loads or
// variables go shows up here. In MatrixParameter, f both receives and passes on a matrix: it loads
// %6 and then stores the loaded %7 in a new variable for g. In OnlyTypesThatHoldAMatrix, the array
// of vectors and Plain stay by value, while WithMatrices goes by pointer for a matrix nested in
// its array. In the last case the plain x keeps position 1 between two pointers, and the load of b
// precedes that of a.
const Case kCases[] = {
    {"MatrixParameter", R"(
fn g(m : mat2x2<f32>) -> f32 {
  return m[0][0];
}
fn f(m : mat2x2<f32>) -> f32 {
  return g(m);
}
)",
     R"(
%g = func(%2:ptr<function, mat2x2<f32>, read_write>):f32 -> %b1 {
  %b1 = block {
    %3:mat2x2<f32> = load %2
    %4:f32 = access %3, 0i, 0i
    ret %4
  }
}
%f = func(%6:ptr<function, mat2x2<f32>, read_write>):f32 -> %b2 {
  %b2 = block {
    %7:mat2x2<f32> = load %6
    %8:ptr<function, mat2x2<f32>, read_write> = var, %7
    %9:f32 = call %g, %8
    ret %9
  }
}
)"},
    {"OnlyTypesThatHoldAMatrix", R"(
struct Plain {
  a : f32,
  b : vec2<f32>,
}
struct WithMatrices {
  ms : array<mat3x3<f32>, 2>,
}
fn g(a : array<vec4<f32>, 4>, p : Plain, w : WithMatrices) -> f32 {
  return a[0].x + p.a + w.ms[1][0][0];
}
fn f() -> f32 {
  return g(array<vec4<f32>, 4>(), Plain(), WithMatrices());
}
)",
     R"(
Plain = struct @align(8) {
  a:f32 @offset(0)
  b:vec2<f32> @offset(8)
}

WithMatrices = struct @align(16) {
  ms:array<mat3x3<f32>, 2> @offset(0)
}

%g = func(%a:array<vec4<f32>, 4>, %p:Plain, %4:ptr<function, WithMatrices, read_write>):f32 -> %b1 {
  %b1 = block {
    %5:WithMatrices = load %4
    %6:f32 = access %a, 0i, 0u
    %7:f32 = access %p, 0u
    %8:f32 = add %6, %7
    %9:f32 = access %5, 0u, 1i, 0i, 0i
    %10:f32 = add %8, %9
    ret %10
  }
}
%f = func():f32 -> %b2 {
  %b2 = block {
    %12:ptr<function, WithMatrices, read_write> = var, WithMatrices(array<mat3x3<f32>, 2>(mat3x3<f32>(vec3<f32>(0.0f))))
    %13:f32 = call %g, array<vec4<f32>, 4>(vec4<f32>(0.0f)), Plain(0.0f, vec2<f32>(0.0f)), %12
    ret %13
  }
}
)"},
    {"TwoMatrixParametersAroundAPlainOne", R"(
fn g(a : mat2x2<f32>, x : i32, b : mat3x3<f32>) -> f32 {
  return a[0][0] + f32(x) + b[0][0];
}
fn f(a : mat2x2<f32>) -> f32 {
  return g(a, 1, mat3x3<f32>());
}
)",
     R"(
%g = func(%2:ptr<function, mat2x2<f32>, read_write>, %x:i32, %4:ptr<function, mat3x3<f32>, read_write>):f32 -> %b1 {
  %b1 = block {
    %5:mat3x3<f32> = load %4
    %6:mat2x2<f32> = load %2
    %7:f32 = access %6, 0i, 0i
    %8:f32 = convert %x
    %9:f32 = add %7, %8
    %10:f32 = access %5, 0i, 0i
    %11:f32 = add %9, %10
    ret %11
  }
}
%f = func(%13:ptr<function, mat2x2<f32>, read_write>):f32 -> %b2 {
  %b2 = block {
    %14:mat2x2<f32> = load %13
    %15:ptr<function, mat2x2<f32>, read_write> = var, %14
    %16:ptr<function, mat3x3<f32>, read_write> = var, mat3x3<f32>(vec3<f32>(0.0f))
    %17:f32 = call %g, %15, 1i, %16
    ret %17
  }
}
)"},
};

// A call that lacks the matrix argument is an internal error; the call is left as it was and the
// other calls are still rewritten. Such a module is not valid IR before or after, so neither is
// validated.
TEST_F(RaisePassMatrixByPointerTest, ACallMissingTheArgumentIsLeftAlone) {
    const core::type::Type* mat = mod.Types().GetMat2x2(ty_f32());
    core::ir::Function* g = b.Function("g", ty_void());
    g->SetParams({b.FunctionParam("m", mat)});
    b.Append(g->Block(), [&] { b.Return(g); });
    core::ir::Function* f = b.Function("f", ty_void());
    // Being a matrix parameter itself, m makes the pass rewrite f too, so the complete call ends
    // up passing a copy of the loaded value.
    core::ir::FunctionParam* m = b.FunctionParam("m", mat);
    f->SetParams({m});
    core::ir::UserCall* short_call = nullptr;
    b.Append(f->Block(), [&] {
        // Passes no arguments although g takes one, so index 0 is already past the end of its
        // argument list.
        short_call = b.Call(ty_void(), g);
        b.Call(ty_void(), g, m);
        b.Return(f);
    });
    // Has to exist before the pass runs, so that the internal error is collected for the
    // comparison below.
    ICECaptureForTesting ices;
    auto result = PassMatrixByPointer(mod);
    // The internal error does not turn into a failure result: the pass carries on to the other
    // call and still succeeds.
    ASSERT_EQ(result, Success);
    // Exactly one message is expected, from the short call; the complete call must add none.
    EXPECT_EQ(ices.Messages(), std::vector<std::string>{"KEST_ASSERT(i < Length())"});
    // The pointer to the call is still usable here because the pass edits calls in place and does
    // not recreate them.
    EXPECT_TRUE(short_call->Args().IsEmpty());
    const std::string text = core::ir::Disassemble(mod);
    // Matches a variable initialized from a value, which only the complete call can have produced.
    // The value's number is left out, so the check does not depend on numbering.
    EXPECT_NE(text.find("var, %"), std::string::npos) << text;
}

// The empty first argument gives the suite no name prefix. A new entry in kCases becomes a test of
// its own without further registration.
INSTANTIATE_TEST_SUITE_P(, RaisePassMatrixByPointerTest, testing::ValuesIn(kCases), CaseName);

}  // namespace
}  // namespace kest::spirv::writer::raise
