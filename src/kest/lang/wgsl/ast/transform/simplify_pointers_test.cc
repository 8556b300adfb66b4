// SimplifyPointers: WGSL in, pointer `let`s inlined and `&`/`*` chains folded out.
#include "kest/lang/wgsl/ast/transform/simplify_pointers.h"

#include <string>

#include "gtest/gtest.h"
#include "kest/lang/core/unfolding_limits.h"
#include "kest/lang/wgsl/ast/transform/transform_test_helper.h"
#include "kest/lang/wgsl/scaling_shapes_for_testing.h"

namespace kest::ast::transform {
namespace {

using SimplifyPointersTest = TransformTest;

TEST_F(SimplifyPointersTest, NoPointersSkips) {
    auto* src = R"(
fn f() -> i32 {
  var a : array<i32, 4>;
  let b = a[1];
  return (b * 2);
}
)";
    EXPECT_EQ(Apply<SimplifyPointers>(src), kSkipped);
}

TEST_F(SimplifyPointersTest, PointersWithNothingToFoldSkip) {
    auto* src = R"(
fn g(p : ptr<function, i32>) -> i32 {
  *p = 2;
  return *p;
}

fn f() -> i32 {
  var v = 1;
  return g(&v);
}
)";
    EXPECT_EQ(Apply<SimplifyPointers>(src), kSkipped);
}

TEST_F(SimplifyPointersTest, AnOperatorStraightOnAnotherDoesNotSkip) {
    auto* src = R"(
fn f() -> i32 {
  var v = 1;
  return *(&v);
}
)";
    auto* expect = R"(fn f() -> i32 {
  var v = 1;
  return v;
}
)";
    EXPECT_EQ(Apply<SimplifyPointers>(src), expect);
}

TEST_F(SimplifyPointersTest, DynamicIndicesAreSavedWhereTheLetStood) {
    // The extension lets a pointer to an element be passed to a function.
    auto* src = R"(
enable brisalin_experimental_full_ptr_parameters;

fn g(q : ptr<function, i32>) {
}

fn f() {
  var a : array<i32, 4>;
  var i : i32 = 1;
  let p = &a[i];
  i = 2;
  *p = 3;
  g(p);
}
)";
    auto* expect = R"(enable brisalin_experimental_full_ptr_parameters;

fn g(q : ptr<function, i32>) {
}

fn f() {
  var a : array<i32, 4>;
  var i : i32 = 1;
  let p_save = i;
  i = 2;
  a[p_save] = 3;
  g(&(a[p_save]));
}
)";
    EXPECT_EQ(Apply<SimplifyPointers>(src), expect);
}

TEST_F(SimplifyPointersTest, LiteralIndicesAreNotSaved) {
    auto* src = R"(
struct S {
  m : i32,
}

fn f() {
  var s : array<S, 4>;
  var v : vec4<f32>;
  let p = &s[2].m;
  *p = 1;
  let y = (*(&v)).x;
}
)";
    auto* expect = R"(struct S {
  m : i32,
}

fn f() {
  var s : array<S, 4>;
  var v : vec4<f32>;
  s[2].m = 1;
  let y = v.x;
}
)";
    EXPECT_EQ(Apply<SimplifyPointers>(src), expect);
}

TEST_F(SimplifyPointersTest, EveryDynamicIndexGetsItsOwnSave) {
    auto* src = R"(
fn f(i : i32, j : i32) {
  var a : array<array<i32, 4>, 4>;
  let p = &a[i][j];
  *p = 1;
}
)";
    auto* expect = R"(fn f(i : i32, j : i32) {
  var a : array<array<i32, 4>, 4>;
  let p_save = i;
  let p_save_1 = j;
  a[p_save][p_save_1] = 1;
}
)";
    EXPECT_EQ(Apply<SimplifyPointers>(src), expect);
}

