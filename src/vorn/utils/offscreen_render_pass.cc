// Offscreen render passes.
#include "vorn/utils/offscreen_render_pass.h"

#include <utility>

namespace vorn::utils {

// The sizes have no initializers in the struct, so they are set here.
OffscreenRenderPass::OffscreenRenderPass()
    : width(0), height(0), colorFormat(wgpu::TextureFormat::RGBA8Unorm) {}

// The parameter hides the member of the same name and has been moved from by the time the view is
// made, hence this->color. Members are initialized in declaration order, so color must stay
// declared before renderPassInfo.
OffscreenRenderPass::OffscreenRenderPass(uint32_t width,
                                         uint32_t height,
                                         wgpu::Texture color,
                                         wgpu::TextureFormat colorFormat)
    : width(width),
      height(height),
      color(std::move(color)),
      colorFormat(colorFormat),
      renderPassInfo({this->color.CreateView()}) {}

OffscreenRenderPass CreateOffscreenRenderPass(const wgpu::Device& device,
                                              uint32_t width,
                                              uint32_t height,
                                              wgpu::TextureFormat format) {
    wgpu::TextureDescriptor descriptor;
    descriptor.usage = wgpu::TextureUsage::RenderAttachment | wgpu::TextureUsage::CopySrc;
    descriptor.dimension = wgpu::TextureDimension::e2D;
    descriptor.size = {width, height, 1};
    descriptor.format = format;
    descriptor.mipLevelCount = 1;
    descriptor.sampleCount = 1;
    // The format is passed on explicitly, since leaving it out would record RGBA8Unorm whatever
    // the texture has.
    return OffscreenRenderPass(width, height, device.CreateTexture(&descriptor), format);
}

}  // namespace vorn::utils
