// Tests of the atomics lowering: SPIR-V whose atomic instructions reach plain memory in, the WGSL
// with that memory made atomic out.

#include "kest/lang/spirv/reader/ast_lower/atomics.h"

#include <string>

#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/reader_test_helper.h"

namespace kest::spirv::reader {
namespace {

// Assembles SPIR-V text, reads it into WGSL and compares the result with the expected text. This
// preamble gives the table-driven cases two buffers of one structure type and a workgroup
// variable, so that a case can make one buffer atomic and check that the other keeps the original
// structure. It ends inside main, after the entry label; each case adds instructions, and the test
// closes the function. It defines 20 ids, so a case's first unnamed id prints as x_21, and a new
// id here would shift the names in the expected text.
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
  /* @offset(0) */
  plain : u32,
  /* @offset(4) */
  counter : u32,
  /* @offset(8) */
  data : RTArr,
}

@group(0) @binding(0) var<storage, read_write> buf : Buf;

@group(0) @binding(1) var<storage, read_write> other : Buf;

)";

// Each case covers a different way for atomic and plain uses to meet: on one variable, on members
// of one structure, on a counter with a plain array beside it, and on exchanges whose result needs
// a statement of its own. The whole text before the entry point is compared, so a declaration that
// changes without need fails a case as surely as a wrong call.
TEST(SpirvReaderAtomicsTest, Cases) {
    struct Case {
        const char* name;
        const char* body;
        std::string wgsl;
    };
    // In the first case one atomicAdd on w turns both stores and the load into atomic calls. In
    // the second, atomics reach members 1 and 2 of buf, so Buf_atomic leaves plain as u32, and
    // other.counter is still read plainly because other keeps Buf. In the last, the SPIR-V gives
    // the new value 1 before the comparator 2, while the WGSL call has 2u before 1u, and the
    // second exchange needs the name old_value_1.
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
  /* @offset(0) */
  plain : u32,
  /* @offset(4) */
  counter : atomic<u32>,
  /* @offset(8) */
  data : array<atomic<u32>>,
}

