// Tests of raise::ShaderIO.

#include "kest/lang/spirv/writer/raise/shader_io.h"

#include <string>
#include <vector>

#include "kest/lang/spirv/writer/raise/raise_test_helper.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::spirv::writer::raise {
namespace {

// Checks the pass by its text: WGSL is read into a module, the pass runs over it, and the module's
// disassembly is compared with what is expected. A table of cases drives one parameterized test
// that demands the whole text and no internal error. Three further tests on the same fixture
// search the text for fragments instead, to check a reported internal error, a count over two
// entry points and a name clash. Where a test captures internal errors, the capture begins after
// the WGSL is read, so it covers the pass and not the reader.
struct Case {
    const char* name;
    // `{}` in a row leaves both options off, so the row shows the plain rewrite.
    ShaderIOConfig config;
    const char* wgsl;
    const char* expected;
};

// Serves both the table's TEST_P and the TEST_F tests below. The latter have no parameter, so they
// must not call GetParam.
class RaiseShaderIOTest : public RaiseTest, public testing::WithParamInterface<Case> {};

TEST_P(RaiseShaderIOTest, Rewrites) {
    Read(GetParam().wgsl);
    // Must be alive while the pass runs, since it collects the internal errors that the next check
    // reads.
    ICECaptureForTesting ices;
    // The lambda binds the row's config, which leaves a callable that takes just the module, the
    // form the fixture's Run tries first.
    Run([&](core::ir::Module& m) { return ShaderIO(m, GetParam().config); });
    EXPECT_TRUE(ices.Messages().empty());
    // The whole module is compared, so an extra variable or a lost instruction fails the row as a
    // wrong one does.
    EXPECT_EQ(Str(), Text(GetParam().expected));
}

// Named values take up a number in the expected text too. In the first row three variables,
// `main_inner` and its two parameters use 1 to 6, so the first unnamed value is `%7`; `main` uses
// 9 and its first load is `%10`. One more variable therefore shifts every later number in a row.
// Among the builtins, `sample_index` gains a flat interpolation that the WGSL does not write,
// while the sample mask, stored as an array, gains none. The row that clamps without a depth
// output shows that the block is made on demand, not by the option alone.
const Case kCases[] = {
    {"ComputeBuiltinsOnly",
     {},
     R"(
@group(0) @binding(0) var<storage, read_write> out : array<u32>;
@compute @workgroup_size(4)
fn main(@builtin(global_invocation_id) gid : vec3<u32>, @builtin(local_invocation_index) li : u32) {
  out[gid.x] = li;
}
)",
     R"(
%b1 = block {  # root
  %out:ptr<storage, array<u32>, read_write> = var @binding_point(0, 0)
  %main_global_invocation_id_Input:ptr<__in, vec3<u32>, read> = var @builtin(global_invocation_id)
  %main_local_invocation_index_Input:ptr<__in, u32, read> = var @builtin(local_invocation_index)
}

%main_inner = func(%gid:vec3<u32>, %li:u32):void -> %b2 {
  %b2 = block {
    %7:u32 = access %gid, 0u
    %8:ptr<storage, u32, read_write> = access %out, %7
    store %8, %li
    ret
  }
}
%main = @compute @workgroup_size(4, 1, 1) func():void -> %b3 {
  %b3 = block {
    %10:vec3<u32> = load %main_global_invocation_id_Input
    %11:u32 = load %main_local_invocation_index_Input
    %12:void = call %main_inner, %10, %11
    ret
  }
}
)"},
    {"FragmentIntegersAreFlat",
     {},
     R"(
@fragment
fn main(@builtin(sample_index) si : u32, @location(0) @interpolate(flat) l : i32,
        @location(1) @interpolate(linear, sample) v : vec2<f32>) -> @location(0) vec4<f32> {
  return vec4<f32>(f32(si), f32(l), v);
}
)",
     R"(
%b1 = block {  # root
  %main_sample_index_Input:ptr<__in, u32, read> = var @interpolate(flat) @builtin(sample_index)
  %main_loc0_Input:ptr<__in, i32, read> = var @location(0) @interpolate(flat)
  %main_loc1_Input:ptr<__in, vec2<f32>, read> = var @location(1) @interpolate(linear, sample)
  %main_loc0_Output:ptr<__out, vec4<f32>, write> = var @location(0)
}

%main_inner = func(%si:u32, %l:i32, %v:vec2<f32>):vec4<f32> -> %b2 {
  %b2 = block {
    %9:f32 = convert %si
    %10:f32 = convert %l
    %11:vec4<f32> = construct %9, %10, %v
    ret %11
  }
}
%main = @fragment func():void -> %b3 {
  %b3 = block {
    %13:u32 = load %main_sample_index_Input
    %14:i32 = load %main_loc0_Input
    %15:vec2<f32> = load %main_loc1_Input
    %16:vec4<f32> = call %main_inner, %13, %14, %15
    store %main_loc0_Output, %16
    ret
  }
}
)"},
    {"SampleMaskIsAnArrayOfOne",
     {},
     R"(
@fragment
fn main(@builtin(sample_mask) mask : u32) -> @builtin(sample_mask) u32 {
  return mask & 1u;
}
)",
     R"(
