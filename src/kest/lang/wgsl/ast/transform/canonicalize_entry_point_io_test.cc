// CanonicalizeEntryPointIO: WGSL in, entry points split into inner functions and wrappers out, in
// each shader style; and the configuration and wave-intrinsic records.
#include "kest/lang/wgsl/ast/transform/canonicalize_entry_point_io.h"

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/transform/transform_test_helper.h"
#include "kest/lang/wgsl/program/program_builder.h"

namespace kest::ast::transform {
namespace {

using ShaderStyle = CanonicalizeEntryPointIO::ShaderStyle;
using HLSLWaveIntrinsic = CanonicalizeEntryPointIO::HLSLWaveIntrinsic;

// Both helpers store a Config in a DataMap, run the transform on WGSL text and return the result
// as text, so a test compares one string with another. The comparison is exact: declaration order,
// attribute order and the suffixes that make names unique are all part of what the tests fix.
class CanonicalizeEntryPointIOTest : public TransformTest {
  protected:
    // The defaults turn both extras off: 0xFFFFFFFF means no fixed mask and false means no point
    // size. A test therefore names only the settings it is about.
    std::string Canonicalize(std::string_view wgsl,
                             ShaderStyle style,
                             uint32_t sample_mask = 0xFFFFFFFFu,
                             bool point_size = false) {
        DataMap inputs;
        inputs.Add<CanonicalizeEntryPointIO::Config>(style, sample_mask, point_size);
        return Apply<CanonicalizeEntryPointIO>(wgsl, inputs);
    }

