// Tests of the WGSL types of images and samplers: every texel format of a storage texture, the
// image types WGSL has no texture for, the usage a parameter passes to its argument, and what
// only a module that skipped validation holds.

#include <regex>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/ast_parser/ast_parser.h"
#include "kest/lang/spirv/reader/ast_parser/ast_parser_test_helper.h"
#include "kest/lang/spirv/reader/reader.h"
#include "kest/lang/spirv/reader/reader_test_helper.h"
#include "spirv-tools/libspirv.hpp"

namespace kest::spirv::reader::ast_parser {
namespace {

using reader::test::Holds;
using reader::test::ReadAsm;

/// A compute shader that writes one texel of %img, a storage image of the format and the
/// component type of a case.
std::string StorageImageModule(const std::string& format,
                               const std::string& component,
                               const std::string& capabilities = "") {
    // `component` is spliced in twice, as the element of %v4 and as the sampled type of %im, so
    // the zero texel written agrees with the image's own type. It must name one of the three
    // scalar ids declared here: %float, %int or %uint. `capabilities` sits before OpMemoryModel
    // because SPIR-V wants every capability ahead of it, and it may be empty. The Sampled operand
    // 2 is what makes %im a storage image, and NonReadable on %img is what the expected `write`
    // access rests on.
    return "OpCapability Shader\n" + capabilities + R"(
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
               OpName %img "img"
               OpDecorate %img DescriptorSet 0
               OpDecorate %img Binding 0
               OpDecorate %img NonReadable
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
      %float = OpTypeFloat 32
        %int = OpTypeInt 32 1
       %uint = OpTypeInt 32 0
      %v2int = OpTypeVector %int 2
      %int_0 = OpConstant %int 0
      %coord = OpConstantComposite %v2int %int_0 %int_0
         %v4 = OpTypeVector )" +
           component + R"( 4
       %zero = OpConstantNull %v4
         %im = OpTypeImage )" +
           component + " 2D 0 0 0 2 " + format + R"(
          %p = OpTypePointer UniformConstant %im
        %img = OpVariable %p UniformConstant
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
          %i = OpLoad %im %img
               OpImageWrite %i %coord %zero
               OpReturn
               OpFunctionEnd
)";
}

// Each texel format a storage texture may have, written with the four components of its type.
TEST(SpirvReaderHandlesTest, TexelFormatsOfStorageTextures) {
    // `spirv` is the format operand of OpTypeImage and `component` the id of the scalar it is
    // sampled as. `wgsl` is the expected texel format and `texel` the expected type of the value
    // stored.
    struct Case {
        const char* spirv;
        const char* component;
        const char* wgsl;
        const char* texel;
    };
    // The component follows the format's suffix: a plain, f or Snorm format pairs with %float, i
    // with %int and ui with %uint. A new row has to keep that pairing, since `component` also
    // decides the type of the texel. Rgba16i, for instance, takes %int and so expects vec4i.
    const Case cases[] = {
        {"Rgba32f", "%float", "rgba32float", "vec4f"},
        {"Rgba16f", "%float", "rgba16float", "vec4f"},
        {"R32f", "%float", "r32float", "vec4f"},
        {"Rgba8", "%float", "rgba8unorm", "vec4f"},
        {"Rgba8Snorm", "%float", "rgba8snorm", "vec4f"},
        {"Rg32f", "%float", "rg32float", "vec4f"},
        {"Rgba32i", "%int", "rgba32sint", "vec4i"},
        {"Rgba16i", "%int", "rgba16sint", "vec4i"},
        {"Rgba8i", "%int", "rgba8sint", "vec4i"},
        {"R32i", "%int", "r32sint", "vec4i"},
        {"Rg32i", "%int", "rg32sint", "vec4i"},
        {"Rgba32ui", "%uint", "rgba32uint", "vec4u"},
        {"Rgba16ui", "%uint", "rgba16uint", "vec4u"},
        {"Rgba8ui", "%uint", "rgba8uint", "vec4u"},
        {"R32ui", "%uint", "r32uint", "vec4u"},
        {"Rg32ui", "%uint", "rg32uint", "vec4u"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spirv);
        const std::string format = c.spirv;
        // Searching backwards from position 0 makes rfind a prefix test: "Rg32" matches Rg32f,
        // Rg32i and Rg32ui but not Rgba32f, whose third letter already differs. SPIR-V allows
        // those three only with the StorageImageExtendedFormats capability, so a two-channel row
        // added without it would fail validation.
        const bool extended = format.rfind("Rg32", 0) == 0 || format == "Rgba16i" ||
                              format == "Rgba8i" || format == "Rgba16ui" || format == "Rgba8ui" ||
                              format == "Rgba8Snorm" || format == "Rgba16f";
        const std::string module = StorageImageModule(
            c.spirv, c.component, extended ? "OpCapability StorageImageExtendedFormats\n" : "");
        // Checking the module first separates a mistake in a row from a mistake in the reader. The
        // assertion is fatal, so the rows after an invalid one are not run, and the printed module
        // shows how the pieces were joined.
        ASSERT_TRUE(test::IsValidSpirv(module)) << module;
        const std::string wgsl = ReadAsm(module);
        // The format and the access mode are compared in one string: the first comes from the type
        // of the image, the second from a decoration on the variable.
        EXPECT_TRUE(Holds(wgsl, std::string("@group(0) @binding(0) var img : texture_storage_2d<") +
                                    c.wgsl + ", write>;"));
        // Both operands are zero values, the coordinate a composite of two zeros and the texel a
        // null constant, and both are expected as constructors without arguments. For R32ui the
        // line is `textureStore(img, vec2i(), vec4u());`: four components even though the format
        // holds one channel.
        EXPECT_TRUE(Holds(wgsl, std::string("textureStore(img, vec2i(), ") + c.texel + "());"));
    }
}

