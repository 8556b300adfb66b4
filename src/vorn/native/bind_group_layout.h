// Bind group layouts as the application holds them: a shared content and a compatibility token.

#ifndef SRC_VORN_NATIVE_BIND_GROUP_LAYOUT_H_
#define SRC_VORN_NATIVE_BIND_GROUP_LAYOUT_H_

#include <cstdint>

#include "vorn/native/error.h"
#include "vorn/native/object_base.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

class BindGroupLayoutInternalBase;

class BindGroupLayoutBase : public ApiObjectBase {
  public:
    /// Token 0 marks a layout made from the application's descriptor; default layouts carry the
    /// token of their pipeline.
    BindGroupLayoutBase(DeviceBase* device,
                        const char* label,
                        Ref<BindGroupLayoutInternalBase> internal_layout,
                        uint64_t pipeline_compatibility_token);
    static Ref<BindGroupLayoutBase> MakeError(DeviceBase* device, const char* label = nullptr);

    ObjectType GetType() const override;

    BindGroupLayoutInternalBase* GetInternalBindGroupLayout() const {
        return internal_layout_.Get();
    }
    uint64_t GetPipelineCompatibilityToken() const { return pipeline_compatibility_token_; }

  protected:
    BindGroupLayoutBase(DeviceBase* device, ErrorTag tag, const char* label);
    ~BindGroupLayoutBase() override;

    void DestroyImpl() override;

  private:
    Ref<BindGroupLayoutInternalBase> internal_layout_;
    uint64_t pipeline_compatibility_token_ = 0;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_BIND_GROUP_LAYOUT_H_