    /// As Canonicalize, for outputs that WGSL text cannot express (a point-size builtin), which
    /// are checked by having been resolved rather than read back.
    std::string CanonicalizeUnread(std::string_view wgsl,
                                   ShaderStyle style,
                                   uint32_t sample_mask = 0xFFFFFFFFu,
                                   bool point_size = false) {
        DataMap inputs;
        inputs.Add<CanonicalizeEntryPointIO::Config>(style, sample_mask, point_size);
        // Apply's signature requires this map, but nothing reads it afterwards.
        DataMap outputs;
        Program program = Parse(wgsl);
        Transform::ApplyResult result = CanonicalizeEntryPointIO{}.Apply(program, inputs, outputs);
        // The result is tested before it is dereferenced, because Apply can return without a
        // program. The marker text keeps that case apart from an invalid program and from printed
        // WGSL.
        if (!result) {
            return std::string(kSkipped);
        }
        // A program that fails to resolve comes back as its diagnostics, under the same
        // "<invalid>" heading that the missing-Config test expects, so a failed comparison shows
        // the reason.
        if (!result->IsValid()) {
            return "<invalid>\n" + result->Diagnostics().Str();
        }
        return Print(*result);
    }
};

// This entry point has no inputs or outputs, so there would be little to rewrite, yet the Config
// record is still demanded. The message contains the fully qualified class name, so renaming the
// class or its namespace changes the expected text.
TEST_F(CanonicalizeEntryPointIOTest, MissingConfigIsAnError) {
    EXPECT_EQ(Apply<CanonicalizeEntryPointIO>("@compute @workgroup_size(1) fn main() {}"),
              "<invalid>\nerror: missing transform data for "
              "kest::ast::transform::CanonicalizeEntryPointIO");
}

// The original starts with values that differ from the neutral ones (0xF and true rather than
// 0xFFFFFFFF and false), so a copy constructor that dropped a field in favour of a neutral value
// would be caught.
TEST_F(CanonicalizeEntryPointIOTest, ConfigCopiesAreIndependent) {
    CanonicalizeEntryPointIO::Config config(ShaderStyle::kHlsl, 0xF, true);
    CanonicalizeEntryPointIO::Config copy(config);
    EXPECT_EQ(copy.shader_style, ShaderStyle::kHlsl);
    EXPECT_EQ(copy.fixed_sample_mask, 0xFu);
    EXPECT_TRUE(copy.emit_vertex_point_size);
    // Each field of the copy now gets a value different from the original's. If the two shared any
    // state, one of the checks on the original below would fail.
    copy.shader_style = ShaderStyle::kSpirv;
    copy.fixed_sample_mask = 0xFFFFFFFFu;
    copy.emit_vertex_point_size = false;
    EXPECT_EQ(config.shader_style, ShaderStyle::kHlsl);
    EXPECT_EQ(config.fixed_sample_mask, 0xFu);
    EXPECT_TRUE(config.emit_vertex_point_size);
}

// Two builders are needed because cloning moves a node from one program to another: the attributes
// are created in a, and the copy must belong to b.
TEST_F(CanonicalizeEntryPointIOTest, WaveIntrinsicAttributeClonesAndNames) {
    ProgramBuilder a;
    ProgramBuilder b;
    auto* index = a.create<HLSLWaveIntrinsic>(HLSLWaveIntrinsic::Op::kWaveGetLaneIndex);
    auto* count = a.create<HLSLWaveIntrinsic>(HLSLWaveIntrinsic::Op::kWaveGetLaneCount);
    // The value 7 matches no enumerator. The cast is well defined because the enumeration has
    // uint32_t as its fixed underlying type, and it reaches the branch of InternalName that gives
    // an empty string.
    auto* other = a.create<HLSLWaveIntrinsic>(static_cast<HLSLWaveIntrinsic::Op>(7));
    // Name is the general attribute name, while InternalName tells the operations apart. Together
    // they give the printed form, such as @internal(intrinsic_wave_get_lane_index) in the subgroup
    // test below.
    EXPECT_EQ(index->Name(), "internal");
    EXPECT_EQ(index->InternalName(), "intrinsic_wave_get_lane_index");
    EXPECT_EQ(count->InternalName(), "intrinsic_wave_get_lane_count");
    EXPECT_EQ(other->InternalName(), "");

    CloneContext ctx(&b, a.ID());
    const HLSLWaveIntrinsic* copy = ctx.Clone(count);
    // This is an ASSERT because the checks after it dereference the copy; with EXPECT a null
    // result would crash the test instead of failing it.
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, count);
    EXPECT_EQ(copy->op, HLSLWaveIntrinsic::Op::kWaveGetLaneCount);
    EXPECT_EQ(copy->generation_id, b.ID());
}

// The fragment shader of the examples: a structure parameter with a location and a builtin
// member, a builtin parameter, and a located result.
constexpr const char* kFragment = R"(
struct FragIn {
  @location(0)
  uv : vec2<f32>,
  @builtin(position)
  pos : vec4<f32>,
}

@fragment
fn main(vin : FragIn, @builtin(front_facing) ff : bool) -> @location(0) vec4<f32> {
  if (ff) {
    return vec4<f32>(vin.uv, vin.pos.z, 1.0);
  }
  return vec4<f32>(0.0);
}
)";

// The structure parameter is flattened into one variable for each member, and the wrapper rebuilds
// it with FragIn(uv_1, pos_1). The constructor takes its arguments by position, so they must
// follow the member order. FragIn itself stays as the inner function's parameter type, without its
// attributes. The front_facing input is a bool and gets no flat, unlike the integer inputs of
// later tests.
TEST_F(CanonicalizeEntryPointIOTest, SpirvFragmentTakesModuleScopeVariables) {
    // The source already uses uv, pos and ff, so the input variables take new names.
    auto* expect =
        R"(@location(0) @internal(disable_validation__ignore_address_space) var<__in> uv_1 : vec2<f32>;

@builtin(position) @internal(disable_validation__ignore_address_space) var<__in> pos_1 : vec4<f32>;

@builtin(front_facing) @internal(disable_validation__ignore_address_space) var<__in> ff_1 : bool;

@location(0) @internal(disable_validation__ignore_address_space) var<__out> value : vec4<f32>;

struct FragIn {
  uv : vec2<f32>,
  pos : vec4<f32>,
}

fn main_inner(vin : FragIn, ff : bool) -> vec4<f32> {
  if (ff) {
    return vec4<f32>(vin.uv, vin.pos.z, 1.0);
  }
  return vec4<f32>(0.0);
}

@fragment
fn main() {
  let inner_result = main_inner(FragIn(uv_1, pos_1), ff_1);
  value = inner_result;
}
)";
    EXPECT_EQ(Canonicalize(kFragment, ShaderStyle::kSpirv), expect);
}

