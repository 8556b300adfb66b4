// The builder's module-scope variables: storage classes, initializers and decorations.

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/writer/ast_printer/builder_test_helper.h"

namespace kest::spirv::writer {
namespace {

using BuilderGlobalVariableTest = BuilderTest;

// Without an initializer, a gets an OpConstantNull of its type; b takes the constant 1 instead.
// Both share the pointer type %2, since storage class and element type agree. The module-scope
// const c leaves no trace: there is no name or constant for it, and the ids run on from %6 to %7.
TEST_F(BuilderGlobalVariableTest, PrivateVariablesStartAsNullOrTheirInitializer) {
    ExpectBuild(R"(
var<private> a : i32;
var<private> b : i32 = 1;
const c = 2;
@compute @workgroup_size(1) fn main() {}
)",
                R"(
        OpCapability Shader
        OpMemoryModel Logical GLSL450
        OpEntryPoint GLCompute %9 "main"
        OpExecutionMode %9 LocalSize 1 1 1
        OpName %1 "a"
        OpName %6 "b"
        OpName %9 "main"
        %3 = OpTypeInt 32 1
        %2 = OpTypePointer Private %3
        %4 = OpConstantNull %3
        %1 = OpVariable %2 Private %4
        %5 = OpConstant %3 1
        %6 = OpVariable %2 Private %5
        %8 = OpTypeVoid
        %7 = OpTypeFunction %8
        %9 = OpFunction %8 None %7
        %10 = OpLabel
        OpReturn
        OpFunctionEnd
    )");
}

// Without the flag, OpVariable stops after its storage class, so the memory starts out undefined.
// The array length is an id rather than a literal, hence the u32 constant %5 that has to precede
// the array type. ArrayStride is 4, the size of one u32.
TEST_F(BuilderGlobalVariableTest, WorkgroupVariablesHaveNoInitializer) {
    ExpectBuild(R"(
var<workgroup> w : array<u32, 64>;
@compute @workgroup_size(1) fn main() {}
)",
                R"(
        OpCapability Shader
        OpMemoryModel Logical GLSL450
        OpEntryPoint GLCompute %8 "main"
        OpExecutionMode %8 LocalSize 1 1 1
        OpName %1 "w"
        OpName %8 "main"
        OpDecorate %3 ArrayStride 4
        %4 = OpTypeInt 32 0
        %5 = OpConstant %4 64
        %3 = OpTypeArray %4 %5
        %2 = OpTypePointer Workgroup %3
        %1 = OpVariable %2 Workgroup
        %7 = OpTypeVoid
        %6 = OpTypeFunction %7
        %8 = OpFunction %7 None %6
        %9 = OpLabel
        OpReturn
        OpFunctionEnd
    )");
}

// The shader is that of the previous test, so the flag accounts for the whole difference: a null
// constant of the array type, %6, becomes the variable's initializer. That extra id moves those
// behind it up by one, and main goes from %8 to %9.
TEST_F(BuilderGlobalVariableTest, WorkgroupVariablesAreNullWithTheZeroInitialisationFlag) {
    Builder& b = MakeBuilder(R"(
var<workgroup> w : array<u32, 64>;
@compute @workgroup_size(1) fn main() {}
)",
                             /* zero_initialize_workgroup_memory */ true);
    // A failed build ends the test here, before a half-written module is disassembled and
    // compared.
    ASSERT_TRUE(b.Build());
    // Vulkan takes this with VK_KHR_zero_initialize_workgroup_memory, which the validator is not
    // told about here.
    EXPECT_EQ(test::Disassemble(test::Words(b.Module())), test::Dedent(R"(
        OpCapability Shader
        OpMemoryModel Logical GLSL450
        OpEntryPoint GLCompute %9 "main"
        OpExecutionMode %9 LocalSize 1 1 1
        OpName %1 "w"
        OpName %9 "main"
        OpDecorate %3 ArrayStride 4
        %4 = OpTypeInt 32 0
        %5 = OpConstant %4 64
        %3 = OpTypeArray %4 %5
        %2 = OpTypePointer Workgroup %3
        %6 = OpConstantNull %3
        %1 = OpVariable %2 Workgroup %6
        %8 = OpTypeVoid
        %7 = OpTypeFunction %8
        %9 = OpFunction %8 None %7
        %10 = OpLabel
        OpReturn
        OpFunctionEnd
    )"));
}

