// TruncateInterstageVariables: WGSL after the entry-point canonicalisation in, vertex outputs
// cut to the read locations out.

#include "kest/lang/hlsl/writer/ast_raise/truncate_interstage_variables.h"

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/transform/canonicalize_entry_point_io.h"
#include "kest/lang/wgsl/ast/transform/transform_test_helper.h"

namespace kest::hlsl::writer {
namespace {

using TruncateInterstageVariablesTest = ast::transform::TransformTest;
using ast::transform::CanonicalizeEntryPointIO;
using ast::transform::DataMap;
using ast::transform::kSkipped;

/// The inputs of the two transforms: HLSL-style entry points and `locations` read.
DataMap Inputs(std::bitset<16> locations) {
    DataMap data;
    // Both records travel in one map, and each transform looks up its own by type.
    data.Add<CanonicalizeEntryPointIO::Config>(CanonicalizeEntryPointIO::ShaderStyle::kHlsl,
                                               0xFFFFFFFFu, false);
    TruncateInterstageVariables::Config config;
    config.used_interstage_locations = locations;
    data.Add<TruncateInterstageVariables::Config>(config);
    return data;
}

// Two vertex entry points return S, one of them from two places, while a fragment input and a
// plain function use S as well and must not be truncated.
constexpr const char* kShader = R"(
struct S {
  @builtin(position) pos : vec4f,
  @location(0) a : f32,
  @location(1) b : f32,
  @location(2) c : vec2f,
}
@vertex fn vs1() -> S {
  var s : S;
  if (s.a > 0) { return s; }
  return s;
}
@vertex fn vs2() -> S { return S(); }
@fragment fn fs(s : S) -> @location(0) vec4f { return s.pos; }
fn helper() -> S { return S(); }
)";

// The bits 0b111 cover locations 0, 1 and 2, so no member is dropped and the chain must print what
// the canonicalisation prints alone.
TEST_F(TruncateInterstageVariablesTest, EveryLocationReadLeavesTheProgramAlone) {
    const auto data = Inputs(std::bitset<16>(0b111));
    EXPECT_EQ((Run<CanonicalizeEntryPointIO>(kShader, data)),
              (Run<CanonicalizeEntryPointIO, TruncateInterstageVariables>(kShader, data)));
}

// Bit 1 of 0b101 is clear, so b goes. The canonicalisation gives each vertex entry point its own
// structure, hence two truncated structures and two filling functions. The wrappers still write b
// into the full structure, which has lost its attributes, and the filling function leaves it out.
// The arguments io.a, io.c, io.pos follow the member order of that structure, not of S. The
// fragment input keeps all three locations, and helper still returns S.
TEST_F(TruncateInterstageVariablesTest, UnreadLocationsAreDroppedFromEveryVertexOutput) {
    EXPECT_EQ((Run<CanonicalizeEntryPointIO, TruncateInterstageVariables>(
                  kShader, Inputs(std::bitset<16>(0b101)))),
              R"(struct kest_symbol_5 {
  @location(0)
  a : f32,
  @location(2)
  c : vec2<f32>,
  @builtin(position)
  pos : vec4<f32>,
}

fn truncate_shader_output(io : kest_symbol) -> kest_symbol_5 {
  return kest_symbol_5(io.a, io.c, io.pos);
}

struct kest_symbol_6 {
  @location(0)
  a : f32,
  @location(2)
  c : vec2<f32>,
  @builtin(position)
  pos : vec4<f32>,
}

fn truncate_shader_output_1(io : kest_symbol_1) -> kest_symbol_6 {
  return kest_symbol_6(io.a, io.c, io.pos);
}

struct S {
  pos : vec4f,
  a : f32,
  b : f32,
  c : vec2f,
}

struct kest_symbol {
  a : f32,
  b : f32,
  c : vec2<f32>,
  pos : vec4<f32>,
}

fn vs1_inner() -> S {
  var s : S;
  if ((s.a > 0)) {
    return s;
  }
  return s;
}

@vertex
fn vs1() -> kest_symbol_5 {
  let inner_result = vs1_inner();
  var wrapper_result : kest_symbol;
  wrapper_result.pos = inner_result.pos;
  wrapper_result.a = inner_result.a;
  wrapper_result.b = inner_result.b;
  wrapper_result.c = inner_result.c;
  return truncate_shader_output(wrapper_result);
}

struct kest_symbol_1 {
  a : f32,
  b : f32,
  c : vec2<f32>,
  pos : vec4<f32>,
}

fn vs2_inner() -> S {
  return S();
}

@vertex
fn vs2() -> kest_symbol_6 {
  let inner_result_1 = vs2_inner();
  var wrapper_result_1 : kest_symbol_1;
  wrapper_result_1.pos = inner_result_1.pos;
  wrapper_result_1.a = inner_result_1.a;
  wrapper_result_1.b = inner_result_1.b;
  wrapper_result_1.c = inner_result_1.c;
  return truncate_shader_output_1(wrapper_result_1);
}

struct kest_symbol_3 {
  @location(0)
  a : f32,
  @location(1)
  b : f32,
  @location(2)
  c : vec2<f32>,
  @builtin(position)
  pos : vec4<f32>,
}

struct kest_symbol_4 {
  @location(0)
  value : vec4<f32>,
}

fn fs_inner(s : S) -> vec4f {
  return s.pos;
}

@fragment
fn fs(kest_symbol_2 : kest_symbol_3) -> kest_symbol_4 {
  let inner_result_2 = fs_inner(S(kest_symbol_2.pos, kest_symbol_2.a, kest_symbol_2.b, kest_symbol_2.c));
  var wrapper_result_2 : kest_symbol_4;
  wrapper_result_2.value = inner_result_2;
  return wrapper_result_2;
}

fn helper() -> S {
  return S();
}
)");
}

