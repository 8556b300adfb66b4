// Tests of external textures through the C functions on the null backend: descriptor
// validation with its messages, the parameter record the shaders read, the coordinate transform,
// the states and the submit check.

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/buffer.h"
#include "vorn/native/device.h"
#include "vorn/native/external_texture.h"
#include "vorn/native/null/device_null.h"
#include "vorn/native/test_utils.h"
#include "vorn/native/texture.h"
#include "vorn/native/texture_view.h"

namespace vorn::native {
namespace {

using testing_utils::NullDevice;

// Drives external textures through the C API on a null device and compares exact messages, states
// and the bytes of the parameter record. The fixture builds planes and a valid descriptor; a test
// changes one part of it, creates the external texture and then takes the errors the device
// collected. Errors are taken after each step, so that one left over cannot be mistaken for the
// result of the next. The coordinate transform is a pure function and is tested without a device.
const float kIdentity3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
// Twelve different values, so a shifted or reordered copy of the matrix shows up in the
// comparison.
const float kYuv[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
// The source and destination functions differ at every index, so swapping the decode and encode
// parameters would fail the test.
const float kSource[7] = {2.2f, 1, 0, 0.5f, 0.25f, 0.125f, 0.0625f};
const float kDestination[7] = {0.4f, 2, 3, 4, 5, 6, 7};

// Keeps every texture and view made through its helpers until the test ends, so tests release just
// the external textures they create.
class ExternalTextureTest : public ::testing::Test {
  protected:
    // Runs before the members are destroyed, so the null device still exists while the handles are
    // released.
    ~ExternalTextureTest() override {
        for (WGPUTextureView view : views_) {
            wgpuTextureViewRelease(view);
        }
        for (WGPUTexture texture : textures_) {
            wgpuTextureRelease(texture);
        }
    }

    // The defaults describe a plane that passes validation if the format does: 4x4, bindable, one
    // mip level, one sample and one layer. A test overrides just the property it wants to be
    // wrong.
    WGPUTexture Texture(WGPUTextureFormat format,
                        uint32_t width = 4,
                        uint32_t height = 4,
                        WGPUTextureUsageFlags usage = WGPUTextureUsage_TextureBinding,
                        uint32_t mips = 1,
                        uint32_t samples = 1,
                        uint32_t layers = 1) {
        WGPUTextureDescriptor descriptor = {};
        descriptor.usage = usage;
        descriptor.dimension = WGPUTextureDimension_2D;
        descriptor.size = {width, height, layers};
        descriptor.format = format;
        descriptor.mipLevelCount = mips;
        descriptor.sampleCount = samples;
        WGPUTexture texture = wgpuDeviceCreateTexture(null.device, &descriptor);
        // The texture itself has to be valid, even when it makes a bad plane; otherwise the error
        // seen later might not come from the external texture.
        EXPECT_EQ(null.TakeError(), "");
        textures_.push_back(texture);
        return texture;
    }
    // A null descriptor asks for the default view, which takes its dimension, mip levels and
    // layers from the texture.
    WGPUTextureView View(WGPUTexture texture,
                         const WGPUTextureViewDescriptor* descriptor = nullptr) {
        WGPUTextureView view = wgpuTextureCreateView(texture, descriptor);
        EXPECT_EQ(null.TakeError(), "");
        views_.push_back(view);
        return view;
    }
    WGPUTextureView View(WGPUTextureFormat format, uint32_t width = 4, uint32_t height = 4) {
        return View(Texture(format, width, height));
    }

    // A valid single-plane descriptor of a 4x4 RGBA8 plane.
    WGPUExternalTextureDescriptor Descriptor() {
        // Zero initialization leaves plane1 and the YUV matrix null, the flip off and the visible
        // origin at (0, 0).
        WGPUExternalTextureDescriptor descriptor = {};
        // Each call makes a new texture and view, so a test that destroys its plane does not
        // disturb another descriptor.
        descriptor.plane0 = View(WGPUTextureFormat_RGBA8Unorm);
        descriptor.visibleSize = {4, 4};
        descriptor.gamutConversionMatrix = kIdentity3;
        descriptor.srcTransferFunctionParameters = kSource;
        descriptor.dstTransferFunctionParameters = kDestination;
        return descriptor;
    }

    // Applies one change to a valid descriptor and returns the resulting message without its
    // context lines, or an empty string when creation succeeds.
    std::string Error(const std::function<void(WGPUExternalTextureDescriptor&)>& change) {
        WGPUExternalTextureDescriptor descriptor = Descriptor();
        change(descriptor);
        WGPUExternalTexture external = wgpuDeviceCreateExternalTexture(null.device, &descriptor);
        // Creation returns an object even when validation fails, so the handle is released on both
        // paths.
        EXPECT_NE(external, nullptr);
        wgpuExternalTextureRelease(external);
        return null.TakeError();
    }

    // Reads the record straight from the memory of the null backend's buffer. The cast holds
    // because the fixture's device is a null device. The result is a copy and outlives the
    // external texture.
    static ExternalTextureParams ParamsOf(WGPUExternalTexture external) {
        auto* buffer = static_cast<null::Buffer*>(
            reinterpret_cast<ExternalTextureBase*>(external)->GetParamsBuffer());
        ExternalTextureParams params;
        std::memcpy(&params, buffer->GetStorage(), sizeof(params));
        return params;
    }

    NullDevice null;

  private:
    // One reference is held for each entry, given back in the destructor.
    std::vector<WGPUTexture> textures_;
    std::vector<WGPUTextureView> views_;
};

TEST_F(ExternalTextureTest, DescriptorValidation) {
    // An empty message means that the changed descriptor must be accepted.
    struct Case {
        const char* name;
        std::function<void(WGPUExternalTextureDescriptor&)> change;
        std::string message;
    };
    WGPUTexture no_binding = Texture(WGPUTextureFormat_RGBA8Unorm, 4, 4, WGPUTextureUsage_CopySrc);
    // Two layers make the default view a 2D array, which is how the dimension check is reached
    // without a view descriptor.
    WGPUTexture layered =
        Texture(WGPUTextureFormat_RGBA8Unorm, 4, 4, WGPUTextureUsage_TextureBinding, 1, 1, 2);
    // The default view covers both mip levels, so its level count is 2.
    WGPUTexture mipped =
        Texture(WGPUTextureFormat_RGBA8Unorm, 4, 4, WGPUTextureUsage_TextureBinding, 2);
    // WebGPU requires RenderAttachment usage on multisampled textures, so it is added here to let
    // the texture itself be created.
    WGPUTexture multisampled =
        Texture(WGPUTextureFormat_RGBA8Unorm, 4, 4,
                WGPUTextureUsage_TextureBinding | WGPUTextureUsage_RenderAttachment, 1, 4);
    WGPUTextureView no_binding_view = View(no_binding);
    WGPUTextureView layered_view = View(layered);
    WGPUTextureView mipped_view = View(mipped);
    WGPUTextureView multisampled_view = View(multisampled);
    WGPUTextureView r8 = View(WGPUTextureFormat_R8Unorm);
    // Half of plane 0 in each direction, as the chroma plane of a 4:2:0 frame would be.
    WGPUTextureView rg8 = View(WGPUTextureFormat_RG8Unorm, 2, 2);
    // A float format that WebGPU makes filterable only with an optional feature, so it tells float
    // from filterable float.
    WGPUTextureView r32 = View(WGPUTextureFormat_R32Float);
    WGPUTextureView r8uint = View(Texture(WGPUTextureFormat_R8Uint));
    WGPUTextureView depth = View(Texture(WGPUTextureFormat_Depth16Unorm));
    const std::vector<Case> cases = {
        {"plane 0 null", [](WGPUExternalTextureDescriptor& d) { d.plane0 = nullptr; },
         "[null] is invalid."},
        {"no gamut matrix",
         [](WGPUExternalTextureDescriptor& d) { d.gamutConversionMatrix = nullptr; },
         "The gamut conversion matrix must be non-null."},
        {"no source transfer",
         [](WGPUExternalTextureDescriptor& d) { d.srcTransferFunctionParameters = nullptr; },
         "The source transfer function parameters must be non-null."},
        {"no destination transfer",
         [](WGPUExternalTextureDescriptor& d) { d.dstTransferFunctionParameters = nullptr; },
         "The destination transfer function parameters must be non-null."},
        {"usage", [&](WGPUExternalTextureDescriptor& d) { d.plane0 = no_binding_view; },
         "The external texture plane ([TextureView]) usage (TextureUsage::CopySrc) "
         "doesn't include the required usage (TextureUsage::TextureBinding)"},
        {"dimension", [&](WGPUExternalTextureDescriptor& d) { d.plane0 = layered_view; },
         "The external texture plane ([TextureView]) dimension "
         "(TextureViewDimension::e2DArray) is not 2D."},
        {"mip levels", [&](WGPUExternalTextureDescriptor& d) { d.plane0 = mipped_view; },
         "The external texture plane ([TextureView]) mip level count (2) is not 1."},
        {"sample count", [&](WGPUExternalTextureDescriptor& d) { d.plane0 = multisampled_view; },
         "The external texture plane ([TextureView]) sample count (4) is not one."},
        {"one plane of one component", [&](WGPUExternalTextureDescriptor& d) { d.plane0 = r8; },
         "The format (TextureFormat::R8Unorm) component count (1) is not 4."},
        {"unfilterable", [&](WGPUExternalTextureDescriptor& d) { d.plane0 = r32; },
         "The format (TextureFormat::R32Float) is not filterable float."},
        {"integer", [&](WGPUExternalTextureDescriptor& d) { d.plane0 = r8uint; },
         "The format (TextureFormat::R8Uint) is not filterable float."},
        {"depth", [&](WGPUExternalTextureDescriptor& d) { d.plane0 = depth; },
         "The format (TextureFormat::Depth16Unorm) is not a color format."},
        {"two planes without a YUV matrix",
         [&](WGPUExternalTextureDescriptor& d) {
             // Both formats suit their planes, which leaves the missing matrix as the one mistake.
             d.plane0 = r8;
             d.plane1 = rg8;
         },
         "When more than one plane is set, the YUV-to-RGB conversion matrix must be non-null."},
        {"planes swapped",
         [&](WGPUExternalTextureDescriptor& d) {
             d.plane0 = rg8;
             d.plane1 = r8;
             d.yuvToRgbConversionMatrix = kYuv;
             // Fits the visible size to the 2x2 texture now in plane 0, so the swapped formats are
             // the only thing wrong.
             d.visibleSize = {2, 2};
         },
         "The format (TextureFormat::RG8Unorm) component count (2) is not 1."},
        {"plane 1 of four components",
         [&](WGPUExternalTextureDescriptor& d) {
             d.plane0 = r8;
             d.plane1 = d.plane0;
             d.yuvToRgbConversionMatrix = kYuv;
         },
         "The format (TextureFormat::R8Unorm) component count (1) is not 2."},
        {"plane 1 usage",
         [&](WGPUExternalTextureDescriptor& d) {
             d.plane0 = r8;
             // This view is also RGBA8, which is no format for plane 1; the message expected shows
             // that usage is checked before format.
             d.plane1 = no_binding_view;
             d.yuvToRgbConversionMatrix = kYuv;
         },
         "The external texture plane ([TextureView]) usage (TextureUsage::CopySrc) "
         "doesn't include the required usage (TextureUsage::TextureBinding)"},
        {"empty visible size",
         [](WGPUExternalTextureDescriptor& d) {
             // One zero dimension is enough to be refused, even though the height is valid.
             d.visibleSize = {0, 4};
         },
         "VisibleSize [Extent2D width:0, height:4] have 0 on width or height."},
        {"visible size too large",
         [](WGPUExternalTextureDescriptor& d) {
             // The width fits exactly and the height is one texel too large, so this exercises the
             // height half of the check.
             d.visibleSize = {4, 5};
         },
         "VisibleSize [Extent2D width:4, height:5] is exceed the texture size, defined by Plane0 "
         "size (4, 4)."},
        {"visible rectangle outside",
         [](WGPUExternalTextureDescriptor& d) {
             // The size alone fits, but a full-width rectangle leaves room for origin 0 only: 1 >
             // 4 - 4.
             d.visibleOrigin = {1, 0};
         },
         "VisibleRect[Origin: [Origin2D x:1, y:0], Size: [Extent2D width:4, height:4]] is exceed "
         "the texture size, defined by Plane0 size (4, 4)."},
        {"visible rectangle inside",
         [](WGPUExternalTextureDescriptor& d) {
             // Touches the right and bottom edges exactly, 1 + 3 = 4 and 2 + 2 = 4, which proves
             // that the bounds are inclusive.
             d.visibleOrigin = {1, 2};
             d.visibleSize = {3, 2};
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the whole message, so rewording a validation error means changing this table
        // too.
        EXPECT_EQ(Error(c.change), c.message);
    }
}

// Contexts are added as the error travels outwards, so the innermost one, naming the plane, comes
// first and the API call last.
TEST_F(ExternalTextureTest, ErrorsNameTheirContexts) {
    WGPUExternalTextureDescriptor descriptor = Descriptor();
    descriptor.plane0 = View(WGPUTextureFormat_R8Unorm);
    // The label is quoted in the contexts that name the descriptor, while the unlabelled view
    // prints as plain [TextureView].
    descriptor.label = "video";
    WGPUExternalTexture external = wgpuDeviceCreateExternalTexture(null.device, &descriptor);
    // TakeErrors gives the full text with contexts, where TakeError gives the message alone.
    std::vector<std::string> errors = null.TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              "The format (TextureFormat::R8Unorm) component count (1) is not 4.\n"
              " - While validating the format of plane 0 ([TextureView])\n"
              " - While validating [ExternalTextureDescriptor \"video\"]\n"
              " - While calling [Device].CreateExternalTexture([ExternalTextureDescriptor "
              "\"video\"]).\n");
    // The failed creation hands out an error object, destroyed from the start.
    const auto* base = reinterpret_cast<const ExternalTextureBase*>(external);
    EXPECT_TRUE(base->IsError());
    EXPECT_EQ(base->GetState(), ExternalTextureBase::State::Destroyed);
    wgpuExternalTextureRelease(external);
}

// Covers the record of a single plane from end to end: flags, matrices, transfer functions, crop
// and layout.
TEST_F(ExternalTextureTest, SinglePlaneParameters) {
    WGPUExternalTextureDescriptor descriptor = Descriptor();
    descriptor.yuvToRgbConversionMatrix = kYuv;  // ignored with one plane
    descriptor.doYuvToRgbConversionOnly = true;
    // On the 4x4 plane this gives scales of 2/4 = 0.5 and offsets of 1/4 = 0.25 and 2/4 = 0.5, the
    // numbers in the crop below.
    descriptor.visibleOrigin = {1, 2};
    descriptor.visibleSize = {2, 2};
    WGPUExternalTexture external = wgpuDeviceCreateExternalTexture(null.device, &descriptor);
    ASSERT_EQ(null.TakeError(), "");
    const auto* base = reinterpret_cast<const ExternalTextureBase*>(external);
    EXPECT_EQ(base->GetState(), ExternalTextureBase::State::Active);
    EXPECT_EQ(base->GetVisibleOrigin().x, 1u);
    EXPECT_EQ(base->GetVisibleOrigin().y, 2u);
    EXPECT_EQ(base->GetVisibleSize().width, 2u);
    EXPECT_EQ(base->GetTextureViews()[0].Get(),
              reinterpret_cast<TextureViewBase*>(descriptor.plane0));
    // Plane 1 is the device's 1x1 placeholder; the third slot is empty.
    ASSERT_NE(base->GetTextureViews()[1], nullptr);
    EXPECT_EQ(base->GetTextureViews()[1]->GetTexture()->GetWidth(), 1u);
    EXPECT_EQ(base->GetTextureViews()[2], nullptr);

    // The buffer: sized to the shader's structure (208 bytes, the 200-byte record rounded to its
    // 16-byte alignment), usage CopyDst | Uniform, and its label.
    const BufferBase* buffer = base->GetParamsBuffer();
    EXPECT_EQ(buffer->GetSize(), kExternalTextureParamsBufferSize);
    // CopyDst is 8 and Uniform is 64, together 72. The mask leaves out any higher usage bits.
    EXPECT_EQ(buffer->GetUsage() & 0xFFFFu, 72u);
    EXPECT_EQ(buffer->GetLabel(), "Vorn_External_Texture_Params_Buffer");

    const ExternalTextureParams params = ParamsOf(external);
    EXPECT_EQ(params.numPlanes, 1u);
    EXPECT_EQ(params.doYuvToRgbConversionOnly, 1u);
    // The matrix was supplied, yet it stays zero, because it is copied only when there is a second
    // plane.
    for (float value : params.yuvToRgbConversionMatrix) {
        EXPECT_EQ(value, 0.0f);
    }
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(params.gammaDecodeParams[i], kSource[i]);
        EXPECT_EQ(params.gammaEncodeParams[i], kDestination[i]);
    }
    // The eighth float is padding: the copy stops after seven and the zeroed record supplies the
    // rest.
    EXPECT_EQ(params.gammaDecodeParams[7], 0.0f);
    // The identity with each column of three padded to four, so its ones move from indices 0, 4
    // and 8 to 0, 5 and 10.
    const float gamut[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(params.gamutConversionMatrix[i], gamut[i]) << i;
    }
    // A plain crop: u' = 0.5 u + 0.25, v' = 0.5 v + 0.5.
    const float crop[6] = {0.5f, 0, 0, 0.5f, 0.25f, 0.5f};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(params.coordTransformationMatrix[i], crop[i]) << i;
    }
    // The record's offsets are those of the WGSL structure.
    EXPECT_EQ(offsetof(ExternalTextureParams, yuvToRgbConversionMatrix), 16u);
    // Four 4-byte integers take 16 bytes and the twelve-float matrix 48, hence 64. Two transfer
    // functions of 32 bytes lead to 96 and 128, the gamut matrix of 48 to 176, and six floats end
    // the record at 200.
    EXPECT_EQ(offsetof(ExternalTextureParams, gammaDecodeParams), 64u);
    EXPECT_EQ(offsetof(ExternalTextureParams, gammaEncodeParams), 96u);
    EXPECT_EQ(offsetof(ExternalTextureParams, gamutConversionMatrix), 128u);
    EXPECT_EQ(offsetof(ExternalTextureParams, coordTransformationMatrix), 176u);
    wgpuExternalTextureRelease(external);
}

// With two planes the second view is the caller's own, not the placeholder, and the YUV matrix
// reaches the record.
TEST_F(ExternalTextureTest, TwoPlaneParameters) {
    WGPUExternalTextureDescriptor descriptor = Descriptor();
    descriptor.plane0 = View(WGPUTextureFormat_R8Unorm);
    // Plane 1 is smaller than the 4x4 visible size, which is accepted because the rectangle is
    // measured against plane 0.
    descriptor.plane1 = View(WGPUTextureFormat_RG8Unorm, 2, 2);
    descriptor.yuvToRgbConversionMatrix = kYuv;
    WGPUExternalTexture external = wgpuDeviceCreateExternalTexture(null.device, &descriptor);
    ASSERT_EQ(null.TakeError(), "");
    const auto* base = reinterpret_cast<const ExternalTextureBase*>(external);
    EXPECT_EQ(base->GetTextureViews()[1].Get(),
              reinterpret_cast<TextureViewBase*>(descriptor.plane1));
    const ExternalTextureParams params = ParamsOf(external);
    EXPECT_EQ(params.numPlanes, 2u);
    EXPECT_EQ(params.doYuvToRgbConversionOnly, 0u);
    // The twelve values are copied in the caller's order; unlike the gamut matrix, this one needs
    // no padding.
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(params.yuvToRgbConversionMatrix[i], kYuv[i]);
    }
    wgpuExternalTextureRelease(external);
}

TEST(ExternalTextureCoordinates, FlipAndRotation) {
    // Plane 0 of 8x4, visible rectangle of origin (2, 1) and size (4, 2).
    WGPUExternalTextureDescriptor descriptor = {};
    descriptor.visibleOrigin = {2, 1};
    descriptor.visibleSize = {4, 2};
    // From the 8x4 plane: 4/8 and 2/4 for the scales, 2/8 and 1/4 for the offsets. The scales are
    // equal, so this case tells apart positions and signs but not xs from ys.
    const float xs = 0.5f, ys = 0.5f, xo = 0.25f, yo = 0.25f;
    struct Case {
        WGPUExternalTextureRotation rotation;
        bool flip;
        std::array<float, 6> expected;
    };
    const std::vector<Case> cases = {
        {WGPUExternalTextureRotation_Rotate0Degrees, false, {xs, 0, 0, ys, xo, yo}},
        // Flip alone: v' = ys (1 - v) + yo.
        {WGPUExternalTextureRotation_Rotate0Degrees, true, {xs, 0, 0, -ys, xo, ys + yo}},
        {WGPUExternalTextureRotation_Rotate90Degrees, false, {0, ys, -xs, 0, xs + xo, yo}},
        {WGPUExternalTextureRotation_Rotate90Degrees, true, {0, ys, xs, 0, xo, yo}},
        {WGPUExternalTextureRotation_Rotate180Degrees, false, {-xs, 0, 0, -ys, xs + xo, ys + yo}},
        {WGPUExternalTextureRotation_Rotate180Degrees, true, {-xs, 0, 0, ys, xs + xo, yo}},
        {WGPUExternalTextureRotation_Rotate270Degrees, false, {0, -ys, xs, 0, xo, ys + yo}},
        {WGPUExternalTextureRotation_Rotate270Degrees, true, {0, -ys, -xs, 0, xs + xo, ys + yo}},
        // Values outside the enum rotate by nothing.
        {static_cast<WGPUExternalTextureRotation>(9), false, {xs, 0, 0, ys, xo, yo}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rotation << " " << c.flip);
        descriptor.rotation = c.rotation;
        descriptor.flipY = c.flip;
        const std::array<float, 6> transform =
            ComputeExternalTextureCoordinateTransform(descriptor, 8, 4);
        for (int i = 0; i < 6; ++i) {
            // Exact comparison is sound here, because halves, quarters and their sums are
            // represented exactly in binary floating point.
            EXPECT_EQ(transform[i], c.expected[i]) << i;
        }
    }
}

// Walks one object through its states and checks after each call both the state and the error, if
// there is one.
TEST_F(ExternalTextureTest, ExpireRefreshDestroy) {
    WGPUExternalTextureDescriptor descriptor = Descriptor();
    WGPUExternalTexture external = wgpuDeviceCreateExternalTexture(null.device, &descriptor);
    ASSERT_EQ(null.TakeError(), "");
    const auto* base = reinterpret_cast<const ExternalTextureBase*>(external);
    wgpuExternalTextureExpire(external);
    EXPECT_EQ(base->GetState(), ExternalTextureBase::State::Expired);
    EXPECT_EQ(null.TakeError(), "");
    // Expired twice: the second is not active.
    wgpuExternalTextureExpire(external);
    std::vector<std::string> errors = null.TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              "[ExternalTexture] is not active.\n"
              " - While calling [ExternalTexture].Expire()\n");
    // Refresh undoes Expire, and the failed second Expire in between has not damaged the state.
    wgpuExternalTextureRefresh(external);
    EXPECT_EQ(null.TakeError(), "");
    EXPECT_EQ(base->GetState(), ExternalTextureBase::State::Active);
    // Refreshing an active one is allowed.
    wgpuExternalTextureRefresh(external);
    EXPECT_EQ(null.TakeError(), "");

