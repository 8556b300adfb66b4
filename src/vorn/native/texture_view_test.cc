// Tests of texture views through the C functions on the null backend: defaults and validation.

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/device.h"
#include "vorn/native/formatters.h"
#include "vorn/native/test_utils.h"
#include "vorn/native/texture.h"
#include "vorn/native/texture_view.h"

namespace vorn::native {
namespace {

using testing_utils::DeviceWithFeatures;
using testing_utils::NullDevice;

// Drives texture views through the C entry points on the null backend and compares the resulting
// view objects and the exact error texts with expectations. The fixture creates textures that are
// valid by themselves, so an error after a view call comes from the view. Its helpers record every
// handle they create, the latest view is read back through Last(), and TearDown releases the lot.
// Taking an error also empties it, so each check sees the message of its own call alone. The plane
// test works without the fixture because its device needs extra features, and so it releases its
// handles itself.
TextureViewBase* FromAPI(WGPUTextureView view) {
    return reinterpret_cast<TextureViewBase*>(view);
}

// Rejected views are recorded like valid ones, since a failed call still returns an object whose
// reference has to be given back.
class TextureViewTest : public ::testing::Test {
  protected:
    // Makes a 2D texture and expects that to succeed, so a bad combination of arguments fails here
    // and not in a later view check.
    WGPUTexture Create(uint32_t width,
                       uint32_t height,
                       uint32_t layers,
                       uint32_t levels,
                       WGPUTextureFormat format = WGPUTextureFormat_RGBA8Unorm,
                       uint32_t samples = 1,
                       std::vector<WGPUTextureFormat> view_formats = {}) {
        // The descriptor borrows the list from this member, so the move has to come before
        // viewFormatCount and viewFormats are read below. The next Create replaces the list.
        view_formats_ = std::move(view_formats);
        WGPUTextureDescriptor descriptor = {};
        // WebGPU requires the render attachment usage of a multisampled texture, so a sample count
        // of 4 selects it and a count of 1 gets texture binding.
        descriptor.usage =
            samples > 1 ? WGPUTextureUsage_RenderAttachment : WGPUTextureUsage_TextureBinding;
        descriptor.dimension = WGPUTextureDimension_2D;
        descriptor.size = {width, height, layers};
        descriptor.format = format;
        descriptor.mipLevelCount = levels;
        descriptor.sampleCount = samples;
        descriptor.viewFormatCount = view_formats_.size();
        descriptor.viewFormats = view_formats_.data();
        WGPUTexture texture = wgpuDeviceCreateTexture(null.device, &descriptor);
        EXPECT_EQ(null.TakeError(), "");
        textures_.push_back(texture);
        return texture;
    }
    // Leaves format, aspect and base values at zero, which asks for the defaults. The two counts
    // need their own undefined constants, because a plain zero is a real count that validation
    // rejects.
    static WGPUTextureViewDescriptor View(
        WGPUTextureViewDimension dimension = WGPUTextureViewDimension_Undefined) {
        WGPUTextureViewDescriptor descriptor = {};
        descriptor.dimension = dimension;
        descriptor.mipLevelCount = WGPU_MIP_LEVEL_COUNT_UNDEFINED;
        descriptor.arrayLayerCount = WGPU_ARRAY_LAYER_COUNT_UNDEFINED;
        return descriptor;
    }
    // The view's error, "" when it is valid; the view is kept for checks.
    std::string CreateView(WGPUTexture texture, const WGPUTextureViewDescriptor* descriptor) {
        WGPUTextureView view = wgpuTextureCreateView(texture, descriptor);
        // Stored before the error is read, so Last() returns this view even when the call was
        // rejected.
        views_.push_back(view);
        return null.TakeError();
    }
    // Needs at least one earlier view, since back() on an empty vector is undefined.
    TextureViewBase* Last() { return FromAPI(views_.back()); }
    // Runs before the fixture's members are destroyed, so the device still exists while the
    // handles are released.
    void TearDown() override {
        for (WGPUTextureView view : views_) {
            wgpuTextureViewRelease(view);
        }
        for (WGPUTexture texture : textures_) {
            wgpuTextureRelease(texture);
        }
    }

