// Image operands and texels that WGSL has no argument for are refused with their reason, never
// read with another meaning; those it has read as their builtins. GLSL goes through glslang
// where glslang makes the module, SPIR-V assembly where it does not.

#include <regex>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/ast_parser/ast_parser_test_helper.h"
#include "kest/lang/spirv/reader/reader.h"
#include "kest/lang/spirv/reader/reader_test_helper.h"
#include "kest/lang/spirv/writer/spirv_test_helper.h"
#include "kest/lang/spirv/writer/writer.h"

namespace kest::spirv::reader {
namespace {

/// The expression of a fragment shader's colour, with the images below to look up, and the
/// specialization constant `spec_lod` when it names it.
std::string FragmentShader(const std::string& color) {
    const std::string spec_lod = color.find("spec_lod") != std::string::npos
                                     ? "layout(constant_id = 0) const float spec_lod = 0.0;\n"
                                     : "";
    return R"(#version 450
#extension GL_AMD_texture_gather_bias_lod : enable
#extension GL_ARB_sparse_texture_clamp : enable
layout(location = 0) in vec4 p;
layout(location = 1) flat in int k;
layout(location = 0) out vec4 color;
layout(set = 0, binding = 0) uniform texture2D t;
layout(set = 0, binding = 1) uniform sampler s;
layout(set = 0, binding = 2) uniform texture2D td;
layout(set = 0, binding = 3) uniform samplerShadow sc;
layout(set = 0, binding = 4) uniform texture1D t1;
layout(set = 0, binding = 5) uniform itexture2D ti;
layout(set = 0, binding = 6) uniform texture3D t3;
layout(set = 0, binding = 7) uniform textureCube tc;
layout(set = 0, binding = 8) uniform textureCubeArray tca;
layout(set = 0, binding = 9) uniform texture2DArray ta;
layout(set = 0, binding = 10) uniform texture2DMS tms;
const ivec2 offsets[4] = ivec2[4](ivec2(0), ivec2(1), ivec2(2), ivec2(3));
)" + spec_lod +
           R"(void main() {
    color = )" +
           color +
           R"(;
})";
}

