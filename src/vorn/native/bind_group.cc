// Bind groups: resources attached to the bindings of one layout, and the validation of their
// descriptors.

#include "vorn/native/bind_group.h"

#include <algorithm>
#include <bitset>
#include <new>
#include <utility>

#include "vorn/common/constants.h"
#include "vorn/native/bind_group_layout.h"
#include "vorn/native/buffer.h"
#include "vorn/native/chain_utils.h"
#include "vorn/native/device.h"
#include "vorn/native/external_texture.h"
#include "vorn/native/formatters.h"
#include "vorn/native/sampler.h"
#include "vorn/native/texture.h"
#include "vorn/native/texture_view.h"
#include "webgpu/webgpu_cpp.h"

namespace vorn::native {

namespace {

// The size of the parameter record bound beside the planes of an external texture.
constexpr uint64_t kExternalTextureParamsSize = 208;

// Looks for the external texture struct in the chain of `entry`. The result is used as a
// condition, with null meaning the entry carries none. An external texture has no field of its own
// in the entry, so validation and the group's constructor both recognise one through this lookup.
const WGPUExternalTextureBindingEntry* FindExternalTextureEntry(const WGPUBindGroupEntry& entry) {
    return FindChainedStruct<WGPUExternalTextureBindingEntry>(
        entry.nextInChain, WGPUSType_ExternalTextureBindingEntry);
}

// The texture's usage that the mode reads must share a bit with `usage`.
MaybeError ValidateCanUseAs(const TextureBase* texture,
                            WGPUTextureUsageFlags usage,
                            UsageValidationMode mode) {
    // `ValidateTextureBinding` passes a single usage bit each time, so sharing a bit amounts to
    // having that usage. The mode picks which of the texture's two usage sets is read, and the
    // message prints the same set.
    if (mode == UsageValidationMode::Internal) {
        VORN_INVALID_IF((texture->GetInternalUsage() & usage) == 0,
                        "%s internal usage (%s) doesn't include %s.", texture,
                        static_cast<wgpu::TextureUsage>(texture->GetInternalUsage()),
                        static_cast<wgpu::TextureUsage>(usage));
        return {};
    }
    VORN_INVALID_IF((texture->GetUsage() & usage) == 0, "%s usage (%s) doesn't include %s.",
                    texture, static_cast<wgpu::TextureUsage>(texture->GetUsage()),
                    static_cast<wgpu::TextureUsage>(usage));
    return {};
}

// Resolves the size the entry asks for, checks that the range lies in the buffer, then checks the
// range against the rules of the binding's type. The order matters: later checks subtract values
// that earlier ones have bounded, and `size` is the resolved size from its declaration on.
MaybeError ValidateBufferBinding(const DeviceBase* device,
                                 const WGPUBindGroupEntry& entry,
                                 const BindingInfo& layout) {
    VORN_INVALID_IF(entry.buffer == nullptr, "Binding entry buffer not set.");
    VORN_INVALID_IF(entry.sampler != nullptr || entry.textureView != nullptr,
                    "Expected only buffer to be set for binding entry.");
    VORN_INVALID_IF(entry.nextInChain != nullptr, "nextInChain must be nullptr.");
    const auto* buffer = reinterpret_cast<const BufferBase*>(entry.buffer);
    VORN_TRY(device->ValidateObject(buffer));

    // The implementation's own storage bindings may reach into the rounding of the buffer's
    // allocation, where a copy's last partial word lies.
    const uint64_t buffer_size = layout.buffer.type == kInternalStorageBufferBinding
                                     ? std::max(buffer->GetSize(), buffer->GetAllocatedSize())
                                     : buffer->GetSize();
    VORN_INVALID_IF(entry.offset > buffer_size,
                    "Binding offset (%u) is larger than the size (%u) of %s.", entry.offset,
                    buffer_size, buffer);
    // The whole size is measured from the buffer's own size, even where the allocated size sets
    // the bound. An internal storage binding may thus have an offset past `GetSize()` that passed
    // the check above. The unsigned subtraction would wrap there, so the result is 0 and the zero
    // check refuses it.
    const uint64_t whole_size =
        entry.offset <= buffer->GetSize() ? buffer->GetSize() - entry.offset : 0;
    const uint64_t size = entry.size == WGPU_WHOLE_SIZE ? whole_size : entry.size;
    VORN_INVALID_IF(size > buffer_size, "Binding size (%u) is larger than the size (%u) of %s.",
                    size, buffer_size, buffer);
    // This also catches a whole-size binding that starts at the very end. With a buffer of 256
    // bytes and an offset of 256, the offset check passes, the whole size becomes 0, and the
    // binding is refused here.
    VORN_INVALID_IF(size == 0, "Binding size for %s is zero.", buffer);
    // Written as a subtraction because `entry.offset + size` could overflow 64 bits. `size` is
    // already known to be at most `buffer_size`, so the right side cannot wrap. For a buffer of
    // 1024 bytes, offset 512 and size 600, 512 > 424 and the range is refused.
    VORN_INVALID_IF(entry.offset > buffer_size - size,
                    "Binding range (offset: %u, size: %u) doesn't fit in the size (%u) of %s.",
                    entry.offset, size, buffer_size, buffer);

    // The storage values are the starting point. The uniform case replaces all three, the two
    // storage cases keep them, and the default case changes only the required usage, so it still
    // obeys the storage maximum and alignment.
    const auto& limits = device->GetLimits().v1;
    WGPUBufferUsageFlags required = WGPUBufferUsage_Storage;
    uint64_t maximum = limits.maxStorageBufferBindingSize;
    uint64_t alignment = limits.minStorageBufferOffsetAlignment;
    const auto type = static_cast<wgpu::BufferBindingType>(layout.buffer.type);
    switch (layout.buffer.type) {
        case WGPUBufferBindingType_Uniform:
            required = WGPUBufferUsage_Uniform;
            maximum = limits.maxUniformBufferBindingSize;
            alignment = limits.minUniformBufferOffsetAlignment;
            break;
        case WGPUBufferBindingType_Storage:
        case WGPUBufferBindingType_ReadOnlyStorage:
            // Only these two storage types need a size in whole 4-byte words: a size of 10 leaves
            // 2 and is refused. Uniform bindings and those of the default case skip this check.
            VORN_INVALID_IF(size % 4 != 0,
                            "Binding size (%u) of %s isn't a multiple of 4 when binding type is "
                            "(%s).",
                            size, buffer, type);
            break;
        default:
            required = kInternalStorageUsage;
            break;
    }
    VORN_INVALID_IF(entry.offset % alignment != 0,
                    "Offset (%u) of %s does not satisfy the minimum %s alignment (%u).",
                    entry.offset, buffer, type, alignment);
    // The test reads the full usage, while the message prints `GetUsageExternalOnly()`. The usage
    // printed may therefore differ from the one tested.
    VORN_INVALID_IF((buffer->GetUsage() & required) == 0,
                    "Binding usage (%s) of %s doesn't match expected usage (%s).",
                    static_cast<wgpu::BufferUsage>(buffer->GetUsageExternalOnly()), buffer,
                    static_cast<wgpu::BufferUsage>(required));
    // A minimum of 0 lets every size through, as `size` is unsigned. Those are the bindings that
    // `ForEachUnverifiedBufferBindingIndex` visits, and the group records their sizes so that they
    // can be compared later.
    VORN_INVALID_IF(size < layout.buffer.minBindingSize,
                    "Binding size (%u) of %s is smaller than the minimum binding size (%u).", size,
                    buffer, layout.buffer.minBindingSize);
    VORN_INVALID_IF(size > maximum,
                    "Binding size (%u) of %s is larger than the maximum binding size (%u).", size,
                    buffer, maximum);
    return {};
}

// Requires the sampler to be the entry's only resource, then matches its kind to the layout. The
// sampler is passed to `ValidateObject` before its properties are read.
MaybeError ValidateSamplerBinding(const DeviceBase* device,
                                  const WGPUBindGroupEntry& entry,
                                  const BindingInfo& layout) {
    VORN_INVALID_IF(entry.sampler == nullptr, "Binding entry sampler not set.");
    VORN_INVALID_IF(entry.textureView != nullptr || entry.buffer != nullptr,
                    "Expected only sampler to be set for binding entry.");
    VORN_INVALID_IF(entry.nextInChain != nullptr, "nextInChain must be nullptr.");
    const auto* sampler = reinterpret_cast<const SamplerBase*>(entry.sampler);
    VORN_TRY(device->ValidateObject(sampler));
    switch (layout.sampler.type) {
        case WGPUSamplerBindingType_NonFiltering:
            VORN_INVALID_IF(sampler->IsFiltering(),
                            "Filtering sampler %s is incompatible with non-filtering sampler "
                            "binding.",
                            sampler);
            // A non-filtering binding refuses comparison samplers too, so it goes on to the check
            // of the filtering case. A filtering binding accepts a non-filtering sampler, since it
            // tests only for comparison.
            [[fallthrough]];
        case WGPUSamplerBindingType_Filtering:
            VORN_INVALID_IF(sampler->IsComparison(),
                            "Comparison sampler %s is incompatible with non-comparison sampler "
                            "binding.",
                            sampler);
            break;
        case WGPUSamplerBindingType_Comparison:
            VORN_INVALID_IF(!sampler->IsComparison(),
                            "Non-comparison sampler %s is incompatible with comparison sampler "
                            "binding.",
                            sampler);
            break;
        default:
            break;
    }
    return {};
}

// Serves sampled and storage textures alike. The checks on the entry and on the view's aspect are
// shared; a sampled texture then returns from its own branch, and what follows that branch applies
// to storage textures.
MaybeError ValidateTextureBinding(const DeviceBase* device,
                                  const WGPUBindGroupEntry& entry,
                                  const BindingInfo& layout,
                                  UsageValidationMode mode) {
    VORN_INVALID_IF(entry.textureView == nullptr, "Binding entry textureView not set.");
    VORN_INVALID_IF(entry.sampler != nullptr || entry.buffer != nullptr,
                    "Expected only textureView to be set for binding entry.");
    VORN_INVALID_IF(entry.nextInChain != nullptr, "nextInChain must be nullptr.");
    const auto* view = reinterpret_cast<const TextureViewBase*>(entry.textureView);
    VORN_TRY(device->ValidateObject(view));
    const Aspect aspects = view->GetAspects();
    // Exactly one aspect bit must be set, because the supported sample types below are looked up
    // for one aspect. A view that selects both depth and stencil has two bits set and is refused.
    VORN_INVALID_IF(!std::has_single_bit(static_cast<uint8_t>(aspects)),
                    "Multiple aspects (%s) selected in %s.", aspects, view);
    const TextureBase* texture = view->GetTexture();
    const auto view_dimension = static_cast<wgpu::TextureViewDimension>(view->GetDimension());
    if (layout.bindingType == BindingInfoType::Texture) {
        const SampleTypeBit supported =
            texture->GetFormat().GetAspectInfo(aspects).supportedSampleTypes;
        VORN_TRY(ValidateCanUseAs(texture, WGPUTextureUsage_TextureBinding, mode));
        // The layout's flag is an integer, so it is turned into a bool before the comparison. The
        // mismatch is refused in both directions: a multisampled texture in a plain binding, and a
        // single-sampled one in a multisampled binding.
        VORN_INVALID_IF(texture->IsMultisampledTexture() != (layout.texture.multisampled != 0),
                        "Sample count (%u) of %s doesn't match expectation (multisampled: %d).",
                        texture->GetSampleCount(), texture, layout.texture.multisampled ? 1 : 0);
        // A format may support several sample types, while the layout expects one. The sample type
        // is turned into a bit mask so that a single overlap with the supported set is enough.
        const SampleTypeBit required = SampleTypeToSampleTypeBit(layout.texture.sampleType);
        VORN_INVALID_IF(!HasAny(supported, required),
                        "None of the supported sample types (%s) of %s match the expected sample "
                        "types (%s).",
                        supported, texture, required);
        VORN_INVALID_IF(view->GetDimension() != layout.texture.viewDimension,
                        "Dimension (%s) of %s doesn't match the expected dimension (%s).",
                        view_dimension, view,
                        static_cast<wgpu::TextureViewDimension>(layout.texture.viewDimension));
        return {};
    }
    // From here on the binding is a storage texture, as the caller sends no type other than the
    // two texture ones. The texture's format must equal the layout's exactly; no compatible format
    // is accepted.
    VORN_TRY(ValidateCanUseAs(texture, WGPUTextureUsage_StorageBinding, mode));
    VORN_INVALID_IF(texture->GetFormat().format != layout.storageTexture.format,
                    "Format (%s) of %s expected to be (%s).",
                    static_cast<wgpu::TextureFormat>(texture->GetFormat().format), texture,
                    static_cast<wgpu::TextureFormat>(layout.storageTexture.format));
    VORN_INVALID_IF(view->GetDimension() != layout.storageTexture.viewDimension,
                    "Dimension (%s) of %s doesn't match the expected dimension (%s).",
                    view_dimension, view,
                    static_cast<wgpu::TextureViewDimension>(layout.storageTexture.viewDimension));
    // A storage binding gives access to one mip level, so a view that spans several is refused
    // even when its format and dimension match.
    VORN_INVALID_IF(view->GetLevelCount() != 1, "mipLevelCount (%u) of %s expected to be 1.",
                    view->GetLevelCount(), view);
    return {};
}

// Takes the place of the per-type validators for an entry that carries the external texture
// struct. The entry must leave its buffer, sampler and view fields null, because the constructor
// tests those first and would otherwise bind one of them instead.
MaybeError ValidateExternalTextureBinding(const DeviceBase* device,
                                          const WGPUBindGroupEntry& entry,
                                          const WGPUExternalTextureBindingEntry& external,
                                          const BindGroupLayoutInternalBase* layout) {
    VORN_INVALID_IF(
        entry.sampler != nullptr || entry.textureView != nullptr || entry.buffer != nullptr,
        "Expected only external texture to be set for binding entry.");
    // The caller has only shown that the binding number exists in the layout. This shows that the
    // layout declares it as an external texture, and so that the constructor will find its plane
    // and parameter bindings.
    VORN_INVALID_IF(layout->GetExternalTextureBindingExpansionMap().count(entry.binding) == 0,
                    "External texture binding entry %u is not present in the bind group layout.",
                    entry.binding);
    VORN_TRY(ValidateSingleSType(external.chain.next, WGPUSType_ExternalTextureBindingEntry));
    VORN_TRY(device->ValidateObject(
        reinterpret_cast<const ExternalTextureBase*>(external.externalTexture)));
    return {};
}

}  // namespace

// Validates the layout, then the number of entries, then each entry by itself. `mode` affects
// texture bindings alone, where it picks the usage set to test. The checks stop at the first
// failure, and nothing is changed in the device's objects or in the descriptor.
MaybeError ValidateBindGroupDescriptor(DeviceBase* device,
                                       const WGPUBindGroupDescriptor* descriptor,
                                       UsageValidationMode mode) {
    VORN_INVALID_IF(descriptor->nextInChain != nullptr, "nextInChain must be nullptr.");
    const auto* api_layout = reinterpret_cast<const BindGroupLayoutBase*>(descriptor->layout);
    // Must come before the internal layout is fetched, since everything below reads the layout
    // through that pointer.
    VORN_TRY(device->ValidateObject(api_layout));
    const BindGroupLayoutInternalBase* layout = api_layout->GetInternalBindGroupLayout();
    // The unexpanded count is compared because an external texture is one entry for the
    // application, though the constructor fills three binding indices from it: two planes and the
    // parameters.
    VORN_INVALID_IF(descriptor->entryCount != layout->GetUnexpandedBindingCount(),
                    "Number of entries (%u) did not match the number of entries (%u) specified "
                    "in %s.\nExpected layout: %s",
                    descriptor->entryCount, layout->GetUnexpandedBindingCount(), api_layout,
                    layout->EntriesToString());

    // A valid layout has at most this many bindings, so the set holds every index.
    std::bitset<kMaxBindingsPerPipelineLayout> seen;
    const auto& binding_map = layout->GetBindingMap();
    for (size_t i = 0; i < descriptor->entryCount; ++i) {
        const WGPUBindGroupEntry& entry = descriptor->entries[i];
        auto found = binding_map.find(entry.binding);
        VORN_INVALID_IF(found == binding_map.end(),
                        "In entries[%u], binding index %u not present in the bind group "
                        "layout.\nExpected layout: %s",
                        i, entry.binding, layout->EntriesToString());
        const BindingIndex index = found->second;
        // Without this, a repeated entry could hide a missing one. For a layout with bindings 0
        // and 1, two entries for binding 0 pass the count check; the second is refused here. The
        // range test comes first so that `seen` is not indexed out of bounds.
        VORN_INVALID_IF(index >= seen.size() || seen[index],
                        "In entries[%u], binding index %u already used by a previous entry", i,
                        entry.binding);
        seen.set(index);

        if (const WGPUExternalTextureBindingEntry* external = FindExternalTextureEntry(entry)) {
            VORN_TRY(ValidateExternalTextureBinding(device, entry, *external, layout));
            continue;
        }
        // The reverse of the check in `ValidateExternalTextureBinding`: a binding declared as an
        // external texture takes no plain buffer, sampler or view.
        VORN_INVALID_IF(layout->GetExternalTextureBindingExpansionMap().count(entry.binding) != 0,
                        "entries[%u] is not an ExternalTexture when the layout contains an "
                        "ExternalTexture entry.",
                        i);
        const BindingInfo& info = layout->GetBindingInfo(index);
        switch (info.bindingType) {
            case BindingInfoType::Buffer:
                VORN_TRY_CONTEXT(ValidateBufferBinding(device, entry, info),
                                 "validating entries[%u] as a Buffer.\nExpected entry layout: %s",
                                 i, info);
                break;
            case BindingInfoType::Sampler:
                VORN_TRY_CONTEXT(ValidateSamplerBinding(device, entry, info),
                                 "validating entries[%u] as a Sampler.\nExpected entry layout: %s",
                                 i, info);
                break;
            case BindingInfoType::Texture:
            case BindingInfoType::StorageTexture:
                VORN_TRY_CONTEXT(ValidateTextureBinding(device, entry, info, mode),
                                 "validating entries[%u] as a Texture.\nExpected entry layout: %s",
                                 i, info);
                break;
            // Nothing is left to do here, because an entry with an external texture was validated
            // before the switch and went on to the next entry.
            case BindingInfoType::ExternalTexture:
                break;
        }
    }
    return {};
}

// Fills the block that the backend supplies: construct the references, clear the buffer ranges,
// copy the entries, then collect the unverified sizes. Each binding is stored under the layout's
// binding index, not its place in the descriptor, so entries may come in any order.
BindGroupBase::BindGroupBase(DeviceBase* device,
                             const WGPUBindGroupDescriptor* descriptor,
                             void* binding_data)
    : ApiObjectBase(device, descriptor->label),
      layout_(reinterpret_cast<BindGroupLayoutBase*>(descriptor->layout)) {
    BindGroupLayoutInternalBase* layout = GetLayout();
    binding_data_ = layout->ComputeBindingDataPointers(binding_data);
    // The block is raw memory, so each reference is constructed in place first. Assigning to an
    // unconstructed `Ref` would treat leftover bytes as an old object to release. The destructor
    // ends these lifetimes by hand.
    for (uint32_t i = 0; i < binding_data_.bindingCount; ++i) {
        new (&binding_data_.bindings[i]) Ref<ObjectBase>();
    }
    // Clearing the ranges gives a binding that no entry fills a defined offset and size of 0.
    for (uint32_t i = 0; i < binding_data_.bufferDataCount; ++i) {
        binding_data_.bufferData[i] = {0, 0};
    }

    const auto& binding_map = layout->GetBindingMap();
    for (size_t i = 0; i < descriptor->entryCount; ++i) {
        const WGPUBindGroupEntry& entry = descriptor->entries[i];
        // With validation skipped an entry may name no binding of the layout: it is left out.
        auto found = binding_map.find(entry.binding);
        if (found == binding_map.end()) {
            continue;
        }
        const BindingIndex index = found->second;
        if (entry.buffer != nullptr) {
            auto* buffer = reinterpret_cast<BufferBase*>(entry.buffer);
            binding_data_.bindings[index] = buffer;
            // Ranges exist only for the first `bufferDataCount` indices, so this keeps the write
            // inside the array. The reference above is stored either way.
            if (index < binding_data_.bufferDataCount) {
                // The whole-size marker is resolved now, so that readers of the range get a real
                // byte count: a buffer of 1024 bytes bound from offset 256 records 768.
                uint64_t size =
                    entry.size == WGPU_WHOLE_SIZE ? buffer->GetSize() - entry.offset : entry.size;
                binding_data_.bufferData[index] = {entry.offset, size};
            }
        } else if (entry.textureView != nullptr) {
            binding_data_.bindings[index] = reinterpret_cast<TextureViewBase*>(entry.textureView);
        } else if (entry.sampler != nullptr) {
            binding_data_.bindings[index] = reinterpret_cast<SamplerBase*>(entry.sampler);
        } else if (const WGPUExternalTextureBindingEntry* external =
                       FindExternalTextureEntry(entry)) {
            auto* texture = reinterpret_cast<ExternalTextureBase*>(external->externalTexture);
            auto expansion = layout->GetExternalTextureBindingExpansionMap().find(entry.binding);
            if (texture == nullptr ||
                expansion == layout->GetExternalTextureBindingExpansionMap().end()) {
                continue;
            }
            // The group keeps the external texture itself as well as its parts, so
            // `GetBoundExternalTextures` can hand it out after it has been split over several
            // bindings.
            bound_external_textures_.emplace_back(texture);
            const auto& views = texture->GetTextureViews();
            // The expansion map holds binding numbers, and the arrays are addressed by binding
            // index, so each of the three is translated before use.
            const BindingIndex plane0 = layout->GetBindingIndex(expansion->second.plane0);
            const BindingIndex plane1 = layout->GetBindingIndex(expansion->second.plane1);
            const BindingIndex params = layout->GetBindingIndex(expansion->second.params);
            binding_data_.bindings[plane0] = views[0].Get();
            binding_data_.bindings[plane1] = views[1].Get();
            binding_data_.bindings[params] = texture->GetParamsBuffer();
            if (params < binding_data_.bufferDataCount) {
                binding_data_.bufferData[params] = {0, kExternalTextureParamsSize};
            }
        }
    }

    // Packs the sizes of buffers without a layout minimum. If buffer indices 0, 1 and 2 have
    // minimum sizes 0, 16 and 0, then position 0 takes the size of index 0 and position 1 that of
    // index 2. This must follow the entry loop, which sets the sizes it reads.
    uint32_t position = 0;
    ForEachUnverifiedBufferBindingIndex([&](BindingIndex index, uint32_t) {
        binding_data_.unverifiedBufferSizes[position++] = binding_data_.bufferData[index].size;
    });
    TrackInDevice();
}

BindGroupBase::BindGroupBase(DeviceBase* device, ErrorTag tag, const char* label)
    : ApiObjectBase(device, tag, label) {}

// The references were constructed in place, so they are destroyed one by one here. The storage
// under them belongs to the backend and is not freed, and it must still be alive at this point.
BindGroupBase::~BindGroupBase() {
    for (uint32_t i = 0; i < binding_data_.bindingCount; ++i) {
        binding_data_.bindings[i].~Ref<ObjectBase>();
    }
}

// `AcquireRef` takes over the new object's first reference instead of adding another. The group
// has no layout, so `GetLayout` returns null for it.
Ref<BindGroupBase> BindGroupBase::MakeError(DeviceBase* device, const char* label) {
    return AcquireRef(new BindGroupBase(device, kError, label));
}

ObjectType BindGroupBase::GetType() const {
    return ObjectType::BindGroup;
}

// Null for an error group, which was given no layout; callers that may hold one must check, as
// `ForEachUnverifiedBufferBindingIndex` does.
BindGroupLayoutInternalBase* BindGroupBase::GetLayout() const {
    return layout_ != nullptr ? layout_->GetInternalBindGroupLayout() : nullptr;
}

void BindGroupBase::DeleteThis() {
    // The layout outlives the freeing of the group, whose storage may be the layout's.
    Ref<BindGroupLayoutBase> layout = layout_;
    // `layout_` goes away together with the group here, so no member may be used after this call.
    // The local reference is released on return, once the group's storage is no longer needed.
    ApiObjectBase::DeleteThis();
}

// Drops the bound resources but leaves the `Ref` objects constructed as null, so that the
// destructor can still run on them. The layout and the recorded ranges remain.
void BindGroupBase::DestroyImpl() {
    for (uint32_t i = 0; i < binding_data_.bindingCount; ++i) {
        binding_data_.bindings[i] = nullptr;
    }
}

// The cast is unchecked and so is the index: the caller must pass the index of a buffer binding,
// which also lies within the recorded ranges. The returned pointer is plain and holds no
// reference.
BufferBinding BindGroupBase::GetBindingAsBufferBinding(BindingIndex index) const {
    BufferBinding binding;
    binding.buffer = static_cast<BufferBase*>(binding_data_.bindings[index].Get());
    binding.offset = binding_data_.bufferData[index].offset;
    binding.size = binding_data_.bufferData[index].size;
    return binding;
}

// Valid only for an index that the layout gives as a sampler, because the stored object is cast
// without a check.
SamplerBase* BindGroupBase::GetBindingAsSampler(BindingIndex index) const {
    return static_cast<SamplerBase*>(binding_data_.bindings[index].Get());
}

// As with the sampler getter, the layout must say that this index is a texture or storage texture.
// The planes of an external texture are also stored as views.
TextureViewBase* BindGroupBase::GetBindingAsTextureView(BindingIndex index) const {
    return static_cast<TextureViewBase*>(binding_data_.bindings[index].Get());
}

// A view into the group's own block, not a copy, so it must not be used after the group is gone.
std::span<const uint64_t> BindGroupBase::GetUnverifiedBufferSizes() const {
    return {binding_data_.unverifiedBufferSizes, binding_data_.unverifiedBufferSizeCount};
}

// Walks the layout rather than the bound resources, relying on buffers having the lowest binding
// indices. The constructor writes the packed sizes through this walk, so a change to its order or
// its condition also changes which binding each recorded size belongs to.
void BindGroupBase::ForEachUnverifiedBufferBindingIndex(
    const std::function<void(BindingIndex, uint32_t)>& function) const {
    const BindGroupLayoutInternalBase* layout = GetLayout();
    if (layout == nullptr) {
        return;
    }
    uint32_t position = 0;
    for (BindingIndex index = 0; index < layout->GetBufferCount(); ++index) {
        if (layout->GetBindingInfo(index).buffer.minBindingSize == 0) {
            function(index, position++);
        }
    }
}

}  // namespace vorn::native
