// LocalizeStructArrayAssignment: WGSL in, runtime-indexed writes into array members of
// structures through local copies out.

#include "kest/lang/hlsl/writer/ast_raise/localize_struct_array_assignment.h"

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/transform/transform_test_helper.h"

namespace kest::hlsl::writer {
namespace {

using LocalizeStructArrayAssignmentTest = ast::transform::TransformTest;
using ast::transform::kSkipped;

// Each write fails a different part of Rewrites. `s.a[2]` has a constant index, and `arr[i]`
// indexes a variable instead of a member; `sb.a[i]` and `wg.a[i]` pass the index test but live in
// storage and workgroup memory.
TEST_F(LocalizeStructArrayAssignmentTest, ConstantIndicesAndOtherAddressSpacesStay) {
    EXPECT_EQ(Apply<LocalizeStructArrayAssignment>(R"(
struct S { a : array<f32, 4> }
@group(0) @binding(0) var<storage, read_write> sb : S;
var<workgroup> wg : S;
fn f(i : i32) {
  var s : S;
  var arr : array<f32, 4>;
  s.a[2] = 1.0;
  arr[i] = 1.0;
  sb.a[i] = 1.0;
  wg.a[i] = 1.0;
}
)"),
              kSkipped);
}

// `s` and `p` are roots of reference type, `q` is one of pointer type. The read `s.a[(i + 1)]`
// stays a direct access because the right side is cloned with localisation off. The generated
// names count on through the three blocks, since one builder serves them.
TEST_F(LocalizeStructArrayAssignmentTest, PrivateAndFunctionStructuresAreLocalised) {
    EXPECT_EQ(Apply<LocalizeStructArrayAssignment>(R"(
struct S { a : array<f32, 4>, v : vec4f }
var<private> p : S;
fn f(i : i32, q : ptr<function, S>) {
  var s : S;
  s.a[i] = s.a[i + 1];
  p.a[i] = 1.0;
  (*q).a[i] = 2.0;
}
)"),
              R"(struct S {
  a : array<f32, 4>,
  v : vec4f,
}

var<private> p : S;

fn f(i : i32, q : ptr<function, S>) {
  var s : S;
  {
    let kest_symbol = &(s.a);
    var kest_symbol_1 = *(kest_symbol);
    kest_symbol_1[i] = s.a[(i + 1)];
    *(kest_symbol) = kest_symbol_1;
  }
  {
    let kest_symbol_2 = &(p.a);
    var kest_symbol_3 = *(kest_symbol_2);
    kest_symbol_3[i] = 1.0;
    *(kest_symbol_2) = kest_symbol_3;
  }
  {
    let kest_symbol_4 = &((*(q)).a);
    var kest_symbol_5 = *(kest_symbol_4);
    kest_symbol_5[i] = 2.0;
    *(kest_symbol_4) = kest_symbol_5;
  }
}
)");
}

// `kest_symbol_2` points into `kest_symbol_1`, the copy of `o.a`, and not into `o`. The 5 thus
// travels from `kest_symbol_3` to `kest_symbol_1` and from there to `o.a`, which fixes the order
// of the last two assignments.
TEST_F(LocalizeStructArrayAssignmentTest, NestedMembersAreCopiedInwardsAndWrittenBackOutwards) {
    EXPECT_EQ(Apply<LocalizeStructArrayAssignment>(R"(
struct Inner { b : array<i32, 2> }
struct Outer { a : array<Inner, 3> }
fn f(i : i32, j : i32) {
  var o : Outer;
  o.a[i].b[j] = 5;
}
)"),
              R"(struct Inner {
  b : array<i32, 2>,
}

struct Outer {
  a : array<Inner, 3>,
}

fn f(i : i32, j : i32) {
  var o : Outer;
  {
    let kest_symbol = &(o.a);
    var kest_symbol_1 = *(kest_symbol);
    let kest_symbol_2 = &(kest_symbol_1[i].b);
    var kest_symbol_3 = *(kest_symbol_2);
    kest_symbol_3[j] = 5;
    *(kest_symbol_2) = kest_symbol_3;
    *(kest_symbol) = kest_symbol_1;
  }
}
)");
}

}  // namespace
}  // namespace kest::hlsl::writer
