// The builder's functions and entry points: implicit returns, execution modes, and what a
// function it cannot write reports.

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/writer/ast_printer/builder_test_helper.h"

namespace kest::spirv::writer {
namespace {

using BuilderFunctionTest = BuilderTest;

// A user function with value and pointer parameters: the pointer argument is the whole
// function variable, the values are passed as loaded.
TEST_F(BuilderFunctionTest, CallsWithValueAndPointerArguments) {
    ExpectBuild(R"(
fn scale(p : ptr<function, vec2<f32>>, by : f32) -> f32 {
  *p = *p * by;
  return (*p).x;
}
var<private> r : f32;
@compute @workgroup_size(1) fn main() {
  var v = vec2<f32>(1.0, 2.0);
  r = scale(&v, r);
}
)",
                R"(
        OpCapability Shader
        OpMemoryModel Logical GLSL450
        OpEntryPoint GLCompute %24 "main"
        OpExecutionMode %24 LocalSize 1 1 1
        OpName %1 "r"
        OpName %8 "scale"
        OpName %9 "p"
        OpName %10 "by"
        OpName %24 "main"
        OpName %29 "v"
        %3 = OpTypeFloat 32
        %2 = OpTypePointer Private %3
        %4 = OpConstantNull %3
        %1 = OpVariable %2 Private %4
        %7 = OpTypeVector %3 2
        %6 = OpTypePointer Function %7
        %5 = OpTypeFunction %3 %6 %3
        %17 = OpTypeInt 32 0
        %18 = OpConstant %17 0
        %19 = OpTypePointer Function %3
        %23 = OpTypeVoid
        %22 = OpTypeFunction %23
        %26 = OpConstant %3 1
        %27 = OpConstant %3 2
        %28 = OpConstantComposite %7 %26 %27
        %30 = OpConstantNull %7
        %8 = OpFunction %3 None %5
        %9 = OpFunctionParameter %6
        %10 = OpFunctionParameter %3
        %11 = OpLabel
        %14 = OpLoad %7 %9
        %15 = OpVectorTimesScalar %7 %14 %10
        OpStore %9 %15
        %20 = OpAccessChain %19 %9 %18
        %21 = OpLoad %3 %20
        OpReturnValue %21
        OpFunctionEnd
        %24 = OpFunction %23 None %22
        %25 = OpLabel
        %29 = OpVariable %6 Function %30
        OpStore %29 %28
        %33 = OpLoad %3 %1
        %31 = OpFunctionCall %3 %8 %29 %33
        OpStore %1 %31
        OpReturn
        OpFunctionEnd
    )");
}

TEST_F(BuilderFunctionTest, AValueFunctionThatEndsOpenReturnsNull) {
    ExpectBuild(R"(
var<private> c : bool;
fn f() -> f32 {
  loop {
    if (c) { return 1.0; }
  }
}
@compute @workgroup_size(8, 4) fn main() { _ = f(); }
)",
                R"(
        OpCapability Shader
        OpMemoryModel Logical GLSL450
        OpEntryPoint GLCompute %20 "main"
        OpExecutionMode %20 LocalSize 8 4 1
        OpName %1 "c"
        OpName %7 "f"
        OpName %20 "main"
        %3 = OpTypeBool
        %2 = OpTypePointer Private %3
        %4 = OpConstantNull %3
        %1 = OpVariable %2 Private %4
        %6 = OpTypeFloat 32
        %5 = OpTypeFunction %6
        %16 = OpConstant %6 1
        %17 = OpConstantNull %6
        %19 = OpTypeVoid
        %18 = OpTypeFunction %19
        %7 = OpFunction %6 None %5
        %8 = OpLabel
        OpBranch %9
        %9 = OpLabel
        OpLoopMerge %10 %11 None
        OpBranch %12
        %12 = OpLabel
        %13 = OpLoad %3 %1
        OpSelectionMerge %14 None
        OpBranchConditional %13 %15 %14
        %15 = OpLabel
        OpReturnValue %16
        %14 = OpLabel
        OpBranch %11
        %11 = OpLabel
        OpBranch %9
        %10 = OpLabel
        OpReturnValue %17
        OpFunctionEnd
        %20 = OpFunction %19 None %18
        %21 = OpLabel
        %22 = OpFunctionCall %6 %7
        OpReturn
        OpFunctionEnd
    )");
}

TEST_F(BuilderFunctionTest, OverridesMustHaveBeenSubstituted) {
    Builder& b = MakeBuilder(R"(
override size = 8u;
@compute @workgroup_size(size) fn main() {}
)");
    EXPECT_FALSE(b.Build());
    EXPECT_EQ(ice.Messages(),
              std::vector<std::string>{"override-expressions should have been removed with the "
                                       "SubstituteOverride transform"});
    ice.Reset();
    EXPECT_TRUE(b.Module().Functions().empty());
}

TEST_F(BuilderFunctionTest, EntryPointsWithInputsOrOutputsNeedTheInterfaceRewrite) {
    Builder& b = MakeBuilder(R"(
@fragment fn main() -> @location(0) vec4<f32> { return vec4<f32>(); }
)");
    EXPECT_FALSE(b.Build());
    ASSERT_EQ(ice.Messages().size(), 1u);
    EXPECT_EQ(ice.Messages()[0],
              "entry point 'main' still has parameters or a return value: the entry-point IO was "
              "not canonicalised");
    ice.Reset();
    EXPECT_TRUE(b.Module().EntryPoints().empty());
}

TEST_F(BuilderFunctionTest, MatrixConversionsAreLeftToTheirTransform) {
    Builder& b = MakeBuilder(R"(
enable f16;
var<private> m : mat2x2<f32>;
var<private> h : mat2x2<f16>;
@compute @workgroup_size(1) fn main() {
  m = mat2x2<f32>(m);
  h = mat2x2<f16>(m);
}
)");
    EXPECT_FALSE(b.Build());
    EXPECT_EQ(ice.Messages(),
              (std::vector<std::string>{
                  "matrix conversion is not supported and should have been handled by "
                  "VectorizeMatrixConversions",
                  "unable to determine conversion type for cast, from: mat2x2<f32> to: "
                  "mat2x2<f16>",
              }));
    ice.Reset();
}

TEST_F(BuilderFunctionTest, TextureBuiltinsLeftToThePolyfill) {
    Builder& b = MakeBuilder(R"(
@group(0) @binding(0) var t : texture_2d<f32>;
@group(0) @binding(1) var s : sampler;
var<private> v : vec4<f32>;
@fragment fn main() { v = textureSampleBaseClampToEdge(t, s, vec2<f32>()); }
)");
    EXPECT_FALSE(b.Build());
    EXPECT_EQ(ice.Messages(), std::vector<std::string>{"KEST_UNREACHABLE "});
    ice.Reset();
}

}  // namespace
}  // namespace kest::spirv::writer
