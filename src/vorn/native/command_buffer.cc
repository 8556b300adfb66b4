// Command buffers: what a finished command encoder recorded, submitted at most once.

#include "vorn/native/command_buffer.h"

#include <cmath>
#include <limits>
#include <utility>

#include "vorn/native/attachment_state.h"
#include "vorn/native/buffer.h"
#include "vorn/native/command_encoder.h"
#include "vorn/native/command_validation.h"
#include "vorn/native/commands.h"
#include "vorn/native/formatters.h"
#include "vorn/native/texture.h"
#include "vorn/native/texture_view.h"

namespace vorn::native {

// Takes over the commands and resource usages an encoder gathered and keeps them until the object
// is destroyed, after which it can no longer be submitted. The rest are free functions for the
// backends, independent of the class: they settle load operations against the tracked contents of
// textures, tell whether a copy overwrites its whole destination, and convert clear colors.
// LazyClearRenderPassAttachments changes both the recorded pass and the state of the textures, so
// passes have to go through it in the order they execute.
CommandBufferBase::CommandBufferBase(CommandEncoder* encoder,
                                     const WGPUCommandBufferDescriptor* descriptor)
    : ApiObjectBase(encoder->GetDevice(), descriptor->label),
      commands_(encoder->AcquireCommands()),
      resource_usages_(encoder->AcquireResourceUsages()),
      encoder_label_(encoder->GetLabel()) {
    TrackInDevice();
}

// An error object has no encoder behind it: its command stream and encoder label stay empty, and
// it is not tracked in the device.
CommandBufferBase::CommandBufferBase(DeviceBase* device, ErrorTag tag, const char* label)
    : ApiObjectBase(device, tag, label) {}

CommandBufferBase::~CommandBufferBase() = default;

Ref<CommandBufferBase> CommandBufferBase::MakeError(DeviceBase* device, const char* label) {
    return AcquireRef(new CommandBufferBase(device, kError, label));
}

ObjectType CommandBufferBase::GetType() const {
    return ObjectType::CommandBuffer;
}

void CommandBufferBase::FormatLabel(absl::FormatSink* sink) const {
    ApiObjectBase::FormatLabel(sink);
    if (!encoder_label_.empty()) {
        // An encoder labelled main adds the suffix: from CommandEncoder "main". Without a label
        // the base class's text stands alone.
        sink->Append(absl::StrFormat(" from CommandEncoder \"%s\"", encoder_label_));
    }
}

MaybeError CommandBufferBase::ValidateCanUseInSubmitNow() const {
    // There is no separate flag for a submitted buffer: being alive is the condition, because
    // DestroyImpl gives up the commands.
    VORN_INVALID_IF(!IsAlive(), "%s cannot be submitted more than once.", this);
    return {};
}

void CommandBufferBase::DestroyImpl() {
    // Unlike ReleaseBlocks, this also destroys the records before their blocks go, so whatever the
    // records hold is let go too.
    FreeCommands(&commands_);
    resource_usages_ = {};
}

// --- Helpers of the backends ---------------------------------------------------------------------

void LazyClearRenderPassAttachments(BeginRenderPassCmd* render_pass) {
    const AttachmentState* state = render_pass->attachmentState.Get();
    ColorAttachmentMask mask = state->GetColorAttachmentsMask();
    for (uint32_t slot = 0; slot < kMaxColorAttachments; ++slot) {
        if (!mask[slot]) {
            continue;
        }
        ColorAttachmentRecord& attachment = render_pass->colorAttachments[slot];
        TextureViewBase* view = attachment.view.Get();
        const SubresourceRange& range = view->GetSubresourceRange();
        // Loading contents that were never written would expose stale memory, so the load becomes
        // a clear to zero. This has to be decided before the store operation below changes the
        // state of the same range.
        if (attachment.loadOp == WGPULoadOp_Load &&
            !view->GetTexture()->IsSubresourceContentInitialized(range)) {
            attachment.loadOp = WGPULoadOp_Clear;
            attachment.clearColor = {0, 0, 0, 0};
        }
        // The resolve writes this texture whatever the store operation of the attachment itself
        // is, so it counts as initialized either way.
        if (attachment.resolveTarget != nullptr) {
            TextureViewBase* resolve_target = attachment.resolveTarget.Get();
            resolve_target->GetTexture()->SetIsSubresourceContentInitialized(
                true, resolve_target->GetSubresourceRange());
        }
        if (attachment.storeOp == WGPUStoreOp_Store) {
            view->GetTexture()->SetIsSubresourceContentInitialized(true, range);
        } else if (attachment.storeOp == WGPUStoreOp_Discard) {
            // Discarded contents count as never written, so a later pass that loads them gets the
            // clear above.
            view->GetTexture()->SetIsSubresourceContentInitialized(false, range);
        }
    }
    if (!state->HasDepthStencilAttachment()) {
        return;
    }
    DepthStencilAttachmentRecord& attachment = render_pass->depthStencilAttachment;
    TextureViewBase* view = attachment.view.Get();
    TextureBase* texture = view->GetTexture();
    SubresourceRange depth_range = view->GetSubresourceRange();
    // Depth and stencil have load and store operations of their own, so each is tracked through a
    // range narrowed to its aspect. A view without one of them gives Aspect::None there, and that
    // half is skipped.
    depth_range.aspects = depth_range.aspects & Aspect::Depth;
    SubresourceRange stencil_range = view->GetSubresourceRange();
    stencil_range.aspects = stencil_range.aspects & Aspect::Stencil;
    if (depth_range.aspects != Aspect::None) {
        if (attachment.depthLoadOp == WGPULoadOp_Load &&
            !texture->IsSubresourceContentInitialized(depth_range)) {
            attachment.clearDepth = 0;
            attachment.depthLoadOp = WGPULoadOp_Clear;
        }
        texture->SetIsSubresourceContentInitialized(attachment.depthStoreOp == WGPUStoreOp_Store,
                                                    depth_range);
    }
    if (stencil_range.aspects != Aspect::None) {
        if (attachment.stencilLoadOp == WGPULoadOp_Load &&
            !texture->IsSubresourceContentInitialized(stencil_range)) {
            attachment.clearStencil = 0;
            attachment.stencilLoadOp = WGPULoadOp_Clear;
        }
        texture->SetIsSubresourceContentInitialized(attachment.stencilStoreOp == WGPUStoreOp_Store,
                                                    stencil_range);
    }
}

bool IsCompleteSubresourceCopiedTo(const TextureBase* texture,
                                   const WGPUExtent3D& copy_size,
                                   uint32_t mip_level) {
    // No origin is needed: a copy within bounds that is as large as the level can only start at
    // its corner. Layers of a 2D texture are separate subresources, so a 64x64x1 copy completes
    // one layer of a 64x64 array; the slices of a 3D texture share one subresource, so there the
    // depth must match too.
    WGPUExtent3D size = texture->GetMipLevelPhysicalSize(mip_level);
    switch (texture->GetDimension()) {
        case WGPUTextureDimension_1D:
            return size.width == copy_size.width;
        case WGPUTextureDimension_2D:
            return size.width == copy_size.width && size.height == copy_size.height;
        case WGPUTextureDimension_3D:
            return size.width == copy_size.width && size.height == copy_size.height &&
                   size.depthOrArrayLayers == copy_size.depthOrArrayLayers;
        default:
            return false;
    }
}

SubresourceRange GetSubresourcesAffectedByCopy(const TextureCopy& copy,
                                               const WGPUExtent3D& copy_size) {
    switch (copy.texture->GetDimension()) {
        case WGPUTextureDimension_1D:
            return {copy.aspect, 0, 1, 0, 1};
        case WGPUTextureDimension_2D:
            // For 2D textures z counts array layers: origin.z = 2 with 3 layers covers layers 2 to
            // 4. In a 3D texture z is a position inside the single layer, hence the fixed 0, 1
            // below.
            return {copy.aspect, copy.origin.z, copy_size.depthOrArrayLayers, copy.mipLevel, 1};
        case WGPUTextureDimension_3D:
        default:
            return {copy.aspect, 0, 1, copy.mipLevel, 1};
    }
}

bool IsFullBufferOverwrittenInTextureToBufferCopy(const CopyTextureToBufferCmd* copy) {
    if (copy->destination.offset != 0) {
        return false;
    }
    const AspectInfo& info = copy->source.texture->GetFormat().GetAspectInfo(copy->source.aspect);
    const WGPUExtent3D& size = copy->copySize;
    uint64_t width_in_blocks = size.width / info.block.width;
    uint64_t height_in_blocks = size.height / info.block.height;
    bool multiple_layers = size.depthOrArrayLayers >= 2;
    // Spare rows between two images would keep their old bytes. After the last image they do not
    // matter, so a single layer is exempt.
    if (multiple_layers && copy->destination.rowsPerImage > height_in_blocks) {
        return false;
    }
    // The same holds for padding between rows: 64 texels of 4 bytes fill 256 bytes, so a
    // bytesPerRow of 512 leaves a gap once a second row or layer follows.
    if ((multiple_layers || height_in_blocks >= 2) &&
        width_in_blocks * info.block.byteSize < copy->destination.bytesPerRow) {
        return false;
    }
    ResultOrError<uint64_t> required = ComputeRequiredBytesInCopy(
        info, size, copy->destination.bytesPerRow, copy->destination.rowsPerImage);
    if (required.IsError()) {
        // False is the cautious answer: the caller then cannot assume that the old contents are
        // all replaced.
        return false;
    }
    return copy->destination.buffer->IsFullBufferRange(0, required.TakeValue());
}

namespace {

// Truncates toward zero; values outside the type's range (only possible with validation
// skipped) saturate, and a NaN gives 0, instead of being undefined.
template <typename T>
T TruncateClearValue(double value) {
    // Has to come first: a NaN compares false with both limits and would reach the cast.
    if (std::isnan(value)) {
        return 0;
    }
    // Both limits of a 32-bit type are exact as doubles, so the comparisons are too. For int32_t,
    // -1.7 gives -1 and 3e9 gives 2147483647; for uint32_t, 3e9 is kept and -1.7 gives 0.
    constexpr double kLowest = static_cast<double>(std::numeric_limits<T>::lowest());
    constexpr double kMax = static_cast<double>(std::numeric_limits<T>::max());
    if (value <= kLowest) {
        return std::numeric_limits<T>::lowest();
    }
    if (value >= kMax) {
        return std::numeric_limits<T>::max();
    }
    return static_cast<T>(value);
}

}  // namespace

std::array<float, 4> ToFloatColor(const WGPUColor& color) {
    return {static_cast<float>(color.r), static_cast<float>(color.g), static_cast<float>(color.b),
            static_cast<float>(color.a)};
}

std::array<int32_t, 4> ToInt32Color(const WGPUColor& color) {
    // Converts from the doubles directly, since going through float would lose large integers:
    // 16777217 would become 16777216.
    return {TruncateClearValue<int32_t>(color.r), TruncateClearValue<int32_t>(color.g),
            TruncateClearValue<int32_t>(color.b), TruncateClearValue<int32_t>(color.a)};
}

std::array<uint32_t, 4> ToUInt32Color(const WGPUColor& color) {
    return {TruncateClearValue<uint32_t>(color.r), TruncateClearValue<uint32_t>(color.g),
            TruncateClearValue<uint32_t>(color.b), TruncateClearValue<uint32_t>(color.a)};
}

}  // namespace vorn::native
