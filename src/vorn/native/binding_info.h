// BindingInfo: one binding of a bind group layout, and the kinds of bindings.

#ifndef SRC_VORN_NATIVE_BINDING_INFO_H_
#define SRC_VORN_NATIVE_BINDING_INFO_H_

#include <cstdint>

#include "webgpu/webgpu.h"

namespace vorn::native {

using BindingNumber = uint32_t;
using BindingIndex = uint32_t;

/// What a binding holds; also the kind a shader declares.
enum class BindingInfoType : uint32_t {
    Buffer = 0,
    Sampler = 1,
    Texture = 2,
    StorageTexture = 3,
    ExternalTexture = 4,
};

/// The buffer type and the sample type that only layouts the implementation makes carry.
inline constexpr WGPUBufferBindingType kInternalStorageBufferBinding =
    static_cast<WGPUBufferBindingType>(0xFFFFFFFF);
inline constexpr WGPUTextureSampleType kInternalSampleType =
    static_cast<WGPUTextureSampleType>(0xFFFFFFFF);

/// One binding of an internal layout; only the record named by `bindingType` is filled.
struct BindingInfo {
    BindingNumber binding = 0;
    WGPUShaderStageFlags visibility = WGPUShaderStage_None;
    BindingInfoType bindingType = BindingInfoType::Buffer;
    WGPUBufferBindingLayout buffer = {};
    WGPUSamplerBindingLayout sampler = {};
    WGPUTextureBindingLayout texture = {};
    WGPUStorageTextureBindingLayout storageTexture = {};
};

/// The three bindings that carry one external texture.
struct ExternalTextureBindingExpansion {
    BindingNumber plane0 = 0;
    BindingNumber plane1 = 0;
    BindingNumber params = 0;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_BINDING_INFO_H_
