// Tests of the conversion of SPIR-V types to reader types: the kinds WGSL has no type for, the
// array lengths and strides, the decorations of structures and their members, and the pointer
// forms, on modules spirv-val accepts where one can hold the case and on modules the parser
// reads without validation otherwise.

#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/ast_parser/ast_parser.h"
#include "kest/lang/spirv/reader/ast_parser/ast_parser_test_helper.h"
#include "kest/lang/spirv/reader/reader.h"
#include "kest/lang/spirv/reader/reader_test_helper.h"
#include "source/opt/instruction.h"
#include "source/opt/module.h"

namespace kest::spirv::reader::ast_parser {
namespace {

using reader::test::Holds;

/// A compute shader "main" (%30) with the capabilities, decorations and declarations of a case;
/// %1 is void, %2 the function type of main, %3 a 32-bit float and %4 a 32-bit unsigned int.
std::string Module(const std::string& capabilities,
                   const std::string& decorations,
                   const std::string& declarations) {
    return "OpCapability Shader\n" + capabilities + R"(
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %30 "main"
               OpExecutionMode %30 LocalSize 1 1 1
)" + decorations +
           R"(
          %1 = OpTypeVoid
          %2 = OpTypeFunction %1
          %3 = OpTypeFloat 32
          %4 = OpTypeInt 32 0
)" + declarations +
           R"(
         %30 = OpFunction %1 None %2
         %31 = OpLabel
               OpReturn
               OpFunctionEnd
)";
}

// Valid modules whose types WGSL has no counterpart for.
TEST(SpirvReaderTypeConversionTest, RefusedTypes) {
    struct Case {
        const char* name;
        std::string assembly;
        const char* error;
    };
    const Case cases[] = {
        {"SixtyFourBitInteger", Module("OpCapability Int64", "", "%10 = OpTypeInt 64 0"),
         "error: unhandled integer width: 64"},
        {"SixtyFourBitFloat", Module("OpCapability Float64", "", "%10 = OpTypeFloat 64"),
         "error: unhandled float width: 64"},
        {"RayQuery",
         Module("OpCapability RayQueryKHR\nOpExtension \"SPV_KHR_ray_query\"", "",
                "%10 = OpTypeRayQueryKHR"),
         "error: unknown SPIR-V type with ID 10: %10 = OpTypeRayQueryKHR"},
        {"ArrayOfASpecializationConstantLength", Module("", "", R"(
         %10 = OpSpecConstant %4 4
         %11 = OpTypeArray %3 %10)"),
         "error: Array type 11 length is a specialization constant"},
        // A matrix stride the column does not have becomes an array of columns, which an array
        // of matrices cannot hold.
        {"CustomMatrixStrideOnAnArrayOfMatrices",
         Module("", R"(
               OpDecorate %12 ArrayStride 32
               OpMemberDecorate %13 0 Offset 0
               OpMemberDecorate %13 0 ColMajor
               OpMemberDecorate %13 0 MatrixStride 16
               OpDecorate %13 Block
               OpDecorate %15 DescriptorSet 0
               OpDecorate %15 Binding 0)",
                R"(
         %10 = OpTypeVector %3 2
         %11 = OpTypeMatrix %10 2
          %5 = OpConstant %4 2
         %12 = OpTypeArray %11 %5
         %13 = OpTypeStruct %12
         %14 = OpTypePointer Uniform %13
         %15 = OpVariable %14 Uniform)"),
         "error: custom matrix strides not currently supported on array of matrices"},
        // A builtin member other than the per-vertex block's, in a structure nothing uses.
        {"BuiltinMemberOfAnotherKind",
         Module("", "OpMemberDecorate %10 0 BuiltIn FragDepth\nOpDecorate %10 Block",
                "%10 = OpTypeStruct %3"),
         "error: unrecognized builtin 22"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(test::IsValidSpirv(c.assembly)) << c.assembly;
        EXPECT_EQ(reader::test::ReadAsm(c.assembly), c.error);
    }
}