%b1 = block {  # root
  %main_sample_mask_Input:ptr<__in, array<u32, 1>, read> = var @builtin(sample_mask)
  %main_sample_mask_Output:ptr<__out, array<u32, 1>, write> = var @builtin(sample_mask)
}

%main_inner = func(%mask:u32):u32 -> %b2 {
  %b2 = block {
    %5:u32 = and %mask, 1u
    ret %5
  }
}
%main = @fragment func():void -> %b3 {
  %b3 = block {
    %7:ptr<__in, u32, read> = access %main_sample_mask_Input, 0u
    %8:u32 = load %7
    %9:u32 = call %main_inner, %8
    %10:ptr<__out, u32, write> = access %main_sample_mask_Output, 0u
    store %10, %9
    ret
  }
}
)"},
    {"VertexPointSize",
     {.clamp_frag_depth = false, .emit_vertex_point_size = true},
     R"(
@vertex
fn vs(@builtin(vertex_index) vi : u32) -> @builtin(position) vec4<f32> {
  return vec4<f32>(f32(vi));
}
)",
     R"(
%b1 = block {  # root
  %vs_vertex_index_Input:ptr<__in, u32, read> = var @builtin(vertex_index)
  %vs_position_Output:ptr<__out, vec4<f32>, write> = var @builtin(position)
  %vs___point_size_Output:ptr<__out, f32, write> = var @builtin(__point_size)
}

%vs_inner = func(%vi:u32):vec4<f32> -> %b2 {
  %b2 = block {
    %6:f32 = convert %vi
    %7:vec4<f32> = construct %6
    ret %7
  }
}
%vs = @vertex func():void -> %b3 {
  %b3 = block {
    %9:u32 = load %vs_vertex_index_Input
    %10:vec4<f32> = call %vs_inner, %9
    store %vs_position_Output, %10
    store %vs___point_size_Output, 1.0f
    ret
  }
}
)"},
    {"ClampWithoutDepthOutputAddsNoBlock",
     {.clamp_frag_depth = true},
     R"(
@fragment
fn main() -> @location(0) vec4<f32> {
  return vec4<f32>(1.0);
}
)",
     R"(
%b1 = block {  # root
  %main_loc0_Output:ptr<__out, vec4<f32>, write> = var @location(0)
}

%main_inner = func():vec4<f32> -> %b2 {
  %b2 = block {
    ret vec4<f32>(1.0f)
  }
}
%main = @fragment func():void -> %b3 {
  %b3 = block {
    %4:vec4<f32> = call %main_inner
    store %main_loc0_Output, %4
    ret
  }
}
)"},
    {"ClampedDepthAndStructOutputs",
     {.clamp_frag_depth = true},
     R"(
struct Out {
  @location(0) colour : vec4<f32>,
  @location(1) @interpolate(flat) id : u32,
  @builtin(frag_depth) depth : f32,
}
@fragment
fn main(@builtin(position) pos : vec4<f32>) -> Out {
  return Out(pos, 1u, pos.z);
}
)",
     R"(
