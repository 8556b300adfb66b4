// What compute and render pipelines share: their layout and programmable stages.

#ifndef SRC_VORN_NATIVE_PIPELINE_H_
#define SRC_VORN_NATIVE_PIPELINE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "vorn/native/cached_object.h"
#include "vorn/native/error.h"
#include "vorn/native/object_base.h"
#include "vorn/native/shader_module.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

class BindGroupLayoutBase;
class PipelineLayoutBase;

/// One programmable stage: its module, entry point and override constants.
struct ProgrammableStage {
    Ref<ShaderModuleBase> module;
    std::string entryPoint;
    std::vector<std::pair<std::string, double>> constants;
};

/// Checks that the stage's module is a valid object of the device and names an entry point.
MaybeError ValidateProgrammableStage(DeviceBase* device,
                                     const WGPUShaderModule module,
                                     const char* entry_point);

class PipelineBase : public ApiObjectBase, public CachedObject {
  public:
    PipelineLayoutBase* GetLayout() const { return layout_.Get(); }
    const std::vector<ProgrammableStage>& GetStages() const { return stages_; }

    /// Compiles the pipeline for the backend; the frontend's pipelines need nothing.
    virtual MaybeError Initialize() { return {}; }

    BindGroupLayoutBase* APIGetBindGroupLayout(uint32_t group_index);

    /// The hash of the layout and the stages, which the kinds extend.
    uint64_t ComputeContentHash() const override;

  protected:
    PipelineBase(DeviceBase* device,
                 PipelineLayoutBase* layout,
                 const char* label,
                 std::vector<ProgrammableStage> stages);
    PipelineBase(DeviceBase* device, ErrorTag tag, const char* label);
    ~PipelineBase() override;

    static bool EqualForCache(const PipelineBase* a, const PipelineBase* b);

  private:
    ResultOrError<Ref<BindGroupLayoutBase>> GetBindGroupLayout(uint32_t group_index);

    Ref<PipelineLayoutBase> layout_;
    std::vector<ProgrammableStage> stages_;
};

/// The stage of a descriptor as a pipeline keeps it.
ProgrammableStage MakeProgrammableStage(WGPUShaderModule module,
                                        const char* entry_point,
                                        size_t constant_count,
                                        const WGPUConstantEntry* constants);

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_PIPELINE_H_
