// The builder's builtin calls: core instructions, GLSL.std.450 instructions, and the builtins
// that take more than one instruction or none.

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/writer/ast_printer/builder_test_helper.h"

namespace kest::spirv::writer {
namespace {

using BuilderBuiltinTest = BuilderTest;

// The argument's type picks the instruction. abs on f32 becomes FAbs, while abs on an unsigned
// vector has nothing to compute, so %20 is loaded and stored straight back. clamp splits the same
// way, into NClamp for f32 and SClamp for the signed vector. round maps to RoundEven, which takes
// ties to the even neighbour, so 2.5 gives 2.
TEST_F(BuilderBuiltinTest, GlslStd450InstructionsByType) {
    // Ids in the expected text are numbered in the order they were taken, not the order they are
    // printed. The first abs(f) takes its result id %21, then %22 for the import, then %23 for the
    // load, so the import near the top carries a late number. %19 goes to abs(u) and appears
    // nowhere. Later calls reuse %22, which keeps a single OpExtInstImport.
    ExpectBuild(R"(
var<private> f : f32;
var<private> u : vec2<u32>;
var<private> iv : vec3<i32>;
@compute @workgroup_size(1) fn main() {
  u = abs(u);
  f = abs(f);
  f = clamp(f, f, f);
  iv = clamp(iv, iv, iv);
  f = round(f);
}
)",
                R"(
        OpCapability Shader
        %22 = OpExtInstImport "GLSL.std.450"
        OpMemoryModel Logical GLSL450
        OpEntryPoint GLCompute %17 "main"
        OpExecutionMode %17 LocalSize 1 1 1
        OpName %1 "f"
        OpName %5 "u"
        OpName %10 "iv"
        OpName %17 "main"
        %3 = OpTypeFloat 32
        %2 = OpTypePointer Private %3
        %4 = OpConstantNull %3
        %1 = OpVariable %2 Private %4
        %8 = OpTypeInt 32 0
        %7 = OpTypeVector %8 2
        %6 = OpTypePointer Private %7
        %9 = OpConstantNull %7
        %5 = OpVariable %6 Private %9
        %13 = OpTypeInt 32 1
        %12 = OpTypeVector %13 3
        %11 = OpTypePointer Private %12
        %14 = OpConstantNull %12
        %10 = OpVariable %11 Private %14
        %16 = OpTypeVoid
        %15 = OpTypeFunction %16
        %17 = OpFunction %16 None %15
        %18 = OpLabel
        %20 = OpLoad %7 %5
        OpStore %5 %20
        %23 = OpLoad %3 %1
        %21 = OpExtInst %3 %22 FAbs %23
        OpStore %1 %21
        %25 = OpLoad %3 %1
        %26 = OpLoad %3 %1
        %27 = OpLoad %3 %1
        %24 = OpExtInst %3 %22 NClamp %25 %26 %27
        OpStore %1 %24
        %29 = OpLoad %12 %10
        %30 = OpLoad %12 %10
        %31 = OpLoad %12 %10
        %28 = OpExtInst %12 %22 SClamp %29 %30 %31
        OpStore %10 %28
        %33 = OpLoad %3 %1
        %32 = OpExtInst %3 %22 RoundEven %33
        OpStore %1 %32
        OpReturn
        OpFunctionEnd
    )");
}

// OpDot accepts only floating-point vectors, so an integer dot is spelled out as one multiply per
// component and a running sum. For a = (1, 2, 3) the products are 1, 4 and 9: %22 holds 1 + 4 = 5
// and %13 holds 5 + 9 = 14.
TEST_F(BuilderBuiltinTest, IntegerDotProductIsExpanded) {
    // Both arguments are loaded once, as %14 and %15, before any component is extracted, and each
    // extract reads from those copies. The result id %13 is taken before the arguments are
    // generated and goes to the last addition, so the store names %13 although %25 is the higher
    // number.
    ExpectBuild(R"(
var<private> a : vec3<i32>;
var<private> r : i32;
@compute @workgroup_size(1) fn main() { r = dot(a, a); }
)",
                R"(
        OpCapability Shader
        OpMemoryModel Logical GLSL450
        OpEntryPoint GLCompute %11 "main"
        OpExecutionMode %11 LocalSize 1 1 1
        OpName %1 "a"
        OpName %6 "r"
        OpName %11 "main"
        %4 = OpTypeInt 32 1
        %3 = OpTypeVector %4 3
        %2 = OpTypePointer Private %3
        %5 = OpConstantNull %3
        %1 = OpVariable %2 Private %5
        %7 = OpTypePointer Private %4
        %8 = OpConstantNull %4
        %6 = OpVariable %7 Private %8
        %10 = OpTypeVoid
        %9 = OpTypeFunction %10
        %11 = OpFunction %10 None %9
        %12 = OpLabel
        %14 = OpLoad %3 %1
        %15 = OpLoad %3 %1
        %16 = OpCompositeExtract %4 %14 0
        %17 = OpCompositeExtract %4 %15 0
        %18 = OpIMul %4 %16 %17
        %19 = OpCompositeExtract %4 %14 1
        %20 = OpCompositeExtract %4 %15 1
        %21 = OpIMul %4 %19 %20
        %22 = OpIAdd %4 %18 %21
        %23 = OpCompositeExtract %4 %14 2
        %24 = OpCompositeExtract %4 %15 2
        %25 = OpIMul %4 %23 %24
        %13 = OpIAdd %4 %22 %25
        OpStore %6 %13
        OpReturn
        OpFunctionEnd
    )");
}

