// Every program of the internal blits and copies, each entry point compiled by the shader
// compiler into SPIR-V and checked by SPIRV-Tools' validator for Vulkan 1.1.

#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/writer/spirv_test_helper.h"
#include "kest/lang/spirv/writer/writer.h"
#include "kest/lang/wgsl/ast/transform/data_map.h"
#include "kest/lang/wgsl/ast/transform/manager.h"
#include "kest/lang/wgsl/ast/transform/single_entry_point.h"
#include "kest/lang/wgsl/ast/transform/substitute_override.h"
#include "vorn/native/apply_clear_color_value_with_draw_helper.h"
#include "vorn/native/blit_buffer_to_depth_stencil.h"
#include "vorn/native/blit_color_to_color_with_draw.h"
#include "vorn/native/blit_depth_to_depth.h"
#include "vorn/native/blit_texture_to_buffer.h"
#include "vorn/native/copy_texture_for_browser_helper.h"
#include "vorn/native/device.h"
#include "vorn/native/encoder_test_utils.h"
#include "vorn/native/query_helper.h"

namespace vorn::native {
namespace {

namespace transform = kest::ast::transform;

// Compiles internal WGSL programs to SPIR-V and expects the validator to have nothing to say. Each
// test describes its programs as values of this type and passes them, one entry point at a time,
// to CompileAndValidate, which parses, transforms, writes and validates. A failure at any of these
// steps comes back as text, so the tests compare the result with an empty string and print the
// WGSL when it differs. Fixed programs come from a table; the others are generated for each
// format, aspect, dimension or clear mask.
struct InternalShader {
    std::string name;
    std::string wgsl;
    std::vector<std::string> entryPoints;
    /// Values of the overrides, in the order they are declared.
    std::vector<double> overrides;
};

/// The SPIR-V of one entry point, after the rewrites the Vulkan backend makes before writing;
/// the validator's messages, or the compiler's reason when it wrote nothing.
std::string CompileAndValidate(const InternalShader& shader, const std::string& entry_point) {
    // Kept in a local for the whole function, because the manager below reads the parsed program.
    kest::spirv::writer::test::ParsedProgram parsed =
        kest::spirv::writer::test::Parse(shader.wgsl, shader.name);
    if (!parsed.program.IsValid()) {
        return parsed.program.Diagnostics().Str();
    }
    transform::Manager manager;
    transform::DataMap inputs;
    // The manager runs transforms in the order they were added: the program is first cut down to
    // one entry point, then its overrides are replaced by values. Each transform finds its
    // settings in the data map by the type of its Config, so a Config has to be added for both.
    manager.Add<transform::SingleEntryPoint>();
    inputs.Add<transform::SingleEntryPoint::Config>(entry_point);
    manager.Add<transform::SubstituteOverride>();
    transform::SubstituteOverride::Config overrides;
    for (size_t id = 0; id < shader.overrides.size(); ++id) {
        // The position in the vector serves as the override's id. For {8, 1.0}, id 0 gets 8 and id
        // 1 gets 1. This fits programs whose overrides are numbered from 0 in declaration order;
        // an override with an explicit id would need another mapping.
        overrides.override_values.Add(static_cast<uint16_t>(id), shader.overrides[id]);
    }
    inputs.Add<transform::SubstituteOverride::Config>(overrides);
    transform::DataMap outputs;
    kest::Program program = manager.Run(parsed.program, inputs, outputs);
    // Transforms report through the diagnostics of the program they return, such as an entry point
    // name that doesn't exist, so validity is checked again before writing.
    if (!program.IsValid()) {
        return program.Diagnostics().Str();
    }
    kest::spirv::writer::Options options;
    // The copy for the browser's external texture at (0, 2): its second plane and parameters
    // take bindings beside it, as the Vulkan backend gives them from the pipeline layout.
    if (shader.wgsl.find("texture_external") != std::string::npos) {
        // The search above covers the program's whole text, so each entry point of the browser
        // copy gets this mapping, including those that never read the external texture. The middle
        // point repeats the key (0, 2); (0, 3) and (0, 4) are the added ones.
        options.bindings.external_texture[{0, 2}] =
            kest::spirv::writer::ExternalTextureBinding{{0, 3}, {0, 2}, {0, 4}};
    }
    auto generated = kest::spirv::writer::Generate(program, options);
    if (generated != kest::Success) {
        // The prefix keeps the result from being empty, so a failed write can't pass for a valid
        // module even if the reason has no text.
        return "not written: " + generated.Failure().reason.Str();
    }
    return kest::spirv::writer::test::Validate(generated->spirv);
}

std::vector<InternalShader> FixedShaders() {
    // Every entry point has to be listed by hand: one that is added to a shader but not here goes
    // unchecked. The last braces are empty because these programs are given no override values.
    return {
        {"timestamp conversion", kTimestampConversionShader, {"main"}, {}},
        {"rg8 to depth16unorm",
         kBlitRG8ToDepthShader,
         {"vert_fullscreen_quad", "blit_to_depth"},
         {}},
        {"r8 to stencil",
         kBlitR8ToStencilShader,
         {"vert_fullscreen_quad", "frag_noop", "frag_check_src_stencil"},
         {}},
        {"depth to depth", kBlitDepthToDepthShader, {"vert_fullscreen_quad", "blit_to_depth"}, {}},
        {"full-screen triangle", kFullscreenTriangleVertexShader, {"vert_fullscreen_quad"}, {}},
        {"colour to colour", kBlitColorToColorShader, {"blit_to_color"}, {}},
        {"big-integer clear vertex", kBigIntegerClearVertexShader, {"main"}, {}},
        {"copy for browser",
         kCopyForBrowserShader,
         {"vs_main", "copyTexture", "copyExternalTexture"},
         {}},
    };
}

TEST(InternalShaders, FixedProgramsPassTheValidator) {
    for (const InternalShader& shader : FixedShaders()) {
        for (const std::string& entry_point : shader.entryPoints) {
            // Names the program and entry point in a failure, since the expectation is the same
            // line for the whole table.
            SCOPED_TRACE(shader.name + ", " + entry_point);
            EXPECT_EQ(CompileAndValidate(shader, entry_point), "") << shader.wgsl;
        }
    }
}

TEST(InternalShaders, TextureToBufferProgramsPassTheValidator) {
    struct Source {
        WGPUTextureFormat format;
        Aspect aspect;
        std::vector<WGPUTextureViewDimension> dimensions;
    };
    // Used for the depth and stencil sources, which are tried as 2D and 2D array only; the colour
    // sources add 1D and 3D.
    const std::vector<WGPUTextureViewDimension> planar = {WGPUTextureViewDimension_2D,
                                                          WGPUTextureViewDimension_2DArray};
    const std::vector<WGPUTextureViewDimension> colour = {
        WGPUTextureViewDimension_1D, WGPUTextureViewDimension_2D, WGPUTextureViewDimension_2DArray,
        WGPUTextureViewDimension_3D};
    // A format with two aspects may appear once for each, as Depth32FloatStencil8 does, because
    // the aspect also selects the generated program. In all, 6 sources with 2 dimensions and 4
    // with 4 make 28 programs.
    const Source sources[] = {
        {WGPUTextureFormat_Stencil8, Aspect::Stencil, planar},
        {WGPUTextureFormat_Depth24PlusStencil8, Aspect::Stencil, planar},
        {WGPUTextureFormat_Depth32FloatStencil8, Aspect::Stencil, planar},
        {WGPUTextureFormat_Depth16Unorm, Aspect::Depth, planar},
        {WGPUTextureFormat_Depth32Float, Aspect::Depth, planar},
        {WGPUTextureFormat_Depth32FloatStencil8, Aspect::Depth, planar},
        {WGPUTextureFormat_R8Snorm, Aspect::Color, colour},
        {WGPUTextureFormat_RG8Snorm, Aspect::Color, colour},
        {WGPUTextureFormat_RGBA8Snorm, Aspect::Color, colour},
        {WGPUTextureFormat_BGRA8Unorm, Aspect::Color, colour},
    };
    for (const Source& source : sources) {
        for (WGPUTextureViewDimension dimension : source.dimensions) {
            // The last member holds the override values. A 1D source gives {8, 1}, and the other
            // dimensions give {8, 8}.
            InternalShader shader{"texture to buffer",
                                  GetTextureToBufferShader(source.format, source.aspect, dimension),
                                  {"main"},
                                  {8, dimension == WGPUTextureViewDimension_1D ? 1.0 : 8.0}};
            SCOPED_TRACE(testing::Message() << source.format << " " << dimension);
            EXPECT_EQ(CompileAndValidate(shader, "main"), "") << shader.wgsl;
        }
    }
}

// The fixture supplies the device that the shader generator takes, which the table-driven tests do
// without.
class BigIntegerClearShaders : public testing_utils::EncoderTest {};

TEST_F(BigIntegerClearShaders, GeneratedFragmentProgramsPassTheValidator) {
    auto* base = reinterpret_cast<DeviceBase*>(device);
    // The set bits of 0b1 and 0b101 are at indices 0 and 2, where the formats below are
    // RGBA32Uint. Only 0b11111111 also has bits at the odd indices, which hold R32Sint, so it is
    // the mask that mixes unsigned and signed formats.
    for (uint8_t mask : {0b1, 0b101, 0b11111111}) {
        BigIntegerClearPipelineKey key;
        key.attachmentCount = 8;
        key.clearByDrawMask = mask;
        // All eight formats are filled in whatever the mask, so the key also describes attachments
        // whose bit is clear.
        for (uint32_t i = 0; i < 8; ++i) {
            key.attachmentFormats[i] =
                i % 2 == 0 ? WGPUTextureFormat_RGBA32Uint : WGPUTextureFormat_R32Sint;
        }
        InternalShader shader{
            "big-integer clear", GetBigIntegerClearFragmentShader(base, key), {"main"}, {}};
        // Without the cast, a uint8_t would be printed as a character instead of a number.
        SCOPED_TRACE(static_cast<int>(mask));
        EXPECT_EQ(CompileAndValidate(shader, "main"), "") << shader.wgsl;
    }
}

}  // namespace
}  // namespace vorn::native
