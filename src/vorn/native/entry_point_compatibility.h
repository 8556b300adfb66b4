// How an entry point meets its pipeline: compatibility with the layout, the buffer sizes it
// needs, the shader transforms of a compilation and the limits on its workgroup.

#ifndef SRC_VORN_NATIVE_ENTRY_POINT_COMPATIBILITY_H_
#define SRC_VORN_NATIVE_ENTRY_POINT_COMPATIBILITY_H_

#include <memory>
#include <string>

#include "vorn/native/entry_point_metadata.h"
#include "vorn/native/error.h"
#include "vorn/native/limits.h"
#include "vorn/native/pipeline.h"
#include "webgpu/webgpu.h"

namespace kest {
class Program;
}  // namespace kest

namespace kest::ast::transform {
class DataMap;
class Manager;
}  // namespace kest::ast::transform

namespace vorn::native {

class BindGroupLayoutInternalBase;
class CompilationMessages;
class PipelineLayoutBase;

/// Every binding the entry point declares is in the layout with a compatible entry, its
/// filtering samplers meet filterable textures, and its pixel local block matches the layout.
MaybeError ValidateCompatibilityWithPipelineLayout(const DeviceBase* device,
                                                   const EntryPointMetadata& entry_point,
                                                   const PipelineLayoutBase* layout);

MaybeError ValidateCompatibilityOfSingleBindingWithLayout(const DeviceBase* device,
                                                          const BindGroupLayoutInternalBase* layout,
                                                          SingleShaderStage stage,
                                                          BindingNumber binding,
                                                          const ShaderBindingReflection& shader);

/// For each group, the entry point's sizes of the buffer bindings whose layout gives no minimum
/// size, 0 for those it does not declare.
RequiredBufferSizes ComputeRequiredBufferSizes(const EntryPointMetadata& entry_point,
                                               const PipelineLayoutBase* layout);

/// Runs the manager's transforms; diagnostics go to `messages` and the transforms' records to
/// `outputs`, either of which may be null.
ResultOrError<std::unique_ptr<kest::Program>> RunTransforms(
    kest::ast::transform::Manager* manager,
    const kest::Program& program,
    const kest::ast::transform::DataMap& inputs,
    kest::ast::transform::DataMap* outputs,
    CompilationMessages* messages);

/// The workgroup size of a compute entry point whose overrides are substituted, checked with the
/// workgroup storage against the compute limits.
ResultOrError<WGPUExtent3D> ValidateComputeStageWorkgroupSize(
    const kest::Program& program,
    const std::string& entry_point,
    const LimitsForCompilationRequest& limits);

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_ENTRY_POINT_COMPATIBILITY_H_
