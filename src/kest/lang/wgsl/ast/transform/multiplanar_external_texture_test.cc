// MultiplanarExternalTexture: WGSL in, external textures as two planes and a parameter buffer
// out; and the layout of the parameter structure that the runtime fills.
#include "kest/lang/wgsl/ast/transform/multiplanar_external_texture.h"

#include <string>

#include "gtest/gtest.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/transform/transform_test_helper.h"
#include "kest/lang/wgsl/sem/struct.h"

namespace kest::ast::transform {
namespace {

using NewBindingPoints = MultiplanarExternalTexture::NewBindingPoints;

// Runs WGSL through the transform and compares the printed result, mostly as whole text, so that a
// change in names, declaration order or formatting fails a test. Expand turns a list of texture
// and binding pairs into the input record and returns the printed program or the error text. The
// constants below hold the structures, curve function and helper tail that the expansions share,
// and the tests join them with the parts that differ. The last test applies the transform itself,
// because it needs the resolved structures instead of text.
class MultiplanarExternalTextureTest : public TransformTest {
  protected:
    /// Applies the transform with `entries` as the binding map.
    std::string Expand(
        std::string_view wgsl,
        std::initializer_list<std::pair<BindingPoint, MultiplanarExternalTexture::ExpandedBindings>>
            entries) {
        MultiplanarExternalTexture::ExpandedBindingsMap map;
        for (const auto& [texture, expanded] : entries) {
            map.Replace(texture, expanded);
        }
        DataMap inputs;
        // The record is added even when `entries` is empty, so an empty map and an absent record
        // are separate cases for the tests.
        inputs.Add<NewBindingPoints>(std::move(map));
        return Apply<MultiplanarExternalTexture>(wgsl, inputs);
    }
};

// What every expanded program begins with.
constexpr const char* kParamsStructs = R"(struct GammaTransferParams {
  G : f32,
  A : f32,
  B : f32,
  C : f32,
  D : f32,
  E : f32,
  F : f32,
  padding : u32,
}

struct ExternalTextureParams {
  numPlanes : u32,
  doYuvToRgbConversionOnly : u32,
  yuvToRgbConversionMatrix : mat3x4<f32>,
  gammaDecodeParams : GammaTransferParams,
  gammaEncodeParams : GammaTransferParams,
  gamutConversionMatrix : mat3x3<f32>,
  coordTransformationMatrix : mat3x2<f32>,
}
)";

// A curve in two pieces, chosen for each component: linear where abs(v) is below D, a power above
// it. Both work on abs(v) and put the sign back afterwards, so negative values mirror positive
// ones. With A = 1, B = 0, D = 0.1, E = 0 and G = 2, an input of -0.5 is not below D and gives
// -0.25.
constexpr const char* kGammaCorrection =
    R"(fn gammaCorrection(v : vec3<f32>, params : GammaTransferParams) -> vec3<f32> {
  let cond = (abs(v) < vec3<f32>(params.D));
  let t = (sign(v) * ((params.C * abs(v)) + params.F));
  let f = (sign(v) * (pow(((params.A * abs(v)) + params.B), vec3<f32>(params.G)) + params.E));
  return select(f, t, cond);
}
)";

// The end of each sampling or loading helper, which starts after `color` is set and closes the
// function's brace. The order matters: the gamut matrix applies to decoded values, and encoding
// follows it. Alpha passes through unchanged, and a nonzero doYuvToRgbConversionOnly skips all
// three steps.
constexpr const char* kConversion = R"(  if ((params.doYuvToRgbConversionOnly == 0)) {
    color = vec4<f32>(gammaCorrection(color.rgb, params.gammaDecodeParams), color.a);
    color = vec4<f32>((params.gamutConversionMatrix * color.rgb), color.a);
    color = vec4<f32>(gammaCorrection(color.rgb, params.gammaEncodeParams), color.a);
  }
  return color;
}
)";

TEST_F(MultiplanarExternalTextureTest, ProgramsWithoutExternalTexturesSkip) {
    auto* src = R"(
@group(0) @binding(0) var t : texture_2d<f32>;

@fragment
fn main() -> @location(0) vec4<f32> {
  return textureLoad(t, vec2<i32>(), 0);
}
)";
    // No record is given here and the result is still a skip, not the missing record error of the
    // next test: the record is required only once the program has an external texture.
    EXPECT_EQ(Apply<MultiplanarExternalTexture>(src), kSkipped);
    EXPECT_EQ(Expand(src, {}), kSkipped);
}

