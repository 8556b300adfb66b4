// The defaults and the copies of the render pass record.
#include "vorn/utils/render_pass_descriptor_with_defaults.h"

#include "vorn/common/log.h"

namespace vorn::utils {

// The defaults go into all eight colour slots and the depth-stencil state first, whatever was
// passed. A slot without a view, or a refused record, therefore still holds defined operations.
RenderPassDescriptorWithDefaults::RenderPassDescriptorWithDefaults(
    const std::vector<wgpu::TextureView>& colorViews,
    wgpu::TextureView depthStencil) {
    for (wgpu::RenderPassColorAttachment& attachment : colorAttachmentStates) {
        attachment.depthSlice = 0;
        attachment.loadOp = wgpu::LoadOp::Clear;
        attachment.storeOp = wgpu::StoreOp::Store;
        attachment.clearValue = {0.0, 0.0, 0.0, 0.0};
    }
    depthStencilAttachmentState.depthLoadOp = wgpu::LoadOp::Clear;
    depthStencilAttachmentState.depthStoreOp = wgpu::StoreOp::Store;
    depthStencilAttachmentState.depthClearValue = 1.0f;
    depthStencilAttachmentState.depthReadOnly = false;
    depthStencilAttachmentState.stencilLoadOp = wgpu::LoadOp::Clear;
    depthStencilAttachmentState.stencilStoreOp = wgpu::StoreOp::Store;
    depthStencilAttachmentState.stencilClearValue = 0;
    depthStencilAttachmentState.stencilReadOnly = false;

    // The base's pointers refer to arrays inside this object, which is why copying needs its own
    // code below.
    colorAttachments = colorAttachmentStates.data();
    colorAttachmentCount = 0;
    depthStencilAttachment = nullptr;
    if (colorViews.size() > kMaxColorAttachments) {
        ErrorLog() << "A render pass record holds at most " << kMaxColorAttachments
                   << " colour attachments; " << colorViews.size() << " were given.";
        // Leaves before any view is stored, so a refused record holds no references and drops the
        // depth-stencil view too.
        return;
    }

    colorAttachmentCount = colorViews.size();
    for (size_t i = 0; i < colorViews.size(); ++i) {
        colorAttachmentStates[i].view = colorViews[i];
    }
    if (depthStencil) {
        depthStencilAttachmentState.view = std::move(depthStencil);
        depthStencilAttachment = &depthStencilAttachmentState;
    }
}

RenderPassDescriptorWithDefaults::RenderPassDescriptorWithDefaults(
    const RenderPassDescriptorWithDefaults& other) {
    *this = other;
}

RenderPassDescriptorWithDefaults& RenderPassDescriptorWithDefaults::operator=(
    const RenderPassDescriptorWithDefaults& other) {
    if (&other == this) {
        return *this;
    }
    // This also copies the pointers to the other record's attachments, so it must come before they
    // are set again below. Left as they are, they would dangle once the other record is destroyed.
    static_cast<wgpu::RenderPassDescriptor&>(*this) = other;
    colorAttachmentStates = other.colorAttachmentStates;
    depthStencilAttachmentState = other.depthStencilAttachmentState;
    colorAttachments = colorAttachmentStates.data();
    // The other record's pointer, not its view, decides whether the copy has a depth-stencil
    // attachment.
    depthStencilAttachment =
        other.depthStencilAttachment != nullptr ? &depthStencilAttachmentState : nullptr;
    return *this;
}

// Combined and colour formats keep their operations. Undefined is not undone by a later call:
// Stencil8 followed by Depth16Unorm leaves all four Undefined.
void RenderPassDescriptorWithDefaults::UnsetLoadStoreOpsForMissingAspects(
    wgpu::TextureFormat format) {
    switch (format) {
        case wgpu::TextureFormat::Stencil8:
            depthStencilAttachmentState.depthLoadOp = wgpu::LoadOp::Undefined;
            depthStencilAttachmentState.depthStoreOp = wgpu::StoreOp::Undefined;
            break;
        case wgpu::TextureFormat::Depth16Unorm:
        case wgpu::TextureFormat::Depth24Plus:
        case wgpu::TextureFormat::Depth32Float:
            depthStencilAttachmentState.stencilLoadOp = wgpu::LoadOp::Undefined;
            depthStencilAttachmentState.stencilStoreOp = wgpu::StoreOp::Undefined;
            break;
        default:
            break;
    }
}

}  // namespace vorn::utils