// All three inputs land in one structure, while the inner function still expects a FragIn and a
// bool, so the wrapper regroups the members. The wrapper's parameter takes the plain name
// kest_symbol, and the input and output structures take the suffixes 1 and 2. Members keep the
// names uv, pos and ff because a structure's members have a scope of their own.
TEST_F(CanonicalizeEntryPointIOTest, HlslFragmentTakesAndReturnsStructures) {
    // The expected text begins right after the parenthesis because printed programs have no
    // leading newline and the comparison is exact. The WGSL sources may begin with one, since they
    // are parsed.
    auto* expect = R"(struct FragIn {
  uv : vec2<f32>,
  pos : vec4<f32>,
}

struct kest_symbol_1 {
  @location(0)
  uv : vec2<f32>,
  @builtin(position)
  pos : vec4<f32>,
  @builtin(front_facing)
  ff : bool,
}

struct kest_symbol_2 {
  @location(0)
  value : vec4<f32>,
}

fn main_inner(vin : FragIn, ff : bool) -> vec4<f32> {
  if (ff) {
    return vec4<f32>(vin.uv, vin.pos.z, 1.0);
  }
  return vec4<f32>(0.0);
}

@fragment
fn main(kest_symbol : kest_symbol_1) -> kest_symbol_2 {
  let inner_result = main_inner(FragIn(kest_symbol.uv, kest_symbol.pos), kest_symbol.ff);
  var wrapper_result : kest_symbol_2;
  wrapper_result.value = inner_result;
  return wrapper_result;
}
)";
    EXPECT_EQ(Canonicalize(kFragment, ShaderStyle::kHlsl), expect);
}

// FragIn is rebuilt from two places here: uv from the input structure and pos from a wrapper
// parameter. The structure parameter comes last in the wrapper's signature although uv is the
// first input; the order of the call's arguments depends only on the inner function.
TEST_F(CanonicalizeEntryPointIOTest, MslBuiltinsBecomeWrapperParameters) {
    auto* expect = R"(struct FragIn {
  uv : vec2<f32>,
  pos : vec4<f32>,
}

struct kest_symbol_1 {
  @location(0)
  uv : vec2<f32>,
}

struct kest_symbol_2 {
  @location(0)
  value : vec4<f32>,
}

fn main_inner(vin : FragIn, ff : bool) -> vec4<f32> {
  if (ff) {
    return vec4<f32>(vin.uv, vin.pos.z, 1.0);
  }
  return vec4<f32>(0.0);
}

@fragment
fn main(@builtin(position) pos : vec4<f32>, @builtin(front_facing) ff : bool, kest_symbol : kest_symbol_1) -> kest_symbol_2 {
  let inner_result = main_inner(FragIn(kest_symbol.uv, pos), ff);
  var wrapper_result : kest_symbol_2;
  wrapper_result.value = inner_result;
  return wrapper_result;
}
)";
    EXPECT_EQ(Canonicalize(kFragment, ShaderStyle::kMsl), expect);
}

// The locations 2 and 3 are carried over as written, without renumbering from 0. The inner
// function keeps the parameter names b, c and si, so its body needs no edits, and the module-scope
// variables take the suffixed names.
TEST_F(CanonicalizeEntryPointIOTest, SpirvFragmentIntegerInputsAreFlat) {
    auto* src = R"(
@fragment
fn frag(@location(2) @interpolate(flat) b : vec2<u32>, @location(3) c : f32, @builtin(sample_index) si : u32) -> @location(0) vec4<f32> {
  return vec4<f32>(f32(b.x), c, f32(si), 1.0);
}
)";
    // The flat that WGSL requires of b is kept and not doubled; sample_index is an integer
    // builtin, which takes flat as well in SPIR-V style; c is a float and stays as it was.
    auto* expect =
        R"(@location(2) @interpolate(flat) @internal(disable_validation__ignore_address_space) var<__in> b_1 : vec2<u32>;

