// The builder's constants, loads and accessors: shared constants, access chains, extracts and
// shuffles.

#include "gtest/gtest.h"
#include "kest/lang/spirv/writer/ast_printer/builder_test_helper.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/call_statement.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/module.h"

namespace kest::spirv::writer {
namespace {

using BuilderAccessorTest = BuilderTest;

// Equal composite constants share one id: both stores of (1, 2, 3) use %13. The all-zero vector
// gets no composite of its own; it resolves to %5, the OpConstantNull that already initializes the
// variable. The middle component is written as -0.0, so this also pins that a negative zero counts
// as zero when the null form is chosen.
TEST_F(BuilderAccessorTest, CompositeConstantsAreSharedAndZeroIsNull) {
    // Ids do not rise down the listing. The variable holds %1 while its pointer, vector and scalar
    // types hold %2 to %4, and the body's constants %10 to %13 are numbered after the function and
    // label, %8 and %9, yet are printed before them because SPIR-V keeps constants at module
    // scope. A change in the order in which ids are taken renumbers the expected text even if the
    // instructions stay the same.
    ExpectBuild(R"(
var<private> v : vec3<f32>;
@compute @workgroup_size(1) fn main() {
  v = vec3<f32>(1.0, 2.0, 3.0);
  v = vec3<f32>(1.0, 2.0, 3.0);
  v = vec3<f32>(0.0, -0.0, 0.0);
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
        %10 = OpConstant %4 1
        %11 = OpConstant %4 2
        %12 = OpConstant %4 3
        %13 = OpConstantComposite %3 %10 %11 %12
        %8 = OpFunction %7 None %6
        %9 = OpLabel
        OpStore %1 %13
        OpStore %1 %13
        OpStore %1 %5
        OpReturn
        OpFunctionEnd
    )");
}

// The value 1 is needed as u32, i32 and f16 and yields three constants, %24, %25 and %26, because
// a constant is tied to its type. Within one type sharing spans functions: %21, the true first
// needed in f, is used again by the store in main. The f16 module also lists four capabilities
// beyond Shader, although h is only a private variable.
TEST_F(BuilderAccessorTest, ScalarConstantsByKindAndBits) {
    ExpectBuild(R"(
enable f16;
var<private> a : u32;
var<private> b : i32;
var<private> c : bool;
var<private> h : f16;
fn f() { c = true; }
@compute @workgroup_size(1) fn main() {
  a = 1u;
  b = 1i;
  c = true;
  h = 1.0h;
  f();
}
)",
                R"(
        OpCapability Shader
        OpCapability Float16
        OpCapability UniformAndStorageBuffer16BitAccess
        OpCapability StorageBuffer16BitAccess
        OpCapability StorageInputOutput16
        OpMemoryModel Logical GLSL450
        OpEntryPoint GLCompute %22 "main"
        OpExecutionMode %22 LocalSize 1 1 1
        OpName %1 "a"
        OpName %5 "b"
        OpName %9 "c"
        OpName %13 "h"
        OpName %19 "f"
        OpName %22 "main"
        %3 = OpTypeInt 32 0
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
        %15 = OpTypeFloat 16
        %14 = OpTypePointer Private %15
        %16 = OpConstantNull %15
        %13 = OpVariable %14 Private %16
        %18 = OpTypeVoid
        %17 = OpTypeFunction %18
        %21 = OpConstantTrue %11
        %24 = OpConstant %3 1
        %25 = OpConstant %7 1
        %26 = OpConstant %15 0x1p+0
        %19 = OpFunction %18 None %17
        %20 = OpLabel
        OpStore %9 %21
        OpReturn
        OpFunctionEnd
        %22 = OpFunction %18 None %17
        %23 = OpLabel
        OpStore %1 %24
        OpStore %5 %25
        OpStore %9 %21
        OpStore %13 %26
        %27 = OpFunctionCall %18 %19
        OpReturn
        OpFunctionEnd
    )");
    // The f16 constant's literal word is the binary16 pattern of 1.0.
    bool found = false;
    // A SPIR-V module starts with a five-word header, so the scan begins at word 5. The bound i +
    // 3 keeps the furthest read, the literal, inside the vector. The loop moves word by word, not
    // instruction by instruction, so it relies on three matching words to recognize the constant.
    for (size_t i = 5; i + 3 < words.size(); i++) {
        // An instruction's first word holds its word count in the high half and its opcode in the
        // low half. OpConstant with a one-word literal takes four words: this one, type id, result
        // id and literal. The ids 15 and 26 are %15 and %26 from the listing above, so they must
        // change with it if the shader is edited.
        if (words[i] == (4u << 16 | OpConstant) && words[i + 1] == 15 && words[i + 2] == 26) {
            // 0x3c00 has sign 0, biased exponent 15 and a zero fraction, which is 2^0. Comparing
            // the full word also checks that the upper 16 bits are zero.
            EXPECT_EQ(words[i + 3], 0x3c00u);
            found = true;
        }
    }
    // Without this check the test would pass with the literal unexamined if no word sequence
    // matched.
    EXPECT_TRUE(found);
}

TEST_F(BuilderAccessorTest, MemoryAccessorsGatherOneAccessChain) {
    ExpectBuild(R"(
var<private> a : array<vec4<f32>, 4>;
var<private> x : f32;
@compute @workgroup_size(1) fn main() {
  let i = 1i;
  x = a[i].y;
}
)",
                R"(
        OpCapability Shader
        OpMemoryModel Logical GLSL450
        OpEntryPoint GLCompute %14 "main"
        OpExecutionMode %14 LocalSize 1 1 1
        OpName %1 "a"
        OpName %9 "x"
        OpName %14 "main"
        OpDecorate %3 ArrayStride 16
        %5 = OpTypeFloat 32
        %4 = OpTypeVector %5 4
        %6 = OpTypeInt 32 0
        %7 = OpConstant %6 4
        %3 = OpTypeArray %4 %7
        %2 = OpTypePointer Private %3
        %8 = OpConstantNull %3
        %1 = OpVariable %2 Private %8
        %10 = OpTypePointer Private %5
        %11 = OpConstantNull %5
        %9 = OpVariable %10 Private %11
        %13 = OpTypeVoid
        %12 = OpTypeFunction %13
        %16 = OpTypeInt 32 1
        %17 = OpConstant %16 1
        %18 = OpConstant %6 1
        %14 = OpFunction %13 None %12
        %15 = OpLabel
        %19 = OpAccessChain %10 %1 %17 %18
        %20 = OpLoad %5 %19
        OpStore %9 %20
        OpReturn
        OpFunctionEnd
    )");
}

// The let holds a loaded value, %17, not a pointer, so v is loaded once and both accesses read
// from that result. The index j is known only at run time and needs OpVectorExtractDynamic,
// whereas the constant index 2 goes into OpCompositeExtract as a literal.
TEST_F(BuilderAccessorTest, ValueAccessorsExtract) {
    ExpectBuild(R"(
var<private> v : vec4<f32>;
var<private> x : f32;
var<private> j : i32;
@compute @workgroup_size(1) fn main() {
  let l = v;
  x = l[j];
  x = l[2];
}
)",
                R"(
        OpCapability Shader
        OpMemoryModel Logical GLSL450
        OpEntryPoint GLCompute %15 "main"
        OpExecutionMode %15 LocalSize 1 1 1
        OpName %1 "v"
        OpName %6 "x"
        OpName %9 "j"
        OpName %15 "main"
        %4 = OpTypeFloat 32
        %3 = OpTypeVector %4 4
        %2 = OpTypePointer Private %3
        %5 = OpConstantNull %3
        %1 = OpVariable %2 Private %5
        %7 = OpTypePointer Private %4
        %8 = OpConstantNull %4
        %6 = OpVariable %7 Private %8
        %11 = OpTypeInt 32 1
        %10 = OpTypePointer Private %11
        %12 = OpConstantNull %11
        %9 = OpVariable %10 Private %12
        %14 = OpTypeVoid
        %13 = OpTypeFunction %14
        %20 = OpConstant %11 2
        %15 = OpFunction %14 None %13
        %16 = OpLabel
        %17 = OpLoad %3 %1
        %18 = OpLoad %11 %9
        %19 = OpVectorExtractDynamic %4 %17 %18
        OpStore %6 %19
        %21 = OpCompositeExtract %4 %17 2
        OpStore %6 %21
        OpReturn
        OpFunctionEnd
    )");
}