/// An image instruction in a fragment shader, after loads of the images below and of a
/// private float `f`, with the specialization constant `int_spec` when it names it.
std::string Assembly(const std::string& instructions) {
    const std::string spec_component = instructions.find("%int_spec") != std::string::npos
                                           ? "%int_spec = OpSpecConstant %int 0\n"
                                           : "";
    return R"(
               OpCapability Shader
               OpCapability StorageImageExtendedFormats
               OpCapability ImageQuery
               OpCapability ImageGatherBiasLodAMD
               OpExtension "SPV_AMD_texture_gather_bias_lod"
               OpMemoryModel Logical GLSL450
               OpEntryPoint Fragment %main "main"
               OpExecutionMode %main OriginUpperLeft
               OpName %t "t"
               OpName %td "td"
               OpName %sc "sc"
               OpName %rg "rg"
               OpName %rgbau "rgbau"
               OpName %ru "ru"
               OpName %ri "ri"
               OpName %f "f"
               OpName %out "out_value"
               OpName %outf "out_depth"
               OpDecorate %t DescriptorSet 0
               OpDecorate %t Binding 0
               OpDecorate %td DescriptorSet 0
               OpDecorate %td Binding 1
               OpDecorate %sc DescriptorSet 0
               OpDecorate %sc Binding 2
               OpDecorate %rg DescriptorSet 0
               OpDecorate %rg Binding 3
               OpDecorate %rg NonReadable
               OpDecorate %rgbau DescriptorSet 0
               OpDecorate %rgbau Binding 4
               OpDecorate %rgbau NonReadable
               OpDecorate %ru DescriptorSet 0
               OpDecorate %ru Binding 5
               OpDecorate %ru NonReadable
               OpDecorate %ri DescriptorSet 0
               OpDecorate %ri Binding 6
               OpDecorate %ri NonReadable
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
      %float = OpTypeFloat 32
        %int = OpTypeInt 32 1
       %uint = OpTypeInt 32 0
         %v2 = OpTypeVector %float 2
         %v4 = OpTypeVector %float 4
        %v2i = OpTypeVector %int 2
      %int_1 = OpConstant %int 1
   %int_null = OpConstantNull %int
)" + spec_component +
           R"(
     %uint_7 = OpConstant %uint 7
    %float_0 = OpConstant %float 0
   %float_n0 = OpConstant %float -0
 %float_null = OpConstantNull %float
    %float_h = OpConstant %float 0.5
      %coord = OpConstantComposite %v2 %float_h %float_h
     %icoord = OpConstantComposite %v2i %int_1 %int_1
        %i2d = OpTypeImage %float 2D 0 0 0 1 Unknown
        %idp = OpTypeImage %float 2D 1 0 0 1 Unknown
        %irg = OpTypeImage %float 2D 0 0 0 2 Rg32f
      %irgbau = OpTypeImage %uint 2D 0 0 0 2 Rgba32ui
        %iru = OpTypeImage %float 2D 0 0 0 2 R32ui
        %iri = OpTypeImage %uint 2D 0 0 0 2 R32ui
        %smp = OpTypeSampler
       %sidp = OpTypeSampledImage %idp
        %p2d = OpTypePointer UniformConstant %i2d
        %pdp = OpTypePointer UniformConstant %idp
        %prg = OpTypePointer UniformConstant %irg
     %prgbau = OpTypePointer UniformConstant %irgbau
        %pru = OpTypePointer UniformConstant %iru
        %pri = OpTypePointer UniformConstant %iri
        %psm = OpTypePointer UniformConstant %smp
          %t = OpVariable %p2d UniformConstant
         %td = OpVariable %pdp UniformConstant
         %sc = OpVariable %psm UniformConstant
         %rg = OpVariable %prg UniformConstant
      %rgbau = OpVariable %prgbau UniformConstant
         %ru = OpVariable %pru UniformConstant
         %ri = OpVariable %pri UniformConstant
        %pv4 = OpTypePointer Private %v4
         %pf = OpTypePointer Private %float
        %out = OpVariable %pv4 Private
       %outf = OpVariable %pf Private
          %f = OpVariable %pf Private
 %undef_image = OpUndef %i2d
%undef_sampler = OpUndef %smp
       %main = OpFunction %void None %voidfn
      %entry = OpLabel
         %lt = OpLoad %i2d %t
        %ltd = OpLoad %idp %td
        %lsc = OpLoad %smp %sc
        %lrg = OpLoad %irg %rg
     %lrgbau = OpLoad %irgbau %rgbau
        %lru = OpLoad %iru %ru
        %lri = OpLoad %iri %ri
         %lf = OpLoad %float %f
     %shadow = OpSampledImage %sidp %ltd %lsc
)" + instructions +
           "OpReturn\nOpFunctionEnd\n";
}

/// A case: GLSL (the expression of a fragment shader's colour) or assembly, and either the
/// refusal's message with the instruction it ends with, or a part of the WGSL read. In the
/// instruction, each "%" stands for an id, which SPIRV-Tools prints as a number.
struct Case {
    const char* glsl;
    const char* assembly;
    const char* message;
    const char* instruction;
    const char* wgsl;
};

/// The words of a case's module, which spirv-val accepts; empty when it cannot be made here.
std::vector<uint32_t> Module(const Case& c, std::string* error) {
    if (c.glsl != nullptr) {
        return test::CompileGlsl("frag", FragmentShader(c.glsl), error);
    }
    return test::Assemble(Assembly(c.assembly), error);
}

