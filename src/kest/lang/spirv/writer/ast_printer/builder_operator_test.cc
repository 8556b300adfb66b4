// The builder's unary, bitcast and binary expressions, short circuits and splats.

#include "gtest/gtest.h"
#include "kest/lang/spirv/writer/ast_printer/builder_test_helper.h"

namespace kest::spirv::writer {
namespace {

using BuilderOperatorTest = BuilderTest;

// Covers both operators, and one nested in the right operand of the other, where the blocks named
// by OpPhi are easiest to get wrong.
TEST_F(BuilderOperatorTest, ShortCircuitsAreSelectionsWithPhis) {
    // The first phi takes the left value from the entry block %10 and the right one from %13. In
    // the second statement the outer phi names %12, the merge block of the first statement,
    // because that is where its left operand was loaded. Its right value comes from %20, where the
    // inner `&&` ends, and not from %18, where the right operand begins. The branch on %16 shows
    // the `||` order: true goes straight to the merge %17.
    ExpectBuild(R"(
var<private> a : bool;
var<private> b : bool;
var<private> c : bool;
@compute @workgroup_size(1) fn main() {
  a = a && b;
  a = a || (b && c);
}
)",
                R"(
        OpCapability Shader
        OpMemoryModel Logical GLSL450
        OpEntryPoint GLCompute %9 "main"
        OpExecutionMode %9 LocalSize 1 1 1
        OpName %1 "a"
        OpName %5 "b"
        OpName %6 "c"
        OpName %9 "main"
        %3 = OpTypeBool
        %2 = OpTypePointer Private %3
        %4 = OpConstantNull %3
        %1 = OpVariable %2 Private %4
        %5 = OpVariable %2 Private %4
        %6 = OpVariable %2 Private %4
        %8 = OpTypeVoid
        %7 = OpTypeFunction %8
        %9 = OpFunction %8 None %7
        %10 = OpLabel
        %11 = OpLoad %3 %1
        OpSelectionMerge %12 None
        OpBranchConditional %11 %13 %12
        %13 = OpLabel
        %14 = OpLoad %3 %5
        OpBranch %12
        %12 = OpLabel
        %15 = OpPhi %3 %11 %10 %14 %13
        OpStore %1 %15
        %16 = OpLoad %3 %1
        OpSelectionMerge %17 None
        OpBranchConditional %16 %17 %18
        %18 = OpLabel
        %19 = OpLoad %3 %5
        OpSelectionMerge %20 None
        OpBranchConditional %19 %21 %20
        %21 = OpLabel
        %22 = OpLoad %3 %6
        OpBranch %20
        %20 = OpLabel
        %23 = OpPhi %3 %19 %18 %22 %21
        OpBranch %17
        %17 = OpLabel
        %24 = OpPhi %3 %16 %12 %23 %20
        OpStore %1 %24
        OpReturn
        OpFunctionEnd
    )");
}

// A float product of vector and scalar has its own instruction, while a sum has none and needs the
// scalar spread over a vector.
TEST_F(BuilderOperatorTest, FloatVectorsAndScalars) {
    // Both products come out with the vector first, whichever way the source has them. For the
    // sum, 1.0 is repeated three times to form %20. The splat's variable %18 is listed at the top
    // of the block although its id was drawn last but two, and it reuses the null constant %5 that
    // already initializes v.
    ExpectBuild(R"(
var<private> v : vec3<f32>;
@compute @workgroup_size(1) fn main() {
  v = v * 2.0;
  v = 2.0 * v;
  v = v + 1.0;
}
)",
                R"(
        OpCapability Shader
        OpMemoryModel Logical GLSL450
        OpEntryPoint GLCompute %8 "main"
        OpExecutionMode %8 LocalSize 1 1 1
        OpName %1 "v"
        OpName %8 "main"
        %4 = OpTypeFloat 32
        %3 = OpTypeVector %4 3
        %2 = OpTypePointer Private %3
        %5 = OpConstantNull %3
        %1 = OpVariable %2 Private %5
        %7 = OpTypeVoid
        %6 = OpTypeFunction %7
        %11 = OpConstant %4 2
        %16 = OpConstant %4 1
        %19 = OpTypePointer Function %3
        %8 = OpFunction %7 None %6
        %9 = OpLabel
        %18 = OpVariable %19 Function %5
        %10 = OpLoad %3 %1
        %12 = OpVectorTimesScalar %3 %10 %11
        OpStore %1 %12
        %13 = OpLoad %3 %1
        %14 = OpVectorTimesScalar %3 %13 %11
        OpStore %1 %14
        %15 = OpLoad %3 %1
        %20 = OpCompositeConstruct %3 %16 %16 %16
        %17 = OpFAdd %3 %15 %20
        OpStore %1 %17
        OpReturn
        OpFunctionEnd
    )");
}

