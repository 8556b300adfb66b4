// The glue between the runtime and the shader compiler: internal compiler errors and the
// configurations of the transforms that backends run.

#ifndef SRC_VORN_NATIVE_KEST_UTILS_H_
#define SRC_VORN_NATIVE_KEST_UTILS_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "kest/lang/wgsl/ast/transform/multiplanar_external_texture.h"
#include "kest/lang/wgsl/ast/transform/substitute_override.h"
#include "kest/lang/wgsl/ast/transform/vertex_pulling.h"
#include "vorn/native/error.h"

namespace kest {
class InternalCompilerError;
}  // namespace kest

namespace vorn::native {

class DeviceBase;
struct ProgrammableStage;

/// The creation that compiler calls serve. It decides the type of the error their running out of
/// memory gives: one that its entry point reports without losing the device.
enum class CompilerCallsFor {
    /// A validation error: a shader module's creation reports no other type.
    ShaderModule,
    /// An internal error, which a pipeline's creation reports (its asynchronous form through its
    /// callback's internal-error status).
    Pipeline,
};

/// Runs `calls`, which call shader compilers (Kest, HLSL's, drivers') and nothing else, on a stack
/// of the size the runtime chooses for the compiler (`vorn::platform::CompilerThreads`): this
/// thread's when it has that much left, otherwise one of the compiler's threads, and waits for
/// them. How deep a shader may nest thus does not depend on the thread that asks. The internal
/// compiler errors that `calls` raise reach `device` as internal errors once they have returned,
/// on this thread, in the order they were raised; none do when `device` is null. A validation
/// error when no thread of the compiler's could start and this thread has less stack left than
/// those threads have, in which case `calls` did not run. Within `calls`, a nested call runs its
/// own at once, its errors going where those of the outer call go.
///
/// When `calls` run out of memory (std::bad_alloc or std::length_error), they end there, and the
/// result is the error "The shader compiler ran out of memory." of the type that `purpose`
/// decides; so it is too when the memory to keep one of their internal errors was missing.
MaybeError RunShaderCompilerCalls(DeviceBase* device,
                                  CompilerCallsFor purpose,
                                  const std::function<void()>& calls);

/// For tests: `observer`, when not null, is told on the thread that runs them as the compiler calls
/// of each outermost RunShaderCompilerCalls begin (true) and end (false), also when they end by an
/// exception. It must not throw.
void ObserveShaderCompilerCallsForTesting(void (*observer)(bool begins));

namespace detail {
template <typename T>
struct IsNativeResult : std::false_type {};
template <typename T>
struct IsNativeResult<vorn::Result<T, ErrorData>> : std::true_type {};
}  // namespace detail

/// As RunShaderCompilerCalls, for `calls` that return something: their result (a MaybeError or a
/// ResultOrError as they gave it, any other value as a ResultOrError of it), or that error.
template <typename Calls>
auto RunShaderCompiler(DeviceBase* device, CompilerCallsFor purpose, Calls&& calls) {
    using Returned = std::invoke_result_t<Calls&>;
    if constexpr (std::is_void_v<Returned>) {
        return RunShaderCompilerCalls(device, purpose, calls);
    } else {
        using Outcome = std::conditional_t<detail::IsNativeResult<Returned>::value, Returned,
                                           ResultOrError<Returned>>;
        std::optional<Returned> returned;
        MaybeError ran =
            RunShaderCompilerCalls(device, purpose, [&] { returned.emplace(calls()); });
        if (ran.IsError()) {
            return Outcome(ran.TakeError());
        }
        return Outcome(std::move(*returned));
    }
}

/// RunShaderCompiler for the calls of a pipeline's creation.
template <typename Calls>
auto RunShaderCompiler(DeviceBase* device, Calls&& calls) {
    return RunShaderCompiler(device, CompilerCallsFor::Pipeline, std::forward<Calls>(calls));
}

/// For the life of one on a thread, the internal compiler errors of that thread's calls into the
/// compiler are kept rather than handed to their device, and its end queues a callback task that
/// hands them over, under the device's lock, where the device's callbacks run. Asynchronous
/// pipeline creation keeps one around the work of its worker thread, on which the device must not
/// be lost: the loss waits for that very thread to end.
class ScopedKestICEDeferral {
  public:
    explicit ScopedKestICEDeferral(DeviceBase* device);
    ~ScopedKestICEDeferral();
    ScopedKestICEDeferral(const ScopedKestICEDeferral&) = delete;
    ScopedKestICEDeferral& operator=(const ScopedKestICEDeferral&) = delete;

  private:
    friend MaybeError RunShaderCompilerCalls(DeviceBase* device,
                                             CompilerCallsFor purpose,
                                             const std::function<void()>& calls);

    DeviceBase* device_;
    ScopedKestICEDeferral* outer_;
    std::vector<std::unique_ptr<ErrorData>> errors_;
};

/// The process-wide reporter: keeps the error for the device of the compiler calls that this
/// thread runs, if they have one.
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