Out = struct @align(16) {
  colour:vec4<f32> @offset(0)
  id:u32 @offset(16)
  depth:f32 @offset(20)
}

FragDepthClampArgs = struct @align(4), @block {
  min:f32 @offset(0)
  max:f32 @offset(4)
}

%b1 = block {  # root
  %main_position_Input:ptr<__in, vec4<f32>, read> = var @builtin(position)
  %main_loc0_Output:ptr<__out, vec4<f32>, write> = var @location(0)
  %main_loc1_Output:ptr<__out, u32, write> = var @location(1)
  %main_frag_depth_Output:ptr<__out, f32, write> = var @builtin(frag_depth)
  %kest_frag_depth_clamp_args:ptr<push_constant, FragDepthClampArgs, read_write> = var
}

%main_inner = func(%pos:vec4<f32>):Out -> %b2 {
  %b2 = block {
    %8:f32 = access %pos, 2u
    %9:Out = construct %pos, 1u, %8
    ret %9
  }
}
%main = @fragment func():void -> %b3 {
  %b3 = block {
    %11:vec4<f32> = load %main_position_Input
    %12:Out = call %main_inner, %11
    %13:vec4<f32> = access %12, 0u
    store %main_loc0_Output, %13
    %14:u32 = access %12, 1u
    store %main_loc1_Output, %14
    %15:f32 = access %12, 2u
    %16:FragDepthClampArgs = load %kest_frag_depth_clamp_args
    %17:f32 = access %16, 0u
    %18:f32 = access %16, 1u
    %19:f32 = clamp %15, %17, %18
    store %main_frag_depth_Output, %19
    ret
  }
}
)"},
    {"DualSourceIndex",
     {},
     R"(
enable brisalin_internal_dual_source_blending;
struct Out {
  @location(0) @index(0) a : vec4<f32>,
  @location(0) @index(1) b : vec4<f32>,
}
@fragment
fn main() -> Out {
  return Out(vec4<f32>(1.0), vec4<f32>(0.5));
}
)",
     R"(
Out = struct @align(16) {
  a:vec4<f32> @offset(0)
  b:vec4<f32> @offset(16)
}

%b1 = block {  # root
  %main_loc0_idx0_Output:ptr<__out, vec4<f32>, write> = var @location(0) @index(0)
  %main_loc0_idx1_Output:ptr<__out, vec4<f32>, write> = var @location(0) @index(1)
}

%main_inner = func():Out -> %b2 {
  %b2 = block {
    ret Out(vec4<f32>(1.0f), vec4<f32>(0.5f))
  }
}
%main = @fragment func():void -> %b3 {
  %b3 = block {
    %5:Out = call %main_inner
    %6:vec4<f32> = access %5, 0u
    store %main_loc0_idx0_Output, %6
    %7:vec4<f32> = access %5, 1u
    store %main_loc0_idx1_Output, %7
    ret
  }
}
)"},
};

// A module that already uses push constants cannot take the depth range in them as well: that is
// an internal error, and the block is added all the same.
TEST_F(RaiseShaderIOTest, ClampBesidePushConstantsIsAnInternalError) {
    // `pc` is at module scope before the pass runs, and the entry point writes a depth.
    // ClampFragDepth therefore has to make its block and meets `pc` in its scan.
    Read(R"(
enable brisalin_experimental_push_constant;
struct P {
  bias : f32,
}
var<push_constant> pc : P;
@fragment
fn main() -> @builtin(frag_depth) f32 {
  return pc.bias;
}
)");
    ICECaptureForTesting ices;
    // Run asserts success, so this also shows that the internal error reaches the capture and not
    // the pass's result.
    Run([&](core::ir::Module& m) { return ShaderIO(m, ShaderIOConfig{.clamp_frag_depth = true}); });
    // One depth output and one earlier push-constant variable give exactly one message.
    EXPECT_EQ(ices.Messages(),
              std::vector<std::string>{"cannot clamp frag_depth with pre-existing push constants"});
    EXPECT_NE(Str().find("%kest_frag_depth_clamp_args:ptr<push_constant, FragDepthClampArgs"),
              std::string::npos);
}

