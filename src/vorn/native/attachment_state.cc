// Attachment states: the render targets of a pipeline, bundle or pass, one object per content.

#include "vorn/native/attachment_state.h"

#include <utility>

#include "vorn/native/chain_utils.h"
#include "vorn/native/object_content_hasher.h"
#include "vorn/native/texture.h"
#include "vorn/native/texture_view.h"

namespace vorn::native {

AttachmentState::AttachmentState(DeviceBase* device,
                                 const WGPURenderBundleEncoderDescriptor* descriptor)
    : ObjectBase(device), sample_count_(descriptor->sampleCount) {
    for (size_t i = 0; i < descriptor->colorFormatCount && i < kMaxColorAttachments; ++i) {
        WGPUTextureFormat format = descriptor->colorFormats[i];
        if (format != WGPUTextureFormat_Undefined) {
            color_attachments_set_ |= 1u << i;
            color_formats_[i] = format;
        }
    }
    depth_stencil_format_ = descriptor->depthStencilFormat;
    SetContentHash(ComputeContentHash());
}

AttachmentState::AttachmentState(DeviceBase* device,
                                 const WGPURenderPipelineDescriptor* descriptor,
                                 bool has_pixel_local_storage,
                                 std::vector<WGPUTextureFormat> storage_attachment_slots)
    : ObjectBase(device),
      sample_count_(descriptor->multisample.count),
      has_pixel_local_storage_(has_pixel_local_storage),
      storage_attachment_slots_(std::move(storage_attachment_slots)) {
    if (const auto* render_to_single_sampled =
            FindChainedStruct<WGPUVornMultisampleStateRenderToSingleSampled>(
                descriptor->multisample.nextInChain,
                WGPUSType_VornMultisampleStateRenderToSingleSampled)) {
        is_msaa_render_to_single_sampled_ = render_to_single_sampled->enabled != 0;
    }
    if (descriptor->fragment != nullptr) {
        const WGPUFragmentState& fragment = *descriptor->fragment;
        for (size_t i = 0; i < fragment.targetCount && i < kMaxColorAttachments; ++i) {
            WGPUTextureFormat format = fragment.targets[i].format;
            if (format != WGPUTextureFormat_Undefined) {
                color_attachments_set_ |= 1u << i;
                color_formats_[i] = format;
            }
        }
    }
    if (descriptor->depthStencil != nullptr) {
        depth_stencil_format_ = descriptor->depthStencil->format;
    }
    SetContentHash(ComputeContentHash());
}

AttachmentState::AttachmentState(DeviceBase* device, const WGPURenderPassDescriptor* descriptor)
    : ObjectBase(device) {
    for (size_t i = 0; i < descriptor->colorAttachmentCount && i < kMaxColorAttachments; ++i) {
        const WGPURenderPassColorAttachment& attachment = descriptor->colorAttachments[i];
        const auto* view = reinterpret_cast<const TextureViewBase*>(attachment.view);
        if (view == nullptr) {
            continue;
        }
        color_attachments_set_ |= 1u << i;
        color_formats_[i] = view->GetFormat().format;
        uint32_t candidate = view->GetTexture()->GetSampleCount();
        if (const auto* render_to_single_sampled =
                FindChainedStruct<WGPUVornRenderPassColorAttachmentRenderToSingleSampled>(
                    attachment.nextInChain,
                    WGPUSType_VornRenderPassColorAttachmentRenderToSingleSampled)) {
            if (render_to_single_sampled->implicitSampleCount > 1) {
                is_msaa_render_to_single_sampled_ = true;
                candidate = render_to_single_sampled->implicitSampleCount;
            }
        }
        if (sample_count_ == 0) {
            sample_count_ = candidate;
        }
    }
    if (descriptor->depthStencilAttachment != nullptr) {
        const auto* view =
            reinterpret_cast<const TextureViewBase*>(descriptor->depthStencilAttachment->view);
        depth_stencil_format_ = view->GetFormat().format;
        if (sample_count_ == 0) {
            sample_count_ = view->GetTexture()->GetSampleCount();
        }
    }
    if (const auto* pixel_local_storage = FindChainedStruct<WGPURenderPassPixelLocalStorage>(
            descriptor->nextInChain, WGPUSType_RenderPassPixelLocalStorage)) {
        has_pixel_local_storage_ = true;
        storage_attachment_slots_.assign(pixel_local_storage->totalPixelLocalStorageSize / 4,
                                         WGPUTextureFormat_Undefined);
        for (size_t i = 0; i < pixel_local_storage->storageAttachmentCount; ++i) {
            const WGPURenderPassStorageAttachment& attachment =
                pixel_local_storage->storageAttachments[i];
            const auto* view = reinterpret_cast<const TextureViewBase*>(attachment.storage);
            uint64_t slot = attachment.offset / 4;
            if (slot < storage_attachment_slots_.size()) {
                storage_attachment_slots_[slot] = view->GetFormat().format;
            }
            if (sample_count_ == 0) {
                sample_count_ = view->GetTexture()->GetSampleCount();
            }
        }
    }
    SetContentHash(ComputeContentHash());
}

AttachmentState::AttachmentState(const AttachmentState& blueprint)
    : ObjectBase(blueprint.GetDevice()),
      CachedObject(),
      ContentLessObjectCacheable<AttachmentState>(),
      color_attachments_set_(blueprint.color_attachments_set_),
      color_formats_(blueprint.color_formats_),
      depth_stencil_format_(blueprint.depth_stencil_format_),
      sample_count_(blueprint.sample_count_),
      is_msaa_render_to_single_sampled_(blueprint.is_msaa_render_to_single_sampled_),
      has_pixel_local_storage_(blueprint.has_pixel_local_storage_),
      storage_attachment_slots_(blueprint.storage_attachment_slots_) {
    SetContentHash(blueprint.GetContentHash());
}

AttachmentState::~AttachmentState() = default;

void AttachmentState::DeleteThis() {
    Uncache();
    ObjectBase::DeleteThis();
}

uint64_t AttachmentState::ComputeContentHash() const {
    ObjectContentHasher hasher;
    hasher.Record(color_attachments_set_);
    for (uint32_t slot = 0; slot < kMaxColorAttachments; ++slot) {
        if (HasColorAttachment(slot)) {
            hasher.Record(color_formats_[slot]);
        }
    }
    hasher.Record(depth_stencil_format_);
    hasher.Record(sample_count_);
    hasher.Record(is_msaa_render_to_single_sampled_);
    hasher.Record(has_pixel_local_storage_);
    hasher.Record(storage_attachment_slots_);
    return hasher.GetContentHash();
}

bool AttachmentState::EqualForCache(const AttachmentState* a, const AttachmentState* b) {
    if (a->color_attachments_set_ != b->color_attachments_set_) {
        return false;
    }
    for (uint32_t slot = 0; slot < kMaxColorAttachments; ++slot) {
        if (a->HasColorAttachment(slot) && a->color_formats_[slot] != b->color_formats_[slot]) {
            return false;
        }
    }
    return a->depth_stencil_format_ == b->depth_stencil_format_ &&
           a->sample_count_ == b->sample_count_ &&
           a->is_msaa_render_to_single_sampled_ == b->is_msaa_render_to_single_sampled_ &&
           a->has_pixel_local_storage_ == b->has_pixel_local_storage_ &&
           a->storage_attachment_slots_ == b->storage_attachment_slots_;
}

}  // namespace vorn::native