@location(3) @internal(disable_validation__ignore_address_space) var<__in> c_1 : f32;

@builtin(sample_index) @interpolate(flat) @internal(disable_validation__ignore_address_space) var<__in> si_1 : u32;

@location(0) @internal(disable_validation__ignore_address_space) var<__out> value : vec4<f32>;

fn frag_inner(b : vec2<u32>, c : f32, si : u32) -> vec4<f32> {
  return vec4<f32>(f32(b.x), c, f32(si), 1.0);
}

@fragment
fn frag() {
  let inner_result = frag_inner(b_1, c_1, si_1);
  value = inner_result;
}
)";
    EXPECT_EQ(Canonicalize(src, ShaderStyle::kSpirv), expect);
}

// The variable is signed and the shader's parameter is u32, so the wrapper converts with a
// bitcast, which keeps the bits: sample 3 arrives as 3u. The inner function can then keep its own
// signature and body.
TEST_F(CanonicalizeEntryPointIOTest, GlslSampleIndexIsAnI32Variable) {
    auto* src = R"(
@fragment
fn frag(@builtin(sample_index) si : u32) -> @location(0) vec4<f32> {
  return vec4<f32>(f32(si));
}
)";
    // No location, so GLSL style adds no flat.
    auto* expect =
        R"(@builtin(sample_index) @internal(disable_validation__ignore_address_space) var<__in> gl_SampleID : i32;

@location(0) @internal(disable_validation__ignore_address_space) var<__out> value : vec4<f32>;

fn frag(si : u32) -> vec4<f32> {
  return vec4<f32>(f32(si));
}

@fragment
fn main() {
  let inner_result = frag(bitcast<u32>(gl_SampleID));
  value = inner_result;
}
)";
    EXPECT_EQ(Canonicalize(src, ShaderStyle::kGlsl), expect);
}

// Two entry points in one program also show how names are shared out. The variables of both come
// first, in entry point order, and the second wrapper's local is inner_result_1 because new names
// are unique across the program, not just within a function.
TEST_F(CanonicalizeEntryPointIOTest, InterpolationIsKeptWhereTheStageInterpolates) {
    auto* src = R"(
struct VOut {
  @builtin(position)
  pos : vec4<f32>,
  @location(0) @interpolate(linear)
  l : f32,
  @location(1) @interpolate(flat)
  u : vec2<u32>,
}

@vertex
fn vert(@location(0) @interpolate(flat) vin : vec2<u32>) -> VOut {
  return VOut(vec4<f32>(), 1.0, vin);
}

@fragment
fn frag(@location(0) @interpolate(linear) fin : f32) -> @location(0) @interpolate(flat) vec4<f32> {
  return vec4<f32>(fin);
}
)";
    // A vertex input drops its interpolation, a vertex output keeps it (and is not given a
    // second flat); a fragment input keeps it, a fragment output drops it.
    auto* expect =
        R"(@location(0) @internal(disable_validation__ignore_address_space) var<__in> vin_1 : vec2<u32>;

@builtin(position) @internal(disable_validation__ignore_address_space) var<__out> pos_1 : vec4<f32>;

@location(0) @interpolate(linear) @internal(disable_validation__ignore_address_space) var<__out> l_1 : f32;

@location(1) @interpolate(flat) @internal(disable_validation__ignore_address_space) var<__out> u_1 : vec2<u32>;

@location(0) @interpolate(linear) @internal(disable_validation__ignore_address_space) var<__in> fin_1 : f32;

@location(0) @internal(disable_validation__ignore_address_space) var<__out> value : vec4<f32>;

struct VOut {
  pos : vec4<f32>,
  l : f32,
  u : vec2<u32>,
}

fn vert_inner(vin : vec2<u32>) -> VOut {
  return VOut(vec4<f32>(), 1.0, vin);
}

@vertex
fn vert() {
  let inner_result = vert_inner(vin_1);
  pos_1 = inner_result.pos;
  l_1 = inner_result.l;
  u_1 = inner_result.u;
}

fn frag_inner(fin : f32) -> vec4<f32> {
  return vec4<f32>(fin);
}

