// Tests of undefined images, samplers and sampled images: one that nothing uses reads as if it were
// not there, at module scope and in a body, and runs; an image instruction on one is refused with
// its instruction, and a call's argument of one with its id; and the null value the reader would
// make of such a type is a failure of its own, not a call of nothing.

#include <regex>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/ast_parser/ast_parser.h"
#include "kest/lang/spirv/reader/reader.h"
#include "kest/lang/spirv/reader/reader_test_helper.h"
#include "kest/lang/spirv/writer/lavapipe_test_helper.h"

namespace kest::spirv::reader {
namespace {

/// A compute shader with an image %t and a sampler %s bound, the types %im, %samp and %si of an
/// image, a sampler and a sampled image, `declarations` at module scope and `body` in main.
std::string Module(const std::string& declarations, const std::string& body) {
    // The declarations land after the types, constants and variables and before %main, so they can
    // use any id declared above them and can even hold a whole function, as the call case below
    // does. The body sits between %entry's label and OpReturn, so it must not end the block
    // itself. ImageQuery is declared because the query cases use OpImageQueryLevels.
    return R"(
               OpCapability Shader
               OpCapability ImageQuery
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
               OpDecorate %t DescriptorSet 0
               OpDecorate %t Binding 0
               OpDecorate %s DescriptorSet 0
               OpDecorate %s Binding 1
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
      %float = OpTypeFloat 32
       %uint = OpTypeInt 32 0
    %float_0 = OpConstant %float 0
    %v2float = OpTypeVector %float 2
    %v4float = OpTypeVector %float 4
      %coord = OpConstantComposite %v2float %float_0 %float_0
         %im = OpTypeImage %float 2D 0 0 0 1 Unknown
       %samp = OpTypeSampler
         %si = OpTypeSampledImage %im
       %p_im = OpTypePointer UniformConstant %im
     %p_samp = OpTypePointer UniformConstant %samp
          %t = OpVariable %p_im UniformConstant
          %s = OpVariable %p_samp UniformConstant
)" + declarations +
           R"(
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
)" + body + R"(
               OpReturn
               OpFunctionEnd
)";
}

// Each case is compared as text with the reading of the same module with nothing inserted, so an
// undefined handle may leave neither a declaration nor a changed name behind.
TEST(SpirvReaderUndefinedHandlesTest, UnusedOnesReadAsIfTheyWereNotThere) {
    struct Case {
        const char* name;
        const char* declarations;
        const char* body;
    };
    // The combined and copied case checks that values derived from undefined handles vanish too,
    // as long as no image instruction takes them.
    const Case cases[] = {
        {"an image in a body", "", "%u = OpUndef %im"},
        {"a sampler in a body", "", "%u = OpUndef %samp"},
        {"a sampled image in a body", "", "%u = OpUndef %si"},
        {"all three, combined and copied", "", R"(%image = OpUndef %im
            %sampler = OpUndef %samp
            %combined = OpSampledImage %si %image %sampler
            %copy = OpCopyObject %im %image)"},
        {"an image at module scope", "%u = OpUndef %im", ""},
        {"a sampled image at module scope", "%u = OpUndef %si", ""},
    };
    const std::string plain = test::ReadAsm(Module("", ""));
    // Without this check, a module that fails to read in the same way with and without the handles
    // would give equal texts, and the cases would pass on two error messages.
    ASSERT_EQ(plain.find("error"), std::string::npos) << plain;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string assembly = Module(c.declarations, c.body);
        // The assembly is validated first, so a difference below comes from the reader and not
        // from a malformed module.
        ASSERT_TRUE(test::IsValid(test::Assemble(assembly)));
        EXPECT_EQ(test::ReadAsm(assembly), plain);
    }
}