// A pointer cannot address several components at once, so .xy loads the whole vec4 and shuffles it
// with literals 0 and 1, passing %22 twice because OpVectorShuffle takes two vectors. The single
// component .z instead extends the chain with index 2 and loads just one f32. Member m sits at
// offset 16 because vec4<f32> is 16-byte aligned.
TEST_F(BuilderAccessorTest, SwizzlesOfMemory) {
    ExpectBuild(R"(
struct S { a : f32, m : vec4<f32> }
var<private> s : S;
var<private> v2 : vec2<f32>;
var<private> x : f32;
@compute @workgroup_size(1) fn main() {
  v2 = s.m.xy;
  x = s.m.z;
}
)",
                R"(
        OpCapability Shader
        OpMemoryModel Logical GLSL450
        OpEntryPoint GLCompute %16 "main"
        OpExecutionMode %16 LocalSize 1 1 1
        OpName %3 "S"
        OpMemberName %3 0 "a"
        OpMemberName %3 1 "m"
        OpName %1 "s"
        OpName %7 "v2"
        OpName %11 "x"
        OpName %16 "main"
        OpMemberDecorate %3 0 Offset 0
        OpMemberDecorate %3 1 Offset 16
        %4 = OpTypeFloat 32
        %5 = OpTypeVector %4 4
        %3 = OpTypeStruct %4 %5
        %2 = OpTypePointer Private %3
        %6 = OpConstantNull %3
        %1 = OpVariable %2 Private %6
        %9 = OpTypeVector %4 2
        %8 = OpTypePointer Private %9
        %10 = OpConstantNull %9
        %7 = OpVariable %8 Private %10
        %12 = OpTypePointer Private %4
        %13 = OpConstantNull %4
        %11 = OpVariable %12 Private %13
        %15 = OpTypeVoid
        %14 = OpTypeFunction %15
        %18 = OpTypeInt 32 0
        %19 = OpConstant %18 1
        %20 = OpTypePointer Private %5
        %24 = OpConstant %18 2
        %16 = OpFunction %15 None %14
        %17 = OpLabel
        %21 = OpAccessChain %20 %1 %19
        %22 = OpLoad %5 %21
        %23 = OpVectorShuffle %9 %22 %22 0 1
        OpStore %7 %23
        %25 = OpAccessChain %12 %1 %19 %24
        %26 = OpLoad %4 %25
        OpStore %11 %26
        OpReturn
        OpFunctionEnd
    )");
}

