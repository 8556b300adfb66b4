// Helpers with which the implementation creates WebGPU objects for its own use: they fill the
// descriptors and call the device's creation functions directly, bypassing the C entry points
// (Part 15.222).

#ifndef SRC_VORN_NATIVE_UTILS_WGPU_HELPERS_H_
#define SRC_VORN_NATIVE_UTILS_WGPU_HELPERS_H_

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "vorn/common/ref_counted.h"
#include "vorn/native/error.h"
#include "vorn/native/usage_validation_mode.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

class BindGroupBase;
class BindGroupLayoutBase;
class BufferBase;
class DeviceBase;
class ExternalTextureBase;
class PipelineLayoutBase;
class SamplerBase;
class ShaderModuleBase;
class TextureViewBase;

namespace utils {

/// A shader module of WGSL source, without label and without a compilation-messages receiver.
ResultOrError<Ref<ShaderModuleBase>> CreateShaderModule(DeviceBase* device, const char* source);

/// A buffer mapped at creation, filled with `size` bytes of `data` and unmapped.
ResultOrError<Ref<BufferBase>> CreateBufferFromData(DeviceBase* device,
                                                    WGPUBufferUsageFlags usage,
                                                    const void* data,
                                                    uint64_t size);

template <typename T>
ResultOrError<Ref<BufferBase>> CreateBufferFromData(DeviceBase* device,
                                                    WGPUBufferUsageFlags usage,
                                                    std::initializer_list<T> data) {
    return CreateBufferFromData(device, usage, data.begin(), uint64_t{sizeof(T) * data.size()});
}

/// A pipeline layout of exactly one bind group layout.
ResultOrError<Ref<PipelineLayoutBase>> MakeBasicPipelineLayout(
    DeviceBase* device,
    const Ref<BindGroupLayoutBase>& bind_group_layout);

/// One bind group layout entry: all of its layouts zero except the one a constructor sets.
struct BindingLayoutEntryInitializationHelper : WGPUBindGroupLayoutEntry {
    BindingLayoutEntryInitializationHelper(uint32_t entry_binding,
                                           WGPUShaderStageFlags entry_visibility,
                                           WGPUBufferBindingType buffer_type,
                                           bool has_dynamic_offset = false,
                                           uint64_t min_binding_size = 0);
    BindingLayoutEntryInitializationHelper(uint32_t entry_binding,
                                           WGPUShaderStageFlags entry_visibility,
                                           WGPUSamplerBindingType sampler_type);
    BindingLayoutEntryInitializationHelper(
        uint32_t entry_binding,
        WGPUShaderStageFlags entry_visibility,
        WGPUTextureSampleType texture_sample_type,
        WGPUTextureViewDimension view_dimension = WGPUTextureViewDimension_2D,
        bool multisampled = false);
    BindingLayoutEntryInitializationHelper(
        uint32_t entry_binding,
        WGPUShaderStageFlags entry_visibility,
        WGPUStorageTextureAccess storage_texture_access,
        WGPUTextureFormat format,
        WGPUTextureViewDimension view_dimension = WGPUTextureViewDimension_2D);
    explicit BindingLayoutEntryInitializationHelper(const WGPUBindGroupLayoutEntry& entry);
};

/// Copies the entries in order into a descriptor without label; `allow_internal_binding_types`
/// admits the internal storage buffer type and the internal sample type.
ResultOrError<Ref<BindGroupLayoutBase>> MakeBindGroupLayout(
    DeviceBase* device,
    std::initializer_list<BindingLayoutEntryInitializationHelper> entries,
    bool allow_internal_binding_types = false);

/// One bind group entry; holds references to what it binds until it is destroyed.
struct BindingInitializationHelper {
    BindingInitializationHelper(uint32_t binding, const Ref<SamplerBase>& sampler);
    BindingInitializationHelper(uint32_t binding, const Ref<TextureViewBase>& texture_view);
    BindingInitializationHelper(uint32_t binding, const Ref<ExternalTextureBase>& external);
    BindingInitializationHelper(uint32_t binding,
                                const Ref<BufferBase>& buffer,
                                uint64_t offset = 0,
                                uint64_t size = WGPU_WHOLE_SIZE);
    BindingInitializationHelper(const BindingInitializationHelper& other);
    ~BindingInitializationHelper();

    /// The entry, its chain pointing at this helper's external-texture entry when one is set.
    WGPUBindGroupEntry GetAsBinding() const;

    uint32_t binding;
    Ref<SamplerBase> sampler;
    Ref<TextureViewBase> textureView;
    Ref<BufferBase> buffer;
    Ref<ExternalTextureBase> externalTexture;
    WGPUExternalTextureBindingEntry externalTextureBindingEntry = {};
    uint64_t offset = 0;
    uint64_t size = 0;
};

/// A bind group of the entries over `layout`, without label, validated in `mode`.
ResultOrError<Ref<BindGroupBase>> MakeBindGroup(
    DeviceBase* device,
    const Ref<BindGroupLayoutBase>& layout,
    std::initializer_list<BindingInitializationHelper> entries,
    UsageValidationMode mode = UsageValidationMode::Default);

/// The label for trace events: the label, or "None" when it is null or empty.
const char* GetLabelForTrace(const char* label);

}  // namespace utils
}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_UTILS_WGPU_HELPERS_H_