// Two entry points that write a depth share one block of depth limits: an entry point may use one
// push-constant block, and the Vulkan backend supplies the same range to either.
TEST_F(RaiseShaderIOTest, EntryPointsShareTheDepthRange) {
    // Each entry point gets a state of its own, so a single block in the result shows that the
    // states share the pointer held by ShaderIO.
    Read(R"(
@fragment
fn a() -> @builtin(frag_depth) f32 {
  return 0.25;
}
@fragment
fn b() -> @builtin(frag_depth) f32 {
  return 0.75;
}
)");
    ICECaptureForTesting ices;
    Run([&](core::ir::Module& m) { return ShaderIO(m, ShaderIOConfig{.clamp_frag_depth = true}); });
    // An empty list also shows that the entry point handled second did not take the block made for
    // the first as a push constant of the shader.
    EXPECT_EQ(ices.Messages(), std::vector<std::string>{});
    const std::string text = Str();
    // Counts the places in `text` where `what` starts. The search resumes one character after each
    // hit, so overlapping hits count too: "aa" is found twice in "aaa".
    auto count = [&](const std::string& what) {
        size_t found = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
            found++;
        }
        return found;
    };
    // The pattern ends in `= var`, so it matches the declaration and not the uses.
    EXPECT_EQ(count(":ptr<push_constant, FragDepthClampArgs, read_write> = var"), 1u) << text;
    // One load for each wrapper: the variable is shared, but a loaded value belongs to the
    // function that loads it.
    EXPECT_EQ(count("= load %kest_frag_depth_clamp_args"), 2u) << text;
}

// A structure of the shader's own named like the block keeps its name and stays no block.
TEST_F(RaiseShaderIOTest, TheDepthRangeBlockTakesAFreeName) {
    // The shader's structure has the member `lo` where the block has `min` and `max`, so the
    // checks can tell the two apart by content as well as by name.
    Read(R"(
struct FragDepthClampArgs {
  lo : f32,
}
@group(0) @binding(0) var<uniform> u : FragDepthClampArgs;
@fragment
fn main() -> @builtin(frag_depth) f32 {
  return u.lo;
}
)");
    // The clamp is on and the entry point writes a depth, so the pass must create its structure
    // while the name is already taken.
    Run([&](core::ir::Module& m) { return ShaderIO(m, ShaderIOConfig{.clamp_frag_depth = true}); });
    const std::string text = Str();
    // Nothing stands between `@align(4)` and the brace, which shows that the block flag was not
    // set on the shader's structure.
    EXPECT_NE(text.find("FragDepthClampArgs = struct @align(4) {\n  lo:f32 @offset(0)\n}"),
              std::string::npos)
        << text;
    // The symbol table avoids the taken name with a suffix, here `_1`. Having `min` right after
    // the brace ties that new name to the depth limits.
    EXPECT_NE(text.find("FragDepthClampArgs_1 = struct @align(4), @block {\n  min:f32"),
              std::string::npos)
        << text;
}

// The empty first argument leaves out the instantiation prefix: a row runs as
// `RaiseShaderIOTest.Rewrites/ComputeBuiltinsOnly`.
INSTANTIATE_TEST_SUITE_P(,
                         RaiseShaderIOTest,
                         testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             // GoogleTest requires these names to be unique, non-empty and made of
                             // letters, digits and underscores, so the `name` of a new row must be
                             // too.
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kest::spirv::writer::raise