    wgpuExternalTextureDestroy(external);
    // The object can still be inspected after Destroy, since the test holds its reference until
    // the release at the end.
    EXPECT_EQ(base->GetState(), ExternalTextureBase::State::Destroyed);
    wgpuExternalTextureRefresh(external);
    errors = null.TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              "[ExternalTexture] is destroyed.\n"
              " - While calling [ExternalTexture].Refresh()\n");
    // Expire names no special reason for a destroyed texture: it accepts the Active state alone,
    // so the message is the one an expired texture gets.
    wgpuExternalTextureExpire(external);
    EXPECT_EQ(null.TakeError(), "[ExternalTexture] is not active.");
    wgpuExternalTextureRelease(external);
}

// Calls the check directly instead of submitting commands, which separates the two causes of
// failure: the state of the external texture and that of a plane's texture.
TEST_F(ExternalTextureTest, SubmitCheck) {
    WGPUExternalTextureDescriptor descriptor = Descriptor();
    descriptor.label = "frame";
    WGPUExternalTexture external = wgpuDeviceCreateExternalTexture(null.device, &descriptor);
    ASSERT_EQ(null.TakeError(), "");
    const auto* base = reinterpret_cast<const ExternalTextureBase*>(external);
    // Returns the full message with its contexts, or an empty string on success. Taking the error
    // out of the result also consumes it, so nothing is reported to the device.
    auto check = [base]() {
        MaybeError result = base->ValidateCanUseInSubmitNow();
        if (!result.IsError()) {
            return std::string();
        }
        return result.TakeError()->GetFormattedMessage();
    };
    EXPECT_EQ(check(), "");
    wgpuExternalTextureExpire(external);
    // Cuts at the first newline, so the comparison covers the message and not the lines that may
    // follow it.
    EXPECT_EQ(check().substr(0, check().find('\n')),
              "External texture [ExternalTexture \"frame\"] used in a submit is not active.");
    wgpuExternalTextureRefresh(external);
    EXPECT_EQ(check(), "");
    // A destroyed plane fails with the plane's context.
    TextureBase* plane = reinterpret_cast<TextureViewBase*>(descriptor.plane0)->GetTexture();
    // Destroys the texture behind the view while the external texture stays Active, so the failure
    // has to come from the loop over the planes.
    wgpuTextureDestroy(reinterpret_cast<WGPUTexture>(plane));
    const std::string message = check();
    // The plane index in the context tells which of the planes failed.
    EXPECT_NE(message.find(" - While Validate plane 0 of [ExternalTexture \"frame\"] can be used "
                           "in a submit.\n"),
              std::string::npos)
        << message;
    EXPECT_EQ(message.substr(0, message.find('\n')),
              "Destroyed texture [Texture] used in a submit.");
    wgpuExternalTextureRelease(external);
}

// An error object asked for explicitly has the same state as one left by a failed creation, but
// reports no error to the device.
TEST_F(ExternalTextureTest, CreateErrorExternalTexture) {
    WGPUExternalTexture external = wgpuDeviceCreateErrorExternalTexture(null.device);
    ASSERT_NE(external, nullptr);
    const auto* base = reinterpret_cast<const ExternalTextureBase*>(external);
    EXPECT_TRUE(base->IsError());
    EXPECT_EQ(base->GetState(), ExternalTextureBase::State::Destroyed);
    // Initialize does not run for an error object, so there is no buffer, and code that reads the
    // parameters must rule out errors first.
    EXPECT_EQ(base->GetParamsBuffer(), nullptr);
    EXPECT_EQ(null.TakeError(), "");
    wgpuExternalTextureRelease(external);
}

}  // namespace
}  // namespace vorn::native
