// NumWorkgroupsFromUniform: WGSL after the entry-point canonicalisation in, the workgroup
// counts read from a uniform out.

#include "kest/lang/hlsl/writer/ast_raise/num_workgroups_from_uniform.h"

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/transform/canonicalize_entry_point_io.h"
#include "kest/lang/wgsl/ast/transform/transform_test_helper.h"

namespace kest::hlsl::writer {
namespace {

using NumWorkgroupsFromUniformTest = ast::transform::TransformTest;
using ast::transform::CanonicalizeEntryPointIO;
using ast::transform::DataMap;
using ast::transform::kSkipped;

/// The inputs of the two transforms: HLSL-style entry points and `point`.
DataMap Inputs(std::optional<BindingPoint> point) {
    // One map serves both transforms, as each looks up its own configuration type. `point` may be
    // empty, which leaves the choice of group to the transform.
    DataMap data;
    data.Add<CanonicalizeEntryPointIO::Config>(CanonicalizeEntryPointIO::ShaderStyle::kHlsl,
                                               0xFFFFFFFFu, false);
    data.Add<NumWorkgroupsFromUniform::Config>(point);
    return data;
}

// The entry point has a builtin, but a different one, so the search finds nothing and the
// transform is skipped although it has a configuration.
TEST_F(NumWorkgroupsFromUniformTest, WithoutTheBuiltinNothingChanges) {
    EXPECT_EQ(Apply<NumWorkgroupsFromUniform>(R"(
@compute @workgroup_size(1) fn main(@builtin(local_invocation_id) id : vec3u) {}
)",
                                              Inputs(BindingPoint{5, 0})),
              kSkipped);
}

// No inputs are passed, so the configuration lookup gives null. The expected text shows an invalid
// program whose only content is the diagnostic.
TEST_F(NumWorkgroupsFromUniformTest, WithoutConfigurationTheChainStops) {
    EXPECT_EQ(Apply<NumWorkgroupsFromUniform>(R"(
@compute @workgroup_size(1) fn main(@builtin(num_workgroups) n : vec3u) {}
)"),
              R"(<invalid>
error: missing transform data for kest::hlsl::writer::NumWorkgroupsFromUniform)");
}

// The canonicalisation puts `n` into a structure of one member and passes it to `main_inner`.
// Removing that member takes the structure and the parameter along, so their two generated names
// are gone from the output and the numbering starts at `kest_symbol_2`. The binding is the
// configured group 5, binding 0.
TEST_F(NumWorkgroupsFromUniformTest, TheOnlyMemberTakesItsParameterAndStructureAlong) {
    EXPECT_EQ((Run<CanonicalizeEntryPointIO, NumWorkgroupsFromUniform>(R"(
@group(0) @binding(0) var<storage, read_write> out : vec3u;
@compute @workgroup_size(1) fn main(@builtin(num_workgroups) n : vec3u) { out = n; }
)",
                                                                       Inputs(BindingPoint{5, 0}))),
              R"(struct kest_symbol_2 {
  num_workgroups : vec3<u32>,
}

@group(5u) @binding(0u) var<uniform> kest_symbol_3 : kest_symbol_2;

@group(0) @binding(0) var<storage, read_write> out : vec3u;

fn main_inner(n : vec3u) {
  out = n;
}

@compute @workgroup_size(1)
fn main() {
  main_inner(kest_symbol_3.num_workgroups);
}
)");
}

// Without a configured point the largest group in use, 2, gives group 3 and binding 0. The input
// structure has a second member, so it and its parameter survive and `id` is still read through
// them.
TEST_F(NumWorkgroupsFromUniformTest, OtherBuiltinsStayAndTheGroupFollowsTheLargestUsed) {
    EXPECT_EQ((Run<CanonicalizeEntryPointIO, NumWorkgroupsFromUniform>(R"(
@group(0) @binding(0) var<storage, read_write> out : vec3u;
@group(2) @binding(1) var<storage, read_write> other : u32;
@compute @workgroup_size(1)
fn main(@builtin(num_workgroups) n : vec3u, @builtin(local_invocation_id) id : vec3u) {
  out = n + id;
  other = n.x;
}
)",
                                                                       Inputs(std::nullopt))),
              R"(struct kest_symbol_2 {
  num_workgroups : vec3<u32>,
}

@group(3u) @binding(0u) var<uniform> kest_symbol_3 : kest_symbol_2;

@group(0) @binding(0) var<storage, read_write> out : vec3u;

@group(2) @binding(1) var<storage, read_write> other : u32;

struct kest_symbol_1 {
  @builtin(local_invocation_id)
  id : vec3<u32>,
}

fn main_inner(n : vec3u, id : vec3u) {
  out = (n + id);
  other = n.x;
}

@compute @workgroup_size(1)
fn main(kest_symbol : kest_symbol_1) {
  main_inner(kest_symbol_3.num_workgroups, kest_symbol.id);
}
)");
}

// The input is already written with a structure, so the transform runs alone. The member is
// removed because it carries the builtin, but no access to `inp.n` exists, so the uniform is not
// created despite the configured point.
TEST_F(NumWorkgroupsFromUniformTest, DeclaredButNeverReadMakesNoUniform) {
    EXPECT_EQ(Apply<NumWorkgroupsFromUniform>(R"(
struct In { @builtin(num_workgroups) n : vec3u, @builtin(local_invocation_id) id : vec3u }
@compute @workgroup_size(1) fn main(inp : In) { _ = inp.id; }
)",
                                              Inputs(BindingPoint{5, 0})),
              R"(struct In {
  @builtin(local_invocation_id)
  id : vec3u,
}

@compute @workgroup_size(1)
fn main(inp : In) {
  _ = inp.id;
}
)");
}

}  // namespace
}  // namespace kest::hlsl::writer
