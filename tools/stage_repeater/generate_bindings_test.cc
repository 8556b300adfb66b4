// Tests of the binding options made from a program: identity entries by resource kind, and the
// extra numbers of external textures, always after the highest binding of their own group.
#include "tools/stage_repeater/generate_bindings.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "kest/lang/wgsl/reader/reader.h"

namespace kest::cmd {
namespace {

// Small WGSL sources are parsed into programs, and the maps that the two binding functions make
// from them are compared with binding points written out by hand. Parse hands back the program
// together with the source file it was read from, so that the file lives as long as the program
// does. The external texture cases run both functions on the same program, to show that the SPIR-V
// and HLSL numbers agree where no binding point is shared.
struct Parsed {
    // Declared before the program and therefore destroyed after it.
    std::unique_ptr<Source::File> file;
    Program program;
};

Parsed Parse(const std::string& text) {
    Parsed parsed;
    // On the heap, so the address given to the reader stays the same when `parsed` is moved to the
    // caller.
    parsed.file = std::make_unique<Source::File>("test.wgsl", text);
    parsed.program = wgsl::reader::Parse(parsed.file.get());
    // EXPECT and not ASSERT, because the fatal form needs a function that returns void. After a
    // parse error the test goes on, with the diagnostics in its output.
    EXPECT_TRUE(parsed.program.IsValid()) << parsed.program.Diagnostics().Str();
    return parsed;
}

using spirv::writer::BindingMap;

// The source has at least one resource for each ordinary map, and two variables without a binding
// point that must appear in none.
TEST(GenerateBindingsTest, ResourcesKeepTheirBindingsByKind) {
    Parsed parsed = Parse(R"(
struct S { v : u32 }
@group(0) @binding(0) var<uniform> u : S;
@group(0) @binding(1) var<storage, read_write> s : S;
@group(1) @binding(2) var t : texture_2d<f32>;
@group(1) @binding(3) var d : texture_depth_2d;
@group(1) @binding(4) var st : texture_storage_2d<rgba8unorm, write>;
@group(2) @binding(5) var smp : sampler;
@group(2) @binding(6) var cmp : sampler_comparison;
var<private> p : u32;
var<workgroup> w : u32;
)");
    spirv::writer::Bindings bindings = MakeSpirvBindings(parsed.program);
    // Builds the expected map, in which each point leads to itself.
    auto identity = [](std::initializer_list<BindingPoint> points) {
        BindingMap map;
        for (const BindingPoint& point : points) {
            map[point] = point;
        }
        return map;
    };
    EXPECT_EQ(bindings.uniform, identity({{0, 0}}));
    EXPECT_EQ(bindings.storage, identity({{0, 1}}));
    // Depth textures share the map of the sampled ones, just as comparison samplers share that of
    // the plain samplers below.
    EXPECT_EQ(bindings.texture, identity({{1, 2}, {1, 3}}));
    EXPECT_EQ(bindings.storage_texture, identity({{1, 4}}));
    EXPECT_EQ(bindings.sampler, identity({{2, 5}, {2, 6}}));
    EXPECT_TRUE(bindings.external_texture.empty());
    // Without external textures the HLSL map has nothing to hold, however many other resources
    // there are.
    EXPECT_TRUE(MakeExternalTextureBindings(parsed.program).empty());
}

TEST(GenerateBindingsTest, ExternalTexturesGetTwoNumbersAfterTheirGroup) {
    const struct {
        const char* name;
        std::string text;
        // Each external texture: its own binding point, then plane 1 and the parameters.
        std::vector<std::array<BindingPoint, 3>> expected;
    } cases[] = {
        {"after a uniform buffer",
         "@group(0) @binding(0) var<uniform> u : vec4f;\n"
         "@group(0) @binding(3) var e : texture_external;\n",
         {{{{0, 3}, {0, 4}, {0, 5}}}}},
        {"two in one group, in declaration order",
         "@group(2) @binding(0) var a : texture_external;\n"
         "@group(2) @binding(1) var b : texture_external;\n",
         {{{{2, 0}, {2, 2}, {2, 3}}}, {{{2, 1}, {2, 4}, {2, 5}}}}},
        {"declared before a higher binding",
         "@group(1) @binding(0) var e : texture_external;\n"
         "@group(1) @binding(7) var s : sampler;\n",
         {{{{1, 0}, {1, 8}, {1, 9}}}}},
        {"groups stay apart",
         "@group(0) @binding(20) var s : sampler;\n"
         "@group(1) @binding(0) var e : texture_external;\n",
         {{{{1, 0}, {1, 1}, {1, 2}}}}},
    };
    // In the third case the sampler at binding 7 is declared after the texture at 0, yet the pair
    // is 8 and 9. In the last, binding 20 of group 0 has no effect on group 1, whose pair is 1 and
    // 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Parsed parsed = Parse(c.text);
        spirv::writer::Bindings spirv = MakeSpirvBindings(parsed.program);
        hlsl::writer::ExternalTextureOptions::BindingsMap hlsl =
            MakeExternalTextureBindings(parsed.program);
        // The sizes are checked first and fatally, because operator[] below adds a default entry
        // for a point that is absent.
        ASSERT_EQ(spirv.external_texture.size(), c.expected.size());
        ASSERT_EQ(hlsl.size(), c.expected.size());
        // Unpacks the array of three in the order given at `expected`: own point, plane 1,
        // parameters.
        for (const auto& [point, plane1, params] : c.expected) {
            const spirv::writer::ExternalTextureBinding& binding = spirv.external_texture[point];
            EXPECT_EQ(binding.plane0, point);
            EXPECT_EQ(binding.plane1, plane1);
            EXPECT_EQ(binding.params, params);
            EXPECT_EQ(hlsl[point].plane_1, plane1);
            EXPECT_EQ(hlsl[point].params, params);
        }
    }
}

TEST(GenerateBindingsTest, ASharedBindingPointCountsOnceForSpirv) {
    // Two entry points may each use their own resource at one binding point.
    Parsed parsed = Parse(R"(
@group(0) @binding(0) var<uniform> u : vec4f;
@group(0) @binding(0) var<storage, read_write> s : vec4f;
@group(0) @binding(1) var e : texture_external;
@group(0) @binding(1) var f : texture_external;
)");
    spirv::writer::Bindings spirv = MakeSpirvBindings(parsed.program);
    // The uniform buffer is declared first and so holds the point; the storage buffer at the same
    // point is dropped.
    EXPECT_EQ(spirv.uniform, (BindingMap{{{0, 0}, {0, 0}}}));
    EXPECT_TRUE(spirv.storage.empty());
    ASSERT_EQ(spirv.external_texture.size(), 1u);
    // The highest binding of group 0 is 1, so `e` takes 2 and 3, and `f` is skipped as already
    // seen. The parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(spirv.external_texture[(BindingPoint{0, 1})].plane1, (BindingPoint{0, 2}));
    EXPECT_EQ(spirv.external_texture[(BindingPoint{0, 1})].params, (BindingPoint{0, 3}));

    // The HLSL map numbers both declarations and keeps the second's numbers.
    hlsl::writer::ExternalTextureOptions::BindingsMap hlsl =
        MakeExternalTextureBindings(parsed.program);
    ASSERT_EQ(hlsl.size(), 1u);
    // Here `e` takes 2 and 3, then `f` takes 4 and 5 and overwrites the entry.
    EXPECT_EQ(hlsl[(BindingPoint{0, 1})].plane_1, (BindingPoint{0, 4}));
    EXPECT_EQ(hlsl[(BindingPoint{0, 1})].params, (BindingPoint{0, 5}));
}

TEST(GenerateBindingsTest, AnInvalidProgramGivesNoBindings) {
    // A default-made program, never parsed: the walk must cope with it and visit nothing.
    Program empty;
    EXPECT_TRUE(MakeSpirvBindings(empty).uniform.empty());
    EXPECT_TRUE(MakeExternalTextureBindings(empty).empty());
}

}  // namespace
}  // namespace kest::cmd
