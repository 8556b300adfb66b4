// Tests of the strided-array lowering: buffer arrays whose stride is the natural one lose it,
// others become arrays of padded structures, and plain arrays beside them are left alone.

#include "kest/lang/spirv/reader/ast_lower/decompose_strided_array.h"

#include <string>

#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/reader_test_helper.h"

namespace kest::spirv::reader {
namespace {

/// A storage buffer Data { uint hist[4]; } whose array has the stride of the case, and a plain
/// int[16], named `tile`, in the storage class of the case, one element of which goes to the
/// buffer.
std::string Module(const char* stride, const char* storage_class, const char* tile = "tile") {
    const bool plain_in_function = std::string(storage_class) == "Function";
    return std::string(R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
               OpName %Data "Data"
               OpMemberName %Data 0 "hist"
               OpName %d "d"
               OpName %tile ")") +
           tile + R"("
               OpDecorate %hist_t ArrayStride )" +
           stride + R"(
               OpMemberDecorate %Data 0 Offset 0
               OpDecorate %Data Block
               OpDecorate %d DescriptorSet 0
               OpDecorate %d Binding 0
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
       %uint = OpTypeInt 32 0
        %int = OpTypeInt 32 1
     %uint_4 = OpConstant %uint 4
    %uint_16 = OpConstant %uint 16
      %int_1 = OpConstant %int 1
      %int_3 = OpConstant %int 3
      %int_0 = OpConstant %int 0
     %hist_t = OpTypeArray %uint %uint_4
       %Data = OpTypeStruct %hist_t
    %ptrdata = OpTypePointer StorageBuffer %Data
          %d = OpVariable %ptrdata StorageBuffer
    %ptruint = OpTypePointer StorageBuffer %uint
     %tile_t = OpTypeArray %int %uint_16
    %ptrtile = OpTypePointer )" +
           storage_class + R"( %tile_t
     %ptrint = OpTypePointer )" +
           storage_class + " %int\n" +
           (plain_in_function ? "" : std::string("%tile = OpVariable %ptrtile ") + storage_class) +
           R"(
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
)" + (plain_in_function ? "%tile = OpVariable %ptrtile Function\n" : "") +
           R"(
         %t3 = OpAccessChain %ptrint %tile %int_3
               OpStore %t3 %int_1
         %t0 = OpAccessChain %ptrint %tile %int_0
          %l = OpLoad %int %t0
          %u = OpBitcast %uint %l
         %h1 = OpAccessChain %ptruint %d %int_0 %int_1
               OpStore %h1 %u
               OpReturn
               OpFunctionEnd
)";
}

TEST(SpirvReaderDecomposeStridedArrayTest, PlainArraysBesideBufferArraysOfTheNaturalStride) {
    for (const char* storage_class : {"Function", "Private", "Workgroup"}) {
        SCOPED_TRACE(storage_class);
        const std::string wgsl = test::ReadAsm(Module("4", storage_class));
        EXPECT_NE(wgsl.find("alias Arr = array<u32, 4u>;"), std::string::npos) << wgsl;
        EXPECT_NE(wgsl.find("tile : array<i32, 16u>"), std::string::npos) << wgsl;
        EXPECT_EQ(wgsl.find("strided_arr"), std::string::npos) << wgsl;
        EXPECT_EQ(wgsl.find("@stride"), std::string::npos) << wgsl;
    }
}

TEST(SpirvReaderDecomposeStridedArrayTest, WrappersBesidePlainArraysAndTheirNames) {
    // A variable of the module already named "strided_arr": the wrapper takes the next name.
    const std::string wgsl = test::ReadAsm(Module("16", "Workgroup", "strided_arr"));
    EXPECT_NE(wgsl.find("struct strided_arr_1 {\n  @size(16)\n  el : u32,\n}"), std::string::npos)
        << wgsl;
    EXPECT_NE(wgsl.find("alias Arr = array<strided_arr_1, 4u>;"), std::string::npos) << wgsl;
    EXPECT_NE(wgsl.find("var<workgroup> strided_arr : array<i32, 16u>;"), std::string::npos)
        << wgsl;
    EXPECT_NE(wgsl.find("d.hist[1i].el = "), std::string::npos) << wgsl;
}

}  // namespace
}  // namespace kest::spirv::reader