// OpSelect is given a condition with as many components as its values, and FMix wants three
// operands of one type. The scalar c is therefore repeated into a vec4<bool> (%22) and the scalar
// 0.5 into a vec4<f32> (%30) before the instruction that needs it.
TEST_F(BuilderBuiltinTest, SelectAndMixSplatTheirScalars) {
    // WGSL passes the condition of select last while OpSelect takes it first, hence the load of c
    // as %15 ahead of both loads of v. Function-scope variables must open the function's first
    // block, so %19 and %28 stand before those loads despite their higher ids. The null %5 made
    // for the private variable v also initialises %28.
    ExpectBuild(R"(
var<private> v : vec4<f32>;
var<private> c : bool;
@compute @workgroup_size(1) fn main() {
  v = select(v, v, c);
  v = mix(v, v, 0.5);
}
)",
                R"(
        OpCapability Shader
        %24 = OpExtInstImport "GLSL.std.450"
        OpMemoryModel Logical GLSL450
        OpEntryPoint GLCompute %12 "main"
        OpExecutionMode %12 LocalSize 1 1 1
        OpName %1 "v"
        OpName %6 "c"
        OpName %12 "main"
        %4 = OpTypeFloat 32
        %3 = OpTypeVector %4 4
        %2 = OpTypePointer Private %3
        %5 = OpConstantNull %3
        %1 = OpVariable %2 Private %5
        %8 = OpTypeBool
        %7 = OpTypePointer Private %8
        %9 = OpConstantNull %8
        %6 = OpVariable %7 Private %9
        %11 = OpTypeVoid
        %10 = OpTypeFunction %11
        %18 = OpTypeVector %8 4
        %20 = OpTypePointer Function %18
        %21 = OpConstantNull %18
        %27 = OpConstant %4 0.5
        %29 = OpTypePointer Function %3
        %12 = OpFunction %11 None %10
        %13 = OpLabel
        %19 = OpVariable %20 Function %21
        %28 = OpVariable %29 Function %5
        %15 = OpLoad %8 %6
        %16 = OpLoad %3 %1
        %17 = OpLoad %3 %1
        %22 = OpCompositeConstruct %18 %15 %15 %15 %15
        %14 = OpSelect %3 %22 %16 %17
        OpStore %1 %14
        %25 = OpLoad %3 %1
        %26 = OpLoad %3 %1
        %30 = OpCompositeConstruct %3 %27 %27 %27 %27
        %23 = OpExtInst %3 %24 FMix %25 %26 %30
        OpStore %1 %23
        OpReturn
        OpFunctionEnd
    )");
}

