// The set of content caches that a device keeps, shared by the files that fill and end it.

#ifndef SRC_VORN_NATIVE_DEVICE_CACHES_H_
#define SRC_VORN_NATIVE_DEVICE_CACHES_H_

#include "vorn/common/content_less_object_cache.h"
#include "vorn/native/attachment_state.h"
#include "vorn/native/bind_group_layout_internal.h"
#include "vorn/native/compute_pipeline.h"
#include "vorn/native/device.h"
#include "vorn/native/pipeline_layout.h"
#include "vorn/native/render_pipeline.h"
#include "vorn/native/sampler.h"
#include "vorn/native/shader_module.h"

namespace vorn::native {

struct DeviceBase::Caches {
    ContentLessObjectCache<AttachmentState> attachment_states;
    ContentLessObjectCache<BindGroupLayoutInternalBase> bind_group_layouts;
    ContentLessObjectCache<ComputePipelineBase> compute_pipelines;
    ContentLessObjectCache<PipelineLayoutBase> pipeline_layouts;
    ContentLessObjectCache<RenderPipelineBase> render_pipelines;
    ContentLessObjectCache<SamplerBase> samplers;
    ContentLessObjectCache<ShaderModuleBase> shader_modules;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_DEVICE_CACHES_H_
