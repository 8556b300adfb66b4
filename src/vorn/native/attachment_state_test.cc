// Tests of attachment states: the three blueprints (render pipeline, render bundle, render
// pass), their sharing through the device's cache and their text.

#include <string>
#include <vector>

#include "absl/strings/str_format.h"
#include "gtest/gtest.h"
#include "vorn/native/attachment_state.h"
#include "vorn/native/device.h"
#include "vorn/native/formatters.h"
#include "vorn/native/test_utils.h"

namespace vorn::native {
namespace {

using testing_utils::DeviceWithFeatures;
using testing_utils::NullDevice;

// Builds states through the device's cache and compares them by address, since equal content must
// yield the same object. View makes a texture and its view, Color wraps a view as a colour
// attachment, and Pass and Pipeline turn short argument lists into full descriptors and ask the
// device for the state. The tests then check the fields, the sharing between the kinds of
// descriptor and the printed text. The device is created with the pixel local storage and
// single-sampled rendering features, which the tests of those two need.
class AttachmentStateTest : public ::testing::Test {
  protected:
    static const WGPUDeviceDescriptor* Features() {
        // Static, so that the returned pointer stays valid after the call; the device is created
        // from it in the constructor's initialiser list.
        static const std::vector<WGPUFeatureName> kFeatures = {
            WGPUFeatureName_PixelLocalStorageCoherent, WGPUFeatureName_MSAARenderToSingleSampled};
        static const WGPUDeviceDescriptor kDescriptor = DeviceWithFeatures(kFeatures);
        return &kDescriptor;
    }
    AttachmentStateTest() : null(Features(), testing_utils::UnsafeInstanceDescriptor()) {}
    ~AttachmentStateTest() override {
        // The destructor body runs before the members are destroyed, so the views and textures are
        // released while the device still exists.
        for (WGPUTextureView view : views_) {
            wgpuTextureViewRelease(view);
        }
        for (WGPUTexture texture : textures_) {
            wgpuTextureRelease(texture);
        }
    }

    DeviceBase* device() { return reinterpret_cast<DeviceBase*>(null.device); }

    // The fixture holds both handles until teardown, so a test uses the returned view without
    // releasing it. The error check comes right after the texture is created, so a format, sample
    // count and usage that do not go together fail here and not later in a comparison.
    WGPUTextureView View(WGPUTextureFormat format,
                         uint32_t samples = 1,
                         WGPUTextureUsageFlags usage = WGPUTextureUsage_RenderAttachment) {
        WGPUTextureDescriptor descriptor = {};
        descriptor.usage = usage;
        descriptor.dimension = WGPUTextureDimension_2D;
        descriptor.size = {4, 4, 1};
        descriptor.format = format;
        descriptor.mipLevelCount = 1;
        descriptor.sampleCount = samples;
        WGPUTexture texture = wgpuDeviceCreateTexture(null.device, &descriptor);
        EXPECT_EQ(null.TakeError(), "");
        textures_.push_back(texture);
        WGPUTextureView view = wgpuTextureCreateView(texture, nullptr);
        views_.push_back(view);
        return view;
    }

    static WGPURenderPassColorAttachment Color(WGPUTextureView view) {
        WGPURenderPassColorAttachment attachment = {};
        attachment.view = view;
        attachment.loadOp = WGPULoadOp_Clear;
        attachment.storeOp = WGPUStoreOp_Store;
        return attachment;
    }

    // The state takes formats and counts out of the descriptor and keeps no pointer to it, so the
    // local structs and the caller's temporary vector need to live only until the call returns.
    Ref<AttachmentState> Pass(const std::vector<WGPURenderPassColorAttachment>& colors,
                              WGPUTextureView depth_stencil = nullptr,
                              const WGPUChainedStruct* chain = nullptr) {
        WGPURenderPassDepthStencilAttachment depth = {};
        depth.view = depth_stencil;
        WGPURenderPassDescriptor descriptor = {};
        descriptor.nextInChain = chain;
        descriptor.colorAttachmentCount = colors.size();
        descriptor.colorAttachments = colors.data();
        // A null pointer, rather than a struct with a null view, says that the pass has no
        // depth-stencil attachment.
        descriptor.depthStencilAttachment = depth_stencil != nullptr ? &depth : nullptr;
        return device()->GetOrCreateAttachmentState(&descriptor);
    }