TEST_F(MultiplanarExternalTextureTest, MissingRecordIsAnError) {
    auto* src = R"(
@group(0) @binding(0) var t : texture_external;

@fragment
fn main() -> @location(0) vec4<f32> {
  return textureLoad(t, vec2<i32>());
}
)";
    // Here the record itself is absent, which gives a different message from a record whose map
    // lacks the texture.
    EXPECT_EQ(Apply<MultiplanarExternalTexture>(src),
              "<invalid>\nerror: missing new binding point data for "
              "kest::ast::transform::MultiplanarExternalTexture");
}

// The message gives the group and binding of the texture without an entry, here t at {1,4}, since
// that pair is the key looked up in the map.
TEST_F(MultiplanarExternalTextureTest, TextureMissingFromTheMapIsAnError) {
    auto* src = R"(
@group(1) @binding(4) var t : texture_external;

@group(0) @binding(0) var u : texture_external;

@fragment
fn main() -> @location(0) vec4<f32> {
  return (textureLoad(t, vec2<i32>()) + textureLoad(u, vec2<i32>()));
}
)";
    // An entry for another binding is ignored; u is still expanded.
    EXPECT_EQ(Expand(src, {{{0, 0}, {{0, 1}, {0, 2}}}, {{3, 3}, {{3, 4}, {3, 5}}}}),
              "<invalid>\nerror: missing new binding points for texture_external at binding "
              "{1,4}");
}

TEST_F(MultiplanarExternalTextureTest, SampleReadsBothPlanesAtTheTransformedCoordinate) {
    auto* src = R"(
@group(0) @binding(1) var t : texture_external;

@group(0) @binding(0) var s : sampler;

@fragment
fn main(@location(0) uv : vec2<f32>) -> @location(0) vec4<f32> {
  return textureSampleBaseClampToEdge(t, s, uv);
}
)";
    // Plane 0 keeps the source variable's name and binding; plane 1 takes the first of the new
    // binding points and the parameters the second. Each plane is clamped by its own half texel,
    // as their sizes may differ: a width of 4 limits the coordinate to 0.125 to 0.875, a width of
    // 2 to 0.25 to 0.75, so filtering stays inside the edge. The 1 added to the coordinate and to
    // the YUV vector lets the matrices apply an offset.
    const std::string expect = std::string(kParamsStructs) + R"(
@group(0) @binding(2) var ext_tex_plane_1 : texture_2d<f32>;

@group(0) @binding(3) var<uniform> ext_tex_params : ExternalTextureParams;

@group(0) @binding(1) var t : texture_2d<f32>;

@group(0) @binding(0) var s : sampler;

)" + kGammaCorrection + R"(
fn textureSampleExternal(plane0 : texture_2d<f32>, plane1 : texture_2d<f32>, smp : sampler, coord : vec2<f32>, params : ExternalTextureParams) -> vec4<f32> {
  let modifiedCoords = (params.coordTransformationMatrix * vec3<f32>(coord, 1));
  let plane0_dims = vec2<f32>(textureDimensions(plane0, 0));
  let plane0_half_texel = (vec2<f32>(0.5) / plane0_dims);
  let plane0_clamped = clamp(modifiedCoords, plane0_half_texel, (1 - plane0_half_texel));
  let plane1_dims = vec2<f32>(textureDimensions(plane1, 0));
  let plane1_half_texel = (vec2<f32>(0.5) / plane1_dims);
  let plane1_clamped = clamp(modifiedCoords, plane1_half_texel, (1 - plane1_half_texel));
  var color : vec4<f32>;
  if ((params.numPlanes == 1)) {
    color = textureSampleLevel(plane0, smp, plane0_clamped, 0).rgba;
  } else {
    color = vec4<f32>((vec4<f32>(textureSampleLevel(plane0, smp, plane0_clamped, 0).r, textureSampleLevel(plane1, smp, plane1_clamped, 0).rg, 1) * params.yuvToRgbConversionMatrix), 1);
  }
)" + kConversion + R"(
@fragment
fn main(@location(0) uv : vec2<f32>) -> @location(0) vec4<f32> {
  return textureSampleExternal(t, ext_tex_plane_1, s, uv, ext_tex_params);
}
)";
    EXPECT_EQ(Expand(src, {{{0, 1}, {{0, 2}, {0, 3}}}}), expect);
}

