// Tests of what the reader refuses at module scope and of the declarations it makes there:
// arrays of buffers, arrays of textures or samplers, structures WGSL has no counterpart for,
// pointers that are not variables, and the variable the per-vertex block becomes. Each refused
// module passes spirv-val first, so the refusal is the reader's and not a read of something else.

#include <regex>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/ast_parser/ast_parser.h"
#include "kest/lang/spirv/reader/ast_parser/ast_parser_test_helper.h"
#include "kest/lang/spirv/reader/reader.h"
#include "kest/lang/spirv/reader/reader_test_helper.h"
#include "spirv-tools/libspirv.hpp"

namespace kest::spirv::reader {
namespace {

using ast_parser::test::IsValidSpirv;
using test::Holds;
using test::ReadAsm;

/// How many times `part` is in `text`.
size_t CountOf(const std::string& text, const std::string& part) {
    // The search resumes one character after the last match, so overlapping matches count
    // separately: "aa" is in "aaa" twice. `part` should not be empty, since an empty string
    // matches at each position and at the end, giving text.size() + 1.
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        count++;
    }
    return count;
}

// glslang gives each element of an array of blocks a buffer of its own, as Vulkan binds them:
// one WGSL buffer holding an array would read the second element from the first buffer. Every
// such variable is reported, not only the first.
TEST(SpirvReaderModuleScopeTest, ArraysOfBuffers) {
    // The GLSL tests depend on an external compiler, so a machine without it skips them instead of
    // failing. The tests written in SPIR-V assembly have no such condition.
    if (!test::HaveGlslang()) {
        GTEST_SKIP() << "glslangValidator is not installed";
    }
    std::string error;
    // Two block arrays of different kinds, one uniform and one storage, each indexed past its
    // first element. An empty result means that the compile failed, with the reason in `error`.
    const std::vector<uint32_t> words = test::CompileGlsl("frag", R"(#version 450
layout(std140, binding = 0) uniform B { vec4 v; } b[2];
layout(std430, binding = 2) buffer S { vec4 w; } s[3];
layout(location = 0) out vec4 color;
void main() { color = b[1].v + s[2].w; })",
                                                          &error);
    ASSERT_FALSE(words.empty()) << error;
    // For a module that is refused, ToWgsl gives the diagnostics in place of WGSL, so the same
    // string serves the count and the exact comparison below.
    const std::string text = test::ToWgsl(Read(words));
    // One message for `b` and one for `s`. The count follows the variables and not their elements,
    // so the lengths 2 and 3 make no difference.
    EXPECT_EQ(CountOf(text, "WGSL does not support arrays of buffers: "), 2u) << text;
    // The variables as SPIRV-Tools' disassembler prints them, in module order.
    std::string disassembly;
    // Friendly names are not asked for, so ids print as numbers, which is how the reader's
    // messages print them. The expected text is taken from this disassembly because the ids are
    // the compiler's choice and cannot be written into the test.
    ASSERT_TRUE(spvtools::SpirvTools(SPV_ENV_VULKAN_1_1)
                    .Disassemble(words, &disassembly, SPV_BINARY_TO_TEXT_OPTION_NO_HEADER));
    // The prefix stands once, before the first message. The messages that the loop adds follow
    // each other directly, with no line break or second prefix between them, because the reader's
    // failures here share one diagnostic.
    std::string expected = "error: ";
    // Walks the disassembly line by line. A last line without a line break ends at size(), which
    // makes `start` size() + 1 and stops the loop.
    for (size_t start = 0; start < disassembly.size();) {
        size_t end = disassembly.find('\n', start);
        end = end == std::string::npos ? disassembly.size() : end;
        const std::string line = disassembly.substr(start, end - start);
        // A storage block is in the Uniform or the StorageBuffer class depending on the SPIR-V
        // version that the compiler targets, so both are taken. The output `color` is a variable
        // too and is left out by its class. " Uniform" also begins " UniformConstant", so the
        // shader must not gain a texture or sampler variable without a change to this test.
        if (line.find("OpVariable") != std::string::npos &&
            (line.find(" Uniform") != std::string::npos ||
             line.find(" StorageBuffer") != std::string::npos)) {
            // Drops any padding before the result id, since the reader prints the instruction from
            // its id on.
            expected += "WGSL does not support arrays of buffers: " +
                        line.substr(line.find_first_not_of(' '));
        }
        start = end + 1;
    }
    // Comparing the whole text also fixes the order of the messages and shows that the uses of the
    // arrays in main add no errors of their own.
    EXPECT_EQ(text, expected);
}