// SPIR-V has no integer counterpart of OpVectorTimesScalar, so here the product is splatted just
// like the quotient.
TEST_F(BuilderOperatorTest, IntegerVectorsAndScalarsAreSplatted) {
    // The constant 2 is shared as %11, but the splat is not: each statement constructs its vector
    // again, as %15 and %19, and adds its own function variable, %13 and %18. The result %12 is
    // used after %15 is defined yet has the lower id, because it is reserved before the splat.
    ExpectBuild(R"(
var<private> iv : vec3<i32>;
@compute @workgroup_size(1) fn main() {
  iv = iv / 2;
  iv = iv * 2;
}
)",
                R"(
        OpCapability Shader
        OpMemoryModel Logical GLSL450
        OpEntryPoint GLCompute %8 "main"
        OpExecutionMode %8 LocalSize 1 1 1
        OpName %1 "iv"
        OpName %8 "main"
        %4 = OpTypeInt 32 1
        %3 = OpTypeVector %4 3
        %2 = OpTypePointer Private %3
        %5 = OpConstantNull %3
        %1 = OpVariable %2 Private %5
        %7 = OpTypeVoid
        %6 = OpTypeFunction %7
        %11 = OpConstant %4 2
        %14 = OpTypePointer Function %3
        %8 = OpFunction %7 None %6
        %9 = OpLabel
        %13 = OpVariable %14 Function %5
        %18 = OpVariable %14 Function %5
        %10 = OpLoad %3 %1
        %15 = OpCompositeConstruct %3 %11 %11 %11
        %12 = OpSDiv %3 %10 %15
        OpStore %1 %12
        %16 = OpLoad %3 %1
        %19 = OpCompositeConstruct %3 %11 %11 %11
        %17 = OpIMul %3 %16 %19
        OpStore %1 %17
        OpReturn
        OpFunctionEnd
    )");
}

// The same operator becomes a different instruction for each of the three scalar types, and the
// comparison shows a result type that differs from the operands.
TEST_F(BuilderOperatorTest, RemaindersAndComparisonsByType) {
    // Each mention of a variable is a load of its own, so `i % i` reads i twice. The comparison is
    // emitted although nothing uses b, and since a let is a value and not a variable, it gets
    // neither a store nor a name. Bool first turns up as the type of that comparison, so its id
    // %29 comes after the result id %28, while its declaration still stands with the other types.
    ExpectBuild(R"(
var<private> i : i32;
var<private> u : u32;
var<private> f : f32;
@compute @workgroup_size(1) fn main() {
  i = i % i;
  u = u % u;
  f = f % f;
  let b = f != f;
}
)",
                R"(
        OpCapability Shader
        OpMemoryModel Logical GLSL450
        OpEntryPoint GLCompute %15 "main"
        OpExecutionMode %15 LocalSize 1 1 1
        OpName %1 "i"
        OpName %5 "u"
        OpName %9 "f"
        OpName %15 "main"
        %3 = OpTypeInt 32 1
        %2 = OpTypePointer Private %3
        %4 = OpConstantNull %3
        %1 = OpVariable %2 Private %4
        %7 = OpTypeInt 32 0
        %6 = OpTypePointer Private %7
        %8 = OpConstantNull %7
        %5 = OpVariable %6 Private %8
        %11 = OpTypeFloat 32
        %10 = OpTypePointer Private %11
        %12 = OpConstantNull %11
        %9 = OpVariable %10 Private %12
        %14 = OpTypeVoid
        %13 = OpTypeFunction %14
        %29 = OpTypeBool
        %15 = OpFunction %14 None %13
        %16 = OpLabel
        %17 = OpLoad %3 %1
        %18 = OpLoad %3 %1
        %19 = OpSRem %3 %17 %18
        OpStore %1 %19
        %20 = OpLoad %7 %5
        %21 = OpLoad %7 %5
        %22 = OpUMod %7 %20 %21
        OpStore %5 %22
        %23 = OpLoad %11 %9
        %24 = OpLoad %11 %9
        %25 = OpFRem %11 %23 %24
        OpStore %9 %25
        %26 = OpLoad %11 %9
        %27 = OpLoad %11 %9
        %28 = OpFOrdNotEqual %29 %26 %27
        OpReturn
        OpFunctionEnd
    )");
}

// Uses the same operand twice to keep the output short; the two loads still give separate ids, so
// the left and right columns can be told apart.
TEST_F(BuilderOperatorTest, MatrixAdditionGoesColumnByColumn) {
    // Each of the three columns takes two extracts and one OpFAdd, and the sums %16, %19 and %22
    // are put together in column order. The id %13 does not occur: it was drawn for a result
    // before the operation turned out to be one on matrices.
    ExpectBuild(R"(
var<private> m : mat3x3<f32>;
@compute @workgroup_size(1) fn main() { m = m + m; }
)",
                R"(
        OpCapability Shader
        OpMemoryModel Logical GLSL450
        OpEntryPoint GLCompute %9 "main"
        OpExecutionMode %9 LocalSize 1 1 1
        OpName %1 "m"
        OpName %9 "main"
        %5 = OpTypeFloat 32
        %4 = OpTypeVector %5 3
        %3 = OpTypeMatrix %4 3
        %2 = OpTypePointer Private %3
        %6 = OpConstantNull %3
        %1 = OpVariable %2 Private %6
        %8 = OpTypeVoid
        %7 = OpTypeFunction %8
        %9 = OpFunction %8 None %7
        %10 = OpLabel
        %11 = OpLoad %3 %1
        %12 = OpLoad %3 %1
        %14 = OpCompositeExtract %4 %11 0
        %15 = OpCompositeExtract %4 %12 0
        %16 = OpFAdd %4 %14 %15
        %17 = OpCompositeExtract %4 %11 1
        %18 = OpCompositeExtract %4 %12 1
        %19 = OpFAdd %4 %17 %18
        %20 = OpCompositeExtract %4 %11 2
        %21 = OpCompositeExtract %4 %12 2
        %22 = OpFAdd %4 %20 %21
        %23 = OpCompositeConstruct %3 %16 %19 %22
        OpStore %1 %23
        OpReturn
        OpFunctionEnd
    )");
}

