// Tests of raise::VarForDynamicIndex.

#include "kest/lang/spirv/writer/raise/var_for_dynamic_index.h"

#include <string>

#include "kest/lang/core/ir/transform/combine_access_instructions.h"
#include "kest/lang/core/ir/transform/instruction_census.h"
#include "kest/lang/spirv/writer/raise/raise_test_helper.h"

namespace kest::spirv::writer::raise {
namespace {

using Case = RaiseCase;

// Adds nothing to its base: it exists so that both tests below share one suite, and a row added to
// `kCases` is run through the pass alone and through the joining followed by the pass.
class RaiseVarForDynamicIndexTest : public RaiseCaseTest {};

TEST_P(RaiseVarForDynamicIndexTest, Rewrites) {
    Check(VarForDynamicIndex);
}

/// As in the raise chain: the accesses of values noted by the joining of accesses, and the ones
/// made after it (here a function built between the two passes), are the ones a walk of every
/// access finds.
TEST_P(RaiseVarForDynamicIndexTest, FromTheNotesOfTheJoining) {
    // Both runs hand the pass a census, so `noted` changes only how it finds its accesses: from
    // the notes, or by walking each access in the census. The lambda returns void because
    // ASSERT_EQ needs that, and a failed assertion leaves the lambda, not the test.
    const auto run = [&](bool noted) {
        // Read again for each run, since the passes rewrite `mod` in place and `late` is added to
        // it. The census comes after the read because it must describe the module as just read.
        Read(GetParam().wgsl);
        core::ir::transform::InstructionCensus census(mod);
        core::ir::transform::ValueAccesses value_accesses;
        // Has to run before `late` is built: the notes then cannot hold the access in `late`, and
        // the pass must pick it up as one made since.
        ASSERT_EQ(core::ir::transform::CombineAccessInstructions(mod, &census,
                                                                 noted ? &value_accesses : nullptr),
                  Success);
        const core::type::Type* array = mod.Types().array(ty_f32(), 4);
        core::ir::Function* late = b.Function("late", ty_f32());
        core::ir::FunctionParam* values = b.FunctionParam("values", array);
        core::ir::FunctionParam* index = b.FunctionParam("index", ty_u32());
        late->SetParams({values, index});
        // A value access whose only index is a parameter, so the pass has to rewrite it. The first
        // non-constant index is at position 0 and no vector is reached, so `values` is copied
        // whole without a prefix access, and the f32 is read with a plain load.
        b.Append(late->Block(), [&] { b.Return(late, b.Access(ty_f32(), values, index)); });
        // Takes the same census as the joining, because the notes are only meaningful together
        // with the census they were made in.
        ASSERT_EQ(VarForDynamicIndex(mod, &census, noted ? &value_accesses : nullptr), Success);
    };
    run(false);
    const std::string walked = Str();
    // Without this, the comparison below would also hold if `late` were absent from both texts.
    EXPECT_NE(walked.find("%late"), std::string::npos);
    run(true);
    EXPECT_EQ(Str(), walked);
}

// In "ArrayOfStructsThenMember" the walk starts at `%i`, steps through member 1u and stops at the
// vec2, so the last index moves from the pointer access into `load_vector_element`. In
// "ConstantPrefixesAndSharing" `t.x[i]` and `t.x[j]` have the same base and prefix 0u, hence one
// variable, while `t.y` has prefix 1u and gets its own. "SharedOnlyWhereVisible" needs three
// copies of `%a`: neither branch's block holds the other, and the block after the `if` lies in
// neither. In "PointerAndVectorAccessesStay" one access yields a pointer and the other starts at a
// vector.
const Case kCases[] = {
    {"PointerAndVectorAccessesStay", R"(
var<private> arr : array<vec4<f32>, 4>;
fn f(i : i32, v : vec4<f32>) -> f32 {
  let a = arr[i].x;
  return a + v[i];
}
)",
     R"(
%b1 = block {  # root
  %arr:ptr<private, array<vec4<f32>, 4>, read_write> = var
}

%f = func(%i:i32, %v:vec4<f32>):f32 -> %b2 {
  %b2 = block {
    %5:ptr<private, vec4<f32>, read_write> = access %arr, %i
    %a:f32 = load_vector_element %5, 0u
    %7:f32 = access %v, %i
    %8:f32 = add %a, %7
    ret %8
  }
}
)"},
    {"ArrayValue", R"(
fn f(i : i32) -> i32 {
  let a = array<i32, 3>(1, 2, 3);
  return a[i];
}
)",
     R"(
%f = func(%i:i32):i32 -> %b1 {
  %b1 = block {
    %a:array<i32, 3> = let array<i32, 3>(1i, 2i, 3i)
    %4:ptr<function, array<i32, 3>, read_write> = var, %a
    %5:ptr<function, i32, read_write> = access %4, %i
    %6:i32 = load %5
    ret %6
  }
}
)"},
    {"MatrixColumnThenRow", R"(
fn f(m : mat3x3<f32>, i : i32, j : u32) -> f32 {
  return m[i][j] + m[i][1];
}
)",
     R"(
%f = func(%m:mat3x3<f32>, %i:i32, %j:u32):f32 -> %b1 {
  %b1 = block {
    %5:ptr<function, mat3x3<f32>, read_write> = var, %m
    %6:ptr<function, vec3<f32>, read_write> = access %5, %i
    %7:f32 = load_vector_element %6, %j
    %8:ptr<function, vec3<f32>, read_write> = access %5, %i
    %9:f32 = load_vector_element %8, 1i
    %10:f32 = add %7, %9
    ret %10
  }
}
)"},
    {"ArrayOfStructsThenMember", R"(
struct S {
  a : i32,
  b : vec2<f32>,
}
fn f(arr : array<S, 2>, i : u32) -> f32 {
  return arr[i].b.y;
}
)",
     R"(