/// The disassembly line (numeric ids, no header) that declares the id named `name`, without its
/// indentation.
std::string DeclarationOf(const std::vector<uint32_t>& words, const std::string& name) {
    // The lookup works on text in two steps, from the name to its id and from the id to the line
    // that defines it. Both match results hold iterators into this string, so it must stay
    // unchanged until the function returns.
    std::string disassembly;
    // Friendly names are not requested, so ids come out as numbers, which the `%\d+` of the first
    // search depends on.
    if (!spvtools::SpirvTools(SPV_ENV_VULKAN_1_1)
             .Disassemble(words, &disassembly, SPV_BINARY_TO_TEXT_OPTION_NO_HEADER)) {
        // Each failure returns a marker in angle brackets instead of raising a test failure here.
        // A caller that compares text then shows in its own message which step found nothing.
        return "<no disassembly>";
    }
    std::smatch named;
    // The name goes into the pattern unescaped, so it has to be a plain identifier. The quotes
    // around it keep "t" from matching a longer name, and the first id carrying the name wins. The
    // captured group includes the percent sign.
    if (!std::regex_search(disassembly, named, std::regex("OpName (%\\d+) \"" + name + "\"\n"))) {
        return "<no name>";
    }
    std::smatch line;
    // The id must be the first thing on its line and be followed by " = ", so lines that merely
    // use it, such as its decorations, are passed over. For %1 the same " = " rules out %12. The
    // leading newline costs nothing, because the OpName line found above already precedes the
    // declaration.
    if (!std::regex_search(disassembly, line,
                           std::regex("\n *(" + named[1].str() + " = [^\n]*)\n"))) {
        return "<no declaration>";
    }
    return line[1].str();
}

