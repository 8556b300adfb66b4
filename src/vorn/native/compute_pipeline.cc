// Compute pipelines, shared by content through the device's cache.

#include "vorn/native/compute_pipeline.h"

#include "vorn/native/chain_utils_autogen.h"
#include "vorn/native/device.h"
#include "vorn/native/pipeline_layout.h"

namespace vorn::native {

MaybeError ValidateComputePipelineDescriptor(DeviceBase* device,
                                             const WGPUComputePipelineDescriptor* descriptor) {
    VORN_TRY(ValidateAndUnpackChain(descriptor));
    if (descriptor->layout != nullptr) {
        VORN_TRY(device->ValidateObject(
            reinterpret_cast<const PipelineLayoutBase*>(descriptor->layout)));
    }
    VORN_TRY(ValidateProgrammableStage(device, descriptor->compute.module,
                                       descriptor->compute.entryPoint));
    return {};
}

ComputePipelineBase::ComputePipelineBase(DeviceBase* device,
                                         const WGPUComputePipelineDescriptor* descriptor)
    : PipelineBase(device,
                   reinterpret_cast<PipelineLayoutBase*>(descriptor->layout),
                   descriptor->label,
                   {MakeProgrammableStage(descriptor->compute.module,
                                          descriptor->compute.entryPoint,
                                          descriptor->compute.constantCount,
                                          descriptor->compute.constants)}) {
    TrackInDevice();
}

ComputePipelineBase::ComputePipelineBase(DeviceBase* device, ErrorTag tag, const char* label)
    : PipelineBase(device, tag, label) {}

ComputePipelineBase::~ComputePipelineBase() = default;

Ref<ComputePipelineBase> ComputePipelineBase::MakeError(DeviceBase* device, const char* label) {
    return AcquireRef(new ComputePipelineBase(device, kError, label));
}

ObjectType ComputePipelineBase::GetType() const {
    return ObjectType::ComputePipeline;
}

uint64_t ComputePipelineBase::ComputeContentHash() const {
    return PipelineBase::ComputeContentHash();
}

bool ComputePipelineBase::EqualForCache(const ComputePipelineBase* a,
                                        const ComputePipelineBase* b) {
    return PipelineBase::EqualForCache(a, b);
}

void ComputePipelineBase::DestroyImpl() {
    Uncache();
}

}  // namespace vorn::native
