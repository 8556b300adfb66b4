// Tests of the inspector's reports as text, for a program with each kind of entry point.
#include "tools/stage_repeater/inspector_printer.h"

#include <gtest/gtest.h>

#include "kest/lang/wgsl/inspector/inspector.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/utils/diagnostic/source.h"

namespace kest::cmd {
namespace {

namespace inspector = wgsl::inspector;

// Parses one WGSL module with a vertex, a fragment and two compute entry points, and compares the
// whole text that the printing functions write to the standard output with text built by hand. The
// fixture parses the shader anew for each of its tests, and each of them makes an Inspector over
// that program before it prints. The failing inspector runs in a child process, because the
// failure ends the process. The functions that name enum values are tested without any program.
const char kShader[] = R"(
@group(0) @binding(0) var<uniform> params : vec4f;
@group(1) @binding(3) var tex : texture_2d<f32>;
@group(1) @binding(4) var samp : sampler;
@group(2) @binding(0) var storage_tex : texture_storage_2d<r32float, write>;
override scale : f32 = 1.0;

struct Out {
    @builtin(position) position : vec4f,
    @location(2) color : vec4f,
}

@vertex fn vs(@location(0) pos : vec4f) -> Out {
    return Out(pos * params, pos);
}

@fragment fn fs(@location(2) color : vec4f) -> @location(0) vec4f {
    return textureSample(tex, samp, color.xy) * scale;
}

@compute @workgroup_size(8, 4, 1) fn cs() {
    textureStore(storage_tex, vec2i(0, 0), vec4f(1.0));
}

@compute @workgroup_size(1) fn empty() {
}
)";

// Builds the expected block of one binding: its two numbers in brackets, four properties indented
// by two tabs, and an empty line. Binding(2, 0, ...) starts with a tab and "[2][0]:". As the block
// brings its own empty line, the tests add only what a report writes after the whole list.
std::string Binding(int group,
                    int binding,
                    const char* type,
                    const char* dim,
                    const char* kind,
                    const char* format) {
    return "\t[" + std::to_string(group) + "][" + std::to_string(binding) + "]:\n" +
           "\t\t resource_type = " + type + "\n\t\t dim = " + dim +
           "\n\t\t sampled_kind = " + kind + "\n\t\t image_format = " + format + "\n\n";
}

class InspectorPrinterTest : public testing::Test {
  protected:
    void SetUp() override {
        // The parser takes a plain pointer to the file, so the file is kept in a member and not in
        // a local that would end with SetUp.
        file_ = std::make_unique<Source::File>("shader.wgsl", kShader);
        program_ = wgsl::reader::Parse(file_.get());
        // A fatal failure in SetUp keeps the test body from running on an invalid program.
        ASSERT_TRUE(program_.IsValid()) << program_.Diagnostics().Str();
    }