// Access shows up as a decoration and not in the type: r is NonWritable and w is not, yet both use
// the pointer type %2. The uniform u is NonWritable too and needs a pointer type of its own for
// its storage class. Binding and DescriptorSet follow the order of the attributes in the source,
// which is why they are the other way round for u.
TEST_F(BuilderGlobalVariableTest, BufferAccessAndBindingDecorations) {
    Builder& b = MakeBuilder(R"(
struct S { x : i32 }
@group(0) @binding(0) var<storage, read> r : S;
@group(0) @binding(1) var<storage, read_write> w : S;
@binding(2) @group(1) var<uniform> u : S;
@compute @workgroup_size(1) fn main() {}
)");
    ASSERT_TRUE(b.Build());
    // Not validated: without the block-layout rewrite the buffer structure has no Block.
    EXPECT_EQ(test::Disassemble(test::Words(b.Module())), test::Dedent(R"(
        OpCapability Shader
        OpMemoryModel Logical GLSL450
        OpEntryPoint GLCompute %10 "main"
        OpExecutionMode %10 LocalSize 1 1 1
        OpName %3 "S"
        OpMemberName %3 0 "x"
        OpName %1 "r"
        OpName %5 "w"
        OpName %6 "u"
        OpName %10 "main"
        OpMemberDecorate %3 0 Offset 0
        OpDecorate %1 NonWritable
        OpDecorate %1 DescriptorSet 0
        OpDecorate %1 Binding 0
        OpDecorate %5 DescriptorSet 0
        OpDecorate %5 Binding 1
        OpDecorate %6 NonWritable
        OpDecorate %6 Binding 2
        OpDecorate %6 DescriptorSet 1
        %4 = OpTypeInt 32 1
        %3 = OpTypeStruct %4
        %2 = OpTypePointer StorageBuffer %3
        %1 = OpVariable %2 StorageBuffer
        %5 = OpVariable %2 StorageBuffer
        %7 = OpTypePointer Uniform %3
        %6 = OpVariable %7 Uniform
        %9 = OpTypeVoid
        %8 = OpTypeFunction %9
        %10 = OpFunction %9 None %8
        %11 = OpLabel
        OpReturn
        OpFunctionEnd
    )"));
}

TEST_F(BuilderGlobalVariableTest, AddressSpacesAndBuiltins) {
    // An empty program is enough, because the conversions are called directly and Build never
    // runs.
    Builder& b = MakeBuilder("");
    EXPECT_EQ(b.ConvertAddressSpace(core::AddressSpace::kIn), StorageClassInput);
    EXPECT_EQ(b.ConvertAddressSpace(core::AddressSpace::kOut), StorageClassOutput);
    EXPECT_EQ(b.ConvertAddressSpace(core::AddressSpace::kFunction), StorageClassFunction);
    EXPECT_EQ(b.ConvertAddressSpace(core::AddressSpace::kHandle), StorageClassUniformConstant);
    EXPECT_EQ(b.ConvertAddressSpace(core::AddressSpace::kPrivate), StorageClassPrivate);
    EXPECT_EQ(b.ConvertAddressSpace(core::AddressSpace::kPushConstant), StorageClassPushConstant);
    EXPECT_EQ(b.ConvertAddressSpace(core::AddressSpace::kStorage), StorageClassStorageBuffer);
    EXPECT_EQ(b.ConvertAddressSpace(core::AddressSpace::kUniform), StorageClassUniform);
    EXPECT_EQ(b.ConvertAddressSpace(core::AddressSpace::kWorkgroup), StorageClassWorkgroup);
    // The nine address spaces above must convert without a report. Checking this first means that
    // the message compared below can only come from kPixelLocal.
    EXPECT_TRUE(ice.Messages().empty());
    // An address space with no storage class is reported and gives the sentinel kSpirvEnumMax,
    // which callers can tell from a real class.
    EXPECT_EQ(b.ConvertAddressSpace(core::AddressSpace::kPixelLocal), kSpirvEnumMax);
    EXPECT_EQ(ice.Messages(),
              std::vector<std::string>{"KEST_UNREACHABLE unhandled address space 'pixel_local'"});
    ice.Reset();

    // Position is the one builtin here whose meaning depends on the address space: as an input it
    // is the fragment coordinate, as an output the vertex position. Any other space, such as
    // private, has no answer and is reported.
    EXPECT_EQ(b.ConvertBuiltin(core::BuiltinValue::kPosition, core::AddressSpace::kIn),
              BuiltInFragCoord);
    EXPECT_EQ(b.ConvertBuiltin(core::BuiltinValue::kPosition, core::AddressSpace::kOut),
              BuiltInPosition);
    EXPECT_EQ(b.ConvertBuiltin(core::BuiltinValue::kPosition, core::AddressSpace::kPrivate),
              kSpirvEnumMax);
    EXPECT_EQ(ice.Messages(), std::vector<std::string>{"invalid address space for builtin"});
    ice.Reset();
    // An undefined builtin gives the same sentinel, even in an address space that position
    // accepts.
    EXPECT_EQ(b.ConvertBuiltin(core::BuiltinValue::kUndefined, core::AddressSpace::kIn),
              kSpirvEnumMax);

    // From here on the conversions also have a side effect: they add the capability that the
    // builtin depends on to the module. The sample index needs SampleRateShading, the two subgroup
    // values need GroupNonUniform.
    EXPECT_EQ(b.ConvertBuiltin(core::BuiltinValue::kSampleIndex, core::AddressSpace::kIn),
              BuiltInSampleId);
    EXPECT_EQ(b.ConvertBuiltin(core::BuiltinValue::kSubgroupSize, core::AddressSpace::kIn),
              BuiltInSubgroupSize);
    EXPECT_EQ(b.ConvertBuiltin(core::BuiltinValue::kSubgroupInvocationId, core::AddressSpace::kIn),
              BuiltInSubgroupLocalInvocationId);
    // GroupNonUniform is listed once although two builtins asked for it. The module holds nothing
    // else, not even a memory model, since only the conversions have written to it.
    EXPECT_EQ(test::Disassemble(test::Words(b.Module())), test::Dedent(R"(
        OpCapability SampleRateShading
        OpCapability GroupNonUniform
    )"));
}

// The ids 1 to 4 are plain numbers with no variable behind them, which is enough for decorations.
// Each call covers another pairing of interpolation type and sampling.
TEST_F(BuilderGlobalVariableTest, InterpolationDecorations) {
    Builder& b = MakeBuilder("");
    b.GenerateInterpolationDecorations(1, core::InterpolationType::kFlat,
                                       core::InterpolationSampling::kUndefined);
    // Perspective is what SPIR-V does without a decoration, so only the sampling is written for
    // %2. Sample is also what brings in the SampleRateShading capability.
    b.GenerateInterpolationDecorations(2, core::InterpolationType::kPerspective,
                                       core::InterpolationSampling::kSample);
    // Type and sampling are independent, so one id can carry two decorations: %3 gets
    // NoPerspective for linear and Centroid for the sampling.
    b.GenerateInterpolationDecorations(3, core::InterpolationType::kLinear,
                                       core::InterpolationSampling::kCentroid);
    // Perspective at the centre is the default in both respects, so %4 appears nowhere in the
    // output.
    b.GenerateInterpolationDecorations(4, core::InterpolationType::kPerspective,
                                       core::InterpolationSampling::kCenter);
    EXPECT_EQ(test::Disassemble(test::Words(b.Module())), test::Dedent(R"(
        OpCapability SampleRateShading
        OpDecorate %1 Flat
        OpDecorate %2 Sample
        OpDecorate %3 NoPerspective
        OpDecorate %3 Centroid
    )"));
}

}  // namespace
}  // namespace kest::spirv::writer
