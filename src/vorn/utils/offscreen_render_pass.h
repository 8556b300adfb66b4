// A colour texture and the render pass that draws into it, for tests that read pixels back.
#ifndef SRC_VORN_UTILS_OFFSCREEN_RENDER_PASS_H_
#define SRC_VORN_UTILS_OFFSCREEN_RENDER_PASS_H_

#include <cstdint>

#include "vorn/utils/render_pass_descriptor_with_defaults.h"
#include "webgpu/webgpu_cpp.h"

namespace vorn::utils {

struct OffscreenRenderPass {
    // No texture, and a pass without attachments.
    OffscreenRenderPass();
    // The pass draws into the texture's default view.
    OffscreenRenderPass(uint32_t width,
                        uint32_t height,
                        wgpu::Texture color,
                        wgpu::TextureFormat colorFormat = wgpu::TextureFormat::RGBA8Unorm);

    uint32_t width;
    uint32_t height;
    wgpu::Texture color;
    wgpu::TextureFormat colorFormat;
    RenderPassDescriptorWithDefaults renderPassInfo;
};

// A new width x height render attachment of the format that can also be copied from, and the
// pass that draws into it. The record keeps the texture's format.
OffscreenRenderPass CreateOffscreenRenderPass(const wgpu::Device& device,
                                              uint32_t width,
                                              uint32_t height,
                                              wgpu::TextureFormat format);

}  // namespace vorn::utils

#endif  // SRC_VORN_UTILS_OFFSCREEN_RENDER_PASS_H_
