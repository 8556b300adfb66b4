// The content of a bind group layout, shared by every layout object with equal entries.

#include "vorn/native/bind_group_layout_internal.h"

#include <algorithm>

#include "vorn/native/device.h"
#include "vorn/native/object_content_hasher.h"

namespace vorn::native {

namespace {

// Binding layouts compare by their fields; their chains are not part of the content.
bool EqualFields(const WGPUBufferBindingLayout& a, const WGPUBufferBindingLayout& b) {
    return a.type == b.type && a.hasDynamicOffset == b.hasDynamicOffset &&
           a.minBindingSize == b.minBindingSize;
}

bool EqualFields(const WGPUSamplerBindingLayout& a, const WGPUSamplerBindingLayout& b) {
    return a.type == b.type;
}

bool EqualFields(const WGPUTextureBindingLayout& a, const WGPUTextureBindingLayout& b) {
    return a.sampleType == b.sampleType && a.viewDimension == b.viewDimension &&
           a.multisampled == b.multisampled;
}

bool EqualFields(const WGPUStorageTextureBindingLayout& a,
                 const WGPUStorageTextureBindingLayout& b) {
    return a.access == b.access && a.format == b.format && a.viewDimension == b.viewDimension;
}

template <typename T>
T WithoutChain(T value) {
    value.nextInChain = nullptr;
    return value;
}

}  // namespace

BindGroupLayoutInternalBase::BindGroupLayoutInternalBase(
    DeviceBase* device,
    const WGPUBindGroupLayoutDescriptor* descriptor,
    Tracking tracking)
    : ApiObjectBase(device, descriptor->label) {
    for (size_t i = 0; i < descriptor->entryCount; ++i) {
        const WGPUBindGroupLayoutEntry& entry = descriptor->entries[i];
        BindingInfo info = {};
        info.binding = entry.binding;
        info.visibility = entry.visibility;
        info.buffer = WithoutChain(entry.buffer);
        info.sampler = WithoutChain(entry.sampler);
        info.texture = WithoutChain(entry.texture);
        info.storageTexture = WithoutChain(entry.storageTexture);
        bindings_.push_back(info);
    }
    std::sort(bindings_.begin(), bindings_.end(),
              [](const BindingInfo& a, const BindingInfo& b) { return a.binding < b.binding; });
    if (tracking == Tracking::Tracked) {
        TrackInDevice();
    }
}

BindGroupLayoutInternalBase::~BindGroupLayoutInternalBase() = default;

ObjectType BindGroupLayoutInternalBase::GetType() const {
    return ObjectType::BindGroupLayout;
}

void BindGroupLayoutInternalBase::DestroyImpl() {
    Uncache();
}

uint64_t BindGroupLayoutInternalBase::ComputeContentHash() const {
    ObjectContentHasher hasher;
    for (const BindingInfo& info : bindings_) {
        hasher.Record(info.binding);
        hasher.Record(info.visibility);
        hasher.Record(info.buffer.type);
        hasher.Record(info.buffer.hasDynamicOffset);
        hasher.Record(info.buffer.minBindingSize);
        hasher.Record(info.sampler.type);
        hasher.Record(info.texture.sampleType);
        hasher.Record(info.texture.viewDimension);
        hasher.Record(info.texture.multisampled);
        hasher.Record(info.storageTexture.access);
        hasher.Record(info.storageTexture.format);
        hasher.Record(info.storageTexture.viewDimension);
    }
    return hasher.GetContentHash();
}

bool BindGroupLayoutInternalBase::EqualForCache(const BindGroupLayoutInternalBase* a,
                                                const BindGroupLayoutInternalBase* b) {
    if (a->bindings_.size() != b->bindings_.size()) {
        return false;
    }
    for (size_t i = 0; i < a->bindings_.size(); ++i) {
        const BindingInfo& x = a->bindings_[i];
        const BindingInfo& y = b->bindings_[i];
        if (x.binding != y.binding || x.visibility != y.visibility ||
            !EqualFields(x.buffer, y.buffer) || !EqualFields(x.sampler, y.sampler) ||
            !EqualFields(x.texture, y.texture) ||
            !EqualFields(x.storageTexture, y.storageTexture)) {
            return false;
        }
    }
    return true;
}

}  // namespace vorn::native
