// Running out of memory in a creation: what ended it, and the error that the creation then gives.

#ifndef SRC_VORN_NATIVE_OUT_OF_MEMORY_H_
#define SRC_VORN_NATIVE_OUT_OF_MEMORY_H_

#include <new>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "vorn/native/error.h"

namespace vorn::native {

/// Runs `work`, and tells whether it ended by running out of memory: by std::bad_alloc, or by
/// std::length_error, which a container throws for a size past the most it can hold. What `work`
/// had allocated is freed by the time this returns, so an error made next finds the little memory
/// it needs.
template <typename Work>
bool RanOutOfMemory(Work&& work) {
    try {
        work();
        return false;
    } catch (const std::bad_alloc&) {
        return true;
    } catch (const std::length_error&) {
        return true;
    }
}

/// The result of `creation` (a MaybeError or a ResultOrError), or, when it runs out of memory, the
/// error `message` of `type`: one that the entry point of the creation reports without losing the
/// device. For the creations whose allocations grow with what they are given (a shader's source,
/// its reflection, the keys and blobs of its compiled forms), at the boundary where the error can
/// be told as that creation's own.
template <typename Creation>
std::invoke_result_t<Creation&> CreateWithinMemory(InternalErrorType type,
                                                   const char* message,
                                                   Creation&& creation) {
    std::optional<std::invoke_result_t<Creation&>> result;
    if (RanOutOfMemory([&] { result.emplace(creation()); })) {
        return VORN_MAKE_ERROR(type, message);
    }
    return std::move(*result);
}

/// The errors of a shader module's creation and of a pipeline's that ran out of memory outside the
/// shader compiler's calls (which give "The shader compiler ran out of memory.").
inline constexpr char kShaderModuleOutOfMemory[] = "Creating the shader module ran out of memory.";
inline constexpr char kPipelineOutOfMemory[] = "Creating the pipeline ran out of memory.";

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_OUT_OF_MEMORY_H_
