// Tests of the render pass record and the offscreen pass.
#include "vorn/utils/render_pass_descriptor_with_defaults.h"

#include <gtest/gtest.h>

#include <vector>

#include "vorn/native/test_utils.h"
#include "vorn/utils/offscreen_render_pass.h"

namespace vorn::utils {
namespace {

using native::testing_utils::NullDevice;

// The views' references pass through counting procedures, so a test sees what a record holds.
class RenderPassDescriptorWithDefaultsTest : public testing::Test {
  protected:
    // null_ and device_ are built before this body, so their setup is not counted. The table
    // starts as the native one, and only the two view procedures are replaced.
    RenderPassDescriptorWithDefaultsTest() {
        CProcedureTable counting = native::GetNativeProcTable();
        // Counts, then forwards, so the native reference count stays right and views are still
        // destroyed when their last reference goes.
        counting.textureViewReference = [](WGPUTextureView view) {
            ++sReferences;
            native::GetNativeProcTable().textureViewReference(view);
        };
        counting.textureViewRelease = [](WGPUTextureView view) {
            ++sReleases;
            native::GetNativeProcTable().textureViewRelease(view);
        };
        SetCProcedureTable(&counting);
        // The counters are static and keep their values from test to test, so each test sets them
        // back to zero.
        sReferences = 0;
        sReleases = 0;
    }
    // Runs before the members are destroyed, so releases made while they go down reach the native
    // table directly.
    ~RenderPassDescriptorWithDefaultsTest() override {
        SetCProcedureTable(&native::GetNativeProcTable());
    }

    wgpu::TextureView MakeView(wgpu::TextureFormat format) {
        wgpu::TextureDescriptor descriptor;
        descriptor.size = {4, 4, 1};
        descriptor.format = format;
        descriptor.usage = wgpu::TextureUsage::RenderAttachment;
        // The texture handle is a temporary that is released at the end of this statement; the
        // caller keeps only the view. The view comes back with the reference it was created with,
        // which does not pass through the counting procedure.
        return device_.CreateTexture(&descriptor).CreateView();
    }

    // References the views hold beyond the one each was made with.
    static int HeldReferences() { return sReferences - sReleases; }

