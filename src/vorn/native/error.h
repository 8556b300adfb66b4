// Raising and passing on errors: the result types, the helper macros and the API's error types.

#ifndef SRC_VORN_NATIVE_ERROR_H_
#define SRC_VORN_NATIVE_ERROR_H_

#include <memory>
#include <utility>

#include "absl/strings/str_format.h"
#include "vorn/common/result.h"
#include "vorn/native/error_data.h"
#include "vorn/native/string_format.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

/// The result of a fallible operation without a value.
using MaybeError = vorn::Result<void, ErrorData>;
/// The result of a fallible operation with a value of type T.
template <typename T>
using ResultOrError = vorn::Result<T, ErrorData>;

/// The error type the application sees for an internal kind: Unknown for no kind or several.
WGPUErrorType ToWGPUErrorType(InternalErrorType type);
/// The internal kind of an application's error type: Internal for Unknown and for any value
/// that names no type.
InternalErrorType FromWGPUErrorType(WGPUErrorType type);

}  // namespace vorn::native

/// A new error of the given kind whose message is MESSAGE, created here.
#define VORN_MAKE_ERROR(TYPE, MESSAGE) \
    ::vorn::native::ErrorData::Create(TYPE, MESSAGE, __FILE__, __func__, __LINE__)

/// New errors whose message is formatted from a literal format, checked against its arguments
/// when the program is built.
#define VORN_VALIDATION_ERROR(...)                                 \
    VORN_MAKE_ERROR(::vorn::native::InternalErrorType::Validation, \
                    ::vorn::native::StringFormat(__VA_ARGS__))
#define VORN_INTERNAL_ERROR(...)                                 \
    VORN_MAKE_ERROR(::vorn::native::InternalErrorType::Internal, \
                    ::vorn::native::StringFormat(__VA_ARGS__))
#define VORN_OUT_OF_MEMORY_ERROR(...)                               \
    VORN_MAKE_ERROR(::vorn::native::InternalErrorType::OutOfMemory, \
                    ::vorn::native::StringFormat(__VA_ARGS__))
#define VORN_DEVICE_LOST_ERROR(...)                                \
    VORN_MAKE_ERROR(::vorn::native::InternalErrorType::DeviceLost, \
                    ::vorn::native::StringFormat(__VA_ARGS__))

/// The error of an entry point whose frontend is still to come (for example
/// "wgpuBufferMapAsync"). Searching for this macro finds every such place.
#define VORN_NOT_IMPLEMENTED_ERROR(ENTRY_POINT) \
    VORN_VALIDATION_ERROR("%s is not implemented yet.", ENTRY_POINT)

/// Returns a validation error from the enclosing function when CONDITION holds.
#define VORN_INVALID_IF(CONDITION, ...)                \
    do {                                               \
        if (CONDITION) {                               \
            return VORN_VALIDATION_ERROR(__VA_ARGS__); \
        }                                              \
    } while (0)

/// As VORN_TRY, and names what this function was doing in a context sentence formatted from a
/// literal format; the context is added whatever the error's kind.
#define VORN_TRY_CONTEXT(EXPR, ...)                                                   \
    do {                                                                              \
        auto vorn_try_result = (EXPR);                                                \
        if (vorn_try_result.IsError()) {                                              \
            auto vorn_try_error = vorn_try_result.TakeError();                        \
            vorn_try_error->AppendContext(::vorn::native::StringFormat(__VA_ARGS__)); \
            vorn_try_error->AppendBacktrace(__FILE__, __func__, __LINE__);            \
            return {std::move(vorn_try_error)};                                       \
        }                                                                             \
    } while (0)

/// As VORN_TRY_ASSIGN, with a context as in VORN_TRY_CONTEXT.
#define VORN_TRY_ASSIGN_CONTEXT(VAR, EXPR, ...)                                             \
    VORN_TRY_ASSIGN_CONTEXT_IMPL(VORN_RESULT_CONCAT(vorn_try_result_, __LINE__), VAR, EXPR, \
                                 __VA_ARGS__)

#define VORN_TRY_ASSIGN_CONTEXT_IMPL(RESULT, VAR, EXPR, ...)                      \
    auto RESULT = (EXPR);                                                         \
    if (RESULT.IsError()) {                                                       \
        auto vorn_try_error = RESULT.TakeError();                                 \
        vorn_try_error->AppendContext(::vorn::native::StringFormat(__VA_ARGS__)); \
        vorn_try_error->AppendBacktrace(__FILE__, __func__, __LINE__);            \
        return {std::move(vorn_try_error)};                                       \
    }                                                                             \
    VAR = RESULT.TakeValue()

#endif  // SRC_VORN_NATIVE_ERROR_H_
