// The device's store of the internal pipelines it makes on first use and keeps.

#include "vorn/native/internal_pipeline_store.h"

#include "vorn/native/compute_pipeline.h"
#include "vorn/native/render_pipeline.h"
#include "vorn/native/shader_module.h"

namespace vorn::native {

InternalPipelineStore::InternalPipelineStore(DeviceBase* device)
    : scratchStorage(device, WGPUBufferUsage_CopyDst | WGPUBufferUsage_Storage),
      scratchIndirectStorage(
          device,
          WGPUBufferUsage_CopyDst | WGPUBufferUsage_Storage | WGPUBufferUsage_Indirect) {}

InternalPipelineStore::~InternalPipelineStore() = default;

}  // namespace vorn::native
