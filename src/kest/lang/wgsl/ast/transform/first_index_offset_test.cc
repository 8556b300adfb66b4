// FirstIndexOffset: WGSL in, vertex shaders that add the draw's first indices out.
#include "kest/lang/wgsl/ast/transform/first_index_offset.h"

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/transform/transform_test_helper.h"

namespace kest::ast::transform {
namespace {

using FirstIndexOffsetTest = TransformTest;

// Runs the transform on WGSL text, compares the whole printed program with the expected text, and
// then checks the output record. The cases cover a skipped program, each builtin alone, both
// together, and a vertex shader with neither. The record is null only in the skipped case; in the
// others its two flags must match the builtins that the source declares.
TEST_F(FirstIndexOffsetTest, NoVertexEntryPointSkipsWithoutRecord) {
    auto* src = R"(
@compute @workgroup_size(1)
fn cs(@builtin(local_invocation_index) i : u32) {
}

@fragment
fn fs() -> @location(0) vec4<f32> {
  return vec4<f32>();
}
)";
    DataMap outputs;
    EXPECT_EQ(Apply<FirstIndexOffset>(src, DataMap{}, &outputs), kSkipped);
    EXPECT_EQ(outputs.Get<FirstIndexOffset::Data>(), nullptr);
}

TEST_F(FirstIndexOffsetTest, VertexIndexParameter) {
    auto* src = R"(
fn helper(i : u32) -> f32 {
  return f32(i);
}

@vertex
fn vs(@builtin(vertex_index) vi : u32) -> @builtin(position) vec4<f32> {
  return vec4<f32>(helper(vi));
}
)";
    // The parameter i of helper carries no builtin, so its read stays as it was. The sum is formed
    // at the call, where vi is read, and helper receives the offset value.
    auto* expect = R"(struct kest_symbol {
  first_vertex_index : u32,
  first_instance_index : u32,
}

@binding(0) @group(0) var<uniform> kest_symbol_1 : kest_symbol;

fn helper(i : u32) -> f32 {
  return f32(i);
}

@vertex
fn vs(@builtin(vertex_index) vi : u32) -> @builtin(position) vec4<f32> {
  return vec4<f32>(helper((vi + kest_symbol_1.first_vertex_index)));
}
)";
    DataMap outputs;
    EXPECT_EQ(Apply<FirstIndexOffset>(src, DataMap{}, &outputs), expect);
    const auto* data = outputs.Get<FirstIndexOffset::Data>();
    // Stops the test on a null record, since the next lines dereference it.
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->uses_vertex_index);
    EXPECT_FALSE(data->uses_instance_index);
}

TEST_F(FirstIndexOffsetTest, InstanceIndexMemberReadThroughParameterLetAndVar) {
    auto* src = R"(
struct In {
  @builtin(instance_index)
  ii : u32,
  @location(0)
  p : vec4<f32>,
}

@vertex
fn vs(input : In) -> @builtin(position) vec4<f32> {
  let copy = input;
  var stored = input;
  let a = input.ii;
  let b = copy.ii;
  let c = stored.ii;
  return vec4<f32>(f32(((a + b) + c)));
}
)";
    // Only the copy in a `var` is read from memory, and it is not offset.
    auto* expect = R"(struct kest_symbol {
  first_vertex_index : u32,
  first_instance_index : u32,
}

@binding(1) @group(2) var<uniform> kest_symbol_1 : kest_symbol;

struct In {
  @builtin(instance_index)
  ii : u32,
  @location(0)
  p : vec4<f32>,
}

@vertex
fn vs(input : In) -> @builtin(position) vec4<f32> {
  let copy = input;
  var stored = input;
  let a = (input.ii + kest_symbol_1.first_instance_index);
  let b = (copy.ii + kest_symbol_1.first_instance_index);
  let c = stored.ii;
  return vec4<f32>(f32(((a + b) + c)));
}
)";
    DataMap inputs;
    // Binding 1 and group 2 differ from each other and from the default 0, so swapped or ignored
    // values would change the expected text.
    inputs.Add<FirstIndexOffset::BindingPoint>(1u, 2u);
    DataMap outputs;
    EXPECT_EQ(Apply<FirstIndexOffset>(src, inputs, &outputs), expect);
    const auto* data = outputs.Get<FirstIndexOffset::Data>();
    ASSERT_NE(data, nullptr);
    // The structure still declares first_vertex_index, though this flag is false: the layout stays
    // the same and only the flag tells the caller which value is used.
    EXPECT_FALSE(data->uses_vertex_index);
    EXPECT_TRUE(data->uses_instance_index);
}

// The source already uses the name kest_symbol, so the generated structure becomes kest_symbol_1
// and the uniform kest_symbol_2, while the shader's own variable keeps its name. Each operand of
// vi * ii gets its own offset inside its own parentheses, so the additions happen before the
// multiplication.
TEST_F(FirstIndexOffsetTest, BothBuiltinsAndTakenNames) {
    auto* src = R"(
var<private> kest_symbol : u32;

@vertex
fn vs(@builtin(vertex_index) vi : u32, @builtin(instance_index) ii : u32) -> @builtin(position) vec4<f32> {
  return vec4<f32>(f32((vi * ii)), f32(kest_symbol), 0.0, 1.0);
}
)";
    auto* expect = R"(struct kest_symbol_1 {
  first_vertex_index : u32,
  first_instance_index : u32,
}

@binding(0) @group(0) var<uniform> kest_symbol_2 : kest_symbol_1;

var<private> kest_symbol : u32;

@vertex
fn vs(@builtin(vertex_index) vi : u32, @builtin(instance_index) ii : u32) -> @builtin(position) vec4<f32> {
  return vec4<f32>(f32(((vi + kest_symbol_2.first_vertex_index) * (ii + kest_symbol_2.first_instance_index))), f32(kest_symbol), 0.0, 1.0);
}
)";
    DataMap outputs;
    EXPECT_EQ(Apply<FirstIndexOffset>(src, DataMap{}, &outputs), expect);
    const auto* data = outputs.Get<FirstIndexOffset::Data>();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->uses_vertex_index);
    EXPECT_TRUE(data->uses_instance_index);
}

// Neither builtin is declared, so the output equals the source with no uniform added, yet the
// record exists with both flags false.
TEST_F(FirstIndexOffsetTest, VertexShaderWithoutTheBuiltinsStillGivesARecord) {
    auto* src = R"(
@vertex
fn vs() -> @builtin(position) vec4<f32> {
  return vec4<f32>();
}
)";
    auto* expect = R"(@vertex
fn vs() -> @builtin(position) vec4<f32> {
  return vec4<f32>();
}
)";
    DataMap outputs;
    EXPECT_EQ(Apply<FirstIndexOffset>(src, DataMap{}, &outputs), expect);
    const auto* data = outputs.Get<FirstIndexOffset::Data>();
    ASSERT_NE(data, nullptr);
    EXPECT_FALSE(data->uses_vertex_index);
    EXPECT_FALSE(data->uses_instance_index);
}

}  // namespace
}  // namespace kest::ast::transform