// Images of GLSL that WGSL has no texture for, refused where they are declared.
TEST(SpirvReaderHandlesTest, ImagesWgslHasNoTextureFor) {
    SKIP_WITHOUT_GLSLANG();
    struct Case {
        const char* name;
        const char* stage;
        const char* glsl;
        /// The text before the declaration of `t`, or the whole text when it names none.
        const char* error;
        // True unless a row says otherwise. The rows that set it to false expect a message that
        // ends in a number and quotes no declaration.
        bool names_t = true;
    };
    // The rows without a declaration are refused for an enumerant of the image type, printed as
    // its SPIR-V number: dimension 5 is Buffer, dimension 6 is SubpassData and format 11 is
    // Rgb10A2. The others are refused with the variable in hand, so the text ends with its
    // declaration.
    const Case cases[] = {
        {"CombinedImageSampler", "frag",
         "layout(binding = 0) uniform sampler2D t;\n"
         "layout(location = 0) out vec4 c;\nvoid main() { c = texture(t, vec2(0.5)); }",
         "WGSL does not support combined image-samplers: "},
        {"ArrayedOneDimensional", "frag",
         "layout(binding = 0) uniform texture1DArray t;\nlayout(binding = 1) uniform sampler s;\n"
         "layout(location = 0) out vec4 c;\n"
         "void main() { c = texture(sampler1DArray(t, s), vec2(0.5, 0.0)); }",
         "WGSL arrayed textures must be 2d_array or cube_array: invalid multisampled texture "
         "variable or function parameter t: "},
        {"OneDimensionalDepth", "frag",
         "layout(binding = 0) uniform texture1D t;\nlayout(binding = 1) uniform samplerShadow s;\n"
         "layout(location = 0) out vec4 c;\n"
         "void main() { c = vec4(texture(sampler1DShadow(t, s), vec3(0.5, 0.0, 0.5))); }",
         "WGSL has no depth textures of this dimension: "},
        {"CubeStorage", "comp",
         "layout(local_size_x = 1) in;\nlayout(binding = 0, rgba8) uniform writeonly imageCube t;\n"
         "void main() { imageStore(t, ivec3(0), vec4(1.0)); }",
         "WGSL has no cube storage textures: "},
        {"TexelBuffer", "comp",
         "layout(local_size_x = 1) in;\nlayout(binding = 0, r32f) uniform imageBuffer t;\n"
         "void main() { imageStore(t, 0, vec4(1.0)); }",
         "invalid dimension: 5", false},
        {"SubpassInput", "frag",
         "layout(input_attachment_index = 0, binding = 0) uniform subpassInput t;\n"
         "layout(location = 0) out vec4 c;\nvoid main() { c = subpassLoad(t); }",
         "invalid dimension: 6", false},
        {"FormatWgslHasNot", "comp",
         "layout(local_size_x = 1) in;\n"
         "layout(binding = 0, rgb10_a2) uniform writeonly image2D t;\n"
         "void main() { imageStore(t, ivec2(0), vec4(1.0)); }",
         "invalid image format: 11", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        // The rows leave out the version line, which is added here. An empty result means the GLSL
        // did not compile, and `error` then holds the reason.
        const std::vector<uint32_t> words = reader::test::CompileGlsl(
            c.stage, std::string("#version 450\n") + c.glsl + "\n", &error);
        ASSERT_FALSE(words.empty()) << error;
        ASSERT_TRUE(reader::test::IsValid(words));
        // The ids are numbered by glslang, so the declaration is looked up in the very binary that
        // is read below instead of being written into the row. It has to be computed after the
        // compilation, and a different numbering leaves the rows valid.
        const std::string expected =
            std::string("error: ") + c.error + (c.names_t ? DeclarationOf(words, "t") : "");
        // The whole output is compared, so nothing may follow the message.
        EXPECT_EQ(reader::test::ToWgsl(Read(words)), expected);
    }
}

// A callee's use of its parameter is its argument's: a module-scope image only a callee samples
// with a depth reference is a depth texture, and its sampler a comparison sampler.
TEST(SpirvReaderHandlesTest, UsageThroughCalls) {
    // The Depth operand of %im is 0, so the type does not mark a depth texture; the only evidence
    // is the OpImageSampleDrefExplicitLod in %leaf. Two calls lie between that instruction and the
    // variables: %main passes %t and %s to %middle, which passes its own parameters on. A reader
    // that carried usage up a single call would stop at the parameters of %middle and declare an
    // ordinary texture and sampler.
    const std::string module = R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint Fragment %main "main" %out
               OpExecutionMode %main OriginUpperLeft
               OpName %t "t"
               OpName %s "s"
               OpDecorate %t DescriptorSet 0
               OpDecorate %t Binding 0
               OpDecorate %s DescriptorSet 0
               OpDecorate %s Binding 1
               OpDecorate %out Location 0
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
      %float = OpTypeFloat 32
  %float_1_2 = OpConstant %float 0.5
    %float_0 = OpConstant %float 0
    %v2float = OpTypeVector %float 2
      %coord = OpConstantComposite %v2float %float_1_2 %float_1_2
         %im = OpTypeImage %float 2D 0 0 0 1 Unknown
       %samp = OpTypeSampler
         %si = OpTypeSampledImage %im
       %p_im = OpTypePointer UniformConstant %im
     %p_samp = OpTypePointer UniformConstant %samp
      %p_out = OpTypePointer Output %float
          %t = OpVariable %p_im UniformConstant
          %s = OpVariable %p_samp UniformConstant
        %out = OpVariable %p_out Output
     %leafty = OpTypeFunction %float %p_im %p_samp
       %leaf = OpFunction %float None %leafty
         %lt = OpFunctionParameter %p_im
         %ls = OpFunctionParameter %p_samp
         %l0 = OpLabel
         %li = OpLoad %im %lt
         %lsa = OpLoad %samp %ls
         %lc = OpSampledImage %si %li %lsa
         %lv = OpImageSampleDrefExplicitLod %float %lc %coord %float_1_2 Lod %float_0
               OpReturnValue %lv
               OpFunctionEnd
     %middle = OpFunction %float None %leafty
         %mt = OpFunctionParameter %p_im
         %ms = OpFunctionParameter %p_samp
         %m0 = OpLabel
         %mv = OpFunctionCall %float %leaf %mt %ms
               OpReturnValue %mv
               OpFunctionEnd
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
          %v = OpFunctionCall %float %middle %t %s
               OpStore %out %v
               OpReturn
               OpFunctionEnd
)";
    ASSERT_TRUE(test::IsValidSpirv(module));
    const std::string wgsl = ReadAsm(module);
    EXPECT_TRUE(Holds(wgsl, "@group(0) @binding(0) var t : texture_depth_2d;"));
    EXPECT_TRUE(Holds(wgsl, "@group(0) @binding(1) var s : sampler_comparison;"));

    // The module is parsed a second time with the parser itself, because usage can be asked only
    // of a parser that has run, and the WGSL text shows just its effect on the declarations.
    ASTParser parser(reader::test::Assemble(module));
    ASSERT_TRUE(parser.Parse()) << parser.error();
    auto id_of = [&](const std::string& name) {
        // The module is assembled again to find the id, which relies on the same text giving the
        // same numbering as the words handed to the parser.
        const std::string line = DeclarationOf(reader::test::Assemble(module), name);
        // Dropping the percent sign leaves text such as "12 = OpVariable ...", and stoul stops at
        // the space, giving 12. A marker from DeclarationOf has no leading digit after its first
        // character, so it throws instead of yielding a wrong id.
        return static_cast<uint32_t>(std::stoul(line.substr(1)));
    };
    EXPECT_EQ(parser.HandleUsageOf(id_of("t")).ToString(), "Usage(Texture( is_sampled depth ))");
    EXPECT_EQ(parser.HandleUsageOf(id_of("s")).ToString(), "Usage(Sampler( comparison ))");
    // No instruction of this module has id 1000, and asking about it gives an empty usage, not an
    // error.
    EXPECT_EQ(parser.HandleUsageOf(1000).ToString(), "Usage()");
}