    // Declared before the program so that it is destroyed after it: members go in reverse order.
    std::unique_ptr<Source::File> file_;
    Program program_;
};

TEST_F(InspectorPrinterTest, EntryPointSummary) {
    inspector::Inspector inspector(program_);
    // Capturing starts once the inspector is made, so only the output of the printing function is
    // compared.
    testing::internal::CaptureStdout();
    PrintEntryPointSummary(inspector);
    std::string text = testing::internal::GetCapturedStdout();
    // The vertex output with @builtin(position) is not listed, only the one with a location. A
    // member of a returned structure appears as "<retval>.color", a plain return value as
    // "<retval>". Only `fs` uses `scale`, so only it has an Overrides section, and a section with
    // no entries has no heading. The sampler at binding 4 comes before the texture at binding 3:
    // the list is not sorted by binding number.
    const std::string expected =
        "Entry Point = vs (vertex)\n"
        "  Input Variables:\n"
        "\t@location(0) pos\n"
        "  Output Variables:\n"
        "\t@location(2) <retval>.color\n"
        "  Bindings:\n" +
        Binding(0, 0, "UniformBuffer", "None", "Unknown", "None") +
        "\n"
        "\n"
        "Entry Point = fs (fragment)\n"
        "  Input Variables:\n"
        "\t@location(2) color\n"
        "  Output Variables:\n"
        "\t@location(0) <retval>\n"
        "  Overrides:\n"
        "\tname: scale\n"
        "\tid: 0\n"
        "  Bindings:\n" +
        Binding(1, 4, "Sampler", "None", "Unknown", "None") +
        Binding(1, 3, "SampledTexture", "2d", "Float", "None") +
        "\n"
        "\n"
        "Entry Point = cs (compute)\n"
        "  Workgroup Size (8, 4, 1)\n"
        "  Bindings:\n" +
        Binding(2, 0, "WriteOnlyStorageTexture", "2d", "Float", "R32Float") +
        "\n"
        "\n"
        // No bindings: no heading, but still the empty line.
        "Entry Point = empty (compute)\n"
        "  Workgroup Size (1, 1, 1)\n"
        "\n";
    EXPECT_EQ(text, expected);
}

TEST_F(InspectorPrinterTest, AllEntryPointBindings) {
    inspector::Inspector inspector(program_);
    testing::internal::CaptureStdout();
    PrintAllEntryPointBindings(inspector);
    std::string text = testing::internal::GetCapturedStdout();
    const std::string rule = std::string(80, '-') + "\n";
    // One rule of 80 dashes opens the report and one closes it. Here the headings carry no stage,
    // and the only empty lines are those that end the binding blocks, so `empty` leaves just its
    // heading.
    EXPECT_EQ(text, rule + "Entry Point = vs\n" +
                        Binding(0, 0, "UniformBuffer", "None", "Unknown", "None") +
                        "Entry Point = fs\n" + Binding(1, 4, "Sampler", "None", "Unknown", "None") +
                        Binding(1, 3, "SampledTexture", "2d", "Float", "None") +
                        "Entry Point = cs\n" +
                        Binding(2, 0, "WriteOnlyStorageTexture", "2d", "Float", "R32Float") +
                        "Entry Point = empty\n" + rule);
}

TEST_F(InspectorPrinterTest, AnInspectorFailureEndsTheProcess) {
    // The threadsafe style starts the test binary again for the child instead of going on from a
    // bare fork, so SetUp runs there too and the child has its own program.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    inspector::EntryPoint missing;
    // No entry point of the shader has this name, so asking the inspector for its bindings fails.
    missing.name = "no_such_entry_point";
    // The message is a regular expression searched for in the child's standard error, so the text
    // after the colon is left open.
    EXPECT_EXIT(
        {
            inspector::Inspector inspector(program_);
            PrintEntryPointBindings(inspector, missing);
        },
        testing::ExitedWithCode(1), "Failed to get bindings from Inspector: ");
}

TEST(InspectorNamesTest, EveryValueAndThoseBeyond) {
    using RB = inspector::ResourceBinding;
    // The casts give numbers that have no name, which must yield the fallback text. It is
    // "Unknown" for stages, dimensions, sampled kinds, texel formats and resource types, but
    // "unknown" for component, composition, interpolation, sampling and override types. The value
    // kNone is no such case and prints as "None".
    const struct {
        // Held as strings, so the comparison below is of characters and never of pointers.
        std::string name;
        std::string expected;
    } cases[] = {
        {EntryPointStageName(inspector::PipelineStage::kVertex), "vertex"},
        {EntryPointStageName(inspector::PipelineStage::kCompute), "compute"},
        {EntryPointStageName(static_cast<inspector::PipelineStage>(3)), "Unknown"},
        {TextureDimensionName(RB::TextureDimension::k2dArray), "2dArray"},
        {TextureDimensionName(RB::TextureDimension::kCubeArray), "CubeArray"},
        {TextureDimensionName(RB::TextureDimension::kNone), "None"},
        {TextureDimensionName(static_cast<RB::TextureDimension>(200)), "Unknown"},
        {SampledKindName(RB::SampledKind::kSInt), "SInt"},
        {SampledKindName(RB::SampledKind::kUnknown), "Unknown"},
        {TexelFormatName(RB::TexelFormat::kBgra8Unorm), "Bgra8Unorm"},
        {TexelFormatName(RB::TexelFormat::kRgba32Float), "Rgba32Float"},
        {TexelFormatName(RB::TexelFormat::kNone), "None"},
        {TexelFormatName(static_cast<RB::TexelFormat>(18)), "Unknown"},
        {ResourceTypeName(RB::ResourceType::kReadWriteStorageTexture), "ReadWriteStorageTexture"},
        {ResourceTypeName(RB::ResourceType::kExternalTexture), "ExternalTexture"},
        {ResourceTypeName(static_cast<RB::ResourceType>(13)), "Unknown"},
        {ComponentTypeName(inspector::ComponentType::kF16), "f16"},
        {ComponentTypeName(inspector::ComponentType::kUnknown), "unknown"},
        {CompositionTypeName(inspector::CompositionType::kVec3), "vec3"},
        {CompositionTypeName(static_cast<inspector::CompositionType>(99)), "unknown"},
        {InterpolationTypeName(inspector::InterpolationType::kFlat), "flat"},
        {InterpolationTypeName(inspector::InterpolationType::kUnknown), "unknown"},
        {InterpolationSamplingName(inspector::InterpolationSampling::kCentroid), "centroid"},
        {InterpolationSamplingName(inspector::InterpolationSampling::kUnknown), "unknown"},
        {OverrideTypeName(inspector::OverrideType::kFloat16), "f16"},
        {OverrideTypeName(static_cast<inspector::OverrideType>(5)), "unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.name, c.expected);
    }
}

}  // namespace
}  // namespace kest::cmd