TEST(SpirvReaderUndefinedHandlesTest, UsesOfThemAreRefused) {
    struct Case {
        const char* name;
        const char* declarations;
        const char* body;
        // The text after the "error: " that the loop puts in front. It ends in a space because the
        // instruction is matched from the very next character.
        const char* message;
        /// What follows the message: the printed instruction, each "%" standing for an id, or the
        /// id itself.
        const char* instruction;
    };
    // Shared by the undefined image and the undefined sampled image. Only the case with a bound
    // image and an undefined sampler gets the sampler's message, since its image can be found.
    constexpr const char* kNoImage = "internal error: couldn't find image for ";
    // A copy or an OpSampledImage of an undefined handle is not refused by itself: the expected
    // instruction is the query or sample at the end of the chain. The call case names its argument
    // %42 because the message gives the bare number, so the test relies on the assembler keeping
    // numeric ids.
    const Case cases[] = {
        {"a query of an undefined image", "", R"(%u = OpUndef %im
            %levels = OpImageQueryLevels %uint %u)",
         kNoImage, "% = OpImageQueryLevels % %"},
        {"a query of a copy of one", "", R"(%u = OpUndef %im
            %copy = OpCopyObject %im %u
            %levels = OpImageQueryLevels %uint %copy)",
         kNoImage, "% = OpImageQueryLevels % %"},
        {"a sample of an undefined sampled image", "", R"(%u = OpUndef %si
            %texel = OpImageSampleExplicitLod %v4float %u %coord Lod %float_0)",
         kNoImage, "% = OpImageSampleExplicitLod % % % Lod %"},
        {"a sample of an undefined image with a bound sampler", "", R"(%u = OpUndef %im
            %sampler = OpLoad %samp %s
            %combined = OpSampledImage %si %u %sampler
            %texel = OpImageSampleExplicitLod %v4float %combined %coord Lod %float_0)",
         kNoImage, "% = OpImageSampleExplicitLod % % % Lod %"},
        {"a sample of a bound image with an undefined sampler", "", R"(%u = OpUndef %samp
            %image = OpLoad %im %t
            %combined = OpSampledImage %si %image %u
            %texel = OpImageSampleExplicitLod %v4float %combined %coord Lod %float_0)",
         "internal error: couldn't find sampler for ", "% = OpImageSampleExplicitLod % % % Lod %"},
        {"a query of a module-scope one", "%u = OpUndef %im",
         "%levels = OpImageQueryLevels %uint %u", kNoImage, "% = OpImageQueryLevels % %"},
        {"an undefined sampled image passed to a call", R"(%takes_si = OpTypeFunction %void %si
        %callee = OpFunction %void None %takes_si
        %param = OpFunctionParameter %si
        %callee_entry = OpLabel
        OpReturn
        OpFunctionEnd)",
         R"(%42 = OpUndef %si
            %call = OpFunctionCall %void %callee %42)",
         "internal error: unhandled use of opaque object with ID: ", "42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string assembly = Module(c.declarations, c.body);
        ASSERT_TRUE(test::IsValid(test::Assemble(assembly)));
        const std::string wgsl = test::ReadAsm(assembly);
        const std::string expected = std::string("error: ") + c.message;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. Skipping the rest on a mismatch matters: the text may be shorter than the prefix,
        // and the substr below would then throw.
        if (wgsl.rfind(expected, 0) != 0) {
            ADD_FAILURE() << wgsl;
            continue;
        }
        std::string pattern;
        // Ids are numbers that depend on the assembler, so each "%" becomes a pattern for one: "%
        // = OpImageQueryLevels % %" turns into "%[0-9]+ = OpImageQueryLevels %[0-9]+ %[0-9]+". The
        // other characters are copied unescaped, so an instruction with regex metacharacters would
        // need escaping here.
        for (const char* i = c.instruction; *i != '\0'; i++) {
            pattern += *i == '%' ? "%[0-9]+" : std::string(1, *i);
        }
        // Only the first line is compared. If there is no newline, end is npos and the length
        // stays so large that substr takes the rest of the text.
        const size_t end = wgsl.find('\n');
        // regex_match must cover the whole remainder, so extra operands or trailing words fail
        // too.
        EXPECT_TRUE(std::regex_match(wgsl.substr(expected.size(), end - expected.size()),
                                     std::regex(pattern)))
            << wgsl;
    }
}

