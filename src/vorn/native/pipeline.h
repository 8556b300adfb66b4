// What compute and render pipelines share: their layout, one programmable stage per shader stage
// with its override constants, and the minimum buffer sizes their shaders need.

#ifndef SRC_VORN_NATIVE_PIPELINE_H_
#define SRC_VORN_NATIVE_PIPELINE_H_

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "vorn/common/constants.h"
#include "vorn/native/cached_object.h"
#include "vorn/native/entry_point_metadata.h"
#include "vorn/native/error.h"
#include "vorn/native/object_base.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

class BindGroupLayoutBase;
class PipelineLayoutBase;
class ShaderModuleBase;

/// One stage of a pipeline descriptor.
struct PipelineStageInput {
    SingleShaderStage stage = SingleShaderStage::Vertex;
    ShaderModuleBase* module = nullptr;
    std::string entryPoint;
    uint32_t constantCount = 0;
    const WGPUConstantEntry* constants = nullptr;
};

/// One stage of a pipeline: its module, entry point, metadata and override constants.
struct ProgrammableStage {
    Ref<ShaderModuleBase> module;
    std::string entryPoint;
    /// Owned by the module, which the stage keeps alive.
    const EntryPointMetadata* metadata = nullptr;
    /// By key; keys order byte by byte.
    std::map<std::string, double> constants;
};

/// For each bind group, the smallest sizes the shaders need for the buffer bindings whose
/// layout gives no minimum size, in the layout's order of such bindings.
using RequiredBufferSizes = std::array<std::vector<uint64_t>, kMaxBindGroups>;

/// Checks one stage of a descriptor: its module, entry point, stage, limits, layout and override
/// constants. `layout` is null for a pipeline whose layout is made from its stages.
MaybeError ValidateProgrammableStage(DeviceBase* device,
                                     const ShaderModuleBase* module,
                                     const char* entry_point,
                                     size_t constant_count,
                                     const WGPUConstantEntry* constants,
                                     const PipelineLayoutBase* layout,
                                     SingleShaderStage stage);

class PipelineBase : public ApiObjectBase, public CachedObject {
  public:
    PipelineLayoutBase* GetLayout() { return layout_.Get(); }
    const PipelineLayoutBase* GetLayout() const { return layout_.Get(); }
    const ProgrammableStage& GetStage(SingleShaderStage stage) const {
        return stages_[static_cast<uint32_t>(stage)];
    }
    const std::array<ProgrammableStage, kNumStages>& GetAllStages() const { return stages_; }
    WGPUShaderStageFlags GetStageMask() const { return stage_mask_; }
    bool HasStage(SingleShaderStage stage) const { return (stage_mask_ & StageBit(stage)) != 0; }
    const RequiredBufferSizes& GetMinBufferSizes() const { return minimum_buffer_sizes_; }

    /// Compiles the stages for the backend and makes its native pipeline; runs once, maybe on a
    /// worker thread.
    virtual MaybeError Initialize() = 0;
    /// Initialize, where running out of memory fails it with an internal error, which a
    /// pipeline's creation reports (its asynchronous form through its callback's status).
    MaybeError InitializeWithinMemory();

    MaybeError ValidateGetBindGroupLayout(uint32_t group);
    ResultOrError<Ref<BindGroupLayoutBase>> GetBindGroupLayout(uint32_t group);
    BindGroupLayoutBase* APIGetBindGroupLayout(uint32_t group);

    /// The layout, the stages, their modules, entry points and constants.
    uint64_t ComputeContentHash() const override;
    static bool EqualForCache(const PipelineBase* a, const PipelineBase* b);

  protected:
    PipelineBase(DeviceBase* device,
                 PipelineLayoutBase* layout,
                 const char* label,
                 const std::vector<PipelineStageInput>& stages);
    PipelineBase(DeviceBase* device, ErrorTag tag, const char* label);
    ~PipelineBase() override;

  private:
    WGPUShaderStageFlags stage_mask_ = WGPUShaderStage_None;
    std::array<ProgrammableStage, kNumStages> stages_;
    Ref<PipelineLayoutBase> layout_;
    RequiredBufferSizes minimum_buffer_sizes_;
};

/// One row of the vertex format table.
struct VertexFormatInfo {
    WGPUVertexFormat format;
    uint32_t byteSize;
    uint32_t componentCount;
    VertexFormatBaseType baseType;
};

/// The row of a validated vertex format; a value past the table gives the Undefined row.
const VertexFormatInfo& GetVertexFormatInfo(WGPUVertexFormat format);
/// 2 for Uint16, 4 otherwise.
uint32_t IndexFormatSize(WGPUIndexFormat format);
bool IsStripPrimitiveTopology(WGPUPrimitiveTopology topology);

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_PIPELINE_H_
