// Helpers with which the implementation creates WebGPU objects for its own use.

#include "vorn/native/utils/wgpu_helpers.h"

#include <cstring>

#include "vorn/native/bind_group.h"
#include "vorn/native/bind_group_layout.h"
#include "vorn/native/buffer.h"
#include "vorn/native/device.h"
#include "vorn/native/external_texture.h"
#include "vorn/native/pipeline_layout.h"
#include "vorn/native/sampler.h"
#include "vorn/native/shader_module.h"
#include "vorn/native/texture_view.h"

namespace vorn::native::utils {

// Fills C descriptors on the stack from a few arguments and passes them to the device's creation
// functions, whose object or error goes back to the caller. The descriptors and the arrays they
// point to are locals, so their pointers are good only while the creation call runs. A layout
// helper is itself a plain C entry and can be copied as one, while a bind group helper owns
// references and produces a C entry on request. That entry borrows from the helper, so the helper
// must outlive its use.
ResultOrError<Ref<ShaderModuleBase>> CreateShaderModule(DeviceBase* device, const char* source) {
    WGPUShaderModuleWGSLDescriptor wgsl = {};
    wgsl.chain.sType = WGPUSType_ShaderModuleWGSLDescriptor;
    wgsl.code = source;
    WGPUShaderModuleDescriptor descriptor = {};
    // The descriptor only points at `wgsl`, so both must stay in scope until the device call
    // returns. No length goes along with the source, which therefore has to be zero-terminated.
    descriptor.nextInChain = &wgsl.chain;
    return device->CreateShaderModule(&descriptor);
}

ResultOrError<Ref<BufferBase>> CreateBufferFromData(DeviceBase* device,
                                                    WGPUBufferUsageFlags usage,
                                                    const void* data,
                                                    uint64_t size) {
    WGPUBufferDescriptor descriptor = {};
    descriptor.usage = usage;
    descriptor.size = size;
    // Mapping at creation lets the CPU write the contents without asking for a map usage or going
    // through a queue. The price is that the size must be a multiple of 4, so 3 bytes fail and 16
    // pass.
    descriptor.mappedAtCreation = true;
    VORN_TRY_ASSIGN(Ref<BufferBase> buffer, device->CreateBuffer(&descriptor));
    // With a size of 0 no mapped range is requested and `data` is not read, so it may then be
    // null.
    if (size > 0) {
        std::memcpy(buffer->GetMappedRange(0, static_cast<size_t>(size)), data,
                    static_cast<size_t>(size));
    }
    // A failed unmap drops the buffer with the result.
    VORN_TRY(buffer->Unmap());
    return buffer;
}

ResultOrError<Ref<PipelineLayoutBase>> MakeBasicPipelineLayout(
    DeviceBase* device,
    const Ref<BindGroupLayoutBase>& bind_group_layout) {
    // The descriptor wants an array of handles; this one local serves as an array of one element,
    // which is why its address is passed with a count of 1. The handle adds no reference, so the
    // caller's `Ref` must stay alive during the call.
    WGPUBindGroupLayout layout = reinterpret_cast<WGPUBindGroupLayout>(bind_group_layout.Get());
    WGPUPipelineLayoutDescriptor descriptor = {};
    descriptor.bindGroupLayoutCount = 1;
    descriptor.bindGroupLayouts = &layout;
    return device->CreatePipelineLayout(&descriptor);
}

// --- Binding layout entries ----------------------------------------------------------------------

namespace {

// Value-initialisation zeroes the buffer, sampler, texture and storage texture parts as well as
// the chain pointer, so each constructor below has to write only the one part it stands for.
WGPUBindGroupLayoutEntry EmptyEntry(uint32_t binding, WGPUShaderStageFlags visibility) {
    WGPUBindGroupLayoutEntry entry = {};
    entry.binding = binding;
    entry.visibility = visibility;
    return entry;
}

}  // namespace

// The enum type of the third argument selects the overload, so a braced list such as {0, stage,
// WGPUBufferBindingType_Uniform, true, 16} ends up here and sets a minimum binding size of 16.
BindingLayoutEntryInitializationHelper::BindingLayoutEntryInitializationHelper(
    uint32_t entry_binding,
    WGPUShaderStageFlags entry_visibility,
    WGPUBufferBindingType buffer_type,
    bool has_dynamic_offset,
    uint64_t min_binding_size)
    : WGPUBindGroupLayoutEntry(EmptyEntry(entry_binding, entry_visibility)) {
    buffer.type = buffer_type;
    buffer.hasDynamicOffset = has_dynamic_offset;
    buffer.minBindingSize = min_binding_size;
}

BindingLayoutEntryInitializationHelper::BindingLayoutEntryInitializationHelper(
    uint32_t entry_binding,
    WGPUShaderStageFlags entry_visibility,
    WGPUSamplerBindingType sampler_type)
    : WGPUBindGroupLayoutEntry(EmptyEntry(entry_binding, entry_visibility)) {
    sampler.type = sampler_type;
}

BindingLayoutEntryInitializationHelper::BindingLayoutEntryInitializationHelper(
    uint32_t entry_binding,
    WGPUShaderStageFlags entry_visibility,
    WGPUTextureSampleType texture_sample_type,
    WGPUTextureViewDimension view_dimension,
    bool multisampled)
    : WGPUBindGroupLayoutEntry(EmptyEntry(entry_binding, entry_visibility)) {
    texture.sampleType = texture_sample_type;
    texture.viewDimension = view_dimension;
    texture.multisampled = multisampled;
}

BindingLayoutEntryInitializationHelper::BindingLayoutEntryInitializationHelper(
    uint32_t entry_binding,
    WGPUShaderStageFlags entry_visibility,
    WGPUStorageTextureAccess storage_texture_access,
    WGPUTextureFormat format,
    WGPUTextureViewDimension view_dimension)
    : WGPUBindGroupLayoutEntry(EmptyEntry(entry_binding, entry_visibility)) {
    storageTexture.access = storage_texture_access;
    storageTexture.format = format;
    storageTexture.viewDimension = view_dimension;
}

// Takes the entry over unchanged, chain pointer included. This is the way in for a binding
// described by a chained struct, such as an external texture; that struct must stay alive until
// the layout has been created.
BindingLayoutEntryInitializationHelper::BindingLayoutEntryInitializationHelper(
    const WGPUBindGroupLayoutEntry& entry)
    : WGPUBindGroupLayoutEntry(entry) {}

ResultOrError<Ref<BindGroupLayoutBase>> MakeBindGroupLayout(
    DeviceBase* device,
    std::initializer_list<BindingLayoutEntryInitializationHelper> entries,
    bool allow_internal_binding_types) {
    // The device needs one contiguous array of plain C entries. Copying each helper keeps only its
    // base part, which loses nothing because the helper adds no fields of its own.
    std::vector<WGPUBindGroupLayoutEntry> raw;
    raw.reserve(entries.size());
    for (const BindingLayoutEntryInitializationHelper& entry : entries) {
        raw.push_back(entry);
    }
    WGPUBindGroupLayoutDescriptor descriptor = {};
    descriptor.entryCount = raw.size();
    descriptor.entries = raw.data();
    return device->CreateBindGroupLayout(&descriptor, allow_internal_binding_types);
}

// --- Bind group entries --------------------------------------------------------------------------

BindingInitializationHelper::BindingInitializationHelper(uint32_t binding,
                                                         const Ref<SamplerBase>& sampler)
    : binding(binding), sampler(sampler) {}

BindingInitializationHelper::BindingInitializationHelper(uint32_t binding,
                                                         const Ref<TextureViewBase>& texture_view)
    : binding(binding), textureView(texture_view) {}

// The C entry has no field for an external texture, so the handle travels in a chained struct
// stored inside the helper. Its type tag is set once here and GetAsBinding only links it.
BindingInitializationHelper::BindingInitializationHelper(uint32_t binding,
                                                         const Ref<ExternalTextureBase>& external)
    : binding(binding), externalTexture(external) {
    externalTextureBindingEntry.chain.sType = WGPUSType_ExternalTextureBindingEntry;
    externalTextureBindingEntry.externalTexture =
        reinterpret_cast<WGPUExternalTexture>(externalTexture.Get());
}

BindingInitializationHelper::BindingInitializationHelper(uint32_t binding,
                                                         const Ref<BufferBase>& buffer,
                                                         uint64_t offset,
                                                         uint64_t size)
    : binding(binding), buffer(buffer), offset(offset), size(size) {}

// The chain is not stored as a pointer but linked in GetAsBinding, so a copy exposes its own
// chained struct and does not depend on the lifetime of `other`.
BindingInitializationHelper::BindingInitializationHelper(const BindingInitializationHelper& other)
    : binding(other.binding),
      sampler(other.sampler),
      textureView(other.textureView),
      buffer(other.buffer),
      externalTexture(other.externalTexture),
      externalTextureBindingEntry(other.externalTextureBindingEntry),
      offset(other.offset),
      size(other.size) {
    externalTextureBindingEntry.externalTexture =
        reinterpret_cast<WGPUExternalTexture>(externalTexture.Get());
}

// Defined here and not in the header, which only forward-declares the bound classes; the
// references are released where those classes are complete.
BindingInitializationHelper::~BindingInitializationHelper() = default;

// The result holds raw handles without references and possibly a pointer into this helper, so it
// must not be used after the helper is gone. Resources that were not set come out as null.
WGPUBindGroupEntry BindingInitializationHelper::GetAsBinding() const {
    WGPUBindGroupEntry entry = {};
    entry.binding = binding;
    entry.buffer = reinterpret_cast<WGPUBuffer>(buffer.Get());
    entry.offset = offset;
    entry.size = size;
    entry.sampler = reinterpret_cast<WGPUSampler>(sampler.Get());
    entry.textureView = reinterpret_cast<WGPUTextureView>(textureView.Get());
    if (externalTexture != nullptr) {
        entry.nextInChain = &externalTextureBindingEntry.chain;
    }
    return entry;
}

ResultOrError<Ref<BindGroupBase>> MakeBindGroup(
    DeviceBase* device,
    const Ref<BindGroupLayoutBase>& layout,
    std::initializer_list<BindingInitializationHelper> entries,
    UsageValidationMode mode) {
    std::vector<WGPUBindGroupEntry> raw;
    raw.reserve(entries.size());
    // Iterating by reference matters: the entry of an external texture points into its helper, and
    // a copy made for one loop step would be destroyed before CreateBindGroup reads the chain. The
    // helpers in the list live until the caller's full expression ends.
    for (const BindingInitializationHelper& helper : entries) {
        raw.push_back(helper.GetAsBinding());
    }
    WGPUBindGroupDescriptor descriptor = {};
    descriptor.layout = reinterpret_cast<WGPUBindGroupLayout>(layout.Get());
    descriptor.entryCount = raw.size();
    descriptor.entries = raw.data();
    return device->CreateBindGroup(&descriptor, mode);
}

// The null check has to come before the first character is read. The result is either the caller's
// own pointer or a string literal, so nothing needs freeing, but it lasts no longer than the label
// does.
const char* GetLabelForTrace(const char* label) {
    return label != nullptr && label[0] != '\0' ? label : "None";
}

}  // namespace vorn::native::utils
