// Render pipelines, shared by content through the device's cache.

#include "vorn/native/render_pipeline.h"

#include <vector>

#include "vorn/native/chain_utils_autogen.h"
#include "vorn/native/device.h"
#include "vorn/native/pipeline_layout.h"

namespace vorn::native {

namespace {

std::vector<ProgrammableStage> RenderStages(const WGPURenderPipelineDescriptor* descriptor) {
    std::vector<ProgrammableStage> stages;
    stages.push_back(MakeProgrammableStage(descriptor->vertex.module, descriptor->vertex.entryPoint,
                                           descriptor->vertex.constantCount,
                                           descriptor->vertex.constants));
    if (descriptor->fragment != nullptr) {
        stages.push_back(MakeProgrammableStage(
            descriptor->fragment->module, descriptor->fragment->entryPoint,
            descriptor->fragment->constantCount, descriptor->fragment->constants));
    }
    return stages;
}

}  // namespace

MaybeError ValidateRenderPipelineDescriptor(DeviceBase* device,
                                            const WGPURenderPipelineDescriptor* descriptor) {
    VORN_TRY(ValidateAndUnpackChain(descriptor));
    if (descriptor->layout != nullptr) {
        VORN_TRY(device->ValidateObject(
            reinterpret_cast<const PipelineLayoutBase*>(descriptor->layout)));
    }
    VORN_TRY(ValidateProgrammableStage(device, descriptor->vertex.module,
                                       descriptor->vertex.entryPoint));
    if (descriptor->fragment != nullptr) {
        VORN_TRY(ValidateProgrammableStage(device, descriptor->fragment->module,
                                           descriptor->fragment->entryPoint));
    }
    return {};
}

RenderPipelineBase::RenderPipelineBase(DeviceBase* device,
                                       const WGPURenderPipelineDescriptor* descriptor)
    : PipelineBase(device,
                   reinterpret_cast<PipelineLayoutBase*>(descriptor->layout),
                   descriptor->label,
                   RenderStages(descriptor)) {
    TrackInDevice();
}

RenderPipelineBase::RenderPipelineBase(DeviceBase* device, ErrorTag tag, const char* label)
    : PipelineBase(device, tag, label) {}

RenderPipelineBase::~RenderPipelineBase() = default;

Ref<RenderPipelineBase> RenderPipelineBase::MakeError(DeviceBase* device, const char* label) {
    return AcquireRef(new RenderPipelineBase(device, kError, label));
}

ObjectType RenderPipelineBase::GetType() const {
    return ObjectType::RenderPipeline;
}

uint64_t RenderPipelineBase::ComputeContentHash() const {
    return PipelineBase::ComputeContentHash();
}

bool RenderPipelineBase::EqualForCache(const RenderPipelineBase* a, const RenderPipelineBase* b) {
    return PipelineBase::EqualForCache(a, b);
}

void RenderPipelineBase::DestroyImpl() {
    Uncache();
}

}  // namespace vorn::native
