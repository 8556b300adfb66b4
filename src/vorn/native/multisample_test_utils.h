// The clears that the tests of every backend read back: of 8-bit colour formats, linear and sRGB,
// single-sampled and resolved; and the multisampled round trip, a clear resolved, then a whole copy
// of the multisampled texture resolved by a pass that loads it.

#ifndef SRC_VORN_NATIVE_MULTISAMPLE_TEST_UTILS_H_
#define SRC_VORN_NATIVE_MULTISAMPLE_TEST_UTILS_H_

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/test_utils.h"
#include "webgpu/webgpu.h"

namespace vorn::native::testing_utils {

/// The side of the square textures that the clears and the round trip make.
inline constexpr uint32_t kRoundTripSize = 4;

/// A `kRoundTripSize` square 2D texture of `format` and `samples` that can be a render attachment
/// and whatever `usage` adds.
inline WGPUTexture CreateSquareAttachment(WGPUDevice device,
                                          WGPUTextureFormat format,
                                          uint32_t samples,
                                          WGPUTextureUsageFlags usage) {
    WGPUTextureDescriptor descriptor = {};
    descriptor.usage = WGPUTextureUsage_RenderAttachment | usage;
    descriptor.dimension = WGPUTextureDimension_2D;
    descriptor.size = {kRoundTripSize, kRoundTripSize, 1};
    descriptor.format = format;
    descriptor.mipLevelCount = 1;
    descriptor.sampleCount = samples;
    return wgpuDeviceCreateTexture(device, &descriptor);
}

/// Finishes `encoder`, submits its commands and releases both.
inline void SubmitEncoder(WGPUQueue queue, WGPUCommandEncoder encoder) {
    WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
    wgpuQueueSubmit(queue, 1, &commands);
    wgpuCommandBufferRelease(commands);
    wgpuCommandEncoderRelease(encoder);
}

/// A render pass that draws nothing into `attachment`, which it loads with `load` (clearing to
/// `clear`) and stores, resolving it into `resolve_target` unless that is null.
inline void EncodeEmptyPass(WGPUCommandEncoder encoder,
                            WGPUTexture attachment,
                            WGPUTexture resolve_target,
                            WGPULoadOp load,
                            WGPUColor clear) {
    WGPUTextureView view = wgpuTextureCreateView(attachment, nullptr);
    WGPUTextureView resolve =
        resolve_target != nullptr ? wgpuTextureCreateView(resolve_target, nullptr) : nullptr;
    WGPURenderPassColorAttachment color = {};
    color.view = view;
    color.resolveTarget = resolve;
    color.loadOp = load;
    color.storeOp = WGPUStoreOp_Store;
    color.clearValue = clear;
    WGPURenderPassDescriptor descriptor = {};
    descriptor.colorAttachmentCount = 1;
    descriptor.colorAttachments = &color;
    WGPURenderPassEncoder pass = wgpuCommandEncoderBeginRenderPass(encoder, &descriptor);
    wgpuRenderPassEncoderEnd(pass);
    wgpuRenderPassEncoderRelease(pass);
    if (resolve != nullptr) {
        wgpuTextureViewRelease(resolve);
    }
    wgpuTextureViewRelease(view);
}

/// The texels, four bytes each and tightly packed, of a single-sampled square attachment that can
/// be copied from.
inline std::vector<uint8_t> ReadSquareTexels(WGPUDevice device,
                                             WGPUQueue queue,
                                             WGPUTexture texture) {
    constexpr uint32_t kRowPitch = 256;
    const WGPUExtent3D size = {kRoundTripSize, kRoundTripSize, 1};
    WGPUBufferDescriptor descriptor = {};
    descriptor.usage = WGPUBufferUsage_CopyDst | WGPUBufferUsage_MapRead;
    descriptor.size = uint64_t{kRowPitch} * kRoundTripSize;
    WGPUBuffer buffer = wgpuDeviceCreateBuffer(device, &descriptor);
    WGPUImageCopyTexture source = {};
    source.texture = texture;
    source.aspect = WGPUTextureAspect_All;
    WGPUImageCopyBuffer destination = {};
    destination.buffer = buffer;
    destination.layout.bytesPerRow = kRowPitch;
    destination.layout.rowsPerImage = kRoundTripSize;
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device, nullptr);
    wgpuCommandEncoderCopyTextureToBuffer(encoder, &source, &destination, &size);
    SubmitEncoder(queue, encoder);
    std::vector<uint8_t> rows = ReadBackBuffer(device, buffer, descriptor.size);
    wgpuBufferRelease(buffer);
    return TightlyPacked(rows, kRowPitch, 4 * kRoundTripSize, kRoundTripSize);
}

// --- The multisampled round trip -----------------------------------------------------------------

/// The texels, four bytes each and tightly packed, that the round trip reads back from its two
/// resolve targets.
struct MultisampleRoundTrip {
    /// The target of the pass that clears the first multisampled texture.
    std::vector<uint8_t> resolved;
    /// The target of the pass that loads the second one, a copy of the first.
    std::vector<uint8_t> copied_and_resolved;
};

