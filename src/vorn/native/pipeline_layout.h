// Pipeline layouts, shared by content through the device's cache.

#ifndef SRC_VORN_NATIVE_PIPELINE_LAYOUT_H_
#define SRC_VORN_NATIVE_PIPELINE_LAYOUT_H_

#include <cstdint>
#include <vector>

#include "vorn/common/content_less_object_cache.h"
#include "vorn/native/cached_object.h"
#include "vorn/native/error.h"
#include "vorn/native/object_base.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

class BindGroupLayoutBase;

/// Checks the chain, the number of layouts against the device's limit and that each is a valid
/// object of the device.
MaybeError ValidatePipelineLayoutDescriptor(DeviceBase* device,
                                            const WGPUPipelineLayoutDescriptor* descriptor);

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

    /// The layout of a pipeline made without one. Until shaders are reflected it holds no bind
    /// group layouts, which is the layout of entry points that use no resources.
    static ResultOrError<Ref<PipelineLayoutBase>> CreateDefault(DeviceBase* device);

    ObjectType GetType() const override;
    uint64_t ComputeContentHash() const override;
    static bool EqualForCache(const PipelineLayoutBase* a, const PipelineLayoutBase* b);

    const std::vector<Ref<BindGroupLayoutBase>>& GetBindGroupLayouts() const {
        return bind_group_layouts_;
    }

  protected:
    PipelineLayoutBase(DeviceBase* device, ErrorTag tag, const char* label);
    ~PipelineLayoutBase() override;

    void DestroyImpl() override;

  private:
    std::vector<Ref<BindGroupLayoutBase>> bind_group_layouts_;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_PIPELINE_LAYOUT_H_
