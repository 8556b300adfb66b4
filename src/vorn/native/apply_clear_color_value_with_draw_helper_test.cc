// Tests of the big-integer clear by drawing: which attachments take it, the clear values the
// uniform buffer holds, the generated fragment program and the pass it starts.

#include "vorn/native/apply_clear_color_value_with_draw_helper.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/blit_test_utils.h"
#include "vorn/native/device.h"
#include "vorn/native/encoder_test_utils.h"
#include "vorn/native/render_pipeline.h"

namespace vorn::native {
namespace {

using testing_utils::RecordedCommands;

// Checks the clear by draw in two ways: by calling the helper's functions on descriptors built
// here, and by recording passes and reading back their commands and the device's pipeline store.
// This fixture turns the toggle on, without which NeedsBigIntegerClearByDraw is false for any
// pass; the second fixture, near the end, does not ask for it. Attachment gives a cleared 4 by 4
// target that varies only in format and clear value, so a test states just the values it is about.
class BigIntegerClearTest : public testing_utils::EncoderTest {
  protected:
    BigIntegerClearTest() : EncoderTest({}, {"apply_clear_big_integer_color_value_with_draw"}) {}

    WGPURenderPassColorAttachment Attachment(WGPUTextureFormat format, WGPUColor clear) {
        WGPURenderPassColorAttachment attachment = {};
        attachment.view = View(Texture(format, WGPUTextureUsage_RenderAttachment, 4, 4));
        attachment.loadOp = WGPULoadOp_Clear;
        attachment.storeOp = WGPUStoreOp_Store;
        attachment.clearValue = clear;
        return attachment;
    }
    DeviceBase* Device() { return reinterpret_cast<DeviceBase*>(device); }
};

TEST_F(BigIntegerClearTest, OnlyValuesAFloatCannotHoldTakeTheDraw) {
    struct Case {
        WGPUTextureFormat format;
        double value;
        bool needed;
    };
    // The rows sit on either side of 2^24 and -2^24: 16777216 stays with the normal clear,
    // 16777217 takes the draw. A negative value on an unsigned format does not, as it would clamp
    // to 0, nor does a format without 32-bit integer channels.
    const Case cases[] = {
        {WGPUTextureFormat_R32Uint, 16777217, true},   {WGPUTextureFormat_R32Uint, 16777216, false},
        {WGPUTextureFormat_R32Uint, -16777217, false}, {WGPUTextureFormat_R32Sint, -16777217, true},
        {WGPUTextureFormat_R32Sint, -16777216, false}, {WGPUTextureFormat_RG32Sint, 16777217, true},
        {WGPUTextureFormat_RGBA32Uint, 4e9, true},     {WGPUTextureFormat_RGBA16Uint, 60000, false},
        {WGPUTextureFormat_RGBA32Float, 4e9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.value);
        // The value goes into blue, which R32 formats do not have, so the rows also show that the
        // check looks beyond the format's own channels.
        WGPURenderPassColorAttachment attachment = Attachment(c.format, {0, 0, c.value, 0});
        EXPECT_EQ(AttachmentNeedsBigIntegerClearByDraw(attachment), c.needed);
        // With Load the clear value is unused, so even the rows that needed the draw turn false.
        attachment.loadOp = WGPULoadOp_Load;
        EXPECT_FALSE(AttachmentNeedsBigIntegerClearByDraw(attachment));
    }
}

TEST_F(BigIntegerClearTest, KeyValuesAndProgramOfMixedAttachments) {
    // The middle attachment clears to 1, which a float holds, and so leaves a gap between the two
    // drawn ones. The outer two mix values past both ends of their range with fractions just
    // beyond 2^24.
    WGPURenderPassColorAttachment attachments[] = {
        Attachment(WGPUTextureFormat_RGBA32Uint, {5e9, -1, 16777217.9, 7}),
        Attachment(WGPUTextureFormat_R32Uint, {1, 0, 0, 0}),
        Attachment(WGPUTextureFormat_RG32Sint, {-3e9, 3e9, -16777217.9, 2}),
    };
    WGPURenderPassDescriptor descriptor = {};
    descriptor.colorAttachmentCount = 3;
    descriptor.colorAttachments = attachments;
    EXPECT_TRUE(NeedsBigIntegerClearByDraw(Device(), &descriptor));
    BigIntegerClearPipelineKey key = MakeBigIntegerClearPipelineKey(&descriptor);
    EXPECT_EQ(key.attachmentCount, 3u);
    EXPECT_EQ(key.clearByDrawMask, 0b101u);
    EXPECT_EQ(key.attachmentFormats[1], WGPUTextureFormat_R32Uint);
    EXPECT_EQ(key.attachmentFormats[3], WGPUTextureFormat_Undefined);
    EXPECT_EQ(key.depthStencilFormat, WGPUTextureFormat_Undefined);

    // Clamped to the format's range, then truncated toward zero.
    std::vector<uint8_t> values = MakeBigIntegerClearValues(&descriptor, key);
    // Two drawn attachments of four 4-byte channels: 2 * 16 bytes.
    ASSERT_EQ(values.size(), 32u);
    uint32_t unsigned_words[4];
    int32_t signed_words[4];
    std::memcpy(unsigned_words, values.data(), 16);
    // Byte 16 already belongs to attachment 2, since attachment 1 is not in the mask and adds no
    // bytes.
    std::memcpy(signed_words, values.data() + 16, 16);
    EXPECT_EQ(unsigned_words[0], 4294967295u);
    EXPECT_EQ(unsigned_words[1], 0u);
    EXPECT_EQ(unsigned_words[2], 16777217u);
    EXPECT_EQ(unsigned_words[3], 7u);
    // The lowest int32_t, clamped from -3e9; written as a difference because 2147483648 does not
    // fit an int.
    EXPECT_EQ(signed_words[0], -2147483647 - 1);
    EXPECT_EQ(signed_words[1], 2147483647);
    // Truncation, not rounding down, which would make -16777217.9 into -16777218.
    EXPECT_EQ(signed_words[2], -16777217);
    EXPECT_EQ(signed_words[3], 2);

    // The names and locations skip 1 rather than close the gap, and the component type follows
    // each format: u32 for RGBA32Uint, i32 for RG32Sint.
    EXPECT_EQ(GetBigIntegerClearFragmentShader(Device(), key),
              "struct OutputColor {\n"
              "  @location(0) output0 : vec4<u32>,\n"
              "  @location(2) output2 : vec4<i32>,\n"
              "}\n\n"
              "struct ClearColors {\n"
              "  color0 : vec4<u32>,\n"
              "  color2 : vec4<i32>,\n"
              "}\n\n"
              "@group(0) @binding(0) var<uniform> clearColors : ClearColors;\n\n"
              "@fragment\n"
              "fn main() -> OutputColor {\n"
              "  var outputColor : OutputColor;\n"
              "  outputColor.output0 = clearColors.color0;\n"
              "  outputColor.output2 = clearColors.color2;\n"
              "  return outputColor;\n"
              "}\n");
}

// The draw follows the begin at once, and the pipeline matches passes with a depth-stencil
// attachment too.
TEST_F(BigIntegerClearTest, PassesStartWithTheDrawWithAndWithoutDepth) {
    WGPURenderPassColorAttachment attachment =
        Attachment(WGPUTextureFormat_R32Uint, {16777217, 0, 0, 0});
    WGPURenderPassDepthStencilAttachment depth = {};
    depth.view = View(
        Texture(WGPUTextureFormat_Depth24PlusStencil8, WGPUTextureUsage_RenderAttachment, 4, 4));
    depth.depthLoadOp = WGPULoadOp_Clear;
    depth.depthStoreOp = WGPUStoreOp_Store;
    depth.depthClearValue = 1;
    depth.stencilLoadOp = WGPULoadOp_Load;
    depth.stencilStoreOp = WGPUStoreOp_Store;
    WGPURenderPassDescriptor descriptor = {};
    descriptor.colorAttachmentCount = 1;
    descriptor.colorAttachments = &attachment;
    WGPUCommandEncoder encoder = Encoder();
    // Three passes but two distinct keys: the third repeats the second's, so it has to find its
    // pipeline in the store, as the size of 2 below shows.
    for (bool with_depth : {false, true, true}) {
        descriptor.depthStencilAttachment = with_depth ? &depth : nullptr;
        WGPURenderPassEncoder pass = wgpuCommandEncoderBeginRenderPass(encoder, &descriptor);
        wgpuRenderPassEncoderEnd(pass);
        wgpuRenderPassEncoderRelease(pass);
    }
    WGPUCommandBuffer commands = Finish(encoder);
    EXPECT_EQ(Error(), "");
    // The test records nothing between begin and end, so the three commands in the middle come
    // from the clear.
    std::vector<std::string> pass = {"BeginRenderPass", "SetBindGroup", "SetRenderPipeline",
                                     "Draw 6 1 0 0", "EndRenderPass"};
    std::vector<std::string> expected;
    for (int i = 0; i < 3; ++i) {
        expected.insert(expected.end(), pass.begin(), pass.end());
    }
    EXPECT_EQ(RecordedCommands(commands), expected);
    const auto& pipelines = Device()->GetInternalPipelineStore()->bigIntegerClearPipelines;
    ASSERT_EQ(pipelines.size(), 2u);
    for (const auto& [key, pipeline] : pipelines) {
        EXPECT_EQ(pipeline->GetDepthStencilFormat(), key.depthStencilFormat);
        if (key.depthStencilFormat != WGPUTextureFormat_Undefined) {
            EXPECT_EQ(key.depthStencilFormat, WGPUTextureFormat_Depth24PlusStencil8);
            // The draw leaves depth and stencil alone.
            EXPECT_FALSE(pipeline->GetDepthStencilState().depthWriteEnabled);
            EXPECT_EQ(pipeline->GetDepthStencilState().stencilFront.passOp,
                      WGPUStencilOperation_Keep);
        }
    }
}

// Uses EncoderTest's defaults, without naming the toggle.
class BigIntegerClearOffTest : public testing_utils::EncoderTest {};

TEST_F(BigIntegerClearOffTest, WithoutTheToggleNothingIsDrawn) {
    WGPURenderPassColorAttachment attachment = {};
    attachment.view = View(Texture(WGPUTextureFormat_R32Uint, WGPUTextureUsage_RenderAttachment));
    attachment.loadOp = WGPULoadOp_Clear;
    attachment.storeOp = WGPUStoreOp_Store;
    // 4e9 on R32Uint would need the draw, so the toggle alone accounts for the false below.
    attachment.clearValue = {4e9, 0, 0, 0};
    WGPURenderPassDescriptor descriptor = {};
    descriptor.colorAttachmentCount = 1;
    descriptor.colorAttachments = &attachment;
    EXPECT_FALSE(NeedsBigIntegerClearByDraw(reinterpret_cast<DeviceBase*>(device), &descriptor));
}

}  // namespace
}  // namespace vorn::native