// glslang writes the storage buffers of SPIR-V 1.0 as uniform blocks decorated BufferBlock:
// each one is a storage buffer, and the uniform block beside it stays a uniform buffer.
TEST(SpirvReaderTypeConversionTest, BufferBlocksAreStorageBuffers) {
    SKIP_WITHOUT_GLSLANG();
    std::string error;
    const std::vector<uint32_t> words =
        reader::test::RunGlslang("comp", "--target-env vulkan1.0", R"(#version 450
layout(local_size_x = 1) in;
layout(binding = 0) buffer B { float y; uint z[]; } b;
layout(binding = 1) readonly buffer R { float w; } r;
layout(binding = 2) uniform U { float x; } u;
void main() { b.y = u.x + r.w; b.z[3] = 7u; })",
                                 &error);
    ASSERT_FALSE(words.empty()) << error;
    std::string disassembly;
    ASSERT_TRUE(spvtools::SpirvTools(SPV_ENV_VULKAN_1_1).Disassemble(words, &disassembly));
    ASSERT_TRUE(Holds(disassembly, "OpDecorate %B BufferBlock"));
    ASSERT_TRUE(Holds(disassembly, "OpVariable %_ptr_Uniform_B Uniform"));
    const std::string wgsl = reader::test::ToWgsl(Read(words));
    EXPECT_TRUE(Holds(wgsl, "@group(0) @binding(0) var<storage, read_write> b : B;"));
    EXPECT_TRUE(Holds(wgsl, "@group(0) @binding(1) var<storage, read> r : R;"));
    EXPECT_TRUE(Holds(wgsl, "@group(0) @binding(2) var<uniform> u : U;"));
    EXPECT_TRUE(Holds(wgsl, "b.z[3i] = 7u;"));
}

/// Appends `words` to the first decoration, or member decoration, whose kind is `kind`, or
/// empties it when `words` is empty: decorations no assembler writes.
std::function<void(ASTParser&)> Rewrite(spv::Decoration kind, std::vector<uint32_t> words) {
    return [=](ASTParser& parser) {
        for (spvtools::opt::Instruction& inst : parser.ir_module()->annotations()) {
            const uint32_t kind_operand = inst.opcode() == spv::Op::OpMemberDecorate ? 2 : 1;
            if ((inst.opcode() != spv::Op::OpDecorate &&
                 inst.opcode() != spv::Op::OpMemberDecorate) ||
                inst.GetSingleWordInOperand(kind_operand) != static_cast<uint32_t>(kind)) {
                continue;
            }
            if (words.empty()) {
                while (inst.NumInOperands() > kind_operand) {
                    inst.RemoveInOperand(inst.NumInOperands() - 1);
                }
            }
            for (uint32_t word : words) {
                inst.AddOperand({SPV_OPERAND_TYPE_LITERAL_INTEGER, {word}});
            }
            return;
        }
        ADD_FAILURE() << "no decoration to rewrite";
    };
}

/// A storage buffer %13 of the structure %12 { %11 }, with `member_decorations` on its member
/// beside its Offset.
std::string Buffer(const std::string& member_decorations,
                   const std::string& member_type,
                   const std::string& struct_decoration = "OpDecorate %12 Block") {
    return Module("",
                  struct_decoration + "\nOpMemberDecorate %12 0 Offset 0\n" + member_decorations +
                      "\nOpDecorate %14 DescriptorSet 0\nOpDecorate %14 Binding 0",
                  member_type + R"(
         %12 = OpTypeStruct %11
         %13 = OpTypePointer StorageBuffer %12
         %14 = OpVariable %13 StorageBuffer)");
}