    NullDevice null;
    // Both vectors hold raw handles, which release nothing by themselves; each entry stands for
    // one reference that TearDown returns.
    std::vector<WGPUTexture> textures_;
    std::vector<WGPUTextureView> views_;
    std::vector<WGPUTextureFormat> view_formats_;
};

// Each part leaves some members undefined and reads the completed values back from the view. With
// no descriptor at all, six layers give a 2D array view over all 6 layers and 3 levels.
TEST_F(TextureViewTest, DefaultsComeFromTheTexture) {
    WGPUTexture six_layers = Create(16, 16, 6, 3);
    EXPECT_EQ(CreateView(six_layers, nullptr), "");
    EXPECT_EQ(Last()->GetDimension(), WGPUTextureViewDimension_2DArray);
    EXPECT_EQ(Last()->GetLayerCount(), 6u);
    EXPECT_EQ(Last()->GetLevelCount(), 3u);
    EXPECT_EQ(Last()->GetAspects(), Aspect::Color);

    // The texture has exactly the six layers that a cube needs, so the defaulted layer count makes
    // a valid cube view.
    WGPUTextureViewDescriptor cube = View(WGPUTextureViewDimension_Cube);
    EXPECT_EQ(CreateView(six_layers, &cube), "");
    EXPECT_EQ(Last()->GetLayerCount(), 6u);
    EXPECT_EQ(Last()->GetLevelCount(), 3u);

    // The bases shorten the defaulted counts: 6 - 2 = 4 layers and 3 - 1 = 2 levels.
    WGPUTextureViewDescriptor rest = View(WGPUTextureViewDimension_2DArray);
    rest.baseArrayLayer = 2;
    rest.baseMipLevel = 1;
    EXPECT_EQ(CreateView(six_layers, &rest), "");
    EXPECT_EQ(Last()->GetLayerCount(), 4u);
    EXPECT_EQ(Last()->GetLevelCount(), 2u);

    // A single layer turns the defaulted dimension into 2D, while the explicit 2D array dimension
    // further down is kept and covers 1 layer.
    WGPUTexture one_layer = Create(16, 16, 1, 1);
    EXPECT_EQ(CreateView(one_layer, nullptr), "");
    EXPECT_EQ(Last()->GetDimension(), WGPUTextureViewDimension_2D);
    WGPUTextureViewDescriptor array = View(WGPUTextureViewDimension_2DArray);
    EXPECT_EQ(CreateView(one_layer, &array), "");
    EXPECT_EQ(Last()->GetLayerCount(), 1u);
}

// With the format left undefined, the aspect decides it: stencil only gives Stencil8, while all
// aspects keep the combined format.
TEST_F(TextureViewTest, FormatOfTheSelectedAspect) {
    WGPUTexture depth_stencil = Create(8, 8, 1, 1, WGPUTextureFormat_Depth24PlusStencil8);
    WGPUTextureViewDescriptor stencil = View();
    stencil.aspect = WGPUTextureAspect_StencilOnly;
    EXPECT_EQ(CreateView(depth_stencil, &stencil), "");
    EXPECT_EQ(Last()->GetFormat().format, WGPUTextureFormat_Stencil8);
    EXPECT_EQ(Last()->GetAspects(), Aspect::Stencil);
    WGPUTextureViewDescriptor all = View();
    EXPECT_EQ(CreateView(depth_stencil, &all), "");
    EXPECT_EQ(Last()->GetFormat().format, WGPUTextureFormat_Depth24PlusStencil8);
    EXPECT_EQ(Last()->GetAspects(), Aspect::Depth | Aspect::Stencil);
    // The number 5 is no enumerator, so the view must be rejected with the raw value in the
    // message.
    WGPUTextureViewDescriptor bad = View();
    bad.aspect = static_cast<WGPUTextureAspect>(5);
    EXPECT_EQ(CreateView(depth_stencil, &bad), "Value 5 is invalid for WGPUTextureAspect.");
    WGPUTexture color = Create(8, 8, 1, 1);
    WGPUTextureViewDescriptor depth = View();
    // The format is spelled out and equals the texture's own, which leaves the missing depth
    // aspect as the only thing to reject.
    depth.aspect = WGPUTextureAspect_DepthOnly;
    depth.format = WGPUTextureFormat_RGBA8Unorm;
    EXPECT_EQ(CreateView(color, &depth),
              "Texture format (TextureFormat::RGBA8Unorm) does not have the texture view's "
              "selected aspect (TextureAspect::DepthOnly).");
}

// Checks the ends of level and layer ranges on a texture of 3 levels and 6 layers, including sums
// that do not fit in 32 bits.
TEST_F(TextureViewTest, RangesAndCounts) {
    WGPUTexture texture = Create(16, 16, 6, 3);
    struct Case {
        const char* name;
        uint32_t base_level;
        uint32_t level_count;
        uint32_t base_layer;
        uint32_t layer_count;
        const char* error;
    };
    // Base level 5 defaults to 3 - 5, which wraps to 4294967294. Added to 5 in 32 bits that gives
    // 3 again and would pass; in 64 bits it is 4294967299 and fails. Base level 3 leaves 3 - 3 = 0
    // levels, so the zero check answers. Layer base 4294967295 plus 2 would likewise wrap to 1.
    // The last row ends exactly at the limits, 2 + 1 = 3 and 5 + 1 = 6, and is valid.
    const Case cases[] = {
        // A base beyond the levels leaves a defaulted count that the 64-bit sum rejects.
        {"base level 5 of 3", 5, WGPU_MIP_LEVEL_COUNT_UNDEFINED, 0, 6,
         "Texture view mip level range (baseMipLevel: 5, mipLevelCount: 4294967294) exceeds the "
         "texture's mip level count (3)."},
        {"base level 3 of 3", 3, WGPU_MIP_LEVEL_COUNT_UNDEFINED, 0, 6,
         "The texture view's arrayLayerCount (6) or mipLevelCount (0) is zero."},
        {"level count wrapping past 2^32", 2, 0xFFFFFFFE, 0, 6,
         "Texture view mip level range (baseMipLevel: 2, mipLevelCount: 4294967294) exceeds the "
         "texture's mip level count (3)."},
        {"layers past the end", 0, 1, 4, 3,
         "Texture view array layer range (baseArrayLayer: 4, arrayLayerCount: 3) exceeds the "
         "texture's array layer count (6)."},
        {"layer base wrapping", 0, 1, 0xFFFFFFFF, 2,
         "Texture view array layer range (baseArrayLayer: 4294967295, arrayLayerCount: 2) "
         "exceeds the texture's array layer count (6)."},
        {"zero layers", 0, 1, 0, 0,
         "The texture view's arrayLayerCount (0) or mipLevelCount (1) is zero."},
        {"last layer and level", 2, 1, 5, 1, ""},
    };
    for (const Case& test : cases) {
        // Adds the row's name to a failure message, as all rows share one expectation.
        SCOPED_TRACE(test.name);
        // A 2D array view accepts different layer counts, so the dimension adds no error of its
        // own to the range checks.
        WGPUTextureViewDescriptor descriptor = View(WGPUTextureViewDimension_2DArray);
        descriptor.baseMipLevel = test.base_level;
        descriptor.mipLevelCount = test.level_count;
        descriptor.baseArrayLayer = test.base_layer;
        descriptor.arrayLayerCount = test.layer_count;
        EXPECT_EQ(CreateView(texture, &descriptor), test.error);
    }
}

// Pairs each view dimension with a texture that breaks one rule at a time, so the expected message
// is unambiguous.
TEST_F(TextureViewTest, DimensionsAgainstLayersAndTextures) {
    // Square with 12 layers, enough for two whole cubes.
    WGPUTexture square = Create(16, 16, 12, 1);
    // Six layers satisfy a cube, which leaves the unequal sides as the only reason to reject it.
    WGPUTexture wide = Create(64, 32, 6, 1);
    WGPUTexture multisampled = Create(16, 16, 1, 1, WGPUTextureFormat_RGBA8Unorm, 4);
    struct Case {
        const char* name;
        WGPUTexture texture;
        WGPUTextureViewDimension dimension;
        uint32_t layers;
        const char* error;
    };
    // A cube array needs a multiple of six layers: 12 is two cubes, while 8 leaves a remainder of
    // 2. The row with dimension 7 casts a number outside the enumeration and expects that number
    // in the error.
    const Case cases[] = {
        {"cube array of 12", square, WGPUTextureViewDimension_CubeArray, 12, ""},
        {"cube array of 8", square, WGPUTextureViewDimension_CubeArray, 8,
         "The dimension (TextureViewDimension::CubeArray) of the texture view is not compatible "
         "with the layer count (8) of [Texture]."},
        {"2D of 2 layers", square, WGPUTextureViewDimension_2D, 2,
         "The dimension (TextureViewDimension::e2D) of the texture view is not compatible with "
         "the layer count (2) of [Texture]."},
        {"cube of a wide texture", wide, WGPUTextureViewDimension_Cube, 6,
         "A TextureViewDimension::Cube texture view is not compatible with [Texture] because the "
         "texture's width (64) and height (32) are not equal."},
        {"3D view of a 2D texture", square, WGPUTextureViewDimension_3D, 1,
         "The dimension (TextureViewDimension::e3D) of the texture view is not compatible with "
         "the dimension (TextureDimension::e2D) of [Texture]."},
        {"2D view of a multisampled texture", multisampled, WGPUTextureViewDimension_2D, 1, ""},
        {"2D array view of a multisampled texture", multisampled, WGPUTextureViewDimension_2DArray,
         1,
         "The dimension (TextureViewDimension::e2DArray) of the multisampled texture view is not "
         "TextureViewDimension::e2D."},
        {"undefined stays undefined", square, static_cast<WGPUTextureViewDimension>(7), 1,
         "Value 7 is invalid for WGPUTextureViewDimension."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        WGPUTextureViewDescriptor descriptor = View(test.dimension);
        // The layer count is given explicitly, so the dimension's default does not hide a
        // mismatch. The level count stays undefined and becomes the texture's single level.
        descriptor.arrayLayerCount = test.layers;
        EXPECT_EQ(CreateView(test.texture, &descriptor), test.error);
    }
}

// Separates two failures: the sRGB variant could be viewed but was not listed at creation, while
// BGRA8Unorm is not compatible with RGBA8Unorm at all.
TEST_F(TextureViewTest, ViewFormatsMustBeListed) {
    WGPUTexture unlisted = Create(8, 8, 1, 1);
    WGPUTextureViewDescriptor srgb = View();
    srgb.format = WGPUTextureFormat_RGBA8UnormSrgb;
    EXPECT_EQ(CreateView(unlisted, &srgb),
              "[Texture] was not created with the texture view format "
              "(TextureFormat::RGBA8UnormSrgb) in the list of compatible view formats.");
    WGPUTextureViewDescriptor bgra = View();
    bgra.format = WGPUTextureFormat_BGRA8Unorm;
    EXPECT_EQ(CreateView(unlisted, &bgra),
              "The texture view format (TextureFormat::BGRA8Unorm) is not compatible with the "
              "texture format (TextureFormat::RGBA8Unorm).The formats must be compatible, and the "
              "view format must be passed in the list of view formats on texture creation.");
    // Reuses the sRGB descriptor that failed above; only the list given at creation differs, and
    // now the view is valid.
    WGPUTexture listed =
        Create(8, 8, 1, 1, WGPUTextureFormat_RGBA8Unorm, 1, {WGPUTextureFormat_RGBA8UnormSrgb});
    EXPECT_EQ(CreateView(listed, &srgb), "");
    EXPECT_EQ(Last()->GetFormat().format, WGPUTextureFormat_RGBA8UnormSrgb);
}

TEST_F(TextureViewTest, ErrorsNameTheViewAndItsTexture) {
    WGPUTexture texture = Create(8, 8, 1, 1);
    WGPUTextureViewDescriptor chained = View();
    // A texture view descriptor does not accept this chained struct, which makes the descriptor
    // invalid whatever its other members say.
    WGPUChainedStruct chain = {nullptr, WGPUSType_ShaderModuleWGSLDescriptor};
    chained.nextInChain = &chain;
    chained.label = "v";
    // Calls the C function directly because the full message with its context lines is wanted,
    // which CreateView does not return. The handle must then be recorded by hand for TearDown.
    WGPUTextureView view = wgpuTextureCreateView(texture, &chained);
    views_.push_back(view);
    std::vector<std::string> errors = null.TakeErrors();
    // Stops the test when the count is wrong, since the next check reads the first element.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              "nextInChain must be nullptr.\n"
              " - While validating [TextureViewDescriptor \"v\"] against [Texture].\n"
              " - While calling [Texture].CreateView([TextureViewDescriptor \"v\"]).\n");
    // The rejected call returns an error object that still carries the label of its descriptor.
    EXPECT_TRUE(Last()->IsError());
    EXPECT_EQ(Last()->GetLabel(), "v");
}

TEST_F(TextureViewTest, LabelsAndLifetimeFollowTheTexture) {
    // Built by hand because Create takes no label; the texture is still recorded so that TearDown
    // releases it.
    WGPUTextureDescriptor descriptor = {};
    descriptor.usage = WGPUTextureUsage_TextureBinding;
    descriptor.dimension = WGPUTextureDimension_2D;
    descriptor.size = {4, 4, 1};
    descriptor.format = WGPUTextureFormat_R8Unorm;
    descriptor.mipLevelCount = 1;
    descriptor.sampleCount = 1;
    descriptor.label = "t";
    WGPUTexture texture = wgpuDeviceCreateTexture(null.device, &descriptor);
    textures_.push_back(texture);
    WGPUTextureViewDescriptor labelled = View();
    labelled.label = "v";
    EXPECT_EQ(CreateView(texture, &labelled), "");
    EXPECT_EQ(absl::StrFormat("%s", Last()), "[TextureView \"v\" of Texture \"t\"]");
    EXPECT_TRUE(Last()->IsAlive());
    // Destroying the texture also ends its views, although the test still holds a reference to
    // each. The handles stay valid for IsAlive and for the release in TearDown.
    wgpuTextureDestroy(texture);
    EXPECT_FALSE(Last()->IsAlive());
    // A view of a destroyed texture ends at once.
    EXPECT_EQ(CreateView(texture, nullptr), "");
    EXPECT_FALSE(Last()->IsAlive());
}

// The format has an R8Unorm plane 0 and an RG8Unorm plane 1, and a view selects one plane through
// its aspect with the format to match.
TEST(TextureViewPlanes, ColourViewsSelectOnePlane) {
    const std::vector<WGPUFeatureName> features = {WGPUFeatureName_VornMultiPlanarFormats,
                                                   WGPUFeatureName_MultiPlanarFormatExtendedUsages};
    WGPUDeviceDescriptor device_descriptor = DeviceWithFeatures(features);
    NullDevice null(&device_descriptor, testing_utils::UnsafeInstanceDescriptor());
    WGPUTextureDescriptor descriptor = {};
    descriptor.usage = WGPUTextureUsage_TextureBinding;
    descriptor.dimension = WGPUTextureDimension_2D;
    descriptor.size = {4, 4, 1};
    descriptor.format = WGPUTextureFormat_R8BG8Biplanar420Unorm;
    descriptor.mipLevelCount = 1;
    descriptor.sampleCount = 1;
    WGPUTexture texture = wgpuDeviceCreateTexture(null.device, &descriptor);
    // Without a texture the rest of the test means nothing, so this stops it at once.
    ASSERT_EQ(null.TakeError(), "");
    WGPUTextureViewDescriptor plane0 = {};
    plane0.format = WGPUTextureFormat_R8Unorm;
    plane0.aspect = WGPUTextureAspect_Plane0Only;
    plane0.mipLevelCount = WGPU_MIP_LEVEL_COUNT_UNDEFINED;
    plane0.arrayLayerCount = WGPU_ARRAY_LAYER_COUNT_UNDEFINED;
    WGPUTextureView view = wgpuTextureCreateView(texture, &plane0);
    EXPECT_EQ(null.TakeError(), "");
    EXPECT_EQ(FromAPI(view)->GetAspects(), Aspect::Plane0);
    wgpuTextureViewRelease(view);
    // Keeps the R8Unorm format of the valid view but selects plane 1, whose format is RG8Unorm, so
    // only the pairing of format and aspect is wrong.
    WGPUTextureViewDescriptor wrong = plane0;
    wrong.aspect = WGPUTextureAspect_Plane1Only;
    view = wgpuTextureCreateView(texture, &wrong);
    EXPECT_EQ(null.TakeError(),
              "The view format (TextureFormat::R8Unorm) is not compatible with "
              "TextureAspect::Plane1Only of [Texture] (TextureFormat::RG8Unorm).");
    // The rejected view is an object too and needs its release.
    wgpuTextureViewRelease(view);
    wgpuTextureRelease(texture);
}

}  // namespace
}  // namespace vorn::native