TEST_F(MultiplanarExternalTextureTest, EachLoadOverloadHasItsHelper) {
    auto* src = R"(
@group(0) @binding(0) var a : texture_external;

@group(0) @binding(1) var b : texture_external;

@fragment
fn main() -> @location(0) vec4<f32> {
  let x = textureLoad(a, vec2<i32>(1, 2));
  let y = textureLoad(b, vec2<u32>(3u, 4u));
  let z = textureLoad(b, vec2<i32>(5, 6));
  let d = textureDimensions(a);
  return ((x + y) + z);
}
)";
    // The second texture's names are the symbol table's next forms; textureDimensions reads
    // plane 0 as it is.
    const std::string load_body = R"(
  let coord1 = (coord >> vec2<u32>(1));
  var color : vec4<f32>;
  if ((params.numPlanes == 1)) {
    color = textureLoad(plane0, coord, 0).rgba;
  } else {
    color = vec4<f32>((vec4<f32>(textureLoad(plane0, coord, 0).r, textureLoad(plane1, coord1, 0).rg, 1) * params.yuvToRgbConversionMatrix), 1);
  }
)";
    // A helper belongs to a coordinate type, not to a texture, so z calls the same one as x, with
    // b's planes and parameters. Plane 1 is read at half the coordinate: (5, 6) in plane 0 pairs
    // with (2, 3) in plane 1. The shift amount is vec2<u32> for signed coordinates too, as WGSL
    // requires. Both helpers share one gammaCorrection.
    const std::string expect = std::string(kParamsStructs) + R"(
@group(0) @binding(10) var ext_tex_plane_1 : texture_2d<f32>;

@group(0) @binding(11) var<uniform> ext_tex_params : ExternalTextureParams;

@group(0) @binding(20) var ext_tex_plane_1_1 : texture_2d<f32>;

@group(0) @binding(21) var<uniform> ext_tex_params_1 : ExternalTextureParams;

@group(0) @binding(0) var a : texture_2d<f32>;

@group(0) @binding(1) var b : texture_2d<f32>;

)" + kGammaCorrection + R"(
fn textureLoadExternal(plane0 : texture_2d<f32>, plane1 : texture_2d<f32>, coord : vec2<i32>, params : ExternalTextureParams) -> vec4<f32> {)" +
                               load_body + kConversion + R"(
fn textureLoadExternal_1(plane0 : texture_2d<f32>, plane1 : texture_2d<f32>, coord : vec2<u32>, params : ExternalTextureParams) -> vec4<f32> {)" +
                               load_body + kConversion + R"(
@fragment
fn main() -> @location(0) vec4<f32> {
  let x = textureLoadExternal(a, ext_tex_plane_1, vec2<i32>(1, 2), ext_tex_params);
  let y = textureLoadExternal_1(b, ext_tex_plane_1_1, vec2<u32>(3u, 4u), ext_tex_params_1);
  let z = textureLoadExternal(b, ext_tex_plane_1_1, vec2<i32>(5, 6), ext_tex_params_1);
  let d = textureDimensions(a);
  return ((x + y) + z);
}
)";
    EXPECT_EQ(Expand(src, {{{0, 0}, {{0, 10}, {0, 11}}}, {{0, 1}, {{0, 20}, {0, 21}}}}), expect);
}

TEST_F(MultiplanarExternalTextureTest, ParametersBecomeThreeAndCallsPassThree) {
    // The texture sits between two other parameters to show that the expansion happens in place: b
    // must stay last in both the declaration and the call, or the arguments would no longer match.
    auto* src = R"(
@group(0) @binding(0) var t : texture_external;

fn inner(p : texture_external) -> vec2<u32> {
  return textureDimensions(p);
}

fn outer(a : i32, p : texture_external, b : i32) -> vec2<u32> {
  return inner(p);
}

@compute @workgroup_size(1)
fn main() {
  _ = outer(1, t, 2);
}
)";
    // Parameter names are unique across the module, after those of the variables.
    const std::string expect = std::string(kParamsStructs) + R"(
@group(0) @binding(1) var ext_tex_plane_1 : texture_2d<f32>;

@group(0) @binding(2) var<uniform> ext_tex_params : ExternalTextureParams;

@group(0) @binding(0) var t : texture_2d<f32>;

fn inner(p : texture_2d<f32>, ext_tex_plane_1_1 : texture_2d<f32>, ext_tex_params_1 : ExternalTextureParams) -> vec2<u32> {
  return textureDimensions(p);
}

fn outer(a : i32, p : texture_2d<f32>, ext_tex_plane_1_2 : texture_2d<f32>, ext_tex_params_2 : ExternalTextureParams, b : i32) -> vec2<u32> {
  return inner(p, ext_tex_plane_1_2, ext_tex_params_2);
}

@compute @workgroup_size(1)
fn main() {
  _ = outer(1, t, ext_tex_plane_1, ext_tex_params, 2);
}
)";
    // Inside outer, the call passes on outer's own parameters and not the module's variables, so a
    // function works for whichever texture its caller gives. No helper or gammaCorrection appears,
    // since nothing samples or loads.
    EXPECT_EQ(Expand(src, {{{0, 0}, {{0, 1}, {0, 2}}}}), expect);
}