@fragment
fn frag() {
  let inner_result_1 = frag_inner(fin_1);
  value = inner_result_1;
}
)";
    EXPECT_EQ(Canonicalize(src, ShaderStyle::kSpirv), expect);
}

// SPIR-V declares its sample mask as an array, so the wrapper indexes element 0 on both sides
// while the shader keeps working with a plain u32. Only the output is combined with the fixed
// mask: a shader result of 0x1A is written as 0x1A & 0xF = 0xA, whereas the input mask is passed
// on unchanged. The input is an integer and takes flat; the output, being a fragment output, does
// not.
TEST_F(CanonicalizeEntryPointIOTest, SpirvSampleMasksAreArraysOfOne) {
    auto* src = R"(
struct FOut {
  @location(0)
  color : vec4<f32>,
  @builtin(sample_mask)
  mask : u32,
}

@fragment
fn frag(@builtin(sample_mask) mask_in : u32) -> FOut {
  return FOut(vec4<f32>(), mask_in);
}
)";
    // The fixed mask is applied to the shader's own mask output.
    auto* expect =
        R"(@builtin(sample_mask) @interpolate(flat) @internal(disable_validation__ignore_address_space) var<__in> mask_in_1 : array<u32, 1u>;

@location(0) @internal(disable_validation__ignore_address_space) var<__out> color_1 : vec4<f32>;

@builtin(sample_mask) @internal(disable_validation__ignore_address_space) var<__out> mask_1 : array<u32, 1u>;

struct FOut {
  color : vec4<f32>,
  mask : u32,
}

fn frag_inner(mask_in : u32) -> FOut {
  return FOut(vec4<f32>(), mask_in);
}

@fragment
fn frag() {
  let inner_result = frag_inner(mask_in_1[0i]);
  color_1 = inner_result.color;
  mask_1[0i] = (inner_result.mask & 15u);
}
)";
    EXPECT_EQ(Canonicalize(src, ShaderStyle::kSpirv, 0xF), expect);
}

// With no mask from the shader there is nothing to combine, so the configured value is written as
// a constant. The added output follows the shader's own, both among the variables and among the
// assignments.
TEST_F(CanonicalizeEntryPointIOTest, FixedSampleMaskIsAddedWhereTheShaderHasNone) {
    auto* src = R"(
@fragment
fn frag() -> @location(0) vec4<f32> {
  return vec4<f32>();
}
)";
    auto* expect =
        R"(@location(0) @internal(disable_validation__ignore_address_space) var<__out> value : vec4<f32>;

@builtin(sample_mask) @internal(disable_validation__ignore_address_space) var<__out> fixed_sample_mask : array<u32, 1u>;

fn frag_inner() -> vec4<f32> {
  return vec4<f32>();
}

@fragment
fn frag() {
  let inner_result = frag_inner();
  value = inner_result;
  fixed_sample_mask[0i] = 15u;
}
)";
    EXPECT_EQ(Canonicalize(src, ShaderStyle::kSpirv, 0xF), expect);
    // 0xFFFFFFFF means there is no fixed mask.
    EXPECT_EQ(Canonicalize(src, ShaderStyle::kSpirv, 0xFFFFFFFFu).find("fixed_sample_mask"),
              std::string::npos);
}

// The fixed mask counts as an output, which is enough to force a split that this entry point would
// not otherwise need in SPIR-V style. The inner function returns nothing, so the wrapper calls it
// as a statement and has no inner_result. Each bit of the mask stands for one sample, so 3 leaves
// samples 0 and 1 enabled.
TEST_F(CanonicalizeEntryPointIOTest, FixedSampleMaskAloneSplitsAnEntryPointWithoutIO) {
    auto* src = R"(
@fragment
fn frag() {
}
)";
    auto* expect =
        R"(@builtin(sample_mask) @internal(disable_validation__ignore_address_space) var<__out> fixed_sample_mask : array<u32, 1u>;

fn frag_inner() {
}