S = struct @align(8) {
  a:i32 @offset(0)
  b:vec2<f32> @offset(8)
}

%f = func(%arr:array<S, 2>, %i:u32):f32 -> %b1 {
  %b1 = block {
    %4:ptr<function, array<S, 2>, read_write> = var, %arr
    %5:ptr<function, vec2<f32>, read_write> = access %4, %i, 1u
    %6:f32 = load_vector_element %5, 1u
    ret %6
  }
}
)"},
    {"ConstantPrefixesAndSharing", R"(
struct T {
  x : array<f32, 4>,
  y : array<f32, 4>,
}
fn f(t : T, i : u32, j : u32) -> f32 {
  return t.x[i] + t.x[j] + t.y[i];
}
)",
     R"(
T = struct @align(4) {
  x:array<f32, 4> @offset(0)
  y:array<f32, 4> @offset(16)
}

%f = func(%t:T, %i:u32, %j:u32):f32 -> %b1 {
  %b1 = block {
    %5:array<f32, 4> = access %t, 0u
    %6:ptr<function, array<f32, 4>, read_write> = var, %5
    %7:ptr<function, f32, read_write> = access %6, %i
    %8:f32 = load %7
    %9:ptr<function, f32, read_write> = access %6, %j
    %10:f32 = load %9
    %11:f32 = add %8, %10
    %12:array<f32, 4> = access %t, 1u
    %13:ptr<function, array<f32, 4>, read_write> = var, %12
    %14:ptr<function, f32, read_write> = access %13, %i
    %15:f32 = load %14
    %16:f32 = add %11, %15
    ret %16
  }
}
)"},
    {"SharedOnlyWhereVisible", R"(
fn f(c : bool, i : i32) -> i32 {
  let a = array<i32, 3>(1, 2, 3);
  var r = 0;
  if (c) {
    r = a[i];
  } else {
    r = a[i + 1];
  }
  return r + a[0] + a[i];
}
)",
     R"(
%f = func(%c:bool, %i:i32):i32 -> %b1 {
  %b1 = block {
    %a:array<i32, 3> = let array<i32, 3>(1i, 2i, 3i)
    %r:ptr<function, i32, read_write> = var, 0i
    if %c [t: %b2, f: %b3] {  # if_1
      %b2 = block {  # true
        %6:ptr<function, array<i32, 3>, read_write> = var, %a
        %7:ptr<function, i32, read_write> = access %6, %i
        %8:i32 = load %7
        store %r, %8
        exit_if  # if_1
      }
      %b3 = block {  # false
        %9:i32 = add %i, 1i
        %10:ptr<function, array<i32, 3>, read_write> = var, %a
        %11:ptr<function, i32, read_write> = access %10, %9
        %12:i32 = load %11
        store %r, %12
        exit_if  # if_1
      }
    }
    %13:i32 = load %r
    %14:i32 = access %a, 0i
    %15:i32 = add %13, %14
    %16:ptr<function, array<i32, 3>, read_write> = var, %a
    %17:ptr<function, i32, read_write> = access %16, %i
    %18:i32 = load %17
    %19:i32 = add %15, %18
    ret %19
  }
}
)"},
    {"ConstantIndicesStay", R"(
fn f(m : mat2x2<f32>) -> f32 {
  return m[1][0];
}
)",
     R"(
%f = func(%m:mat2x2<f32>):f32 -> %b1 {
  %b1 = block {
    %3:f32 = access %m, 1i, 0i
    ret %3
  }
}
)"},
};

// One instantiation serves both tests. GoogleTest requires the names that `CaseName` yields to be
// unique within the suite.
INSTANTIATE_TEST_SUITE_P(, RaiseVarForDynamicIndexTest, testing::ValuesIn(kCases), CaseName);

}  // namespace
}  // namespace kest::spirv::writer::raise
