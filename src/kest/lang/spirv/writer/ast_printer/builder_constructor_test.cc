// The builder's value constructors and conversions: composites, splats, the conversion
// instructions and the scopes that share composites.

#include <string>

#include "gtest/gtest.h"
#include "kest/lang/spirv/writer/ast_printer/builder_test_helper.h"

namespace kest::spirv::writer {
namespace {

using BuilderConstructorTest = BuilderTest;

// A single scalar fills a wider vector by repeating its id, not by evaluating the argument again.
// x is loaded once as %13, and OpCompositeConstruct names it four times.
TEST_F(BuilderConstructorTest, SplatOfAScalar) {
    // The constructor takes its result id after its argument, so the load is %13 and the vector
    // %14. Conversions number the other way round, with the result id ahead of the load.
    ExpectBuild(R"(
var<private> x : f32;
var<private> v : vec4<f32>;
@compute @workgroup_size(1) fn main() { v = vec4<f32>(x); }
)",
                R"(
        OpCapability Shader
        OpMemoryModel Logical GLSL450
        OpEntryPoint GLCompute %11 "main"
        OpExecutionMode %11 LocalSize 1 1 1
        OpName %1 "x"
        OpName %5 "v"
        OpName %11 "main"
        %3 = OpTypeFloat 32
        %2 = OpTypePointer Private %3
        %4 = OpConstantNull %3
        %1 = OpVariable %2 Private %4
        %7 = OpTypeVector %3 4
        %6 = OpTypePointer Private %7
        %8 = OpConstantNull %7
        %5 = OpVariable %6 Private %8
        %10 = OpTypeVoid
        %9 = OpTypeFunction %10
        %11 = OpFunction %10 None %9
        %12 = OpLabel
        %13 = OpLoad %3 %1
        %14 = OpCompositeConstruct %7 %13 %13 %13 %13
        OpStore %5 %14
        OpReturn
        OpFunctionEnd
    )");
}

// A vector argument is split into its components, so OpCompositeConstruct receives one scalar per
// component of the result. The vec3 supplies three and z the fourth: 3 + 1 = 4 operands, in
// argument order.
TEST_F(BuilderConstructorTest, VectorArgumentsAreTakenApart) {
    // `let a = v3` emits just the load %17; the name becomes another way to reach that id, and all
    // three extracts read from it. z is loaded only after the vector before it has been taken
    // apart, which follows the order of the arguments.
    ExpectBuild(R"(
var<private> v3 : vec3<f32>;
var<private> z : f32;
var<private> v4 : vec4<f32>;
@compute @workgroup_size(1) fn main() {
  let a = v3;
  v4 = vec4<f32>(a, z);
}
)",
                R"(
        OpCapability Shader
        OpMemoryModel Logical GLSL450
        OpEntryPoint GLCompute %15 "main"
        OpExecutionMode %15 LocalSize 1 1 1
        OpName %1 "v3"
        OpName %6 "z"
        OpName %9 "v4"
        OpName %15 "main"
        %4 = OpTypeFloat 32
        %3 = OpTypeVector %4 3
        %2 = OpTypePointer Private %3
        %5 = OpConstantNull %3
        %1 = OpVariable %2 Private %5
        %7 = OpTypePointer Private %4
        %8 = OpConstantNull %4
        %6 = OpVariable %7 Private %8
        %11 = OpTypeVector %4 4
        %10 = OpTypePointer Private %11
        %12 = OpConstantNull %11
        %9 = OpVariable %10 Private %12
        %14 = OpTypeVoid
        %13 = OpTypeFunction %14
        %15 = OpFunction %14 None %13
        %16 = OpLabel
        %17 = OpLoad %3 %1
        %18 = OpCompositeExtract %4 %17 0
        %19 = OpCompositeExtract %4 %17 1
        %20 = OpCompositeExtract %4 %17 2
        %21 = OpLoad %4 %6
        %22 = OpCompositeConstruct %11 %18 %19 %20 %21
        OpStore %9 %22
        OpReturn
        OpFunctionEnd
    )");
}

