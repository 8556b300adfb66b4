// Pipeline layouts, shared by content through the device's cache.

#include "vorn/native/pipeline_layout.h"

#include "vorn/native/bind_group_layout.h"
#include "vorn/native/chain_utils_autogen.h"
#include "vorn/native/device.h"
#include "vorn/native/object_content_hasher.h"

namespace vorn::native {

MaybeError ValidatePipelineLayoutDescriptor(DeviceBase* device,
                                            const WGPUPipelineLayoutDescriptor* descriptor) {
    VORN_TRY(ValidateAndUnpackChain(descriptor));
    uint32_t limit = device->GetLimits().v1.maxBindGroups;
    VORN_INVALID_IF(descriptor->bindGroupLayoutCount > limit,
                    "bindGroupLayoutCount (%u) is larger than the maximum allowed (%u).",
                    descriptor->bindGroupLayoutCount, limit);
    for (size_t i = 0; i < descriptor->bindGroupLayoutCount; ++i) {
        VORN_TRY(device->ValidateObject(
            reinterpret_cast<const BindGroupLayoutBase*>(descriptor->bindGroupLayouts[i])));
    }
    return {};
}

PipelineLayoutBase::PipelineLayoutBase(DeviceBase* device,
                                       const WGPUPipelineLayoutDescriptor* descriptor,
                                       Tracking tracking)
    : ApiObjectBase(device, descriptor->label) {
    for (size_t i = 0; i < descriptor->bindGroupLayoutCount; ++i) {
        bind_group_layouts_.emplace_back(
            reinterpret_cast<BindGroupLayoutBase*>(descriptor->bindGroupLayouts[i]));
    }
    if (tracking == Tracking::Tracked) {
        TrackInDevice();
    }
}

PipelineLayoutBase::PipelineLayoutBase(DeviceBase* device, ErrorTag tag, const char* label)
    : ApiObjectBase(device, tag, label) {}

PipelineLayoutBase::~PipelineLayoutBase() = default;

Ref<PipelineLayoutBase> PipelineLayoutBase::MakeError(DeviceBase* device, const char* label) {
    return AcquireRef(new PipelineLayoutBase(device, kError, label));
}

ResultOrError<Ref<PipelineLayoutBase>> PipelineLayoutBase::CreateDefault(DeviceBase* device) {
    WGPUPipelineLayoutDescriptor descriptor = {};
    VORN_TRY_ASSIGN(Ref<PipelineLayoutBase> layout, device->GetOrCreatePipelineLayout(&descriptor));
    return layout;
}

ObjectType PipelineLayoutBase::GetType() const {
    return ObjectType::PipelineLayout;
}

void PipelineLayoutBase::DestroyImpl() {
    Uncache();
}

uint64_t PipelineLayoutBase::ComputeContentHash() const {
    ObjectContentHasher hasher;
    for (const Ref<BindGroupLayoutBase>& layout : bind_group_layouts_) {
        // Layouts of equal content share one internal layout; the token keeps default layouts
        // of different pipelines apart.
        hasher.Record(layout->GetInternalBindGroupLayout());
        hasher.Record(layout->GetPipelineCompatibilityToken());
    }
    return hasher.GetContentHash();
}

bool PipelineLayoutBase::EqualForCache(const PipelineLayoutBase* a, const PipelineLayoutBase* b) {
    if (a->bind_group_layouts_.size() != b->bind_group_layouts_.size()) {
        return false;
    }
    for (size_t i = 0; i < a->bind_group_layouts_.size(); ++i) {
        const BindGroupLayoutBase* x = a->bind_group_layouts_[i].Get();
        const BindGroupLayoutBase* y = b->bind_group_layouts_[i].Get();
        if (x->GetInternalBindGroupLayout() != y->GetInternalBindGroupLayout() ||
            x->GetPipelineCompatibilityToken() != y->GetPipelineCompatibilityToken()) {
            return false;
        }
    }
    return true;
}

}  // namespace vorn::native