// A block of builtins alone has no WGSL type. Without a Position member it is not the
// per-vertex block either, so the pointer to it points to nothing WGSL has: a vertex shader
// that redeclares gl_PerVertex with gl_PointSize alone is refused, not read without it.
TEST(SpirvReaderModuleScopeTest, BlockOfThePointSizeAlone) {
    if (!test::HaveGlslang()) {
        GTEST_SKIP() << "glslangValidator is not installed";
    }
    std::string error;
    const std::vector<uint32_t> words = test::CompileGlsl("vert", R"(#version 450
out gl_PerVertex { float gl_PointSize; };
void main() { gl_PointSize = 1.0; })",
                                                          &error);
    ASSERT_FALSE(words.empty()) << error;
    std::string disassembly;
    ASSERT_TRUE(spvtools::SpirvTools(SPV_ENV_VULKAN_1_1)
                    .Disassemble(words, &disassembly, SPV_BINARY_TO_TEXT_OPTION_NO_HEADER));
    // The matches hold iterators into `disassembly` and no copies, so that string has to stay
    // alive and unchanged until the last use of `block` and `pointer`.
    std::smatch block;
    // One operand followed directly by the line break selects a structure with exactly one member,
    // which is the redeclared block. The group leaves out the percent sign because the expected
    // message prints bare ids.
    ASSERT_TRUE(std::regex_search(disassembly, block, std::regex("%(\\d+) = OpTypeStruct %\\d+\n")))
        << disassembly;
    std::smatch pointer;
    // The line break after the block's id keeps a longer id from matching: without it, a search
    // for %7 would also accept a pointer to %70.
    ASSERT_TRUE(
        std::regex_search(disassembly, pointer,
                          std::regex("%(\\d+) = OpTypePointer Output %" + block[1].str() + "\n")))
        << disassembly;
    // The message names both the pointer and its pointee, so the pair has to come from the same
    // disassembly as the words being read.
    EXPECT_EQ(test::ToWgsl(Read(words)), "error: SPIR-V pointer type with ID " + pointer[1].str() +
                                             " has invalid pointee type " + block[1].str());
}

// An entry of the Refusals table. The two strings are placed into the text that VertexModule
// builds, and the start of `expected` decides how the result is compared.
struct Case {
    const char* name;
    /// Decorations, after the entry point of the vertex shader "main" and its interface %out.
    std::string decorations;
    /// Types, constants and variables; %void, %voidfn, %float, %v4float, %uint and %ptr_v4
    /// (Output) are there already, and %out must be an Output variable.
    std::string declarations;
    /// The read's error, or a line of its WGSL.
    const char* expected;
};

// Joins the parts in the order that SPIR-V's module layout demands: entry point, names,
// decorations, types and variables, then functions. `decorations` may therefore begin with an
// OpName, but a name may not follow a decoration. Ids written as numbers keep them, and named ids
// take free numbers in order of first use: %main is 1, %out is 2, and an %other that is decorated
// next is 3, hence the x_3 in one expected line.
std::string VertexModule(const Case& c) {
    return std::string(R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint Vertex %main "main" %out
)") + c.decorations +
           R"(
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
      %float = OpTypeFloat 32
    %v4float = OpTypeVector %float 4
       %uint = OpTypeInt 32 0
     %ptr_v4 = OpTypePointer Output %v4float
)" + c.declarations +
           R"(
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
               OpReturn
               OpFunctionEnd
)";
}

// The fragments start with a line break so that they can be joined to any text before them without
// running into its last instruction.
constexpr const char* kPositionOut = R"(
               OpDecorate %out BuiltIn Position)";
constexpr const char* kOut = R"(
        %out = OpVariable %ptr_v4 Output)";
// Tied to the structure id %20 and to its member order: member 0 is the position and member 1 the
// point size. Types used with this fragment must declare %20 with those two members.
constexpr const char* kPerVertex = R"(
               OpMemberDecorate %20 0 BuiltIn Position
               OpMemberDecorate %20 1 BuiltIn PointSize
               OpDecorate %20 Block)";

