// A render pass descriptor that carries its colour and depth-stencil attachments, each cleared
// and stored by default.
#ifndef SRC_VORN_UTILS_RENDER_PASS_DESCRIPTOR_WITH_DEFAULTS_H_
#define SRC_VORN_UTILS_RENDER_PASS_DESCRIPTOR_WITH_DEFAULTS_H_

#include <array>
#include <vector>

#include "webgpu/webgpu_cpp.h"

namespace vorn::utils {

// The most colour attachments a record describes.
constexpr size_t kMaxColorAttachments = 8;

// Passed as a wgpu::RenderPassDescriptor, it clears the colour views to (0, 0, 0, 0), the depth
// to 1.0 and the stencil to 0, and stores everything. The record holds a reference to each view.
struct RenderPassDescriptorWithDefaults : wgpu::RenderPassDescriptor {
    // A list longer than kMaxColorAttachments is refused: the error is logged and the record
    // describes a pass without attachments, which the begin call rejects.
    explicit RenderPassDescriptorWithDefaults(const std::vector<wgpu::TextureView>& colorViews = {},
                                              wgpu::TextureView depthStencil = {});
    // A copy points at its own attachments.
    RenderPassDescriptorWithDefaults(const RenderPassDescriptorWithDefaults& other);
    RenderPassDescriptorWithDefaults& operator=(const RenderPassDescriptorWithDefaults& other);

    // A format without depth leaves the depth operations Undefined, one without stencil the
    // stencil operations, as passes on such attachments require.
    void UnsetLoadStoreOpsForMissingAspects(wgpu::TextureFormat format);

    std::array<wgpu::RenderPassColorAttachment, kMaxColorAttachments> colorAttachmentStates;
    wgpu::RenderPassDepthStencilAttachment depthStencilAttachmentState;
};

}  // namespace vorn::utils

#endif  // SRC_VORN_UTILS_RENDER_PASS_DESCRIPTOR_WITH_DEFAULTS_H_