// dpdxFine needs the DerivativeControl capability on top of Shader, while plain dpdx does not. Two
// fine calls in one expression show that the second request adds no second OpCapability line.
TEST_F(BuilderBuiltinTest, DerivativeControlIsDeclaredOnce) {
    // Each call takes its result id before loading its argument, so %9 is computed from %10. The
    // additions take theirs after both operands: the sum groups from the left as %13 = %9 + %11,
    // then %16 = %13 + %14.
    ExpectBuild(R"(
var<private> f : f32;
@fragment fn main() { f = dpdxFine(f) + dpdxFine(f) + dpdx(f); }
)",
                R"(
        OpCapability Shader
        OpCapability DerivativeControl
        OpMemoryModel Logical GLSL450
        OpEntryPoint Fragment %7 "main"
        OpExecutionMode %7 OriginUpperLeft
        OpName %1 "f"
        OpName %7 "main"
        %3 = OpTypeFloat 32
        %2 = OpTypePointer Private %3
        %4 = OpConstantNull %3
        %1 = OpVariable %2 Private %4
        %6 = OpTypeVoid
        %5 = OpTypeFunction %6
        %7 = OpFunction %6 None %5
        %8 = OpLabel
        %10 = OpLoad %3 %1
        %9 = OpDPdxFine %3 %10
        %12 = OpLoad %3 %1
        %11 = OpDPdxFine %3 %12
        %13 = OpFAdd %3 %9 %11
        %15 = OpLoad %3 %1
        %14 = OpDPdx %3 %15
        %16 = OpFAdd %3 %13 %14
        OpStore %1 %16
        OpReturn
        OpFunctionEnd
    )");
}

// These checks look for instruction names instead of comparing the whole module, so unrelated
// changes in numbering mostly leave them alone. extractBits is called on u32 and on i32 because
// signedness selects between the zero-extending OpBitFieldUExtract and the sign-extending
// OpBitFieldSExtract.
TEST_F(BuilderBuiltinTest, AnyAllBitsAndMatrices) {
    // The order of the declarations matters: b comes first, so its variable, pointer type and bool
    // type take %1, %2 and %3. The searches below spell %3 out as the bool result type, and a
    // variable placed ahead of b would shift it.
    const std::string text = Build(R"(
var<private> b : bool;
var<private> bv : vec3<bool>;
var<private> u : u32;
var<private> i : i32;
var<private> m : mat2x3<f32>;
var<private> mt : mat3x2<f32>;
@compute @workgroup_size(1) fn main() {
  b = any(b);
  b = all(bv);
  b = any(bv);
  u = countOneBits(u);
  u = reverseBits(u);
  u = extractBits(u, 1u, 2u);
  i = extractBits(i, 1u, 2u);
  u = insertBits(u, u, 1u, 2u);
  mt = transpose(m);
}
)");
    for (const char* instruction :
         {"OpAll %3", "OpAny %3", "OpBitCount", "OpBitReverse", "OpBitFieldUExtract",
          "OpBitFieldSExtract", "OpBitFieldInsert", "OpTranspose"}) {
        // The failure message prints the instruction being looked for and then the whole module,
        // since the loop would otherwise not show which entry was absent.
        EXPECT_NE(text.find(instruction), std::string::npos) << instruction << "\n" << text;
    }
    // any() of a scalar is the scalar itself.
    EXPECT_EQ(text.find("OpAny %3 %"), text.rfind("OpAny %3 %")) << text;
}