TEST(SpirvReaderModuleScopeTest, Refusals) {
    // Declares %20 to match kPerVertex. The y component of %pos is 0.5 while the others are 1, so
    // the expected vec4f(1.0f, 0.5f, 1.0f, 1.0f) shows that the components arrive in order, and
    // that the initializer's first member was taken and not the point size, which is %one.
    const std::string kPerVertexTypes = R"(
         %20 = OpTypeStruct %v4float %float
        %ppv = OpTypePointer Output %20
        %one = OpConstant %float 1
       %half = OpConstant %float 0.5
        %pos = OpConstantComposite %v4float %one %half %one %one)";
    // Points that the entries rest on: 42 is the number of the NoContraction decoration. In the
    // two-decoration entry, Block and Offset on %20 itself make 2, while the member decoration is
    // not counted. The entries with an extra %other or %30 keep a valid %out as well, because the
    // entry point's interface names it.
    const Case cases[] = {
        {"EmptyStructure", kPositionOut, kOut + std::string(R"(
         %20 = OpTypeStruct
        %p_S = OpTypePointer Private %20
      %other = OpVariable %p_S Private)"),
         "error: WGSL does not support empty structures. can't convert type: %20 = "
         "OpTypeStruct"},
        {"UnrecognizedStructureDecoration", R"(
               OpDecorate %out BuiltIn Position
               OpDecorate %20 NoContraction)",
         kOut + std::string(R"(
         %20 = OpTypeStruct %float
        %p_S = OpTypePointer Private %20
      %other = OpVariable %p_S Private)"),
         "error: struct with ID 20 has unrecognized decoration: 42"},
        {"TwoStructureDecorations", R"(
               OpDecorate %out BuiltIn Position
               OpDecorate %20 Block
               OpDecorate %20 Offset 0
               OpMemberDecorate %20 0 Offset 0
               OpDecorate %other DescriptorSet 0
               OpDecorate %other Binding 0)",
         kOut + std::string(R"(
         %20 = OpTypeStruct %float
        %p_S = OpTypePointer Uniform %20
      %other = OpVariable %p_S Uniform)"),
         "error: can't handle a struct with more than one decoration: struct 20 has 2"},
        // A decoration repeated on one target counts once.
        {"RepeatedBlockDecoration", R"(
               OpDecorate %out BuiltIn Position
               OpDecorate %20 Block
               OpDecorate %20 Block
               OpMemberDecorate %20 0 Offset 0
               OpDecorate %other DescriptorSet 0
               OpDecorate %other Binding 0)",
         kOut + std::string(R"(
         %20 = OpTypeStruct %float
        %p_S = OpTypePointer Uniform %20
      %other = OpVariable %p_S Uniform)"),
         "@group(0) @binding(0) var<uniform> x_3 : S;\n"},
        {"ArrayOfUniformBuffers", R"(
               OpDecorate %out BuiltIn Position
               OpDecorate %S Block
               OpMemberDecorate %S 0 Offset 0
               OpDecorate %30 DescriptorSet 0
               OpDecorate %30 Binding 0)",
         kOut + std::string(R"(
          %S = OpTypeStruct %v4float
      %uint2 = OpConstant %uint 2
       %arrS = OpTypeArray %S %uint2
         %21 = OpTypePointer Uniform %arrS
         %30 = OpVariable %21 Uniform)"),
         "error: WGSL does not support arrays of buffers: %30 = OpVariable %21 Uniform"},
        {"NullPointer", kPositionOut, kOut + std::string(R"(
         %21 = OpTypePointer Private %float
         %30 = OpConstantNull %21)"),
         "error: null pointer is not valid: %30 = OpConstantNull %21"},
        {"UndefPointer", kPositionOut, kOut + std::string(R"(
         %21 = OpTypePointer Private %float
         %30 = OpUndef %21)"),
         "error: undef pointer is not valid: %30 = OpUndef %21"},
        {"TwoPerVertexVariables", kPerVertex, kPerVertexTypes + R"(
        %out = OpVariable %ppv Output
      %other = OpVariable %ppv Output)",
         "error: unsupported: multiple Position built-in variables in the same module"},
        {"PerVertexNullInitializer", kPerVertex, kPerVertexTypes + R"(
         %30 = OpConstantNull %20
        %out = OpVariable %ppv Output %30)",
         "error: gl_PerVertex initializer too complex. only OpCompositeConstruct and "
         "OpSpecConstantComposite are supported: %30 = OpConstantNull %20"},
        // The position is declared after every other module-scope variable, whatever the
        // order of the module, with the Position member of its initializer.
        {"PerVertexCompositeInitializer", "OpName %other \"other\"" + std::string(kPerVertex),
         kPerVertexTypes + R"(
       %init = OpConstantComposite %20 %pos %one
        %out = OpVariable %ppv Output %init
     %p_priv = OpTypePointer Private %float
      %other = OpVariable %p_priv Private %half)",
         "var<private> other = 0.5f;\n\n"
         "var<private> gl_Position = vec4f(1.0f, 0.5f, 1.0f, 1.0f);\n"},
        {"PerVertexSpecConstantCompositeInitializer", kPerVertex, kPerVertexTypes + R"(
       %init = OpSpecConstantComposite %20 %pos %one
        %out = OpVariable %ppv Output %init)",
         "var<private> gl_Position = vec4f(1.0f, 0.5f, 1.0f, 1.0f);\n"},
        {"PerVertexWithoutInitializer", kPerVertex, kPerVertexTypes + R"(
        %out = OpVariable %ppv Output)",
         "var<private> gl_Position : vec4f;\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string module = VertexModule(c);
        // A module that stops being valid ends the test here, with its text printed, so that a
        // mistake in a new entry is not taken for a refusal by the reader.
        ASSERT_TRUE(IsValidSpirv(module)) << module;
        const std::string text = ReadAsm(module);
        // rfind with position 0 can match at the start alone, so this is a prefix test. An error
        // must be the whole text, while a success entry gives just a part of the WGSL, since the
        // rest of the module is printed around it. A part may span several declarations, which
        // then also fixes their order.
        if (std::string(c.expected).rfind("error: ", 0) == 0) {
            EXPECT_EQ(text, c.expected);
        } else {
            EXPECT_TRUE(Holds(text, c.expected));
        }
    }
}

