// External textures: one or two planes of a video frame and the parameters that convert them,
// bound to shaders as one texture_external.

#ifndef SRC_VORN_NATIVE_EXTERNAL_TEXTURE_H_
#define SRC_VORN_NATIVE_EXTERNAL_TEXTURE_H_

#include <array>
#include <cstdint>

#include "vorn/native/error.h"
#include "vorn/native/object_base.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

class BufferBase;
class TextureViewBase;

/// The parameter record the shader transforms read, laid out as their WGSL uniform structure.
struct ExternalTextureParams {
    uint32_t numPlanes;
    uint32_t doYuvToRgbConversionOnly;
    uint32_t padding[2];
    float yuvToRgbConversionMatrix[12];
    float gammaDecodeParams[8];
    float gammaEncodeParams[8];
    float gamutConversionMatrix[12];
    float coordTransformationMatrix[6];
};
static_assert(sizeof(ExternalTextureParams) == 200);

/// The buffer of the record: the structure's size rounded to its 16-byte alignment, as the
/// shader declares it.
inline constexpr uint64_t kExternalTextureParamsBufferSize = 208;

MaybeError ValidateExternalTextureDescriptor(const DeviceBase* device,
                                             const WGPUExternalTextureDescriptor* descriptor);

/// The coordinate transform of a visible rectangle of plane 0, with flip and rotation: six
/// coefficients c0 to c5 of u' = c0 u + c2 v + c4, v' = c1 u + c3 v + c5.
std::array<float, 6> ComputeExternalTextureCoordinateTransform(
    const WGPUExternalTextureDescriptor& descriptor,
    uint32_t plane0_width,
    uint32_t plane0_height);

class ExternalTextureBase : public ApiObjectBase {
  public:
    enum class State : uint32_t { Active = 0, Expired = 1, Destroyed = 2 };

    static ResultOrError<Ref<ExternalTextureBase>> Create(
        DeviceBase* device,
        const WGPUExternalTextureDescriptor* descriptor);
    static Ref<ExternalTextureBase> MakeError(DeviceBase* device, const char* label = nullptr);

    ObjectType GetType() const override;

    /// Plane 0, plane 1 (or the device's placeholder) and an empty third slot.
    const std::array<Ref<TextureViewBase>, 3>& GetTextureViews() const { return texture_views_; }
    BufferBase* GetParamsBuffer() const { return params_buffer_.Get(); }
    const WGPUOrigin2D& GetVisibleOrigin() const { return visible_origin_; }
    const WGPUExtent2D& GetVisibleSize() const { return visible_size_; }
    State GetState() const { return state_; }
    MaybeError ValidateCanUseInSubmitNow() const;

    void APIDestroy();
    void APIExpire();
    void APIRefresh();

  protected:
    ExternalTextureBase(DeviceBase* device, const WGPUExternalTextureDescriptor* descriptor);
    ExternalTextureBase(DeviceBase* device, ErrorTag tag, const char* label);
    ~ExternalTextureBase() override;

    void DestroyImpl() override;

  private:
    MaybeError Initialize(DeviceBase* device, const WGPUExternalTextureDescriptor* descriptor);
    MaybeError ValidateRefresh();
    MaybeError ValidateExpire();

    Ref<BufferBase> params_buffer_;
    std::array<Ref<TextureViewBase>, 3> texture_views_;
    WGPUOrigin2D visible_origin_ = {0, 0};
    WGPUExtent2D visible_size_ = {0, 0};
    State state_;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_EXTERNAL_TEXTURE_H_
