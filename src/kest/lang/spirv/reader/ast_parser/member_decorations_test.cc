// Tests of the decorations of buffer structure members: those WGSL has no use for give no
// attribute, the offset gives its own, and the ones WGSL cannot express are refused by name.

#include <string>

#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/reader_test_helper.h"

namespace kest::spirv::reader::ast_parser {
namespace {

/// A storage buffer S { mat2x2 m; float f; } with the decorations of the case on its members.
std::string Module(const std::string& member_decorations) {
    return R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
               OpName %S "S"
               OpMemberName %S 0 "m"
               OpMemberName %S 1 "f"
               OpName %s "s"
               OpDecorate %S Block
               OpMemberDecorate %S 0 Offset 0
               OpMemberDecorate %S 1 Offset 16
)" + member_decorations +
           R"(
               OpDecorate %s DescriptorSet 0
               OpDecorate %s Binding 0
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
      %float = OpTypeFloat 32
    %v2float = OpTypeVector %float 2
 %mat2v2float = OpTypeMatrix %v2float 2
          %S = OpTypeStruct %mat2v2float %float
        %ptr = OpTypePointer StorageBuffer %S
          %s = OpVariable %ptr StorageBuffer
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
               OpReturn
               OpFunctionEnd
)";
}

constexpr const char* kStruct = R"(struct S {
  /* @offset(0) */
  m : mat2x2f,
  /* @offset(16) */
  f : f32,
}
)";

TEST(SpirvReaderMemberDecorationsTest, Cases) {
    struct Case {
        const char* name;
        std::string decorations;
        /// What the WGSL starts with, or the error.
        std::string expected;
    };
    const std::string read_write =
        std::string(kStruct) + "\n@group(0) @binding(0) var<storage, read_write> s : S;\n";
    // A matrix of a block is laid out with its stride and its order, both of which must be
    // given.
    const std::string matrix = "OpMemberDecorate %S 0 MatrixStride 8\n";
    const std::string column_major = matrix + "OpMemberDecorate %S 0 ColMajor\n";
    const Case cases[] = {
        {"ColMajor", column_major, read_write},
        {"RelaxedPrecision", column_major + "OpMemberDecorate %S 1 RelaxedPrecision", read_write},
        {"NonReadable",
         column_major + "OpMemberDecorate %S 0 NonReadable\nOpMemberDecorate %S 1 NonReadable",
         read_write},
        // A structure of members that are all NonWritable is read only.
        {"NonWritable",
         column_major + "OpMemberDecorate %S 0 NonWritable\nOpMemberDecorate %S 1 NonWritable",
         std::string(kStruct) + "\n@group(0) @binding(0) var<storage, read> s : S;\n"},
        {"EveryOneOfThemTogether",
         column_major +
             "OpMemberDecorate %S 0 NonReadable\nOpMemberDecorate %S 0 NonWritable\n"
             "OpMemberDecorate %S 0 RelaxedPrecision\nOpMemberDecorate %S 1 RelaxedPrecision\n"
             "OpMemberDecorate %S 1 NonReadable\nOpMemberDecorate %S 1 NonWritable",
         std::string(kStruct) + "\n@group(0) @binding(0) var<storage, read> s : S;\n"},
        {"RowMajor", matrix + "OpMemberDecorate %S 0 RowMajor",
         "error: WGSL does not support row-major matrices: can't translate member 0 of %2 = "
         "OpTypeStruct %8 %6"},
        {"Coherent", column_major + "OpMemberDecorate %S 1 Coherent",
         "error: unhandled member decoration: 23 on member 1 of %2 = OpTypeStruct %8 %6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string wgsl = test::ReadAsm(Module(c.decorations));
        EXPECT_EQ(wgsl.substr(0, c.expected.size()), c.expected) << wgsl;
    }
}

}  // namespace
}  // namespace kest::spirv::reader::ast_parser
