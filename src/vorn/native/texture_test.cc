// Tests of textures through the C functions on the null backend: descriptors and internal usages.

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/device.h"
#include "vorn/native/test_utils.h"
#include "vorn/native/texture.h"

namespace vorn::native {
namespace {

using testing_utils::DeviceWithFeatures;
using testing_utils::NullDevice;
using testing_utils::TogglesDescriptor;
using testing_utils::UnsafeInstanceDescriptor;

// Gives the tests the C++ object behind a C handle, for methods the C functions do not offer, such
// as IsError and GetInternalUsage. It takes no reference, so the pointer is good only until the
// handle is released.
TextureBase* FromAPI(WGPUTexture texture) {
    return reinterpret_cast<TextureBase*>(texture);
}

// Builds the smallest plain descriptor that the cases then alter: one layer, one level, one
// sample. With the default format and usage it creates without error on a device with no features,
// so an error in a case comes from what the case changed.
WGPUTextureDescriptor Texture2D(uint32_t width,
                                uint32_t height,
                                WGPUTextureFormat format = WGPUTextureFormat_RGBA8Unorm,
                                WGPUTextureUsageFlags usage = WGPUTextureUsage_TextureBinding) {
    // Zeroing first leaves the label, the extension chain and the view format list null or empty,
    // so only cases that set them exercise them.
    WGPUTextureDescriptor descriptor = {};
    descriptor.usage = usage;
    descriptor.dimension = WGPUTextureDimension_2D;
    descriptor.size = {width, height, 1};
    descriptor.format = format;
    descriptor.mipLevelCount = 1;
    descriptor.sampleCount = 1;
    return descriptor;
}

// One descriptor and the exact error that creating a texture from it must raise. The descriptor is
// held by value, but what it points to (chained structs, view format arrays) is not copied, so
// those targets have to live until ExpectCases has run.
struct Case {
    const char* name;
    WGPUTextureDescriptor descriptor;
    const char* error;  // "" for a valid texture
};

// Creates one texture per case, all on the same device. Each case takes its own error straight
// after the creation, so that a message is matched with the descriptor that caused it and none is
// left over for the next case.
void ExpectCases(NullDevice& null, const std::vector<Case>& cases) {
    for (const Case& test : cases) {
        // The cases share the same two expectations, so without the trace a failure would not tell
        // which descriptor it came from.
        SCOPED_TRACE(test.name);
        WGPUTexture texture = wgpuDeviceCreateTexture(null.device, &test.descriptor);
        // The whole message is compared, not a part of it. An empty string stands for no error,
        // which is how valid cases pass through the same line.
        EXPECT_EQ(null.TakeError(), test.error);
        // The error flag of the object must agree with the message: a first character other than
        // the terminator means that an error was expected. A refused creation still returns a
        // handle, hence the call on it here and the release below in both outcomes.
        EXPECT_EQ(FromAPI(texture)->IsError(), test.error[0] != '\0');
        wgpuTextureRelease(texture);
    }
}

// Takes the descriptor by value, so the change lands on a copy and the shared base stays as it was
// for the next case. The copy is shallow: pointers set by the change are returned as they are.
template <typename F>
WGPUTextureDescriptor With(WGPUTextureDescriptor descriptor, F&& change) {
    change(descriptor);
    return descriptor;
}

// Covers the limits on size, level count and sample count. Several descriptors break more than one
// rule, and their expected message then pins which check runs first, so reordering the checks in
// the validation can fail this test.
TEST(TextureValidation, SizesLevelsAndSampleCounts) {
    NullDevice null;
    // A compile-time constant can be read inside the lambdas below although their capture lists
    // are empty.
    constexpr auto kRender = WGPUTextureUsage_RenderAttachment;
    // The larger side sets the level limit: 256 halves eight times before it reaches 1, which
    // makes 9 levels. The first two cases sit on both sides of that limit.
    const WGPUTextureDescriptor base = Texture2D(256, 128);
    std::vector<Case> cases = {
        {"9 levels", With(base, [](auto& d) { d.mipLevelCount = 9; }), ""},
        {"10 levels", With(base, [](auto& d) { d.mipLevelCount = 10; }),
         "Texture mip level count (10) exceeds the maximum (9) for its size ([Extent3D "
         "width:256, height:128, depthOrArrayLayers:1])."},
        {"1D with 2 levels",
         With(base,
              [](auto& d) {
                  // A width of 64 would leave room for 7 levels by halving, so it is the dimension
                  // alone that refuses the second level.
                  d.dimension = WGPUTextureDimension_1D;
                  d.size = {64, 1, 1};
                  d.mipLevelCount = 2;
              }),
         "Texture mip level count (2) is more than 1 when its dimension is "
         "TextureDimension::e1D."},
        {"3D of 16x16x64 with 7 levels",
         With(base,
              [](auto& d) {
                  d.dimension = WGPUTextureDimension_3D;
                  // Depth counts towards the level limit of a 3D texture: 64 gives 7 levels (64,
                  // 32, 16, 8, 4, 2, 1), while the width and height of 16 would allow just 5.
                  d.size = {16, 16, 64};
                  d.mipLevelCount = 7;
              }),
         ""},
        {"empty", With(base, [](auto& d) { d.size.height = 0; }),
         "The texture size ([Extent3D width:256, height:0, depthOrArrayLayers:1]) or "
         "mipLevelCount (1) is empty."},
        {"no levels", With(base, [](auto& d) { d.mipLevelCount = 0; }),
         "The texture size ([Extent3D width:256, height:128, depthOrArrayLayers:1]) or "
         "mipLevelCount (0) is empty."},
        {"too wide", With(base, [](auto& d) { d.size.width = 8193; }),
         "Texture size ([Extent3D width:8193, height:128, depthOrArrayLayers:1]) exceeded "
         "maximum texture size ([Extent3D width:8192, height:8192, depthOrArrayLayers:256])."},
        {"sample count 2", With(base, [](auto& d) { d.sampleCount = 2; }),
         "The sample count (2) of the texture is not supported."},
        {"multisampled with 2 layers",
         With(base,
              [](auto& d) {
                  // The render attachment usage is set along with the sample count because a
                  // multisampled texture needs it; the second layer is then the one thing wrong.
                  d.sampleCount = 4;
                  d.usage = kRender;
                  d.size.depthOrArrayLayers = 2;
              }),
         "The depthOrArrayLayers (2) of a multisampled texture is not 1."},
        {"multisampled with 2 levels and 2 layers",
         With(base,
              [](auto& d) {
                  // Both the levels and the layers are wrong here. The expected message speaks of
                  // the levels, so that check has to come before the one on layers.
                  d.sampleCount = 4;
                  d.usage = kRender;
                  d.size.depthOrArrayLayers = 2;
                  d.mipLevelCount = 2;
              }),
         "The mip level count (2) of a multisampled texture is not 1."},
        {"multisampled without render attachment", With(base, [](auto& d) { d.sampleCount = 4; }),
         "The usage (TextureUsage::TextureBinding) of a multisampled texture doesn't include "
         "(TextureUsage::RenderAttachment)."},
        {"multisampled storage",
         With(base,
              [](auto& d) {
                  d.sampleCount = 4;
                  // Render attachment stays in the usage so that the rule demanding it is met and
                  // the storage rule is the one that answers.
                  d.usage = kRender | WGPUTextureUsage_StorageBinding;
              }),
         "The sample count (4) of a storage texture is not 1."},
        {"multisampled unsupported format",
         With(base,
              [](auto& d) {
                  d.sampleCount = 4;
                  d.usage = kRender;
                  // Usage, layers and levels all suit multisampling here, which leaves the format
                  // as the reason for the refusal.
                  d.format = WGPUTextureFormat_R32Uint;
              }),
         "The texture format (TextureFormat::R32Uint) does not support multisampling."},
        // A 3D render attachment is refused by the usage rules, which come first.
        {"multisampled 3D",
         With(base,
              [](auto& d) {
                  d.sampleCount = 4;
                  d.usage = kRender;
                  d.dimension = WGPUTextureDimension_3D;
              }),
         "The texture dimension must not be TextureDimension::e3D for a render attachment if "
         "allow_unsafe_apis is not enabled. See "
         "https://issues.vorn.dev/texture-3d-render-attachment"},
        {"multisampled",
         With(base,
              [](auto& d) {
                  // The accepted combination from which the refused cases above depart: 4 samples,
                  // 2D, one layer, one level, render attachment usage and a format that supports
                  // it.
                  d.sampleCount = 4;
                  d.usage = kRender;
              }),
         ""},
    };
    ExpectCases(null, cases);
}

// With the instance allowing unsafe APIs, the usage rule against 3D render attachments no longer
// applies. That lets the multisampled case reach the later check on the dimension, which the
// default instance in the test above cannot show.
TEST(TextureValidation, UnsafeApisAllowThreeDimensionalRenderAttachments) {
    // The first argument is the device descriptor, left null here; the permission comes from the
    // instance descriptor.
    NullDevice null(nullptr, UnsafeInstanceDescriptor());
    WGPUTextureDescriptor base =
        Texture2D(16, 16, WGPUTextureFormat_RGBA8Unorm, WGPUTextureUsage_RenderAttachment);
    base.dimension = WGPUTextureDimension_3D;
    std::vector<Case> cases = {
        {"3D render attachment", base, ""},
        {"multisampled 3D", With(base, [](auto& d) { d.sampleCount = 4; }),
         "The dimension (TextureDimension::e3D) of a multisampled texture is not 2D."},
    };
    ExpectCases(null, cases);
}

// Covers which usages go with which formats and dimensions on a device without extra features. As
// in the sizes test, descriptors that break two rules fix the order of the checks through the
// message they expect.
TEST(TextureValidation, UsagesAgainstFormatsAndDimensions) {
    NullDevice null;
    const WGPUTextureDescriptor base = Texture2D(16, 16);
    // The second case uses 0x80, a usage bit the validation does not accept; the message prints it
    // in decimal, as 128.
    std::vector<Case> cases = {
        {"no usage", With(base, [](auto& d) { d.usage = 0; }), "The texture usage must not be 0."},
        {"unknown usage", With(base, [](auto& d) { d.usage = 0x80; }),
         "Value 128 is invalid for WGPUTextureUsage."},
        {"render attachment of a non-renderable format",
         With(base,
              [](auto& d) {
                  d.format = WGPUTextureFormat_RGBA8Snorm;
                  d.usage = WGPUTextureUsage_RenderAttachment;
              }),
         "The texture usage (TextureUsage::RenderAttachment) includes "
         "TextureUsage::RenderAttachment, which is incompatible with the non-renderable format "
         "(TextureFormat::RGBA8Snorm)."},
        {"storage of a non-storage format",
         With(base,
              [](auto& d) {
                  d.format = WGPUTextureFormat_BGRA8Unorm;
                  d.usage = WGPUTextureUsage_StorageBinding;
              }),
         "The texture usage (TextureUsage::StorageBinding) includes TextureUsage::StorageBinding, "
         "which is incompatible with the format (TextureFormat::BGRA8Unorm)."},
        {"storage attachment without pixel local storage",
         With(base,
              [](auto& d) {
                  d.format = WGPUTextureFormat_R32Float;
                  d.usage = WGPUTextureUsage_StorageAttachment;
              }),
         "The texture usage (TextureUsage::StorageAttachment) includes "
         "TextureUsage::StorageAttachment, which is incompatible with the format "
         "(TextureFormat::R32Float)."},
        {"1D render attachment",
         With(base,
              [](auto& d) {
                  d.dimension = WGPUTextureDimension_1D;
                  // The height is brought down to 1 along with the dimension, so the size is that
                  // of a 1D texture and the usage is what gets refused.
                  d.size = {16, 1, 1};
                  d.usage = WGPUTextureUsage_RenderAttachment;
              }),
         "The texture usage (TextureUsage::RenderAttachment) includes "
         "TextureUsage::RenderAttachment, which is incompatible with the texture dimension "
         "(TextureDimension::e1D)."},
        {"3D render attachment",
         With(base,
              [](auto& d) {
                  // The same descriptor is accepted in the test with the unsafe instance; only the
                  // instance setting makes the difference.
                  d.dimension = WGPUTextureDimension_3D;
                  d.usage = WGPUTextureUsage_RenderAttachment;
              }),
         "The texture dimension must not be TextureDimension::e3D for a render attachment if "
         "allow_unsafe_apis is not enabled. See "
         "https://issues.vorn.dev/texture-3d-render-attachment"},
        {"depth 3D",
         With(base,
              [](auto& d) {
                  // The usage stays at texture binding. With render attachment, the usage rule on
                  // 3D textures could answer first and hide the rule on depth formats.
                  d.dimension = WGPUTextureDimension_3D;
                  d.format = WGPUTextureFormat_Depth24Plus;
              }),
         "The dimension (TextureDimension::e3D) of a texture with a depth/stencil format "
         "(TextureFormat::Depth24Plus) is not 2D."},
        {"depth 1D render attachment",
         With(base,
              [](auto& d) {
                  // Two rules are broken: a depth format on a texture that is not 2D, and a 1D
                  // render attachment. The message expected is the one about usage, so the usage
                  // checks run before the dimension check for depth formats.
                  d.dimension = WGPUTextureDimension_1D;
                  d.size = {16, 1, 1};
                  d.format = WGPUTextureFormat_Depth24Plus;
                  d.usage = WGPUTextureUsage_RenderAttachment;
              }),
         "The texture usage (TextureUsage::RenderAttachment) includes "
         "TextureUsage::RenderAttachment, which is incompatible with the texture dimension "
         "(TextureDimension::e1D)."},
        {"unknown dimension", With(base, [](auto& d) { d.dimension = WGPUTextureDimension(3); }),
         "Value 3 is invalid for WGPUTextureDimension."},
        {"transient without the feature",
         With(base,
              [](auto& d) {
                  // Render attachment is included because transient attachment may not stand
                  // alone; the absent feature is then the only cause of the error.
                  d.usage =
                      WGPUTextureUsage_TransientAttachment | WGPUTextureUsage_RenderAttachment;
              }),
         "The texture usage (TextureUsage::(RenderAttachment|TransientAttachment)) includes "
         "TextureUsage::TransientAttachment, which requires the "
         "FeatureName::TransientAttachments feature to be set"},
        {"undefined format", With(base, [](auto& d) { d.format = WGPUTextureFormat_Undefined; }),
         "Unknown texture format TextureFormat::Undefined."},
        {"BC without the feature",
         With(base, [](auto& d) { d.format = WGPUTextureFormat_BC1RGBAUnorm; }),
         "Unsupported texture format TextureFormat::BC1RGBAUnorm, reason: requires feature "
         "FeatureName::TextureCompressionBC."},
        {"internal usage without the feature",
         With(base,
              [](auto& d) {
                  // Static, because the descriptor leaves the lambda with a pointer to this struct
                  // and is read later, in ExpectCases. A plain local would be gone by then.
                  static WGPUVornTextureInternalUsageDescriptor internal = {
                      {nullptr, WGPUSType_VornTextureInternalUsageDescriptor},
                      WGPUTextureUsage_CopySrc};
                  // The chain links headers, not whole structs: the pointer goes to the chain
                  // member, whose type value tells the reader which struct it belongs to.
                  d.nextInChain = &internal.chain;
              }),
         "The internalUsageDesc is not empty while the vorn-internal-usages feature is not "
         "enabled"},
    };
    ExpectCases(null, cases);
}

// Runs the rules that lie behind features. With the features enabled, creation gets past the
// "requires feature" errors expected in the previous test and reaches the checks on how the
// formats and usages are combined.
TEST(TextureValidation, FeatureGatedFormatsAndUsages) {
    // A named local, since the C device descriptor refers to its feature list by pointer and the
    // list must still exist when the device is created. The multi-planar feature alone does not
    // permit creating such a texture, as one case below expects.
    const std::vector<WGPUFeatureName> features = {
        WGPUFeatureName_TransientAttachments, WGPUFeatureName_TextureCompressionBC,
        WGPUFeatureName_VornInternalUsages, WGPUFeatureName_VornMultiPlanarFormats};
    WGPUDeviceDescriptor device_descriptor = DeviceWithFeatures(features);
    NullDevice null(&device_descriptor);
    // Static storage serves two needs: the lambda can name the struct without capturing it, and
    // the pointer put in the chain stays valid until the texture is created.
    static WGPUVornTextureInternalUsageDescriptor internal_render = {
        {nullptr, WGPUSType_VornTextureInternalUsageDescriptor}, WGPUTextureUsage_RenderAttachment};
    const WGPUTextureDescriptor base = Texture2D(16, 16);
    std::vector<Case> cases = {
        {"transient with render attachment",
         With(base,
              [](auto& d) {
                  d.usage =
                      WGPUTextureUsage_TransientAttachment | WGPUTextureUsage_RenderAttachment;
              }),
         ""},
        {"transient alone",
         With(base, [](auto& d) { d.usage = WGPUTextureUsage_TransientAttachment; }),
         "The texture usage is only TextureUsage::TransientAttachment (which always requires "
         "another attachment usage)."},
        {"transient with copies",
         With(base,
              [](auto& d) {
                  // CopySrc is not an attachment usage, so it cannot be the partner that a
                  // transient attachment needs. The message lists the offending usages apart from
                  // the full set.
                  d.usage = WGPUTextureUsage_TransientAttachment | WGPUTextureUsage_CopySrc;
              }),
         "The texture usage (TextureUsage::(CopySrc|TransientAttachment)) includes both "
         "TextureUsage::TransientAttachment and non-attachment usages (TextureUsage::CopySrc)."},
        {"BC1 of 6x8",
         With(base,
              [](auto& d) {
                  d.format = WGPUTextureFormat_BC1RGBAUnorm;
                  // Blocks are 4 by 4: a height of 8 is two blocks, but a width of 6 leaves a
                  // remainder of 2, so the width alone makes the size invalid.
                  d.size = {6, 8, 1};
              }),
         "The size ([Extent3D width:6, height:8, depthOrArrayLayers:1]) of the texture is not a "
         "multiple of the block width (4) and height (4) of the texture format "
         "(TextureFormat::BC1RGBAUnorm)."},
        {"BC1 render attachment",
         With(base,
              [](auto& d) {
                  d.format = WGPUTextureFormat_BC1RGBAUnorm;
                  // The size is again no multiple of the block, yet the expected error is about
                  // the usage, so that check must come before the one on block sizes.
                  d.size = {6, 8, 1};
                  d.usage = WGPUTextureUsage_RenderAttachment;
              }),
         "The texture usage (TextureUsage::RenderAttachment) is incompatible with the compressed "
         "texture format (TextureFormat::BC1RGBAUnorm)."},
        {"BC1 3D",
         With(base,
              [](auto& d) {
                  // The base size of 16 by 16 is a whole number of blocks, so the dimension is
                  // what is refused.
                  d.format = WGPUTextureFormat_BC1RGBAUnorm;
                  d.dimension = WGPUTextureDimension_3D;
              }),
         "The dimension (TextureDimension::e3D) of a texture with a compressed format "
         "(TextureFormat::BC1RGBAUnorm) is not 2D."},
        {"multisampled through the internal usage",
         With(base,
              [](auto& d) {
                  // The public usage is still texture binding only, which the sizes test sees
                  // refused with 4 samples. The render attachment usage in the chained struct
                  // makes up for it, so the multisampling rule has to look at both usages
                  // together.
                  d.sampleCount = 4;
                  d.nextInChain = &internal_render.chain;
              }),
         ""},
        {"multi-planar without the extended usages",
         With(base, [](auto& d) { d.format = WGPUTextureFormat_R8BG8Biplanar420Unorm; }),
         "Creation of multiplanar texture format TextureFormat::R8BG8Biplanar420Unorm is not "
         "allowed."},
        {"view format of another base",
         With(base,
              [](auto& d) {
                  // Static for the same reason as the chained structs: the descriptor keeps a
                  // pointer to the array after the lambda has returned.
                  static const WGPUTextureFormat views[] = {WGPUTextureFormat_BGRA8Unorm};
                  d.viewFormatCount = 1;
                  d.viewFormats = views;
              }),
         "The texture view format (TextureFormat::BGRA8Unorm) is not texture view format "
         "compatible with the texture format (TextureFormat::RGBA8Unorm)."},
        {"sRGB view format",
         With(base,
              [](auto& d) {
                  // The sRGB variant of the texture's own format is an allowed view format, unlike
                  // BGRA8Unorm in the case before, which has another channel order.
                  static const WGPUTextureFormat views[] = {WGPUTextureFormat_RGBA8UnormSrgb};
                  d.viewFormatCount = 1;
                  d.viewFormats = views;
              }),
         ""},
    };
    ExpectCases(null, cases);
}

// The usage a texture works with internally can be wider than the one asked for. The first half
// checks what is added for storage textures, the second what two toggles add for stencil copies.
TEST(TextureUsage, InternalUsagesFollowUsageAndToggles) {
    NullDevice null;
    WGPUTextureDescriptor storage =
        Texture2D(16, 16, WGPUTextureFormat_RGBA8Unorm, WGPUTextureUsage_StorageBinding);
    WGPUTexture texture = wgpuDeviceCreateTexture(null.device, &storage);
    // The internal usage carries the extra bits 0x18000000, while the public getter on the next
    // line must return just what the descriptor asked for. Returning the internal value there
    // would let those bits out to the caller.
    EXPECT_EQ(FromAPI(texture)->GetInternalUsage(), WGPUTextureUsage_StorageBinding | 0x18000000u);
    EXPECT_EQ(wgpuTextureGetUsage(texture), WGPUTextureUsage_StorageBinding);
    wgpuTextureRelease(texture);

    // Both toggles are on at once, so the expectation below pins the sum of what they add and not
    // the share of each.
    const std::vector<const char*> enabled = {"use_blit_for_buffer_to_stencil_texture_copy",
                                              "use_blit_for_stencil_texture_to_buffer_copy"};
    // The chained struct and the list of names are locals of the test, which keeps them alive
    // until the device that reads them has been created.
    WGPUVornTogglesDescriptor toggles = TogglesDescriptor(enabled);
    WGPUDeviceDescriptor device_descriptor = {};
    device_descriptor.nextInChain = &toggles.chain;
    NullDevice blits(&device_descriptor);
    WGPUTextureDescriptor stencil = Texture2D(16, 16, WGPUTextureFormat_Stencil8,
                                              WGPUTextureUsage_CopyDst | WGPUTextureUsage_CopySrc);
    texture = wgpuDeviceCreateTexture(blits.device, &stencil);
    // The descriptor asks for the two copy usages only; render attachment and texture binding must
    // have been added on creation.
    EXPECT_EQ(FromAPI(texture)->GetInternalUsage(),
              WGPUTextureUsage_CopyDst | WGPUTextureUsage_CopySrc |
                  WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_TextureBinding);
    // The added usages must not raise a validation error, since the caller never asked for them.
    EXPECT_EQ(blits.TakeError(), "");
    wgpuTextureRelease(texture);
}

// Uses different numbers for width, height, layers and levels (60, 20, 3, 4), so that a getter
// returning the wrong field cannot pass.
TEST(TextureQueries, GettersAndMipSizes) {
    NullDevice null;
    WGPUTextureDescriptor descriptor =
        Texture2D(60, 20, WGPUTextureFormat_RGBA8Unorm, WGPUTextureUsage_CopyDst);
    descriptor.size.depthOrArrayLayers = 3;
    descriptor.mipLevelCount = 4;
    WGPUTexture texture = wgpuDeviceCreateTexture(null.device, &descriptor);
    EXPECT_EQ(wgpuTextureGetWidth(texture), 60u);
    EXPECT_EQ(wgpuTextureGetHeight(texture), 20u);
    EXPECT_EQ(wgpuTextureGetDepthOrArrayLayers(texture), 3u);
    EXPECT_EQ(wgpuTextureGetMipLevelCount(texture), 4u);
    EXPECT_EQ(wgpuTextureGetSampleCount(texture), 1u);
    EXPECT_EQ(wgpuTextureGetDimension(texture), WGPUTextureDimension_2D);
    EXPECT_EQ(wgpuTextureGetFormat(texture), WGPUTextureFormat_RGBA8Unorm);
    const TextureBase* base = FromAPI(texture);
    // Sizes halve and round down per level: 60 >> 3 is 7 and 20 >> 3 is 2.
    WGPUExtent3D level3 = base->GetMipLevelSize(3);
    EXPECT_EQ(level3.width, 7u);
    EXPECT_EQ(level3.height, 2u);
    // For a 2D texture this size is that of a single layer, hence 1. The variant with layers,
    // checked next, gives 3 at the same level, because array layers do not shrink with the level.
    EXPECT_EQ(level3.depthOrArrayLayers, 1u);
    EXPECT_EQ(base->GetMipLevelSizeWithLayers(3).depthOrArrayLayers, 3u);
    EXPECT_EQ(base->GetArrayLayers(), 3u);
    // 4 levels times 3 layers times the single color aspect.
    EXPECT_EQ(base->GetSubresourceCount(), 12u);
    // Level 2 measures 60 >> 2 = 15 by 20 >> 2 = 5. The exact size covers it; one row less, as on
    // the next line, does not.
    EXPECT_TRUE(base->CoversFullSubresource(2, {15, 5, 1}));
    EXPECT_FALSE(base->CoversFullSubresource(2, {15, 4, 1}));
    // Level 1 is 30 by 10. From the origin (20, 4) there remain 30 - 20 = 10 columns and 10 - 4 =
    // 6 rows, so the extent of 40 by 40 is cut to 10 by 6. The 2 layers fit and come back
    // unchanged.
    WGPUExtent3D clamped = base->ClampToMipLevelSize(1, {20, 4, 0}, {40, 40, 2});
    EXPECT_EQ(clamped.width, 10u);
    EXPECT_EQ(clamped.height, 6u);
    EXPECT_EQ(clamped.depthOrArrayLayers, 2u);
    wgpuTextureRelease(texture);
}

// Separates the logical size of a compressed level from the physical one, which is made of whole
// blocks.
TEST(TextureQueries, CompressedLevelsRoundUpToBlocks) {
    const std::vector<WGPUFeatureName> features = {WGPUFeatureName_TextureCompressionBC};
    WGPUDeviceDescriptor device_descriptor = DeviceWithFeatures(features);
    NullDevice null(&device_descriptor);
    // Level 0 has to be a multiple of the 4 by 4 block, as 20 by 12 is. Smaller levels need not
    // be: level 2 comes to 5 by 3.
    WGPUTextureDescriptor descriptor = Texture2D(20, 12, WGPUTextureFormat_BC1RGBAUnorm);
    descriptor.mipLevelCount = 3;
    WGPUTexture texture = wgpuDeviceCreateTexture(null.device, &descriptor);
    WGPUExtent3D level2 = FromAPI(texture)->GetMipLevelPhysicalSize(2);
    EXPECT_EQ(level2.width, 8u);   // 5 rounded up to blocks of 4
    EXPECT_EQ(level2.height, 4u);  // 3 rounded up
    // The logical width keeps the plain halved value, 20 >> 2 = 5, with no rounding to blocks.
    EXPECT_EQ(FromAPI(texture)->GetMipLevelSize(2).width, 5u);
    EXPECT_EQ(null.TakeError(), "");
    wgpuTextureRelease(texture);
}

// Follows the record of which subresources hold initialized content. A format with depth and
// stencil, 2 layers and 2 levels give 2 * 2 * 2 = 8 entries, enough to show that aspects, layers
// and levels do not get mixed up.
TEST(TextureSubresources, InitializedBitsPerAspectLayerAndLevel) {
    NullDevice null;
    WGPUTextureDescriptor descriptor =
        Texture2D(8, 8, WGPUTextureFormat_Depth24PlusStencil8, WGPUTextureUsage_RenderAttachment);
    descriptor.size.depthOrArrayLayers = 2;
    descriptor.mipLevelCount = 2;
    WGPUTexture texture = wgpuDeviceCreateTexture(null.device, &descriptor);
    TextureBase* base = FromAPI(texture);
    // Depth bits first: level + levels * (layer + layers * aspect index).
    EXPECT_EQ(base->GetSubresourceIndex(1, 1, Aspect::Depth), 3u);
    // By the formula above, the last depth entry is 1 + 2 * (1 + 2 * 0) = 3, and the first stencil
    // entry follows it directly: 0 + 2 * (0 + 2 * 1) = 4.
    EXPECT_EQ(base->GetSubresourceIndex(0, 0, Aspect::Stencil), 4u);
    EXPECT_EQ(base->GetSubresourceCount(), 8u);

    const SubresourceRange stencil_layer0 =
        SubresourceRange::SingleMipAndLayer(0, 0, Aspect::Stencil);
    // Nothing has been written yet, so a new texture must report its content as not initialized.
    EXPECT_FALSE(base->IsSubresourceContentInitialized(stencil_layer0));
    base->SetIsSubresourceContentInitialized(true, stencil_layer0);
    EXPECT_TRUE(base->IsSubresourceContentInitialized(stencil_layer0));
    // A range counts as initialized only if each subresource in it is; here one of the eight is.
    EXPECT_FALSE(base->IsSubresourceContentInitialized(base->GetAllSubresources()));
    // A default-constructed range reads as initialized even while seven entries are still clear,
    // in contrast to the range beyond the texture at the end of this test.
    EXPECT_TRUE(base->IsSubresourceContentInitialized(SubresourceRange()));
    base->SetIsSubresourceContentInitialized(true, base->GetAllSubresources());
    EXPECT_TRUE(base->IsSubresourceContentInitialized(base->GetAllSubresources()));
    // The arguments are aspect, first layer, layer count, first level and level count, so this
    // clears one entry: depth, layer 1, level 1, at index 3.
    base->SetIsSubresourceContentInitialized(false, SubresourceRange(Aspect::Depth, 1, 1, 1, 1));
    EXPECT_FALSE(base->IsSubresourceContentInitialized(base->GetAllSubresources()));
    // All four stencil entries must have kept their state when the depth entry was cleared.
    EXPECT_TRUE(
        base->IsSubresourceContentInitialized(SubresourceRange(Aspect::Stencil, 0, 2, 0, 2)));
    // A range beyond the texture writes nothing and reads as not initialized.
    base->SetIsSubresourceContentInitialized(true, SubresourceRange(Aspect::Depth, 5, 1, 9, 1));
    EXPECT_FALSE(
        base->IsSubresourceContentInitialized(SubresourceRange(Aspect::Depth, 5, 1, 9, 1)));
    wgpuTextureRelease(texture);
}

// Calls the submit check directly, once before and once after the texture is destroyed. The check
// returns its error to the caller, so the message is read from the result and not from the device.
TEST(TextureSubmit, DestroyedTexturesCannotBeSubmitted) {
    NullDevice null;
    WGPUTextureDescriptor descriptor = Texture2D(4, 4);
    descriptor.label = "t";
    WGPUTexture texture = wgpuDeviceCreateTexture(null.device, &descriptor);
    EXPECT_TRUE(FromAPI(texture)->ValidateCanUseInSubmitNow().IsSuccess());
    // Destroying does not give up the handle: the object can still be queried, and it still needs
    // its release at the end.
    wgpuTextureDestroy(texture);
    EXPECT_EQ(FromAPI(texture)->ValidateCanUseInSubmitNow().TakeError()->GetMessage(),
              "Destroyed texture [Texture \"t\"] used in a submit.");
    wgpuTextureRelease(texture);
}

// A texture whose creation failed still answers the public getters with the values of its
// descriptor, so callers can read them without first asking whether the creation worked.
TEST(TextureErrors, ErrorTexturesKeepTheirShape) {
    NullDevice null;
    WGPUTextureDescriptor descriptor = Texture2D(300, 5);
    // Zero usage is invalid whatever the rest says, so the size and format stay ordinary values
    // that can be recognized below.
    descriptor.usage = 0;
    WGPUTexture texture = wgpuDeviceCreateTexture(null.device, &descriptor);
    EXPECT_EQ(null.TakeError(), "The texture usage must not be 0.");
    EXPECT_TRUE(FromAPI(texture)->IsError());
    EXPECT_EQ(wgpuTextureGetWidth(texture), 300u);
    EXPECT_EQ(wgpuTextureGetFormat(texture), WGPUTextureFormat_RGBA8Unorm);
    // The two format queries differ on purpose here: the C getter repeats the requested format,
    // while the internal one yields a placeholder whose format is Undefined.
    EXPECT_EQ(FromAPI(texture)->GetFormat().format, WGPUTextureFormat_Undefined);
    wgpuTextureRelease(texture);
}

// With validation skipped, format values that would normally be refused get as far as the format
// lookup. Each must end at the placeholder entry, whose format is Undefined.
TEST(TextureValidation, SkippedValidationNeverIndexesPastTheFormatTable) {
    const std::vector<const char*> enabled = {"skip_validation"};
    WGPUVornTogglesDescriptor toggles = TogglesDescriptor(enabled);
    WGPUDeviceDescriptor device_descriptor = {};
    device_descriptor.nextInChain = &toggles.chain;
    NullDevice null(&device_descriptor);
    // Undefined itself, and two integers cast to the enum, the second being the largest value of a
    // signed 32-bit integer.
    for (WGPUTextureFormat format :
         {WGPUTextureFormat_Undefined, static_cast<WGPUTextureFormat>(104),
          static_cast<WGPUTextureFormat>(0x7FFFFFFF)}) {
        WGPUTextureDescriptor descriptor = Texture2D(4, 4, format);
        WGPUTexture texture = wgpuDeviceCreateTexture(null.device, &descriptor);
        EXPECT_EQ(FromAPI(texture)->GetFormat().format, WGPUTextureFormat_Undefined);
        // A null descriptor makes the view take its settings, format included, from the texture.
        // Nothing about the view is compared; creating and releasing it with such a format is the
        // test.
        WGPUTextureView view = wgpuTextureCreateView(texture, nullptr);
        wgpuTextureViewRelease(view);
        wgpuTextureRelease(texture);
    }
}

}  // namespace
}  // namespace vorn::native
