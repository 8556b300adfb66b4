// The content of a bind group layout, shared by every layout object with equal entries: its
// bindings in their dense order, their counts and the expansion of external textures.

#include "vorn/native/bind_group_layout_internal.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "absl/strings/str_format.h"
#include "vorn/common/constants.h"
#include "vorn/native/device.h"
#include "vorn/native/formatters.h"
#include "vorn/native/object_content_hasher.h"
#include "vorn/native/validation_utils_autogen.h"
#include "webgpu/webgpu_cpp.h"

namespace vorn::native {

namespace {

// Recasts the C flag bits to the C++ enum type without changing them, since the error messages
// below format wgpu:: types for their %s arguments.
wgpu::ShaderStage W(WGPUShaderStageFlags stages) {
    return static_cast<wgpu::ShaderStage>(stages);
}

// An error from the format lookup is returned before the storage check, so `entry` is read only
// after the lookup succeeded.
MaybeError ValidateStorageTextureFormat(const DeviceBase* device, WGPUTextureFormat format) {
    VORN_TRY_ASSIGN(const Format* entry, device->GetInternalFormat(format));
    VORN_INVALID_IF(!entry->supportsStorageUsage,
                    "Texture format (%s) does not support storage textures.",
                    static_cast<wgpu::TextureFormat>(format));
    return {};
}

// An undefined dimension passes because the constructor later stores it as 2D through OrDefault.
// Cube and cube array are valid view dimensions in general, so they get past the generated check
// and need their own rejection here.
MaybeError ValidateStorageTextureViewDimension(WGPUTextureViewDimension dimension) {
    if (dimension == WGPUTextureViewDimension_Undefined) {
        return {};
    }
    VORN_TRY(ValidateTextureViewDimension(dimension));
    VORN_INVALID_IF(dimension == WGPUTextureViewDimension_Cube ||
                        dimension == WGPUTextureViewDimension_CubeArray,
                    "%s texture views cannot be used as storage textures.",
                    static_cast<wgpu::TextureViewDimension>(dimension));
    return {};
}

// Write-only access returns early and needs no feature. Read-only access needs the feature, and
// read-write needs both the feature and a format that supports it. The caller runs
// ValidateStorageTextureAccess and ValidateStorageTextureFormat first, so the access and format
// seen here have already passed those.
MaybeError ValidateReadWriteStorageTextureAccess(const DeviceBase* device,
                                                 const WGPUStorageTextureBindingLayout& layout) {
    if (layout.access != WGPUStorageTextureAccess_ReadOnly &&
        layout.access != WGPUStorageTextureAccess_ReadWrite) {
        return {};
    }
    VORN_INVALID_IF(!device->HasFeature(Feature::BrisalinExperimentalReadWriteStorageTexture),
                    "storage texture access %s cannot be used without feature %s",
                    static_cast<wgpu::StorageTextureAccess>(layout.access),
                    wgpu::FeatureName::BrisalinExperimentalReadWriteStorageTexture);
    if (layout.access == WGPUStorageTextureAccess_ReadWrite) {
        VORN_TRY_ASSIGN(const Format* format, device->GetInternalFormat(layout.format));
        VORN_INVALID_IF(!format->supportsReadWriteStorageUsage,
                        "Texture format %s does not support storage texture access %s",
                        static_cast<wgpu::TextureFormat>(layout.format),
                        wgpu::StorageTextureAccess::ReadWrite);
    }
    return {};
}

// Checks one entry by testing each member's "undefined" value and counting the members that are
// set. Limits across entries are left to ValidateBindGroupLayoutDescriptor. The first failing
// check returns, so an entry with two set members may report a fault inside one of them rather
// than the count.
MaybeError ValidateBindGroupLayoutEntry(const DeviceBase* device,
                                        const WGPUBindGroupLayoutEntry& entry,
                                        bool allow_internal_binding) {
    VORN_TRY(ValidateShaderStage(entry.visibility));
    // Ends at 1 for a valid entry. A buffer and a sampler set together give 2 and are rejected
    // below; an entry with nothing set leaves 0 and is rejected with its own message.
    int members = 0;
    if (entry.buffer.type != WGPUBufferBindingType_Undefined) {
        // The internal storage type takes its own branch instead of the generated enum check, and
        // is accepted only when the caller allows internal bindings.
        if (entry.buffer.type == kInternalStorageBufferBinding) {
            VORN_INVALID_IF(!allow_internal_binding, "Internal binding types are disallowed");
        } else {
            VORN_TRY(ValidateBufferBindingType(entry.buffer.type));
        }
        // Both the public and the internal storage types are writable from shaders, so both are
        // barred from the vertex stage. Read-only storage is not.
        const bool writable = entry.buffer.type == WGPUBufferBindingType_Storage ||
                              entry.buffer.type == kInternalStorageBufferBinding;
        VORN_INVALID_IF(writable && (entry.visibility & WGPUShaderStage_Vertex) != 0,
                        "Read-write storage buffer binding is used with a visibility (%s) that "
                        "contains %s (note that read-only storage buffer bindings are allowed).",
                        W(entry.visibility), wgpu::ShaderStage::Vertex);
        members = 1;
    }
    if (entry.sampler.type != WGPUSamplerBindingType_Undefined) {
        VORN_TRY(ValidateSamplerBindingType(entry.sampler.type));
        ++members;
    }
    if (entry.texture.sampleType != WGPUTextureSampleType_Undefined) {
        const WGPUTextureBindingLayout& texture = entry.texture;
        // The internal sample type skips the generated check only when internal bindings are
        // allowed; otherwise it goes through that check like any other value.
        if (!(allow_internal_binding && texture.sampleType == kInternalSampleType)) {
            VORN_TRY(ValidateTextureSampleType(texture.sampleType));
        }
        if (texture.viewDimension != WGPUTextureViewDimension_Undefined) {
            VORN_TRY(ValidateTextureViewDimension(texture.viewDimension));
        }
        // An undefined dimension is accepted here because it stands for 2D, the one dimension a
        // multisampled texture may have.
        if (texture.multisampled) {
            VORN_INVALID_IF(texture.viewDimension != WGPUTextureViewDimension_Undefined &&
                                texture.viewDimension != WGPUTextureViewDimension_2D,
                            "View dimension (%s) for a multisampled texture bindings was not %s.",
                            static_cast<wgpu::TextureViewDimension>(texture.viewDimension),
                            wgpu::TextureViewDimension::e2D);
            VORN_INVALID_IF(texture.sampleType == WGPUTextureSampleType_Float,
                            "Sample type for multisampled texture binding was %s.",
                            wgpu::TextureSampleType::Float);
        }
        ++members;
    }
    if (entry.storageTexture.access != WGPUStorageTextureAccess_Undefined) {
        const WGPUStorageTextureBindingLayout& storage = entry.storageTexture;
        VORN_TRY(ValidateStorageTextureAccess(storage.access));
        VORN_TRY(ValidateStorageTextureFormat(device, storage.format));
        VORN_TRY(ValidateStorageTextureViewDimension(storage.viewDimension));
        VORN_TRY(ValidateReadWriteStorageTextureAccess(device, storage));
        ++members;
        // Only read-only storage textures may be visible to the vertex stage; write-only and
        // read-write ones are refused, matching the rule for writable buffers above.
        VORN_INVALID_IF(storage.access != WGPUStorageTextureAccess_ReadOnly &&
                            (entry.visibility & WGPUShaderStage_Vertex) != 0,
                        "Storage texture binding with %s is used with a visibility (%s) that "
                        "contains %s.",
                        static_cast<wgpu::StorageTextureAccess>(storage.access),
                        W(entry.visibility), wgpu::ShaderStage::Vertex);
    }
    if (IsExternalTextureEntry(entry)) {
        ++members;
    }
    VORN_INVALID_IF(members > 1,
                    "BindGroupLayoutEntry had more than one of buffer, sampler, texture, "
                    "storageTexture, or externalTexture set");
    VORN_INVALID_IF(members == 0,
                    "BindGroupLayoutEntry had none of buffer, sampler, texture, storageTexture, or "
                    "externalTexture set");
    return {};
}

// Picks the first member that is set. On a validated entry exactly one is set, so the order of the
// tests doesn't matter and falling through leaves only the external texture. The constructor calls
// this after expansion, when a validated external texture has already become two textures and a
// uniform buffer.
BindingInfoType TypeOf(const WGPUBindGroupLayoutEntry& entry) {
    if (entry.buffer.type != WGPUBufferBindingType_Undefined) {
        return BindingInfoType::Buffer;
    }
    if (entry.sampler.type != WGPUSamplerBindingType_Undefined) {
        return BindingInfoType::Sampler;
    }
    if (entry.texture.sampleType != WGPUTextureSampleType_Undefined) {
        return BindingInfoType::Texture;
    }
    if (entry.storageTexture.access != WGPUStorageTextureAccess_Undefined) {
        return BindingInfoType::StorageTexture;
    }
    return BindingInfoType::ExternalTexture;
}

// The default applies in sorting and in the stored BindingInfo alike, so an entry that leaves the
// dimension out and one that spells out 2D end up as equal content.
WGPUTextureViewDimension OrDefault(WGPUTextureViewDimension dimension) {
    return dimension == WGPUTextureViewDimension_Undefined ? WGPUTextureViewDimension_2D
                                                           : dimension;
}

// The dense order of bindings: buffers first, dynamic buffers first among them, and a total
// order over everything else.
bool SortsBefore(const WGPUBindGroupLayoutEntry& a, const WGPUBindGroupLayoutEntry& b) {
    const BindingInfoType type_a = TypeOf(a);
    const BindingInfoType type_b = TypeOf(b);
    const bool buffer_a = type_a == BindingInfoType::Buffer;
    const bool buffer_b = type_b == BindingInfoType::Buffer;
    // Buffers take the lowest indices, so a binding index below GetBufferCount() can also index
    // the bufferData array of ComputeBindingDataPointers.
    if (buffer_a != buffer_b) {
        return buffer_a;
    }
    if (buffer_a && buffer_b) {
        const bool dynamic_a = a.buffer.hasDynamicOffset != 0;
        const bool dynamic_b = b.buffer.hasDynamicOffset != 0;
        // Dynamic buffers are ordered by binding number alone, before visibility or size is
        // considered, because WebGPU takes dynamic offsets in ascending binding number. Dynamic
        // buffers at bindings 7 and 2 get indices 1 and 0, whatever their stages.
        if (dynamic_a && dynamic_b) {
            return a.binding < b.binding;
        }
        if (dynamic_a != dynamic_b) {
            return dynamic_a;
        }
    }
    if (type_a != type_b) {
        return type_a < type_b;
    }
    if (a.visibility != b.visibility) {
        return a.visibility < b.visibility;
    }
    switch (type_a) {
        case BindingInfoType::Buffer:
            if (a.buffer.minBindingSize != b.buffer.minBindingSize) {
                return a.buffer.minBindingSize < b.buffer.minBindingSize;
            }
            break;
        case BindingInfoType::Sampler:
            if (a.sampler.type != b.sampler.type) {
                return a.sampler.type < b.sampler.type;
            }
            break;
        case BindingInfoType::Texture: {
            // The flag is reduced to a bool and the dimension to its default, so different
            // spellings of the same texture layout don't change the order.
            auto key = [](const WGPUTextureBindingLayout& layout) {
                return std::make_tuple(layout.multisampled != 0, OrDefault(layout.viewDimension),
                                       layout.sampleType);
            };
            if (key(a.texture) != key(b.texture)) {
                return key(a.texture) < key(b.texture);
            }
            break;
        }
        case BindingInfoType::StorageTexture: {
            auto key = [](const WGPUStorageTextureBindingLayout& layout) {
                return std::make_tuple(layout.access, OrDefault(layout.viewDimension),
                                       layout.format);
            };
            if (key(a.storageTexture) != key(b.storageTexture)) {
                return key(a.storageTexture) < key(b.storageTexture);
            }
            break;
        }
        case BindingInfoType::ExternalTexture:
            break;
    }
    // The binding number breaks every remaining tie. Validated numbers are distinct, so the sorted
    // result doesn't depend on the order of entries in the descriptor, which lets EqualForCache
    // compare two layouts index by index.
    return a.binding < b.binding;
}

// Takes a copy and clears its chain pointer. The chain belongs to the caller's descriptor and may
// be gone once creation returns, while the stored BindingInfo lives as long as the layout.
template <typename T>
T WithoutChain(T value) {
    value.nextInChain = nullptr;
    return value;
}

}  // namespace

// Each entry is checked fully before it is counted, and the totals are compared with the limits
// only after the loop. The constructor relies on the result: numbers below
// kMaxBindingsPerBindGroup, no repeats, and one member per entry.
MaybeError ValidateBindGroupLayoutDescriptor(const DeviceBase* device,
                                             const WGPUBindGroupLayoutDescriptor* descriptor,
                                             bool allow_internal_binding) {
    VORN_INVALID_IF(descriptor->nextInChain != nullptr, "nextInChain must be nullptr");
    std::set<BindingNumber> seen;
    BindingCounts counts;
    uint32_t expanded_binding_count = 0;
    for (size_t i = 0; i < descriptor->entryCount; ++i) {
        const WGPUBindGroupLayoutEntry& entry = descriptor->entries[i];
        // This bound keeps the application's numbers apart from those the constructor gives to
        // expanded external textures, which start at kMaxBindingsPerBindGroup. Together with the
        // repeat check it also caps the number of entries that can pass.
        VORN_INVALID_IF(entry.binding >= kMaxBindingsPerBindGroup,
                        "Binding number (%u) exceeds the maxBindingsPerBindGroup limit (%u).",
                        entry.binding, kMaxBindingsPerBindGroup);
        VORN_INVALID_IF(seen.count(entry.binding) != 0,
                        "On entries[%u]: binding index (%u) was specified by a previous entry.", i,
                        entry.binding);
        VORN_TRY_CONTEXT(ValidateBindGroupLayoutEntry(device, entry, allow_internal_binding),
                         "validating entries[%u]", i);
        IncrementBindingCounts(&counts, entry);
        seen.insert(entry.binding);
        // An external texture becomes three bindings in the constructor, so it is counted as three
        // here. Two buffers and one external texture make 5, not 3.
        expanded_binding_count += IsExternalTextureEntry(entry) ? 3 : 1;
    }
    VORN_TRY_CONTEXT(ValidateBindingCounts(device->GetLimits(), counts),
                     "validating binding counts");
    // Bindings visible to no stage count in no per-stage limit; the bound of the set of
    // bindings a bind group marks holds for them too.
    VORN_INVALID_IF(expanded_binding_count > kMaxBindingsPerPipelineLayout,
                    "The number of bindings (%u) exceeds the maximum number of bindings in a bind "
                    "group layout (%u).",
                    expanded_binding_count, kMaxBindingsPerPipelineLayout);
    return {};
}

// Builds the tables in three steps: expand external textures, sort into dense order, then fill
// binding_info_ and binding_map_ together. unexpanded_binding_count_ keeps the application's own
// entry count, while GetBindingCount() includes the expansion.
BindGroupLayoutInternalBase::BindGroupLayoutInternalBase(
    DeviceBase* device,
    const WGPUBindGroupLayoutDescriptor* descriptor,
    Tracking tracking)
    : ApiObjectBase(device, descriptor->label),
      unexpanded_binding_count_(static_cast<uint32_t>(descriptor->entryCount)) {
    std::vector<WGPUBindGroupLayoutEntry> entries;
    entries.reserve(descriptor->entryCount);
    // With M as kMaxBindingsPerBindGroup, external textures at bindings 3 and then 5 expand to {3,
    // M, M+1} and {5, M+2, M+3}. The numbers follow descriptor order and can't meet a validated
    // application number, as those stay below M.
    BindingNumber next_expansion = kMaxBindingsPerBindGroup;
    for (size_t i = 0; i < descriptor->entryCount; ++i) {
        const WGPUBindGroupLayoutEntry& entry = descriptor->entries[i];
        if (!IsExternalTextureEntry(entry)) {
            entries.push_back(entry);
            continue;
        }
        WGPUBindGroupLayoutEntry plane = {};
        plane.visibility = entry.visibility;
        plane.texture.sampleType = WGPUTextureSampleType_Float;
        plane.texture.viewDimension = WGPUTextureViewDimension_2D;
        WGPUBindGroupLayoutEntry plane0 = plane;
        // The first plane keeps the application's number, so looking that number up in
        // binding_map_ still finds a binding. The other two parts are reached through the
        // expansion map.
        plane0.binding = entry.binding;
        WGPUBindGroupLayoutEntry plane1 = plane;
        plane1.binding = next_expansion;
        WGPUBindGroupLayoutEntry params = {};
        params.binding = next_expansion + 1;
        params.visibility = entry.visibility;
        params.buffer.type = WGPUBufferBindingType_Uniform;
        entries.push_back(plane0);
        entries.push_back(plane1);
        entries.push_back(params);
        external_texture_binding_expansion_map_[entry.binding] = {entry.binding, next_expansion,
                                                                  next_expansion + 1};
        next_expansion += 2;
        // Charges each visible stage two sampled textures and one sampler on top of the three
        // expanded entries, which go through IncrementBindingCounts in the loop below. This has to
        // happen here, because after expansion nothing marks those entries as parts of an external
        // texture.
        for (uint32_t stage = 0; stage < 3; ++stage) {
            if ((entry.visibility & (1u << stage)) != 0) {
                binding_counts_.perStage[stage].sampledTextureCount += 2;
                binding_counts_.perStage[stage].samplerCount += 1;
            }
        }
    }
    // Sorting must come before the loop below, since the position of an entry in this order
    // becomes its binding index. For a sampler at 0, an external texture at 1 and a dynamic
    // uniform buffer at 2, binding 2 gets index 0 and the external texture's parameter buffer gets
    // index 1, ahead of the sampler and both planes.
    std::sort(entries.begin(), entries.end(), SortsBefore);
    binding_info_.reserve(entries.size());
    for (const WGPUBindGroupLayoutEntry& entry : entries) {
        BindingInfo info;
        info.binding = entry.binding;
        info.visibility = entry.visibility;
        info.bindingType = TypeOf(entry);
        switch (info.bindingType) {
            case BindingInfoType::Buffer:
                info.buffer = WithoutChain(entry.buffer);
                break;
            case BindingInfoType::Sampler:
                info.sampler = WithoutChain(entry.sampler);
                break;
            case BindingInfoType::Texture:
                info.texture = WithoutChain(entry.texture);
                info.texture.viewDimension = OrDefault(info.texture.viewDimension);
                break;
            case BindingInfoType::StorageTexture:
                info.storageTexture = WithoutChain(entry.storageTexture);
                info.storageTexture.viewDimension = OrDefault(info.storageTexture.viewDimension);
                break;
            case BindingInfoType::ExternalTexture:
                break;
        }
        IncrementBindingCounts(&binding_counts_, entry);
        // A repeated number (only without validation) keeps its first index.
        binding_map_.emplace(entry.binding, static_cast<BindingIndex>(binding_info_.size()));
        binding_info_.push_back(info);
    }
    // Linking comes after every table is filled, so an allocation that throws earlier in this
    // constructor leaves the device's list untouched. The other two modes link nothing here.
    if (tracking == Tracking::Tracked) {
        TrackInDevice();
    }
}

BindGroupLayoutInternalBase::~BindGroupLayoutInternalBase() = default;

ObjectType BindGroupLayoutInternalBase::GetType() const {
    return ObjectType::BindGroupLayout;
}

// Only the cache entry is given up here; the tables are ordinary members and go with the
// destructor.
void BindGroupLayoutInternalBase::DestroyImpl() {
    Uncache();
}

// Throws std::out_of_range for a number that isn't in the layout. The number of an external
// texture gives the index of its first plane.
BindingIndex BindGroupLayoutInternalBase::GetBindingIndex(BindingNumber binding) const {
    return binding_map_.at(binding);
}

// Because SortsBefore puts dynamic buffers first, they hold the indices from 0 up to this count.
uint32_t BindGroupLayoutInternalBase::GetDynamicBufferCount() const {
    return binding_counts_.dynamicUniformBufferCount + binding_counts_.dynamicStorageBufferCount;
}

// Meant for the index of a buffer binding. Everything but uniform counts as storage, including the
// read-only and internal types.
bool BindGroupLayoutInternalBase::IsStorageBufferBinding(BindingIndex index) const {
    return binding_info_[index].buffer.type != WGPUBufferBindingType_Uniform;
}

// Must agree with the offsets in ComputeBindingDataPointers. Two buffers, three bindings and one
// unverified size need 16*2 + 8*3 + 8*1 = 64 bytes.
size_t BindGroupLayoutInternalBase::GetBindingDataSize() const {
    return 16 * size_t{GetBufferCount()} + 8 * size_t{GetBindingCount()} +
           8 * size_t{GetUnverifiedBufferCount()};
}

// Only computes addresses inside the caller's block; it constructs no objects there. The arrays
// lie in the order buffer data, bindings, unverified sizes. With two buffers, three bindings and
// one unverified size they start at bytes 0, 32 and 56.
BindingDataPointers BindGroupLayoutInternalBase::ComputeBindingDataPointers(
    void* data_start) const {
    // The literal 16 and 8 used here and in GetBindingDataSize stand for these sizes, so a change
    // to either type stops the build instead of making the arrays overlap.
    static_assert(sizeof(BindingDataPointers::BufferBindingData) == 16);
    static_assert(sizeof(Ref<ObjectBase>) == 8);
    BindingDataPointers pointers;
    auto* start = static_cast<uint8_t*>(data_start);
    pointers.bufferData = reinterpret_cast<BindingDataPointers::BufferBindingData*>(start);
    pointers.bufferDataCount = GetBufferCount();
    uint8_t* bindings = start + 16 * size_t{GetBufferCount()};
    pointers.bindings = reinterpret_cast<Ref<ObjectBase>*>(bindings);
    pointers.bindingCount = GetBindingCount();
    uintptr_t sizes = reinterpret_cast<uintptr_t>(bindings + 8 * size_t{GetBindingCount()});
    // With a block aligned to 8 bytes this changes nothing, as both arrays before it are multiples
    // of 8 long. GetBindingDataSize reserves no room for padding, so `data_start` needs that
    // alignment.
    sizes = (sizes + 7) & ~uintptr_t{7};
    pointers.unverifiedBufferSizes = reinterpret_cast<uint64_t*>(sizes);
    pointers.unverifiedBufferSizeCount = GetUnverifiedBufferCount();
    return pointers;
}

std::string BindGroupLayoutInternalBase::EntriesToString() const {
    std::string text = "[";
    bool first = true;
    // Walks the map rather than binding_info_ to print by number instead of dense index. Parts of
    // an expanded external texture appear as separate bindings, the added ones after all of the
    // application's numbers.
    for (const auto& [binding, index] : binding_map_) {
        if (!first) {
            text += ", ";
        }
        first = false;
        text += absl::StrFormat("%s", binding_info_[index]);
    }
    return text + "]";
}

// Covers what EqualForCache compares, so that equal layouts hash alike; a field added to one has
// to be considered for the other. Members the binding type doesn't use are recorded too, so they
// must hold the same values in equal layouts.
uint64_t BindGroupLayoutInternalBase::ComputeContentHash() const {
    ObjectContentHasher hasher;
    for (const auto& [binding, index] : binding_map_) {
        const BindingInfo& info = binding_info_[index];
        hasher.Record(binding);
        hasher.Record(index);
        // Flags are recorded as bools, so any two nonzero values hash the same.
        hasher.Record(info.buffer.hasDynamicOffset != 0);
        hasher.Record(info.visibility);
        hasher.Record(info.bindingType);
        hasher.Record(info.buffer.type);
        hasher.Record(info.buffer.minBindingSize);
        hasher.Record(info.sampler.type);
        hasher.Record(info.texture.sampleType);
        hasher.Record(info.texture.viewDimension);
        hasher.Record(info.texture.multisampled != 0);
        hasher.Record(info.storageTexture.access);
        hasher.Record(info.storageTexture.format);
        hasher.Record(info.storageTexture.viewDimension);
    }
    return hasher.GetContentHash();
}

bool BindGroupLayoutInternalBase::EqualForCache(const BindGroupLayoutInternalBase* a,
                                                const BindGroupLayoutInternalBase* b) {
    // The sizes have to match before the loop, which indexes both vectors with the bounds of the
    // first.
    if (a->binding_info_.size() != b->binding_info_.size()) {
        return false;
    }
    for (size_t i = 0; i < a->binding_info_.size(); ++i) {
        const BindingInfo& x = a->binding_info_[i];
        const BindingInfo& y = b->binding_info_[i];
        if (x.visibility != y.visibility || x.bindingType != y.bindingType) {
            return false;
        }
        // Only the member selected by the binding type is compared, and the types are already
        // known to be equal at this point.
        switch (x.bindingType) {
            case BindingInfoType::Buffer:
                if (x.buffer.type != y.buffer.type ||
                    x.buffer.hasDynamicOffset != y.buffer.hasDynamicOffset ||
                    x.buffer.minBindingSize != y.buffer.minBindingSize) {
                    return false;
                }
                break;
            case BindingInfoType::Sampler:
                if (x.sampler.type != y.sampler.type) {
                    return false;
                }
                break;
            case BindingInfoType::Texture:
                if (x.texture.sampleType != y.texture.sampleType ||
                    x.texture.viewDimension != y.texture.viewDimension ||
                    x.texture.multisampled != y.texture.multisampled) {
                    return false;
                }
                break;
            case BindingInfoType::StorageTexture:
                if (x.storageTexture.access != y.storageTexture.access ||
                    x.storageTexture.viewDimension != y.storageTexture.viewDimension ||
                    x.storageTexture.format != y.storageTexture.format) {
                    return false;
                }
                break;
            case BindingInfoType::ExternalTexture:
                break;
        }
    }
    // The loop leaves out binding numbers, so this comparison is what separates two layouts with
    // the same bindings under different numbers, such as one uniform buffer at 0 and the same
    // buffer at 1.
    return a->binding_map_ == b->binding_map_;
}

}  // namespace vorn::native