// An id may be used only where its block dominates the use. The two identical constructions at the
// top share a block, so %18 is made once and stored twice. Neither arm of the `if` dominates the
// other, so each builds its own vec2(a, 1.0), as %24 and %25.
TEST_F(BuilderConstructorTest, CompositesAreSharedWithinAScopeOnly) {
    // Sharing goes by operand ids, which is why the shader uses `let a = x`: a keeps the one id
    // %17, whereas naming x each time would load it again under a new id. The constant 1.0 is
    // different, for %23 sits at module scope and both arms may use it.
    ExpectBuild(R"(
var<private> x : f32;
var<private> v : vec2<f32>;
var<private> c : bool;
@compute @workgroup_size(1) fn main() {
  let a = x;
  v = vec2<f32>(a, a);
  v = vec2<f32>(a, a);
  if (c) {
    v = vec2<f32>(a, 1.0);
  } else {
    v = vec2<f32>(a, 1.0);
  }
}
)",
                R"(
        OpCapability Shader
        OpMemoryModel Logical GLSL450
        OpEntryPoint GLCompute %15 "main"
        OpExecutionMode %15 LocalSize 1 1 1
        OpName %1 "x"
        OpName %5 "v"
        OpName %9 "c"
        OpName %15 "main"
        %3 = OpTypeFloat 32
        %2 = OpTypePointer Private %3
        %4 = OpConstantNull %3
        %1 = OpVariable %2 Private %4
        %7 = OpTypeVector %3 2
        %6 = OpTypePointer Private %7
        %8 = OpConstantNull %7
        %5 = OpVariable %6 Private %8
        %11 = OpTypeBool
        %10 = OpTypePointer Private %11
        %12 = OpConstantNull %11
        %9 = OpVariable %10 Private %12
        %14 = OpTypeVoid
        %13 = OpTypeFunction %14
        %23 = OpConstant %3 1
        %15 = OpFunction %14 None %13
        %16 = OpLabel
        %17 = OpLoad %3 %1
        %18 = OpCompositeConstruct %7 %17 %17
        OpStore %5 %18
        OpStore %5 %18
        %19 = OpLoad %11 %9
        OpSelectionMerge %20 None
        OpBranchConditional %19 %21 %22
        %21 = OpLabel
        %24 = OpCompositeConstruct %7 %17 %23
        OpStore %5 %24
        OpBranch %20
        %22 = OpLabel
        %25 = OpCompositeConstruct %7 %17 %23
        OpStore %5 %25
        OpBranch %20
        %20 = OpLabel
        OpReturn
        OpFunctionEnd
    )");
}

// Composites are shared only where the block that made them dominates the reuse. These two
// shapes would otherwise reuse an id from a block that does not.
TEST_F(BuilderConstructorTest, ContinuingBlocksDoNotReuseTheBodysComposites) {
    // `continue` jumps to the continuing block before the body has built its (a, a), so on that
    // path the body's id was never computed. `before` is made ahead of the loop, and every path
    // into the loop passes it.
    const std::string text = Build(R"(
var<private> x : f32;
var<private> v : vec2<f32>;
var<private> c : bool;
@compute @workgroup_size(1) fn main() {
  let a = x;
  let before = vec2<f32>(a, 2.0);
  loop {
    if (c) { continue; }
    v = vec2<f32>(a, a);
    continuing {
      v = vec2<f32>(a, a);
      v = vec2<f32>(a, 2.0);
      break if c;
    }
  }
}
)");
    // Two constructions of (a, a), one for the body and one for the continuing block; (a, 2.0)
    // from before the loop dominates both and is made once.
    size_t count = 0;
    // Counts the occurrences by searching again from one character past the last hit; starting at
    // the hit itself would find it for ever.
    for (size_t at = text.find("OpCompositeConstruct"); at != std::string::npos;
         at = text.find("OpCompositeConstruct", at + 1)) {
        count++;
    }
    // The three are one for `before`, one for the body and one for the continuing block. Four
    // would mean that (a, 2.0) was rebuilt inside the loop, and two that the continuing block had
    // borrowed from the body.
    EXPECT_EQ(count, 3u) << text;
}

// The right side of && runs in a block of its own, entered only when c is true. A vector built
// there does not exist on the path where c is false, so the assignment after the expression has to
// build (a, a) again.
TEST_F(BuilderConstructorTest, ShortCircuitOperandsKeepTheirComposites) {
    const std::string text = Build(R"(
var<private> x : f32;
var<private> v : vec2<f32>;
var<private> c : bool;
@compute @workgroup_size(1) fn main() {
  let a = x;
  let b = c && any(vec2<f32>(a, a) > vec2<f32>());
  v = vec2<f32>(a, a);
}
)");
    // The first and last positions differ only if the instruction occurs at least twice. If it
    // were absent, both searches would return npos, compare equal and fail the check too.
    EXPECT_NE(text.find("OpCompositeConstruct"), text.rfind("OpCompositeConstruct")) << text;
}

