// Bind groups: resources attached to the bindings of one layout, and the validation of their
// descriptors.

#ifndef SRC_VORN_NATIVE_BIND_GROUP_H_
#define SRC_VORN_NATIVE_BIND_GROUP_H_

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "vorn/native/bind_group_layout_internal.h"
#include "vorn/native/error.h"
#include "vorn/native/object_base.h"
#include "vorn/native/usage_validation_mode.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

class BindGroupLayoutBase;
class BufferBase;
class ExternalTextureBase;
class SamplerBase;
class TextureViewBase;

MaybeError ValidateBindGroupDescriptor(DeviceBase* device,
                                       const WGPUBindGroupDescriptor* descriptor,
                                       UsageValidationMode mode = UsageValidationMode::Default);

struct BufferBinding {
    BufferBase* buffer = nullptr;
    uint64_t offset = 0;
    uint64_t size = 0;
};

class BindGroupBase : public ApiObjectBase {
  public:
    static Ref<BindGroupBase> MakeError(DeviceBase* device, const char* label);

    ObjectType GetType() const override;

    /// The internal layout.
    BindGroupLayoutInternalBase* GetLayout() const;
    /// The layout the group was created with.
    BindGroupLayoutBase* GetFrontendLayout() const { return layout_.Get(); }

    BufferBinding GetBindingAsBufferBinding(BindingIndex index) const;
    SamplerBase* GetBindingAsSampler(BindingIndex index) const;
    TextureViewBase* GetBindingAsTextureView(BindingIndex index) const;
    std::span<const uint64_t> GetUnverifiedBufferSizes() const;
    /// `function(binding index, position)` for every buffer binding whose layout gives no
    /// minimum size, in ascending binding index: the order of `GetUnverifiedBufferSizes`.
    void ForEachUnverifiedBufferBindingIndex(
        const std::function<void(BindingIndex, uint32_t)>& function) const;
    const std::vector<Ref<ExternalTextureBase>>& GetBoundExternalTextures() const {
        return bound_external_textures_;
    }

  protected:
    /// `binding_data` is the backend's block of the layout's `GetBindingDataSize` bytes, alive
    /// as long as the group.
    BindGroupBase(DeviceBase* device,
                  const WGPUBindGroupDescriptor* descriptor,
                  void* binding_data);
    BindGroupBase(DeviceBase* device, ErrorTag tag, const char* label);
    ~BindGroupBase() override;

    void DeleteThis() override;
    void DestroyImpl() override;

  private:
    Ref<BindGroupLayoutBase> layout_;
    BindingDataPointers binding_data_;
    std::vector<Ref<ExternalTextureBase>> bound_external_textures_;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_BIND_GROUP_H_
