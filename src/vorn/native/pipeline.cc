// What compute and render pipelines share: their layout and programmable stages.

#include "vorn/native/pipeline.h"

#include <utility>

#include "vorn/native/bind_group_layout.h"
#include "vorn/native/device.h"
#include "vorn/native/formatters.h"
#include "vorn/native/object_content_hasher.h"
#include "vorn/native/pipeline_layout.h"
#include "vorn/native/shader_module.h"

namespace vorn::native {

MaybeError ValidateProgrammableStage(DeviceBase* device,
                                     const WGPUShaderModule module,
                                     const char* entry_point) {
    VORN_INVALID_IF(module == nullptr, "The shader module is not set.");
    VORN_TRY(device->ValidateObject(reinterpret_cast<const ShaderModuleBase*>(module)));
    return {};
}

ProgrammableStage MakeProgrammableStage(WGPUShaderModule module,
                                        const char* entry_point,
                                        size_t constant_count,
                                        const WGPUConstantEntry* constants) {
    ProgrammableStage stage;
    stage.module = reinterpret_cast<ShaderModuleBase*>(module);
    stage.entryPoint = entry_point != nullptr ? entry_point : "";
    for (size_t i = 0; i < constant_count; ++i) {
        stage.constants.emplace_back(constants[i].key != nullptr ? constants[i].key : "",
                                     constants[i].value);
    }
    return stage;
}

PipelineBase::PipelineBase(DeviceBase* device,
                           PipelineLayoutBase* layout,
                           const char* label,
                           std::vector<ProgrammableStage> stages)
    : ApiObjectBase(device, label), layout_(layout), stages_(std::move(stages)) {}

PipelineBase::PipelineBase(DeviceBase* device, ErrorTag tag, const char* label)
    : ApiObjectBase(device, tag, label) {}

PipelineBase::~PipelineBase() = default;

uint64_t PipelineBase::ComputeContentHash() const {
    ObjectContentHasher hasher;
    hasher.Record(layout_.Get());
    for (const ProgrammableStage& stage : stages_) {
        hasher.Record(stage.module.Get());
        hasher.Record(stage.entryPoint);
        for (const auto& [key, value] : stage.constants) {
            hasher.Record(key);
            hasher.Record(value);
        }
    }
    return hasher.GetContentHash();
}

bool PipelineBase::EqualForCache(const PipelineBase* a, const PipelineBase* b) {
    if (a->layout_ != b->layout_ || a->stages_.size() != b->stages_.size()) {
        return false;
    }
    for (size_t i = 0; i < a->stages_.size(); ++i) {
        const ProgrammableStage& x = a->stages_[i];
        const ProgrammableStage& y = b->stages_[i];
        if (x.module != y.module || x.entryPoint != y.entryPoint || x.constants != y.constants) {
            return false;
        }
    }
    return true;
}

ResultOrError<Ref<BindGroupLayoutBase>> PipelineBase::GetBindGroupLayout(uint32_t group_index) {
    DeviceBase* device = GetDevice();
    VORN_TRY(device->ValidateIsAlive());
    VORN_TRY(device->ValidateObject(this));
    uint32_t limit = device->GetLimits().v1.maxBindGroups;
    VORN_INVALID_IF(group_index >= limit,
                    "Bind group layout index (%u) exceeds the maximum number of bind groups (%u).",
                    group_index, limit);
    const auto& layouts = layout_->GetBindGroupLayouts();
    if (group_index < layouts.size()) {
        return Ref<BindGroupLayoutBase>(layouts[group_index]);
    }
    return Ref<BindGroupLayoutBase>(device->GetEmptyBindGroupLayout());
}

BindGroupLayoutBase* PipelineBase::APIGetBindGroupLayout(uint32_t group_index) {
    DeviceBase* device = GetDevice();
    Ref<BindGroupLayoutBase> layout;
    if (device->ConsumedError(GetBindGroupLayout(group_index), &layout, InternalErrorType::None,
                              "calling %s.GetBindGroupLayout(%u).", this, group_index)) {
        return BindGroupLayoutBase::MakeError(device).Detach();
    }
    return layout.Detach();
}

}  // namespace vorn::native
