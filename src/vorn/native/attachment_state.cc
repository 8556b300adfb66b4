// AttachmentState: one shared object per set of render targets, so that pipelines, bundles and
// passes are compatible exactly when their states are the same object.

#include "vorn/native/attachment_state.h"

#include <algorithm>

#include "vorn/native/chain_utils.h"
#include "vorn/native/object_content_hasher.h"
#include "vorn/native/pipeline_layout.h"
#include "vorn/native/texture.h"
#include "vorn/native/texture_view.h"

namespace vorn::native {

namespace {

// Builds one kind of state from three descriptions: a bundle encoder's formats, a pipeline's
// targets with its layout, or a pass's texture views. Each of these constructors fills the fields
// first and stores the content hash last, so a field changed afterwards would leave the hash
// stale. ComputeContentHash and EqualForCache go by the same fields, which makes equal states hash
// alike; a new field belongs in both, and in the copy constructor. API view handles are cast to
// the native object, and a null handle stays null.
const TextureViewBase* View(WGPUTextureView view) {
    return reinterpret_cast<const TextureViewBase*>(view);
}

}  // namespace

AttachmentState::AttachmentState(DeviceBase* device,
                                 const WGPURenderBundleEncoderDescriptor* descriptor)
    : ObjectBase(device) {
    // The clamp keeps the index inside the mask and the format array, whatever count the
    // descriptor gives.
    const size_t count = std::min<size_t>(descriptor->colorFormatCount, kMaxColorAttachments);
    for (size_t i = 0; i < count; ++i) {
        if (descriptor->colorFormats[i] != WGPUTextureFormat_Undefined) {
            color_attachments_set_.set(i);
            color_formats_[i] = descriptor->colorFormats[i];
        }
    }
    // A bundle encoder descriptor is read for nothing more than formats and sample count. The
    // single-sampled flag and pixel local storage keep their false defaults, so a bundle's state
    // never equals one that has either.
    depth_stencil_format_ = descriptor->depthStencilFormat;
    sample_count_ = descriptor->sampleCount;
    SetContentHash(ComputeContentHash());
}

AttachmentState::AttachmentState(DeviceBase* device,
                                 const WGPURenderPipelineDescriptor* descriptor,
                                 const PipelineLayoutBase* layout)
    : ObjectBase(device) {
    sample_count_ = descriptor->multisample.count;
    // The flag stays false when the struct is not chained, and also when it is chained with
    // enabled set to 0.
    if (const auto* single = FindChainedStruct<WGPUVornMultisampleStateRenderToSingleSampled>(
            descriptor->multisample.nextInChain,
            WGPUSType_VornMultisampleStateRenderToSingleSampled)) {
        msaa_render_to_single_sampled_ = single->enabled != 0;
    }
    // A pipeline without a fragment stage has an empty colour mask; its depth-stencil format and
    // sample count still count.
    if (descriptor->fragment != nullptr) {
        const size_t count =
            std::min<size_t>(descriptor->fragment->targetCount, kMaxColorAttachments);
        for (size_t i = 0; i < count; ++i) {
            WGPUTextureFormat format = descriptor->fragment->targets[i].format;
            if (format != WGPUTextureFormat_Undefined) {
                color_attachments_set_.set(i);
                color_formats_[i] = format;
            }
        }
    }
    if (descriptor->depthStencil != nullptr) {
        depth_stencil_format_ = descriptor->depthStencil->format;
    }
    // A null layout means no pixel local storage and an empty slot list.
    if (layout != nullptr) {
        has_pixel_local_storage_ = layout->UsesPixelLocalStorage();
        storage_attachment_slots_ = layout->GetStorageAttachmentFormats();
    }
    SetContentHash(ComputeContentHash());
}

AttachmentState::AttachmentState(DeviceBase* device, const WGPURenderPassDescriptor* descriptor)
    : ObjectBase(device) {
    const size_t count = std::min<size_t>(descriptor->colorAttachmentCount, kMaxColorAttachments);
    for (size_t i = 0; i < count; ++i) {
        const WGPURenderPassColorAttachment& attachment = descriptor->colorAttachments[i];
        const TextureViewBase* view = View(attachment.view);
        // A null view leaves its slot out but does not shift the later ones, just as an undefined
        // target does in a pipeline. That is what lets the two compare equal.
        if (view == nullptr) {
            continue;
        }
        color_attachments_set_.set(i);
        color_formats_[i] = view->GetFormat().format;
        // The texture's own count applies unless an implicit count above 1 is chained. A texture
        // of 1 sample with an implicit count of 4 gives 4 and sets the flag, which matches a
        // flagged pipeline whose multisample count is 4.
        uint32_t candidate = view->GetTexture()->GetSampleCount();
        if (const auto* single =
                FindChainedStruct<WGPUVornRenderPassColorAttachmentRenderToSingleSampled>(
                    attachment.nextInChain,
                    WGPUSType_VornRenderPassColorAttachmentRenderToSingleSampled);
            single != nullptr && single->implicitSampleCount > 1) {
            msaa_render_to_single_sampled_ = true;
            candidate = single->implicitSampleCount;
        }
        // Here 0 means that no count has been found yet. The first attachment with a view decides,
        // and later ones leave the count alone.
        if (sample_count_ == 0) {
            sample_count_ = candidate;
        }
    }
    if (descriptor->depthStencilAttachment != nullptr) {
        const TextureViewBase* view = View(descriptor->depthStencilAttachment->view);
        if (view != nullptr) {
            depth_stencil_format_ = view->GetFormat().format;
            if (sample_count_ == 0) {
                sample_count_ = view->GetTexture()->GetSampleCount();
            }
        }
    }
    if (const auto* pls = FindChainedStruct<WGPURenderPassPixelLocalStorage>(
            descriptor->nextInChain, WGPUSType_RenderPassPixelLocalStorage)) {
        has_pixel_local_storage_ = true;
        // One slot per 4 bytes: a total size of 8 gives two slots, and a storage attachment at
        // offset 4 lands in slot 1. Slots that no attachment names stay Undefined.
        storage_attachment_slots_.assign(pls->totalPixelLocalStorageSize / 4,
                                         WGPUTextureFormat_Undefined);
        for (size_t i = 0; i < pls->storageAttachmentCount; ++i) {
            const WGPURenderPassStorageAttachment& attachment = pls->storageAttachments[i];
            const TextureViewBase* view = View(attachment.storage);
            const uint64_t slot = attachment.offset / 4;
            // Keeps the write below inside the vector when an offset lies at or past the total
            // size.
            if (view == nullptr || slot >= storage_attachment_slots_.size()) {
                continue;
            }
            storage_attachment_slots_[slot] = view->GetFormat().format;
            if (sample_count_ == 0) {
                sample_count_ = view->GetTexture()->GetSampleCount();
            }
        }
    }
    SetContentHash(ComputeContentHash());
}

// The object joins the blueprint's device, but its caching bases are constructed afresh instead of
// copied. The hash is therefore set explicitly; it can be taken over without recomputing because
// all hashed fields are the same.
AttachmentState::AttachmentState(const AttachmentState& blueprint)
    : ObjectBase(blueprint.GetDevice()),
      CachedObject(),
      ContentLessObjectCacheable<AttachmentState>(),
      color_attachments_set_(blueprint.color_attachments_set_),
      color_formats_(blueprint.color_formats_),
      depth_stencil_format_(blueprint.depth_stencil_format_),
      sample_count_(blueprint.sample_count_),
      msaa_render_to_single_sampled_(blueprint.msaa_render_to_single_sampled_),
      has_pixel_local_storage_(blueprint.has_pixel_local_storage_),
      storage_attachment_slots_(blueprint.storage_attachment_slots_) {
    SetContentHash(blueprint.GetContentHash());
}

AttachmentState::~AttachmentState() = default;

void AttachmentState::DeleteThis() {
    // Has to precede the base call, after which the object's members can no longer be used.
    Uncache();
    RefCounted::DeleteThis();
}

uint64_t AttachmentState::ComputeContentHash() const {
    ObjectContentHasher hasher;
    // The mask is recorded because unset slots add nothing below: without it, one format in slot 0
    // and the same format in slot 1 would hash alike.
    hasher.Record(static_cast<uint32_t>(color_attachments_set_.to_ulong()));
    for (size_t slot = 0; slot < kMaxColorAttachments; ++slot) {
        if (color_attachments_set_[slot]) {
            hasher.Record(color_formats_[slot]);
        }
    }
    hasher.Record(depth_stencil_format_);
    hasher.Record(sample_count_);
    hasher.Record(msaa_render_to_single_sampled_);
    hasher.Record(has_pixel_local_storage_);
    hasher.Record(storage_attachment_slots_);
    return hasher.GetContentHash();
}

bool AttachmentState::EqualForCache(const AttachmentState* a, const AttachmentState* b) {
    if (a->color_attachments_set_ != b->color_attachments_set_) {
        return false;
    }
    // The masks are equal by now, so testing a's bit covers b as well. Formats of unset slots are
    // ignored, as they are in the hash.
    for (size_t slot = 0; slot < kMaxColorAttachments; ++slot) {
        if (a->color_attachments_set_[slot] && a->color_formats_[slot] != b->color_formats_[slot]) {
            return false;
        }
    }
    return a->depth_stencil_format_ == b->depth_stencil_format_ &&
           a->sample_count_ == b->sample_count_ &&
           a->msaa_render_to_single_sampled_ == b->msaa_render_to_single_sampled_ &&
           a->has_pixel_local_storage_ == b->has_pixel_local_storage_ &&
           a->storage_attachment_slots_ == b->storage_attachment_slots_;
}

}  // namespace vorn::native