TEST_F(SimplifyPointersTest, ALetInAForInitializerSavesBeforeTheLoop) {
    auto* src = R"(
fn f() {
  var a : array<i32, 4>;
  var i = 0;
  for (let p = &a[i]; (i < 4); i++) {
    *p = i;
  }
}
)";
    auto* expect = R"(fn f() {
  var a : array<i32, 4>;
  var i = 0;
  let p_save = i;
  for(; (i < 4); i++) {
    a[p_save] = i;
  }
}
)";
    EXPECT_EQ(Apply<SimplifyPointers>(src), expect);
}

TEST_F(SimplifyPointersTest, PointerLetsOfPointerLetsAreInlinedThroughBoth) {
    auto* src = R"(
fn f(i : i32) {
  var a : array<i32, 4>;
  let p = &a;
  let q = &(*p)[i];
  *q = 1;
}
)";
    auto* expect = R"(fn f(i : i32) {
  var a : array<i32, 4>;
  let q_save = i;
  a[q_save] = 1;
}
)";
    EXPECT_EQ(Apply<SimplifyPointers>(src), expect);
}

TEST_F(SimplifyPointersTest, ParametersVarsAndValueLetsStayButTheirChainsFold) {
    auto* src = R"(
fn h(p : ptr<function, i32>) {
  *p = 1;
  let x = *(&(*p));
  var v = 2;
  let y = *(&v);
  let z = &(*(&v));
}
)";
    auto* expect = R"(fn h(p : ptr<function, i32>) {
  *(p) = 1;
  let x = *(p);
  var v = 2;
  let y = v;
}
)";
    EXPECT_EQ(Apply<SimplifyPointers>(src), expect);
}

TEST_F(SimplifyPointersTest, AnUnusedPointerLetIsRemovedAndItsSavesStay) {
    auto* src = R"(
fn f(i : i32) {
  var a : array<i32, 4>;
  let p = &a[i];
}
)";
    auto* expect = R"(fn f(i : i32) {
  var a : array<i32, 4>;
  let p_save = i;
}
)";
    EXPECT_EQ(Apply<SimplifyPointers>(src), expect);
}

/// Pointer `let`s one member deeper each through 100 nested structures, and `uses` stores through
/// the deepest: each use copies its initializer's 302 expressions (an `&`, a member and a `*` for
/// each level, and `&v`). Uses in the `let`s that build on one another are copied with theirs.
std::string DeepPointerUses(uint32_t uses) {
    std::string text = wgsl::test::scaling_detail::StructChain(100) +
                       "var<private> v : S100;\nfn f() {\n  let p0 = &v;\n";
    for (uint32_t i = 1; i <= 100; ++i) {
        text += "  let p" + std::to_string(i) + " = &(*p" + std::to_string(i - 1) + ").m;\n";
    }
    for (uint32_t i = 0; i < uses; ++i) {
        text += "  (*p100).x = 1i;\n";
    }
    return text + "}\n";
}

// The uses copy at most their budget: 217 uses of 302 expressions fit the floor of 65,536 of a
// module this small, 218 are refused at the last use, naming the pointer whose use passed it.
TEST_F(SimplifyPointersTest, CopiesOfPathsWithinTheModulesBudget) {
    EXPECT_EQ(Apply<SimplifyPointers>(DeepPointerUses(217)).rfind("<invalid>", 0),
              std::string::npos);
    EXPECT_EQ(Apply<SimplifyPointers>(DeepPointerUses(218)),
              "<invalid>\ntest.wgsl:422:5 error: putting pointers declared with 'let' in place of "
              "their uses copies more than 65536 expressions, passed at a use of 'p100', counted "
              "over the whole module, whose budget is 4 per syntax-tree node and never below "
              "65536\n  (*p100).x = 1i;\n    ^^^^\n");
    static_assert(core::kMaxInlinedPointerExpressions == 65536);
}

}  // namespace
}  // namespace kest::ast::transform
