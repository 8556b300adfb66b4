// VectorizeScalarMatrixInitializers: WGSL in, matrix constructors of column vectors out.
#include "kest/lang/wgsl/ast/transform/vectorize_scalar_matrix_initializers.h"

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/transform/transform_test_helper.h"

namespace kest::ast::transform {
namespace {

using VectorizeScalarMatrixInitializersTest = TransformTest;

// Runs the transform on WGSL text through Apply and compares what comes back: kSkipped where no
// matrix constructor lists scalars, the printed program otherwise.
TEST_F(VectorizeScalarMatrixInitializersTest, ConstructorsOfVectorsAndMatricesSkip) {
    auto* src = R"(
fn f(v : vec2<f32>) {
  let a = mat2x2<f32>(v, v);
  let b = mat2x2<f32>(a);
  let c = mat2x2<f32>();
}
)";
    EXPECT_EQ(Apply<VectorizeScalarMatrixInitializers>(src), kSkipped);
}

TEST_F(VectorizeScalarMatrixInitializersTest, ElementsBecomeColumnsInColumnMajorOrder) {
    auto* src = R"(
fn f(a : f32, b : f32, c : f32, d : f32, e : f32, g : f32) {
  let m = mat3x2<f32>(a, b, c, d, e, g);
  let n = mat2x3<f32>(a, b, c, d, e, g);
}
)";
    // mat3x2 has three columns of two rows, so the six scalars split into pairs; mat2x3 splits the
    // same list into two triples.
    auto* expect = R"(fn f(a : f32, b : f32, c : f32, d : f32, e : f32, g : f32) {
  let m = mat3x2<f32>(vec2<f32>(a, b), vec2<f32>(c, d), vec2<f32>(e, g));
  let n = mat2x3<f32>(vec3<f32>(a, b, c), vec3<f32>(d, e, g));
}
)";
    EXPECT_EQ(Apply<VectorizeScalarMatrixInitializers>(src), expect);
}

TEST_F(VectorizeScalarMatrixInitializersTest, AbstractElementsAreRebuiltUnchanged) {
    auto* src = R"(
fn f() {
  const m = mat2x2(1.0, 2.0, 3.0, 4.0);
  let n = (m[0].x + 1.0);
}
)";
    // The text is expected rather than kSkipped: the program is rebuilt, yet the constructor with
    // unsuffixed literals and no element type keeps its four scalars.
    auto* expect = R"(fn f() {
  const m = mat2x2(1.0, 2.0, 3.0, 4.0);
  let n = (m[0].x + 1.0);
}
)";
    EXPECT_EQ(Apply<VectorizeScalarMatrixInitializers>(src), expect);
}

}  // namespace
}  // namespace kest::ast::transform
