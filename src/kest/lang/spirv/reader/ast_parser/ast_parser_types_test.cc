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

/// `levels` arrays of 1 nested around an f32, spelled out.
std::string SpelledArrays(int levels) {
    std::string text = "f32";
    for (int level = 0; level < levels; level++) {
        text = "array<" + text + ", 1u>";
    }
    return text;
}

/// The WGSL of the module with a structure of two members of `levels` arrays of 1, up to its
/// function.
std::string WideStructWgsl(int levels) {
    const std::string wgsl = test::ReadAsm(test::WideStructAssembly(2, levels));
    return wgsl.substr(0, wgsl.find("fn main_1"));
}

// A member's type of more than 16 types is declared once, as an alias, and each member names it;
// so is an element as deep of an alias. A structure of thousands of such members otherwise spells
// out each one's type: millions of syntax-tree types from a few words each.
TEST(SpirvReaderConvertTypeTest, DeepMemberTypesAreDeclaredOnce) {
    EXPECT_EQ(WideStructWgsl(15), "struct S {\n  field0 : " + SpelledArrays(15) +
                                      ",\n  field1 : " + SpelledArrays(15) + ",\n}\n\n");
    EXPECT_EQ(WideStructWgsl(16), "alias Arr = " + SpelledArrays(16) +
                                      ";\n\nstruct S {\n  field0 : Arr,\n  field1 : Arr,\n}\n\n");
    EXPECT_EQ(WideStructWgsl(18),
              "alias Arr = " + SpelledArrays(16) +
                  ";\n\nalias Arr_1 = array<Arr, 1u>;\n\nalias Arr_2 = array<Arr_1, 1u>;\n\nstruct "
                  "S {\n  field0 : Arr_2,\n  field1 : Arr_2,\n}\n\n");
    // A decorated array is an alias of its own, whose element is declared as a member's type;
    // its stride then wraps that element.
    const std::string decorated = test::ReadAsm(R"(OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %main "main"
OpExecutionMode %main LocalSize 1 1 1
OpDecorate %outer ArrayStride 8
)" + test::ArraysOfOne(16) + R"(%uint_2 = OpConstant %uint 2
%outer = OpTypeArray %a16 %uint_2
%S = OpTypeStruct %outer
%main = OpFunction %void None %voidfn
%entry = OpLabel
OpReturn
OpFunctionEnd
)");
    EXPECT_EQ(decorated.substr(0, decorated.find("fn main_1")),
              "alias Arr_1 = " + SpelledArrays(16) +
                  ";\n\nstruct strided_arr {\n  @size(8)\n  el : Arr_1,\n}\n\nalias Arr = "
                  "array<strided_arr, 2u>;\n\nstruct S {\n  field0 : Arr,\n}\n\n");
}

// The syntax tree of a structure of deep members grows with its members, not with what their
// types spell out.
TEST(SpirvReaderConvertTypeTest, DeepMembersTakeFewNodes) {
    for (const int members : {2000, 4000}) {
        SCOPED_TRACE(members);
        std::unique_ptr<ASTParser> parser = Built(test::WideStructAssembly(members, 60));
        ASSERT_TRUE(parser->TranslateModule()) << parser->error();
        // Each member, its name, its type's expression and name; the aliases of 16 to 60 arrays,
        // and the function.
        EXPECT_LT(parser->builder().ASTNodes().Count(), 4u * members + 400);
    }
}

}  // namespace
}  // namespace kest::spirv::reader::ast_parser
