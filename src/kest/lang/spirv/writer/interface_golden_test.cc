// Whole stages through the writer: the entry-point interface, as the sanitising chain leaves it
// to the builder, as disassembled SPIR-V.

#include <string>
#include <string_view>

#include "gtest/gtest.h"
#include "kest/lang/spirv/writer/spirv_test_helper.h"
#include "kest/lang/spirv/writer/writer.h"

namespace kest::spirv::writer {
namespace {

// Compiles small WGSL shaders to SPIR-V and compares the whole disassembly with an expected text.
// Write parses the shader, generates the module, validates it and returns its disassembly, and
// each test holds that against its own listing. Because the full text is compared, result ids,
// names, decorations and instruction order are all part of the expectation, so a change in the
// order in which the writer creates ids shows up here even when the module means the same.
class InterfaceGoldenTest : public testing::Test {
  protected:
    /// The disassembly of `wgsl` written with `options`; the module must pass spirv-val.
    std::string Write(std::string_view wgsl, const Options& options) {
        parsed = test::Parse(wgsl);
        // A fatal ASSERT needs a function returning void, so this check records a failure and lets
        // the code run on.
        EXPECT_TRUE(parsed.program.IsValid()) << parsed.program.Diagnostics().Str();
        Result<Output> result = Generate(parsed.program, options);
        // A failed result holds no output to disassemble; the empty string returned instead also
        // fails the caller's comparison with its listing.
        if (!(result == Success)) {
            ADD_FAILURE() << result.Failure().reason.Str();
            return {};
        }
        // A validation error does not end the call, so the test reports both the validator's
        // message and any difference from the listing.
        EXPECT_EQ(test::Validate(result->spirv), "") << test::Disassemble(result->spirv);
        return test::Disassemble(result->spirv);
    }

