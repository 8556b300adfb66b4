// Reads whose values are checked on lavapipe with the validation layer on: integer instructions
// whose operands have the other signedness than they ask for, matrices and arrays of a stride
// of their own, and SPIR-V 1.0's storage buffers. Each read program goes back through the SPIR-V
// writer; its results are compared with values computed here, or with what the module glslang
// made leaves.

#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/reader.h"
#include "kest/lang/spirv/reader/reader_test_helper.h"
#include "kest/lang/spirv/writer/lavapipe_test_helper.h"

namespace kest::spirv::reader {
namespace {

using spirv::writer::test::BoundBuffer;
using spirv::writer::test::Lavapipe;

/// One integer instruction: the assembly that makes %r, a u32, from the u32 values %a, %b and
/// %c and their i32 bitcasts %ai, %bi and %ci, and the value it must give.
struct IntegerCase {
    const char* name;
    const char* assembly;
    std::function<uint32_t(uint32_t a, uint32_t b, uint32_t c)> expected;
};

int32_t S(uint32_t v) {
    return static_cast<int32_t>(v);
}
uint32_t U(int32_t v) {
    return static_cast<uint32_t>(v);
}
uint32_t F(float v) {
    return std::bit_cast<uint32_t>(v);
}
uint32_t Msb(uint32_t v) {
    return v == 0 ? ~0u : 31u - static_cast<uint32_t>(std::countl_zero(v));
}

const IntegerCase kIntegerCases[] = {
    // Operands that must be signed, given unsigned; results declared unsigned.
    {"ConvertSToF", "%f = OpConvertSToF %float %a\n%r = OpBitcast %uint %f",
     [](uint32_t a, uint32_t, uint32_t) { return F(static_cast<float>(S(a))); }},
    {"SNegate", "%r = OpSNegate %uint %a", [](uint32_t a, uint32_t, uint32_t) { return U(-S(a)); }},
    {"SDiv", "%r = OpSDiv %uint %a %b",
     [](uint32_t a, uint32_t b, uint32_t) { return U(S(a) / S(b)); }},
    {"SRem", "%r = OpSRem %uint %a %b",
     [](uint32_t a, uint32_t b, uint32_t) { return U(S(a) % S(b)); }},
    {"SMod", "%r = OpSMod %uint %a %b",
     [](uint32_t a, uint32_t b, uint32_t) {
         const int32_t r = S(a) % S(b);
         return U(r != 0 && (r < 0) != (S(b) < 0) ? r + S(b) : r);
     }},
    {"SGreaterThan", "%t = OpSGreaterThan %bool %a %b\n%r = OpSelect %uint %t %one %zero",
     [](uint32_t a, uint32_t b, uint32_t) { return S(a) > S(b) ? 1u : 0u; }},
    {"SGreaterThanEqual", "%t = OpSGreaterThanEqual %bool %a %b\n%r = OpSelect %uint %t %one %zero",
     [](uint32_t a, uint32_t b, uint32_t) { return S(a) >= S(b) ? 1u : 0u; }},
    {"SLessThan", "%t = OpSLessThan %bool %a %b\n%r = OpSelect %uint %t %one %zero",
     [](uint32_t a, uint32_t b, uint32_t) { return S(a) < S(b) ? 1u : 0u; }},
    {"SLessThanEqual", "%t = OpSLessThanEqual %bool %a %b\n%r = OpSelect %uint %t %one %zero",
     [](uint32_t a, uint32_t b, uint32_t) { return S(a) <= S(b) ? 1u : 0u; }},
    {"SAbs", "%r = OpExtInst %uint %glsl SAbs %a",
     [](uint32_t a, uint32_t, uint32_t) { return U(S(a) < 0 ? -S(a) : S(a)); }},
    {"SSign", "%r = OpExtInst %uint %glsl SSign %a",
     [](uint32_t a, uint32_t, uint32_t) {
         return U(S(a) > 0 ? 1 : S(a) < 0 ? -1 : 0);
     }},
    {"SMin", "%r = OpExtInst %uint %glsl SMin %a %b",
     [](uint32_t a, uint32_t b, uint32_t) { return U(std::min(S(a), S(b))); }},
    {"SMax", "%r = OpExtInst %uint %glsl SMax %a %b",
     [](uint32_t a, uint32_t b, uint32_t) { return U(std::max(S(a), S(b))); }},
    {"SClamp", "%r = OpExtInst %uint %glsl SClamp %a %minus_five %seven",
     [](uint32_t a, uint32_t, uint32_t) { return U(std::min(std::max(S(a), -5), 7)); }},
    {"FindSMsb", "%r = OpExtInst %uint %glsl FindSMsb %a",
     [](uint32_t a, uint32_t, uint32_t) { return S(a) < 0 ? Msb(~a) : Msb(a); }},
    // Operands that must be unsigned, given signed; results declared signed where SPIR-V lets
    // them be.
    {"ConvertUToF", "%f = OpConvertUToF %float %ai\n%r = OpBitcast %uint %f",
     [](uint32_t a, uint32_t, uint32_t) { return F(static_cast<float>(a)); }},
    {"UGreaterThan", "%t = OpUGreaterThan %bool %ai %bi\n%r = OpSelect %uint %t %one %zero",
     [](uint32_t a, uint32_t b, uint32_t) { return a > b ? 1u : 0u; }},
    {"UGreaterThanEqual",
     "%t = OpUGreaterThanEqual %bool %ai %bi\n%r = OpSelect %uint %t %one %zero",
     [](uint32_t a, uint32_t b, uint32_t) { return a >= b ? 1u : 0u; }},
    {"ULessThan", "%t = OpULessThan %bool %ai %bi\n%r = OpSelect %uint %t %one %zero",
     [](uint32_t a, uint32_t b, uint32_t) { return a < b ? 1u : 0u; }},
    {"ULessThanEqual", "%t = OpULessThanEqual %bool %ai %bi\n%r = OpSelect %uint %t %one %zero",
     [](uint32_t a, uint32_t b, uint32_t) { return a <= b ? 1u : 0u; }},
    {"UMin", "%t = OpExtInst %int %glsl UMin %ai %bi\n%r = OpBitcast %uint %t",
     [](uint32_t a, uint32_t b, uint32_t) { return std::min(a, b); }},
    {"UMax", "%t = OpExtInst %int %glsl UMax %ai %bi\n%r = OpBitcast %uint %t",
     [](uint32_t a, uint32_t b, uint32_t) { return std::max(a, b); }},
    {"UClamp", "%t = OpExtInst %int %glsl UClamp %ai %three_i %large_i\n%r = OpBitcast %uint %t",
     [](uint32_t a, uint32_t, uint32_t) { return std::min(std::max(a, 3u), 0x80000000u); }},
    {"FindUMsb", "%t = OpExtInst %int %glsl FindUMsb %ai\n%r = OpBitcast %uint %t",
     [](uint32_t a, uint32_t, uint32_t) { return Msb(a); }},
    // Operands of both signednesses; results of the other signedness than the first operand.
    {"IAdd", "%r = OpIAdd %uint %ai %b", [](uint32_t a, uint32_t b, uint32_t) { return a + b; }},
    {"ISub", "%r = OpISub %uint %ai %b", [](uint32_t a, uint32_t b, uint32_t) { return a - b; }},
    {"IMul", "%t = OpIMul %int %a %bi\n%r = OpBitcast %uint %t",
     [](uint32_t a, uint32_t b, uint32_t) { return a * b; }},
    {"IEqual", "%t = OpIEqual %bool %ai %c\n%r = OpSelect %uint %t %one %zero",
     [](uint32_t a, uint32_t, uint32_t c) { return a == c ? 1u : 0u; }},
    {"INotEqual", "%t = OpINotEqual %bool %a %ci\n%r = OpSelect %uint %t %one %zero",
     [](uint32_t a, uint32_t, uint32_t c) { return a != c ? 1u : 0u; }},
    {"BitwiseOr", "%r = OpBitwiseOr %uint %ai %b",
     [](uint32_t a, uint32_t b, uint32_t) { return a | b; }},
    {"BitwiseXor", "%t = OpBitwiseXor %int %a %bi\n%r = OpBitcast %uint %t",
     [](uint32_t a, uint32_t b, uint32_t) { return a ^ b; }},
    {"BitwiseAnd", "%r = OpBitwiseAnd %uint %ai %b",
     [](uint32_t a, uint32_t b, uint32_t) { return a & b; }},
    {"ShiftRightLogical", "%t = OpShiftRightLogical %int %ai %seven\n%r = OpBitcast %uint %t",
     [](uint32_t a, uint32_t, uint32_t) { return a >> 7; }},
    {"ShiftRightArithmetic", "%r = OpShiftRightArithmetic %uint %a %three_i",
     [](uint32_t a, uint32_t, uint32_t) { return U(S(a) >> 3); }},
    {"ShiftLeftLogical", "%r = OpShiftLeftLogical %uint %ai %seven",
     [](uint32_t a, uint32_t, uint32_t) { return a << 7; }},
    {"Not", "%t = OpNot %int %a\n%r = OpBitcast %uint %t",
     [](uint32_t a, uint32_t, uint32_t) { return ~a; }},
    {"BitCount", "%r = OpBitCount %uint %ai",
     [](uint32_t a, uint32_t, uint32_t) { return static_cast<uint32_t>(std::popcount(a)); }},
    // The i32 minimum, a constant WGSL has no literal for.
    {"I32Minimum", "%r = OpBitcast %uint %large_i",
     [](uint32_t, uint32_t, uint32_t) { return 0x80000000u; }},
    {"FindILsb", "%r = OpExtInst %uint %glsl FindILsb %ai",
     [](uint32_t a, uint32_t, uint32_t) {
         return a == 0 ? ~0u : static_cast<uint32_t>(std::countr_zero(a));
     }},
};

/// Operands (a, b, c) of both signs, none of them a divisor of zero, nor the i32 minimum.
const uint32_t kOperands[][3] = {
    {17, 5, 17},         {U(-17), 5, 3},          {17, U(-5), U(-17)}, {U(-17), U(-5), 0},
    {0x7fffff00u, 3, 9}, {U(-1), 0x7fffffffu, 1}, {0, 1, 0},           {U(-123456), U(-7), 2},
};

/// A compute shader of one invocation per operand triple: invocation i reads words 3i to 3i + 2
/// of the buffer and writes each case's %r after the operands, at word 3n + i * cases + k.
std::string IntegerModule() {
    const size_t count = std::size(kOperands);
    std::string body;
    for (size_t k = 0; k < std::size(kIntegerCases); k++) {
        std::string assembly = kIntegerCases[k].assembly;
        // Each case's ids are its own.
        std::string renamed;
        for (size_t i = 0; i < assembly.size(); i++) {
            renamed += assembly[i];
            if (assembly[i] == '%') {
                const size_t end = assembly.find_first_of(" \n", i);
                const std::string id = assembly.substr(i + 1, end - i - 1);
                if (id == "r" || id == "t" || id == "f") {
                    renamed += id + std::to_string(k);
                    i = end - 1;
                }
            }
        }
        const std::string r = "%r" + std::to_string(k);
        body += renamed + "\n%slot" + std::to_string(k) + " = OpIAdd %uint %out_base %c" +
                std::to_string(k) + "\n%p" + std::to_string(k) +
                " = OpAccessChain %p_uint %buf %zero %slot" + std::to_string(k) + "\nOpStore %p" +
                std::to_string(k) + " " + r + "\n";
    }
    std::string constants;
    for (size_t k = 0; k < std::size(kIntegerCases); k++) {
        constants += "%c" + std::to_string(k) + " = OpConstant %uint " + std::to_string(k) + "\n";
    }
    return R"(
               OpCapability Shader
      %glsl = OpExtInstImport "GLSL.std.450"
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main" %id
               OpExecutionMode %main LocalSize )" +
           std::to_string(count) + R"( 1 1
               OpDecorate %id BuiltIn LocalInvocationIndex
               OpDecorate %words ArrayStride 4
               OpDecorate %Buf Block
               OpMemberDecorate %Buf 0 Offset 0
               OpDecorate %buf DescriptorSet 0
               OpDecorate %buf Binding 0
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
       %bool = OpTypeBool
      %float = OpTypeFloat 32
        %int = OpTypeInt 32 1
       %uint = OpTypeInt 32 0
       %zero = OpConstant %uint 0
        %one = OpConstant %uint 1
      %three = OpConstant %uint 3
      %seven = OpConstant %uint 7
 %minus_five = OpConstant %uint 4294967291
    %three_i = OpConstant %int 3
    %large_i = OpConstant %int -2147483648
      %cases = OpConstant %uint )" +
           std::to_string(std::size(kIntegerCases)) + R"(
 %operands_n = OpConstant %uint )" +
           std::to_string(3 * count) + "\n" + constants + R"(
      %words = OpTypeRuntimeArray %uint
        %Buf = OpTypeStruct %words
      %p_buf = OpTypePointer StorageBuffer %Buf
     %p_uint = OpTypePointer StorageBuffer %uint
       %p_id = OpTypePointer Input %uint
        %buf = OpVariable %p_buf StorageBuffer
         %id = OpVariable %p_id Input
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
          %i = OpLoad %uint %id
     %a_slot = OpIMul %uint %i %three
     %b_slot = OpIAdd %uint %a_slot %one
    %c_index = OpIAdd %uint %b_slot %one
        %p_a = OpAccessChain %p_uint %buf %zero %a_slot
        %p_b = OpAccessChain %p_uint %buf %zero %b_slot
        %p_c = OpAccessChain %p_uint %buf %zero %c_index
          %a = OpLoad %uint %p_a
          %b = OpLoad %uint %p_b
          %c = OpLoad %uint %p_c
         %ai = OpBitcast %int %a
         %bi = OpBitcast %int %b
         %ci = OpBitcast %int %c
     %offset = OpIMul %uint %i %cases
   %out_base = OpIAdd %uint %operands_n %offset
)" + body + R"(
               OpReturn
               OpFunctionEnd
)";
}

