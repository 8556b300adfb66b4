// Bind group layouts, bind groups and pipeline layouts from entry records.
#include "vorn/utils/binding_init.h"

#include <utility>

namespace vorn::utils {

// Builds WebGPU bind group layouts, bind groups and pipeline layouts from short entry records. The
// type of a constructor's arguments picks the kind of binding, and only the fields of that kind
// are set. MakeBindGroupLayout and MakeBindGroup gather the records into a local array of plain
// wgpu entries and point a descriptor at it, so the array lasts through the Create call. External
// textures have no field of their own in an entry and hang on `nextInChain` instead, so the
// chained struct has to stay alive through that call too.
LayoutEntryInit::LayoutEntryInit(uint32_t binding,
                                 wgpu::ShaderStage visibility,
                                 wgpu::BufferBindingType bufferType,
                                 bool hasDynamicOffset,
                                 uint64_t minBindingSize) {
    this->binding = binding;
    this->visibility = visibility;
    buffer.type = bufferType;
    buffer.hasDynamicOffset = hasDynamicOffset;
    buffer.minBindingSize = minBindingSize;
}

LayoutEntryInit::LayoutEntryInit(uint32_t binding,
                                 wgpu::ShaderStage visibility,
                                 wgpu::SamplerBindingType samplerType) {
    // `this->` is needed because the parameters hide the inherited members of the same name.
    this->binding = binding;
    this->visibility = visibility;
    sampler.type = samplerType;
}

LayoutEntryInit::LayoutEntryInit(uint32_t binding,
                                 wgpu::ShaderStage visibility,
                                 wgpu::TextureSampleType textureSampleType,
                                 wgpu::TextureViewDimension viewDimension,
                                 bool textureMultisampled) {
    this->binding = binding;
    this->visibility = visibility;
    texture.sampleType = textureSampleType;
    texture.viewDimension = viewDimension;
    texture.multisampled = textureMultisampled;
}

LayoutEntryInit::LayoutEntryInit(uint32_t binding,
                                 wgpu::ShaderStage visibility,
                                 wgpu::StorageTextureAccess storageTextureAccess,
                                 wgpu::TextureFormat format,
                                 wgpu::TextureViewDimension viewDimension) {
    this->binding = binding;
    this->visibility = visibility;
    storageTexture.access = storageTextureAccess;
    storageTexture.format = format;
    storageTexture.viewDimension = viewDimension;
}

// Keeps a pointer into the caller's struct, not a copy: `bindingLayout` must not be null and must
// outlive the MakeBindGroupLayout call that uses this entry.
LayoutEntryInit::LayoutEntryInit(uint32_t binding,
                                 wgpu::ShaderStage visibility,
                                 wgpu::ExternalTextureBindingLayout* bindingLayout) {
    this->binding = binding;
    this->visibility = visibility;
    nextInChain = &bindingLayout->chain;
}

// Lets a ready-made wgpu entry stand in the same list as the short forms. A chain it carries is
// copied as a pointer and still belongs to the caller.
LayoutEntryInit::LayoutEntryInit(const wgpu::BindGroupLayoutEntry& entry)
    : wgpu::BindGroupLayoutEntry(entry) {}

wgpu::BindGroupLayout MakeBindGroupLayout(const wgpu::Device& device,
                                          std::initializer_list<LayoutEntryInit> entries) {
    // Copies just the wgpu base part of each record, because the descriptor needs a contiguous
    // array of exactly that type. Chain pointers survive the copy.
    std::vector<wgpu::BindGroupLayoutEntry> layoutEntries(entries.begin(), entries.end());
    wgpu::BindGroupLayoutDescriptor descriptor;
    descriptor.entryCount = layoutEntries.size();
    descriptor.entries = layoutEntries.data();
    return device.CreateBindGroupLayout(&descriptor);
}

wgpu::PipelineLayout MakeBasicPipelineLayout(const wgpu::Device& device,
                                             const wgpu::BindGroupLayout* bindGroupLayout) {
    wgpu::PipelineLayoutDescriptor descriptor;
    // A null pointer gives a layout without bind groups; otherwise exactly one layout is read
    // through it.
    descriptor.bindGroupLayoutCount = bindGroupLayout != nullptr ? 1 : 0;
    descriptor.bindGroupLayouts = bindGroupLayout;
    return device.CreatePipelineLayout(&descriptor);
}

wgpu::PipelineLayout MakePipelineLayout(const wgpu::Device& device,
                                        std::vector<wgpu::BindGroupLayout> bindGroupLayouts) {
    wgpu::PipelineLayoutDescriptor descriptor;
    descriptor.bindGroupLayoutCount = bindGroupLayouts.size();
    // The position in the vector is the group index: the layout at element 1 serves @group(1) in
    // the shader.
    descriptor.bindGroupLayouts = bindGroupLayouts.data();
    return device.CreatePipelineLayout(&descriptor);
}

// Inside the parentheses the names mean the parameters, so each member is initialized from the
// argument that shares its name.
BindingInit::BindingInit(uint32_t binding, wgpu::Sampler sampler)
    : binding(binding), sampler(std::move(sampler)) {}

BindingInit::BindingInit(uint32_t binding, wgpu::TextureView textureView)
    : binding(binding), textureView(std::move(textureView)) {}

BindingInit::BindingInit(uint32_t binding, wgpu::ExternalTexture externalTexture)
    : binding(binding) {
    // Set in the body because an initializer list cannot name a field of a member. The handle sits
    // in a chainable struct that GetAsBinding links to.
    externalTextureEntry.externalTexture = std::move(externalTexture);
}

BindingInit::BindingInit(uint32_t binding, wgpu::Buffer buffer, uint64_t offset, uint64_t size)
    : binding(binding), buffer(std::move(buffer)), offset(offset), size(size) {}

// For an external texture the result points into this object, so it must not be used after the
// BindingInit is gone.
wgpu::BindGroupEntry BindingInit::GetAsBinding() const {
    wgpu::BindGroupEntry entry;
    entry.binding = binding;
    // The resource handles are copied without asking which one was set; those the constructor left
    // alone are null.
    entry.buffer = buffer;
    entry.offset = offset;
    entry.size = size;
    entry.sampler = sampler;
    entry.textureView = textureView;
    // Chained only when there is a texture, so that other entries keep a null `nextInChain`.
    if (externalTextureEntry.externalTexture) {
        entry.nextInChain = &externalTextureEntry.chain;
    }
    return entry;
}

wgpu::BindGroup MakeBindGroup(const wgpu::Device& device,
                              const wgpu::BindGroupLayout& layout,
                              std::initializer_list<BindingInit> entries) {
    std::vector<wgpu::BindGroupEntry> groupEntries;
    groupEntries.reserve(entries.size());
    // Iterating by reference matters: a copy made per iteration would die at once and leave
    // `nextInChain` dangling. The list's own elements live until the caller's full expression
    // ends, past CreateBindGroup.
    for (const BindingInit& entry : entries) {
        groupEntries.push_back(entry.GetAsBinding());
    }
    wgpu::BindGroupDescriptor descriptor;
    descriptor.layout = layout;
    descriptor.entryCount = groupEntries.size();
    descriptor.entries = groupEntries.data();
    return device.CreateBindGroup(&descriptor);
}

}  // namespace vorn::utils