    // Static so that the procedures, lambdas without captures, can reach them.
    static inline int sReferences = 0;
    static inline int sReleases = 0;
    NullDevice null_;
    wgpu::Device device_{null_.device};
};

// Checks everything in a slot except its view, so that it can be applied to filled and unfilled
// slots alike.
void ExpectClearedAndStored(const wgpu::RenderPassColorAttachment& attachment) {
    EXPECT_EQ(attachment.nextInChain, nullptr);
    EXPECT_EQ(attachment.depthSlice, 0u);
    EXPECT_FALSE(attachment.resolveTarget);
    EXPECT_EQ(attachment.loadOp, wgpu::LoadOp::Clear);
    EXPECT_EQ(attachment.storeOp, wgpu::StoreOp::Store);
    EXPECT_EQ(attachment.clearValue.r, 0.0);
    EXPECT_EQ(attachment.clearValue.g, 0.0);
    EXPECT_EQ(attachment.clearValue.b, 0.0);
    EXPECT_EQ(attachment.clearValue.a, 0.0);
}

TEST_F(RenderPassDescriptorWithDefaultsTest, OneColourViewAndNoDepthStencil) {
    wgpu::TextureView view = MakeView(wgpu::TextureFormat::RGBA8Unorm);
    // Building the vector takes and drops references of its own, but these cancel out by the end
    // of the statement.
    RenderPassDescriptorWithDefaults record({view});
    // Read through the base type, which is how BeginRenderPass sees the record. Fields that the
    // constructor does not set must still have the descriptor's own defaults.
    const wgpu::RenderPassDescriptor& descriptor = record;
    EXPECT_EQ(descriptor.nextInChain, nullptr);
    EXPECT_EQ(descriptor.label, nullptr);
    EXPECT_FALSE(descriptor.occlusionQuerySet);
    EXPECT_EQ(descriptor.timestampWrites, nullptr);
    ASSERT_EQ(descriptor.colorAttachmentCount, 1u);
    EXPECT_EQ(descriptor.colorAttachments, record.colorAttachmentStates.data());
    EXPECT_EQ(descriptor.colorAttachments[0].view, view);
    EXPECT_EQ(descriptor.depthStencilAttachment, nullptr);
    // Covers all eight slots, including the seven that were given no view.
    for (const wgpu::RenderPassColorAttachment& attachment : record.colorAttachmentStates) {
        ExpectClearedAndStored(attachment);
    }
    EXPECT_FALSE(record.colorAttachmentStates[1].view);
    // The one counted reference is the record's copy; the test's own view is the uncounted
    // reference from creation.
    EXPECT_EQ(HeldReferences(), 1);
}

TEST_F(RenderPassDescriptorWithDefaultsTest, ADepthStencilViewIsClearedToOneAndZero) {
    wgpu::TextureView color = MakeView(wgpu::TextureFormat::RGBA8Unorm);
    wgpu::TextureView depth = MakeView(wgpu::TextureFormat::Depth24PlusStencil8);
    // Two colour slots share one view, which is enough because the record is only inspected here
    // and never begins a pass.
    RenderPassDescriptorWithDefaults record({color, color}, depth);
    EXPECT_EQ(record.colorAttachmentCount, 2u);
    ASSERT_EQ(record.depthStencilAttachment, &record.depthStencilAttachmentState);
    const wgpu::RenderPassDepthStencilAttachment& attachment = *record.depthStencilAttachment;
    EXPECT_EQ(attachment.view, depth);
    EXPECT_EQ(attachment.depthLoadOp, wgpu::LoadOp::Clear);
    EXPECT_EQ(attachment.depthStoreOp, wgpu::StoreOp::Store);
    EXPECT_EQ(attachment.depthClearValue, 1.0f);
    EXPECT_FALSE(attachment.depthReadOnly);
    EXPECT_EQ(attachment.stencilLoadOp, wgpu::LoadOp::Clear);
    EXPECT_EQ(attachment.stencilStoreOp, wgpu::StoreOp::Store);
    EXPECT_EQ(attachment.stencilClearValue, 0u);
    EXPECT_FALSE(attachment.stencilReadOnly);
    // Each slot holds its own reference even to the same view: two for color and one for depth.
    EXPECT_EQ(HeldReferences(), 3);
}

// Follows the count of held references through copying, changing and assigning, since a copy has
// to share the views but not the attachment structs.
TEST_F(RenderPassDescriptorWithDefaultsTest, ACopyPointsAtItsOwnAttachments) {
    wgpu::TextureView color = MakeView(wgpu::TextureFormat::RGBA8Unorm);
    wgpu::TextureView depth = MakeView(wgpu::TextureFormat::Depth24PlusStencil8);
    RenderPassDescriptorWithDefaults source({color}, depth);
    {
        RenderPassDescriptorWithDefaults copy(source);
        EXPECT_EQ(copy.colorAttachments, copy.colorAttachmentStates.data());
        EXPECT_EQ(copy.depthStencilAttachment, &copy.depthStencilAttachmentState);
        EXPECT_EQ(copy.colorAttachmentCount, 1u);
        EXPECT_EQ(copy.colorAttachments[0].view, color);
        // The source holds two references, colour and depth, and the copy holds two more.
        EXPECT_EQ(HeldReferences(), 4);

        // Writes through the copy's slots. If its pointers still led to the source's array, or the
        // slots were shared, the source would change as well.
        copy.colorAttachmentStates[0].clearValue = {1.0, 0.5, 0.25, 1.0};
        // Dropping this view takes the count from 4 to 3; the end of the scope releases the copy's
        // depth view and brings it to 2.
        copy.colorAttachmentStates[0].view = nullptr;
        EXPECT_EQ(source.colorAttachments[0].clearValue.r, 0.0);
        EXPECT_EQ(source.colorAttachments[0].view, color);
    }
    // The copy let go of what it held.
    EXPECT_EQ(HeldReferences(), 2);

    // Assignment from a record without depth-stencil leaves none; self-assignment changes
    // nothing.
    RenderPassDescriptorWithDefaults assigned({color}, depth);
    // Before this line assigned holds colour and depth. The new value has no depth view, so
    // copying the state also releases the old one, which the final count of 3 relies on.
    assigned = RenderPassDescriptorWithDefaults({color});
    EXPECT_EQ(assigned.depthStencilAttachment, nullptr);
    EXPECT_EQ(assigned.colorAttachments, assigned.colorAttachmentStates.data());
    RenderPassDescriptorWithDefaults& alias = assigned;
    // The alias names the same object, so this takes the early return in operator= and leaves
    // pointers, views and counts as they were.
    assigned = alias;
    EXPECT_EQ(assigned.colorAttachments[0].view, color);
    // Two references belong to source and one, for colour, to assigned.
    EXPECT_EQ(HeldReferences(), 3);
}

TEST_F(RenderPassDescriptorWithDefaultsTest, MoreColourViewsThanItHoldsAreRefused) {
    wgpu::TextureView color = MakeView(wgpu::TextureFormat::RGBA8Unorm);
    wgpu::TextureView depth = MakeView(wgpu::TextureFormat::Depth24PlusStencil8);
    std::vector<wgpu::TextureView> nine(kMaxColorAttachments + 1, color);
    // The vector already holds nine references, so the check below compares with this starting
    // value and not with zero.
    int heldBefore = HeldReferences();
    // Capturing must begin before the record is built, as the message is logged in the
    // constructor; GetCapturedStderr then ends the capture.
    testing::internal::CaptureStderr();
    RenderPassDescriptorWithDefaults record(nine, depth);
    // The whole line is compared, so the 8 and 9 in it are tied to kMaxColorAttachments and a new
    // limit needs a new text here.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error: A render pass record holds at most 8 colour attachments; 9 were given.\n");
    EXPECT_EQ(record.colorAttachmentCount, 0u);
    // A depth view was passed as well, but a refused list drops it along with the colours.
    EXPECT_EQ(record.depthStencilAttachment, nullptr);
    EXPECT_EQ(HeldReferences(), heldBefore);

    // The pass it describes has no attachment, which the device refuses.
    wgpu::CommandEncoder encoder = device_.CreateCommandEncoder();
    wgpu::RenderPassEncoder pass = encoder.BeginRenderPass(&record);
    pass.End();
    // WebGPU holds encoder validation errors back until the encoder is finished, so Finish is
    // needed before an error can be expected.
    wgpu::CommandBuffer commands = encoder.Finish();
    // Flushed first so that the error has reached the recorder when it is read.
    null_.Flush();
    EXPECT_FALSE(null_.recorder.uncaptured.empty());

    // Eight fit.
    std::vector<wgpu::TextureView> eight(kMaxColorAttachments, color);
    // The constructor refuses only sizes greater than the limit, so a list of exactly eight is the
    // largest that passes.
    RenderPassDescriptorWithDefaults full(eight);
    EXPECT_EQ(full.colorAttachmentCount, kMaxColorAttachments);
}

TEST_F(RenderPassDescriptorWithDefaultsTest, OperationsOfMissingAspectsBecomeUndefined) {
    // The flags say which pairs of operations must keep Clear and Store. For RGBA8Unorm both are
    // true although it has neither aspect, because a format that the method does not list is left
    // alone.
    struct Case {
        wgpu::TextureFormat format;
        bool hasDepth;
        bool hasStencil;
    };
    const Case cases[] = {
        {wgpu::TextureFormat::Stencil8, false, true},
        {wgpu::TextureFormat::Depth16Unorm, true, false},
        {wgpu::TextureFormat::Depth24Plus, true, false},
        {wgpu::TextureFormat::Depth32Float, true, false},
        {wgpu::TextureFormat::Depth24PlusStencil8, true, true},
        {wgpu::TextureFormat::Depth32FloatStencil8, true, true},
        {wgpu::TextureFormat::RGBA8Unorm, true, true},
    };
    for (const Case& test : cases) {
        // Adds the format's number to a failure message, which would otherwise not tell which case
        // of the loop failed.
        SCOPED_TRACE(static_cast<uint32_t>(test.format));
        // A new record for each case, since operations once set to Undefined would carry over into
        // the next. No view is needed: the state is filled in even when the descriptor does not
        // point at it.
        RenderPassDescriptorWithDefaults record;
        record.UnsetLoadStoreOpsForMissingAspects(test.format);
        const wgpu::RenderPassDepthStencilAttachment& attachment =
            record.depthStencilAttachmentState;
        EXPECT_EQ(attachment.depthLoadOp,
                  test.hasDepth ? wgpu::LoadOp::Clear : wgpu::LoadOp::Undefined);
        EXPECT_EQ(attachment.depthStoreOp,
                  test.hasDepth ? wgpu::StoreOp::Store : wgpu::StoreOp::Undefined);
        EXPECT_EQ(attachment.stencilLoadOp,
                  test.hasStencil ? wgpu::LoadOp::Clear : wgpu::LoadOp::Undefined);
        EXPECT_EQ(attachment.stencilStoreOp,
                  test.hasStencil ? wgpu::StoreOp::Store : wgpu::StoreOp::Undefined);
    }
}

// Looks at the default pass first and then at a created one, whose texture is asked for its
// properties directly.
TEST_F(RenderPassDescriptorWithDefaultsTest, AnOffscreenPassDrawsIntoItsTexture) {
    OffscreenRenderPass empty;
    EXPECT_EQ(empty.width, 0u);
    EXPECT_EQ(empty.height, 0u);
    EXPECT_FALSE(empty.color);
    EXPECT_EQ(empty.colorFormat, wgpu::TextureFormat::RGBA8Unorm);
    EXPECT_EQ(empty.renderPassInfo.colorAttachmentCount, 0u);
    EXPECT_EQ(empty.renderPassInfo.depthStencilAttachment, nullptr);

    // Width and height differ, and the format is not the default RGBA8Unorm, so swapped sizes or a
    // format lost on the way would be caught.
    OffscreenRenderPass pass =
        CreateOffscreenRenderPass(device_, 16, 8, wgpu::TextureFormat::BGRA8Unorm);
    EXPECT_EQ(pass.width, 16u);
    EXPECT_EQ(pass.height, 8u);
    ASSERT_TRUE(pass.color);
    EXPECT_EQ(pass.colorFormat, wgpu::TextureFormat::BGRA8Unorm);
    EXPECT_EQ(pass.color.GetWidth(), 16u);
    EXPECT_EQ(pass.color.GetHeight(), 8u);
    EXPECT_EQ(pass.color.GetDepthOrArrayLayers(), 1u);
    EXPECT_EQ(pass.color.GetFormat(), wgpu::TextureFormat::BGRA8Unorm);
    EXPECT_EQ(pass.color.GetUsage(),
              wgpu::TextureUsage::RenderAttachment | wgpu::TextureUsage::CopySrc);
    EXPECT_EQ(pass.color.GetMipLevelCount(), 1u);
    EXPECT_EQ(pass.color.GetSampleCount(), 1u);
    EXPECT_EQ(pass.renderPassInfo.colorAttachmentCount, 1u);
    EXPECT_TRUE(pass.renderPassInfo.colorAttachments[0].view);
    // The pass was returned by value, so its descriptor must point into this object. The record
    // declares its own copy operations and therefore has no implicit move, so even a moved pass
    // would set its pointers again.
    EXPECT_EQ(pass.renderPassInfo.colorAttachments,
              pass.renderPassInfo.colorAttachmentStates.data());
    // Lets pending errors arrive first; an empty list then means that the device reported none for
    // the texture or its view.
    null_.Flush();
    EXPECT_TRUE(null_.recorder.uncaptured.empty());
}

}  // namespace
}  // namespace vorn::utils