// Without the canonicalisation both entry points return S itself, so the second finds the
// truncation made for the first and only one structure and one function appear. The set 0b1 keeps
// location 0 and drops b at location 1. Both returns of v2 are wrapped, the one inside the if too,
// while the plain function that returns S keeps its return unchanged.
TEST_F(TruncateInterstageVariablesTest, EntryPointsOfOneStructureShareItsTruncation) {
    EXPECT_EQ(Apply<TruncateInterstageVariables>(R"(
struct S { @builtin(position) pos : vec4f, @location(0) a : f32, @location(1) b : f32 }
@vertex fn v1() -> S { return S(); }
@vertex fn v2() -> S {
  if (true) { return S(vec4f(1), 2, 3); }
  return S();
}
fn not_an_entry_point() -> S { return S(); }
)",
                                                 Inputs(std::bitset<16>(0b1))),
              R"(struct kest_symbol {
  @builtin(position)
  pos : vec4f,
  @location(0)
  a : f32,
}

fn truncate_shader_output(io : S) -> kest_symbol {
  return kest_symbol(io.pos, io.a);
}

struct S {
  pos : vec4f,
  a : f32,
  b : f32,
}

@vertex
fn v1() -> kest_symbol {
  return truncate_shader_output(S());
}

@vertex
fn v2() -> kest_symbol {
  if (true) {
    return truncate_shader_output(S(vec4f(1), 2, 3));
  }
  return truncate_shader_output(S());
}

fn not_an_entry_point() -> S {
  return S();
}
)");
}

// With no bit set, location 3 is dropped and pos stays, because a builtin has no location to test.
// The source already has a function called truncate_shader_output, so the generated one gets the
// suffix _1, and its call in vs uses that name.
TEST_F(TruncateInterstageVariablesTest, AnEmptySetKeepsOnlyTheBuiltins) {
    EXPECT_EQ((Run<CanonicalizeEntryPointIO, TruncateInterstageVariables>(R"(
fn truncate_shader_output() {}
struct S { @builtin(position) pos : vec4f, @location(3) @interpolate(flat) a : u32 }
@vertex fn vs() -> S { return S(); }
)",
                                                                          Inputs({}))),
              R"(struct kest_symbol_1 {
  @builtin(position)
  pos : vec4<f32>,
}

fn truncate_shader_output_1(io : kest_symbol) -> kest_symbol_1 {
  return kest_symbol_1(io.pos);
}

fn truncate_shader_output() {
}

struct S {
  pos : vec4f,
  a : u32,
}

struct kest_symbol {
  a : u32,
  pos : vec4<f32>,
}

fn vs_inner() -> S {
  return S();
}

@vertex
fn vs() -> kest_symbol_1 {
  let inner_result = vs_inner();
  var wrapper_result : kest_symbol;
  wrapper_result.pos = inner_result.pos;
  wrapper_result.a = inner_result.a;
  return truncate_shader_output_1(wrapper_result);
}
)");
}

// Apply is given no data here, so the lookup of the configuration yields null. That check comes
// before any function is visited, so the result is an invalid program with just this error,
// whatever the shader holds.
TEST_F(TruncateInterstageVariablesTest, WithoutConfigurationTheChainStops) {
    EXPECT_EQ(Apply<TruncateInterstageVariables>(kShader), R"(<invalid>
error: missing transform data for kest::hlsl::writer::TruncateInterstageVariables)");
}

}  // namespace
}  // namespace kest::hlsl::writer
