// Render pipelines, shared by content through the device's cache.

#ifndef SRC_VORN_NATIVE_RENDER_PIPELINE_H_
#define SRC_VORN_NATIVE_RENDER_PIPELINE_H_

#include "vorn/common/content_less_object_cache.h"
#include "vorn/native/pipeline.h"

// Render pipelines, shared by content through the device's cache. The frontend here holds the
// stages; the fixed-function state and its validation come with the render pipeline's own rules.

namespace vorn::native {

/// Checks the chain, the layout and the stages.
MaybeError ValidateRenderPipelineDescriptor(DeviceBase* device,
                                            const WGPURenderPipelineDescriptor* descriptor);

class RenderPipelineBase : public PipelineBase,
                           public ContentLessObjectCacheable<RenderPipelineBase> {
  public:
    static Ref<RenderPipelineBase> MakeError(DeviceBase* device, const char* label);

    ObjectType GetType() const override;
    uint64_t ComputeContentHash() const override;
    static bool EqualForCache(const RenderPipelineBase* a, const RenderPipelineBase* b);

  protected:
    /// The descriptor has its layout.
    RenderPipelineBase(DeviceBase* device, const WGPURenderPipelineDescriptor* descriptor);
    RenderPipelineBase(DeviceBase* device, ErrorTag tag, const char* label);
    ~RenderPipelineBase() override;

    void DestroyImpl() override;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_RENDER_PIPELINE_H_
