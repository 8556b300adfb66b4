// The builder's frame: the preamble, extensions, ids, and appending outside a function.

#include <string>

#include "gtest/gtest.h"
#include "kest/lang/spirv/writer/ast_printer/builder_test_helper.h"

namespace kest::spirv::writer {
namespace {

using BuilderFrameTest = BuilderTest;

TEST_F(BuilderFrameTest, EmptyProgramHasOnlyThePreamble) {
    Builder& b = MakeBuilder("");
    ASSERT_TRUE(b.Build());
    // The bound is one more than the highest id in use. Ids start at 1, so a module that has used
    // none has a bound of 1.
    EXPECT_EQ(b.Module().IdBound(), 1u);
    EXPECT_EQ(test::Disassemble(test::Words(b.Module())), test::Dedent(R"(
        OpCapability Shader
        OpMemoryModel Logical GLSL450
    )"));
}

// The expected text fixes the numbering as well as the instructions. The function type takes %1
// before its return type takes %2, yet OpTypeVoid is printed first, because a type must be
// declared before it is used.
TEST_F(BuilderFrameTest, SmallestComputeShader) {
    ExpectBuild(R"(
@compute @workgroup_size(1) fn main() {}
)",
                R"(
        OpCapability Shader
        OpMemoryModel Logical GLSL450
        OpEntryPoint GLCompute %3 "main"
        OpExecutionMode %3 LocalSize 1 1 1
        OpName %3 "main"
        %2 = OpTypeVoid
        %1 = OpTypeFunction %2
        %3 = OpFunction %2 None %1
        %4 = OpLabel
        OpReturn
        OpFunctionEnd
    )");
    // Word 3 of a SPIR-V header is the id bound. The shader uses ids 1 to 4, so the bound is 5.
    EXPECT_EQ(words[3], 5u) << "the bound";
}

// The program gets as far as the builder, which is what rejects the extension. The error is an
// ordinary diagnostic for the user and not an internal error.
TEST_F(BuilderFrameTest, UnsupportedExtensionIsAnErrorBeforeAnythingIsEmitted) {
    Builder& b = MakeBuilder(R"(
enable brisalin_experimental_pixel_local;
@compute @workgroup_size(1) fn main() {}
)");
    EXPECT_FALSE(b.Build());
    EXPECT_NE(b.Diagnostics().Str().find("error: SPIR-V backend does not support extension "
                                         "'brisalin_experimental_pixel_local'"),
              std::string::npos)
        << b.Diagnostics().Str();
    // Even the Shader capability, which the empty program gets, is absent, so the check has to run
    // before the preamble is written.
    EXPECT_TRUE(b.Module().Capabilities().empty());
    EXPECT_TRUE(b.Module().Functions().empty());
}

// Both textures need Sampled1D, which may be listed only once here. The types are shared too: the
// second variable takes %5 and reuses pointer type %2, while the first took %1 before its pointer,
// image and float types took %2 to %4.
TEST_F(BuilderFrameTest, OneCapabilityForTwoRequests) {
    ExpectBuild(R"(
@group(0) @binding(0) var t1 : texture_1d<f32>;
@group(0) @binding(1) var t2 : texture_1d<f32>;
@compute @workgroup_size(1) fn main() {}
)",
                R"(
        OpCapability Shader
        OpCapability Sampled1D
        OpMemoryModel Logical GLSL450
        OpEntryPoint GLCompute %8 "main"
        OpExecutionMode %8 LocalSize 1 1 1
        OpName %1 "t1"
        OpName %5 "t2"
        OpName %8 "main"
        OpDecorate %1 DescriptorSet 0
        OpDecorate %1 Binding 0
        OpDecorate %5 DescriptorSet 0
        OpDecorate %5 Binding 1
        %4 = OpTypeFloat 32
        %3 = OpTypeImage %4 1D 0 0 0 1 Unknown
        %2 = OpTypePointer UniformConstant %3
        %1 = OpVariable %2 UniformConstant
        %5 = OpVariable %2 UniformConstant
        %7 = OpTypeVoid
        %6 = OpTypeFunction %7
        %8 = OpFunction %7 None %6
        %9 = OpLabel
        OpReturn
        OpFunctionEnd
    )");
}

// The text is compared as a whole, so the order of the four capabilities after Shader is part of
// the test. The private variable has no initialiser in the source and is given an OpConstantNull
// of its type.
TEST_F(BuilderFrameTest, F16DeclaresItsCapabilitiesInOrder) {
    ExpectBuild(R"(
enable f16;
var<private> h : f16;
@compute @workgroup_size(1) fn main() {}
)",
                R"(
        OpCapability Shader
        OpCapability Float16
        OpCapability UniformAndStorageBuffer16BitAccess
        OpCapability StorageBuffer16BitAccess
        OpCapability StorageInputOutput16
        OpMemoryModel Logical GLSL450
        OpEntryPoint GLCompute %7 "main"
        OpExecutionMode %7 LocalSize 1 1 1
        OpName %1 "h"
        OpName %7 "main"
        %3 = OpTypeFloat 16
        %2 = OpTypePointer Private %3
        %4 = OpConstantNull %3
        %1 = OpVariable %2 Private %4
        %6 = OpTypeVoid
        %5 = OpTypeFunction %6
        %7 = OpFunction %6 None %5
        %8 = OpLabel
        OpReturn
        OpFunctionEnd
    )");
}