// An array length is refused from 2^32 on. A 64-bit length type is itself refused before any
// array of it in a whole read, so the array type is converted on its own here.
TEST(SpirvReaderModuleScopeTest, ArrayLengthsBeyond32Bits) {
    struct LengthCase {
        const char* length;
        const char* error;
    };
    // The two sides of the limit. 4294967295 is 2^32 - 1, the largest value of 32 bits. 4294967296
    // is stored as a low word of 0 and a high word of 1, so code that looked at the low word alone
    // would see a length of 0 and not a length that is too large.
    const LengthCase cases[] = {
        {"4294967295", ""},
        {"4294967296",
         "Array type 10 has too many elements (more than can fit in 32 bits): 4294967296"},
    };
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(c.length);
        // The length goes directly after the OpConstant, whose 64-bit type makes the assembler
        // write two words for it. The array has the numeric id %10 so that ConvertType can be
        // asked for it by number.
        const std::string module = std::string(R"(
               OpCapability Shader
               OpCapability Int64
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
      %float = OpTypeFloat 32
      %ulong = OpTypeInt 64 0
     %length = OpConstant %ulong )") +
                                   c.length + R"(
         %10 = OpTypeArray %float %length
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
               OpReturn
               OpFunctionEnd
)";
        ASSERT_TRUE(IsValidSpirv(module));
        ast_parser::ASTParser parser(test::Assemble(module));
        // The module must be built before ConvertType is called, because the conversion looks the
        // id up in the representation that this step makes.
        ASSERT_TRUE(parser.BuildSpirvModule()) << parser.error();
        const ast_parser::Type* type = parser.ConvertType(10);
        // Read from the parser directly, the message has no "error: " in front, unlike the text
        // that comes from a whole read.
        EXPECT_EQ(parser.error(), c.error);
        // The result and the error have to agree: a type exactly when there is no error, and null
        // when there is one.
        EXPECT_EQ(type != nullptr, c.error[0] == '\0');
    }
}

// Constants that are no WGSL value, in modules that validation would refuse.
TEST(SpirvReaderModuleScopeTest, InitializersThatAreNoConstants) {
    struct InitializerCase {
        const char* initializer;
        const char* error;
    };
    // Two ways for an initializer to be no constant: %99 is defined nowhere, and %main is defined
    // but is a function. In the second message %main, %void and %voidfn appear as 1, 2 and 3,
    // their order of first use in the module text, so a new name placed before them would change
    // the expected string.
    const InitializerCase cases[] = {
        {"%99", "ID 99 is not a registered instruction"},
        {"%main", "unhandled constant instruction %1 = OpFunction %2 None %3"},
    };
    for (const InitializerCase& c : cases) {
        SCOPED_TRACE(c.initializer);
        const std::string module = std::string(R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
      %float = OpTypeFloat 32
         %pf = OpTypePointer Private %float
          %x = OpVariable %pf Private )") +
                                   c.initializer +
                                   R"(
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
               OpReturn
               OpFunctionEnd
)";
        // The helper parses without running the validator, which would stop these modules before
        // the parser came to the initializer. It returns the parser's error text.
        EXPECT_EQ(ast_parser::test::ParseWithoutValidation(module), c.error);
    }
}

