// Pipeline layouts: the bind group layouts a pipeline is compiled against, its pixel local
// storage slots, and the default layout made from a pipeline's stages.

#ifndef SRC_VORN_NATIVE_PIPELINE_LAYOUT_H_
#define SRC_VORN_NATIVE_PIPELINE_LAYOUT_H_

#include <array>
#include <bitset>
#include <cstdint>
#include <utility>
#include <vector>

#include "vorn/common/constants.h"
#include "vorn/common/content_less_object_cache.h"
#include "vorn/native/cached_object.h"
#include "vorn/native/error.h"
#include "vorn/native/object_base.h"
#include "vorn/native/pipeline.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

class BindGroupLayoutBase;
class BindGroupLayoutInternalBase;

using BindGroupMask = std::bitset<kMaxBindGroups>;

/// `token` is 0 for the application's layouts and the default layout's own for those it makes:
/// bind group layouts of another pipeline's default layout are refused.
MaybeError ValidatePipelineLayoutDescriptor(const DeviceBase* device,
                                            const WGPUPipelineLayoutDescriptor* descriptor,
                                            uint64_t token = 0);

/// The pixel local storage of a layout or a pass: the features, the total size, and each
/// attachment's (offset, format) inside it.
MaybeError ValidatePLSInfo(const DeviceBase* device,
                           uint64_t total_size,
                           const std::vector<std::pair<uint64_t, WGPUTextureFormat>>& attachments);

class PipelineLayoutBase : public ApiObjectBase,
                           public CachedObject,
                           public ContentLessObjectCacheable<PipelineLayoutBase> {
  public:
    enum class Tracking { Tracked, Untracked };

    /// An untracked layout only serves as a cache lookup. The null backend uses the class
    /// itself.
    PipelineLayoutBase(DeviceBase* device,
                       const WGPUPipelineLayoutDescriptor* descriptor,
                       Tracking tracking);
    static Ref<PipelineLayoutBase> MakeError(DeviceBase* device, const char* label = nullptr);

    /// The layout of a pipeline made without one, from the bindings its stages use.
    static ResultOrError<Ref<PipelineLayoutBase>> CreateDefault(
        DeviceBase* device,
        const std::vector<PipelineStageInput>& stages);

    ObjectType GetType() const override;
    uint64_t ComputeContentHash() const override;
    static bool EqualForCache(const PipelineLayoutBase* a, const PipelineLayoutBase* b);

    /// The internal layout of a group in the mask.
    BindGroupLayoutInternalBase* GetBindGroupLayout(uint32_t group) const;
    /// The layout object of a group, as the application or the default layout gave it.
    BindGroupLayoutBase* GetApiBindGroupLayout(uint32_t group) const;
    const BindGroupMask& GetBindGroupLayoutsMask() const { return mask_; }
    bool UsesPixelLocalStorage() const { return has_pixel_local_storage_; }
    /// One format per 4 bytes of pixel local storage, Undefined where no attachment starts.
    const std::vector<WGPUTextureFormat>& GetStorageAttachmentFormats() const {
        return storage_attachment_formats_;
    }
    bool HasStorageAttachments() const;

    /// The leading groups both layouts have with the same layout object.
    uint32_t CountLeadingSharedGroups(const PipelineLayoutBase* other) const;
    BindGroupMask SharedGroupsMask(const PipelineLayoutBase* other) const;

  protected:
    PipelineLayoutBase(DeviceBase* device, ErrorTag tag, const char* label);
    ~PipelineLayoutBase() override;

    void DestroyImpl() override;

  private:
    std::array<Ref<BindGroupLayoutBase>, kMaxBindGroups> bind_group_layouts_;
    BindGroupMask mask_;
    bool has_pixel_local_storage_ = false;
    std::vector<WGPUTextureFormat> storage_attachment_formats_;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_PIPELINE_LAYOUT_H_
