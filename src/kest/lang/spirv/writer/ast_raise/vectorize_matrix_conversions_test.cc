// VectorizeMatrixConversions: WGSL in, matrix conversions made of converted columns out.

#include "kest/lang/spirv/writer/ast_raise/vectorize_matrix_conversions.h"

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/transform/transform_test_helper.h"

namespace kest::spirv::writer {
namespace {

using VectorizeMatrixConversionsTest = ast::transform::TransformTest;
using ast::transform::kSkipped;

// Neither call counts as a conversion: the first builds a matrix from four scalars, and the second
// keeps the element type f32. Apply then returns no program, which the helper shows as kSkipped.
TEST_F(VectorizeMatrixConversionsTest, NoConversionSkips) {
    EXPECT_EQ(Apply<VectorizeMatrixConversions>(R"(
var<private> x : f32;
fn f() {
  let m = mat2x2<f32>(x, 2.0, 3.0, 4.0);
  let n = mat2x2<f32>(m);
}
)"),
              kSkipped);
}

// The shape is not square, so mixing up rows and columns would show: four columns, each a vec2.
// The zero-argument `mat4x2<f16>()` stays as written.
TEST_F(VectorizeMatrixConversionsTest, ColumnsOfAValueWithoutSideEffects) {
    EXPECT_EQ(Apply<VectorizeMatrixConversions>(R"(
enable f16;
fn f() {
  let h = mat4x2<f16>();
  let m = mat4x2<f32>(h);
}
)"),
              R"(enable f16;

fn f() {
  let h = mat4x2<f16>();
  let m = mat4x2<f32>(vec2<f32>(h[0]), vec2<f32>(h[1]), vec2<f32>(h[2]), vec2<f32>(h[3]));
}
)");
}

// Here the argument is a variable, not a value. Reading it has no side effects, so it is indexed
// directly and no function is generated.
TEST_F(VectorizeMatrixConversionsTest, ColumnsOfAVariable) {
    EXPECT_EQ(Apply<VectorizeMatrixConversions>(R"(
enable f16;
var<private> v : mat2x2<f32>;
fn f() {
  let m = mat2x2<f16>(v);
}
)"),
              R"(enable f16;

var<private> v : mat2x2<f32>;

fn f() {
  let m = mat2x2<f16>(vec2<f16>(v[0]), vec2<f16>(v[1]));
}
)");
}

// The two conversions of `f()` have the same type pair and share one function, while `g()`
// converts the other way and gets its own. Both functions appear just before `h`, the function
// whose cloning created them, in the order they were first needed.
TEST_F(VectorizeMatrixConversionsTest, SideEffectsGoThroughSharedFunctions) {
    EXPECT_EQ(Apply<VectorizeMatrixConversions>(R"(
enable f16;
fn f() -> mat2x3<f32> { return mat2x3<f32>(); }
fn g() -> mat2x3<f16> { return mat2x3<f16>(); }
fn h() {
  let a = mat2x3<f16>(f());
  let b = mat2x3<f16>(f());
  let c = mat2x3<f32>(g());
}
)"),
              R"(enable f16;

fn f() -> mat2x3<f32> {
  return mat2x3<f32>();
}

fn g() -> mat2x3<f16> {
  return mat2x3<f16>();
}

fn convert_mat2x3_f32_f16(value : mat2x3<f32>) -> mat2x3<f16> {
  return mat2x3<f16>(vec3<f16>(value[0]), vec3<f16>(value[1]));
}

fn convert_mat2x3_f16_f32(value : mat2x3<f16>) -> mat2x3<f32> {
  return mat2x3<f32>(vec3<f32>(value[0]), vec3<f32>(value[1]));
}

fn h() {
  let a = convert_mat2x3_f32_f16(f());
  let b = convert_mat2x3_f32_f16(f());
  let c = convert_mat2x3_f16_f32(g());
}
)");
}

// The user's function keeps its name; the generated one takes the suffix `_1`, and the call in `h`
// must use that new symbol.
TEST_F(VectorizeMatrixConversionsTest, FunctionNameAlreadyTaken) {
    EXPECT_EQ(Apply<VectorizeMatrixConversions>(R"(
enable f16;
fn convert_mat2x2_f32_f16() {}
fn f() -> mat2x2<f32> { return mat2x2<f32>(); }
fn h() {
  let a = mat2x2<f16>(f());
}
)"),
              R"(enable f16;

fn convert_mat2x2_f32_f16() {
}

fn f() -> mat2x2<f32> {
  return mat2x2<f32>();
}

fn convert_mat2x2_f32_f16_1(value : mat2x2<f32>) -> mat2x2<f16> {
  return mat2x2<f16>(vec2<f16>(value[0]), vec2<f16>(value[1]));
}

fn h() {
  let a = convert_mat2x2_f32_f16_1(f());
}
)");
}

}  // namespace
}  // namespace kest::spirv::writer
