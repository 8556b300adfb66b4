// The glue between the runtime and the shader compiler: internal compiler errors and the
// configurations of the transforms that backends run.

#ifndef SRC_VORN_NATIVE_KEST_UTILS_H_
#define SRC_VORN_NATIVE_KEST_UTILS_H_

#include <vector>

#include "kest/lang/core/binding_point.h"
#include "kest/lang/wgsl/ast/transform/substitute_override.h"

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

/// Where one external texture's plane 1 and parameter buffer are bound, by the binding point of
/// its plane 0.
struct ExternalTextureTransformBinding {
    kest::BindingPoint plane0;
    kest::BindingPoint plane1;
    kest::BindingPoint params;
};
/// Every external texture of the layout, by ascending group, then binding number.
std::vector<ExternalTextureTransformBinding> BuildExternalTextureTransformBindings(
    const PipelineLayoutBase* layout);

/// The stage's override constants by the numeric id of the override each key names.
kest::ast::transform::SubstituteOverride::Config BuildSubstituteOverridesTransformConfig(
    const ProgrammableStage& stage);

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_KEST_UTILS_H_