// The parser keeps a table entry per id below the header's bound: words that skip validation
// with a bound the validator would refuse are refused too, without the table being made.
TEST(SpirvReaderModuleScopeTest, IdBoundsTheValidatorRefuses) {
    const std::vector<uint32_t> words = test::Assemble(R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
               OpReturn
               OpFunctionEnd
)");
    // Word 3 of a SPIR-V header is the id bound, after the magic number, the version and the
    // generator. The check keeps the write below within the vector if assembly fails and gives no
    // words.
    ASSERT_GT(words.size(), 3u);
    // 0x3FFFFF is 4,194,303, the largest bound that SPIR-V's universal limits require to be
    // supported. The next value is one above it, and the last is the largest a word can hold. The
    // module uses a handful of ids, so raising the bound leaves all of them in range.
    for (const uint32_t bound : {0x3FFFFFu, 0x400000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(bound);
        std::vector<uint32_t> bounded = words;
        bounded[3] = bound;
        spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
        // An empty consumer keeps the expected validation failures out of the test's output.
        tools.SetMessageConsumer(
            [](spv_message_level_t, const char*, const spv_position_t&, const char*) {});
        // The validator's own answer is the expectation, so the test states agreement between the
        // two and does not fix in its code which bounds pass.
        const bool valid = tools.Validate(bounded);
        ast_parser::ASTParser parser(bounded);
        EXPECT_EQ(parser.BuildSpirvModule(), valid) << parser.error();
        EXPECT_EQ(parser.error(),
                  valid ? ""
                        : "internal error: couldn't build the internal representation of the "
                          "module");
    }
}

// For variables and function parameters. The tests append the refused definition to this text, so
// it ends with a space.
constexpr const char* kArrayOfHandlesDeclaration =
    "error: arrays of textures or samplers are not supported in WGSL; can't translate variable or "
    "function parameter: ";
// For instructions that produce a value of such an array type, such as OpUndef and
// OpCompositeConstruct, and for a function that returns one.
constexpr const char* kArrayOfHandlesInstruction =
    "error: arrays of textures or samplers are not supported in WGSL; can't translate "
    "instruction: ";

/// The line of the disassembly of `words` (numeric ids, no header) that defines the id named
/// `name` by an OpName, without its indentation; empty when there is none.
std::string DefinitionLine(const std::vector<uint32_t>& words, const std::string& name) {
    // Works in two steps, from the name to the id and from the id to its definition. If the text
    // has OpName %5 "ts", the second search finds the line starting with "%5 = " and returns it
    // from the percent sign on.
    std::string disassembly;
    if (!spvtools::SpirvTools(SPV_ENV_VULKAN_1_1)
             .Disassemble(words, &disassembly, SPV_BINARY_TO_TEXT_OPTION_NO_HEADER)) {
        return "";
    }
    std::smatch named;
    // `name` becomes part of the pattern as it is, so it must be a plain identifier without
    // characters that have a meaning in a regular expression.
    if (!std::regex_search(disassembly, named, std::regex("OpName (%\\d+) \"" + name + "\"\n"))) {
        return "";
    }
    std::smatch line;
    // The " = " after the id does two things: it keeps %5 from matching %50, and it passes over
    // lines that merely use the id, such as its OpName and decorations.
    if (!std::regex_search(disassembly, line,
                           std::regex("\n *(" + named[1].str() + " = [^\n]*)\n"))) {
        return "";
    }
    return line[1].str();
}

// WGSL has no arrays of textures or samplers. A module that only declares such a type reads as
// if it did not; every variable, parameter and value of one is refused where it is declared,
// named by the definition as the disassembler prints it.
TEST(SpirvReaderModuleScopeTest, ArraysOfHandlesFromGlsl) {
    if (!test::HaveGlslang()) {
        GTEST_SKIP() << "glslangValidator is not installed";
    }
    struct GlslCase {
        const char* name;
        const char* declarations;
        const char* color;
        /// The name of the variable the read refuses.
        const char* refused;
    };
    // The entries vary the kind of handle, the use and the array's size. `color` is the expression
    // that main writes, and it may use `uv`, which the loop declares at location 0; an entry with
    // a further input has to take another location.
    const GlslCase cases[] = {
        {"UnusedTextures", "layout(binding = 0) uniform texture2D ts[2];", "vec4(1.0)", "ts"},
        {"SampledTextures",
         "layout(binding = 0) uniform texture2D ts[2];\nlayout(binding = 2) uniform sampler s;",
         "texture(sampler2D(ts[1], s), uv)", "ts"},
        {"Samplers",
         "layout(binding = 0) uniform texture2D t;\nlayout(binding = 1) uniform sampler ss[2];",
         "texture(sampler2D(t, ss[1]), uv)", "ss"},
        {"CombinedImageSamplers", "layout(binding = 0) uniform sampler2D ts[2];",
         "texture(ts[1], uv)", "ts"},
        {"RuntimeSizedTextures",
         "#extension GL_EXT_nonuniform_qualifier : require\n"
         "layout(binding = 0) uniform texture2D ts[];\nlayout(binding = 1) uniform sampler s;\n"
         "layout(location = 1) flat in int i;",
         "texture(sampler2D(ts[i], s), uv)", "ts"},
        // The callee's use reaches the variable, which is refused before the parameter is.
        {"TexturesPassedToAFunction",
         "layout(binding = 0) uniform texture2D ts[2];\nlayout(binding = 2) uniform sampler s;\n"
         "vec4 pick(texture2D a[2]) { return texture(sampler2D(a[1], s), vec2(0.5)); }",
         "pick(ts)", "ts"},
    };
    for (const GlslCase& c : cases) {
        SCOPED_TRACE(c.name);
        // GLSL wants #version before anything else and #extension before other declarations, so
        // the version line goes first and an entry's extension line directly after it.
        const std::string glsl = std::string("#version 450\n") + c.declarations;
        std::string error;
        const std::vector<uint32_t> words =
            test::CompileGlsl("frag",
                              glsl +
                                  "\nlayout(location = 0) in vec2 uv;\n"
                                  "layout(location = 0) out vec4 color;\n"
                                  "void main() { color = " +
                                  c.color + "; }\n",
                              &error);
        ASSERT_FALSE(words.empty()) << error;
        ASSERT_TRUE(test::IsValid(words));
        const std::string declaration = DefinitionLine(words, c.refused);
        // Without this check a name that is not found would leave the bare message as the expected
        // text, and the failure would point at the reader and not at the lookup.
        ASSERT_NE(declaration, "");
        // The whole text is one message even where main or a callee goes on to use the array, so
        // the read stops at the declaration.
        EXPECT_EQ(test::ToWgsl(Read(words)), kArrayOfHandlesDeclaration + declaration);
    }
}

// The same in assembly, for what glslang does not make: types alone, handles in other memory,
// parameters and values of such types.
TEST(SpirvReaderModuleScopeTest, ArraysOfHandles) {
    // The OpName is what DefinitionLine searches for later, and it comes before the decorations as
    // the module layout requires.
    constexpr const char* kBoundTs = R"(OpName %ts "ts"
            OpDecorate %ts DescriptorSet 0
            OpDecorate %ts Binding 0)";
    constexpr const char* kArrayVariable = R"(%arr = OpTypeArray %im %uint_2
            %p = OpTypePointer UniformConstant %arr
            %ts = OpVariable %p UniformConstant)";
    // A query of the level count needs an image but no sampler, so an element can be used with few
    // declarations. The fragment relies on %ts from the entry and on %p_im, %im, %uint and %uint_1
    // from the common part, and it fits sized and runtime arrays alike.
    constexpr const char* kQueryOfElement = R"(%element = OpAccessChain %p_im %ts %uint_1
            %image = OpLoad %im %element
            %levels = OpImageQueryLevels %uint %image)";
    struct AsmCase {
        const char* name;
        /// Names and decorations.
        const char* decorations;
        /// Types, constants and variables beside the common ones.
        const char* declarations;
        /// The body of main before its return.
        const char* body;
        /// Functions after main.
        const char* functions;
        /// The name of the instruction the read refuses, or null when the module reads as the
        /// one without the declarations and the body does.
        const char* refused;
        /// The text before the refused instruction.
        const char* error;
    };
    // `refused` and `error` are both null or both set. In the entries that set them, `refused`
    // must match an OpName in `decorations`. ModuleScopeUndef and ModuleScopeUndefUsed show the
    // boundary: an unused OpUndef of the array type changes nothing, while the same instruction is
    // refused once main extracts an element from it.
    const AsmCase cases[] = {
        {"UnusedArray", "", "%arr = OpTypeArray %im %uint_2", "", "", nullptr, nullptr},
        {"UnusedRuntimeArray", "", "%arr = OpTypeRuntimeArray %im", "", "", nullptr, nullptr},
        {"UnusedStridedArray", "OpDecorate %arr ArrayStride 16", "%arr = OpTypeArray %im %uint_2",
         "", "", nullptr, nullptr},
        {"UnusedTypesAroundArrays", "",
         R"(%arr_s = OpTypeArray %samp %uint_2
            %arr_si = OpTypeRuntimeArray %si
            %arr = OpTypeArray %im %uint_2
            %arr_arr = OpTypeArray %arr %uint_2
            %p_uc = OpTypePointer UniformConstant %arr_arr
            %p_private = OpTypePointer Private %arr_s
            %p_function = OpTypePointer Function %arr_si
            %fn = OpTypeFunction %arr %p_uc %arr_s)",
         "", "", nullptr, nullptr},
        {"UnusedVariable", kBoundTs, kArrayVariable, "", "", "ts", kArrayOfHandlesDeclaration},
        {"ElementQueried", kBoundTs, kArrayVariable, kQueryOfElement, "", "ts",
         kArrayOfHandlesDeclaration},
        {"RuntimeArrayElementQueried", kBoundTs,
         R"(%arr = OpTypeRuntimeArray %im
            %p = OpTypePointer UniformConstant %arr
            %ts = OpVariable %p UniformConstant)",
         kQueryOfElement, "", "ts", kArrayOfHandlesDeclaration},
        {"WholeArrayLoaded", kBoundTs, kArrayVariable,
         R"(%all = OpLoad %arr %ts
            %image = OpCompositeExtract %im %all 1
            %levels = OpImageQueryLevels %uint %image)",
         "", "ts", kArrayOfHandlesDeclaration},
        {"SamplersUsed", R"(OpName %ss "ss"
            OpDecorate %t DescriptorSet 0
            OpDecorate %t Binding 0
            OpDecorate %ss DescriptorSet 0
            OpDecorate %ss Binding 1)",
         R"(%arr = OpTypeArray %samp %uint_2
            %p = OpTypePointer UniformConstant %arr
            %p_samp = OpTypePointer UniformConstant %samp
            %ss = OpVariable %p UniformConstant
            %t = OpVariable %p_im UniformConstant)",
         R"(%element = OpAccessChain %p_samp %ss %uint_1
            %sampler = OpLoad %samp %element
            %image = OpLoad %im %t
            %combined = OpSampledImage %si %image %sampler
            %texel = OpImageSampleExplicitLod %v4float %combined %coord Lod %float_0)",
         "", "ss", kArrayOfHandlesDeclaration},
        {"CombinedImagesUsed", kBoundTs,
         R"(%arr = OpTypeArray %si %uint_2
            %p = OpTypePointer UniformConstant %arr
            %p_si = OpTypePointer UniformConstant %si
            %ts = OpVariable %p UniformConstant)",
         R"(%element = OpAccessChain %p_si %ts %uint_1
            %combined = OpLoad %si %element
            %texel = OpImageSampleExplicitLod %v4float %combined %coord Lod %float_0)",
         "", "ts", kArrayOfHandlesDeclaration},
        {"PrivateVariable", "OpName %v \"v\"",
         R"(%arr = OpTypeArray %im %uint_2
            %p = OpTypePointer Private %arr
            %v = OpVariable %p Private)",
         "", "", "v", kArrayOfHandlesDeclaration},
        {"PrivateArrayOfArrays", "OpName %v \"v\"",
         R"(%arr = OpTypeArray %im %uint_2
            %arr_arr = OpTypeArray %arr %uint_2
            %p = OpTypePointer Private %arr_arr
            %v = OpVariable %p Private)",
         "", "", "v", kArrayOfHandlesDeclaration},
        {"FunctionVariable", "OpName %v \"v\"",
         R"(%arr = OpTypeArray %im %uint_2
            %p = OpTypePointer Function %arr)",
         "%v = OpVariable %p Function", "", "v", kArrayOfHandlesDeclaration},
        {"ParameterByValue", "OpName %a \"a\"",
         R"(%arr = OpTypeArray %im %uint_2
            %fn = OpTypeFunction %void %arr)",
         "",
         R"(%f = OpFunction %void None %fn
            %a = OpFunctionParameter %arr
            %f_entry = OpLabel
            OpReturn
            OpFunctionEnd)",
         "a", kArrayOfHandlesDeclaration},
        {"PointerParameter", "OpName %a \"a\"",
         R"(%arr = OpTypeArray %im %uint_2
            %p = OpTypePointer UniformConstant %arr
            %fn = OpTypeFunction %void %p)",
         "",
         R"(%f = OpFunction %void None %fn
            %a = OpFunctionParameter %p
            %f_entry = OpLabel
            %element = OpAccessChain %p_im %a %uint_1
            %image = OpLoad %im %element
            %levels = OpImageQueryLevels %uint %image
            OpReturn
            OpFunctionEnd)",
         "a", kArrayOfHandlesDeclaration},
        {"ModuleScopeUndef", "OpName %u \"u\"",
         R"(%arr = OpTypeArray %im %uint_2
            %u = OpUndef %arr)",
         "", "", nullptr, nullptr},
        {"ModuleScopeUndefUsed", "OpName %u \"u\"",
         R"(%arr = OpTypeArray %im %uint_2
            %u = OpUndef %arr)",
         R"(%image = OpCompositeExtract %im %u 1
            %levels = OpImageQueryLevels %uint %image)",
         "", "u", kArrayOfHandlesInstruction},
        {"FunctionScopeUndef", "OpName %u \"u\"", "%arr = OpTypeArray %im %uint_2",
         R"(%u = OpUndef %arr
            %image = OpCompositeExtract %im %u 1
            %levels = OpImageQueryLevels %uint %image)",
         "", "u", kArrayOfHandlesInstruction},
        {"CompositeOfImages", R"(OpName %c "c"
            OpDecorate %t DescriptorSet 0
            OpDecorate %t Binding 0)",
         R"(%arr = OpTypeArray %im %uint_2
            %t = OpVariable %p_im UniformConstant)",
         R"(%image = OpLoad %im %t
            %c = OpCompositeConstruct %arr %image %image
            %second = OpCompositeExtract %im %c 1
            %levels = OpImageQueryLevels %uint %second)",
         "", "c", kArrayOfHandlesInstruction},
        {"FunctionResult", "OpName %f \"f\"",
         R"(%arr = OpTypeArray %im %uint_2
            %fn = OpTypeFunction %arr)",
         "",
         R"(%f = OpFunction %arr None %fn
            %f_entry = OpLabel
            %u = OpUndef %arr
            OpReturnValue %u
            OpFunctionEnd)",
         "f", kArrayOfHandlesInstruction},
    };
    // The body comes directly after main's label, so an OpVariable that begins it is at the head
    // of the entry block, where SPIR-V requires function variables to be. Each entry's
    // declarations come after the common ones and can refer to them, and its functions follow
    // main's end.
    auto module = [](const std::string& decorations, const std::string& declarations,
                     const std::string& body, const std::string& functions) {
        return R"(
               OpCapability Shader
               OpCapability ImageQuery
               OpCapability RuntimeDescriptorArray
               OpExtension "SPV_EXT_descriptor_indexing"
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
)" + decorations +
               R"(
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
      %float = OpTypeFloat 32
    %float_0 = OpConstant %float 0
    %v2float = OpTypeVector %float 2
    %v4float = OpTypeVector %float 4
      %coord = OpConstantComposite %v2float %float_0 %float_0
       %uint = OpTypeInt 32 0
     %uint_1 = OpConstant %uint 1
     %uint_2 = OpConstant %uint 2
         %im = OpTypeImage %float 2D 0 0 0 1 Unknown
       %samp = OpTypeSampler
         %si = OpTypeSampledImage %im
       %p_im = OpTypePointer UniformConstant %im
)" + declarations +
               R"(
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
)" + body + R"(
               OpReturn
               OpFunctionEnd
)" + functions +
               "\n";
    };
    // The WGSL of the common part alone is what the entries without a refusal are compared with.
    const std::string plain = ReadAsm(module("", "", "", ""));
    // If the common part itself were refused, entries failing in the same way would equal `plain`
    // and pass, so the baseline must first be shown to be WGSL.
    ASSERT_EQ(plain.rfind("error", 0), std::string::npos) << plain;
    for (const AsmCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string assembly = module(c.decorations, c.declarations, c.body, c.functions);
        ASSERT_TRUE(IsValidSpirv(assembly)) << assembly;
        const std::string text = ReadAsm(assembly);
        // Equality with the baseline means that the extra types, names and undefined values leave
        // no trace in the output, not even an alias.
        if (c.refused == nullptr) {
            EXPECT_EQ(text, plain);
            continue;
        }
        // Assembling the same text again gives the same numbering as the read above, so the ids in
        // this line agree with those in the reader's message.
        const std::string definition = DefinitionLine(test::Assemble(assembly), c.refused);
        ASSERT_NE(definition, "");
        EXPECT_EQ(text, c.error + definition);
    }
}

}  // namespace
}  // namespace kest::spirv::reader