// Runs through the five unary operators, the last two of which produce no instruction.
TEST_F(BuilderOperatorTest, UnaryOperators) {
    // In the first four statements the result has a lower id than the load it works on, as in %21
    // and %22. Taking the address of x and going through p both resolve to the variable's own id,
    // so the last assignment loads from %1 directly. The ids %29 and %30 were drawn for those two
    // expressions and appear nowhere.
    ExpectBuild(R"(
var<private> x : f32;
var<private> i : i32;
var<private> u : u32;
var<private> b : bool;
@compute @workgroup_size(1) fn main() {
  x = -x;
  i = -i;
  u = ~u;
  b = !b;
  let p = &x;
  x = *p;
}
)",
                R"(
        OpCapability Shader
        OpMemoryModel Logical GLSL450
        OpEntryPoint GLCompute %19 "main"
        OpExecutionMode %19 LocalSize 1 1 1
        OpName %1 "x"
        OpName %5 "i"
        OpName %9 "u"
        OpName %13 "b"
        OpName %19 "main"
        %3 = OpTypeFloat 32
        %2 = OpTypePointer Private %3
        %4 = OpConstantNull %3
        %1 = OpVariable %2 Private %4
        %7 = OpTypeInt 32 1
        %6 = OpTypePointer Private %7
        %8 = OpConstantNull %7
        %5 = OpVariable %6 Private %8
        %11 = OpTypeInt 32 0
        %10 = OpTypePointer Private %11
        %12 = OpConstantNull %11
        %9 = OpVariable %10 Private %12
        %15 = OpTypeBool
        %14 = OpTypePointer Private %15
        %16 = OpConstantNull %15
        %13 = OpVariable %14 Private %16
        %18 = OpTypeVoid
        %17 = OpTypeFunction %18
        %19 = OpFunction %18 None %17
        %20 = OpLabel
        %22 = OpLoad %3 %1
        %21 = OpFNegate %3 %22
        OpStore %1 %21
        %24 = OpLoad %7 %5
        %23 = OpSNegate %7 %24
        OpStore %5 %23
        %26 = OpLoad %11 %9
        %25 = OpNot %11 %26
        OpStore %9 %25
        %28 = OpLoad %15 %13
        %27 = OpLogicalNot %15 %28
        OpStore %13 %27
        %31 = OpLoad %3 %1
        OpStore %1 %31
        OpReturn
        OpFunctionEnd
    )");
}

// Sets a cast that changes the type beside one that does not.
TEST_F(BuilderOperatorTest, Bitcasts) {
    // Reading an f32 as u32 keeps the bits and changes only the type, which is OpBitcast. The cast
    // from f32 to f32 becomes OpCopyObject, even though f is a reference in the source and the
    // target is a plain value type. Both loads come between drawing the result id and using it,
    // hence %14 before %13 and %16 before %15.
    ExpectBuild(R"(
var<private> f : f32;
var<private> u : u32;
@compute @workgroup_size(1) fn main() {
  u = bitcast<u32>(f);
  f = bitcast<f32>(f);
}
)",
                R"(
        OpCapability Shader
        OpMemoryModel Logical GLSL450
        OpEntryPoint GLCompute %11 "main"
        OpExecutionMode %11 LocalSize 1 1 1
        OpName %1 "f"
        OpName %5 "u"
        OpName %11 "main"
        %3 = OpTypeFloat 32
        %2 = OpTypePointer Private %3
        %4 = OpConstantNull %3
        %1 = OpVariable %2 Private %4
        %7 = OpTypeInt 32 0
        %6 = OpTypePointer Private %7
        %8 = OpConstantNull %7
        %5 = OpVariable %6 Private %8
        %10 = OpTypeVoid
        %9 = OpTypeFunction %10
        %11 = OpFunction %10 None %9
        %12 = OpLabel
        %14 = OpLoad %3 %1
        %13 = OpBitcast %7 %14
        OpStore %5 %13
        %16 = OpLoad %3 %1
        %15 = OpCopyObject %3 %16
        OpStore %1 %15
        OpReturn
        OpFunctionEnd
    )");
}

}  // namespace
}  // namespace kest::spirv::writer