/// A compute shader whose body is `body`, beside a storage image %img of float texels (which
/// `image_type` may replace) and a sampler %smp.
std::string HandleModule(const std::string& body,
                         const std::string& image_type = "OpTypeImage %float 2D 0 0 0 2 Rgba8",
                         const std::string& declarations = "") {
    // `declarations` lands after the two variables and before %main, where it can hold further
    // types and variables or, placed last, a whole function. `body` goes into the single block of
    // %main, which already ends in OpReturn, so it must not bring a terminator of its own.
    return R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
               OpDecorate %img DescriptorSet 0
               OpDecorate %img Binding 0
               OpDecorate %smp DescriptorSet 0
               OpDecorate %smp Binding 1
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
      %float = OpTypeFloat 32
        %int = OpTypeInt 32 1
       %uint = OpTypeInt 32 0
      %v2int = OpTypeVector %int 2
    %v4float = OpTypeVector %float 4
      %int_0 = OpConstant %int 0
      %coord = OpConstantComposite %v2int %int_0 %int_0
         %im = )" +
           image_type + R"(
       %samp = OpTypeSampler
          %p = OpTypePointer UniformConstant %im
     %p_samp = OpTypePointer UniformConstant %samp
        %img = OpVariable %p UniformConstant
        %smp = OpVariable %p_samp UniformConstant
)" + declarations +
           R"(
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
)" + body + R"(
               OpReturn
               OpFunctionEnd
)";
}