// Each integer instruction of both signednesses, on operands of both signs: the read program
// gives what the instruction means, and so does the module it was read from.
TEST(SpirvReaderValuesOnLavapipeTest, IntegerInstructionsOfEitherSignedness) {
    Lavapipe lavapipe;
    if (!lavapipe.Unavailable().empty()) {
        GTEST_SKIP() << lavapipe.Unavailable();
    }
    const std::string assembly = IntegerModule();
    const std::vector<uint32_t> module = test::Assemble(assembly);
    ASSERT_TRUE(test::IsValid(module)) << assembly;
    const size_t count = std::size(kOperands);
    const size_t cases = std::size(kIntegerCases);
    std::vector<uint32_t> words;
    for (const auto& operands : kOperands) {
        words.insert(words.end(), std::begin(operands), std::end(operands));
    }
    words.resize(3 * count + count * cases, 0xdeadbeefu);

    Program program = Read(module);
    ASSERT_TRUE(program.IsValid()) << test::ToWgsl(program);
    for (const char* road : {"module", "syntax tree", "IR"}) {
        SCOPED_TRACE(road);
        const std::string which = road;
        const std::vector<uint32_t> spirv =
            which == "module" ? module : test::WriteSpirv(program, which == "IR");
        ASSERT_FALSE(spirv.empty());
        std::vector<BoundBuffer> buffers = {{0, false, words}};
        ASSERT_TRUE(lavapipe.Run(spirv, buffers, 1));
        for (size_t i = 0; i < count; i++) {
            const auto& [a, b, c] = kOperands[i];
            for (size_t k = 0; k < cases; k++) {
                // Lavapipe gives OpSMod of operands declared unsigned the sign of the dividend.
                if (which == "module" && std::string(kIntegerCases[k].name) == "SMod") {
                    continue;
                }
                EXPECT_EQ(buffers[0].words[3 * count + i * cases + k],
                          kIntegerCases[k].expected(a, b, c))
                    << kIntegerCases[k].name << " of " << a << ", " << b << ", " << c;
            }
        }
    }
    EXPECT_EQ(lavapipe.Messages(), "");
}

