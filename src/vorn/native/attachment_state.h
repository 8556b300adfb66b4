// Attachment states: the render targets of a pipeline, bundle or pass, one object per content.

#ifndef SRC_VORN_NATIVE_ATTACHMENT_STATE_H_
#define SRC_VORN_NATIVE_ATTACHMENT_STATE_H_

#include <array>
#include <cstdint>
#include <vector>

#include "vorn/common/content_less_object_cache.h"
#include "vorn/native/cached_object.h"
#include "vorn/native/object_base.h"
#include "webgpu/webgpu.h"

// Attachment states: which colour slots hold attachments and with which formats, the
// depth-stencil format, the sample count, and the render-to-single-sampled and pixel local
// storage extensions. The device keeps one object per content, so that a pass, a pipeline and a
// bundle are compatible exactly when they hold the same object.

namespace vorn::native {

/// The colour slots of a pass, fixed by the API; the device limit is at most this.
inline constexpr uint32_t kMaxColorAttachments = 8;

class AttachmentState : public ObjectBase,
                        public CachedObject,
                        public ContentLessObjectCacheable<AttachmentState> {
  public:
    /// The blueprints that the device looks up in its cache; the descriptors were validated.
    AttachmentState(DeviceBase* device, const WGPURenderBundleEncoderDescriptor* descriptor);
    /// `storage_attachment_slots` is the layout's format per 4-byte slot of its pixel local
    /// storage; `has_pixel_local_storage` whether the layout has any.
    AttachmentState(DeviceBase* device,
                    const WGPURenderPipelineDescriptor* descriptor,
                    bool has_pixel_local_storage,
                    std::vector<WGPUTextureFormat> storage_attachment_slots);
    AttachmentState(DeviceBase* device, const WGPURenderPassDescriptor* descriptor);
    /// The copy that the device inserts in its cache, with the blueprint's hash.
    explicit AttachmentState(const AttachmentState& blueprint);

    uint32_t GetColorAttachmentsMask() const { return color_attachments_set_; }
    bool HasColorAttachment(uint32_t slot) const {
        return ((color_attachments_set_ >> slot) & 1) != 0;
    }
    WGPUTextureFormat GetColorAttachmentFormat(uint32_t slot) const { return color_formats_[slot]; }
    bool HasDepthStencilAttachment() const {
        return depth_stencil_format_ != WGPUTextureFormat_Undefined;
    }
    WGPUTextureFormat GetDepthStencilFormat() const { return depth_stencil_format_; }
    uint32_t GetSampleCount() const { return sample_count_; }
    bool IsMSAARenderToSingleSampledEnabled() const { return is_msaa_render_to_single_sampled_; }
    bool HasPixelLocalStorage() const { return has_pixel_local_storage_; }
    const std::vector<WGPUTextureFormat>& GetStorageAttachmentSlots() const {
        return storage_attachment_slots_;
    }

    uint64_t ComputeContentHash() const override;
    static bool EqualForCache(const AttachmentState* a, const AttachmentState* b);

  protected:
    ~AttachmentState() override;

    /// Leaves the cache before the object goes.
    void DeleteThis() override;

  private:
    uint32_t color_attachments_set_ = 0;
    std::array<WGPUTextureFormat, kMaxColorAttachments> color_formats_ = {};
    WGPUTextureFormat depth_stencil_format_ = WGPUTextureFormat_Undefined;
    uint32_t sample_count_ = 0;
    bool is_msaa_render_to_single_sampled_ = false;
    bool has_pixel_local_storage_ = false;
    std::vector<WGPUTextureFormat> storage_attachment_slots_;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_ATTACHMENT_STATE_H_
