// The multisampled round trip that the tests of every backend run: a clear resolved, then a whole
// copy of the multisampled texture resolved by a pass that loads it.

#ifndef SRC_VORN_NATIVE_MULTISAMPLE_TEST_UTILS_H_
#define SRC_VORN_NATIVE_MULTISAMPLE_TEST_UTILS_H_

#include <cstdint>
#include <vector>

#include "vorn/native/test_utils.h"
#include "webgpu/webgpu.h"

namespace vorn::native::testing_utils {

/// The texels, four bytes each and tightly packed, that the round trip reads back from its two
/// resolve targets.
struct MultisampleRoundTrip {
    /// The target of the pass that clears the first multisampled texture.
    std::vector<uint8_t> resolved;
    /// The target of the pass that loads the second one, a copy of the first.
    std::vector<uint8_t> copied_and_resolved;
};

/// The side of the round trip's square textures.
inline constexpr uint32_t kRoundTripSize = 4;

/// On `device`: a 4-sample RGBA8Unorm texture cleared to `clear` by a render pass that resolves it
/// into a single-sampled target; a whole `copyTextureToTexture` of it into a second 4-sample
/// texture, which a pass that loads it and stores resolves into another target. Both targets are
/// read back.
inline MultisampleRoundTrip RunMultisampleRoundTrip(WGPUDevice device,
                                                    WGPUQueue queue,
                                                    WGPUColor clear) {
    constexpr uint32_t kRowPitch = 256;
    const WGPUExtent3D size = {kRoundTripSize, kRoundTripSize, 1};
    auto make_texture = [&](uint32_t samples, WGPUTextureUsageFlags usage) {
        WGPUTextureDescriptor descriptor = {};
        descriptor.usage = WGPUTextureUsage_RenderAttachment | usage;
        descriptor.dimension = WGPUTextureDimension_2D;
        descriptor.size = size;
        descriptor.format = WGPUTextureFormat_RGBA8Unorm;
        descriptor.mipLevelCount = 1;
        descriptor.sampleCount = samples;
        return wgpuDeviceCreateTexture(device, &descriptor);
    };
    auto submit = [&](WGPUCommandEncoder encoder) {
        WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
        wgpuQueueSubmit(queue, 1, &commands);
        wgpuCommandBufferRelease(commands);
        wgpuCommandEncoderRelease(encoder);
    };
    auto resolving_pass = [&](WGPUCommandEncoder encoder, WGPUTexture multisampled,
                              WGPUTexture target, WGPULoadOp load) {
        WGPUTextureView view = wgpuTextureCreateView(multisampled, nullptr);
        WGPUTextureView resolve = wgpuTextureCreateView(target, nullptr);
        WGPURenderPassColorAttachment attachment = {};
        attachment.view = view;
        attachment.resolveTarget = resolve;
        attachment.loadOp = load;
        attachment.storeOp = WGPUStoreOp_Store;
        attachment.clearValue = clear;
        WGPURenderPassDescriptor descriptor = {};
        descriptor.colorAttachmentCount = 1;
        descriptor.colorAttachments = &attachment;
        WGPURenderPassEncoder pass = wgpuCommandEncoderBeginRenderPass(encoder, &descriptor);
        wgpuRenderPassEncoderEnd(pass);
        wgpuRenderPassEncoderRelease(pass);
        wgpuTextureViewRelease(resolve);
        wgpuTextureViewRelease(view);
    };
    auto read = [&](WGPUTexture texture) {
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
        submit(encoder);
        std::vector<uint8_t> rows = ReadBackBuffer(device, buffer, descriptor.size);
        wgpuBufferRelease(buffer);
        return TightlyPacked(rows, kRowPitch, 4 * kRoundTripSize, kRoundTripSize);
    };

    WGPUTexture cleared = make_texture(4, WGPUTextureUsage_CopySrc);
    WGPUTexture copy = make_texture(4, WGPUTextureUsage_CopyDst);
    WGPUTexture first_target = make_texture(1, WGPUTextureUsage_CopySrc);
    WGPUTexture second_target = make_texture(1, WGPUTextureUsage_CopySrc);

    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device, nullptr);
    resolving_pass(encoder, cleared, first_target, WGPULoadOp_Clear);
    submit(encoder);
    MultisampleRoundTrip result;
    result.resolved = read(first_target);

    encoder = wgpuDeviceCreateCommandEncoder(device, nullptr);
    WGPUImageCopyTexture from = {};
    from.texture = cleared;
    from.aspect = WGPUTextureAspect_All;
    WGPUImageCopyTexture to = {};
    to.texture = copy;
    to.aspect = WGPUTextureAspect_All;
    wgpuCommandEncoderCopyTextureToTexture(encoder, &from, &to, &size);
    resolving_pass(encoder, copy, second_target, WGPULoadOp_Load);
    submit(encoder);
    result.copied_and_resolved = read(second_target);

    for (WGPUTexture texture : {cleared, copy, first_target, second_target}) {
        wgpuTextureRelease(texture);
    }
    return result;
}

}  // namespace vorn::native::testing_utils

#endif  // SRC_VORN_NATIVE_MULTISAMPLE_TEST_UTILS_H_