void Check(const Case& c) {
    SCOPED_TRACE(c.glsl != nullptr ? c.glsl : c.assembly);
    if (c.glsl != nullptr && !test::HaveGlslang()) {
        GTEST_SKIP() << "glslangValidator is not installed";
    }
    std::string error;
    const std::vector<uint32_t> words = Module(c, &error);
    ASSERT_FALSE(words.empty()) << error;
    EXPECT_EQ(spirv::writer::test::Validate(words), "");
    Program program = Read(words);
    const std::string wgsl = test::ToWgsl(program);
    if (c.message != nullptr) {
        ASSERT_FALSE(program.IsValid()) << wgsl;
        const std::string expected = std::string("error: ") + c.message;
        const size_t at = wgsl.find(expected);
        ASSERT_NE(at, std::string::npos) << wgsl;
        const size_t end = wgsl.find('\n', at);
        const std::string printed = wgsl.substr(at + expected.size(), end - at - expected.size());
        std::string pattern;
        for (const char* i = c.instruction; *i != '\0'; i++) {
            pattern += *i == '%' ? "%[0-9]+" : *i == '|' ? "\\|" : std::string(1, *i);
        }
        EXPECT_TRUE(std::regex_match(printed, std::regex(pattern))) << wgsl.substr(at, end - at);
        return;
    }
    ASSERT_TRUE(program.IsValid()) << wgsl;
    EXPECT_NE(wgsl.find(c.wgsl), std::string::npos) << wgsl;
    auto written = spirv::writer::Generate(program, spirv::writer::Options{});
    ASSERT_EQ(written, Success) << written.Failure().reason.Str() << "\n" << wgsl;
    EXPECT_EQ(spirv::writer::test::Validate(written->spirv), "") << wgsl;
}

