// Tests of the type conversion's memory of what it converted: each type once, however many
// types share it, while what depends on the per-vertex block is recorded at every conversion;
// and of each member's decorations, sorted out once for each structure.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/ast_parser/ast_parser.h"
#include "kest/lang/spirv/reader/deep_types_for_testing.h"
#include "kest/lang/spirv/reader/reader_test_helper.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "source/opt/module.h"

namespace kest::spirv::reader::ast_parser {
namespace {

/// The parser of `assembly`, which spirv-val must accept, with its module built.
std::unique_ptr<ASTParser> Built(const std::string& assembly) {
    const std::vector<uint32_t> words = test::Assemble(assembly);
    EXPECT_TRUE(test::IsValid(words));
    auto parser = std::make_unique<ASTParser>(words);
    EXPECT_TRUE(parser->BuildSpirvModule()) << parser->error();
    return parser;
}

// %sK = {%s(K-1), %s(K-1)} unfolds to 2^(K+2) - 1 types; converted afresh at each use, the
// conversion of %s12 would build the members of %s0 4,096 times.
TEST(SpirvReaderConvertTypeTest, TypesSharedByOthersAreConvertedOnce) {
    constexpr int kLevels = 12;
    std::unique_ptr<ASTParser> parser = Built(test::SharedStructsAssembly(kLevels));
    ASSERT_TRUE(parser->TranslateModule()) << parser->error();
    size_t structures = 0;
    for (const ast::TypeDecl* decl : parser->builder().AST()->type_decls) {
        structures += decl->Is<ast::Struct>() ? 1 : 0;
    }
    EXPECT_EQ(structures, kLevels + 1u);
    // Each structure and its two members are built once: the structure and its name, each
    // member, its name and its type's name, with room for the function and its attributes.
    EXPECT_LT(parser->builder().ASTNodes().Count(), 12u * (kLevels + 1) + 40);
}

// A structure converted twice is one reader type, declared once.
TEST(SpirvReaderConvertTypeTest, AStructConvertedTwiceIsDeclaredOnce) {
    std::unique_ptr<ASTParser> parser = Built(test::SharedStructsAssembly(2));
    const uint32_t s2 = parser->ir_module()->GetTypes().back()->result_id();
    const Type* first = parser->ConvertType(s2);
    const Type* second = parser->ConvertType(s2);
    ASSERT_NE(first, nullptr) << parser->error();
    EXPECT_EQ(first, second);
    EXPECT_EQ(parser->builder().AST()->type_decls.Length(), 3u);
}

// Each member's decorations are its own, in the module's order, the first of each kind; an id
// that is no structure has them too.
TEST(SpirvReaderConvertTypeTest, MemberDecorationsAreEachMembersOwn) {
    const std::string assembly = R"(OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %main "main"
OpExecutionMode %main LocalSize 1 1 1
OpDecorate %S Block
OpMemberDecorate %S 2 Offset 8
OpMemberDecorate %S 0 Offset 0
OpMemberDecorate %S 2 NonWritable
OpMemberDecorate %S 1 Offset 4
OpMemberDecorate %S 2 Offset 12
OpMemberDecorate %float 1 Offset 20
%void = OpTypeVoid
%voidfn = OpTypeFunction %void
%float = OpTypeFloat 32
%S = OpTypeStruct %float %float %float
%main = OpFunction %void None %voidfn
%entry = OpLabel
OpReturn
OpFunctionEnd
)";
    const std::vector<uint32_t> words = test::Assemble(assembly);
    ASSERT_FALSE(words.empty());
    ASTParser parser(words);
    ASSERT_TRUE(parser.BuildSpirvModule()) << parser.error();
    uint32_t float_id = 0;
    uint32_t struct_id = 0;
    for (const spvtools::opt::Instruction* inst : parser.ir_module()->GetTypes()) {
        if (inst->opcode() == spv::Op::OpTypeFloat) {
            float_id = inst->result_id();
        } else if (inst->opcode() == spv::Op::OpTypeStruct) {
            struct_id = inst->result_id();
        }
    }
    constexpr uint32_t kOffset = 35;
    constexpr uint32_t kNonWritable = 24;
    // Asked in any order, and twice.
    for (int round = 0; round < 2; round++) {
        EXPECT_EQ(parser.MemberDecorationsOf(struct_id, 2),
                  (DecorationList{{kOffset, 8}, {kNonWritable}}));
        EXPECT_EQ(parser.MemberDecorationsOf(struct_id, 0), (DecorationList{{kOffset, 0}}));
        EXPECT_EQ(parser.MemberDecorationsOf(struct_id, 1), (DecorationList{{kOffset, 4}}));
        EXPECT_EQ(parser.MemberDecorationsOf(struct_id, 3), DecorationList{});
        EXPECT_EQ(parser.MemberDecorationsOf(float_id, 1), (DecorationList{{kOffset, 20}}));
        EXPECT_EQ(parser.MemberDecorationsOf(float_id, 0), DecorationList{});
    }
}

// A vertex shader's per-vertex block with pointers to it in two storage classes.
constexpr char kPerVertexPointers[] = R"(OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint Vertex %main "main" %out
OpMemberDecorate %PerVertex 0 BuiltIn Position
OpMemberDecorate %PerVertex 1 BuiltIn PointSize
OpDecorate %PerVertex Block
%void = OpTypeVoid
%voidfn = OpTypeFunction %void
%float = OpTypeFloat 32
%v4 = OpTypeVector %float 4
%PerVertex = OpTypeStruct %v4 %float
%out_ptr = OpTypePointer Output %PerVertex
%in_ptr = OpTypePointer Input %PerVertex
%out = OpVariable %out_ptr Output
%main = OpFunction %void None %voidfn
%entry = OpLabel
OpReturn
OpFunctionEnd
)";

// Every conversion of a pointer to the per-vertex block records that pointer, so the last one
// converted is the one recorded: remembered, a conversion would record nothing.
TEST(SpirvReaderConvertTypeTest, PointersToThePerVertexBlockAreRecordedAtEachConversion) {
    std::unique_ptr<ASTParser> parser = Built(kPerVertexPointers);
    uint32_t out_ptr = 0;
    uint32_t in_ptr = 0;
    for (const spvtools::opt::Instruction* inst : parser->ir_module()->GetTypes()) {
        if (inst->opcode() == spv::Op::OpTypePointer) {
            (out_ptr == 0 ? out_ptr : in_ptr) = inst->result_id();
        }
    }
    ASSERT_NE(in_ptr, 0u);
    for (const uint32_t pointer : {out_ptr, in_ptr, out_ptr, in_ptr, out_ptr}) {
        SCOPED_TRACE(pointer);
        EXPECT_EQ(parser->ConvertType(pointer), nullptr);
        EXPECT_TRUE(parser->success()) << parser->error();
        EXPECT_EQ(parser->position_builtin().struct_pointer_type_id, pointer);
        EXPECT_EQ(parser->position_builtin().storage_class, 6u);  // Private
    }
}

}  // namespace
}  // namespace kest::spirv::reader::ast_parser
