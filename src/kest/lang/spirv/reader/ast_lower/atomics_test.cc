// Tests of the atomics lowering: SPIR-V whose atomic instructions reach plain memory in, the WGSL
// with that memory made atomic out.

#include "kest/lang/spirv/reader/ast_lower/atomics.h"

#include <string>

#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/reader_test_helper.h"

namespace kest::spirv::reader {
namespace {

constexpr const char* kPreamble = R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
               OpName %Buf "Buf"
               OpMemberName %Buf 0 "plain"
               OpMemberName %Buf 1 "counter"
               OpMemberName %Buf 2 "data"
               OpName %buf "buf"
               OpName %other "other"
               OpName %w "w"
               OpDecorate %runtime ArrayStride 4
               OpMemberDecorate %Buf 0 Offset 0
               OpMemberDecorate %Buf 1 Offset 4
               OpMemberDecorate %Buf 2 Offset 8
               OpDecorate %Buf Block
               OpDecorate %buf DescriptorSet 0
               OpDecorate %buf Binding 0
               OpDecorate %other DescriptorSet 0
               OpDecorate %other Binding 1
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
       %uint = OpTypeInt 32 0
        %int = OpTypeInt 32 1
    %runtime = OpTypeRuntimeArray %uint
        %Buf = OpTypeStruct %uint %uint %runtime
     %ptrbuf = OpTypePointer StorageBuffer %Buf
        %buf = OpVariable %ptrbuf StorageBuffer
      %other = OpVariable %ptrbuf StorageBuffer
      %int_0 = OpConstant %int 0
      %int_1 = OpConstant %int 1
      %int_2 = OpConstant %int 2
     %uint_0 = OpConstant %uint 0
     %uint_1 = OpConstant %uint 1
     %uint_2 = OpConstant %uint 2
    %ptrsbuf = OpTypePointer StorageBuffer %uint
      %ptrwg = OpTypePointer Workgroup %uint
          %w = OpVariable %ptrwg Workgroup
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
)";

/// The module's buffers as they read when no atomic reaches them.
constexpr const char* kBufferDeclarations = R"(alias RTArr = array<u32>;

struct Buf {
  /* @offset(0i) */
  plain : u32,
  /* @offset(4i) */
  counter : u32,
  /* @offset(8i) */
  data : RTArr,
}

@group(0) @binding(0) var<storage, read_write> buf : Buf;

@group(0) @binding(1) var<storage, read_write> other : Buf;

)";

TEST(SpirvReaderAtomicsTest, Cases) {
    struct Case {
        const char* name;
        const char* body;
        std::string wgsl;
    };
    const Case cases[] = {
        {"WorkgroupVariableUsedPlainlyToo",
         "%a = OpAtomicIAdd %uint %w %uint_2 %uint_0 %uint_1\nOpStore %w %uint_2\n"
         "%l = OpLoad %uint %w\n%s = OpIAdd %uint %l %a\nOpStore %w %s\n",
         std::string(kBufferDeclarations) + R"(var<workgroup> w : atomic<u32>;

fn main_1() {
  let x_21 : u32 = atomicAdd(&(w), 1u);
  atomicStore(&(w), 2u);
  atomicStore(&(w), (atomicLoad(&(w)) + x_21));
  return;
}
)"},
        {"ForkedStructureMembers",
         "%c = OpAccessChain %ptrsbuf %buf %int_1\n"
         "%a = OpAtomicIAdd %uint %c %uint_2 %uint_0 %uint_1\n"
         "%d = OpAccessChain %ptrsbuf %buf %int_2 %uint_1\n"
         "%m = OpAtomicUMax %uint %d %uint_2 %uint_0 %a\n"
         "%p = OpAccessChain %ptrsbuf %buf %int_0\n%l = OpLoad %uint %p\n"
         "%o = OpAccessChain %ptrsbuf %other %int_1\n%lo = OpLoad %uint %o\n"
         "%s = OpIAdd %uint %l %lo\nOpStore %p %s\n",
         R"(alias RTArr = array<u32>;

struct Buf_atomic {
  /* @offset(0i) */
  plain : u32,
  /* @offset(4i) */
  counter : atomic<u32>,
  /* @offset(8i) */
  data : array<atomic<u32>>,
}

struct Buf {
  /* @offset(0i) */
  plain : u32,
  /* @offset(4i) */
  counter : u32,
  /* @offset(8i) */
  data : RTArr,
}

@group(0) @binding(0) var<storage, read_write> buf : Buf_atomic;

@group(0) @binding(1) var<storage, read_write> other : Buf;

var<workgroup> w : u32;

fn main_1() {
  let x_22 : u32 = atomicAdd(&(buf.counter), 1u);
  let x_24 : u32 = atomicMax(&(buf.data[1u]), x_22);
  buf.plain = (buf.plain + other.counter);
  return;
}
)"},
        {"TwoCompareExchanges",
         "%x = OpAtomicCompareExchange %uint %w %uint_2 %uint_0 %uint_0 %uint_1 %uint_2\n"
         "%y = OpAtomicCompareExchange %uint %w %uint_2 %uint_0 %uint_0 %x %uint_1\n",
         std::string(kBufferDeclarations) + R"(var<workgroup> w : atomic<u32>;

fn main_1() {
  let old_value = atomicCompareExchangeWeak(&(w), 2u, 1u).old_value;
  let x_21 : u32 = old_value;
  let old_value_1 = atomicCompareExchangeWeak(&(w), 1u, x_21).old_value;
  let x_22 : u32 = old_value_1;
  return;
}
)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string wgsl =
            test::ReadAsm(std::string(kPreamble) + c.body + "OpReturn\nOpFunctionEnd\n");
        // The compute entry point that calls main_1 is the same in every case.
        const size_t entry = wgsl.find("\n@compute");
        EXPECT_EQ(entry == std::string::npos ? wgsl : wgsl.substr(0, entry), c.wgsl);
    }
}

}  // namespace
}  // namespace kest::spirv::reader
