// Tests of the reader's entry: whole modules in, WGSL or the exact error out.

#include "kest/lang/spirv/reader/reader.h"

#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/reader_test_helper.h"

namespace kest::spirv::reader {
namespace {

using test::Dedent;
using test::ReadAsm;

constexpr const char* kComputePreamble = R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
)";

TEST(SpirvReaderTest, EmptyComputeShader) {
    const std::string text = std::string(kComputePreamble) + R"(
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
               OpReturn
               OpFunctionEnd
)";
    EXPECT_EQ(ReadAsm(text), Dedent(R"(
        fn main_1() {
          return;
        }

        @compute @workgroup_size(1i, 1i, 1i)
        fn main() {
          main_1();
        }
    )"));
}

}  // namespace
}  // namespace kest::spirv::reader