// i32 is signed, so the two directions use the signed pair of instructions, OpConvertSToF and
// OpConvertFToS. The latter drops the fraction, so 2.7 becomes 2 and -2.7 becomes -2.
TEST_F(BuilderConstructorTest, NumericConversions) {
    // A conversion takes its result id before generating its argument, hence %13 computed from %14
    // and %15 from %16. The second load reads f again from the variable, after the store of %13.
    ExpectBuild(R"(
var<private> i : i32;
var<private> f : f32;
@compute @workgroup_size(1) fn main() {
  f = f32(i);
  i = i32(f);
}
)",
                R"(
        OpCapability Shader
        OpMemoryModel Logical GLSL450
        OpEntryPoint GLCompute %11 "main"
        OpExecutionMode %11 LocalSize 1 1 1
        OpName %1 "i"
        OpName %5 "f"
        OpName %11 "main"
        %3 = OpTypeInt 32 1
        %2 = OpTypePointer Private %3
        %4 = OpConstantNull %3
        %1 = OpVariable %2 Private %4
        %7 = OpTypeFloat 32
        %6 = OpTypePointer Private %7
        %8 = OpConstantNull %7
        %5 = OpVariable %6 Private %8
        %10 = OpTypeVoid
        %9 = OpTypeFunction %10
        %11 = OpFunction %10 None %9
        %12 = OpLabel
        %14 = OpLoad %3 %1
        %13 = OpConvertSToF %7 %14
        OpStore %5 %13
        %16 = OpLoad %7 %5
        %15 = OpConvertFToS %3 %16
        OpStore %1 %15
        OpReturn
        OpFunctionEnd
    )");
}

// Each assignment takes a different route. f32 to u32 uses the unsigned OpConvertFToU. u32 to i32
// keeps the 32 bits and only changes the type, so 0xFFFFFFFF becomes -1. f32 to f16 changes the
// width with OpFConvert. f32 to f32 emits no conversion, and the loaded %28 is stored as it is.
TEST_F(BuilderConstructorTest, UnsignedBitcastWidthAndIdentityConversions) {
    // With f16 in play the module lists Float16 for arithmetic and three further capabilities for
    // 16-bit values in buffers and in shader inputs and outputs. %27 is taken for the identity
    // conversion and never printed, which explains the gap before %28.
    ExpectBuild(R"(
enable f16;
var<private> u : u32;
var<private> i : i32;
var<private> f : f32;
var<private> h : f16;
@compute @workgroup_size(1) fn main() {
  u = u32(f);
  i = i32(u);
  h = f16(f);
  f = f32(f);
}
)",
                R"(
        OpCapability Shader
        OpCapability Float16
        OpCapability UniformAndStorageBuffer16BitAccess
        OpCapability StorageBuffer16BitAccess
        OpCapability StorageInputOutput16
        OpMemoryModel Logical GLSL450
        OpEntryPoint GLCompute %19 "main"
        OpExecutionMode %19 LocalSize 1 1 1
        OpName %1 "u"
        OpName %5 "i"
        OpName %9 "f"
        OpName %13 "h"
        OpName %19 "main"
        %3 = OpTypeInt 32 0
        %2 = OpTypePointer Private %3
        %4 = OpConstantNull %3
        %1 = OpVariable %2 Private %4
        %7 = OpTypeInt 32 1
        %6 = OpTypePointer Private %7
        %8 = OpConstantNull %7
        %5 = OpVariable %6 Private %8
        %11 = OpTypeFloat 32
        %10 = OpTypePointer Private %11
        %12 = OpConstantNull %11
        %9 = OpVariable %10 Private %12
        %15 = OpTypeFloat 16
        %14 = OpTypePointer Private %15
        %16 = OpConstantNull %15
        %13 = OpVariable %14 Private %16
        %18 = OpTypeVoid
        %17 = OpTypeFunction %18
        %19 = OpFunction %18 None %17
        %20 = OpLabel
        %22 = OpLoad %11 %9
        %21 = OpConvertFToU %3 %22
        OpStore %1 %21
        %24 = OpLoad %3 %1
        %23 = OpBitcast %7 %24
        OpStore %5 %23
        %26 = OpLoad %11 %9
        %25 = OpFConvert %15 %26
        OpStore %13 %25
        %28 = OpLoad %11 %9
        OpStore %9 %28
        OpReturn
        OpFunctionEnd
    )");
}