// The option must add two things together: the extension in the preamble and an execution mode on
// the entry point, placed after LocalSize. Everything else is the same as for the smallest compute
// shader, including the ids.
TEST_F(BuilderFrameTest, SubgroupUniformControlFlow) {
    const std::string text = Build(R"(
@compute @workgroup_size(1) fn main() {}
)",
                                   /* zero_initialize_workgroup_memory */ false,
                                   /* require_subgroup_uniform_control_flow */ true);
    EXPECT_EQ(text, test::Dedent(R"(
        OpCapability Shader
        OpExtension "SPV_KHR_subgroup_uniform_control_flow"
        OpMemoryModel Logical GLSL450
        OpEntryPoint GLCompute %3 "main"
        OpExecutionMode %3 LocalSize 1 1 1
        OpExecutionMode %3 SubgroupUniformControlFlowKHR
        OpName %3 "main"
        %2 = OpTypeVoid
        %1 = OpTypeFunction %2
        %3 = OpFunction %2 None %1
        %4 = OpLabel
        OpReturn
        OpFunctionEnd
    )"));
}

TEST_F(BuilderFrameTest, AppendingOutsideAFunctionFails) {
    Builder& b = MakeBuilder("");
    EXPECT_FALSE(b.push_function_instruction(OpReturn, {}));
    EXPECT_FALSE(b.GenerateLabel(b.NextId()));
    EXPECT_FALSE(b.InsideBasicBlock());
    // Three calls were made but only two report: asking whether the builder is inside a basic
    // block is a plain query that answers false. The messages name the opcodes by number, 253 for
    // OpReturn and 248 for OpLabel.
    ASSERT_EQ(ice.Messages().size(), 2u);
    EXPECT_EQ(ice.Messages()[0],
              "Internal error: trying to add SPIR-V instruction 253 outside a function");
    EXPECT_EQ(ice.Messages()[1],
              "Internal error: trying to add SPIR-V instruction 248 outside a function");
    // An internal error also carries the place that raised it. Here that is the file of the append
    // function, not the caller.
    EXPECT_NE(ice.Errors()[0].find("src/kest/lang/spirv/writer/ast_printer/builder.cc"),
              std::string::npos)
        << ice.Errors()[0];
    // The errors were provoked on purpose, so they are cleared once they have been checked.
    ice.Reset();
    EXPECT_TRUE(b.Module().Functions().empty());
}

// The texture variable is used by main, but generation fails at its declaration. The single
// message shows that the failure is passed up without being reported again, and the empty lists
// show that main was not started.
TEST_F(BuilderFrameTest, AFailingGlobalStopsTheBuildBeforeAnyFunction) {
    Builder& b = MakeBuilder(R"(
@group(0) @binding(0) var t : texture_external;
@compute @workgroup_size(1) fn main() { _ = textureDimensions(t); }
)");
    EXPECT_FALSE(b.Build());
    EXPECT_EQ(ice.Messages(),
              std::vector<std::string>{"Multiplanar external texture transform was not run."});
    ice.Reset();
    EXPECT_TRUE(b.Module().Functions().empty());
    EXPECT_TRUE(b.Module().EntryPoints().empty());
}

TEST_F(BuilderFrameTest, VariablesAreLookedUpByTheirSemanticNode) {
    Builder& b = MakeBuilder(R"(
var<private> v : i32;
@compute @workgroup_size(1) fn main() { v = 1; }
)");
    ASSERT_TRUE(b.Build());
    // The lookup fails softly: it reports an internal error and returns 0, the id that stands for
    // failure. With no variable to name, the message ends after the colon.
    EXPECT_EQ(b.LookupVariableId(nullptr), 0u);
    EXPECT_EQ(ice.Messages(), std::vector<std::string>{"unable to find ID for variable: "});
    ice.Reset();
}

}  // namespace
}  // namespace kest::spirv::writer
