// Tests of pointers in function bodies: the position and the point size read as WGSL has them,
// and the valid modules whose pointers WGSL cannot express refused with their messages.

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/ast_parser/ast_parser_test_helper.h"
#include "kest/lang/spirv/reader/reader.h"
#include "kest/lang/spirv/reader/reader_test_helper.h"

namespace kest::spirv::reader {
namespace {

using test::IsValid;

/// The body of a vertex shader with an input `p` at location 0, compiled by glslang and read.
/// The module glslang makes is checked to be valid first.
std::string ReadVertexGlsl(const std::string& body) {
    std::string error;
    const std::vector<uint32_t> words = test::CompileGlsl(
        "vert", "#version 450\nlayout(location = 0) in vec4 p;\nvoid main() {\n" + body + "}\n",
        &error);
    if (!IsValid(words)) {
        return "not compiled to a valid module: " + error;
    }
    return test::ToWgsl(Read(words));
}

/// A vertex shader whose position and point size are members of a per-vertex block, as glslang
/// declares them, with `body` in its function.
std::string PerVertexBlockModule(const std::string& body) {
    return R"(OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint Vertex %main "main" %pv %in
OpName %in "in_pos"
OpName %priv "priv"
OpMemberDecorate %PV 0 BuiltIn Position
OpMemberDecorate %PV 1 BuiltIn PointSize
OpDecorate %PV Block
OpDecorate %in Location 0
%void = OpTypeVoid
%voidfn = OpTypeFunction %void
%float = OpTypeFloat 32
%v4 = OpTypeVector %float 4
%int = OpTypeInt 32 1
%int_0 = OpConstant %int 0
%int_1 = OpConstant %int 1
%float_1 = OpConstant %float 1
%float_2 = OpConstant %float 2
%PV = OpTypeStruct %v4 %float
%ppv = OpTypePointer Output %PV
%pv = OpVariable %ppv Output
%null = OpConstantNull %PV
%pof = OpTypePointer Output %float
%pov = OpTypePointer Output %v4
%piv = OpTypePointer Input %v4
%in = OpVariable %piv Input
%pf = OpTypePointer Private %float
%priv = OpVariable %pf Private
%main = OpFunction %void None %voidfn
%entry = OpLabel
)" + body + "OpReturn\nOpFunctionEnd\n";
}

/// A vertex shader whose position and point size (id 100) are variables of their own.
std::string PlainBuiltinsModule(const std::string& body) {
    return R"(OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint Vertex %main "main" %pos %100 %in
OpName %pos "pos"
OpName %in "in_pos"
OpName %priv "priv"
OpDecorate %pos BuiltIn Position
OpDecorate %100 BuiltIn PointSize
OpDecorate %in Location 0
%void = OpTypeVoid
%voidfn = OpTypeFunction %void
%float = OpTypeFloat 32
%v4 = OpTypeVector %float 4
%float_1 = OpConstant %float 1
%float_2 = OpConstant %float 2
%pof = OpTypePointer Output %float
%pov = OpTypePointer Output %v4
%pos = OpVariable %pov Output
%100 = OpVariable %pof Output
%piv = OpTypePointer Input %v4
%in = OpVariable %piv Input
%pf = OpTypePointer Private %float
%priv = OpVariable %pf Private
%main = OpFunction %void None %voidfn
%entry = OpLabel
)" + body + "OpReturn\nOpFunctionEnd\n";
}

/// A compute shader with a private vector `v`, and the constants 5 (id 50) and -1 (id 51).
std::string VectorModule(const std::string& body) {
    return R"(OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %main "main"
OpExecutionMode %main LocalSize 1 1 1
OpName %v "v"
%void = OpTypeVoid
%voidfn = OpTypeFunction %void
%float = OpTypeFloat 32
%v4 = OpTypeVector %float 4
%int = OpTypeInt 32 1
%50 = OpConstant %int 5
%51 = OpConstant %int -1
%int_2 = OpConstant %int 2
%pv4 = OpTypePointer Private %v4
%pf = OpTypePointer Private %float
%v = OpVariable %pv4 Private
%main = OpFunction %void None %voidfn
%entry = OpLabel
)" + body + "OpReturn\nOpFunctionEnd\n";
}

/// A compute shader with variable pointers and the workgroup floats `a` and `b`.
std::string VariablePointersModule(const std::string& body) {
    return R"(OpCapability Shader
OpCapability VariablePointers
OpExtension "SPV_KHR_variable_pointers"
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %main "main"
OpExecutionMode %main LocalSize 1 1 1
%void = OpTypeVoid
%voidfn = OpTypeFunction %void
%float = OpTypeFloat 32
%bool = OpTypeBool
%true = OpConstantTrue %bool
%pf = OpTypePointer Workgroup %float
%a = OpVariable %pf Workgroup
%b = OpVariable %pf Workgroup
%main = OpFunction %void None %voidfn
%entry = OpLabel
)" + body + "OpReturn\nOpFunctionEnd\n";
}

