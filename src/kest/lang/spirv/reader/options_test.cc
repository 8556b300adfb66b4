// Tests of the reader's options and of where its entry stops: the directive that allows
// non-uniform derivatives is added only to a module that parsed, before the extensions are
// checked, and a module that parses but does not resolve gives the resolver's diagnostics.

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/reader.h"
#include "kest/lang/spirv/reader/reader_test_helper.h"
#include "kest/lang/wgsl/ast/module.h"

namespace kest::spirv::reader {
namespace {

/// A fragment shader that takes a derivative where control flow depends on its input.
constexpr const char* kNonUniformDerivative = R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint Fragment %main "main" %in %out
               OpExecutionMode %main OriginUpperLeft
               OpDecorate %in Location 0
               OpDecorate %out Location 0
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
      %float = OpTypeFloat 32
    %float_0 = OpConstant %float 0
       %bool = OpTypeBool
       %p_in = OpTypePointer Input %float
      %p_out = OpTypePointer Output %float
         %in = OpVariable %p_in Input
        %out = OpVariable %p_out Output
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
          %v = OpLoad %float %in
          %c = OpFOrdGreaterThan %bool %v %float_0
               OpSelectionMerge %merge None
               OpBranchConditional %c %then %merge
       %then = OpLabel
          %d = OpDPdx %float %v
               OpStore %out %d
               OpBranch %merge
      %merge = OpLabel
               OpReturn
               OpFunctionEnd
)";

/// A compute shader that reads and writes one storage image: the parser enables the read-write
/// storage texture extension for it.
constexpr const char* kReadWriteStorageImage = R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
               OpDecorate %img DescriptorSet 0
               OpDecorate %img Binding 0
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
      %float = OpTypeFloat 32
         %v4 = OpTypeVector %float 4
        %int = OpTypeInt 32 1
        %v2i = OpTypeVector %int 2
         %c0 = OpConstant %int 0
      %coord = OpConstantComposite %v2i %c0 %c0
         %im = OpTypeImage %float 2D 0 0 0 2 Rgba32f
      %imptr = OpTypePointer UniformConstant %im
        %img = OpVariable %imptr UniformConstant
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
          %i = OpLoad %im %img
          %t = OpImageRead %v4 %i %coord
               OpImageWrite %i %coord %t
               OpReturn
               OpFunctionEnd
)";

size_t DirectivesOf(const Program& program) {
    return program.AST() != nullptr ? program.AST()->diagnostic_directives.Length() : 0;
}

TEST(SpirvReaderOptionsTest, WhereTheEntryStops) {
    Options allow;
    allow.allow_non_uniform_derivatives = true;

    // Parsed but not resolved: the resolver's diagnostics, which the option turns off.
    const std::vector<uint32_t> derivative = test::Assemble(kNonUniformDerivative);
    ASSERT_TRUE(test::IsValid(derivative));
    const Program refused = Read(derivative);
    EXPECT_FALSE(refused.IsValid());
    EXPECT_EQ((*refused.Diagnostics().begin()).message,
              "'dpdx' must only be called from uniform control flow");
    const Program allowed = Read(derivative, allow);
    EXPECT_TRUE(allowed.IsValid()) << test::ToWgsl(allowed);
    EXPECT_EQ(DirectivesOf(allowed), 1u);

    // A forbidden extension: the directive is there already, the error is the extension's.
    const Program extension = Read(test::Assemble(kReadWriteStorageImage), allow);
    EXPECT_FALSE(extension.IsValid());
    EXPECT_EQ(test::ToWgsl(extension),
              "error: module requires brisalin_experimental_read_write_storage_texture, but "
              "'allow-brisalin-extensions' was not passed");
    EXPECT_EQ(DirectivesOf(extension), 1u);

    // A failed parse: the options are not looked at.
    const Program failed = Read(std::vector<uint32_t>{}, allow);
    EXPECT_FALSE(failed.IsValid());
    EXPECT_EQ(failed.Diagnostics().Count(), 1u);
    EXPECT_EQ(DirectivesOf(failed), 0u);
}

}  // namespace
}  // namespace kest::spirv::reader