TEST_F(MultiplanarExternalTextureTest, GeneratedNamesAvoidTheSourcesNames) {
    // The source's GammaTransferParams has a single member, so generated code that referred to it
    // by mistake would have the wrong layout and lack the curve's fields.
    auto* src = R"(
struct GammaTransferParams {
  x : f32,
}

fn gammaCorrection() {
}

@group(0) @binding(0) var t : texture_external;

@fragment
fn main() -> @location(0) vec4<f32> {
  return textureLoad(t, vec2<u32>());
}
)";
    const std::string output = Expand(src, {{{0, 0}, {{0, 1}, {0, 2}}}});
    // The new structure and helper take new names, and the generated code uses them.
    EXPECT_NE(output.find("struct GammaTransferParams_1 {"), std::string::npos) << output;
    EXPECT_NE(output.find("gammaDecodeParams : GammaTransferParams_1,"), std::string::npos);
    EXPECT_NE(output.find("fn gammaCorrection_1(v : vec3<f32>, params : GammaTransferParams_1)"),
              std::string::npos);
    EXPECT_NE(output.find("color = vec4<f32>(gammaCorrection_1(color.rgb, "
                          "params.gammaDecodeParams), color.a);"),
              std::string::npos);
    // The source's own function keeps its name; only the generated one gives way.
    EXPECT_NE(output.find("fn gammaCorrection() {"), std::string::npos);
}

TEST_F(MultiplanarExternalTextureTest, ParameterStructureHasTheRuntimesLayout) {
    auto* src = R"(
@group(0) @binding(0) var t : texture_external;

@fragment
fn main() -> @location(0) vec4<f32> {
  return textureLoad(t, vec2<u32>());
}
)";
    MultiplanarExternalTexture::ExpandedBindingsMap map;
    map.Replace(BindingPoint{0, 0}, MultiplanarExternalTexture::ExpandedBindings{{0, 1}, {0, 2}});
    DataMap inputs;
    inputs.Add<NewBindingPoints>(std::move(map));
    DataMap outputs;
    Program program = Parse(src);
    Transform::ApplyResult result = MultiplanarExternalTexture{}.Apply(program, inputs, outputs);
    // An empty result means that the transform skipped the program, and the accesses below would
    // then have nothing to read.
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->IsValid()) << result->Diagnostics().Str();

    // Both pointers refer to data owned by `result`, which must outlive them.
    const sem::Struct* params = nullptr;
    const sem::Struct* gamma = nullptr;
    for (const TypeDecl* decl : result->AST()->type_decls) {
        auto* structure = result->Sem().Get<sem::Struct>(decl->As<Struct>());
        if (structure == nullptr) {
            continue;
        }
        // Finding them by plain name works because this source declares neither name; otherwise
        // the generated structures would carry a suffix.
        if (structure->Name().Name() == "ExternalTextureParams") {
            params = structure;
        } else if (structure->Name().Name() == "GammaTransferParams") {
            gamma = structure;
        }
    }
    ASSERT_NE(params, nullptr);
    ASSERT_NE(gamma, nullptr);
    // The offsets at which the runtime writes the parameter buffer.
    const uint32_t offsets[] = {0, 4, 16, 64, 96, 128, 176};
    // Stops the test before the loop indexes past the end of the members or of `offsets`.
    ASSERT_EQ(params->Members().Length(), 7u);
    // After two u32 at 0 and 4, the mat3x4 aligns to 16 and takes 48 bytes, up to 64. The two
    // gamma structures take 32 each, up to 128, and the mat3x3 pads its columns to 16 bytes, so it
    // takes 48 and the last matrix starts at 176.
    for (size_t i = 0; i < 7; i++) {
        SCOPED_TRACE(params->Members()[i]->Name().Name());
        EXPECT_EQ(params->Members()[i]->Offset(), offsets[i]);
    }
    // Eight members of 4 bytes. Without `padding` the size would be 28 and the second gamma
    // structure would fall at 92, which is not the multiple of 16 that uniform buffers require of
    // a nested structure.
    EXPECT_EQ(gamma->Size(), 32u);
    // Bytes 0 to 199 hold data; the structure rounds up to its alignment of 16.
    EXPECT_EQ(params->Size(), 208u);
    // The alignment comes from the matrices with vec3 and vec4 columns.
    EXPECT_EQ(params->Align(), 16u);
}

}  // namespace
}  // namespace kest::ast::transform
