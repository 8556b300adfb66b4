// The glue between the runtime and the shader compiler: internal compiler errors and the
// configurations of the transforms that backends run.

#ifndef SRC_VORN_NATIVE_KEST_UTILS_H_
#define SRC_VORN_NATIVE_KEST_UTILS_H_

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

/// The stage's override constants by the numeric id of the override each key names.
kest::ast::transform::SubstituteOverride::Config BuildSubstituteOverridesTransformConfig(
    const ProgrammableStage& stage);

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_KEST_UTILS_H_
