// Bind group layouts, bind groups and pipeline layouts from short lists of entry records.
#ifndef SRC_VORN_UTILS_BINDING_INIT_H_
#define SRC_VORN_UTILS_BINDING_INIT_H_

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "webgpu/webgpu_cpp.h"

namespace vorn::utils {

// One bind group layout entry of one binding kind; the kinds not chosen stay Undefined.
struct LayoutEntryInit : wgpu::BindGroupLayoutEntry {
    LayoutEntryInit(uint32_t binding,
                    wgpu::ShaderStage visibility,
                    wgpu::BufferBindingType bufferType,
                    bool hasDynamicOffset = false,
                    uint64_t minBindingSize = 0);
    LayoutEntryInit(uint32_t binding,
                    wgpu::ShaderStage visibility,
                    wgpu::SamplerBindingType samplerType);
    LayoutEntryInit(uint32_t binding,
                    wgpu::ShaderStage visibility,
                    wgpu::TextureSampleType textureSampleType,
                    wgpu::TextureViewDimension viewDimension = wgpu::TextureViewDimension::e2D,
                    bool textureMultisampled = false);
    LayoutEntryInit(uint32_t binding,
                    wgpu::ShaderStage visibility,
                    wgpu::StorageTextureAccess storageTextureAccess,
                    wgpu::TextureFormat format,
                    wgpu::TextureViewDimension viewDimension = wgpu::TextureViewDimension::e2D);
    // The external texture layout is chained to the entry; it must outlive the layout's creation.
    LayoutEntryInit(uint32_t binding,
                    wgpu::ShaderStage visibility,
                    wgpu::ExternalTextureBindingLayout* bindingLayout);
    explicit LayoutEntryInit(const wgpu::BindGroupLayoutEntry& entry);
};

wgpu::BindGroupLayout MakeBindGroupLayout(const wgpu::Device& device,
                                          std::initializer_list<LayoutEntryInit> entries);

// A pipeline layout of the one bind group layout, or of none when it is null.
wgpu::PipelineLayout MakeBasicPipelineLayout(const wgpu::Device& device,
                                             const wgpu::BindGroupLayout* bindGroupLayout);
// The layouts' references are released once the pipeline layout is made.
wgpu::PipelineLayout MakePipelineLayout(const wgpu::Device& device,
                                        std::vector<wgpu::BindGroupLayout> bindGroupLayouts);

// One bind group entry in the making; it holds a reference to what it binds.
struct BindingInit {
    BindingInit(uint32_t binding, wgpu::Sampler sampler);
    BindingInit(uint32_t binding, wgpu::TextureView textureView);
    BindingInit(uint32_t binding, wgpu::ExternalTexture externalTexture);
    BindingInit(uint32_t binding, wgpu::Buffer buffer, uint64_t offset, uint64_t size);

    // The entry points at this record's external texture entry when it binds one.
    wgpu::BindGroupEntry GetAsBinding() const;

    uint32_t binding;
    wgpu::Sampler sampler;
    wgpu::TextureView textureView;
    wgpu::Buffer buffer;
    wgpu::ExternalTextureBindingEntry externalTextureEntry;
    uint64_t offset = 0;
    uint64_t size = 0;
};

wgpu::BindGroup MakeBindGroup(const wgpu::Device& device,
                              const wgpu::BindGroupLayout& layout,
                              std::initializer_list<BindingInit> entries);

}  // namespace vorn::utils

#endif  // SRC_VORN_UTILS_BINDING_INIT_H_