@fragment
fn frag() {
  frag_inner();
  fixed_sample_mask[0i] = 3u;
}
)";
    EXPECT_EQ(Canonicalize(src, ShaderStyle::kSpirv, 3), expect);
}

// The source order is location 1, depth, location 0; the new structure has location 0, location 1,
// depth. Only that structure is sorted. FOut keeps its declared order, and the assignments still
// run a, d, c, which is harmless because they go by member name.
TEST_F(CanonicalizeEntryPointIOTest, HlslOutputMembersAreOrderedByLocationThenBuiltin) {
    auto* src = R"(
struct FOut {
  @location(1)
  a : vec4<f32>,
  @builtin(frag_depth)
  d : f32,
  @location(0)
  c : vec4<f32>,
}

@fragment
fn frag() -> FOut {
  return FOut();
}
)";
    // No input structure is needed, so the output structure is the first to ask for a generated
    // name and gets kest_symbol without a suffix.
    auto* expect = R"(struct FOut {
  a : vec4<f32>,
  d : f32,
  c : vec4<f32>,
}

struct kest_symbol {
  @location(0)
  c : vec4<f32>,
  @location(1)
  a : vec4<f32>,
  @builtin(frag_depth)
  d : f32,
}

fn frag_inner() -> FOut {
  return FOut();
}

@fragment
fn frag() -> kest_symbol {
  let inner_result = frag_inner();
  var wrapper_result : kest_symbol;
  wrapper_result.a = inner_result.a;
  wrapper_result.d = inner_result.d;
  wrapper_result.c = inner_result.c;
  return wrapper_result;
}
)";
    EXPECT_EQ(Canonicalize(src, ShaderStyle::kHlsl), expect);
}

// The point size has no counterpart in the inner function's result, so the wrapper assigns the
// constant 1.0f after copying the shader's outputs. The located member sorts first, then the
// position, then the point size.
TEST_F(CanonicalizeEntryPointIOTest, HlslVertexPointSizeSortsAfterPosition) {
    auto* src = R"(
struct VOut {
  @builtin(position)
  pos : vec4<f32>,
  @location(0)
  vertex_point_size : f32,
}

@vertex
fn vert() -> VOut {
  return VOut();
}
)";
    // The structure's own member of that name keeps it; the added output takes a new one.
    auto* expect = R"(struct VOut {
  pos : vec4<f32>,
  vertex_point_size : f32,
}

struct kest_symbol {
  @location(0)
  vertex_point_size : f32,
  @builtin(position)
  pos : vec4<f32>,
  @builtin(__point_size)
  vertex_point_size_1 : f32,
}

fn vert_inner() -> VOut {
  return VOut();
}

@vertex
fn vert() -> kest_symbol {
  let inner_result = vert_inner();
  var wrapper_result : kest_symbol;
  wrapper_result.pos = inner_result.pos;
  wrapper_result.vertex_point_size = inner_result.vertex_point_size;
  wrapper_result.vertex_point_size_1 = 1.0f;
  return wrapper_result;
}
)";
    // The mask is spelled out only to reach the last argument; 0xFFFFFFFF keeps the fixed mask
    // off.
    EXPECT_EQ(CanonicalizeUnread(src, ShaderStyle::kHlsl, 0xFFFFFFFFu, true), expect);
}

// The calls go straight into the inner function's argument list, so its u32 parameters and body
// stay as they were. Each intrinsic is declared as a function without a body, which needs its own
// attribute to pass validation. The declarations come after the enable directive, because WGSL
// requires directives to precede all declarations.
TEST_F(CanonicalizeEntryPointIOTest, HlslSubgroupBuiltinsBecomeWaveIntrinsicCalls) {
    auto* src = R"(
enable brisalin_experimental_subgroups;

@compute @workgroup_size(64)
fn main(@builtin(subgroup_invocation_id) id : u32, @builtin(subgroup_size) size : u32) {
  _ = (id + size);
}
)";
    // Nothing needs an input structure, so the wrapper has no parameters.
    auto* expect = R"(enable brisalin_experimental_subgroups;

@internal(intrinsic_wave_get_lane_index) @internal(disable_validation__function_has_no_body)
fn __WaveGetLaneIndex() -> u32