// The four signed bytes travel packed in a u32, so OpSDot takes two unsigned scalars and returns
// an i32. With scalar operands it has to be told the layout, hence the trailing
// PackedVectorFormat4x8Bit. For a = 0x01020304 the result is 1 + 4 + 9 + 16 = 30.
TEST_F(BuilderBuiltinTest, PackedDotProducts) {
    // The instruction brings in two capabilities and the extension that defines them. The module
    // layout fixes their place: capabilities first, then OpExtension, then the memory model.
    ExpectBuild(R"(
enable brisalin_experimental_dp4a;
var<private> a : u32;
var<private> r : i32;
@compute @workgroup_size(1) fn main() { r = dot4I8Packed(a, a); }
)",
                R"(
        OpCapability Shader
        OpCapability DotProduct
        OpCapability DotProductInput4x8BitPacked
        OpExtension "SPV_KHR_integer_dot_product"
        OpMemoryModel Logical GLSL450
        OpEntryPoint GLCompute %11 "main"
        OpExecutionMode %11 LocalSize 1 1 1
        OpName %1 "a"
        OpName %5 "r"
        OpName %11 "main"
        %3 = OpTypeInt 32 0
        %2 = OpTypePointer Private %3
        %4 = OpConstantNull %3
        %1 = OpVariable %2 Private %4
        %7 = OpTypeInt 32 1
        %6 = OpTypePointer Private %7
        %8 = OpConstantNull %7
        %5 = OpVariable %6 Private %8
        %10 = OpTypeVoid
        %9 = OpTypeFunction %10
        %11 = OpFunction %10 None %9
        %12 = OpLabel
        %14 = OpLoad %3 %1
        %15 = OpLoad %3 %1
        %13 = OpSDot %7 %14 %15 PackedVectorFormat4x8Bit
        OpStore %5 %13
        OpReturn
        OpFunctionEnd
    )");
}

TEST_F(BuilderBuiltinTest, SubgroupBallotAndBroadcast) {
    const std::string text = Build(R"(
enable brisalin_experimental_subgroups;
var<private> b : vec4<u32>;
var<private> f : f32;
@compute @workgroup_size(1) fn main() {
  b = subgroupBallot();
  f = subgroupBroadcast(f, 1u);
}
)");
    EXPECT_TRUE(HasInstruction(text, "OpCapability GroupNonUniformBallot")) << text;
    // A bare % leaves the id's number open. The three operands are the result type, the scope and
    // the predicate.
    EXPECT_TRUE(HasInstruction(text, "= OpGroupNonUniformBallot % % %")) << text;
    EXPECT_TRUE(HasInstruction(text, "= OpGroupNonUniformBroadcast % % % %")) << text;
    // Group instructions take their scope as the id of a constant, not as a literal in the
    // instruction, so the value 3 has to show up as an OpConstant of its own.
    EXPECT_TRUE(HasInstruction(text, "= OpConstant % 3")) << "the subgroup scope\n" << text;
}

// The WGSL is valid; it is the writer that has no instruction for countLeadingZeros and expects
// the call to have been rewritten earlier. Skipping that rewrite must stop the build instead of
// yielding a module.
TEST_F(BuilderBuiltinTest, BuiltinsLeftToThePolyfillsAreRejected) {
    Builder& b = MakeBuilder(R"(
var<private> u : u32;
@compute @workgroup_size(1) fn main() { u = countLeadingZeros(u); }
)");
    EXPECT_FALSE(b.Build());
    // Comparing the whole list also pins the count: one message, with no follow-up errors from the
    // assignment around the call.
    EXPECT_EQ(ice.Messages(), std::vector<std::string>{"unknown method countLeadingZeros"});
    ice.Reset();
}

TEST_F(BuilderBuiltinTest, ArrayLengthOfTheLastMember) {
    Builder& b = MakeBuilder(R"(
struct S { a : u32, b : u32, values : array<f32> }
@group(0) @binding(0) var<storage, read_write> s : S;
@compute @workgroup_size(1) fn main() { s.a = arrayLength(&s.values); }
)");
    // A fatal assertion, because the lines below disassemble the module and mean nothing after a
    // failed build.
    ASSERT_TRUE(b.Build());
    // Not validated: the buffer structure has no Block without the block-layout rewrite.
    const std::string text = test::Disassemble(test::Words(b.Module()));
    // OpArrayLength takes the pointer to the structure and a literal member index, although the
    // WGSL passes a pointer to the array itself. With a as 0 and b as 1, values is member 2. The
    // newline in the pattern makes that index the end of the instruction.
    EXPECT_NE(text.find("= OpArrayLength %4 %1 2\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace kest::spirv::writer
