// Compute pipelines: one compute stage bound to a layout, shared by content through the device's
// cache.

#include "vorn/native/compute_pipeline.h"

#include <string>

#include "vorn/native/device.h"
#include "vorn/native/formatters.h"
#include "vorn/native/pipeline_layout.h"
#include "vorn/native/shader_module.h"
#include "vorn/native/stream/byte_vector_sink.h"
#include "vorn/native/stream/stream.h"

namespace vorn::native {

// Checks the descriptor of a compute pipeline, turns its single stage into the input of the shared
// pipeline base, and builds the cacheable object from it. Validation has to come first: the
// constructor reads the descriptor without checking it. Construction hands the stage and layout to
// the base, then sets the content hash, starts the cache key and registers with the device.
// Destruction takes the object out of the cache again.
MaybeError ValidateComputePipelineDescriptor(DeviceBase* device,
                                             const WGPUComputePipelineDescriptor* descriptor) {
    VORN_INVALID_IF(descriptor->nextInChain != nullptr, "nextInChain must be nullptr.");
    const auto* layout = reinterpret_cast<const PipelineLayoutBase*>(descriptor->layout);
    // A null layout is accepted here, so only a layout that is given is checked as an object.
    if (layout != nullptr) {
        VORN_TRY(device->ValidateObject(layout));
    }
    const WGPUProgrammableStageDescriptor& compute = descriptor->compute;
    const auto* module = reinterpret_cast<const ShaderModuleBase*>(compute.module);
    VORN_TRY_CONTEXT(
        ValidateProgrammableStage(device, module, compute.entryPoint, compute.constantCount,
                                  compute.constants, layout, SingleShaderStage::Compute),
        "validating compute stage (%s, entryPoint: %s).", module,
        std::string(compute.entryPoint != nullptr ? compute.entryPoint : ""));
    return {};
}

std::vector<PipelineStageInput> CollectComputeStages(
    const WGPUComputePipelineDescriptor* descriptor) {
    PipelineStageInput stage;
    stage.stage = SingleShaderStage::Compute;
    stage.module = reinterpret_cast<ShaderModuleBase*>(descriptor->compute.module);
    // A null entry point becomes an empty name, since a std::string can't be built from a null
    // pointer.
    stage.entryPoint =
        descriptor->compute.entryPoint != nullptr ? descriptor->compute.entryPoint : "";
    stage.constantCount = static_cast<uint32_t>(descriptor->compute.constantCount);
    stage.constants = descriptor->compute.constants;
    return {stage};
}

ComputePipelineBase::ComputePipelineBase(DeviceBase* device,
                                         const WGPUComputePipelineDescriptor* descriptor)
    : PipelineBase(device,
                   reinterpret_cast<PipelineLayoutBase*>(descriptor->layout),
                   descriptor->label,
                   CollectComputeStages(descriptor)) {
    // The hash is computed from the base's content, so it can only be set once the base has been
    // constructed.
    SetContentHash(ComputeContentHash());
    stream::StreamIn(GetMutableCacheKey(), uint32_t{0},
                     static_cast<const stream::ByteVectorSink&>(device->GetCacheKey()));
    // Last: an allocation that fails ends the construction, and the device must not keep it.
    TrackInDevice();
}

ComputePipelineBase::ComputePipelineBase(DeviceBase* device, ErrorTag tag, const char* label)
    : PipelineBase(device, tag, label) {}

ComputePipelineBase::~ComputePipelineBase() = default;

Ref<ComputePipelineBase> ComputePipelineBase::MakeError(DeviceBase* device, const char* label) {
    class ErrorComputePipeline final : public ComputePipelineBase {
      public:
        ErrorComputePipeline(DeviceBase* device, const char* label)
            : ComputePipelineBase(device, kError, label) {}
        // An error pipeline is built without stages, so there is nothing to compile and reaching
        // this call is an internal error.
        MaybeError Initialize() override {
            return VORN_INTERNAL_ERROR("An error compute pipeline is never initialized.");
        }
    };
    return AcquireRef(new ErrorComputePipeline(device, label));
}

ObjectType ComputePipelineBase::GetType() const {
    return ObjectType::ComputePipeline;
}

uint64_t ComputePipelineBase::ComputeContentHash() const {
    return PipelineBase::ComputeContentHash();
}

// A compute pipeline adds no state of its own, so the comparison of the base is complete.
bool ComputePipelineBase::EqualForCache(const ComputePipelineBase* a,
                                        const ComputePipelineBase* b) {
    return PipelineBase::EqualForCache(a, b);
}

// Removed from the cache on destruction, so that a later lookup of equal content can't find this
// object.
void ComputePipelineBase::DestroyImpl() {
    Uncache();
}

}  // namespace vorn::native