TEST(SpirvReaderImageOperandsTest, Refused) {
    const Case cases[] = {
        // A depth reference is compared at level 0 only, with no bias and no gradients.
        {"vec4(texture(sampler2DShadow(td, sc), p.xyz, 1.0))", nullptr,
         "WGSL does not support depth-reference sampling with level-of-detail bias: ",
         "% = OpImageSampleDrefImplicitLod % % % % Bias %", nullptr},
        {"vec4(textureLod(sampler2DShadow(td, sc), p.xyz, p.w))", nullptr,
         "WGSL comparison sampling without derivatives requires level-of-detail 0.0",
         "% = OpImageSampleDrefExplicitLod % % % % Lod %", nullptr},
        {"vec4(textureProjLod(sampler2DShadow(td, sc), p, 2.0))", nullptr,
         "WGSL comparison sampling without derivatives requires level-of-detail 0.0",
         "% = OpImageSampleProjDrefExplicitLod % % % % Lod %", nullptr},
        // A specialization constant may be given another value than its default, zero.
        {"vec4(textureLod(sampler2DShadow(td, sc), p.xyz, spec_lod))", nullptr,
         "WGSL comparison sampling without derivatives requires level-of-detail 0.0",
         "% = OpImageSampleDrefExplicitLod % % % % Lod %", nullptr},
        {"vec4(textureGrad(sampler2DShadow(td, sc), p.xyz, p.xy, p.zw))", nullptr,
         "WGSL does not support depth-reference sampling with explicit gradient: ",
         "% = OpImageSampleDrefExplicitLod % % % % Grad % %", nullptr},
        // So are gathers.
        {"textureGather(sampler2D(t, s), p.xy, 1, p.w)", nullptr,
         "WGSL does not support image gather with level-of-detail bias: ",
         "% = OpImageGather % % % % Bias %", nullptr},
        {"textureGatherLodAMD(sampler2D(t, s), p.xy, p.w)", nullptr,
         "WGSL comparison sampling without derivatives requires level-of-detail 0.0",
         "% = OpImageGather % % % % Lod %", nullptr},
        // Offsets are constant, on sampling and gathers of 2D, 2D arrayed and 3D images.
        {"texelFetchOffset(sampler2D(t, s), ivec2(k), 0, ivec2(1))", nullptr,
         "ConstOffset is only permitted for sampling, gather, or depth-reference gather "
         "operations: ",
         "% = OpImageFetch % % % Lod|ConstOffset % %", nullptr},
        {"textureOffset(sampler1D(t1, s), p.x, 1)", nullptr,
         "ConstOffset is only permitted for 2D, 2D Arrayed, and 3D textures: ",
         "% = OpImageSampleImplicitLod % % % ConstOffset %", nullptr},
        {"textureGatherOffset(sampler2D(t, s), p.xy, ivec2(k))", nullptr,
         "unsupported image operands (16): ", "% = OpImageGather % % % % Offset %", nullptr},
        {"textureGatherOffsets(sampler2D(t, s), p.xy, offsets)", nullptr,
         "unsupported image operands (32): ", "% = OpImageGather % % % % ConstOffsets %", nullptr},
        {"textureClampARB(sampler2D(t, s), p.xy, p.w)", nullptr,
         "unsupported image operands (128): ", "% = OpImageSampleImplicitLod % % % MinLod %",
         nullptr},
        // WGSL gathers a depth texture's only component, so a gather of another is refused:
        // the image is a depth texture since it is also sampled with a comparison sampler.
        {"textureGatherOffset(sampler2D(td, s), p.xy, ivec2(1, 2), 1) + "
         "texture(sampler2DShadow(td, sc), vec3(p.xy, 0.5))",
         nullptr, "WGSL does not support gathering a component other than 0 of a depth texture: ",
         "% = OpImageGather % % % % ConstOffset %", nullptr},
        {"textureGather(sampler2D(td, s), p.xy, 3) + "
         "texture(sampler2DShadow(td, sc), vec3(p.xy, 0.5))",
         nullptr, "WGSL does not support gathering a component other than 0 of a depth texture: ",
         "% = OpImageGather % % % %", nullptr},
        // A specialization constant may be given another value than its default, zero.
        {nullptr, "%r = OpImageGather %v4 %shadow %coord %int_spec\nOpStore %out %r\n",
         "WGSL does not support gathering a component other than 0 of a depth texture: ",
         "% = OpImageGather % % % %", nullptr},
        // WGSL has no level-of-detail query.
        {"vec4(textureQueryLod(sampler2D(t, s), p.xy), 0.0, 1.0)", nullptr,
         "WGSL does not support querying the level of detail of an image: ",
         "% = OpImageQueryLod % % %", nullptr},
        // What WGSL samples is a float image.
        {"vec4(texture(isampler2D(ti, s), p.xy))", nullptr,
         "sampled image must have float component type", "", nullptr},
        // A storage write takes a texel of the format's channel type with a component for each
        // channel.
        {nullptr, "OpImageWrite %lrgbau %icoord %uint_7\n",
         "texel has too few components for storage texture: 1 provided but 4 required, in: ",
         "OpImageWrite % % %", nullptr},
        {nullptr, "OpImageWrite %lru %icoord %coord\n",
         "invalid texel type for storage texture write: component must be float, signed "
         "integer, or unsigned integer to match the texture channel type: ",
         "OpImageWrite % % %", nullptr},
        // An undefined image or sampler comes from no variable that WGSL could name.
        {nullptr, "%r = OpImageQuerySizeLod %v2i %undef_image %int_1\n",
         "internal error: couldn't find image for ", "% = OpImageQuerySizeLod % % %", nullptr},
        {nullptr,
         "%si = OpSampledImage %sidp %ltd %undef_sampler\n"
         "%r = OpImageSampleDrefImplicitLod %float %si %coord %float_h\nOpStore %outf %r\n",
         "internal error: couldn't find sampler for ", "% = OpImageSampleDrefImplicitLod % % % %",
         nullptr},
    };
    for (const Case& c : cases) {
        Check(c);
    }
}

