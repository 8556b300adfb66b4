// BindingRemapper: WGSL in, resources at their new binding points and access modes out.
#include "kest/lang/wgsl/ast/transform/binding_remapper.h"

#include <string>
#include <utility>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/transform/transform_test_helper.h"

namespace kest::ast::transform {
namespace {

using BindingPoints = BindingRemapper::BindingPoints;
using AccessModes = BindingRemapper::AccessModes;

// These tests print the program that the remapper makes and compare it with the expected WGSL.
// Remap wraps the two maps and the sharing flag in one input record, and the tests differ in what
// they put in the maps. They cover skipping, errors, moves, access changes and the marking of
// shared binding points. Both maps are keyed by the declared binding point, which is the rule
// several of the tests turn on.
class BindingRemapperTest : public TransformTest {
  protected:
    std::string Remap(std::string_view wgsl,
                      BindingPoints points,
                      AccessModes modes,
                      bool allow_shared = false) {
        // The record is always added here, so the test of a missing record calls Apply directly
        // instead.
        DataMap inputs;
        inputs.Add<BindingRemapper::Remappings>(std::move(points), std::move(modes), allow_shared);
        return Apply<BindingRemapper>(wgsl, inputs);
    }
};

// One resource for each of three address spaces: storage, uniform and handle. `u` has its
// attributes in the opposite order, binding first, so that a test can see whether a move preserves
// the order.
constexpr std::string_view kResources = R"(
struct S {
  a : i32,
}

@group(0) @binding(0) var<storage, read_write> s : S;

@binding(1) @group(0) var<uniform> u : S;

@group(1) @binding(0) var t : texture_2d<f32>;

@compute @workgroup_size(1)
fn main() {
  s.a = u.a;
  _ = t;
}
)";

// The second call shows that permission to share binding points is not work in itself: with both
// maps empty the program is skipped either way.
TEST_F(BindingRemapperTest, EmptyMapsSkip) {
    EXPECT_EQ(Remap(kResources, {}, {}), kSkipped);
    EXPECT_EQ(Remap(kResources, {}, {}, /* allow_shared */ true), kSkipped);
}

TEST_F(BindingRemapperTest, MissingRecordIsAnError) {
    EXPECT_EQ(Apply<BindingRemapper>(kResources),
              "<invalid>\nerror: missing transform data for kest::ast::transform::BindingRemapper");
}

TEST_F(BindingRemapperTest, MovesKeepTheAttributesInTheirPlaces) {
    BindingPoints points;
    // Moves only `u`, whose expected attributes are `@binding(3) @group(2)`, still with the
    // binding first.
    points.Add(BindingPoint{0, 1}, BindingPoint{2, 3});
    // No variable is declared at (5, 5), so this entry must neither change the output nor cause an
    // error.
    points.Add(BindingPoint{5, 5}, BindingPoint{6, 6});
    auto* expect = R"(struct S {
  a : i32,
}

@group(0) @binding(0) var<storage, read_write> s : S;

@binding(3) @group(2) var<uniform> u : S;

@group(1) @binding(0) var t : texture_2d<f32>;

@compute @workgroup_size(1)
fn main() {
  s.a = u.a;
  _ = t;
}
)";
    EXPECT_EQ(Remap(kResources, std::move(points), {}), expect);
}

TEST_F(BindingRemapperTest, AnAccessModeRebuildsTheStorageBuffer) {
    BindingPoints points;
    // The variable moves to (1, 0), which is also a key of the access map below. That makes it
    // visible which of the two binding points the access look-up uses.
    points.Add(BindingPoint{0, 0}, BindingPoint{1, 0});
    AccessModes modes;
    // Keyed by the binding point the variable is declared with, not the one it moves to.
    modes.Add(BindingPoint{0, 0}, core::Access::kRead);
    // Must stay without effect: if the look-up used the new place, the output would say write
    // instead of read.
    modes.Add(BindingPoint{1, 0}, core::Access::kWrite);
    auto* src = R"(
@group(0) @binding(0) var<storage, read_write> s : array<vec4<f32>, 4>;

@compute @workgroup_size(1)
fn main() {
  _ = s[0];
}
)";
    // The array size is printed as `4u` where the source says `4`, because the rebuilt variable
    // gets its type from the semantic type and not from the source text.
    auto* expect = R"(@group(1) @binding(0) var<storage, read> s : array<vec4<f32>, 4u>;

@compute @workgroup_size(1)
fn main() {
  _ = s[0];
}
)";
    EXPECT_EQ(Remap(src, std::move(points), std::move(modes)), expect);
}

// One access mode for one binding point of kResources, with the error text that follows "error: ".
struct AccessErrorCase {
    BindingPoint point;
    core::Access access;
    const char* error;
};

