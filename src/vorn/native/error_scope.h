// The device's error scopes: a stack of filters that each keep the first error they match.

#ifndef SRC_VORN_NATIVE_ERROR_SCOPE_H_
#define SRC_VORN_NATIVE_ERROR_SCOPE_H_

#include <mutex>
#include <string>
#include <vector>

#include "webgpu/webgpu.h"

namespace vorn::native {

struct ErrorScope {
    /// The pushed filter plus one: the error type the scope captures.
    WGPUErrorType matchingType;
    /// NoError until the scope captured an error.
    WGPUErrorType capturedType = WGPUErrorType_NoError;
    std::string message;
};

/// Outermost scope first. Errors can arrive from encoder entry points that take no device lock,
/// so the stack has a lock of its own.
class ErrorScopeStack {
  public:
    /// The filter must be valid.
    void Push(WGPUErrorFilter filter);
    /// Removes the innermost scope; the stack must not be empty.
    ErrorScope Pop();
    bool Empty();
    /// Offers an error to the innermost scope of its type: true when a scope took it (the first
    /// error of a scope is kept, later ones of its type are swallowed). Device-lost errors are
    /// never captured.
    bool HandleError(WGPUErrorType type, const std::string& message);

  private:
    std::mutex mutex_;
    std::vector<ErrorScope> scopes_;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_ERROR_SCOPE_H_