@internal(intrinsic_wave_get_lane_count) @internal(disable_validation__function_has_no_body)
fn __WaveGetLaneCount() -> u32

fn main_inner(id : u32, size : u32) {
  _ = (id + size);
}

@compute @workgroup_size(64)
fn main() {
  main_inner(__WaveGetLaneIndex(), __WaveGetLaneCount());
}
)";
    EXPECT_EQ(Canonicalize(src, ShaderStyle::kHlsl), expect);
}

// The member and the parameter may share a name in the source because their scopes differ, but in
// the flattened structure they would collide. The first keeps color and the second becomes
// color_1. Both have type vec4<f32>, so resolving the program would not notice if the wrapper
// mixed them up; only the expected text does.
TEST_F(CanonicalizeEntryPointIOTest, HlslInputsOfOneNameGetDistinctMembers) {
    auto* src = R"(
struct In {
  @location(0)
  color : vec4<f32>,
}

@fragment
fn frag(in : In, @location(1) color : vec4<f32>) -> @location(0) vec4<f32> {
  return (in.color + color);
}
)";
    auto* expect = R"(struct In {
  color : vec4<f32>,
}

struct kest_symbol_1 {
  @location(0)
  color : vec4<f32>,
  @location(1)
  color_1 : vec4<f32>,
}

struct kest_symbol_2 {
  @location(0)
  value : vec4<f32>,
}

fn frag_inner(in : In, color : vec4<f32>) -> vec4<f32> {
  return (in.color + color);
}

@fragment
fn frag(kest_symbol : kest_symbol_1) -> kest_symbol_2 {
  let inner_result = frag_inner(In(kest_symbol.color), kest_symbol.color_1);
  var wrapper_result : kest_symbol_2;
  wrapper_result.value = inner_result;
  return wrapper_result;
}
)";
    EXPECT_EQ(Canonicalize(src, ShaderStyle::kHlsl), expect);
}

// The structure is used only for a storage buffer, which shows that attributes are removed from
// structures in general and not just from those an entry point takes or returns.
TEST_F(CanonicalizeEntryPointIOTest, EntryPointsWithoutIOAreLeftAlone) {
    auto* src = R"(
struct Storage {
  @location(0)
  a : f32,
}

@group(0) @binding(0) var<storage, read_write> buffer : Storage;

@compute @workgroup_size(1)
fn main() {
  buffer.a = 1.0;
}
)";
    // Only the structure loses its location, although no entry point takes it.
    auto* expect = R"(struct Storage {
  a : f32,
}

@group(0) @binding(0) var<storage, read_write> buffer : Storage;

@compute @workgroup_size(1)
fn main() {
  buffer.a = 1.0;
}
)";
    // GLSL style is left out because it splits even an entry point without inputs or outputs, as
    // the next test shows.
    for (ShaderStyle style : {ShaderStyle::kSpirv, ShaderStyle::kMsl, ShaderStyle::kHlsl}) {
        // The iterations share one EXPECT, so the trace adds the style's number to a failure
        // message to tell them apart.
        SCOPED_TRACE(static_cast<int>(style));
        EXPECT_EQ(Canonicalize(src, style), expect);
    }
}

// The stage and workgroup attributes move to the wrapper. They have to leave the inner function,
// because WGSL does not allow an entry point to be called. The helper main_1 does not occupy the
// name main and is left untouched.
TEST_F(CanonicalizeEntryPointIOTest, GlslSplitsEveryEntryPointIntoMain) {
    auto* src = R"(
fn main_1() {
}

@compute @workgroup_size(8, 1, 1)
fn entry() {
  main_1();
}
)";
    // "main" is free, so the wrapper takes it; the inner function keeps the entry point's name.
    auto* expect = R"(fn main_1() {
}

fn entry() {
  main_1();
}

@compute @workgroup_size(8, 1, 1)
fn main() {
  entry();
}
)";
    EXPECT_EQ(Canonicalize(src, ShaderStyle::kGlsl), expect);
}

