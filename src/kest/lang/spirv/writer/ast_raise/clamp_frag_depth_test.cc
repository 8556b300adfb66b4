// ClampFragDepth: WGSL in, fragment depths clamped to the push-constant range out.

#include "kest/lang/spirv/writer/ast_raise/clamp_frag_depth.h"

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/transform/transform_test_helper.h"

namespace kest::spirv::writer {
namespace {

using ClampFragDepthTest = ast::transform::TransformTest;
using ast::transform::kSkipped;

// Each test feeds WGSL source to the transform through the fixture's Apply and checks what comes
// back. Most compare the complete output text, so declaration order and formatting count as well
// as the clamping; the name test searches for fragments instead. Source in which no entry point
// writes frag_depth, as here, must give kSkipped, and a push-constant conflict must give an error
// text.
TEST_F(ClampFragDepthTest, NothingWritesTheDepth) {
    EXPECT_EQ(Apply<ClampFragDepth>(R"(
@fragment fn main() -> @location(0) vec4<f32> { return vec4<f32>(); }
@vertex fn vs() -> @builtin(position) vec4<f32> { return vec4<f32>(); }
)"),
              kSkipped);
}

TEST_F(ClampFragDepthTest, DepthReturnedAsTheValue) {
    EXPECT_EQ(Apply<ClampFragDepth>(R"(
var<private> c : bool;
fn helper() -> f32 { return 2.0; }
@fragment fn main() -> @builtin(frag_depth) f32 {
  if (c) { return 0.5; }
  return helper();
}
@vertex fn vs() -> @builtin(position) vec4<f32> { return vec4<f32>(); }
)"),
              R"(enable brisalin_experimental_push_constant;

struct FragDepthClampArgs {
  min : f32,
  max : f32,
}

var<push_constant> frag_depth_clamp_args : FragDepthClampArgs;

fn clamp_frag_depth(v : f32) -> f32 {
  return clamp(v, frag_depth_clamp_args.min, frag_depth_clamp_args.max);
}

var<private> c : bool;

fn helper() -> f32 {
  return 2.0;
}

@fragment
fn main() -> @builtin(frag_depth) f32 {
  if (c) {
    return clamp_frag_depth(0.5);
  }
  return clamp_frag_depth(helper());
}

@vertex
fn vs() -> @builtin(position) vec4<f32> {
  return vec4<f32>();
}
)");
}

// Entry points a and b return the same structure type, so one wrapper serves both. It takes the
// structure as a parameter, so the returned expression is evaluated once although three members
// are read from it. The members must be passed on in declaration order, with only depth going
// through the clamp.
TEST_F(ClampFragDepthTest, StructureOutputsShareOneWrapper) {
    EXPECT_EQ(Apply<ClampFragDepth>(R"(
struct Out {
  @location(0) color : vec4<f32>,
  @builtin(frag_depth) depth : f32,
  @builtin(sample_mask) mask : u32,
}
@fragment fn a() -> Out { return Out(vec4<f32>(), 0.5, 1u); }
@fragment fn b() -> Out { return Out(vec4<f32>(), 0.25, 1u); }
)"),
              R"(enable brisalin_experimental_push_constant;

struct FragDepthClampArgs {
  min : f32,
  max : f32,
}

var<push_constant> frag_depth_clamp_args : FragDepthClampArgs;

fn clamp_frag_depth(v : f32) -> f32 {
  return clamp(v, frag_depth_clamp_args.min, frag_depth_clamp_args.max);
}

struct Out {
  @location(0)
  color : vec4<f32>,
  @builtin(frag_depth)
  depth : f32,
  @builtin(sample_mask)
  mask : u32,
}

fn clamp_frag_depth_Out(s : Out) -> Out {
  return Out(s.color, clamp_frag_depth(s.depth), s.mask);
}

@fragment
fn a() -> Out {
  return clamp_frag_depth_Out(Out(vec4<f32>(), 0.5, 1u));
}

@fragment
fn b() -> Out {
  return clamp_frag_depth_Out(Out(vec4<f32>(), 0.25, 1u));
}
)");
}

TEST_F(ClampFragDepthTest, FreshNamesAroundExistingOnes) {
    const std::string result = Apply<ClampFragDepth>(R"(
fn clamp_frag_depth() {}
struct FragDepthClampArgs { x : i32 }
@fragment fn main() -> @builtin(frag_depth) f32 { return 0.5; }
)");
    EXPECT_NE(result.find("struct FragDepthClampArgs_1 {"), std::string::npos) << result;
    // The variable's own name is still free and keeps no suffix, but its type has to follow the
    // renamed structure.
    EXPECT_NE(result.find("var<push_constant> frag_depth_clamp_args : FragDepthClampArgs_1;"),
              std::string::npos)
        << result;
    // The call must follow the rename too: the module's own clamp_frag_depth takes no argument and
    // returns nothing.
    EXPECT_NE(result.find("return clamp_frag_depth_1(0.5);"), std::string::npos) << result;
}

TEST_F(ClampFragDepthTest, ExistingPushConstantsAreAnError) {
    const std::string result = Apply<ClampFragDepth>(R"(
enable brisalin_experimental_push_constant;
var<push_constant> pc : f32;
@fragment fn main() -> @builtin(frag_depth) f32 { return pc; }
)");
    EXPECT_EQ(result,
              "<invalid>\nerror: ClampFragDepth doesn't know how to handle module that already "
              "use push constants");
}

// The conflict matters only when the block is needed, so a module without a depth output may keep
// its own push constants.
TEST_F(ClampFragDepthTest, ExistingPushConstantsWithoutADepthAreLeftAlone) {
    EXPECT_EQ(Apply<ClampFragDepth>(R"(
enable brisalin_experimental_push_constant;
var<push_constant> pc : vec4<f32>;
@fragment fn main() -> @location(0) vec4<f32> { return pc; }
)"),
              kSkipped);
}

}  // namespace
}  // namespace kest::spirv::writer