// The reader's null value of a type is its zero; a type without one fails, naming its class.
TEST(SpirvReaderUndefinedHandlesTest, NullValuesOfTypesWithoutOne) {
    using namespace ast_parser;  // NOLINT(build/namespaces)
    struct Case {
        const char* name;
        // Makes the type from the manager it is given, so that the type belongs to the parser
        // under test.
        const Type* (*type)(TypeManager&);
        const char* error;
    };
    // The messages hold the namespace-qualified class names, so moving or renaming one of these
    // classes changes the expected strings. The vector and the array, with an empty error, show
    // that composites of numbers do have a null value.
    const Case cases[] = {
        {"no type", [](TypeManager&) -> const Type* { return nullptr; },
         "trying to create null value for a null type"},
        {"void", [](TypeManager& t) -> const Type* { return t.Void(); },
         "can't make null value for type: kest::spirv::reader::ast_parser::Void"},
        {"a sampler",
         [](TypeManager& t) -> const Type* { return t.Sampler(core::type::SamplerKind::kSampler); },
         "can't make null value for type: kest::spirv::reader::ast_parser::Sampler"},
        {"a texture",
         [](TypeManager& t) -> const Type* {
             return t.SampledTexture(core::type::TextureDimension::k2d, t.F32());
         },
         "can't make null value for type: kest::spirv::reader::ast_parser::SampledTexture"},
        {"a pointer",
         [](TypeManager& t) -> const Type* {
             return t.Pointer(core::AddressSpace::kPrivate, t.F32());
         },
         "can't make null value for type: kest::spirv::reader::ast_parser::Pointer"},
        {"a vector", [](TypeManager& t) -> const Type* { return t.Vector(t.F32(), 3); }, ""},
        {"an array", [](TypeManager& t) -> const Type* { return t.Array(t.U32(), 4, 0); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new parser for each case keeps an earlier case's error out of the exact comparison
        // below. It gets no words, as nothing is parsed here.
        ASTParser parser({});
        const ast::Expression* value = parser.MakeNullValue(c.type(parser.types()));
        EXPECT_EQ(parser.error(), c.error);
        // The success flag and the returned pointer must agree with the error text: a failure
        // gives null and a message, a success gives an expression and no message.
        EXPECT_EQ(parser.success(), *c.error == '\0');
        EXPECT_EQ(value != nullptr, *c.error == '\0');
    }
}

// Undefined handles beside a computation that WGSL keeps: the read module runs and computes.
TEST(SpirvReaderUndefinedHandlesTest, AComputeShaderWithThemRuns) {
    spirv::writer::test::Lavapipe lavapipe;
    if (!lavapipe.Unavailable().empty()) {
        GTEST_SKIP() << lavapipe.Unavailable();
    }
    // The undefined handles stand at module scope and in the body, and one pair is combined, while
    // the load, add and store on the buffer give a result that can be observed.
    const std::string assembly = R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
               OpDecorate %B Block
               OpMemberDecorate %B 0 Offset 0
               OpDecorate %buffer DescriptorSet 0
               OpDecorate %buffer Binding 0
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
      %float = OpTypeFloat 32
       %uint = OpTypeInt 32 0
     %uint_0 = OpConstant %uint 0
     %uint_5 = OpConstant %uint 5
          %B = OpTypeStruct %uint
        %p_B = OpTypePointer StorageBuffer %B
     %p_uint = OpTypePointer StorageBuffer %uint
     %buffer = OpVariable %p_B StorageBuffer
         %im = OpTypeImage %float 2D 0 0 0 1 Unknown
       %samp = OpTypeSampler
         %si = OpTypeSampledImage %im
     %global = OpUndef %im
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
      %image = OpUndef %im
    %sampler = OpUndef %samp
   %combined = OpUndef %si
    %another = OpSampledImage %si %image %sampler
          %p = OpAccessChain %p_uint %buffer %uint_0
          %x = OpLoad %uint %p
          %y = OpIAdd %uint %x %uint_5
               OpStore %p %y
               OpReturn
               OpFunctionEnd
)";
    const std::vector<uint32_t> words = test::Assemble(assembly);
    ASSERT_TRUE(test::IsValid(words));
    Program program = Read(words);
    // Printed before the validity check so that this and the later failures can show the WGSL.
    const std::string wgsl = test::ToWgsl(program);
    ASSERT_TRUE(program.IsValid()) << wgsl;
    // False sends the program through the syntax tree rather than the IR.
    const std::vector<uint32_t> written = test::WriteSpirv(program, false);
    ASSERT_FALSE(written.empty()) << wgsl;
    // One word is enough, as %B holds a single uint. The shader adds %uint_5 to it: 37 + 5 = 42.
    std::vector<spirv::writer::test::BoundBuffer> buffers = {{0, false, {37u}}};
    ASSERT_TRUE(lavapipe.Run(written, buffers, 1)) << wgsl;
    EXPECT_EQ(buffers[0].words[0], 42u) << wgsl;
    // A correct sum is not enough: the test also fails if the run left any message.
    EXPECT_EQ(lavapipe.Messages(), "");
}

}  // namespace
}  // namespace kest::spirv::reader