// The indexed object is the constant %16, which has no address for an access chain. The dynamic
// index therefore extracts from the constant's value directly, and no temporary variable is
// created to hold it.
TEST_F(BuilderAccessorTest, ConstantObjectWithDynamicIndex) {
    ExpectBuild(R"(
var<private> x : f32;
var<private> j : i32;
@compute @workgroup_size(1) fn main() {
  x = vec2<f32>(1.0, 2.0)[j];
}
)",
                R"(
        OpCapability Shader
        OpMemoryModel Logical GLSL450
        OpEntryPoint GLCompute %11 "main"
        OpExecutionMode %11 LocalSize 1 1 1
        OpName %1 "x"
        OpName %5 "j"
        OpName %11 "main"
        %3 = OpTypeFloat 32
        %2 = OpTypePointer Private %3
        %4 = OpConstantNull %3
        %1 = OpVariable %2 Private %4
        %7 = OpTypeInt 32 1
        %6 = OpTypePointer Private %7
        %8 = OpConstantNull %7
        %5 = OpVariable %6 Private %8
        %10 = OpTypeVoid
        %9 = OpTypeFunction %10
        %13 = OpTypeVector %3 2
        %14 = OpConstant %3 1
        %15 = OpConstant %3 2
        %16 = OpConstantComposite %13 %14 %15
        %11 = OpFunction %10 None %9
        %12 = OpLabel
        %17 = OpLoad %7 %5
        %18 = OpVectorExtractDynamic %3 %16 %17
        OpStore %1 %18
        OpReturn
        OpFunctionEnd
    )");
}

TEST_F(BuilderAccessorTest, IdentifierThatIsNotAVariable) {
    Builder& b = MakeBuilder(R"(
fn f() {}
@compute @workgroup_size(1) fn main() { f(); }
)");
    // The ordinary build handles f() without trouble; the error below comes only from passing the
    // call's target straight to the identifier path.
    ASSERT_TRUE(b.Build());
    // Functions are indexed in source order, so 1 is main, and its first statement is the call to
    // f.
    auto* call = parsed.program.AST()->functions[1]->body->statements[0]->As<ast::CallStatement>();
    ASSERT_NE(call, nullptr);
    // Zero is never a valid SPIR-V id, so it can stand for failure here.
    EXPECT_EQ(b.GenerateIdentifierExpression(call->expr->target), 0u);
    // The whole list is compared, so a second message, or one left by Build, would also fail the
    // test.
    EXPECT_EQ(ice.Messages(),
              std::vector<std::string>{"identifier 'f' does not resolve to a variable"});
    ice.Reset();
}

}  // namespace
}  // namespace kest::spirv::writer