    // Passes a null layout, so these pipelines never have pixel local storage. A depth_stencil of
    // Undefined leaves the whole depth-stencil state out.
    Ref<AttachmentState> Pipeline(const std::vector<WGPUTextureFormat>& formats,
                                  uint32_t samples,
                                  WGPUTextureFormat depth_stencil = WGPUTextureFormat_Undefined,
                                  const WGPUChainedStruct* multisample_chain = nullptr) {
        std::vector<WGPUColorTargetState> targets(formats.size());
        for (size_t i = 0; i < formats.size(); ++i) {
            targets[i].format = formats[i];
        }
        WGPUFragmentState fragment = {};
        fragment.targetCount = targets.size();
        fragment.targets = targets.data();
        WGPUDepthStencilState depth = {};
        depth.format = depth_stencil;
        WGPURenderPipelineDescriptor descriptor = {};
        descriptor.multisample.count = samples;
        descriptor.multisample.nextInChain = multisample_chain;
        descriptor.fragment = &fragment;
        descriptor.depthStencil = depth_stencil != WGPUTextureFormat_Undefined ? &depth : nullptr;
        return device()->GetOrCreateAttachmentState(&descriptor, nullptr);
    }

    NullDevice null;

  private:
    std::vector<WGPUTexture> textures_;
    std::vector<WGPUTextureView> views_;
};

// An undefined pipeline target and a null pass view both leave slot 0 empty while slot 1 keeps its
// index. The mask is therefore 0b10, and both descriptors lead to one object.
TEST_F(AttachmentStateTest, UndefinedTargetsAndAbsentAttachmentsLeaveTheirSlotOut) {
    Ref<AttachmentState> pipeline =
        Pipeline({WGPUTextureFormat_Undefined, WGPUTextureFormat_RGBA8Unorm}, 1);
    Ref<AttachmentState> pass = Pass({Color(nullptr), Color(View(WGPUTextureFormat_RGBA8Unorm))});
    EXPECT_EQ(pipeline.Get(), pass.Get());
    EXPECT_EQ(pipeline->GetColorAttachmentsMask().to_ulong(), 0b10u);
    EXPECT_EQ(pipeline->GetColorAttachmentFormat(1), WGPUTextureFormat_RGBA8Unorm);
    EXPECT_FALSE(pipeline->HasDepthStencilAttachment());
    EXPECT_EQ(pipeline->GetSampleCount(), 1u);

    // A bundle of the same content shares it too.
    const WGPUTextureFormat formats[] = {WGPUTextureFormat_Undefined, WGPUTextureFormat_RGBA8Unorm};
    // The zeroed depthStencilFormat is Undefined, which equals a pipeline with no depth-stencil
    // state.
    WGPURenderBundleEncoderDescriptor bundle = {};
    bundle.colorFormatCount = 2;
    bundle.colorFormats = formats;
    bundle.sampleCount = 1;
    EXPECT_EQ(device()->GetOrCreateAttachmentState(&bundle).Get(), pipeline.Get());

    // The text still lists the empty slot 0, so that the position of the second format can be read
    // from it.
    EXPECT_EQ(absl::StrFormat("%s", pipeline.Get()),
              "{ colorFormats: [TextureFormat::Undefined, TextureFormat::RGBA8Unorm], "
              "sampleCount: 1, msaaRenderToSingleSampled: 0 }");
}

// A pass descriptor has no sample count field of its own, so the count has to come from the
// attached textures: colour first, then depth-stencil.
TEST_F(AttachmentStateTest, SampleCountsOfPasses) {
    // From the first colour attachment.
    EXPECT_EQ(Pass({Color(View(WGPUTextureFormat_RGBA8Unorm, 4))})->GetSampleCount(), 4u);
    // From the depth-stencil attachment when it is the only one.
    Ref<AttachmentState> depth = Pass({}, View(WGPUTextureFormat_Depth24Plus, 4));
    EXPECT_EQ(depth->GetSampleCount(), 4u);
    EXPECT_EQ(depth->GetDepthStencilFormat(), WGPUTextureFormat_Depth24Plus);
    EXPECT_EQ(absl::StrFormat("%s", depth.Get()),
              "{ colorFormats: [], depthStencilFormat: TextureFormat::Depth24Plus, sampleCount: "
              "4, msaaRenderToSingleSampled: 0 }");
    // None at all: 0.
    EXPECT_EQ(Pass({})->GetSampleCount(), 0u);
}

TEST_F(AttachmentStateTest, PixelLocalStorageOfPasses) {
    WGPUTextureView storage =
        View(WGPUTextureFormat_R32Float, 1, WGPUTextureUsage_StorageAttachment);
    WGPURenderPassStorageAttachment attachment = {};
    attachment.offset = 4;
    attachment.storage = storage;
    WGPURenderPassPixelLocalStorage pls = {};
    // The chain is searched by this type, so without it the struct would not be found and the
    // state would have no pixel local storage.
    pls.chain.sType = WGPUSType_RenderPassPixelLocalStorage;
    // 8 bytes make 8 / 4 = 2 slots, and the attachment at offset 4 fills slot 4 / 4 = 1, leaving
    // slot 0 Undefined.
    pls.totalPixelLocalStorageSize = 8;
    pls.storageAttachmentCount = 1;
    pls.storageAttachments = &attachment;
    Ref<AttachmentState> state = Pass({}, nullptr, &pls.chain);
    EXPECT_TRUE(state->HasPixelLocalStorage());
    ASSERT_EQ(state->GetStorageAttachmentSlots().size(), 2u);
    EXPECT_EQ(state->GetStorageAttachmentSlots()[0], WGPUTextureFormat_Undefined);
    EXPECT_EQ(state->GetStorageAttachmentSlots()[1], WGPUTextureFormat_R32Float);
    // The sample count comes from the storage attachment's texture.
    EXPECT_EQ(state->GetSampleCount(), 1u);
    // The text gives sizes and offsets in bytes again: two slots print as 8, slot 1 as offset 4,
    // and the Undefined slot is left out.
    EXPECT_EQ(absl::StrFormat("%s", state.Get()),
              "{ colorFormats: [], sampleCount: 1, msaaRenderToSingleSampled: 0, "
              "totalPixelLocalStorageSize: 8, storageAttachments: [ {format: "
              "TextureFormat::R32Float, offset: 4}, ] }");
    // Without pixel local storage the state is another one.
    EXPECT_NE(Pass({})->GetContentHash(), state->GetContentHash());
}

TEST_F(AttachmentStateTest, RenderToSingleSampled) {
    WGPUVornRenderPassColorAttachmentRenderToSingleSampled one = {};
    one.chain.sType = WGPUSType_VornRenderPassColorAttachmentRenderToSingleSampled;
    one.implicitSampleCount = 1;
    WGPURenderPassColorAttachment color = Color(View(WGPUTextureFormat_RGBA8Unorm));
    color.nextInChain = &one.chain;
    // An implicit count of 1 sets nothing: the count is the texture's.
    Ref<AttachmentState> plain = Pass({color});
    EXPECT_FALSE(plain->IsMSAARenderToSingleSampledEnabled());
    EXPECT_EQ(plain->GetSampleCount(), 1u);
    // The attachment still points to this struct, so changing it in place is enough for the next
    // pass. The state in plain copied its values and is not affected.
    one.implicitSampleCount = 4;
    Ref<AttachmentState> implicit = Pass({color});
    EXPECT_TRUE(implicit->IsMSAARenderToSingleSampledEnabled());
    EXPECT_EQ(implicit->GetSampleCount(), 4u);

    // Pipelines equal but for the flag have different states; the pass matches the flagged one.
    WGPUVornMultisampleStateRenderToSingleSampled enabled = {};
    enabled.chain.sType = WGPUSType_VornMultisampleStateRenderToSingleSampled;
    enabled.enabled = true;
    Ref<AttachmentState> flagged =
        Pipeline({WGPUTextureFormat_RGBA8Unorm}, 4, WGPUTextureFormat_Undefined, &enabled.chain);
    Ref<AttachmentState> unflagged = Pipeline({WGPUTextureFormat_RGBA8Unorm}, 4);
    // Both pipelines have the same format and a count of 4, so the flag alone separates them.
    EXPECT_NE(flagged.Get(), unflagged.Get());
    // The pass reaches the same content from a texture of 1 sample, by way of its implicit count
    // of 4.
    EXPECT_EQ(flagged.Get(), implicit.Get());
    EXPECT_EQ(absl::StrFormat("%s", flagged.Get()),
              "{ colorFormats: [TextureFormat::RGBA8Unorm], sampleCount: 4, "
              "msaaRenderToSingleSampled: 1 }");
}

TEST_F(AttachmentStateTest, EachFieldMakesAnotherState) {
    // Held to the end of the test so that the address comparisons are against a living object.
    // Were it released, a new state could be given the same address and look equal by chance.
    Ref<AttachmentState> base = Pipeline({WGPUTextureFormat_RGBA8Unorm}, 1);
    // Asking again with equal content finds the living state instead of making a second one.
    EXPECT_EQ(Pipeline({WGPUTextureFormat_RGBA8Unorm}, 1).Get(), base.Get());
    EXPECT_NE(Pipeline({WGPUTextureFormat_BGRA8Unorm}, 1).Get(), base.Get());
    EXPECT_NE(Pipeline({WGPUTextureFormat_RGBA8Unorm}, 4).Get(), base.Get());
    EXPECT_NE(Pipeline({WGPUTextureFormat_RGBA8Unorm}, 1, WGPUTextureFormat_Depth32Float).Get(),
              base.Get());
    // The format is the same but sits in slot 1, so the masks are 0b10 and 0b01.
    EXPECT_NE(Pipeline({WGPUTextureFormat_Undefined, WGPUTextureFormat_RGBA8Unorm}, 1).Get(),
              base.Get());
    // The cache holds no reference: a state lives while its users do.
    EXPECT_EQ(base->GetRefCount(), 1u);
}

// Uses a plain device instead of the fixture's, so the single-sampled feature is not requested.
// The expected text then has no msaaRenderToSingleSampled entry at all, where the fixture's device
// prints it even when it is 0.
TEST(AttachmentStateText, TheFlagShowsOnlyWithItsFeature) {
    NullDevice null;
    const WGPUTextureFormat formats[] = {WGPUTextureFormat_RGBA8Unorm};
    WGPURenderBundleEncoderDescriptor bundle = {};
    bundle.colorFormatCount = 1;
    bundle.colorFormats = formats;
    bundle.depthStencilFormat = WGPUTextureFormat_Depth16Unorm;
    bundle.sampleCount = 4;
    // Declared after the device, so its reference is dropped before the device goes.
    Ref<AttachmentState> state =
        reinterpret_cast<DeviceBase*>(null.device)->GetOrCreateAttachmentState(&bundle);
    EXPECT_EQ(absl::StrFormat("%s", state.Get()),
              "{ colorFormats: [TextureFormat::RGBA8Unorm], depthStencilFormat: "
              "TextureFormat::Depth16Unorm, sampleCount: 4 }");
}

}  // namespace
}  // namespace vorn::native
