// Pipeline interfaces that no entry point can have: a few words of array type ask for millions
// of values, which are refused before the reader makes a parameter or member for any of them.

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/reader.h"
#include "kest/lang/spirv/reader/reader_test_helper.h"

namespace kest::spirv::reader {
namespace {

struct Case {
    const char* name;
    /// The stage's entry point and execution mode, for an entry point named "main" with the
    /// interface variable %v.
    const char* entry_point;
    /// The types and the variable %v.
    const char* declarations;
    /// The error, or empty when the module reads.
    const char* error;
};

std::string Module(const Case& c) {
    return std::string(R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
)") + c.entry_point +
           R"(
               OpDecorate %v Location 0
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
      %float = OpTypeFloat 32
    %v4float = OpTypeVector %float 4
       %uint = OpTypeInt 32 0
)" + c.declarations +
           R"(
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
               OpReturn
               OpFunctionEnd
)";
}

constexpr const char* kVertex = R"(OpEntryPoint Vertex %main "main" %v)";
constexpr const char* kFragment =
    "OpEntryPoint Fragment %main \"main\" %v\nOpExecutionMode %main OriginUpperLeft";

TEST(SpirvReaderInterfaceSizeTest, Cases) {
    const Case cases[] = {
        // 244 bytes of SPIR-V: 16,777,218 vertex outputs.
        {"SixteenMillionVertexOutputs", kVertex, R"(
                  %n = OpConstant %uint 16777218
                %arr = OpTypeArray %v4float %n
                %ptr = OpTypePointer Output %arr
                  %v = OpVariable %ptr Output)",
         "error: the pipeline outputs of entry point 'main' make more than 256 values, more than "
         "any WebGPU shader stage accepts"},
        // 2^32 values, whose count does not fit in 32 bits.
        {"NestedFragmentInputArrays", kFragment, R"(
                  %n = OpConstant %uint 65536
              %inner = OpTypeArray %v4float %n
              %outer = OpTypeArray %inner %n
                %ptr = OpTypePointer Input %outer
                  %v = OpVariable %ptr Input)",
         "error: the pipeline inputs of entry point 'main' make more than 256 values, more than "
         "any WebGPU shader stage accepts"},
        // 268 bytes of SPIR-V: 2^32 empty structures, which would count nothing against the
        // bound and flatten one element at a time. The structure is refused as a type, before
        // the entry point is looked at.
        {"EmptyStructures", kVertex, R"(
                  %n = OpConstant %uint 65536
                 %20 = OpTypeStruct
              %inner = OpTypeArray %20 %n
              %outer = OpTypeArray %inner %n
                %ptr = OpTypePointer Output %outer
                  %v = OpVariable %ptr Output)",
         "error: WGSL does not support empty structures. can't convert type: %20 = "
         "OpTypeStruct"},
        // Every column of a matrix is a value: 64 matrices and a vector make 257.
        {"MatricesInAStructure", kVertex, R"(
                %mat = OpTypeMatrix %v4float 4
                 %64 = OpConstant %uint 64
               %mats = OpTypeArray %mat %64
                  %S = OpTypeStruct %mats %v4float
                %ptr = OpTypePointer Output %S
                  %v = OpVariable %ptr Output)",
         "error: the pipeline outputs of entry point 'main' make more than 256 values, more than "
         "any WebGPU shader stage accepts"},
        // 256 values are as many as the reader takes: 255 locations and the position.
        {"TheMostValues",
         "OpEntryPoint Vertex %main \"main\" %v %position\n"
         "OpDecorate %position BuiltIn Position",
         R"(
                  %n = OpConstant %uint 255
                %arr = OpTypeArray %v4float %n
                %ptr = OpTypePointer Output %arr
                  %v = OpVariable %ptr Output
             %v4_ptr = OpTypePointer Output %v4float
           %position = OpVariable %v4_ptr Output)",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string assembly_error;
        const std::vector<uint32_t> words = test::Assemble(Module(c), &assembly_error);
        ASSERT_FALSE(words.empty()) << assembly_error;
        Program program = Read(words);
        if (c.error[0] == '\0') {
            EXPECT_TRUE(program.IsValid()) << program.Diagnostics().Str();
        } else {
            EXPECT_EQ(program.Diagnostics().Str(), c.error);
        }
    }
}

}  // namespace
}  // namespace kest::spirv::reader
