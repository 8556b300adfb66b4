// AddEmptyEntryPoint: WGSL in, a program with an entry point out.
#include "kest/lang/wgsl/ast/transform/add_empty_entry_point.h"

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/transform/transform_test_helper.h"

namespace kest::ast::transform {
namespace {

using AddEmptyEntryPointTest = TransformTest;

// Checks when the empty compute shader is added, where it goes and how it is named, by comparing
// printed programs. Here a vertex and a fragment entry point each cause a skip, the first even
// though a plain function precedes it.
TEST_F(AddEmptyEntryPointTest, AnyEntryPointSkips) {
    EXPECT_EQ(Apply<AddEmptyEntryPoint>("fn a() {\n}\n\n@vertex fn vs() -> @builtin(position) "
                                        "vec4<f32> {\n  return vec4<f32>();\n}\n"),
              kSkipped);
    EXPECT_EQ(Apply<AddEmptyEntryPoint>("@fragment fn fs() {\n}\n"), kSkipped);
}

TEST_F(AddEmptyEntryPointTest, TheEmptyComputeShaderComesFirst) {
    // An empty program has no functions to search, so it too gets the shader.
    EXPECT_EQ(Apply<AddEmptyEntryPoint>(""), R"(@compute @workgroup_size(1i)
fn unused_entry_point() {
}
)");
    auto* src = R"(
const c = 1;

fn helper() {
}
)";
    auto* expect = R"(@compute @workgroup_size(1i)
fn unused_entry_point() {
}

const c = 1;

fn helper() {
}
)";
    EXPECT_EQ(Apply<AddEmptyEntryPoint>(src), expect);
}

// The existing function has the wanted name but no stage attribute, so it does not count as an
// entry point and keeps its name, while the new one takes the suffix.
TEST_F(AddEmptyEntryPointTest, ATakenNameGetsACounter) {
    auto* src = R"(
fn unused_entry_point() {
}
)";
    auto* expect = R"(@compute @workgroup_size(1i)
fn unused_entry_point_1() {
}

fn unused_entry_point() {
}
)";
    EXPECT_EQ(Apply<AddEmptyEntryPoint>(src), expect);
}

}  // namespace
}  // namespace kest::ast::transform
