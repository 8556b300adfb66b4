// The builder's functions and entry points: implicit returns, execution modes, and what a
// function it cannot write reports.

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/writer/ast_printer/builder_test_helper.h"

namespace kest::spirv::writer {
namespace {

using BuilderFunctionTest = BuilderTest;

// The loop has no break, so no branch reaches its merge block %10. SPIR-V still wants a terminator
// in that block, and f returns f32, so the block closes by returning the null constant %17. The
// workgroup size gives two dimensions; the third comes out as 1 in LocalSize.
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

// An override still in the tree makes Build fail with an internal error that names the transform
// due to run first. It neither takes the default of 8 nor emits a specialization constant.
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
    // The failed build leaves no function in the module, not even a partly written main.
    EXPECT_TRUE(b.Module().Functions().empty());
}

// Only entry points of the form `fn main()` can be written: here the vec4 result alone is enough
// to be refused.
TEST_F(BuilderFunctionTest, EntryPointsWithInputsOrOutputsNeedTheInterfaceRewrite) {
    Builder& b = MakeBuilder(R"(
@fragment fn main() -> @location(0) vec4<f32> { return vec4<f32>(); }
)");
    EXPECT_FALSE(b.Build());
    // This check is fatal, so the element read below cannot run on an empty list.
    ASSERT_EQ(ice.Messages().size(), 1u);
    EXPECT_EQ(ice.Messages()[0],
              "entry point 'main' still has parameters or a return value: the entry-point IO was "
              "not canonicalised");
    ice.Reset();
    // The refusal comes before the entry point is recorded in the module.
    EXPECT_TRUE(b.Module().EntryPoints().empty());
}

// Both assignments use a matrix constructor on m, but the types in the second message, f32 to f16,
// are those of the assignment to h. The whole list is compared, so the order of the two messages
// counts as well as their text.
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

// A builtin that a polyfill should have replaced ends in the unreachable report. The expected text
// closes with a space because no detail follows the macro's own prefix.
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