// What only a module that skipped validation holds: handles traced to nothing, calls of the
// wrong shape, declarations of types no handle has, and uses no handle has together.
TEST(SpirvReaderHandlesTest, RefusedWithoutValidation) {
    struct Case {
        const char* name;
        std::string assembly;
        /// What the failure starts with: most end in a printed instruction.
        const char* error;
    };
    // Two rows depend on counting. The image type takes seven operands, from the sampled type to
    // the format, and ReadOnly makes an eighth; the call passes none where %fty has one parameter.
    // Two depend on combined use: OpImageRead and OpImageFetch on one image ask for a storage and
    // a sampled texture at once, and a fetch through %smp asks for a texture where the variable's
    // type is a sampler. The two %bad variables are never used, so they are refused for their
    // declared type alone.
    const Case cases[] = {
        {"ImageOfNoDefinition", HandleModule("%t = OpImageRead %v4float %99 %coord"),
         "Could not find memory object declaration for the image underlying id 99 (from original "
         "id 99) "},
        {"CallOfTooFewArguments",
         HandleModule("%r = OpFunctionCall %void %f", "OpTypeImage %float 2D 0 0 0 2 Rgba8",
                      R"(
         %fty = OpTypeFunction %void %p
           %f = OpFunction %void None %fty
          %fp = OpFunctionParameter %p
          %f0 = OpLabel
               OpReturn
               OpFunctionEnd)"),
         "Called function has 1 parameters, but function call has 0 parameters"},
        {"HandleOfAFloatType",
         HandleModule("", "OpTypeImage %float 2D 0 0 0 2 Rgba8",
                      "%bad = OpVariable %float UniformConstant"),
         "Invalid type for image, sampler, variable or function parameter to image or sampler "},
        {"HandleOfAPointerToAFloat",
         HandleModule("", "OpTypeImage %float 2D 0 0 0 2 Rgba8",
                      "%pf = OpTypePointer UniformConstant %float\n"
                      "%bad = OpVariable %pf UniformConstant"),
         "invalid type for image or sampler variable or function parameter: "},
        {"StorageImageFetched",
         HandleModule("%i = OpLoad %im %img\n%t = OpImageRead %v4float %i %coord\n"
                      "%u = OpImageFetch %v4float %i %coord"),
         "Invalid sampler or texture usage for variable or function parameter "},
        {"ImageTypeWithAnAccessQualifier",
         HandleModule("", "OpTypeImage %float 2D 0 0 0 2 Rgba8 ReadOnly"),
         "invalid SPIR-V image type: expected 7 operands: "},
        {"SamplerUsedAsATexture",
         HandleModule("%s = OpLoad %samp %smp\n%t = OpImageFetch %v4float %s %coord"),
         "unsupported: UniformConstant variable or function parameter is not a recognized "
         "sampler or texture "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A row belongs here only while the validator rejects it; if it became valid, the ordinary
        // reading path would reach it too.
        EXPECT_FALSE(test::IsValidSpirv(c.assembly));
        const std::string error = test::ParseWithoutValidation(c.assembly);
        // Only the prefix is compared, since the printed instruction after it depends on
        // numbering. substr clips to the text there is, so a shorter or empty error fails the
        // comparison instead of throwing, and the full text is shown on failure.
        EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error) << error;
    }
}

}  // namespace
}  // namespace kest::spirv::reader::ast_parser