/// One GLSL compute shader of one invocation on one storage buffer, compiled by glslang with
/// `options`, with the words it starts from and some of the words it must leave.
struct GlslRun {
    const char* name;
    const char* options;
    const char* glsl;
    std::vector<uint32_t> words;
    std::vector<std::pair<size_t, uint32_t>> expected;
};

// Shaders of rows the reader lowers: the module glslang made and the read program written again
// leave the same words, and the words computed here.
TEST(SpirvReaderValuesOnLavapipeTest, LoweredGlsl) {
    SKIP_WITHOUT_GLSLANG();
    Lavapipe lavapipe;
    if (!lavapipe.Unavailable().empty()) {
        GTEST_SKIP() << lavapipe.Unavailable();
    }
    // std140 gives a mat2 a column stride of 16 bytes, where WGSL has 8: the columns are
    // wrapped, and whole matrices converted both ways. Words: m at 0, n at 8, k at 16 (three
    // columns of 4 words), c at 28.
    std::vector<uint32_t> matrices;
    for (int i = 0; i < 30; i++) {
        matrices.push_back(F(static_cast<float>(i) - 4.5f));
    }
    const float m0x = -4.5f, m0y = -3.5f, n0x = 3.5f, n0y = 4.5f, n1x = 7.5f, n1y = 8.5f,
                k2z = 21.5f, cx = 23.5f, cy = 24.5f;
    // SPIR-V 1.0's storage buffers: uniform blocks decorated BufferBlock.
    const std::vector<uint32_t> blocks = {F(1.5f), 10u, 20u, 30u, F(-2.0f), F(0.25f)};
    const GlslRun runs[] = {
        {"StridedMatrices",
         "",
         R"(#version 450
layout(local_size_x = 1) in;
layout(std140, binding = 0) buffer B { mat2 m; mat2 n; mat3 k; vec2 c; } b;
void main() {
    mat2 old = b.m;
    b.m = b.n * 2.0;
    b.n[1] = old[0] + b.c;
    b.c = b.m[1] + vec2(b.k[2].z);
    b.k = b.k * 3.0;
})",
         matrices,
         {{0, F(2 * n0x)},
          {1, F(2 * n0y)},
          {4, F(2 * n1x)},
          {5, F(2 * n1y)},
          {12, F(m0x + cx)},
          {13, F(m0y + cy)},
          {28, F(2 * n1x + k2z)},
          {29, F(2 * n1y + k2z)},
          {26, F(3 * k2z)}}},
        // An array of a stride WGSL lacks, made by a constructor: each element is wrapped.
        {"StridedArrayConstructed",
         "",
         R"(#version 450
layout(local_size_x = 1) in;
layout(std140, binding = 0) buffer B { float a[2]; } b;
void main() { b.a = float[2](b.a[1], 3.0); })",
         {F(0.5f), 0u, 0u, 0u, F(-1.25f), 0u, 0u, 0u},
         {{0, F(-1.25f)}, {4, F(3.0f)}}},
        {"BufferBlocks",
         "--target-env vulkan1.0",
         R"(#version 450
layout(local_size_x = 1) in;
layout(binding = 0) buffer B { float scale; uint v[3]; vec2 w; } b;
void main() {
    b.v[1] = b.v[0] + b.v[2] * uint(b.scale);
    b.w = b.w * b.scale;
})",
         blocks,
         {{2, 10u + 30u}, {4, F(-3.0f)}, {5, F(0.375f)}}},
    };
    for (const GlslRun& run : runs) {
        SCOPED_TRACE(run.name);
        std::string error;
        const std::vector<uint32_t> module =
            test::RunGlslang("comp", run.options, run.glsl, &error);
        ASSERT_FALSE(module.empty()) << error;
        Program program = Read(module);
        ASSERT_TRUE(program.IsValid()) << test::ToWgsl(program);
        std::vector<BoundBuffer> reference = {{0, false, run.words}};
        ASSERT_TRUE(lavapipe.Run(module, reference, 1));
        for (const auto& [index, value] : run.expected) {
            EXPECT_EQ(reference[0].words[index], value) << "word " << index << " from glslang";
        }
        for (const bool use_kest_ir : {false, true}) {
            SCOPED_TRACE(use_kest_ir ? "through the IR" : "through the syntax tree");
            const std::vector<uint32_t> written = test::WriteSpirv(program, use_kest_ir);
            ASSERT_FALSE(written.empty());
            std::vector<BoundBuffer> buffers = {{0, false, run.words}};
            ASSERT_TRUE(lavapipe.Run(written, buffers, 1)) << test::ToWgsl(program);
            EXPECT_EQ(buffers[0].words, reference[0].words) << test::ToWgsl(program);
        }
    }
    EXPECT_EQ(lavapipe.Messages(), "");
}

}  // namespace
}  // namespace kest::spirv::reader
