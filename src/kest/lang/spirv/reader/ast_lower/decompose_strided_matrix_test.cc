// Tests of the strided-matrix lowering: buffer matrices of a column stride of their own become
// arrays of columns, converted by one pair of functions per matrix type and stride, and matrices
// of the natural stride or outside buffers are left alone.

#include "kest/lang/spirv/reader/ast_lower/decompose_strided_matrix.h"

#include <string>

#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/reader_test_helper.h"

namespace kest::spirv::reader {
namespace {

using test::Holds;

/// A storage buffer B { mat2 a; mat2 b; mat2 c; mat3 d; } whose column strides are 16, 16, 32
/// and 16 bytes, a private mat2 `p`, `declarations` and a body that uses them.
std::string Module(const std::string& names,
                   const std::string& declarations,
                   const std::string& body) {
    return R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
               OpName %B "B"
               OpMemberName %B 0 "a"
               OpMemberName %B 1 "b"
               OpMemberName %B 2 "c"
               OpMemberName %B 3 "d"
               OpName %buf "buf"
               OpName %p "p"
)" + names +
           R"(
               OpDecorate %B Block
               OpMemberDecorate %B 0 Offset 0
               OpMemberDecorate %B 0 ColMajor
               OpMemberDecorate %B 0 MatrixStride 16
               OpMemberDecorate %B 1 Offset 32
               OpMemberDecorate %B 1 ColMajor
               OpMemberDecorate %B 1 MatrixStride 16
               OpMemberDecorate %B 2 Offset 64
               OpMemberDecorate %B 2 ColMajor
               OpMemberDecorate %B 2 MatrixStride 32
               OpMemberDecorate %B 3 Offset 128
               OpMemberDecorate %B 3 ColMajor
               OpMemberDecorate %B 3 MatrixStride 16
               OpDecorate %buf DescriptorSet 0
               OpDecorate %buf Binding 0
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
      %float = OpTypeFloat 32
        %int = OpTypeInt 32 1
      %int_0 = OpConstant %int 0
      %int_1 = OpConstant %int 1
      %int_2 = OpConstant %int 2
      %int_3 = OpConstant %int 3
         %v2 = OpTypeVector %float 2
         %v3 = OpTypeVector %float 3
       %mat2 = OpTypeMatrix %v2 2
       %mat3 = OpTypeMatrix %v3 3
          %B = OpTypeStruct %mat2 %mat2 %mat2 %mat3
      %p_buf = OpTypePointer StorageBuffer %B
     %p_mat2 = OpTypePointer StorageBuffer %mat2
     %p_mat3 = OpTypePointer StorageBuffer %mat3
       %p_v2 = OpTypePointer StorageBuffer %v2
    %p_privm = OpTypePointer Private %mat2
        %buf = OpVariable %p_buf StorageBuffer
          %p = OpVariable %p_privm Private
)" + declarations +
           R"(
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
)" + body + R"(
               OpReturn
               OpFunctionEnd
)";
}

TEST(SpirvReaderDecomposeStridedMatrixTest, ConversionFunctions) {
    // Read whole, a and b share one conversion; c, of another stride, has its own; a matrix of
    // the natural stride and a private one need none.
    const std::string reads = R"(
         %pa = OpAccessChain %p_mat2 %buf %int_0
         %pb = OpAccessChain %p_mat2 %buf %int_1
         %pc = OpAccessChain %p_mat2 %buf %int_2
         %pd = OpAccessChain %p_mat3 %buf %int_3
         %ma = OpLoad %mat2 %pa
         %mb = OpLoad %mat2 %pb
         %mc = OpLoad %mat2 %pc
         %md = OpLoad %mat3 %pd
               OpStore %pd %md
        %sum = OpMatrixTimesMatrix %mat2 %ma %mb
       %sum2 = OpMatrixTimesMatrix %mat2 %sum %mc
               OpStore %p %sum2
)";
    const std::string read_wgsl = test::ReadAsm(Module("", "", reads));
    EXPECT_TRUE(Holds(read_wgsl, R"(struct B {
  /* @offset(0) */
  a : array<strided_arr, 2u>,
  /* @offset(32) */
  b : array<strided_arr, 2u>,
  /* @offset(64) */
  c : array<strided_arr_1, 2u>,
  /* @offset(128) */
  d : mat3x3f,
})"));
    EXPECT_TRUE(Holds(read_wgsl, "var<private> p : mat2x2f;"));
    EXPECT_TRUE(Holds(read_wgsl,
                      "fn arr_to_mat2x2_stride_16(arr : array<strided_arr, 2u>) -> "
                      "mat2x2<f32> {\n  return mat2x2<f32>(arr[0u].el, arr[1u].el);"));
    EXPECT_TRUE(Holds(read_wgsl, "fn arr_to_mat2x2_stride_32(arr : array<strided_arr_1, 2u>)"));
    EXPECT_TRUE(Holds(read_wgsl, "arr_to_mat2x2_stride_16(buf.a)"));
    EXPECT_TRUE(Holds(read_wgsl, "arr_to_mat2x2_stride_16(buf.b)"));
    EXPECT_TRUE(Holds(read_wgsl, "arr_to_mat2x2_stride_32(buf.c)"));
    EXPECT_TRUE(Holds(read_wgsl, "buf.d = buf.d;"));
    EXPECT_FALSE(Holds(read_wgsl, "_to_arr"));

    // Written whole, the other way only; a column goes to its element, with no conversion. A
    // name the module has already is not taken.
    const std::string writes = R"(
         %pa = OpAccessChain %p_mat2 %buf %int_0
         %pc = OpAccessChain %p_mat2 %buf %int_2
       %pcol = OpAccessChain %p_v2 %buf %int_1 %int_1
          %m = OpLoad %mat2 %p
               OpStore %pa %m
               OpStore %pc %m
        %col = OpCompositeExtract %v2 %m 0
               OpStore %pcol %col
)";
    const std::string write_wgsl =
        test::ReadAsm(Module("OpName %taken \"mat2x2_stride_16_to_arr\"",
                             "%taken = OpVariable %p_privm Private", writes));
    EXPECT_TRUE(Holds(write_wgsl,
                      "fn mat2x2_stride_16_to_arr_1(m : mat2x2<f32>) -> "
                      "array<strided_arr, 2u> {\n  return array<strided_arr, "
                      "2u>(strided_arr(m[0u]), strided_arr(m[1u]));"))
        << write_wgsl;
    EXPECT_TRUE(Holds(write_wgsl, "buf.a = mat2x2_stride_16_to_arr_1(p);"));
    EXPECT_TRUE(Holds(write_wgsl, "buf.c = mat2x2_stride_32_to_arr(x_"));
    EXPECT_TRUE(Holds(write_wgsl, "buf.b[1i].el = "));
    EXPECT_FALSE(Holds(write_wgsl, "arr_to_mat"));
}

}  // namespace
}  // namespace kest::spirv::reader
