// The builder's atomic and barrier builtins: scopes, semantics and the compare-exchange result.

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/writer/ast_printer/builder_test_helper.h"

namespace kest::spirv::writer {
namespace {

using BuilderAtomicTest = BuilderTest;

// Builds small WGSL compute shaders and compares the SPIR-V they produce, so the expected text
// fixes id numbers, operand order and constant reuse. Here workgroup memory gives scope 2 (%13)
// and semantics 0 (%14) in each atomic, and the i32 operands of atomicMax select OpAtomicSMax. The
// i32 constant 2 (%22) stays apart from the u32 scope 2 because their types differ. The
// compare-exchange lists the new value %22 before the comparator %16, the reverse of the WGSL
// call, and its result structure is assembled from the old value and an equality test.
TEST_F(BuilderAtomicTest, WorkgroupAtomics) {
    ExpectBuild(R"(
var<workgroup> wa : atomic<i32>;
var<private> r : i32;
@compute @workgroup_size(1) fn main() {
  r = atomicAdd(&wa, 1);
  r = atomicMax(&wa, r);
  atomicStore(&wa, 2);
  r = atomicLoad(&wa);
  let x = atomicCompareExchangeWeak(&wa, 1, 2);
  r = x.old_value;
}
)",
                R"(
        OpCapability Shader
        OpMemoryModel Logical GLSL450
        OpEntryPoint GLCompute %9 "main"
        OpExecutionMode %9 LocalSize 1 1 1
        OpName %1 "wa"
        OpName %4 "r"
        OpName %9 "main"
        OpName %26 "__atomic_compare_exchange_result_i32"
        OpMemberName %26 0 "old_value"
        OpMemberName %26 1 "exchanged"
        OpMemberDecorate %26 0 Offset 0
        OpMemberDecorate %26 1 Offset 4
        %3 = OpTypeInt 32 1
        %2 = OpTypePointer Workgroup %3
        %1 = OpVariable %2 Workgroup
        %5 = OpTypePointer Private %3
        %6 = OpConstantNull %3
        %4 = OpVariable %5 Private %6
        %8 = OpTypeVoid
        %7 = OpTypeFunction %8
        %12 = OpTypeInt 32 0
        %13 = OpConstant %12 2
        %14 = OpConstant %12 0
        %16 = OpConstant %3 1
        %22 = OpConstant %3 2
        %27 = OpTypeBool
        %26 = OpTypeStruct %3 %27
        %9 = OpFunction %8 None %7
        %10 = OpLabel
        %11 = OpAtomicIAdd %3 %1 %13 %14 %16
        OpStore %4 %11
        %19 = OpLoad %3 %4
        %17 = OpAtomicSMax %3 %1 %13 %14 %19
        OpStore %4 %17
        OpAtomicStore %1 %13 %14 %22
        %23 = OpAtomicLoad %3 %1 %13 %14
        OpStore %4 %23
        %29 = OpAtomicCompareExchange %3 %1 %13 %14 %14 %22 %16
        %30 = OpIEqual %27 %29 %16
        %25 = OpCompositeConstruct %26 %29 %30
        %31 = OpCompositeExtract %3 %25 0
        OpStore %4 %31
        OpReturn
        OpFunctionEnd
    )");
}

// Storage memory widens the scope from workgroup to device. Because the member is u32, atomicMin
// must come out as OpAtomicUMin, while subtraction has one opcode for both signs.
TEST_F(BuilderAtomicTest, StorageAtomicsUseTheDeviceScope) {
    Builder& b = MakeBuilder(R"(
struct S { a : atomic<u32> }
@group(0) @binding(0) var<storage, read_write> s : S;
@compute @workgroup_size(1) fn main() {
  _ = atomicSub(&s.a, 1u);
  _ = atomicMin(&s.a, 1u);
}
)");
    // The module is only read after a successful build, so a failure has to end the test here.
    ASSERT_TRUE(b.Build());
    // Not validated: the buffer structure has no Block without the block-layout rewrite. The
    // scope is u32 1, the semantics u32 0, and the value 1u is the scope's constant again.
    const std::string text = test::Disassemble(test::Words(b.Module()));
    // The operands after the pointer are scope, semantics and value, so %10 appears twice: once as
    // the device scope and once as 1u.
    EXPECT_TRUE(HasInstruction(text, "= OpAtomicISub %4 % %10 %11 %10")) << text;
    EXPECT_TRUE(HasInstruction(text, "= OpAtomicUMin %4 % %10 %11 %10")) << text;
    EXPECT_TRUE(HasInstruction(text, "%10 = OpConstant %4 1")) << text;
    EXPECT_TRUE(HasInstruction(text, "%11 = OpConstant %4 0")) << text;
}

// The semantics combine acquire-release (8) with one memory class: 8 + 256 = 264 for workgroup, 8
// + 64 = 72 for storage and 8 + 2048 = 2056 for textures. Both scopes are the workgroup constant
// %7, and the repeated workgroupBarrier reuses %8 but still emits its own instruction.
TEST_F(BuilderAtomicTest, Barriers) {
    ExpectBuild(R"(
enable brisalin_experimental_read_write_storage_texture;
@compute @workgroup_size(1) fn main() {
  workgroupBarrier();
  storageBarrier();
  textureBarrier();
  workgroupBarrier();
}
)",
                R"(
        OpCapability Shader
        OpMemoryModel Logical GLSL450
        OpEntryPoint GLCompute %3 "main"
        OpExecutionMode %3 LocalSize 1 1 1
        OpName %3 "main"
        %2 = OpTypeVoid
        %1 = OpTypeFunction %2
        %6 = OpTypeInt 32 0
        %7 = OpConstant %6 2
        %8 = OpConstant %6 264
        %10 = OpConstant %6 72
        %12 = OpConstant %6 2056
        %3 = OpFunction %2 None %1
        %4 = OpLabel
        OpControlBarrier %7 %7 %8
        OpControlBarrier %7 %7 %10
        OpControlBarrier %7 %7 %12
        OpControlBarrier %7 %7 %8
        OpReturn
        OpFunctionEnd
    )");
}

}  // namespace
}  // namespace kest::spirv::writer