TEST(SpirvReaderImageOperandsTest, Read) {
    const Case cases[] = {
        // A depth reference compared at a constant level 0.
        {"vec4(textureLod(sampler2DShadow(td, sc), p.xyz, 0.0))", nullptr, nullptr, nullptr,
         "textureSampleCompareLevel(td, sc, "},
        {nullptr,
         "%r = OpImageSampleDrefExplicitLod %float %shadow %coord %float_h Lod %float_n0\n"
         "OpStore %outf %r\n",
         nullptr, nullptr, "out_depth = textureSampleCompareLevel(td, sc, vec2f(0.5f), 0.5f);"},
        {nullptr,
         "%r = OpImageSampleDrefExplicitLod %float %shadow %coord %float_h Lod %float_null\n"
         "OpStore %outf %r\n",
         nullptr, nullptr, "out_depth = textureSampleCompareLevel(td, sc, vec2f(0.5f), 0.5f);"},
        // Gathers read level 0.
        {"textureGatherLodAMD(sampler2D(t, s), p.xy, 0.0)", nullptr, nullptr, nullptr,
         "color = textureGather(0i, t, s, p.xy);"},
        // Offsets follow the level and the gradients.
        {"textureGradOffset(sampler2D(t, s), p.xy, p.zw, p.wz, ivec2(1, 2))", nullptr, nullptr,
         nullptr, "color = textureSampleGrad(t, s, p.xy, p.zw, p.wz, vec2i(1i, 2i));"},
        {"textureLodOffset(sampler3D(t3, s), p.xyz, 1.0, ivec3(1, 2, 3))", nullptr, nullptr,
         nullptr, "color = textureSampleLevel(t3, s, p.xyz, 1.0f, vec3i(1i, 2i, 3i));"},
        // A projective lookup of a 3D image divides by the fourth component.
        {"textureProj(sampler3D(t3, s), p)", nullptr, nullptr, nullptr,
         "color = textureSample(t3, s, (p.xyz / p.w));"},
        // A depth texture's component 0, the one WGSL gathers.
        {"textureGatherOffset(sampler2D(td, s), p.xy, ivec2(1, 2)) + "
         "texture(sampler2DShadow(td, sc), vec3(p.xy, 0.5))",
         nullptr, nullptr, nullptr, "textureGather(td, s, p.xy, vec2i(1i, 2i))"},
        {nullptr, "%r = OpImageGather %v4 %shadow %coord %int_null\nOpStore %out %r\n", nullptr,
         nullptr, "out_value = textureGather(td, sc, vec2f(0.5f));"},
        // An integer image is gathered from, though never sampled.
        {"vec4(textureGather(isampler2D(ti, s), p.xy, 1))", nullptr, nullptr, nullptr,
         "textureGather(1i, ti, s, p.xy)"},
        // A load without a level reads level 0.
        {nullptr, "%r = OpImageFetch %v4 %lt %icoord None\nOpStore %out %r\n", nullptr, nullptr,
         "out_value = textureLoad(t, vec2i(1i), 0i);"},
        // A texel with a component for each channel of the format is widened to four.
        {nullptr, "OpImageWrite %lrg %icoord %coord\n", nullptr, nullptr,
         "textureStore(rg, vec2i(1i), vec4f(vec2f(0.5f), 0.0f, 0.0f));"},
        {nullptr, "OpImageWrite %lri %icoord %uint_7\n", nullptr, nullptr,
         "textureStore(ri, vec2i(1i), vec4u(7u, 0u, 0u, 0u));"},
        // Each opcode of sampling, gathers and loads, and the operands that stay apart in WGSL:
        // a projective lookup divides by the last coordinate, an array layer is an integer.
        {"textureProjGrad(sampler2D(t, s), p.xyz, p.xy, p.zw)", nullptr, nullptr, nullptr,
         "color = textureSampleGrad(t, s, (x_24.xy / x_24.z), p.xy, p.zw);"},
        {"textureProj(sampler1D(t1, s), p.xy)", nullptr, nullptr, nullptr,
         "color = textureSample(t1, s, (x_24.x / x_24.y));"},
        {"textureGather(sampler2DShadow(td, sc), p.xy, 0.5)", nullptr, nullptr, nullptr,
         "color = textureGatherCompare(td, sc, p.xy, 0.5f);"},
        {"textureGatherOffset(sampler2DShadow(td, sc), p.xy, 0.5, ivec2(1, 0))", nullptr, nullptr,
         nullptr, "color = textureGatherCompare(td, sc, p.xy, 0.5f, vec2i(1i, 0i));"},
        {"textureGather(samplerCube(tc, s), p.xyz, 2)", nullptr, nullptr, nullptr,
         "color = textureGather(2i, tc, s, p.xyz);"},
        {"texture(samplerCubeArray(tca, s), p)", nullptr, nullptr, nullptr,
         "color = textureSample(tca, s, p.xyz, i32(round(p.w)));"},
        {"texture(sampler2DArray(ta, s), p.xyz)", nullptr, nullptr, nullptr,
         "color = textureSample(ta, s, x_24.xy, i32(round(x_24.z)));"},
        {"texelFetch(sampler2DArray(ta, s), ivec3(k), 2)", nullptr, nullptr, nullptr,
         "color = textureLoad(ta, x_25.xy, x_25.z, 2i);"},
        {"texelFetch(sampler2DMS(tms, s), ivec2(k), 3)", nullptr, nullptr, nullptr,
         "color = textureLoad(tms, vec2i(k, k), 3i);"},
        // A depth texture's one component is widened to four; its level is an integer.
        {"textureLod(sampler2D(td, s), p.xy, 1.0) + texture(sampler2DShadow(td, sc), p.xyz)",
         nullptr, nullptr, nullptr,
         "vec4f(textureSampleLevel(td, s, p.xy, i32(1.0f)), 0.0f, 0.0f, 0.0f)"},
        {"texelFetch(sampler2D(td, s), ivec2(k), 0) + texture(sampler2DShadow(td, sc), p.xyz)",
         nullptr, nullptr, nullptr, "vec4f(textureLoad(td, vec2i(k, k), 0i), 0.0f, 0.0f, 0.0f)"},
        // Queries: the layers of an arrayed image join its size; the signedness of the result
        // type is the query's.
        {"vec4(textureSize(sampler2D(t, s), 1), textureSize(samplerCube(tc, s), 0))", nullptr,
         nullptr, nullptr, "let x_37 : vec2f = vec2f(bitcast<vec2i>(textureDimensions(tc, 0i)));"},
        {"vec4(textureSize(samplerCubeArray(tca, s), 0), textureSize(sampler1D(t1, s), 0))",
         nullptr, nullptr, nullptr,
         "vec3f(bitcast<vec3i>(vec3u(textureDimensions(tca, 0i), textureNumLayers(tca))))"},
        {"vec4(textureSize(sampler3D(t3, s), 0), textureSize(sampler2DMS(tms, s)).x)", nullptr,
         nullptr, nullptr, "f32((bitcast<vec2i>(textureDimensions(tms))).x)"},
        {"vec4(textureQueryLevels(sampler2D(t, s)), textureSamples(sampler2DMS(tms, s)), 0.0, "
         "1.0)",
         nullptr, nullptr, nullptr,
         "color = vec4f(f32(bitcast<i32>(textureNumLevels(t))), "
         "f32(bitcast<i32>(textureNumSamples(tms))), 0.0f, 1.0f);"},
    };
    for (const Case& c : cases) {
        Check(c);
    }
}

