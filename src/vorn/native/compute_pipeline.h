// Compute pipelines: one compute stage bound to a layout, shared by content through the device's
// cache.

#ifndef SRC_VORN_NATIVE_COMPUTE_PIPELINE_H_
#define SRC_VORN_NATIVE_COMPUTE_PIPELINE_H_

#include <vector>

#include "vorn/common/content_less_object_cache.h"
#include "vorn/native/pipeline.h"

namespace vorn::native {

MaybeError ValidateComputePipelineDescriptor(DeviceBase* device,
                                             const WGPUComputePipelineDescriptor* descriptor);
/// The compute stage of a descriptor.
std::vector<PipelineStageInput> CollectComputeStages(
    const WGPUComputePipelineDescriptor* descriptor);

class ComputePipelineBase : public PipelineBase,
                            public ContentLessObjectCacheable<ComputePipelineBase> {
  public:
    static Ref<ComputePipelineBase> MakeError(DeviceBase* device, const char* label);

    ObjectType GetType() const override;
    uint64_t ComputeContentHash() const override;
    static bool EqualForCache(const ComputePipelineBase* a, const ComputePipelineBase* b);

  protected:
    /// The descriptor passed validation and carries its layout.
    ComputePipelineBase(DeviceBase* device, const WGPUComputePipelineDescriptor* descriptor);
    ComputePipelineBase(DeviceBase* device, ErrorTag tag, const char* label);
    ~ComputePipelineBase() override;

    void DestroyImpl() override;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_COMPUTE_PIPELINE_H_
