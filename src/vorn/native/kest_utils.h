// The glue between the runtime and the shader compiler: internal compiler errors and the
// configurations of the transforms that backends run.

#ifndef SRC_VORN_NATIVE_KEST_UTILS_H_
#define SRC_VORN_NATIVE_KEST_UTILS_H_

#include <cstdint>

#include "kest/lang/wgsl/ast/transform/multiplanar_external_texture.h"
#include "kest/lang/wgsl/ast/transform/substitute_override.h"
#include "kest/lang/wgsl/ast/transform/vertex_pulling.h"

namespace kest {
class InternalCompilerError;
}  // namespace kest

namespace vorn::native {

class DeviceBase;
struct ProgrammableStage;

/// Around every call into the compiler: internal compiler errors raised on this thread meanwhile
/// reach `device` as internal errors. The first handler of the process installs the reporter.
class ScopedKestICEHandler {
  public:
    explicit ScopedKestICEHandler(DeviceBase* device);
    ~ScopedKestICEHandler();
    ScopedKestICEHandler(const ScopedKestICEHandler&) = delete;
    ScopedKestICEHandler& operator=(const ScopedKestICEHandler&) = delete;
};

/// The process-wide reporter: hands the error to the current thread's device, if it has one.
void KestICEReporter(const kest::InternalCompilerError& error);

class PipelineLayoutBase;

/// For every external texture of the layout, by the binding point of its plane 0: where its plane 1
/// and its parameter buffer are bound, in the same group.
kest::ast::transform::MultiplanarExternalTexture::ExpandedBindingsMap
BuildExternalTextureTransformBindings(const PipelineLayoutBase* layout);

class RenderPipelineBase;

/// The vertex state of `pipeline` for pulling its vertices from storage buffers of group
/// `pullingGroup`: one layout per vertex buffer of the pipeline, where each used slot has its
/// stride and step mode and, in ascending location, the attributes it feeds.
kest::ast::transform::VertexPulling::Config BuildVertexPullingTransformConfig(
    const RenderPipelineBase& pipeline,
    uint32_t pullingGroup);

/// The stage's override constants by the numeric id of the override each key names.
kest::ast::transform::SubstituteOverride::Config BuildSubstituteOverridesTransformConfig(
    const ProgrammableStage& stage);

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_KEST_UTILS_H_