/// On `device`: a 4-sample RGBA8Unorm texture cleared to `clear` by a render pass that resolves it
/// into a single-sampled target; a whole `copyTextureToTexture` of it into a second 4-sample
/// texture, which a pass that loads it and stores resolves into another target. Both targets are
/// read back.
inline MultisampleRoundTrip RunMultisampleRoundTrip(WGPUDevice device,
                                                    WGPUQueue queue,
                                                    WGPUColor clear) {
    const WGPUExtent3D size = {kRoundTripSize, kRoundTripSize, 1};
    auto make_texture = [&](uint32_t samples, WGPUTextureUsageFlags usage) {
        return CreateSquareAttachment(device, WGPUTextureFormat_RGBA8Unorm, samples, usage);
    };
    WGPUTexture cleared = make_texture(4, WGPUTextureUsage_CopySrc);
    WGPUTexture copy = make_texture(4, WGPUTextureUsage_CopyDst);
    WGPUTexture first_target = make_texture(1, WGPUTextureUsage_CopySrc);
    WGPUTexture second_target = make_texture(1, WGPUTextureUsage_CopySrc);

    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device, nullptr);
    EncodeEmptyPass(encoder, cleared, first_target, WGPULoadOp_Clear, clear);
    SubmitEncoder(queue, encoder);
    MultisampleRoundTrip result;
    result.resolved = ReadSquareTexels(device, queue, first_target);

    encoder = wgpuDeviceCreateCommandEncoder(device, nullptr);
    WGPUImageCopyTexture from = {};
    from.texture = cleared;
    from.aspect = WGPUTextureAspect_All;
    WGPUImageCopyTexture to = {};
    to.texture = copy;
    to.aspect = WGPUTextureAspect_All;
    wgpuCommandEncoderCopyTextureToTexture(encoder, &from, &to, &size);
    EncodeEmptyPass(encoder, copy, second_target, WGPULoadOp_Load, clear);
    SubmitEncoder(queue, encoder);
    result.copied_and_resolved = ReadSquareTexels(device, queue, second_target);

    for (WGPUTexture texture : {cleared, copy, first_target, second_target}) {
        wgpuTextureRelease(texture);
    }
    return result;
}

// --- Clears of 8-bit colour formats --------------------------------------------------------------

/// The sRGB encoding of a linear value in [0, 1]: the transfer function of IEC 61966-2-1.
inline double SrgbEncode(double linear) {
    return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

/// On `device`: a square texture of `format` and `samples` cleared to `clear` by a render pass,
/// which resolves it into a single-sampled target when `samples` is above 1; the texels of the
/// single-sampled texture, read back.
inline std::vector<uint8_t> ReadClearedAttachment(WGPUDevice device,
                                                  WGPUQueue queue,
                                                  WGPUTextureFormat format,
                                                  uint32_t samples,
                                                  WGPUColor clear) {
    WGPUTexture cleared = CreateSquareAttachment(
        device, format, samples, samples == 1 ? WGPUTextureUsage_CopySrc : WGPUTextureUsage_None);
    WGPUTexture target = samples == 1
                             ? nullptr
                             : CreateSquareAttachment(device, format, 1, WGPUTextureUsage_CopySrc);
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device, nullptr);
    EncodeEmptyPass(encoder, cleared, target, WGPULoadOp_Clear, clear);
    SubmitEncoder(queue, encoder);
    std::vector<uint8_t> texels =
        ReadSquareTexels(device, queue, target != nullptr ? target : cleared);
    if (target != nullptr) {
        wgpuTextureRelease(target);
    }
    wgpuTextureRelease(cleared);
    return texels;
}

/// Clears of the 8-bit RGBA and BGRA formats, linear and sRGB, single-sampled and resolved from
/// 4 samples, to a colour with no channel at 0 or 1 (where every encoding agrees): each reads
/// back every channel rounded to the nearest of 255 steps, the colour channels of the sRGB
/// formats encoded to sRGB first and alpha always linear.
inline void ExpectEightBitClearsReadTheirEncoding(WGPUDevice device, WGPUQueue queue) {
    const WGPUColor color = {0.2, 0.4, 0.6, 0.8};
    struct Case {
        const char* name;
        WGPUTextureFormat format;
        bool srgb;
        bool bgra;
    };
    const Case cases[] = {
        {"RGBA8Unorm", WGPUTextureFormat_RGBA8Unorm, false, false},
        {"RGBA8UnormSrgb", WGPUTextureFormat_RGBA8UnormSrgb, true, false},
        {"BGRA8Unorm", WGPUTextureFormat_BGRA8Unorm, false, true},
        {"BGRA8UnormSrgb", WGPUTextureFormat_BGRA8UnormSrgb, true, true},
    };
    for (const Case& c : cases) {
        auto channel = [&](double linear, bool encoded) {
            return static_cast<uint8_t>(std::lround((encoded ? SrgbEncode(linear) : linear) * 255));
        };
        const uint8_t red = channel(color.r, c.srgb);
        const uint8_t blue = channel(color.b, c.srgb);
        const std::vector<uint8_t> texel = {c.bgra ? blue : red, channel(color.g, c.srgb),
                                            c.bgra ? red : blue, channel(color.a, false)};
        if (c.format == WGPUTextureFormat_RGBA8UnormSrgb) {
            // The bytes that the platforms' own clears of this colour give.
            EXPECT_EQ(texel, (std::vector<uint8_t>{0x7c, 0xaa, 0xcb, 0xcc}));
        }
        for (uint32_t samples : {1u, 4u}) {
            SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(samples) + " samples");
            EXPECT_EQ(ReadClearedAttachment(device, queue, c.format, samples, color),
                      RepeatedTexel(texel, kRoundTripSize * kRoundTripSize));
        }
    }
}

}  // namespace vorn::native::testing_utils

#endif  // SRC_VORN_NATIVE_MULTISAMPLE_TEST_UTILS_H_