// SPIR-V has no conversion instruction to or from bool. Towards bool, the value is compared with
// zero; the unordered form OpFUnordNotEqual also makes NaN true. From bool, OpSelect chooses
// between one and zero, with the value for true first: %39 is 1 and %38 is 0.
TEST_F(BuilderConstructorTest, ConversionsToAndFromBool) {
    // The comparisons use the nulls %4, %8 and %17 that already initialise the variables, so no
    // new zeros are declared for them. The selects use explicit constants instead. For vectors
    // both choices are splatted at module scope, as %47 for ones and %46 for zeros, and selected
    // per component, so (true, false) becomes (1, 0).
    ExpectBuild(R"(
var<private> f : f32;
var<private> i : i32;
var<private> b : bool;
var<private> vu : vec2<u32>;
var<private> vb : vec2<bool>;
var<private> vi : vec2<i32>;
@compute @workgroup_size(1) fn main() {
  b = bool(f);
  b = bool(i);
  vb = vec2<bool>(vu);
  f = f32(b);
  i = i32(b);
  vi = vec2<i32>(vb);
}
)",
                R"(
        OpCapability Shader
        OpMemoryModel Logical GLSL450
        OpEntryPoint GLCompute %28 "main"
        OpExecutionMode %28 LocalSize 1 1 1
        OpName %1 "f"
        OpName %5 "i"
        OpName %9 "b"
        OpName %13 "vu"
        OpName %18 "vb"
        OpName %22 "vi"
        OpName %28 "main"
        %3 = OpTypeFloat 32
        %2 = OpTypePointer Private %3
        %4 = OpConstantNull %3
        %1 = OpVariable %2 Private %4
        %7 = OpTypeInt 32 1
        %6 = OpTypePointer Private %7
        %8 = OpConstantNull %7
        %5 = OpVariable %6 Private %8
        %11 = OpTypeBool
        %10 = OpTypePointer Private %11
        %12 = OpConstantNull %11
        %9 = OpVariable %10 Private %12
        %16 = OpTypeInt 32 0
        %15 = OpTypeVector %16 2
        %14 = OpTypePointer Private %15
        %17 = OpConstantNull %15
        %13 = OpVariable %14 Private %17
        %20 = OpTypeVector %11 2
        %19 = OpTypePointer Private %20
        %21 = OpConstantNull %20
        %18 = OpVariable %19 Private %21
        %24 = OpTypeVector %7 2
        %23 = OpTypePointer Private %24
        %25 = OpConstantNull %24
        %22 = OpVariable %23 Private %25
        %27 = OpTypeVoid
        %26 = OpTypeFunction %27
        %38 = OpConstant %3 0
        %39 = OpConstant %3 1
        %42 = OpConstant %7 0
        %43 = OpConstant %7 1
        %46 = OpConstantComposite %24 %42 %42
        %47 = OpConstantComposite %24 %43 %43
        %28 = OpFunction %27 None %26
        %29 = OpLabel
        %31 = OpLoad %3 %1
        %30 = OpFUnordNotEqual %11 %31 %4
        OpStore %9 %30
        %33 = OpLoad %7 %5
        %32 = OpINotEqual %11 %33 %8
        OpStore %9 %32
        %35 = OpLoad %15 %13
        %34 = OpINotEqual %20 %35 %17
        OpStore %18 %34
        %37 = OpLoad %11 %9
        %36 = OpSelect %3 %37 %39 %38
        OpStore %1 %36
        %41 = OpLoad %11 %9
        %40 = OpSelect %7 %41 %43 %42
        OpStore %5 %40
        %45 = OpLoad %20 %18
        %44 = OpSelect %24 %45 %47 %46
        OpStore %22 %44
        OpReturn
        OpFunctionEnd
    )");
}

}  // namespace
}  // namespace kest::spirv::writer