// Adds the case parameter to the fixture, so that Remap stays available to the parameterized test.
class BindingRemapperAccessErrorTest : public BindingRemapperTest,
                                       public testing::WithParamInterface<AccessErrorCase> {};

TEST_P(BindingRemapperAccessErrorTest, AccessModesThatCannotApply) {
    AccessModes modes;
    modes.Add(GetParam().point, GetParam().access);
    // The whole output is compared, which also shows that a failed check leaves no part of the
    // program behind.
    EXPECT_EQ(Remap(kResources, {}, std::move(modes)),
              std::string("<invalid>\nerror: ") + GetParam().error);
}

// The points select `u` (uniform), `t` (handle) and `s` (storage). The last case has a valid
// address space, so it fails on the access mode itself, whose value 0 appears in the message.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    BindingRemapperAccessErrorTest,
    testing::Values(
        AccessErrorCase{{0, 1},
                        core::Access::kRead,
                        "cannot apply access control to variable with address space uniform"},
        AccessErrorCase{{1, 0},
                        core::Access::kRead,
                        "cannot apply access control to variable with address space handle"},
        AccessErrorCase{{0, 0}, core::Access::kUndefined, "invalid access mode (0)"}));

TEST_F(BindingRemapperTest, SharedBindingPointsOfOneEntryPointAreMarked) {
    auto* src = R"(
@group(0) @binding(0) var<uniform> a : vec4<f32>;

@group(0) @binding(1) var<uniform> b : vec4<f32>;

@group(0) @binding(2) var<uniform> c : vec4<f32>;

@group(0) @binding(3) var<uniform> d : vec4<f32>;

@compute @workgroup_size(1)
fn uses_a_and_b() {
  _ = a;
  _ = b;
}

@compute @workgroup_size(1)
fn uses_c() {
  _ = c;
}

@compute @workgroup_size(1)
fn uses_d() {
  _ = d;
}
)";
    // a and b end up together and one entry point uses both; c and d end up together but no
    // entry point uses both.
    BindingPoints points;
    // `b` joins `a` at (0, 0), and uses_a_and_b reaches both, so both variables get the marker,
    // including `a`, which did not move.
    points.Add(BindingPoint{0, 1}, BindingPoint{0, 0});
    // `d` joins `c` at (0, 2), but each is used by its own entry point. Neither is marked,
    // although their final binding points are equal.
    points.Add(BindingPoint{0, 3}, BindingPoint{0, 2});
    auto* expect =
        R"(@internal(disable_validation__binding_point_collision) @group(0) @binding(0) var<uniform> a : vec4<f32>;

@internal(disable_validation__binding_point_collision) @group(0) @binding(0) var<uniform> b : vec4<f32>;

@group(0) @binding(2) var<uniform> c : vec4<f32>;

@group(0) @binding(2) var<uniform> d : vec4<f32>;

@compute @workgroup_size(1)
fn uses_a_and_b() {
  _ = a;
  _ = b;
}

@compute @workgroup_size(1)
fn uses_c() {
  _ = c;
}

@compute @workgroup_size(1)
fn uses_d() {
  _ = d;
}
)";
    EXPECT_EQ(Remap(src, std::move(points), {}, /* allow_shared */ true), expect);
}

// Entry points that reach the same globals through one function count them once, and mark
// them as one entry point would.
TEST_F(BindingRemapperTest, EntryPointsSharingACalleeMarkItsSharedBindingPoints) {
    // Neither entry point names a resource itself. `a` and `b` are reached only through helper, so
    // the result depends on the transitively referenced globals.
    auto* src = R"(
@group(0) @binding(0) var<uniform> a : vec4<f32>;

@group(0) @binding(1) var<uniform> b : vec4<f32>;

fn helper() {
  _ = a;
  _ = b;
}

@compute @workgroup_size(1)
fn first() {
  helper();
}

@compute @workgroup_size(1)
fn second() {
  helper();
}
)";
    BindingPoints points;
    points.Add(BindingPoint{0, 1}, BindingPoint{0, 0});
    // Each variable carries the marker once, even though two entry points reach the pair.
    auto* expect =
        R"(@internal(disable_validation__binding_point_collision) @group(0) @binding(0) var<uniform> a : vec4<f32>;

@internal(disable_validation__binding_point_collision) @group(0) @binding(0) var<uniform> b : vec4<f32>;

fn helper() {
  _ = a;
  _ = b;
}

@compute @workgroup_size(1)
fn first() {
  helper();
}

@compute @workgroup_size(1)
fn second() {
  helper();
}
)";
    EXPECT_EQ(Remap(src, std::move(points), {}, /* allow_shared */ true), expect);
}

}  // namespace
}  // namespace kest::ast::transform