// More valid modules the parser refuses: strides WGSL has no place for.
TEST(SpirvReaderTypeConversionTest, RefusedStrides) {
    struct Case {
        const char* name;
        std::string assembly;
        const char* error;
    };
    const Case cases[] = {
        {"ZeroArrayStride",
         Module("", "OpDecorate %11 ArrayStride 0",
                "%10 = OpConstant %4 2\n%11 = OpTypeArray %3 %10\n%12 = OpTypePointer Private "
                "%11\n%13 = OpVariable %12 Private"),
         "error: invalid array type ID 11: ArrayStride can't be 0"},
        {"MatrixStrideOfAVector",
         Buffer("OpMemberDecorate %12 0 MatrixStride 16", "%11 = OpTypeVector %3 4"),
         "error: MatrixStride cannot be applied to type <no-type-info>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(test::IsValidSpirv(c.assembly)) << c.assembly;
        EXPECT_EQ(reader::test::ReadAsm(c.assembly), c.error);
    }
}

// What only a module that skipped validation holds. A module changed after it was built no
// longer disassembles, so the instructions its texts print are empty.
TEST(SpirvReaderTypeConversionTest, RefusedWithoutValidation) {
    const std::string kMatrix = "%10 = OpTypeVector %3 2\n%11 = OpTypeMatrix %10 2";
    const std::string kColumns = "OpMemberDecorate %12 0 ColMajor\nOpMemberDecorate %12 0 ";
    struct Case {
        const char* name;
        std::string assembly;
        std::function<void(ASTParser&)> edit;
        const char* error;
    };
    const Case cases[] = {
        {"OtherArrayDecoration",
         Module("", "OpDecorate %11 RelaxedPrecision",
                "%10 = OpConstant %4 2\n%11 = OpTypeArray %3 %10"),
         nullptr, "invalid array type ID 11: unknown decoration 0 with 1 total words"},
        {"ArrayLengthOfAFloat", Module("", "", "%10 = OpConstant %3 2\n%11 = OpTypeArray %3 %10"),
         nullptr, "Array type 11 length ID 10 does not name an OpConstant"},
        {"MatrixStrideOfTwoOperands", Buffer(kColumns + "MatrixStride 8", kMatrix),
         Rewrite(spv::Decoration::MatrixStride, {8}),
         "malformed MatrixStride decoration: expected 1 literal operand, has 2: member 0 of "},
        {"OffsetOfTwoOperands", Buffer("", "%11 = OpTypeInt 32 1"),
         Rewrite(spv::Decoration::Offset, {4}),
         "malformed Offset decoration: expected 1 literal operand, has 2: member 0 of "},
        {"EmptyMemberDecoration",
         Buffer("OpMemberDecorate %12 0 RelaxedPrecision", "%11 = OpTypeInt 32 1"),
         Rewrite(spv::Decoration::RelaxedPrecision, {}), "malformed SPIR-V decoration: it's empty"},
        {"EmptyStructureDecoration", Buffer("", "%11 = OpTypeInt 32 1"),
         Rewrite(spv::Decoration::Block, {}), "malformed SPIR-V decoration: it's empty"},
        {"BufferVariableOfNoPointerType",
         Module("", "OpDecorate %12 Block\nOpMemberDecorate %12 0 Offset 0",
                "%12 = OpTypeStruct %3\n%14 = OpVariable %12 StorageBuffer"),
         nullptr, "OpVariable type expected to be a pointer: %14 = OpVariable %12 StorageBuffer"},
        {"ModuleScopeValueOfAPointerType",
         Module("", "", "%10 = OpTypePointer Private %3\n%11 = OpConstantTrue %10"), nullptr,
         "module-scope pointer is not valid: %11 = OpConstantTrue %10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.edit) {
            EXPECT_FALSE(test::IsValidSpirv(c.assembly));
        } else {
            EXPECT_TRUE(test::IsValidSpirv(c.assembly)) << c.assembly;
            EXPECT_EQ(test::ParseWithoutValidation(c.assembly), "");
        }
        EXPECT_EQ(test::ParseWithoutValidation(c.assembly, c.edit), c.error);
    }
}

// The parser's conversion asked directly: what a read never asks of it.
TEST(SpirvReaderTypeConversionTest, ConversionsAskedDirectly) {
    const std::string module = Module("", R"(
               OpDecorate %12 BufferBlock
               OpMemberDecorate %12 0 Offset 0)",
                                      R"(
         %10 = OpTypeImage %3 2D 0 0 0 1 Unknown
         %11 = OpTypeSampler
          %5 = OpTypeSampledImage %10
         %12 = OpTypeStruct %3
          %6 = OpConstant %4 2
         %13 = OpTypeArray %12 %6
         %14 = OpTypePointer Uniform %13
         %15 = OpTypePointer Private %3)");
    ASSERT_TRUE(test::IsValidSpirv(module));
    {
        ASTParser parser(reader::test::Assemble(module));
        EXPECT_EQ(parser.ConvertType(3), nullptr);
        EXPECT_EQ(parser.error(), "ConvertType called when the internal module has not been built");
    }
    ASTParser parser(reader::test::Assemble(module));
    ASSERT_TRUE(parser.BuildSpirvModule());
    TypeManager& types = parser.types();
    EXPECT_EQ(parser.ConvertType(10), types.Void());
    EXPECT_EQ(parser.ConvertType(11), types.Void());
    EXPECT_EQ(parser.ConvertType(5), types.Void());
    // A function type has no reader type, and is no failure.
    EXPECT_EQ(parser.ConvertType(2), nullptr);
    EXPECT_TRUE(parser.success());
    // An array of a buffer block in uniform memory is in storage memory.
    const Type* buffers = parser.ConvertType(14);
    ASSERT_NE(buffers, nullptr);
    ASSERT_TRUE(buffers->Is<Pointer>());
    EXPECT_EQ(buffers->As<Pointer>()->address_space, core::AddressSpace::kStorage);
    // The reference form of a pointer type.
    const Type* reference = parser.ConvertType(15, PointerForm::kReference);
    EXPECT_EQ(reference, types.Reference(core::AddressSpace::kPrivate, types.F32()));
    EXPECT_EQ(parser.ConvertType(15), types.Pointer(core::AddressSpace::kPrivate, types.F32()));
    EXPECT_TRUE(parser.success());
    EXPECT_EQ(parser.ConvertType(6), nullptr);
    EXPECT_EQ(parser.error(), "ID is not a SPIR-V type: 6");
}

}  // namespace
}  // namespace kest::spirv::reader::ast_parser