// The corrections read gl_Position back, so they must come after the inner result is stored. They
// flip y and turn a depth range of 0 to w into -w to w: the position (1, 2, 0.25, 1) becomes (1,
// -2, -0.5, 1), since 2 * 0.25 - 1 = -0.5. At the ends of the range, z = 0 gives -w and z = w
// gives w.
TEST_F(CanonicalizeEntryPointIOTest, GlslVertexPositionIsCorrected) {
    auto* src = R"(
@vertex
fn vert(@builtin(vertex_index) vi : u32) -> @builtin(position) vec4<f32> {
  return vec4<f32>(f32(vi));
}
)";
    auto* expect =
        R"(@builtin(vertex_index) @internal(disable_validation__ignore_address_space) var<__in> gl_VertexID : i32;

@builtin(position) @internal(disable_validation__ignore_address_space) var<__out> gl_Position : vec4<f32>;

fn vert(vi : u32) -> vec4<f32> {
  return vec4<f32>(f32(vi));
}

@vertex
fn main() {
  let inner_result = vert(bitcast<u32>(gl_VertexID));
  gl_Position = inner_result;
  gl_Position.y = -(gl_Position.y);
  gl_Position.z = ((2.0f * gl_Position.z) - gl_Position.w);
}
)";
    EXPECT_EQ(Canonicalize(src, ShaderStyle::kGlsl), expect);
}

// The natural inner name for a is a_inner, but the second entry point already has it, so a_inner_1
// is used. The second entry point in turn gets a_inner_inner. Both write location 0, yet each has
// its own variable, value and value_1, because module-scope names must be distinct. Each wrapper
// directly follows its inner function, which keeps the source order of the entry points.
TEST_F(CanonicalizeEntryPointIOTest, EachEntryPointGetsItsOwnInnerFunction) {
    auto* src = R"(
@fragment
fn a() -> @location(0) vec4<f32> {
  return vec4<f32>();
}

@fragment
fn a_inner() -> @location(0) vec4<f32> {
  return vec4<f32>(1.0);
}
)";
    auto* expect =
        R"(@location(0) @internal(disable_validation__ignore_address_space) var<__out> value : vec4<f32>;

@location(0) @internal(disable_validation__ignore_address_space) var<__out> value_1 : vec4<f32>;

fn a_inner_1() -> vec4<f32> {
  return vec4<f32>();
}

@fragment
fn a() {
  let inner_result = a_inner_1();
  value = inner_result;
}

fn a_inner_inner() -> vec4<f32> {
  return vec4<f32>(1.0);
}

@fragment
fn a_inner() {
  let inner_result_1 = a_inner_inner();
  value_1 = inner_result_1;
}
)";
    EXPECT_EQ(Canonicalize(src, ShaderStyle::kSpirv), expect);
}

// The inner function keeps its full parameter list, so the wrapper must supply an argument for
// each one whether or not the body reads it; leaving an input out would make the call invalid. The
// return value has no name in the source, so its output member is called value, here for a builtin
// just as for the located results above.
TEST_F(CanonicalizeEntryPointIOTest, UnusedParametersStillBecomeInputs) {
    auto* src = R"(
@vertex
fn vert(@location(0) unused : vec4<f32>, @builtin(instance_index) ii : u32) -> @builtin(position) vec4<f32> {
  return vec4<f32>();
}
)";
    auto* expect = R"(struct kest_symbol_1 {
  @location(0)
  unused : vec4<f32>,
  @builtin(instance_index)
  ii : u32,
}

struct kest_symbol_2 {
  @builtin(position)
  value : vec4<f32>,
}

fn vert_inner(unused : vec4<f32>, ii : u32) -> vec4<f32> {
  return vec4<f32>();
}

@vertex
fn vert(kest_symbol : kest_symbol_1) -> kest_symbol_2 {
  let inner_result = vert_inner(kest_symbol.unused, kest_symbol.ii);
  var wrapper_result : kest_symbol_2;
  wrapper_result.value = inner_result;
  return wrapper_result;
}
)";
    EXPECT_EQ(Canonicalize(src, ShaderStyle::kHlsl), expect);
}

}  // namespace
}  // namespace kest::ast::transform