struct Buf {
  /* @offset(0) */
  plain : u32,
  /* @offset(4) */
  counter : u32,
  /* @offset(8) */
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
        // The append buffer: the counter is atomic, the array beside it stays plain.
        {"PlainArrayBesideAnAtomicCounter",
         "%c = OpAccessChain %ptrsbuf %buf %int_1\n"
         "%slot = OpAtomicIAdd %uint %c %uint_2 %uint_0 %uint_1\n"
         "%e = OpAccessChain %ptrsbuf %buf %int_2 %slot\n%l = OpLoad %uint %e\n"
         "%s = OpIAdd %uint %l %uint_2\nOpStore %e %s\n",
         R"(alias RTArr = array<u32>;

struct Buf_atomic {
  /* @offset(0) */
  plain : u32,
  /* @offset(4) */
  counter : atomic<u32>,
  /* @offset(8) */
  data : RTArr,
}

struct Buf {
  /* @offset(0) */
  plain : u32,
  /* @offset(4) */
  counter : u32,
  /* @offset(8) */
  data : RTArr,
}

@group(0) @binding(0) var<storage, read_write> buf : Buf_atomic;

@group(0) @binding(1) var<storage, read_write> other : Buf;

var<workgroup> w : u32;

fn main_1() {
  let x_22 : u32 = atomicAdd(&(buf.counter), 1u);
  buf.data[x_22] = (buf.data[x_22] + 2u);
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
        // The preamble leaves main open, so the return and the function end are added here and a
        // case's body must not contain them.
        const std::string wgsl =
            test::ReadAsm(std::string(kPreamble) + c.body + "OpReturn\nOpFunctionEnd\n");
        // The compute entry point that calls main_1 is the same in every case.
        const size_t entry = wgsl.find("\n@compute");
        // The match begins at the newline of the blank line before the entry point, so the kept
        // text ends with main_1's closing brace and its newline, as the expected strings do. If
        // there is no entry point, the whole output is compared and shows up in the failure.
        EXPECT_EQ(entry == std::string::npos ? wgsl : wgsl.substr(0, entry), c.wgsl);
    }
}

// Atomic members of a structure held in a member and of structures held in an array, beside
// plain members of the same structures: only memory an atomic instruction reaches is atomic,
// and its plain loads and stores become atomicLoad and atomicStore.
TEST(SpirvReaderAtomicsTest, NestedStructuresAndArraysOfStructures) {
    // Inner takes 12 bytes, 4 for hits and 8 for the two elements of last, hence the stride of 12
    // for cells; in Outer, inner covers bytes 4 to 15 and cells starts at 16. The atomics reach
    // inner.hits and cells[1].hits, which makes member 0 of Inner and members 1 and 2 of Outer
    // atomic. Plain accesses then touch hits, last and plain, so each has to be judged by its
    // whole path and not by its variable alone.
    const std::string wgsl = test::ReadAsm(R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
               OpName %Inner "Inner"
               OpMemberName %Inner 0 "hits"
               OpMemberName %Inner 1 "last"
               OpName %Outer "Outer"
               OpMemberName %Outer 0 "plain"
               OpMemberName %Outer 1 "inner"
               OpMemberName %Outer 2 "cells"
               OpName %o "o"
               OpDecorate %last_t ArrayStride 4
               OpDecorate %cells_t ArrayStride 12
               OpMemberDecorate %Inner 0 Offset 0
               OpMemberDecorate %Inner 1 Offset 4
               OpMemberDecorate %Outer 0 Offset 0
               OpMemberDecorate %Outer 1 Offset 4
               OpMemberDecorate %Outer 2 Offset 16
               OpDecorate %Outer Block
               OpDecorate %o DescriptorSet 0
               OpDecorate %o Binding 0
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
       %uint = OpTypeInt 32 0
        %int = OpTypeInt 32 1
      %int_0 = OpConstant %int 0
      %int_1 = OpConstant %int 1
      %int_2 = OpConstant %int 2
     %uint_0 = OpConstant %uint 0
     %uint_1 = OpConstant %uint 1
     %uint_2 = OpConstant %uint 2
     %uint_3 = OpConstant %uint 3
     %last_t = OpTypeArray %uint %uint_2
      %Inner = OpTypeStruct %uint %last_t
    %cells_t = OpTypeArray %Inner %uint_2
      %Outer = OpTypeStruct %uint %Inner %cells_t
   %ptrouter = OpTypePointer StorageBuffer %Outer
          %o = OpVariable %ptrouter StorageBuffer
    %ptruint = OpTypePointer StorageBuffer %uint
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
         %ih = OpAccessChain %ptruint %o %int_1 %int_0
          %a = OpAtomicIAdd %uint %ih %uint_2 %uint_0 %uint_1
        %il0 = OpAccessChain %ptruint %o %int_1 %int_1 %int_0
        %il1 = OpAccessChain %ptruint %o %int_1 %int_1 %int_1
         %l0 = OpLoad %uint %il0
               OpStore %il1 %l0
         %ch = OpAccessChain %ptruint %o %int_2 %int_1 %int_0
          %b = OpAtomicIAdd %uint %ch %uint_2 %uint_0 %a
        %c0h = OpAccessChain %ptruint %o %int_2 %int_0 %int_0
               OpStore %c0h %uint_3
        %c0l = OpAccessChain %ptruint %o %int_2 %int_0 %int_1 %int_1
         %l1 = OpLoad %uint %c0l
         %l2 = OpLoad %uint %ih
         %s1 = OpIAdd %uint %l1 %l2
          %p = OpAccessChain %ptruint %o %int_0
               OpStore %p %s1
               OpReturn
               OpFunctionEnd
)");
    const size_t body = wgsl.find("fn main_1() {");
    // Stops the test here, because the substr call below would throw if given npos as its start.
    ASSERT_NE(body, std::string::npos) << wgsl;
    // One fork of Inner serves both the member and the array elements. The untouched last is
    // cloned, so it keeps its alias Arr.
    EXPECT_NE(wgsl.find(R"(struct Inner_atomic {
  /* @offset(0) */
  hits : atomic<u32>,
  /* @offset(4) */
  last : Arr,
})"),
              std::string::npos)
        << wgsl;
    // Here cells loses its alias, because its type is rebuilt around Inner_atomic with the count
    // of 2 kept. The offset comments show that the layout has not moved.
    EXPECT_NE(wgsl.find(R"(struct Outer_atomic {
  /* @offset(0) */
  plain : u32,
  /* @offset(4) */
  inner : Inner_atomic,
  /* @offset(16) */
  cells : array<Inner_atomic, 2u>,
})"),
              std::string::npos)
        << wgsl;
    // The 3 added to the position takes in the newline, the brace and the final newline. The store
    // to cells[0].hits becomes atomicStore although the atomic instruction used cells[1], since
    // all elements share one type. The accesses to last stay plain even under atomic members: they
    // pass through member 1 of Inner, which is not in its set. The last assignment mixes both
    // kinds, with a plain read of last beside an atomicLoad of inner.hits.
    EXPECT_EQ(wgsl.substr(body, wgsl.find("\n}\n", body) + 3 - body), R"(fn main_1() {
  let x_22 : u32 = atomicAdd(&(o.inner.hits), 1u);
  o.inner.last[1i] = o.inner.last[0i];
  let x_27 : u32 = atomicAdd(&(o.cells[1i].hits), x_22);
  atomicStore(&(o.cells[0i].hits), 3u);
  o.plain = (o.cells[0i].last[1i] + atomicLoad(&(o.inner.hits)));
  return;
}
)");
}

}  // namespace
}  // namespace kest::spirv::reader