/// `assembly` read, after checking that spirv-val accepts it.
std::string ReadValidAsm(const std::string& assembly) {
    const std::vector<uint32_t> words = test::Assemble(assembly);
    if (!IsValid(words)) {
        return "not a valid module";
    }
    return test::ToWgsl(Read(words));
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// WGSL's point size is 1.0: a store of that constant is dropped, and every load reads it.
TEST(SpirvReaderPointersTest, PositionAndPointSizeRead) {
    if (!test::HaveGlslang()) {
        GTEST_SKIP() << "glslangValidator is not installed";
    }
    struct Case {
        const char* body;
        const char* statement;
    };
    const Case cases[] = {
        {"gl_PointSize = 1.0;\ngl_Position = p * gl_PointSize;\n", "  gl_Position = (p * 1.0f);\n"},
        {"gl_Position = vec4(gl_PointSize, p.yzw);\n", "  gl_Position = vec4f(1.0f, "},
        {"gl_Position = p;\ngl_Position.y = -gl_Position.y;\n",
         "  gl_Position.y = -(gl_Position.y);\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const std::string wgsl = ReadVertexGlsl(c.body);
        EXPECT_NE(wgsl.find(c.statement), std::string::npos) << wgsl;
        EXPECT_EQ(wgsl.find("PointSize"), std::string::npos) << wgsl;
    }
}

TEST(SpirvReaderPointersTest, PointSizeOutsideABlockReads) {
    struct Case {
        const char* body;
        const char* statement;
    };
    const Case cases[] = {
        {"OpStore %100 %float_1\n%l = OpLoad %float %100\n%v = OpLoad %v4 %in\n"
         "%s = OpVectorTimesScalar %v4 %v %l\nOpStore %pos %s\n",
         "fn main_1() {\n  pos = (in_pos * 1.0f);\n  return;\n}\n"},
        {"%l = OpLoad %float %100\nOpStore %priv %l\n",
         "fn main_1() {\n  priv = 1.0f;\n  return;\n}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const std::string wgsl = ReadValidAsm(PlainBuiltinsModule(c.body));
        EXPECT_NE(wgsl.find(c.statement), std::string::npos) << wgsl;
    }
}

// What WGSL cannot say of the per-vertex block and the point size is refused, never dropped: each
// module here is valid, and its diagnostics begin with the refusal.
TEST(SpirvReaderPointersTest, GlslRefusals) {
    if (!test::HaveGlslang()) {
        GTEST_SKIP() << "glslangValidator is not installed";
    }
    struct Case {
        const char* body;
        const char* diagnostics;
    };
    const Case cases[] = {
        {"gl_Position = p;\ngl_PointSize = 2.0;\n",
         "error: cannot store a value other than constant 1.0 to PointSize builtin: OpStore %"},
        {"gl_Position = p;\ngl_PointSize = p.x;\n",
         "error: cannot store a value other than constant 1.0 to PointSize builtin: OpStore %"},
        {"gl_Position = p;\ngl_ClipDistance[0] = p.x;\n",
         "error: accessing per-vertex member 2 is not supported. Only Position is supported, and "
         "PointSize is ignored"},
        {"gl_Position = p;\ngl_CullDistance[0] = p.x;\n",
         "error: accessing per-vertex member 3 is not supported. Only Position is supported, and "
         "PointSize is ignored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const std::string diagnostics = ReadVertexGlsl(c.body);
        EXPECT_TRUE(StartsWith(diagnostics, c.diagnostics)) << diagnostics;
    }
}

TEST(SpirvReaderPointersTest, AssemblyRefusals) {
    struct Case {
        std::string module;
        const char* diagnostics;
    };
    const Case cases[] = {
        {PerVertexBlockModule("OpStore %pv %null\n"),
         "error: storing to the whole per-vertex structure is not supported: OpStore %"},
        {PerVertexBlockModule("%x = OpLoad %PV %pv\n"),
         "error: operations producing a per-vertex structure are not supported: %"},
        {PerVertexBlockModule("%c = OpCopyObject %ppv %pv\n"),
         "error: operations producing a pointer to a per-vertex structure are not supported: %"},
        {PerVertexBlockModule("%c = OpAccessChain %ppv %pv\n"),
         "error: operations producing a pointer to a per-vertex structure are not supported: %"},
        // The point size through the block, and through a copy of its pointer.
        {PerVertexBlockModule("%100 = OpAccessChain %pof %pv %int_1\nOpCopyMemory %priv %100\n"),
         "error: unhandled use of a pointer to the PointSize builtin, with ID: 100"},
        {PerVertexBlockModule("%100 = OpAccessChain %pof %pv %int_1\n"
                              "%101 = OpCopyObject %pof %100\nOpStore %101 %float_2\n"),
         "error: cannot store a value other than constant 1.0 to PointSize builtin: OpStore %101 "},
        // The point size outside a block.
        {PlainBuiltinsModule("OpStore %100 %float_2\n"),
         "error: cannot store a value other than constant 1.0 to PointSize builtin: OpStore %100 "},
        {PlainBuiltinsModule("%l = OpLoad %float %priv\nOpStore %100 %l\n"),
         "error: cannot store a value other than constant 1.0 to PointSize builtin: OpStore %100 "},
        {PlainBuiltinsModule("OpCopyMemory %priv %100\n"),
         "error: unhandled use of a pointer to the PointSize builtin, with ID: 100"},
        // A pointer that points nowhere has no WGSL counterpart (spirv-val refuses a use of one);
        // the control-flow checks come first.
        {VectorModule("%100 = OpUndef %pf\n"),
         "error: undef pointer is not valid: %100 = OpUndef %"},
        {VectorModule("OpSelectionMerge %merge None\nOpSwitch %int_2 %merge 1 %one 2 %two\n"
                      "%one = OpLabel\n%100 = OpUndef %pf\nOpBranch %two\n"
                      "%two = OpLabel\nOpBranch %merge\n%merge = OpLabel\n"),
         "error: Fallthrough not permitted in WGSL"},
        // WGSL makes pointers of variables and of accesses into them only, not of a choice
        // between two, used or not.
        {VariablePointersModule("%100 = OpSelect %pf %true %a %b\n%x = OpLoad %float %100\n"
                                "OpStore %a %x\n"),
         "error: pointer defined in function from unknown opcode: %100 = OpSelect %"},
        {VariablePointersModule("OpSelectionMerge %merge None\n"
                                "OpBranchConditional %true %then %merge\n"
                                "%then = OpLabel\nOpBranch %merge\n%merge = OpLabel\n"
                                "%100 = OpPhi %pf %a %entry %b %then\n"),
         "error: pointer defined in function from unknown opcode: %100 = OpPhi %"},
        // A constant component past the vector's end, which spirv-val leaves to the reader.
        {VectorModule("%100 = OpAccessChain %pf %v %50\n"),
         "error: Access chain %100 index %50 value 5 is out of bounds for vector of 4 elements"},
        {VectorModule("%101 = OpAccessChain %pf %v %51\n%x = OpLoad %float %101\n"),
         "error: Access chain %101 index %51 value -1 is out of bounds for vector of 4 elements"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        const std::string diagnostics = ReadValidAsm(c.module);
        EXPECT_TRUE(StartsWith(diagnostics, c.diagnostics)) << diagnostics;
    }
}

// The member of the per-vertex block is picked by a constant integer, which validation checks
// first: the parser alone is given the others.
TEST(SpirvReaderPointersTest, PerVertexMembersByOtherIndices) {
    struct Case {
        std::string module;
        const char* error;
    };
    const Case cases[] = {
        {PerVertexBlockModule("%i = OpLoad %float %priv\n%n = OpConvertFToS %int %i\n"
                              "%100 = OpAccessChain %pof %pv %n\nOpStore %100 %float_1\n"),
         "first index of access chain into per-vertex structure is not a constant: "
         "%100 = OpAccessChain %17 %2 %23"},
        {PerVertexBlockModule("%100 = OpAccessChain %pof %pv %float_1\nOpStore %100 %float_1\n"),
         "first index of access chain into per-vertex structure is not a constant integer: "
         "%100 = OpAccessChain %17 %2 %13"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        EXPECT_FALSE(IsValid(test::Assemble(c.module)));
        EXPECT_EQ(ast_parser::test::ParseWithoutValidation(c.module), c.error);
    }
}

TEST(SpirvReaderPointersTest, VectorComponentsOfAccessChains) {
    const std::string wgsl =
        ReadValidAsm(VectorModule("%p = OpAccessChain %pf %v %int_2\n%x = OpLoad %float %p\n"
                                  "%q = OpAccessChain %pf %v %int_2\nOpStore %q %x\n"));
    EXPECT_NE(wgsl.find("fn main_1() {\n  v.z = v.z;\n  return;\n}\n"), std::string::npos) << wgsl;
}

}  // namespace
}  // namespace kest::spirv::reader