    test::ParsedProgram parsed;
};

// The shader's own function becomes vs_inner, and the entry point vs is a wrapper of type void()
// that moves values between the interface variables and that function's parameters and result.
TEST_F(InterfaceGoldenTest, VertexInputsAndPosition) {
    Options options;
    // Without this the stage would gain a PointSize output, as in PointSizeAndComputeBuiltins, and
    // the interface list would have a fourth variable.
    options.emit_vertex_point_size = false;
    // The wrapper loads %1 and %4 and passes them as vi and p. Inside, %17 and %18 are the two
    // components of p, %19 is vi as a float and %20 is the constant 1; together they form %21,
    // which the wrapper stores in the position output %8.
    EXPECT_EQ(Write(R"(
@vertex
fn vs(@builtin(vertex_index) vi : u32, @location(0) p : vec2<f32>) -> @builtin(position) vec4<f32> {
  return vec4<f32>(p, f32(vi), 1.0);
}
)",
                    options),
              test::Dedent(R"(
        OpCapability Shader
        OpMemoryModel Logical GLSL450
        OpEntryPoint Vertex %24 "vs" %1 %4 %8
        OpName %1 "vi_1"
        OpName %4 "p_1"
        OpName %8 "value"
        OpName %13 "vs_inner"
        OpName %14 "vi"
        OpName %15 "p"
        OpName %24 "vs"
        OpDecorate %1 BuiltIn VertexIndex
        OpDecorate %4 Location 0
        OpDecorate %8 BuiltIn Position
        %3 = OpTypeInt 32 0
        %2 = OpTypePointer Input %3
        %1 = OpVariable %2 Input
        %7 = OpTypeFloat 32
        %6 = OpTypeVector %7 2
        %5 = OpTypePointer Input %6
        %4 = OpVariable %5 Input
        %10 = OpTypeVector %7 4
        %9 = OpTypePointer Output %10
        %11 = OpConstantNull %10
        %8 = OpVariable %9 Output %11
        %12 = OpTypeFunction %10 %3 %6
        %20 = OpConstant %7 1
        %23 = OpTypeVoid
        %22 = OpTypeFunction %23
        %13 = OpFunction %10 None %12
        %14 = OpFunctionParameter %3
        %15 = OpFunctionParameter %6
        %16 = OpLabel
        %17 = OpCompositeExtract %7 %15 0
        %18 = OpCompositeExtract %7 %15 1
        %19 = OpConvertUToF %7 %14
        %21 = OpCompositeConstruct %10 %17 %18 %19 %20
        OpReturnValue %21
        OpFunctionEnd
        %24 = OpFunction %23 None %22
        %25 = OpLabel
        %27 = OpLoad %3 %1
        %28 = OpLoad %6 %4
        %26 = OpFunctionCall %10 %13 %27 %28
        OpStore %8 %26
        OpReturn
        OpFunctionEnd
    )"));
}

// A struct parameter has no interface variable of its own: each member becomes a separate input
// with its own decorations, and the wrapper puts the struct together again (%34) before the call.
// The integer input carries Flat, since integers cannot be interpolated.
TEST_F(InterfaceGoldenTest, FragmentFlatInputsAndLocations) {
    // WGSL's select takes the false value first and OpSelect the true value first, so the operands
    // come out swapped: %21, the converted id, precedes the zero vector %11. The scalar condition
    // is widened to the four-component %26 to match the vector result.
    EXPECT_EQ(Write(R"(
struct In {
  @location(0) @interpolate(flat) id : u32,
  @builtin(front_facing) ff : bool,
}
@fragment
fn fs(in : In) -> @location(1) vec4<f32> {
  return select(vec4<f32>(), vec4<f32>(f32(in.id)), in.ff);
}
)",
                    Options{}),
              test::Dedent(R"(
        OpCapability Shader
        OpMemoryModel Logical GLSL450
        OpEntryPoint Fragment %29 "fs" %1 %4 %7
        OpExecutionMode %29 OriginUpperLeft
        OpName %1 "id_1"
        OpName %4 "ff_1"
        OpName %7 "value"
        OpName %13 "In"
        OpMemberName %13 0 "id"
        OpMemberName %13 1 "ff"
        OpName %14 "fs_inner"
        OpName %15 "in"
        OpName %29 "fs"
        OpDecorate %1 Location 0
        OpDecorate %1 Flat
        OpDecorate %4 BuiltIn FrontFacing
        OpDecorate %7 Location 1
        OpMemberDecorate %13 0 Offset 0
        OpMemberDecorate %13 1 Offset 4
        %3 = OpTypeInt 32 0
        %2 = OpTypePointer Input %3
        %1 = OpVariable %2 Input
        %6 = OpTypeBool
        %5 = OpTypePointer Input %6
        %4 = OpVariable %5 Input
        %10 = OpTypeFloat 32
        %9 = OpTypeVector %10 4
        %8 = OpTypePointer Output %9
        %11 = OpConstantNull %9
        %7 = OpVariable %8 Output %11
        %13 = OpTypeStruct %3 %6
        %12 = OpTypeFunction %9 %13
        %22 = OpTypeVector %6 4
        %24 = OpTypePointer Function %22
        %25 = OpConstantNull %22
        %28 = OpTypeVoid
        %27 = OpTypeFunction %28
        %14 = OpFunction %9 None %12
        %15 = OpFunctionParameter %13
        %16 = OpLabel
        %23 = OpVariable %24 Function %25
        %18 = OpCompositeExtract %6 %15 1
        %20 = OpCompositeExtract %3 %15 0
        %19 = OpConvertUToF %10 %20
        %21 = OpCompositeConstruct %9 %19 %19 %19 %19
        %26 = OpCompositeConstruct %22 %18 %18 %18 %18
        %17 = OpSelect %9 %26 %21 %11
        OpReturnValue %17
        OpFunctionEnd
        %29 = OpFunction %28 None %27
        %30 = OpLabel
        %32 = OpLoad %3 %1
        %33 = OpLoad %6 %4
        %34 = OpCompositeConstruct %13 %32 %33
        %31 = OpFunctionCall %9 %14 %34
        OpStore %7 %31
        OpReturn
        OpFunctionEnd
    )"));
}

// Two stages share one module, each with its own interface list: %1 and %6 for vs, %9 and %12 for
// cs. Both wrappers share the function type %23. The storage buffer %15 is in neither list, which
// hold just the Input and Output variables.
TEST_F(InterfaceGoldenTest, PointSizeAndComputeBuiltins) {
    // The default options add two things to what the shader says. The vertex wrapper stores 1 in
    // the point size %6 after the position, and the index into the eight-element array is limited
    // with UMin to 7, so an index of 9 would write element 7. That UMin is why this module imports
    // GLSL.std.450. In the access chain, %34 (0) selects the member of the block struct around the
    // array, and the limited index %35 then selects the element.
    EXPECT_EQ(Write(R"(
@group(0) @binding(0) var<storage, read_write> out : array<u32, 8>;
@vertex
fn vs() -> @builtin(position) vec4<f32> {
  return vec4<f32>();
}
@compute @workgroup_size(8)
fn cs(@builtin(local_invocation_index) i : u32, @builtin(workgroup_id) w : vec3<u32>) {
  out[i] = w.x;
}
)",
                    Options{}),
              test::Dedent(R"(
        OpCapability Shader
        %36 = OpExtInstImport "GLSL.std.450"
        OpMemoryModel Logical GLSL450
        OpEntryPoint Vertex %25 "vs" %1 %6
        OpEntryPoint GLCompute %41 "cs" %9 %12
        OpExecutionMode %41 LocalSize 8 1 1
        OpName %1 "value"
        OpName %6 "vertex_point_size"
        OpName %9 "i_1"
        OpName %12 "w_1"
        OpName %17 "out_block"
        OpMemberName %17 0 "inner"
        OpName %15 "out"
        OpName %21 "vs_inner"
        OpName %25 "vs"
        OpName %30 "cs_inner"
        OpName %31 "i"
        OpName %32 "w"
        OpName %41 "cs"
        OpDecorate %1 BuiltIn Position
        OpDecorate %6 BuiltIn PointSize
        OpDecorate %9 BuiltIn LocalInvocationIndex
        OpDecorate %12 BuiltIn WorkgroupId
        OpDecorate %17 Block
        OpMemberDecorate %17 0 Offset 0
        OpDecorate %18 ArrayStride 4
        OpDecorate %15 DescriptorSet 0
        OpDecorate %15 Binding 0
        %4 = OpTypeFloat 32
        %3 = OpTypeVector %4 4
        %2 = OpTypePointer Output %3
        %5 = OpConstantNull %3
        %1 = OpVariable %2 Output %5
        %7 = OpTypePointer Output %4
        %8 = OpConstantNull %4
        %6 = OpVariable %7 Output %8
        %11 = OpTypeInt 32 0
        %10 = OpTypePointer Input %11
        %9 = OpVariable %10 Input
        %14 = OpTypeVector %11 3
        %13 = OpTypePointer Input %14
        %12 = OpVariable %13 Input
        %19 = OpConstant %11 8
        %18 = OpTypeArray %11 %19
        %17 = OpTypeStruct %18
        %16 = OpTypePointer StorageBuffer %17
        %15 = OpVariable %16 StorageBuffer
        %20 = OpTypeFunction %3
        %24 = OpTypeVoid
        %23 = OpTypeFunction %24
        %28 = OpConstant %4 1
        %29 = OpTypeFunction %24 %11 %14
        %34 = OpConstant %11 0
        %37 = OpConstant %11 7
        %38 = OpTypePointer StorageBuffer %11
        %21 = OpFunction %3 None %20
        %22 = OpLabel
        OpReturnValue %5
        OpFunctionEnd
        %25 = OpFunction %24 None %23
        %26 = OpLabel
        %27 = OpFunctionCall %3 %21
        OpStore %1 %27
        OpStore %6 %28
        OpReturn
        OpFunctionEnd
        %30 = OpFunction %24 None %29
        %31 = OpFunctionParameter %11
        %32 = OpFunctionParameter %14
        %33 = OpLabel
        %35 = OpExtInst %11 %36 UMin %31 %37
        %39 = OpAccessChain %38 %15 %34 %35
        %40 = OpCompositeExtract %11 %32 0
        OpStore %39 %40
        OpReturn
        OpFunctionEnd
        %41 = OpFunction %24 None %23
        %42 = OpLabel
        %44 = OpLoad %11 %9
        %45 = OpLoad %14 %12
        %43 = OpFunctionCall %24 %30 %44 %45
        OpReturn
        OpFunctionEnd
    )"));
}

}  // namespace
}  // namespace kest::spirv::writer