// Image instructions that validation refuses, given to the parser alone.
TEST(SpirvReaderImageOperandsTest, RefusedInvalid) {
    struct InvalidCase {
        const char* assembly;
        const char* error;
    };
    const InvalidCase cases[] = {
        {"%r = OpImageFetch %v4 %lt %int_1\nOpStore %out %r\n",
         "image access required 2 coordinate components, but only 1 provided, in: "
         "%59 = OpImageFetch %19 %50 %21"},
        {"%b = OpFOrdLessThan %bool %lf %float_0\n%r = OpImageFetch %v4 %lt %b\n"
         "OpStore %out %r\n",
         "bad or unsupported coordinate type for image access: %60 = OpImageFetch %19 %50 %59"},
        {"OpImageWrite %lt %icoord %coord\n",
         "writing to other than storage texture: OpImageWrite %50 %29 %28"},
    };
    for (const InvalidCase& c : cases) {
        SCOPED_TRACE(c.assembly);
        std::string text = Assembly(c.assembly);
        text.replace(text.find("       %void = OpTypeVoid"), 0, "       %bool = OpTypeBool\n");
        EXPECT_FALSE(test::IsValid(test::Assemble(text)));
        EXPECT_EQ(ast_parser::test::ParseWithoutValidation(text), c.error);
    }
}

}  // namespace
}  // namespace kest::spirv::reader
