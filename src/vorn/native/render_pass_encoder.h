// Render pass encoders; see programmable_encoder.h for what they do before encoding exists.

#ifndef SRC_VORN_NATIVE_RENDER_PASS_ENCODER_H_
#define SRC_VORN_NATIVE_RENDER_PASS_ENCODER_H_

#include <cstddef>
#include <cstdint>

#include "vorn/native/render_encoder_base.h"

namespace vorn::native {

class QuerySetBase;
class RenderBundleBase;

class RenderPassEncoder : public RenderEncoderBase {
  public:
    static Ref<RenderPassEncoder> MakeError(DeviceBase* device, const char* label);

    ObjectType GetType() const override;

    void APIBeginOcclusionQuery(uint32_t query_index);
    void APIEnd();
    void APIEndOcclusionQuery();
    void APIExecuteBundles(size_t bundle_count, RenderBundleBase* const* bundles);
    void APIPixelLocalStorageBarrier();
    void APISetBlendConstant(const WGPUColor* color);
    void APISetScissorRect(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
    void APISetStencilReference(uint32_t reference);
    void APISetViewport(float x,
                        float y,
                        float width,
                        float height,
                        float min_depth,
                        float max_depth);
    void APIWriteTimestamp(QuerySetBase* query_set, uint32_t query_index);

  protected:
    RenderPassEncoder(DeviceBase* device, ErrorTag tag, const char* label);
    ~RenderPassEncoder() override;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_RENDER_PASS_ENCODER_H_
