// AttachmentState: one shared object per set of render targets, so that pipelines, bundles and
// passes are compatible exactly when their states are the same object.

#ifndef SRC_VORN_NATIVE_ATTACHMENT_STATE_H_
#define SRC_VORN_NATIVE_ATTACHMENT_STATE_H_

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

#include "vorn/common/constants.h"
#include "vorn/common/content_less_object_cache.h"
#include "vorn/native/cached_object.h"
#include "vorn/native/object_base.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

// Holds the formats, sample count and storage slots that a pipeline, bundle or pass renders with,
// in a form that can be hashed and compared. The public methods read the fields and none changes
// them, so a state can be shared by many users without its hash going stale.
class PipelineLayoutBase;

using ColorAttachmentMask = std::bitset<kMaxColorAttachments>;

class AttachmentState final : public ObjectBase,
                              public CachedObject,
                              public ContentLessObjectCacheable<AttachmentState> {
  public:
    AttachmentState(DeviceBase* device, const WGPURenderBundleEncoderDescriptor* descriptor);
    // The layout may be null, which stands for no pixel local storage.
    AttachmentState(DeviceBase* device,
                    const WGPURenderPipelineDescriptor* descriptor,
                    const PipelineLayoutBase* layout);
    AttachmentState(DeviceBase* device, const WGPURenderPassDescriptor* descriptor);
    /// A copy of a blueprint, with its hash.
    AttachmentState(const AttachmentState& blueprint);

    uint64_t ComputeContentHash() const override;
    // Compares contents field by field, not addresses or hashes.
    static bool EqualForCache(const AttachmentState* a, const AttachmentState* b);

    ColorAttachmentMask GetColorAttachmentsMask() const { return color_attachments_set_; }
    // The slot must be below kMaxColorAttachments, as the array access is unchecked. A slot
    // outside the mask gives Undefined.
    WGPUTextureFormat GetColorAttachmentFormat(size_t slot) const { return color_formats_[slot]; }
    bool HasDepthStencilAttachment() const {
        return depth_stencil_format_ != WGPUTextureFormat_Undefined;
    }
    WGPUTextureFormat GetDepthStencilFormat() const { return depth_stencil_format_; }
    uint32_t GetSampleCount() const { return sample_count_; }
    bool IsMSAARenderToSingleSampledEnabled() const { return msaa_render_to_single_sampled_; }
    bool HasPixelLocalStorage() const { return has_pixel_local_storage_; }
    // The reference is valid while the state lives.
    const std::vector<WGPUTextureFormat>& GetStorageAttachmentSlots() const {
        return storage_attachment_slots_;
    }

  private:
    ~AttachmentState() override;

    /// Leaves the device's cache before the object goes.
    void DeleteThis() override;

    ColorAttachmentMask color_attachments_set_;
    std::array<WGPUTextureFormat, kMaxColorAttachments> color_formats_ = {};
    WGPUTextureFormat depth_stencil_format_ = WGPUTextureFormat_Undefined;
    // Stays 0 for a pass in which no attachment supplies a count.
    uint32_t sample_count_ = 0;
    bool msaa_render_to_single_sampled_ = false;
    bool has_pixel_local_storage_ = false;
    // For a pass, indexed by byte offset divided by 4, with Undefined where nothing is attached.
    // Its length thus carries the total size.
    std::vector<WGPUTextureFormat> storage_attachment_slots_;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_ATTACHMENT_STATE_H_
